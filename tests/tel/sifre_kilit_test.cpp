#include <gtest/gtest.h>

#include <set>

#include "cekirdek/tel/sifre.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(SifreKilidi, DortHataKilitlemezBesinciKilitler) {
  KilitKaydi k;
  AnZaman t0{};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(kalan_kilit_suresi(k, t0 + i * 1s));
    hatali_denemeyi_kaydet(k, t0 + i * 1s);
  }
  EXPECT_EQ(k.sayac, 4u);
  EXPECT_FALSE(k.bitis);
  EXPECT_FALSE(kalan_kilit_suresi(k, t0 + 4s));
  hatali_denemeyi_kaydet(k, t0 + 4s);
  ASSERT_TRUE(k.bitis);
  EXPECT_EQ(*k.bitis, t0 + 604s);

  // 5 s sonra: 595 s kalır, 595/60 + 1 = 10 dakika.
  auto kalan = kalan_kilit_suresi(k, t0 + 9s);
  ASSERT_TRUE(kalan);
  EXPECT_EQ(*kalan, 595s);
  EXPECT_EQ(kilit_metni(*kalan), "Çok fazla hatalı deneme; 10 dakika sonra yeniden deneyin");
  EXPECT_EQ(k.sayac, 5u);  // kilit sırasında sorgu saymaz

  // Süre dolunca ilk sorgu kaydı temizler; sonraki hata 1'den sayılır.
  EXPECT_FALSE(kalan_kilit_suresi(k, t0 + 604s));
  EXPECT_FALSE(k.bitis);
  EXPECT_EQ(k.sayac, 0u);
  hatali_denemeyi_kaydet(k, t0 + 605s);
  EXPECT_EQ(k.sayac, 1u);
  EXPECT_FALSE(k.bitis);
}

TEST(SifreKilidi, UstUsteBinenHataKilidiUzatir) {
  KilitKaydi k;
  AnZaman t0{};
  for (int i = 0; i < 5; ++i) hatali_denemeyi_kaydet(k, t0);
  hatali_denemeyi_kaydet(k, t0 + 100s);
  EXPECT_EQ(k.sayac, 6u);
  EXPECT_EQ(*k.bitis, t0 + 700s);
  kilidi_sifirla(k);
  EXPECT_FALSE(k.bitis);
  EXPECT_EQ(k.sayac, 0u);
}

TEST(SifreKilidi, DakikaMetni) {
  struct {
    std::chrono::nanoseconds kalan;
    int dakika;
  } const durumlar[] = {
      {600s, 11}, {599s + 999ms, 10}, {595s, 10}, {60s, 2}, {59s + 999ms, 1}, {1ns, 1},
  };
  for (const auto& d : durumlar)
    EXPECT_EQ(kilit_metni(d.kalan),
              "Çok fazla hatalı deneme; " + std::to_string(d.dakika) + " dakika sonra yeniden deneyin");
}

TEST(SifreKilidi, RastgeleAday) {
  std::set<std::string> gorulen;
  for (int i = 0; i < 50; ++i) {
    auto s = rastgele_aday_sifre();
    ASSERT_EQ(s.size(), 32u);
    for (char c : s) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << s;
    gorulen.insert(s);
  }
  EXPECT_EQ(gorulen.size(), 50u);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

TEST(GeciciSifre, UzunlukVeAbece) {
  const std::pair<std::size_t, std::size_t> durumlar[] = {{0, 6}, {6, 6}, {9, 9}, {12, 12}, {40, 12}};
  for (auto [istenen, beklenen] : durumlar) {
    auto s = gecici_sifre_uret(istenen);
    ASSERT_EQ(s.size(), beklenen);
    for (char c : s) EXPECT_NE(std::string_view("abcdefghjkmnpqrstuvwxyz23456789").find(c), std::string_view::npos);
  }
}

}  // namespace
}  // namespace kestrova

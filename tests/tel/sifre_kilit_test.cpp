#include <gtest/gtest.h>

#include <set>

#include <fmt/core.h>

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

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(KilitTablosu, KaynaklarAyriSayilir) {
  KilitTablosu t;
  AnZaman t0{};
  for (int i = 0; i < 5; ++i) hatali_denemeyi_kaydet(t, "203.0.113.9", t0 + i * 1s);
  ASSERT_TRUE(kalan_kilit_suresi(t, "203.0.113.9", t0 + 5s));
  EXPECT_EQ(*kalan_kilit_suresi(t, "203.0.113.9", t0 + 9s), 595s);
  EXPECT_FALSE(kalan_kilit_suresi(t, "192.0.2.1", t0 + 9s));
  // Başka kaynağın oturumu kilidi açmaz; kendi oturumu kendi sayımını sıfırlar.
  hatali_denemeyi_kaydet(t, "192.0.2.1", t0 + 10s);
  kilidi_sifirla(t, "192.0.2.1");
  EXPECT_EQ(t.kaynak("192.0.2.1").sayac, 0u);
  EXPECT_TRUE(kalan_kilit_suresi(t, "203.0.113.9", t0 + 10s));
  // Süre dolunca kaynağın kaydı temizlenir.
  EXPECT_FALSE(kalan_kilit_suresi(t, "203.0.113.9", t0 + 604s));
  EXPECT_EQ(t.kaynaklar.count("203.0.113.9"), 0u);
}

TEST(KilitTablosu, GenelEsikPenceredeSayar) {
  struct Durum {
    const char* ad;
    std::chrono::seconds aralik;  // ardışık hatalar arası
    bool genel;
  };
  // 50 hata, her biri başka kaynaktan: 600 s'lik pencereye sığarsa genel kilit, sığmazsa yok.
  const Durum durumlar[] = {{"pencere icinde", 1s, true}, {"pencereye sigmaz", 13s, false}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    KilitTablosu t;
    AnZaman an{};
    for (std::uint32_t i = 0; i < GENEL_KILIT_ESIGI; ++i) {
      hatali_denemeyi_kaydet(t, "198.18.0." + std::to_string(i), an);
      if (i + 1 < GENEL_KILIT_ESIGI) an += d.aralik;
    }
    an += 1s;
    // Yanlış denemiş kaynak genel kilit bitene dek geri çevrilir.
    const auto k = kalan_kilit_suresi(t, "198.18.0.0", an);
    EXPECT_EQ(k.has_value(), d.genel);
    if (k) {
      EXPECT_EQ(*k, 599s);
    }
    // Hiç yanlışı olmayan kaynak geri çevrilmez; genel kilitte ilk yanlışı onu kilitler.
    EXPECT_FALSE(kalan_kilit_suresi(t, "192.0.2.1", an));
    hatali_denemeyi_kaydet(t, "192.0.2.1", an);
    const auto yeni = kalan_kilit_suresi(t, "192.0.2.1", an);
    EXPECT_EQ(yeni.has_value(), d.genel);
    if (yeni) {
      EXPECT_EQ(*yeni, 600s);
    }
  }
}

TEST(KilitTablosu, SinirdaKilitliOlanlarKalir) {
  KilitTablosu t;
  AnZaman an{};
  for (int i = 0; i < 5; ++i) hatali_denemeyi_kaydet(t, "kilitli", an);
  for (std::size_t i = 0; i < KILIT_TABLOSU_SINIRI + 10; ++i) {
    an += 1ms;
    hatali_denemeyi_kaydet(t, fmt::format("k{}", i), an);
  }
  EXPECT_LE(t.kaynaklar.size(), KILIT_TABLOSU_SINIRI);
  EXPECT_TRUE(t.kaynak("kilitli").bitis.has_value());
  EXPECT_EQ(t.kaynaklar.count("k0"), 0u);  // en eski kilitsiz
  EXPECT_EQ(t.kaynak(fmt::format("k{}", KILIT_TABLOSU_SINIRI + 9)).sayac, 1u);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Geri çevrilen kaynağa söylenen bekleme gerçek beklemedir: söylenen sürenin sonundan hemen önce
// hâlâ geri çevrilir, sonunda girer (kaynağın kendi kilidi ve genel kilit birlikte sürerken de).
TEST(KilitTablosu, SoylenenBeklemeGercekBeklemedir) {
  struct Durum {
    const char* ad;
    int kaynak_hatasi;                  // genel kilitten önce kaynağın kendi yanlışları
    std::chrono::seconds genelden_once;  // kaynağın yanlışlarından sonra genel kilidin başlamasına dek
    bool genel_kilitte_yanlis;           // genel kilit sürerken bir yanlış daha (kendi kilidini kurar)
  };
  const Durum durumlar[] = {
      {"yalniz kendi kilidi", 5, 0s, false},
      {"yalniz genel kilit (iki yanlisi var)", 2, 30s, false},
      {"kendi kilidi genelden once biter", 5, 300s, false},
      {"kendi kilidi genelden sonra biter", 2, 10s, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    KilitTablosu t;
    AnZaman an{};
    for (int i = 0; i < d.kaynak_hatasi; ++i) hatali_denemeyi_kaydet(t, "203.0.113.7", an);
    an += d.genelden_once;
    if (d.genelden_once > 0s) {
      for (std::uint32_t i = 0; i < GENEL_KILIT_ESIGI; ++i) hatali_denemeyi_kaydet(t, fmt::format("198.18.1.{}", i), an);
    }
    an += 5s;
    if (d.genel_kilitte_yanlis) hatali_denemeyi_kaydet(t, "203.0.113.7", an);
    an += 20s;
    const auto soylenen = kalan_kilit_suresi(t, "203.0.113.7", an);
    ASSERT_TRUE(soylenen.has_value());
    const AnZaman acilis = an + *soylenen;
    EXPECT_TRUE(kalan_kilit_suresi(t, "203.0.113.7", acilis - 1ns).has_value());
    EXPECT_FALSE(kalan_kilit_suresi(t, "203.0.113.7", acilis).has_value());
  }
}

}  // namespace
}  // namespace kestrova

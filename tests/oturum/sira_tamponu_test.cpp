/*
 * Checks the buffer that puts received parts back into number order, and the datagram form of a
 * single part. Parts go in through siraya_ekle with their arrival time; H.264 buffers are emptied
 * with sira_tamponunu_bosalt and tile buffers with sirali_olanlari_al. The caller supplies every
 * time, so waiting is simulated by passing a later one. A gap is held until SINIR has been
 * exceeded. H.264 then yields one unnumbered loss mark and waits for a key frame, while tiles
 * report the missing numbers and carry on.
 */
#include "cekirdek/oturum/sira_tamponu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <fmt/core.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using An = SiraTamponu::An;

const An T0 = An{} + 1h;
constexpr auto SINIR = 400ms;

ParcaBasligi baslik(std::uint32_t sira, bool anahtar = false) {
  ParcaBasligi b;
  b.sira = sira;
  b.genislik = 64;
  b.yukseklik = 32;
  b.anahtar_kare = anahtar;
  return b;
}

// Öğeleri okunur bir metne çevirir: parça "7", numaralı kayıp "x5", numarasız kayıp "x".
std::string ozet(const std::vector<SiraOgesi>& ogeler) {
  std::string s;
  for (const auto& o : ogeler) {
    if (!s.empty()) s += ' ';
    if (auto* p = std::get_if<SiraOgesi::Parca>(&o.oge)) {
      // The mask removes the top bit that tile numbers carry, so 0x80000003 prints as 3 and both
      // kinds of buffer can be compared with short strings.
      s += std::to_string(p->sira & 0x7FFFFFFF);
    } else {
      const auto& k = std::get<SiraOgesi::Kayip>(o.oge);
      s += k.sira ? fmt::format("x{}", *k.sira & 0x7FFFFFFF) : std::string("x");
    }
  }
  return s;
}

TEST(KareParcasi, DatagramBicimi) {
  const Baytlar yuk = {1, 2, 3};
  Baytlar d = kare_parcasi_yap(baslik(7, true), yuk);
  const Baytlar kod = ikili_kodla(baslik(7, true));
  ASSERT_EQ(d.size(), 2 + kod.size() + 3);
  // The header length takes the first two bytes, high byte first; it is below 256 here, so the
  // first byte is 0.
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], kod.size());
  auto c = kare_parcasi_coz(d);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, baslik(7, true));
  EXPECT_EQ(Baytlar(c->second.begin(), c->second.end()), yuk);

  // Tam 2 + h bayt: boş yük; bir bayt eksik: atılır; 2 bayttan az: atılır.
  Baytlar bos = kare_parcasi_yap(baslik(9), {});
  auto cb = kare_parcasi_coz(bos);
  ASSERT_TRUE(cb);
  EXPECT_TRUE(cb->second.empty());
  bos.pop_back();
  EXPECT_FALSE(kare_parcasi_coz(bos));
  EXPECT_FALSE(kare_parcasi_coz(Baytlar{0}));
  // Bozuk başlık (bool alanı 2).
  Baytlar bozuk = kare_parcasi_yap(baslik(9), {});
  // With an empty payload the last byte of the datagram is also the last byte of the header, here
  // the bool field.
  bozuk.back() = 2;
  EXPECT_FALSE(kare_parcasi_coz(bozuk));
}

TEST(SiraTamponuH264, BaslangictaIlkAnahtarKareyeAtlar) {
  auto t = SiraTamponu::h264_tamponu();
  t.siraya_ekle(baslik(1), {}, T0);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0)), "");  // anahtar bekleniyor
  t.siraya_ekle(baslik(2, true), {}, T0);
  // Part 1 disappears without a loss mark, since nothing before the first key frame could have
  // been decoded.
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0)), "2");
  EXPECT_EQ(t.bekleyen_sayisi(), 0u);
  EXPECT_FALSE(t.anahtar_bekleniyor());
}

TEST(SiraTamponuH264, IkinciKopyaAtilir) {
  auto t = SiraTamponu::h264_tamponu();
  t.siraya_ekle(baslik(7, true), {1}, T0);
  t.siraya_ekle(baslik(7, true), {2}, T0);  // bekleyen kopya
  auto o = t.sira_tamponunu_bosalt(SINIR, T0);
  ASSERT_EQ(ozet(o), "7");
  // The payload shows that the copy which arrived first is kept.
  EXPECT_EQ(std::get<SiraOgesi::Parca>(o[0].oge).veri, Baytlar{1});
  t.siraya_ekle(baslik(7, true), {3}, T0);  // teslim edilmiş
  EXPECT_EQ(t.bekleyen_sayisi(), 0u);
}

TEST(SiraTamponuH264, BoslukKayipIsaretiSonraAnahtarKare) {
  auto t = SiraTamponu::h264_tamponu();
  t.siraya_ekle(baslik(4, true), {}, T0);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0)), "4");
  EXPECT_EQ(t.kayip_ani(SINIR), std::nullopt);  // bekleyen yok: alıcının uyanması gerekmez
  t.siraya_ekle(baslik(6), {}, T0);
  t.siraya_ekle(baslik(7), {}, T0 + 5ms);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0 + SINIR)), "");  // sınır kadar: bekler
  // Kuralın işleyeceği an, ilk bekleyenin gelişinden sınır kadar sonrasının hemen ardı.
  ASSERT_EQ(t.kayip_ani(SINIR), T0 + SINIR + 1ns);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, *t.kayip_ani(SINIR))), "x");
  EXPECT_EQ(t.kayip_ani(SINIR), std::nullopt);  // anahtar kare beklenir: süreyle bir şey olmaz
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0 + 10s)), "");  // ikinci işaret yok
  t.siraya_ekle(baslik(5), {}, T0 + 10s);  // geç gelen
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0 + 10s)), "");
  t.siraya_ekle(baslik(12, true), {}, T0 + 11s);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0 + 11s)), "12");
  EXPECT_EQ(t.bekleyen_sayisi(), 0u);
  EXPECT_EQ(t.son(), 12u);
}

TEST(SiraTamponuH264, BosluguOlanAnahtarKareyeHemenAtlar) {
  auto t = SiraTamponu::h264_tamponu();
  t.siraya_ekle(baslik(6, true), {}, T0);
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0)), "6");
  t.siraya_ekle(baslik(9, true), {}, T0);
  t.siraya_ekle(baslik(10), {}, T0);
  // Numbers 7 and 8 are skipped with no wait and no mark: a key frame does not depend on them, and
  // 10 follows it directly.
  EXPECT_EQ(ozet(t.sira_tamponunu_bosalt(SINIR, T0)), "9 10");
}

TEST(SiraTamponuKaro, BoslukSinirdanSonraKayipBildirilir) {
  auto t = SiraTamponu::karo_tamponu();
  const std::uint32_t s = 0x80000000u;
  t.siraya_ekle(baslik(s + 1), {}, T0);
  EXPECT_EQ(ozet(t.sirali_olanlari_al(SINIR, T0)), "1");
  EXPECT_EQ(t.kayip_ani(SINIR), std::nullopt);
  t.siraya_ekle(baslik(s + 4), {}, T0 + 3ms);
  // Part 3 arrives after part 4, so the limit runs from 7 ms and not from 3 ms. The gap is
  // reported just after 407 ms.
  t.siraya_ekle(baslik(s + 3), {}, T0 + 7ms);
  EXPECT_EQ(ozet(t.sirali_olanlari_al(SINIR, T0 + SINIR)), "");
  // İlk bekleyen numaranın (3) gelişine göre, sonra gelse de.
  ASSERT_EQ(t.kayip_ani(SINIR), T0 + 7ms + SINIR + 1ns);
  EXPECT_EQ(ozet(t.sirali_olanlari_al(SINIR, *t.kayip_ani(SINIR) - 1ns)), "");
  EXPECT_EQ(ozet(t.sirali_olanlari_al(SINIR, *t.kayip_ani(SINIR))), "x2 3 4");
  EXPECT_EQ(t.kayip_ani(SINIR), std::nullopt);
  t.siraya_ekle(baslik(s + 2), {}, T0 + 1s);  // kayıp sayıldıktan sonra gelen
  EXPECT_EQ(t.bekleyen_sayisi(), 0u);
}

TEST(SiraTamponuKaro, DevBoslukSinirliBildirilir) {
  auto t = SiraTamponu::karo_tamponu();
  t.siraya_ekle(baslik(0xFFFFFFF0u), {}, T0);
  auto o = t.sirali_olanlari_al(SINIR, T0 + 1s);
  // More than two thousand million numbers are missing before this part. The marks are capped, and
  // the one extra element is the part itself.
  EXPECT_EQ(o.size(), EN_COK_KAYIP_ISARETI + 1);
  EXPECT_TRUE(std::holds_alternative<SiraOgesi::Parca>(o.back().oge));
}

TEST(SiraTamponu, BekleyenlerSinirliTutulur) {
  auto t = SiraTamponu::h264_tamponu();
  // Anahtar kare beklenirken biriken parçalar: en eski anahtar olmayanlar atılır.
  t.siraya_ekle(baslik(2, true), {}, T0);
  // Offers twice the limit on top of the key frame, so more than half of the parts have to be
  // dropped.
  for (std::uint32_t i = 3; i < 3 + 2 * SIRA_TAMPONU_EN_COK_PARCA; ++i) t.siraya_ekle(baslik(i), {}, T0);
  EXPECT_EQ(t.bekleyen_sayisi(), SIRA_TAMPONU_EN_COK_PARCA);
  // Anahtar kare kaldı, teslim edilebilir.
  auto o = t.sira_tamponunu_bosalt(SINIR, T0);
  ASSERT_FALSE(o.empty());
  EXPECT_EQ(ozet({o.front()}), "2");

  auto k = SiraTamponu::karo_tamponu();
  const std::size_t parca = 4u * 1024 * 1024;
  // Number 1 is left out so that a gap stays at the front. The 38 parts of 4 MiB offer 152 MiB,
  // which the byte limit has to cut down.
  for (std::uint32_t i = 2; i < 40; ++i) k.siraya_ekle(baslik(0x80000000u + i), Baytlar(parca), T0);
  EXPECT_LE(k.bekleyen_bayt(), SIRA_TAMPONU_EN_COK_BAYT);
}

}  // namespace
}  // namespace kestrova

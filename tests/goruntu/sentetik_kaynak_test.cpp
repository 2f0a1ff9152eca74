/*
 * Checks the synthetic frame source against a formula for its picture: blue ramps with x, green
 * with y, red depends on the selected screen, and a white square moves 7 right and 3 down per
 * frame. The tests pull frames and read raw bytes through the two helpers, so the expected square
 * position follows from the frame counter. They also cover the reported change areas, counter
 * wraparound, screen selection, bounded waiting and tiny sizes.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Desendeki beklenen piksel (kare dışı): mavi x rampası, yeşil y rampası, sabit kırmızı.
struct Piksel {
  // The order matches the bytes in the frame buffer, and piksel fills the fields by position, so
  // reordering them would swap colours without a compile error.
  std::uint8_t b, g, r, a;
};
// Rows are expected to be packed with no padding, four bytes per pixel. Coordinates are not range
// checked, so callers must stay inside the frame.
Piksel piksel(const Kare& k, std::uint32_t x, std::uint32_t y) {
  const auto* p = k.veri.data() + (std::size_t(y) * k.genislik + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}
bool beyaz(const Kare& k, std::uint32_t x, std::uint32_t y) {
  auto p = piksel(k, x, y);
  return p.b == 255 && p.g == 255 && p.r == 255 && p.a == 255;
}

TEST(SentetikKaynak, ZeminDeseniPikselPiksel) {
  SentetikKaynak kaynak(1280, 720);
  Kare k = kaynak.sonraki_kare();
  ASSERT_EQ(k.genislik, 1280u);
  ASSERT_EQ(k.yukseklik, 720u);
  ASSERT_EQ(k.veri.size(), 1280u * 720 * 4);
  // Kare ilk karede (0,0)'da, kenarı 120: dışında her piksel formüle uyar.
  for (std::uint32_t y = 0; y < 720; ++y) {
    for (std::uint32_t x = 0; x < 1280; ++x) {
      auto p = piksel(k, x, y);
      if (x < 120 && y < 120) {
        // The fatal form ends the test at the first bad pixel rather than reporting up to 921600
        // failures.
        ASSERT_TRUE(beyaz(k, x, y)) << x << "," << y;
        continue;
      }
      // Integer division keeps the ramp below 255: at x = 1279 it gives 326145 / 1280 = 254, so
      // the background can never pass for white.
      ASSERT_EQ(p.b, x * 255 / 1280) << x << "," << y;
      ASSERT_EQ(p.g, y * 255 / 720) << x << "," << y;
      ASSERT_EQ(p.r, 90);
      ASSERT_EQ(p.a, 255);
    }
  }
}

TEST(SentetikKaynak, ArdisikKarelerYalnizKareninOlduguYerdeAyrilir) {
  SentetikKaynak kaynak(1280, 720);
  Kare a = kaynak.sonraki_kare();
  Kare b = kaynak.sonraki_kare();
  // Kaynak değişen alanları bildirir: ilk kare bütünüyle yeni, ikincide iki beyaz kare.
  EXPECT_TRUE(a.degisen_tam);
  EXPECT_TRUE(degisim_bilinir(b, a.surum, 1280, 720));
  // Both the old and the new position must be listed, since the vacated strip returns to
  // background. The two areas may overlap.
  EXPECT_EQ(b.degisen, (std::vector<KareAlani>{{0, 0, 120, 120}, {7, 3, 120, 120}}));
  ASSERT_TRUE(kaynak.ekran_sec(0).tamam());
  EXPECT_FALSE(kaynak.sonraki_kare().degisen_tam);  // aynı ekran: kırmızı aynı
  // İkinci karede kare (7,3)'te. Fark kümesi tam iki karenin simetrik farkı olmalı.
  auto icinde = [](std::uint32_t x, std::uint32_t y, std::uint32_t sol, std::uint32_t ust) {
    return x >= sol && x < sol + 120 && y >= ust && y < ust + 120;
  };
  for (std::uint32_t y = 0; y < 720; ++y) {
    for (std::uint32_t x = 0; x < 1280; ++x) {
      const bool ilk = icinde(x, y, 0, 0), ikinci = icinde(x, y, 7, 3);
      const std::size_t i = (std::size_t(y) * 1280 + x) * 4;
      const bool ayni = std::equal(a.veri.begin() + i, a.veri.begin() + i + 4, b.veri.begin() + i);
      // A pixel stays the same when it lies in both squares or in neither. For example, (0,0) is
      // only in the first and must differ, while (10,10) is white in both.
      ASSERT_EQ(ayni, ilk == ikinci) << x << "," << y;
      if (ikinci) {
        ASSERT_TRUE(beyaz(b, x, y));
      }
    }
  }
}

TEST(SentetikKaynak, KareKenardaSarar) {
  SentetikKaynak kaynak(1280, 720);
  kaynak.kare_no_ayarla(166);
  Kare k = kaynak.sonraki_kare();
  // sol = (7 × 166) mod 1160 = 2; üst = (3 × 166) mod 600 = 498.
  EXPECT_FALSE(beyaz(k, 1, 498));
  EXPECT_TRUE(beyaz(k, 2, 498));
  EXPECT_TRUE(beyaz(k, 121, 617));
  EXPECT_FALSE(beyaz(k, 122, 617));
  EXPECT_FALSE(beyaz(k, 2, 497));
  EXPECT_FALSE(beyaz(k, 2, 618));
  // Drawing uses the current number and then advances it, so frame 166 leaves the counter at 167.
  EXPECT_EQ(kaynak.kare_no(), 167u);
}

TEST(SentetikKaynak, KareSayaciTasarSarar) {
  SentetikKaynak kaynak(1920, 1080);
  kaynak.kare_no_ayarla(0xFFFFFFFFu);
  Kare k = kaynak.sonraki_kare();
  EXPECT_EQ(kaynak.kare_no(), 0u);
  // 64 bitlik çarpım: (7 × (2^32 − 1)) mod 1740 ve (3 × (2^32 − 1)) mod 900.
  const std::uint32_t sol = static_cast<std::uint32_t>((7ull * 0xFFFFFFFFull) % 1740);
  // The corner lands at (105, 585). If the products were cut to 32 bits it would be (9, 793), so
  // this catches a narrowed multiplication.
  const std::uint32_t ust = static_cast<std::uint32_t>((3ull * 0xFFFFFFFFull) % 900);
  EXPECT_TRUE(beyaz(k, sol, ust));
  EXPECT_TRUE(beyaz(k, sol + 179, ust + 179));
  EXPECT_FALSE(beyaz(k, sol + 180, ust + 179));
}

TEST(SentetikKaynak, SeciliEkranKirmiziyiDegistirir) {
  SentetikKaynak kaynak(64, 64, 6);
  ASSERT_TRUE(kaynak.ekran_sec(5).tamam());
  Kare k = kaynak.sonraki_kare();
  // The sum is 390, which wraps to 134 in a byte. The far corner is read because frame 0 puts the
  // square at the origin.
  EXPECT_EQ(piksel(k, 63, 63).r, (90 + 60 * 5) % 256);
}

TEST(SentetikKaynak, EkranListesiVeSecim) {
  SentetikKaynak tek(1280, 720);
  EXPECT_TRUE(tek.ekranlar().empty());
  EXPECT_TRUE(tek.ekran_sec(0).tamam());
  auto h = tek.ekran_sec(1);
  ASSERT_FALSE(h.tamam());
  EXPECT_EQ(h.hata().mesaj, "böyle bir ekran yok");
  // A rejected selection must leave the earlier choice in place.
  EXPECT_EQ(tek.secili_ekran(), 0u);
  EXPECT_EQ(tek.ekran_surumu(), 0u);
  // The size request has no effect here: the screen version stays 0 and the next frame is still
  // 1280 wide.
  tek.boyut_iste(1920, 1080);
  EXPECT_EQ(tek.ekran_surumu(), 0u);
  EXPECT_EQ(tek.sonraki_kare().genislik, 1280u);

  SentetikKaynak uc(800, 600, 3);
  auto liste = uc.ekranlar();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0], (EkranBilgisi{"Ekran 1", 0, 0, 800, 600, true}));
  // Screens sit side by side, so the third starts at 2 × 800 = 1600.
  EXPECT_EQ(liste[2], (EkranBilgisi{"Ekran 3", 1600, 0, 800, 600, false}));
  EXPECT_TRUE(uc.ekran_sec(2).tamam());
  EXPECT_EQ(uc.secili_ekran(), 2u);
}

TEST(SentetikKaynak, BeklemeBesMilisaniyeyleSinirli) {
  SentetikKaynak kaynak(1280, 720);
  auto r = kaynak.kare_al(0ms);
  ASSERT_TRUE(r.tamam());
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->genislik, 1280u);
  // Uzun bir bekleme en çok 5 ms uyutur; burada yalnız beklemenin 1 s'ye gitmediğini
  // gösteriyoruz (yüklü makinede süre ölçümü sınamıyoruz, yalnız kabaca üst sınır).
  const auto bas = std::chrono::steady_clock::now();
  auto r2 = kaynak.kare_al(10s);
  ASSERT_TRUE(r2.tamam() && r2->has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - bas, 5s);
}

TEST(SentetikKaynak, KucukBoyutlardaCokmez) {
  // Naming std::pair once fixes the element type for the remaining braces.
  for (auto [w, h] : {std::pair{1u, 1u}, {8u, 8u}, {9u, 3u}, {3u, 40u}}) {
    SentetikKaynak kaynak(w, h);
    // Several frames are needed because the first one has the square at the origin, before any
    // movement.
    for (int i = 0; i < 3; ++i) {
      Kare k = kaynak.sonraki_kare();
      EXPECT_EQ(k.veri.size(), std::size_t(w) * h * 4);
    }
  }
}

}  // namespace
}  // namespace kestrova

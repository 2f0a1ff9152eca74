/*
 * Verifies image scaling and the conversions between BGRA, I420, NV12 and RGB down to the last
 * byte. Small hand-computed cases fix the rounding, and slow pixel-by-pixel reference functions
 * then check the real ones over many sizes and contents. Partial updates are tested by changing an
 * area, updating only what it affects and comparing with a full recomputation. Pseudo-random input
 * comes from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {
namespace {

using W = std::vector<std::uint32_t>;

TEST(Agirliklar, KucultmeVeBuyutmeTablolari) {
  struct Durum {
    std::size_t n, N;
    std::vector<AgirlikSatiri> ilkler;  // tablonun başından beklenenler
  };
  // Weights are in units of 1/16384. For 3 -> 2, output 0 covers one and a half sources: 1 / 1.5 *
  // 16384 rounds to 10923 and 0.5 / 1.5 * 16384 to 5461. For 2 -> 4, output 1 is centred at 1.5 *
  // 0.5 - 0.5 = 0.25, which gives 12288 and 4096.
  const Durum durumlar[] = {
      // 2:1 küçültme: her çıktı iki kaynağın ortalaması.
      {1920, 960, {{0, {8192, 8192}}, {2, {8192, 8192}}}},
      // 4/3: çıktı 0 kaynak 0'ı tam, 1'i üçte bir kaplar; çıktı 1, 1 ve 2'nin üçte ikisini.
      {1920, 1440, {{0, {12288, 4096}}, {1, {8192, 8192}}, {2, {4096, 12288}}}},
      // 2 → 4 büyütme, merkez hizalı.
      {2, 4, {{0, {16384}}, {0, {12288, 4096}}, {0, {4096, 12288}}, {1, {16384}}}},
      // 3 → 2: 1,5 oranı, ortadaki kaynak ikiye bölünür.
      {3, 2, {{0, {10923, 5461}}, {1, {5461, 10923}}}},
      // Aynı boy: tek dokunuş.
      {5, 5, {{0, {16384}}, {1, {16384}}}},
  };
  for (const auto& d : durumlar) {
    // The ratio is source over target; the cast keeps the division from being done in integers.
    auto t = agirliklari_hesapla(static_cast<double>(d.n) / d.N, d.n, d.N);
    // Only the first rows are compared below, so the length is checked separately, and before t[i]
    // is read.
    ASSERT_EQ(t.size(), d.N);
    for (std::size_t i = 0; i < d.ilkler.size(); ++i) {
      EXPECT_EQ(t[i], d.ilkler[i]) << d.n << "->" << d.N << " i=" << i;
    }
  }
}

TEST(Agirliklar, ToplamHepTamBirVeKaynakDisinaTasmaz) {
  for (auto [n, N] : {std::pair<std::size_t, std::size_t>{1920, 1440}, {1080, 810}, {1366, 1024},
                      {7, 3}, {1001, 17}, {3, 1001}, {1, 9}, {9, 1}, {1080, 540}}) {
    auto t = agirliklari_hesapla(static_cast<double>(n) / N, n, N);
    for (std::size_t i = 0; i < N; ++i) {
      const auto& s = t[i];
      ASSERT_FALSE(s.agirliklar.empty()) << n << "->" << N << " i=" << i;
      // An exact sum keeps flat colours unchanged: 255 * 16384 + 8192, shifted right by 14, is 255
      // again. Weights rounded one by one could miss the total, for instance when an output covers
      // seven thirds of a source pixel.
      EXPECT_EQ(std::accumulate(s.agirliklar.begin(), s.agirliklar.end(), 0u), 16384u);
      // The scaler reads agirliklar.size() pixels starting at baslangic, so this bound keeps the
      // reads inside the row or column.
      EXPECT_LE(s.baslangic + s.agirliklar.size(), n);
    }
  }
}

TEST(Olcekle, IkiyeBirKucultmeBloklariOrtalar) {
  // 4 × 2 → 2 × 1: her çıktı 2 × 2 bloğun kanal ortalaması (yuvarlamalı); üst bayt 0.
  W kaynak = {0xFF000000, 0xFF0A0B0C, 0xFF102030, 0xFF405060,
              0xFF000002, 0xFF0A0B0D, 0xFF102030, 0xFF405061};
  auto r = olcekle(kaynak, 4, 2, 2, 1);
  ASSERT_EQ(r.size(), 2u);
  // Kanallar: (0+0x0C+2+0x0D)/4 = 6.75 → 7; 0x0B·2/4 = 5.5 → 6; 0x0A·2/4 = 5.
  EXPECT_EQ(r[0], 0x00050607u);
  // İki geçiş ayrı yuvarlar: yatayda 0x30,0x60 → 72 ve 0x30,0x61 → 72,5 → 73; dikeyde
  // 72,73 → 72,5 → 73 = 0x49 (tek geçişte 72 olurdu). (0x20+0x50)/2 = 0x38; 0x28.
  EXPECT_EQ(r[1], 0x00283849u);
}

TEST(Olcekle, UcKanalAyriVeDoygun) {
  // Büyütmede beyaz ile siyah arası: kanallar ayrı hesaplanır ve 255'i aşmaz.
  W kaynak = {0x00FFFFFF, 0x00000000};
  auto r = olcekle(kaynak, 2, 1, 4, 1);
  // The second pixel is (255 * 12288 + 8192) >> 14 = 191 = 0xBF and the third is (255 * 4096 +
  // 8192) >> 14 = 64 = 0x40. The outer two each take a single source pixel.
  EXPECT_EQ(r, (W{0x00FFFFFF, 0x00BFBFBF, 0x00404040, 0x00000000}));
}

TEST(Olcekle, SinirDurumlari) {
  // Six pixels match 3 x 2. An empty target gives an empty result, while an empty or too short
  // source still gives a target of the requested size, filled with zeros.
  W kaynak(6, 0x00123456);
  EXPECT_TRUE(olcekle(kaynak, 3, 2, 0, 5).empty());
  EXPECT_TRUE(olcekle(kaynak, 3, 2, 5, 0).empty());
  EXPECT_EQ(olcekle(kaynak, 0, 2, 2, 2), W(4, 0));
  // Kaynak söylenen boyundan kısa: hepsi sıfır.
  EXPECT_EQ(olcekle(kaynak, 3, 3, 2, 2), W(4, 0));
  // Aynı boyut: ilk w × h pikselin kopyası (fazlası atılır), üst bayt korunur.
  W uzun = {0xAA000001, 2, 3, 4, 5};
  EXPECT_EQ(olcekle(uzun, 2, 2, 2, 2), (W{0xAA000001, 2, 3, 4}));
}

TEST(Olcekle, IsciSayisiSonucuDegistirmez) {
  const std::uint32_t w = 333, h = 211;
  W kaynak(std::size_t(w) * h);
  // The product is cut to 32 bits, which spreads the values over all four bytes and makes
  // misplaced pixels easy to notice.
  for (std::size_t i = 0; i < kaynak.size(); ++i) kaynak[i] = static_cast<std::uint32_t>(i * 2654435761u);
  auto tek = olcekle(kaynak, w, h, 250, 158, 1);
  // 211 source rows do not divide evenly by 2, 3 or 8. Both a reduction and an enlargement are
  // compared with the single-worker result.
  for (unsigned isci : {2u, 3u, 8u}) {
    EXPECT_EQ(olcekle(kaynak, w, h, 250, 158, isci), tek);
    EXPECT_EQ(olcekle(kaynak, w, h, 501, 400, isci), olcekle(kaynak, w, h, 501, 400, 1));
  }
}

// Tanımın kendisi: iki ayrılabilir geçiş, her kanal ayrı, (s + 8192) >> 14 en çok 255.
W tanimdaki_olcekleme(const W& k, std::uint32_t w, std::uint32_t h, std::uint32_t Wh, std::uint32_t Hh) {
  // The weights come from the same function the scaler is tested with, so this reference checks
  // the passes and their rounding; wrong weights have to be caught by the Agirliklar tests.
  const auto yt = agirliklari_hesapla(double(w) / Wh, w, Wh), dt = agirliklari_hesapla(double(h) / Hh, h, Hh);
  // The pixel is fetched through a callable, so the same kernel serves rows in the first pass and
  // columns in the second. The fourth byte is never read and comes out as 0.
  auto cekirdek = [](auto piksel, const AgirlikSatiri& a) {
    std::uint32_t sonuc = 0;
    for (int kanal = 0; kanal < 3; ++kanal) {
      // 32 bits are enough: with weights summing to 16384, the total stays at or below 255 * 16384
      // = 4,177,920 before rounding.
      std::uint32_t t = 0;
      for (std::size_t i = 0; i < a.agirliklar.size(); ++i) t += a.agirliklar[i] * ((piksel(a.baslangic + i) >> (8 * kanal)) & 0xFF);
      sonuc |= std::min<std::uint32_t>(255, (t + 8192) >> 14) << (8 * kanal);
    }
    return sonuc;
  };
  // The intermediate image has the target's width but the source's height, and holds values
  // already rounded to 8 bits. Keeping more precision here would change results, as the 0x49
  // example above shows.
  W ara(std::size_t(Wh) * h), son(std::size_t(Wh) * Hh);
  for (std::uint32_t r = 0; r < h; ++r)
    for (std::uint32_t X = 0; X < Wh; ++X) ara[r * Wh + X] = cekirdek([&](std::size_t i) { return k[r * w + i]; }, yt[X]);
  for (std::uint32_t Y = 0; Y < Hh; ++Y)
    for (std::uint32_t X = 0; X < Wh; ++X) son[Y * Wh + X] = cekirdek([&](std::size_t i) { return ara[i * Wh + X]; }, dt[Y]);
  return son;
}

W rastgele_resim(std::uint32_t w, std::uint32_t h, std::uint32_t tohum) {
  W k(std::size_t(w) * h);
  std::uint32_t x = tohum;
  for (auto& p : k) {
    x = x * 1664525u + 1013904223u;
    // The shift drops the weakest low bits of the generator and leaves the top byte 0, as in the
    // scaler's own output.
    p = x >> 8;
  }
  return k;
}

TEST(Olcekle, TanimlaBirebir) {
  // Some rows keep one side unchanged, such as 1920x30 -> 1920x17 and 301x4 -> 150x4. A row with
  // both sides unchanged would not pass the second comparison: olcekle then copies the top byte,
  // while the reference clears it.
  for (auto [w, h, Wh, Hh] : {std::array<std::uint32_t, 4>{64, 36, 43, 24}, {37, 23, 80, 51}, {100, 9, 7, 30},
                              {1, 5, 3, 2}, {1920, 20, 1280, 13}, {1920, 30, 1920, 17}, {333, 7, 332, 9},
                              {2000, 3, 61, 2}, {300, 11, 120, 5}, {301, 4, 150, 4}, {19, 2, 9, 2},
                              {41, 300, 37, 7}, {13, 900, 6, 3}}) {
    W k = rastgele_resim(w, h, w * 31 + h);
    EXPECT_EQ(olcekle(k, w, h, Wh, Hh), tanimdaki_olcekleme(k, w, h, Wh, Hh)) << w << "x" << h << "->" << Wh << "x" << Hh;
    // Dördüncü bayt (dolgu) sonuca katılmaz.
    for (auto& p : k) p |= 0xA5000000u;
    EXPECT_EQ(olcekle(k, w, h, Wh, Hh), tanimdaki_olcekleme(k, w, h, Wh, Hh)) << w << "x" << h << "->" << Wh << "x" << Hh;
  }
}

// Kaynağın bir alanı değişince yalnız etkilenen hedef alanı yeniden hesaplamak, baştan bütün
// ölçeklemeyle bayt bayt aynı sonucu verir (küçültme, büyütme, aynı boy, kenar alanları).
TEST(Olcekle, DegisenAlanYenidenHesaplanirBastanOlceklemeyleAyni) {
  struct Durum {
    std::uint32_t w, h, Wh, Hh;
  };
  const Durum durumlar[] = {{1920, 1080, 1280, 720}, {1024, 768, 960, 720}, {97, 61, 333, 250},
                            {640, 480, 640, 480}, {300, 200, 299, 201}};
  std::uint32_t tohum = 5;
  for (const Durum& d : durumlar) {
    // kaynak and hedef live through all the areas of a row, so each partial update starts from the
    // result of the previous ones and an error left behind would surface later.
    W kaynak = rastgele_resim(d.w, d.h, tohum++);
    const OlcekTablosu t = olcek_tablosu(d.w, d.h, d.Wh, d.Hh);
    W hedef = olcekle(kaynak, d.w, d.h, d.Wh, d.Hh);
    // The areas are a corner pixel at each end, an inner block, a full-width band, a full-height
    // strip and a fixed block. On the 97x61 source, {5, 7, 64, 64} runs past the bottom edge.
    const KareAlani alanlar[] = {{0, 0, 1, 1}, {d.w - 1, d.h - 1, 1, 1}, {d.w / 3, d.h / 4, 17, 9},
                                 {0, d.h / 2, d.w, 3}, {d.w / 2, 0, 2, d.h}, {5, 7, 64, 64}};
    for (const KareAlani& a : alanlar) {
      // Only the pixel loop is clipped; the area goes to etkilenen_alan as it is, which therefore
      // has to cope with one that sticks out.
      const std::uint32_t x1 = std::min(d.w, a.x + a.genislik), y1 = std::min(d.h, a.y + a.yukseklik);
      for (std::uint32_t y = a.y; y < y1; ++y)
        for (std::uint32_t x = a.x; x < x1; ++x) kaynak[y * d.w + x] ^= 0x00A5C3E1u + tohum * 77;
      const KareAlani e = etkilenen_alan(t, a);
      // Even a single changed source pixel has to map to a non-empty target area, in reductions as
      // well.
      ASSERT_GT(e.genislik, 0u);
      olcekle_bolge(kaynak, t, hedef, e, 3);
      ASSERT_EQ(hedef, olcekle(kaynak, d.w, d.h, d.Wh, d.Hh))
          << d.w << "x" << d.h << "->" << d.Wh << "x" << d.Hh << " alan " << a.x << "," << a.y;
      // The seed also alters the XOR mask. With an unchanged mask, a later area would restore the
      // pixels it shares with an earlier one.
      ++tohum;
    }
  }
}

// Geçişler ayrı ayrı: ara resmin bir kısmı (satır aralığı, sütun aralığı) yeniden yazılıp dikey geçiş
// yalnız bir alanda koşsa da sonuç bütün ölçeklemeyle aynıdır; 1:1 tabloda işlevler bir şey yazmaz.
TEST(Olcekle, IkiGecisAyriAyriBastanOlceklemeyleAyni) {
  struct Durum {
    std::uint32_t w, h, Wh, Hh;
  };
  const Durum durumlar[] = {{1920, 1080, 1280, 720}, {97, 61, 333, 250}, {300, 200, 299, 201}, {640, 480, 640, 240}};
  std::uint32_t tohum = 11;
  for (const Durum& d : durumlar) {
    W kaynak = rastgele_resim(d.w, d.h, tohum++);
    for (auto& p : kaynak) p |= 0x5A000000u;  // dolgu baytı sonuca katılmaz
    const OlcekTablosu t = olcek_tablosu(d.w, d.h, d.Wh, d.Hh);
    // 640x480 -> 640x240 is included: one side of equal length does not make the table 1:1.
    ASSERT_TRUE(iki_gecisli(t));
    // The fill values differ from valid results, whose top byte is 0, so an unwritten pixel in
    // either image fails the comparison.
    W ara(std::size_t(d.Wh) * d.h, 0xDEADBEEFu), hedef(std::size_t(d.Wh) * d.Hh, 0x01020304u);
    // Rows come before columns in the arguments. The rows are source rows, because the horizontal
    // pass does not change the height.
    yatay_gecis(kaynak, t, ara, 0, d.h, 0, d.Wh, 3);
    dikey_gecis(ara, t, hedef, KareAlani{0, 0, d.Wh, d.Hh}, 2);
    ASSERT_EQ(hedef, olcekle(kaynak, d.w, d.h, d.Wh, d.Hh)) << d.w << "x" << d.h;
    // Bir kaynak alanı değişir: yalnız dokunduğu satırların ve sütunların yatay geçişi, sonra
    // etkilenen alanın dikey geçişi.
    const KareAlani a{d.w / 3, d.h / 4, 29, 13};
    for (std::uint32_t y = a.y; y < a.y + a.yukseklik; ++y)
      for (std::uint32_t x = a.x; x < a.x + a.genislik; ++x) kaynak[y * d.w + x] ^= 0x00C3A5E1u;
    // The range is half-open: the output columns with at least one weight on a changed source
    // column. Columns outside it keep valid values in ara.
    const auto [X0, X1] = yatay_dokunan_ciktilar(t, a.x, a.x + a.genislik);
    yatay_gecis(kaynak, t, ara, a.y, a.y + a.yukseklik, X0, X1);
    // The horizontal pass must come first, since this one reads the refreshed rows of ara and not
    // the source.
    dikey_gecis(ara, t, hedef, etkilenen_alan(t, a), 1);
    ASSERT_EQ(hedef, olcekle(kaynak, d.w, d.h, d.Wh, d.Hh)) << d.w << "x" << d.h << " alan";
    // İçerideki sütunların bütün dokunuşları aralıkta, hemen dışındakilerin değil.
    const auto [I0, I1] = yatay_icerideki_ciktilar(t, a.x, a.x + a.genislik);
    // The neighbours I0 - 1 and I1 are read below. The area starts a third of the way in and ends
    // before the right edge, so both exist.
    ASSERT_LT(I0, I1);
    for (std::uint32_t X = I0; X < I1; ++X) {
      EXPECT_GE(t.yatay[X].baslangic, a.x);
      EXPECT_LE(t.yatay[X].baslangic + t.yatay[X].agirliklar.size(), a.x + a.genislik);
    }
    // These two columns show that the range is as wide as it can be: each has at least one weight
    // outside the changed columns.
    for (const std::uint32_t X : {I0 - 1, I1})
      EXPECT_TRUE(t.yatay[X].baslangic < a.x || t.yatay[X].baslangic + t.yatay[X].agirliklar.size() > a.x + a.genislik);
  }
  const OlcekTablosu bir = olcek_tablosu(8, 8, 8, 8);
  EXPECT_FALSE(iki_gecisli(bir));
  // The source holds 7 and both targets hold 0, so even a plain copy by either pass would be
  // noticed.
  W k(64, 7), ara(64, 0), hedef(64, 0);
  yatay_gecis(k, bir, ara, 0, 8, 0, 8);
  dikey_gecis(ara, bir, hedef, KareAlani{0, 0, 8, 8});
  EXPECT_EQ(hedef, W(64, 0));
}

// Builds a frame of one colour. The arguments follow the byte order in memory: blue, green, red,
// alpha.
Kare duz_kare(std::uint32_t w, std::uint32_t h, std::uint8_t b, std::uint8_t g, std::uint8_t r,
              std::uint8_t a) {
  Kare k;
  k.genislik = w;
  k.yukseklik = h;
  k.veri.resize(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < k.veri.size(); i += 4) {
    k.veri[i] = b;
    k.veri[i + 1] = g;
    k.veri[i + 2] = r;
    k.veri[i + 3] = a;
  }
  return k;
}

TEST(KareyiOlcekle, HedefBoyutlari) {
  struct Durum {
    std::uint32_t w, h;
    float f;
    std::uint32_t W, H;
  };
  // Sizes are cut down to an even number and never fall below 16: 1366 * 0.75 = 1024.5 gives 1024,
  // 1921 * 0.75 = 1440.75 gives 1440, and 20 * 0.5 = 10 gives 16. Zero and negative factors end at
  // the same minimum.
  const Durum durumlar[] = {
      {1366, 768, 0.75f, 1024, 576}, {20, 20, 0.5f, 16, 16},   {35, 35, 0.5f, 16, 16},
      {1920, 1080, 0.5f, 960, 540},  {1920, 1080, 0.75f, 1440, 810}, {1921, 1081, 0.75f, 1440, 810},
      {100, 100, -1.0f, 16, 16},     {100, 100, 0.0f, 16, 16},
  };
  for (const auto& d : durumlar) {
    Kare k = kareyi_olcekle(duz_kare(d.w, d.h, 1, 2, 3, 4), d.f);
    EXPECT_EQ(k.genislik, d.W) << d.w << "x" << d.h << " " << d.f;
    EXPECT_EQ(k.yukseklik, d.H) << d.w << "x" << d.h << " " << d.f;
    EXPECT_EQ(k.veri.size(), std::size_t(d.W) * d.H * 4);
  }
}

TEST(KareyiOlcekle, AyniBoyKopyaKucukBoyOpak) {
  Kare k = duz_kare(64, 32, 10, 20, 30, 7);
  Kare ayni = kareyi_olcekle(k, 1.0f);
  EXPECT_EQ(ayni.veri, k.veri);  // alfa 7 olduğu gibi
  Kare kucuk = kareyi_olcekle(k, 0.5f);
  ASSERT_EQ(kucuk.genislik, 32u);
  ASSERT_EQ(kucuk.yukseklik, 16u);
  for (std::size_t i = 0; i < kucuk.veri.size(); i += 4) {
    ASSERT_EQ(kucuk.veri[i], 10);
    ASSERT_EQ(kucuk.veri[i + 1], 20);
    ASSERT_EQ(kucuk.veri[i + 2], 30);
    // Alpha is not scaled. The source has 7, but a resized frame is made opaque, unlike the
    // same-size copy above.
    ASSERT_EQ(kucuk.veri[i + 3], 255);
  }
}

// Kalıcı küçültücü: değişen alanlarıyla gelen kareler `kareyi_olcekle` ile bayt bayt aynı sonucu
// verir; bildirdiği alanların dışı bir önceki sonuçla aynıdır.
TEST(KareKucultucu, KareyiOlcekleIleAyniDegisenleriBildirir) {
  SentetikKaynak kaynak(640, 360);
  // One object has to see all the frames, because it reuses its earlier result; a new one per
  // frame would recompute everything and test nothing.
  KareKucultucu k;
  std::vector<std::uint8_t> onceki;
  for (int i = 0; i < 8; ++i) {
    const Kare kare = kaynak.sonraki_kare();
    const float carpan = i < 5 ? 0.5f : 0.75f;  // çarpan değişince baştan
    // sonuc refers to a frame owned by k, which the next call may overwrite. That is why its bytes
    // are copied to onceki at the end of the loop.
    const Kare& sonuc = k.kucult(kare, carpan);
    const Kare beklenen = kareyi_olcekle(kare, carpan);
    ASSERT_EQ(sonuc.genislik, beklenen.genislik);
    ASSERT_EQ(sonuc.veri, beklenen.veri) << i;
    // Frame 0 has no predecessor, and frame 5 moves from 320x180 to 480x270, so both must be
    // reported as changed in full.
    EXPECT_EQ(sonuc.degisen_tam, i == 0 || i == 5) << i;
    // After a full change the previous result may have another size, so comparing pixel by pixel
    // makes sense only for partial ones.
    if (!sonuc.degisen_tam) {
      for (std::uint32_t y = 0; y < sonuc.yukseklik; ++y)
        for (std::uint32_t x = 0; x < sonuc.genislik; ++x) {
          bool icinde = false;
          for (const KareAlani& a : sonuc.degisen)
            icinde = icinde || (x >= a.x && x < a.x + a.genislik && y >= a.y && y < a.y + a.yukseklik);
          const std::size_t j = (std::size_t(y) * sonuc.genislik + x) * 4;
          // Only pixels outside the reported areas are checked. Reporting too much is allowed;
          // leaving out a changed pixel is not.
          if (!icinde) {
            ASSERT_TRUE(std::equal(onceki.begin() + j, onceki.begin() + j + 4, sonuc.veri.begin() + j)) << x << "," << y;
          }
        }
    }
    onceki = sonuc.veri;
  }
}

TEST(PikselBaytlari, Donusumler) {
  // Nine bytes are two BGRA pixels and one left over, which is dropped. Blue lands in the lowest
  // byte and alpha in the highest.
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(bgra_pikselleri(bgra), (W{0x04030201, 0x08070605}));
  const std::vector<std::uint8_t> rgb = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  // RGB runs the other way: the first byte goes to bits 16-23, and the seventh byte is dropped as
  // incomplete.
  EXPECT_EQ(rgb_pikselleri(rgb), (W{0x112233, 0x445566}));
  EXPECT_EQ(rgb_baytlari(W{0xFF112233, 0x445566}),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  // bgra_renkleri writes into storage the caller supplies, clears alpha, and stops at the shorter
  // side: the third slot keeps its value here, and a one-pixel output takes just the first pixel.
  W cikti(3, 0xDEADBEEF);
  bgra_renkleri(bgra, cikti);
  EXPECT_EQ(cikti, (W{0x030201, 0x070605, 0xDEADBEEF}));
  W kisa(1);
  bgra_renkleri(bgra, kisa);
  EXPECT_EQ(kisa, W{0x030201});
}

TEST(Nv12, BeyazSiyahVeRenkli) {
  std::vector<std::uint8_t> t;
  nv12_cevir(duz_kare(4, 2, 255, 255, 255, 255), t);
  // 4 x 2 gives 8 brightness bytes followed by two interleaved U, V pairs, 12 in all.
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(t.begin(), t.begin() + 8), std::vector<std::uint8_t>(8, 235));
  EXPECT_EQ(std::vector<std::uint8_t>(t.begin() + 8, t.end()), std::vector<std::uint8_t>(4, 128));
  nv12_cevir(duz_kare(4, 2, 0, 0, 0, 255), t);  // aynı tampon yeniden
  EXPECT_EQ(std::vector<std::uint8_t>(t.begin(), t.begin() + 8), std::vector<std::uint8_t>(8, 16));
  EXPECT_EQ(std::vector<std::uint8_t>(t.begin() + 8, t.end()), std::vector<std::uint8_t>(4, 128));
  // Saf kırmızı: Y = ((66·255+128)>>8)+16 = 82; U = 128 + ((−38·255+128)>>8) = 90;
  // V = 128 + ((112·255+128)>>8) = 240.
  nv12_cevir(duz_kare(2, 2, 0, 0, 255, 255), t);
  // The same vector held 12 bytes before, so this also shows that it shrinks to the new frame's 6.
  EXPECT_EQ(t, (std::vector<std::uint8_t>{82, 82, 82, 82, 90, 240}));
}

TEST(Nv12, TekKenarlardaSonSutunRenkAlmaz) {
  std::vector<std::uint8_t> t;
  nv12_cevir(duz_kare(3, 3, 255, 255, 255, 255), t);
  // 3 × 3 × 3 / 2 = 13 bayt: 9 Y, sonra bir bloğun U, V'si; gerisi yeni tamponda sıfır.
  ASSERT_EQ(t.size(), 13u);
  // Index 8 is the last brightness byte. With a width of 3 the only full 2 x 2 block is the first,
  // and its pair sits at 9 and 10.
  EXPECT_EQ(t[8], 235);
  EXPECT_EQ(t[9], 128);
  EXPECT_EQ(t[10], 128);
  EXPECT_EQ(t[11], 0);
  EXPECT_EQ(t[12], 0);
}

TEST(I420, DegerlerVeTekKenarDoldurma) {
  // Çift boyut: beyaz Y = ((220·255)>>8)+16 = 235 (yuvarlama yok), U = V = 128.
  auto b = bgra_i420_cevir(duz_kare(4, 2, 255, 255, 255, 255).veri, 4, 2);
  EXPECT_EQ(b.y, std::vector<std::uint8_t>(8, 235));
  EXPECT_EQ(b.u, std::vector<std::uint8_t>(2, 128));
  EXPECT_EQ(b.v, std::vector<std::uint8_t>(2, 128));
  // Saf kırmızı: Y = (66·255>>8)+16 = 81; U = ((−38·255)>>8)+128 = 90; V = ((112·255)>>8)+128 = 239.
  auto r = bgra_i420_cevir(duz_kare(2, 2, 0, 0, 255, 255).veri, 2, 2);
  // Here red gives 81 and 239, against 82 and 240 in the NV12 test. The two conversions round
  // differently, so one cannot replace the other.
  EXPECT_EQ(r.y, std::vector<std::uint8_t>(4, 81));
  EXPECT_EQ(r.u, std::vector<std::uint8_t>{90});
  EXPECT_EQ(r.v, std::vector<std::uint8_t>{239});

  // 3 × 1: bir sütun ve bir satır doldurulur; doldurma kenardaki pikseli tekrarlar.
  Kare k = duz_kare(3, 1, 0, 0, 0, 255);
  k.veri[8] = k.veri[9] = k.veri[10] = 255;  // son piksel beyaz
  auto d = bgra_i420_cevir(k.veri, 3, 1);
  EXPECT_EQ(d.genislik, 4u);
  EXPECT_EQ(d.yukseklik, 2u);
  // The stored width is 4: the white pixel is repeated to the right, then the whole row is
  // repeated below.
  EXPECT_EQ(d.y, (std::vector<std::uint8_t>{16, 16, 235, 235, 16, 16, 235, 235}));
  EXPECT_EQ(d.u, (std::vector<std::uint8_t>{128, 128}));
}

// Dönüşümlerin tanımı, kaynaktan bağımsız ve piksel piksel: BGRA → I420 (tek kenar son sütunu ya
// da satırı tekrarlayarak doldurur; 2 × 2 ortalama (toplam + 2) >> 2), BGRA → NV12 (Y ve U, V'de
// + 128 yuvarlaması; ortalama toplam >> 2; tek kenarın son sütunu ya da satırı renk almaz, o baytlar
// yeni tampondaki gibi 0 kalır) ve I420 → RGB (32 bit kayan nokta, her kanal 0 … 255'e sınırlanıp
// kesilir).
int bgra_kanali(const std::vector<std::uint8_t>& k, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                std::uint32_t y, int kanal) {
  // Clamping to the last column and row is what repeats the edge. w and h must be at least 1, or
  // the subtraction wraps around.
  return k[(std::size_t(std::min(y, h - 1)) * w + std::min(x, w - 1)) * 4 + static_cast<std::size_t>(kanal)];
}

I420Resim tanimdaki_i420(const std::vector<std::uint8_t>& k, std::uint32_t w, std::uint32_t h) {
  I420Resim o;
  // Rounds up to even: 77 becomes 78, while 64 stays.
  o.genislik = (w + 1) & ~1u;
  o.yukseklik = (h + 1) & ~1u;
  const std::uint32_t Wc = o.genislik / 2, Hc = o.yukseklik / 2;
  o.y.resize(std::size_t(o.genislik) * o.yukseklik);
  o.u.resize(std::size_t(Wc) * Hc);
  o.v.resize(o.u.size());
  for (std::uint32_t y = 0; y < o.yukseklik; ++y)
    for (std::uint32_t x = 0; x < o.genislik; ++x) {
      const int B = bgra_kanali(k, w, h, x, y, 0), G = bgra_kanali(k, w, h, x, y, 1), R = bgra_kanali(k, w, h, x, y, 2);
      o.y[std::size_t(y) * o.genislik + x] = static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B) >> 8) + 16);
    }
  for (std::uint32_t r = 0; r < Hc; ++r)
    for (std::uint32_t c = 0; c < Wc; ++c) {
      // Averages in B, G, R order, with 2 added before the shift so that halves round up. At an
      // odd edge the clamped reads count the border pixel again.
      int m[3];
      for (int ch = 0; ch < 3; ++ch)
        m[ch] = (bgra_kanali(k, w, h, 2 * c, 2 * r, ch) + bgra_kanali(k, w, h, 2 * c + 1, 2 * r, ch) +
                 bgra_kanali(k, w, h, 2 * c, 2 * r + 1, ch) + bgra_kanali(k, w, h, 2 * c + 1, 2 * r + 1, ch) + 2) >> 2;
      const int B = m[0], G = m[1], R = m[2];
      // The sum can be negative, and the shift rounds it down: for pure red -38 * 255 = -9690
      // becomes -38, which gives 90.
      o.u[std::size_t(r) * Wc + c] = static_cast<std::uint8_t>(((-38 * R - 74 * G + 112 * B) >> 8) + 128);
      o.v[std::size_t(r) * Wc + c] = static_cast<std::uint8_t>(((112 * R - 94 * G - 18 * B) >> 8) + 128);
    }
  return o;
}

std::vector<std::uint8_t> tanimdaki_nv12(const std::vector<std::uint8_t>& k, std::uint32_t w, std::uint32_t h) {
  // The zero fill matters: bytes that belong to no full block are never written. 77 x 41 has 4735
  // bytes, but its 20 chroma rows end at 3157 + 1540 = 4697, and the last byte of each 77-byte row
  // stays 0 too.
  std::vector<std::uint8_t> t(std::size_t(w) * h * 3 / 2, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const int B = bgra_kanali(k, w, h, x, y, 0), G = bgra_kanali(k, w, h, x, y, 1), R = bgra_kanali(k, w, h, x, y, 2);
      t[std::size_t(y) * w + x] = static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
    }
  // Halves are rounded down, unlike in the I420 reference, so an odd last column or row
  // contributes no colour.
  for (std::uint32_t r = 0; r < h / 2; ++r)
    for (std::uint32_t c = 0; c < w / 2; ++c) {
      int m[3];
      for (int ch = 0; ch < 3; ++ch)
        m[ch] = (bgra_kanali(k, w, h, 2 * c, 2 * r, ch) + bgra_kanali(k, w, h, 2 * c + 1, 2 * r, ch) +
                 bgra_kanali(k, w, h, 2 * c, 2 * r + 1, ch) + bgra_kanali(k, w, h, 2 * c + 1, 2 * r + 1, ch)) >> 2;
      const int B = m[0], G = m[1], R = m[2];
      // A chroma row is w bytes long and holds w / 2 pairs, U first.
      std::uint8_t* uv = &t[std::size_t(w) * h + std::size_t(r) * w + 2 * c];
      uv[0] = static_cast<std::uint8_t>(128 + ((112 * B - 38 * R - 74 * G + 128) >> 8));
      uv[1] = static_cast<std::uint8_t>(128 + ((112 * R - 18 * B - 94 * G + 128) >> 8));
    }
  return t;
}

std::vector<std::uint8_t> tanimdaki_rgb(const std::uint8_t* Y, std::size_t y_adim, const std::uint8_t* U,
                                        const std::uint8_t* V, std::size_t uv_adim, std::uint32_t w, std::uint32_t h) {
  // The cast drops the fraction, so values must be limited first; converting a float outside the
  // byte range is undefined.
  const auto kanal = [](float f) { return static_cast<std::uint8_t>(f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f)); };
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Single precision is part of the definition. For Y = 235 the product 219 * 1.1643835f is
      // about 254.99999 and rounds to 255.0 as a float; in double precision it would be cut to
      // 254.
      const float yy = (static_cast<float>(Y[y * y_adim + x]) - 16.0f) * 1.1643835f;
      const float u = static_cast<float>(U[(y / 2) * uv_adim + x / 2]) - 128.0f;
      const float v = static_cast<float>(V[(y / 2) * uv_adim + x / 2]) - 128.0f;
      std::uint8_t* o = &rgb[(std::size_t(y) * w + x) * 3];
      o[0] = kanal(yy + 1.5960267f * v);
      o[1] = kanal(yy - 0.39176223f * u - 0.81296754f * v);
      o[2] = kanal(yy + 2.017232f * u);
    }
  return rgb;
}

// Sınama içerikleri: düz siyah, düz beyaz (alfa da 0 ya da 255), rastgele baytlar, her baytı
// rastgele 0 ya da 255 olan uç değerler (sekiz köşe rengi, katsayı toplamlarının en büyüğü ve en
// küçüğü).
enum class Icerik { siyah, beyaz, rastgele, uclar };

std::vector<std::uint8_t> icerik_baytlari(std::size_t n, Icerik i, std::uint32_t tohum) {
  std::vector<std::uint8_t> b(n, i == Icerik::beyaz ? 255 : 0);
  if (i == Icerik::siyah || i == Icerik::beyaz) return b;
  std::uint32_t x = tohum;
  for (auto& c : b) {
    x = x * 1664525u + 1013904223u;
    // The high bits are used because they are the best mixed: the top byte for random data, the
    // top bit times 255 for extremes.
    c = static_cast<std::uint8_t>(i == Icerik::rastgele ? x >> 24 : (x >> 31) * 255);
  }
  return b;
}

// Used only in failure messages. With no default label, compilers can warn when a new enumerator
// is not handled here.
const char* icerik_adi(Icerik i) {
  switch (i) {
    case Icerik::siyah: return "siyah";
    case Icerik::beyaz: return "beyaz";
    case Icerik::rastgele: return "rastgele";
    case Icerik::uclar: return "uclar";
  }
  return "?";
}

constexpr Icerik kIcerikler[] = {Icerik::siyah, Icerik::beyaz, Icerik::rastgele, Icerik::uclar};

// Boylar: 16'nın (bir adımın) altı, tam katı, bir fazlası, tek ve çift kenarlar, tam kare.
constexpr std::pair<std::uint32_t, std::uint32_t> kBoylar[] = {
    {1, 1}, {2, 2}, {3, 5}, {15, 4}, {16, 2}, {17, 9}, {31, 3}, {33, 2}, {34, 18}, {47, 7}, {64, 1}, {1920, 1080}};

// Bütün kare çevirileri: her boyda ve içerikte tanımla bayt bayt aynı.
TEST(RenkDonusumu, BgraYuvCevirileriBoyVeIcerikTablosundaTanimlaAyni) {
  // Widths such as 15, 17, 31, 33 and 47 leave a remainder after steps of 16 pixels, which a
  // converter has to finish separately.
  for (auto [w, h] : kBoylar)
    for (Icerik ic : kIcerikler) {
      Kare k;
      k.genislik = w;
      k.yukseklik = h;
      k.veri = icerik_baytlari(std::size_t(w) * h * 4, ic, w * 131 + h);
      const I420Resim o = bgra_i420_cevir(k.veri, w, h);
      const I420Resim t = tanimdaki_i420(k.veri, w, h);
      ASSERT_EQ(o.genislik, t.genislik) << w << "x" << h;
      ASSERT_EQ(o.yukseklik, t.yukseklik) << w << "x" << h;
      ASSERT_EQ(o.y, t.y) << w << "x" << h << " " << icerik_adi(ic);
      ASSERT_EQ(o.u, t.u) << w << "x" << h << " " << icerik_adi(ic);
      ASSERT_EQ(o.v, t.v) << w << "x" << h << " " << icerik_adi(ic);
      // A new vector for each case: with odd sides some bytes are left untouched, and they match
      // the reference only if they start at 0.
      std::vector<std::uint8_t> nv12;
      nv12_cevir(k, nv12);
      ASSERT_EQ(nv12, tanimdaki_nv12(k.veri, w, h)) << w << "x" << h << " " << icerik_adi(ic);
    }
}

// Bölge çevirileri: başka bir karenin çevirisinin üstüne yazıldığında alanın değdiği 2 × 2 bloklar
// yeni karenin tanımdaki değerlerini alır, geri kalan her bayt eski karenin değerinde kalır (tek
// başlangıçlar, kenara dayanan ve kareden taşan alanlar, işçilere bölünen büyük alan).
TEST(RenkDonusumu, BolgeCevirileriYalnizDegdigiBloklariTanimlaYazar) {
  struct Durum {
    std::uint32_t w, h;
    KareAlani alan;
  };
  // {60, 30, 100, 100} runs past a 77 x 41 frame and must be cut at its edges. {5, 2, 1, 1} is one
  // pixel, yet its whole 2 x 2 block has to be rewritten.
  const Durum durumlar[] = {
      {77, 41, {1, 1, 40, 3}},     {77, 41, {3, 2, 33, 5}},   {77, 41, {17, 9, 50, 20}}, {77, 41, {0, 0, 77, 41}},
      {77, 41, {57, 38, 20, 3}},   {77, 41, {5, 2, 1, 1}},    {77, 41, {60, 30, 100, 100}},
      {77, 41, {2, 0, 16, 1}},     {34, 18, {1, 3, 31, 1}},   {1920, 1080, {101, 37, 613, 301}},
      {1920, 1080, {1903, 1, 17, 1079}},
  };
  for (const Durum& d : durumlar) {
    const std::uint32_t w = d.w, h = d.h;
    const KareAlani& a = d.alan;
    // True if block r, c shares a pixel with the area. For x = 1 and a width of 40, the pixels are
    // 1 to 40, so blocks 0 to 20 count: 2 * 20 = 40 is below 41, while 2 * 21 is not.
    const auto degdi = [&](std::uint32_t r, std::uint32_t c) {
      return 2 * r + 1 >= a.y && 2 * r < a.y + a.yukseklik && 2 * c + 1 >= a.x && 2 * c < a.x + a.genislik;
    };
    Kare eski, yeni;
    eski.genislik = yeni.genislik = w;
    eski.yukseklik = yeni.yukseklik = h;
    // Different seeds make the two frames unlike each other, so a block left out and a block
    // written needlessly both show.
    eski.veri = icerik_baytlari(std::size_t(w) * h * 4, Icerik::rastgele, 5);
    yeni.veri = icerik_baytlari(std::size_t(w) * h * 4, Icerik::rastgele, 6);

    I420Resim o = bgra_i420_cevir(eski.veri, w, h);
    bgra_i420_bolge_cevir(yeni.veri, w, h, o, a);
    const I420Resim te = tanimdaki_i420(eski.veri, w, h), ty = tanimdaki_i420(yeni.veri, w, h);
    const std::uint32_t W = te.genislik, Wc = W / 2;
    for (std::uint32_t y = 0; y < te.yukseklik; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        const std::size_t i = std::size_t(y) * W + x;
        // Brightness follows the block rule as well: a pixel just outside the area but in a
        // touched block takes the new frame's value.
        ASSERT_EQ(o.y[i], degdi(y / 2, x / 2) ? ty.y[i] : te.y[i]) << w << "x" << h << " Y " << x << "," << y;
      }
    for (std::uint32_t r = 0; r < te.yukseklik / 2; ++r)
      for (std::uint32_t c = 0; c < Wc; ++c) {
        const std::size_t i = std::size_t(r) * Wc + c;
        ASSERT_EQ(o.u[i], degdi(r, c) ? ty.u[i] : te.u[i]) << w << "x" << h << " U " << c << "," << r;
        ASSERT_EQ(o.v[i], degdi(r, c) ? ty.v[i] : te.v[i]) << w << "x" << h << " V " << c << "," << r;
      }

    std::vector<std::uint8_t> nv12;
    nv12_cevir(eski, nv12);
    nv12_bolge_cevir(yeni, nv12, a);
    const std::vector<std::uint8_t> ne = tanimdaki_nv12(eski.veri, w, h), ny = tanimdaki_nv12(yeni.veri, w, h);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        ASSERT_EQ(nv12[i], degdi(y / 2, x / 2) ? ny[i] : ne[i]) << w << "x" << h << " Y " << x << "," << y;
      }
    // Only full blocks are compared, since bytes past them carry no colour.
    for (std::uint32_t r = 0; r < h / 2; ++r)
      for (std::uint32_t c = 0; c < w / 2; ++c)
        for (std::size_t j = 0; j < 2; ++j) {
          const std::size_t i = std::size_t(w) * h + std::size_t(r) * w + 2 * c + j;
          ASSERT_EQ(nv12[i], degdi(r, c) ? ny[i] : ne[i]) << w << "x" << h << " UV " << c << "," << r;
        }
  }
}

// I420 → RGB, her boyda ve içerikte, satır adımları genişlikten büyükken: RGB baytları tanımdaki
// gibi; pikseller bütün karede ve tek sütunlardan başlayan alanlarda aynı değerleri alır, alanın
// dışına yazılmaz.
TEST(RenkDonusumu, YuvRgbBoyAdimVeAlanTablosundaTanimlaAyni) {
  for (auto [w, h] : kBoylar)
    for (Icerik ic : {Icerik::siyah, Icerik::beyaz, Icerik::rastgele}) {
      // Strides longer than the rows, with the padding filled like the rest of the plane, expose a
      // converter that uses the width as its stride. Chroma sizes round up so that odd sides have
      // a sample for their last pixel.
      const std::size_t y_adim = w + 3, uv_adim = (w + 1) / 2 + 5, uv_satir = (h + 1) / 2;
      const std::vector<std::uint8_t> Y = icerik_baytlari(y_adim * h, ic, w + 7 * h);
      const std::vector<std::uint8_t> U = icerik_baytlari(uv_adim * uv_satir, ic, w * 3 + h);
      const std::vector<std::uint8_t> V = icerik_baytlari(uv_adim * uv_satir, ic, w * 5 + h + 1);
      const std::vector<std::uint8_t> beklenen = tanimdaki_rgb(Y.data(), y_adim, U.data(), V.data(), uv_adim, w, h);
      std::vector<std::uint8_t> rgb;
      yuv_rgb_cevir(Y.data(), y_adim, U.data(), V.data(), uv_adim, w, h, rgb);
      ASSERT_EQ(rgb, beklenen) << w << "x" << h << " " << icerik_adi(ic);

      const W tam = rgb_pikselleri(beklenen);
      const int iw = static_cast<int>(w), ih = static_cast<int>(h);
      // The second, third and fourth areas start at an odd column, so their first pixel is the
      // right half of a chroma pair.
      const std::array<int, 4> alanlar[] = {{0, 0, iw, ih}, {1, 1, iw - 1, ih - 1}, {3, 0, iw - 4, ih}, {iw / 2 | 1, ih / 2, iw / 3, 2}};
      const std::size_t adim = w + 2;
      for (const auto& [ax, ay, aw, ah] : alanlar) {
        // Small sizes leave some of these areas empty or sticking out; for 1 x 1 only the whole
        // frame remains.
        if (aw <= 0 || ah <= 0 || ax + aw > iw || ay + ah > ih) continue;
        // Converted pixels have a top byte of 0, so none can be mistaken for the fill value. The
        // two extra columns per row must keep it.
        W cikti(adim * h, 0xDEADBEEF);
        const KareAlani alan{std::uint32_t(ax), std::uint32_t(ay), std::uint32_t(aw), std::uint32_t(ah)};
        // The pointer is to the image's origin, not the area's: pixel x, y is written at y * adim
        // + x.
        yuv_piksellere(Y.data(), y_adim, U.data(), V.data(), uv_adim, alan, cikti.data(), adim);
        for (int y = 0; y < ih; ++y)
          for (int x = 0; x < static_cast<int>(adim); ++x) {
            const bool icinde = x >= ax && x < ax + aw && y >= ay && y < ay + ah;
            ASSERT_EQ(cikti[y * adim + x], icinde ? tam[std::size_t(y) * w + x] : 0xDEADBEEF)
                << w << "x" << h << " " << icerik_adi(ic) << " alan " << ax << "," << ay << " " << aw << "x" << ah
                << " piksel " << x << "," << y;
          }
      }
    }
}

// Piksellere doğrudan dönüşüm, tanımdaki RGB baytlarının piksellere çevrilişiyle her (Y, U, V)
// üçlüsünde aynıdır: 64 resim, her 2 × 2 blok bir (U, V) çifti ve dört Y değeri.
TEST(YuvRgb, PiksellereDonusumHerUcludeTanimlaAyni) {
  // 512 x 512 has 256 x 256 blocks, one for each pair of U (column) and V (row).
  const std::uint32_t w = 512, h = 512;
  std::vector<std::uint8_t> Y(w * h), U(256 * 256), V(256 * 256);
  for (std::uint32_t r = 0; r < 256; ++r)
    for (std::uint32_t c = 0; c < 256; ++c) {
      U[r * 256 + c] = static_cast<std::uint8_t>(c);
      V[r * 256 + c] = static_cast<std::uint8_t>(r);
    }
  std::vector<std::uint8_t> rgb;
  W piksel(w * h);
  for (std::uint32_t k = 0; k < 64; ++k) {
    // The four pixels of a block take 4k to 4k + 3. With k from 0 to 63 that covers 0 to 255, or
    // 16,777,216 triples over the whole loop.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) Y[y * w + x] = static_cast<std::uint8_t>(4 * k + x % 2 + 2 * (y % 2));
    yuv_rgb_cevir(Y.data(), w, U.data(), V.data(), 256, w, h, rgb);
    yuv_piksellere(Y.data(), w, U.data(), V.data(), 256, KareAlani{0, 0, w, h}, piksel.data(), w);
    ASSERT_EQ(piksel, rgb_pikselleri(rgb)) << "k=" << k;
    ASSERT_EQ(rgb, tanimdaki_rgb(Y.data(), w, U.data(), V.data(), 256, w, h)) << "k=" << k;
  }
  // Bir dikdörtgen: yalnız onun pikselleri yazılır, adım hedefinkidir.
  W hedef(20 * 10, 0xDEADBEEF);
  yuv_piksellere(Y.data(), w, U.data(), V.data(), 256, KareAlani{3, 1, 5, 4}, hedef.data(), 20);
  // rgb still holds the last image of the loop, which is also the one Y describes, so it can serve
  // as the expected result.
  const W tam = rgb_pikselleri(rgb);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) {
      const bool icinde = x >= 3 && x < 8 && y >= 1 && y < 5;
      EXPECT_EQ(hedef[y * 20 + x], icinde ? tam[y * w + x] : 0xDEADBEEF) << x << "," << y;
    }
}

// Bölge dönüşümleri: rastgele bir karede bir alan değişince yalnız onun bloklarını yeniden
// çevirmek, bütün karenin yeniden çevrilişiyle aynıdır (tek ve çift kenarlar).
TEST(I420, BolgeCevirisiBastanCeviriyleAyni) {
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{64, 32}, {65, 33}, {7, 5}, {1, 1}, {2, 3}}) {
    Kare k = duz_kare(w, h, 0, 0, 0, 255);
    std::uint32_t x = w * 7 + h;
    for (auto& b : k.veri) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    I420Resim i420 = bgra_i420_cevir(k.veri, w, h);
    std::vector<std::uint8_t> nv12;
    nv12_cevir(k, nv12);
    // For a width of 1 the last area starts at 1 and is 0 wide: no pixel changes, and the partial
    // conversions must leave their buffers alone. {w / 2, h / 3, 3, 2} sticks out of the smallest
    // frames.
    const KareAlani alanlar[] = {{0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {w / 2, h / 3, 3, 2}, {1, 0, w - 1, 1}};
    for (const KareAlani& a : alanlar) {
      for (std::uint32_t yy = a.y; yy < std::min(h, a.y + a.yukseklik); ++yy)
        for (std::uint32_t xx = a.x; xx < std::min(w, a.x + a.genislik); ++xx)
          for (int c = 0; c < 3; ++c) k.veri[(std::size_t(yy) * w + xx) * 4 + c] ^= static_cast<std::uint8_t>(0x5A + c);
      // Both results carry over from one area to the next, so the stored planes must stay right
      // after several updates in a row.
      bgra_i420_bolge_cevir(k.veri, w, h, i420, a);
      nv12_bolge_cevir(k, nv12, a);
      const I420Resim bastan = bgra_i420_cevir(k.veri, w, h);
      ASSERT_EQ(i420.y, bastan.y) << w << "x" << h;
      ASSERT_EQ(i420.u, bastan.u) << w << "x" << h;
      ASSERT_EQ(i420.v, bastan.v) << w << "x" << h;
      // A fresh buffer starts at 0, which the bytes without colour in odd-sized frames need in
      // order to match.
      std::vector<std::uint8_t> nv12_bastan;
      nv12_cevir(k, nv12_bastan);
      ASSERT_EQ(nv12, nv12_bastan) << w << "x" << h;
    }
  }
}

// Tanımdaki tamsayı formülleri (kaynaktan bağımsız yazılmış), rastgele ve uç renklerde.
TEST(I420, TanimdakiFormullerleAyni) {
  // Both sides are even, so no edge is filled in and the planes can be indexed with w and w / 2
  // directly.
  const std::uint32_t w = 34, h = 18;
  Kare k = duz_kare(w, h, 0, 0, 0, 255);
  std::uint32_t x = 11;
  for (auto& b : k.veri) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  // The first eight pixels alternate between black and white. Three bytes are filled per pixel, so
  // alpha keeps its random value, which must not matter.
  for (std::size_t i = 0; i < 8; ++i) std::fill_n(k.veri.begin() + static_cast<std::ptrdiff_t>(i * 4), 3, i % 2 ? 255 : 0);
  const I420Resim o = bgra_i420_cevir(k.veri, w, h);
  for (std::uint32_t yy = 0; yy < h; ++yy)
    for (std::uint32_t xx = 0; xx < w; ++xx) {
      const std::uint8_t* p = &k.veri[(std::size_t(yy) * w + xx) * 4];
      // The formula stays within 16 to 235, so comparing the stored byte with an int involves no
      // wrap-around.
      ASSERT_EQ(o.y[yy * w + xx], ((66 * p[2] + 129 * p[1] + 25 * p[0]) >> 8) + 16);
    }
  for (std::uint32_t r = 0; r < h / 2; ++r)
    for (std::uint32_t c = 0; c < w / 2; ++c) {
      int s[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          for (int ch = 0; ch < 3; ++ch) s[ch] += k.veri[((2 * r + dy) * w + 2 * c + dx) * 4 + ch];
      const int B = (s[0] + 2) >> 2, G = (s[1] + 2) >> 2, R = (s[2] + 2) >> 2;
      ASSERT_EQ(o.u[r * (w / 2) + c], ((-38 * R - 74 * G + 112 * B) >> 8) + 128);
      ASSERT_EQ(o.v[r * (w / 2) + c], ((112 * R - 94 * G - 18 * B) >> 8) + 128);
    }
}

TEST(YuvRgb, UcNoktalar) {
  struct Durum {
    std::uint8_t y, u, v, r, g, b;
  };
  // 82, 90, 240 is what the NV12 test gets for pure red. Back again, red is 76.8 + 178.8 = 255.6,
  // limited to 255, and green and blue end below 1 and are cut to 0. Y = 0 comes out negative and
  // is limited to 0.
  const Durum durumlar[] = {
      {235, 128, 128, 255, 255, 255},
      {16, 128, 128, 0, 0, 0},
      {0, 128, 128, 0, 0, 0},
      {82, 90, 240, 255, 0, 0},
  };
  for (const auto& d : durumlar) {
    std::vector<std::uint8_t> rgb;
    const std::uint8_t Y[4] = {d.y, d.y, d.y, d.y};
    // One U and one V sample serve all four pixels, so single variables are enough as planes with
    // a stride of 1.
    yuv_rgb_cevir(Y, 2, &d.u, &d.v, 1, 2, 2, rgb);
    ASSERT_EQ(rgb.size(), 12u);
    EXPECT_EQ(rgb[0], d.r) << int(d.y);
    EXPECT_EQ(rgb[1], d.g) << int(d.y);
    EXPECT_EQ(rgb[2], d.b) << int(d.y);
    // Index 9 is the red byte of the fourth pixel, which shows that the second row was converted
    // too.
    EXPECT_EQ(rgb[9], d.r);
  }
}

}  // namespace
}  // namespace kestrova

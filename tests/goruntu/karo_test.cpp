// Karo kodlayıcısı ve uygulayıcısı: sınıflandırma, yük düzenleri, zstd bloğu, JPEG şeritleri,
// tuval işlemleri ve uygulayıcının her hata metni.
#include "cekirdek/goruntu/karo.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <thread>

#include "tests/ortak/ornek_ekran.hpp"

namespace kestrova {
namespace {

using Duz = KaroIcerigi::Duz;
using Palet = KaroIcerigi::Palet;
using Kayipsiz = KaroIcerigi::Kayipsiz;
using Jpeg = KaroIcerigi::Jpeg;

// ZSTD_compressBound gives room for the worst case, so one call fits; the resize then cuts the
// buffer to the length really written. The tests use this both to build update blocks and to
// measure payload sizes, always at level 1.
std::vector<uint8_t> zstd_sikistir(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> c(ZSTD_compressBound(v.size()));
  c.resize(ZSTD_compress(c.data(), c.size(), v.data(), v.size(), 1));
  return c;
}

// Resmin (sutun, satir) karosu, satırlar karonun genişliğinde bitişik.
std::vector<uint32_t> karo_al(const std::vector<uint32_t>& p, uint32_t g, uint32_t y, uint32_t c, uint32_t r) {
  // karo_dikdortgeni clips edge tiles to the picture: at width 100, column 1 starts at x = 64 and
  // is 36 wide, so the result can hold fewer than 64 × 64 pixels.
  const KaroDikdortgeni d = karo_dikdortgeni(c, r, g, y);
  std::vector<uint32_t> t;
  for (uint32_t s = 0; s < d.yukseklik; ++s) {
    // The row number is widened to size_t before it is multiplied by the width, so the index is
    // not computed in 32 bits.
    for (uint32_t x = 0; x < d.genislik; ++x) t.push_back(p[std::size_t{d.y + s} * g + d.x + x]);
  }
  return t;
}

// Resmin bütün karolarını sınıflandırıp tek güncellemeye koyar.
KaroGuncelleme hepsini_kodla(const std::vector<uint32_t>& p, uint32_t g, uint32_t y) {
  auto kod = karo_kodlayici_kur(g, y, {});
  EXPECT_TRUE(kod.tamam());
  // One result object is reused for every tile. Its fields hold only until the next karo_sinifla
  // call, so each tile must be handed to the encoder before the loop moves on.
  KaroSinifi s;
  for (uint32_t r = 0; r < karo_satir_sayisi(y); ++r) {
    for (uint32_t c = 0; c < karo_sutun_sayisi(g); ++c) {
      const auto t = karo_al(p, g, y, c, r);
      const KaroDikdortgeni d = karo_dikdortgeni(c, r, g, y);
      karo_sinifla(t, d.genislik, d.yukseklik, s);
      const auto sc = static_cast<uint16_t>(c), sr = static_cast<uint16_t>(r);
      switch (s.tur) {
        case KaroSinifi::Tur::Duz: kod->duz_ekle(sc, sr, s.renk); break;
        case KaroSinifi::Tur::Palet: kod->veri_ekle(sc, sr, Palet{s.renk_sayisi, s.bit}, s.veri); break;
        case KaroSinifi::Tur::Kayipsiz: kod->veri_ekle(sc, sr, Kayipsiz{}, s.veri); break;
        case KaroSinifi::Tur::Jpeg:
          // The JPEG branch passes the tile's raw pixels rather than s.veri, along with the size
          // estimate that classification produced.
          kod->jpeg_ekle(sc, sr, t, d.genislik, d.yukseklik, jpeg_degisim_kalitesi, s.tahmin);
          break;
      }
    }
  }
  return kod->bitir();
}

// Computes peak signal-to-noise ratio in decibels over the three low bytes; the top byte is
// ignored. If every channel is off by 16, the mean squared error is 256 and the result is
// 10·log10(65025 / 256), about 24 dB. Identical images would divide by zero, so they get a fixed
// 99. Both images must have the same number of pixels.
double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double toplam = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int k = 0; k < 24; k += 8) {
      const double d = double((a[i] >> k) & 255) - double((b[i] >> k) & 255);
      toplam += d * d;
    }
  }
  const double mse = toplam / (3.0 * a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Turns a result into text, with a fixed marker for success, so that tables can list passing and
// failing cases in one string column and a failed check prints the real message.
std::string hata_metni(const Bos& b) { return b.tamam() ? std::string("(başarılı)") : b.hata().mesaj; }

// --- Sınıflandırma ve yük düzenleri --------------------------------------------------------------

TEST(KaroSinifla, RenkSayisinaGoreTurVeBit) {
  struct Durum {
    uint32_t renkler;
    KaroSinifi::Tur tur;
    uint8_t bit;
  };
  // The counts sit on both sides of each width limit: 2 is the last for 1 bit, 4 for 2 bits, 16
  // for 4 bits and 256 for 8 bits.
  const Durum durumlar[] = {
      {1, KaroSinifi::Tur::Duz, 0},       {2, KaroSinifi::Tur::Palet, 1},   {3, KaroSinifi::Tur::Palet, 2},
      {4, KaroSinifi::Tur::Palet, 2},     {5, KaroSinifi::Tur::Palet, 4},   {16, KaroSinifi::Tur::Palet, 4},
      {17, KaroSinifi::Tur::Palet, 8},    {256, KaroSinifi::Tur::Palet, 8},
  };
  for (const Durum& d : durumlar) {
    std::vector<uint32_t> p(64 * 64);
    // The multiplier keeps the colours distinct even without the top byte. With 256 colours the
    // last one is 255 × 0x010203 = 0x010100FD, whose low 24 bits, 0x0100FD, match none of the
    // others.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>((i % d.renkler) * 0x010203);
    const KaroSinifi s = karo_sinifla(p, 64, 64);
    EXPECT_EQ(s.tur, d.tur) << d.renkler;
    if (d.tur == KaroSinifi::Tur::Palet) {
      EXPECT_EQ(s.bit, d.bit) << d.renkler;
      EXPECT_EQ(s.renk_sayisi, d.renkler);
      // The payload is three bytes per colour followed by the packed indices, rounded up to whole
      // bytes. Five colours at 4 bits give 15 + 2048 = 2063 bytes.
      EXPECT_EQ(s.veri.size(), 3 * d.renkler + (4096 * d.bit + 7) / 8);
    }
  }
  // 257 renk palete sığmaz.
  std::vector<uint32_t> p(64 * 64);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i % 257);
  // Only the palette is ruled out here; whether such a tile becomes lossless planes or JPEG is
  // left open.
  EXPECT_NE(karo_sinifla(p, 64, 64).tur, KaroSinifi::Tur::Palet);
}

TEST(KaroSinifla, DuzKaroHerBoydaDuz) {
  for (auto [w, h] : {std::pair{1u, 1u}, {64u, 64u}, {7u, 64u}, {64u, 3u}}) {
    std::vector<uint32_t> p(w * h, 0x00ABCDEF);
    const KaroSinifi s = karo_sinifla(p, w, h);
    EXPECT_EQ(s.tur, KaroSinifi::Tur::Duz);
    EXPECT_EQ(s.renk, 0x00ABCDEFu);
  }
}

TEST(KaroSinifla, PaletYukuIlkGorulmeSirasiVeBitPaketleme) {
  // 3 × 3, iki renk: önce 0x112233, sonra 0x445566 görülür.
  const uint32_t a = 0x00112233, b = 0x00445566;
  // The tile is 3 pixels wide on purpose: indices run on across row ends without padding. Nine
  // 1-bit indices take 2 bytes, where byte-aligned rows would need 3.
  const std::vector<uint32_t> p = {a, b, a, a, a, b, b, b, a};
  const KaroSinifi s = karo_sinifla(p, 3, 3);
  ASSERT_EQ(s.tur, KaroSinifi::Tur::Palet);
  EXPECT_EQ(s.bit, 1);
  // renkler düşük bayt önce; indeksler 0 1 0 0 0 1 1 1 | 0 -> 0x47, 0x00 (son bayt tek indeks, üst bitte).
  const std::vector<uint8_t> beklenen = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x47, 0x00};
  EXPECT_EQ(s.veri, beklenen);

  // 2 bit: 4 renk, 5 piksel -> 2 bayt indeks.
  const std::vector<uint32_t> q = {1, 2, 3, 4, 2};
  const KaroSinifi t = karo_sinifla(q, 5, 1);
  ASSERT_EQ(t.tur, KaroSinifi::Tur::Palet);
  EXPECT_EQ(t.bit, 2);
  ASSERT_EQ(t.veri.size(), 12u + 2u);
  // The indices start after 4 × 3 = 12 colour bytes, with the first pixel in the highest bits.
  // Indices 0, 1, 2, 3 make 00 01 10 11; the fifth pixel, index 1, is left alone in the top two
  // bits of the next byte.
  EXPECT_EQ(t.veri[12], 0b00011011);
  EXPECT_EQ(t.veri[13], 0b01000000);
}

TEST(KaroSinifla, KayipsizPlanlariSoldanYoksaUsttenOngorur) {
  // Çok renkli (palete sığmayan) ama sıkışan karolar kayıpsız gider; planları tanımdan kurup
  // karşılaştırırız. Boylar 16'lık adımların katı olan, olmayan, dar ve alçak karoları
  // kapsar; üst bayttaki çöp planlara girmez.
  const std::pair<uint32_t, uint32_t> boylar[] = {{20, 15}, {64, 64}, {17, 33}, {5, 64}, {64, 5}, {48, 7}, {63, 64}};
  for (const auto& boy : boylar) {
    const uint32_t w = boy.first, h = boy.second;
    SCOPED_TRACE(testing::Message() << w << "×" << h);
    std::vector<uint32_t> p(w * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // The two low channels are smooth ramps that predict well, and the third gets only two
        // noisy bits. That makes too many colours for a palette while the planes still compress.
        // Bits 8 to 15 of the hash land in the top byte as the junk that must not reach the
        // planes.
        const uint64_t k = ornek::karistir(y * w + x);
        p[y * w + x] = ((x * 3 + y * 5) & 0xFF) | (((x * 7 + y * 11) & 0xFF) << 8) |
                       static_cast<uint32_t>((k & 0x3) << 16 | (k & 0xFF00) << 16);
      }
    }
    const KaroSinifi s = karo_sinifla(p, w, h);
    ASSERT_EQ(s.tur, KaroSinifi::Tur::Kayipsiz);
    ASSERT_EQ(s.veri.size(), 3u * w * h);
    for (int k = 0; k < 3; ++k) {
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const auto kanal = [&](uint32_t xx, uint32_t yy) { return uint8_t(p[yy * w + xx] >> (8 * k)); };
          // The left neighbour is the prediction; the first column uses the pixel above, and the
          // very first pixel uses 0.
          const uint8_t ongoru = x > 0 ? kanal(x - 1, y) : y > 0 ? kanal(x, y - 1) : 0;
          // Planes follow one another, lowest byte first, each w × h bytes. Differences wrap
          // modulo 256: a value of 2 after 250 is stored as 8, and adding it back modulo 256
          // restores 2.
          ASSERT_EQ(s.veri[k * w * h + y * w + x], uint8_t(kanal(x, y) - ongoru)) << k << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(KaroSinifla, JpegEsigi) {
  int cagri = 0;
  auto jpeg = [&](std::size_t boy) {
    return [&cagri, boy] {
      ++cagri;
      return boy;
    };
  };
  EXPECT_FALSE(jpeg_secilsin_mi(2500, jpeg(1)));
  EXPECT_EQ(cagri, 0);  // eşikte JPEG denenmez
  // These two lines pin the second condition at half the lossless size: 2 × 1250 = 2500 fits
  // within 2501, while 2 × 1251 = 2502 does not.
  EXPECT_TRUE(jpeg_secilsin_mi(2501, jpeg(1250)));
  EXPECT_FALSE(jpeg_secilsin_mi(2501, jpeg(1251)));
  // Each call above the threshold ran the encoder exactly once.
  EXPECT_EQ(cagri, 2);
  // Gürültü JPEG'e gider.
  const auto g = ornek::gurultu_ekrani(64, 64, 3);
  const KaroSinifi s = karo_sinifla(g, 64, 64);
  EXPECT_EQ(s.tur, KaroSinifi::Tur::Jpeg);
  EXPECT_GT(s.tahmin, 0u);
}

// Metin karoları için en küçük kayıpsız seçim: gerçeğe benzer karolarda (yumuşatılmış gri metin,
// renkli bağlantılı metin, iki renkli metin, ekran kenarındaki dar ve alçak karolar; planları
// sıkışmayan çok renkli gürültü) seçilen yük iki adayın zstd boyunun küçüğüdür ve çözülen karo
// kaynakla piksel piksel aynıdır.
TEST(KaroSinifla, EnKucukKayipsizMetinKarolarindaKaynagiVerir) {
  const ornek::Terminal term{256, 128, 0, 0, 25, 6};
  const std::string metin =
      "Remote desktops are judged by how they feel: a key press should show up at once, text should stay "
      "sharp. The quick brown fox; 0123456789.";
  const auto gri = term.ekran(metin);
  auto renkli = gri;
  for (std::size_t i = 0; i < renkli.size(); i += 3) {
    // Recolours every third pixel that is not background and keeps the low six bits of its grey,
    // so the smoothed edges still vary. The addition cannot carry into the next channel: 0xB0 +
    // 0x3F = 0xEF.
    if (renkli[i] != ornek::Terminal::beyaz) renkli[i] = 0x001A4FB0 + (renkli[i] & 0x3F);
  }
  const auto iki_renk = ornek::metin_ekrani(256, 128, 0, 3);
  // 200 renk, her piksel rastgele: planlar sıkışmaz (paletin zstd sınırını aşar), palet kalır.
  std::vector<uint32_t> gurultu(256 * 128);
  {
    // A fixed seed makes the noise the same on every run.
    uint32_t t = 12345;
    for (uint32_t& v : gurultu) {
      t = t * 1103515245u + 12345u;
      // Takes the upper bits because the low bits of such a generator repeat quickly. The
      // multiplier is odd, so the 200 values stay distinct after the cut to 24 bits, which keeps
      // the tile within an 8-bit palette.
      v = ((t >> 16) % 200) * 0x00050B13u & 0x00FFFFFFu;
    }
  }
  struct Durum {
    const char* ad;
    const std::vector<uint32_t>* p;
    uint32_t sutun, satir, g, y;  // karo ve onu kesen ekran boyu
    // An empty value means the winner is not fixed for this case; the size comparison and the
    // round trip below still apply.
    std::optional<KaroSinifi::Tur> beklenen;
  };
  // The cut sizes create the edge tiles: at width 212, column 3 starts at 192 and keeps 20 pixels;
  // at height 71, row 1 starts at 64 and keeps 7 rows.
  const Durum durumlar[] = {
      {"yumuşatılmış gri metin", &gri, 0, 0, 256, 128, KaroSinifi::Tur::Kayipsiz},
      {"renkli metin", &renkli, 1, 0, 256, 128, std::nullopt},
      {"iki renkli metin", &iki_renk, 1, 1, 256, 128, KaroSinifi::Tur::Palet},
      {"sağ kenarda 20 piksel", &gri, 3, 0, 212, 128, std::nullopt},
      {"alt kenarda 7 satır", &gri, 0, 1, 256, 71, std::nullopt},
      {"200 renkli gürültü", &gurultu, 2, 1, 256, 128, KaroSinifi::Tur::Palet},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Kaynağı ekran boyuna kes.
    std::vector<uint32_t> ekran;
    for (uint32_t r = 0; r < d.y; ++r) {
      // Every source picture is 256 pixels wide, so 256 is the row step here, and only the first
      // d.g pixels of each row are kept.
      ekran.insert(ekran.end(), d.p->begin() + r * 256, d.p->begin() + r * 256 + d.g);
    }
    const KaroDikdortgeni kd = karo_dikdortgeni(d.sutun, d.satir, d.g, d.y);
    const auto karo = karo_al(ekran, d.g, d.y, d.sutun, d.satir);
    KaroSinifi s = karo_sinifla(karo, kd.genislik, kd.yukseklik);
    // Each case has to start as a palette, since the size measured next is taken as the palette
    // candidate.
    ASSERT_EQ(s.tur, KaroSinifi::Tur::Palet);
    const std::size_t palet_boyu = zstd_sikistir(s.veri).size();
    // Remembered before en_kucuk_kayipsizi_sec runs, because that call may replace the type and
    // the payload in s.
    const bool sekiz_bit = s.bit == 8;
    // Aynı karonun kayıpsız planları (soldaki, yoksa üstteki pikselden fark).
    std::vector<uint8_t> planlar(3 * karo.size());
    for (uint32_t k = 0; k < 3; ++k) {
      for (uint32_t yy = 0; yy < kd.yukseklik; ++yy) {
        for (uint32_t xx = 0; xx < kd.genislik; ++xx) {
          const auto kanal = [&](uint32_t a, uint32_t b) { return uint8_t(karo[b * kd.genislik + a] >> (8 * k)); };
          const uint8_t ongoru = xx > 0 ? kanal(xx - 1, yy) : yy > 0 ? kanal(xx, yy - 1) : 0;
          planlar[k * karo.size() + yy * kd.genislik + xx] = uint8_t(kanal(xx, yy) - ongoru);
        }
      }
    }
    const std::size_t kayipsiz_boyu = zstd_sikistir(planlar).size();
    en_kucuk_kayipsizi_sec(karo, kd.genislik, kd.yukseklik, s);
    if (sekiz_bit) {
      // Compares compressed sizes, not raw ones. The raw planes of a full tile take 12288 bytes
      // and an 8-bit palette at most 768 + 4096, so the planes can win only through better
      // compression.
      EXPECT_EQ(zstd_sikistir(s.veri).size(), std::min(palet_boyu, kayipsiz_boyu));
    }
    if (d.beklenen) {
      EXPECT_EQ(s.tur, *d.beklenen);
    }
    if (!sekiz_bit) {
      EXPECT_EQ(s.tur, KaroSinifi::Tur::Palet);  // az renkli palete dokunulmaz
    }
    if (s.tur == KaroSinifi::Tur::Kayipsiz) {
      // If the choice moved to planes, the payload must equal the planes built independently
      // above, byte for byte.
      EXPECT_EQ(s.veri, planlar);
    }

    auto kod = karo_kodlayici_kur(d.g, d.y, {});
    ASSERT_TRUE(kod.tamam());
    const auto sc = static_cast<uint16_t>(d.sutun), sr = static_cast<uint16_t>(d.satir);
    if (s.tur == KaroSinifi::Tur::Palet) {
      kod->veri_ekle(sc, sr, Palet{s.renk_sayisi, s.bit}, s.veri);
    } else {
      ASSERT_EQ(s.tur, KaroSinifi::Tur::Kayipsiz);
      kod->veri_ekle(sc, sr, Kayipsiz{}, s.veri);
    }
    // The canvas starts empty and takes its size from the update. Only the one encoded tile is
    // compared, since the rest of the canvas was never sent.
    Tuval izleyici;
    ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, kod->bitir()).tamam());
    EXPECT_EQ(karo_al(izleyici.pikseller, d.g, d.y, d.sutun, d.satir), karo);
  }
}

// --- Kodlayıcı ve gidiş-dönüş --------------------------------------------------------------------

TEST(KaroKodlayici, SadeceDuzKarolarBosBlokTasir) {
  auto kod = karo_kodlayici_kur(100, 70, {});
  ASSERT_TRUE(kod.tamam());
  kod->duz_ekle(0, 0, 0x00FF0000);
  kod->duz_ekle(1, 1, 0x0000FF00);
  const KaroGuncelleme g = kod->bitir();
  EXPECT_TRUE(g.kayipsiz.empty());
  EXPECT_TRUE(g.seritler.empty());
  Tuval t;
  ASSERT_TRUE(karo_guncellemesini_uygula(t, g).tamam());
  EXPECT_EQ(t.pikseller[0], 0x00FF0000u);
  EXPECT_EQ(t.pikseller[69 * 100 + 99], 0x0000FF00u);  // 36 × 6'lık kenar karosu
  // This pixel belongs to tile (0, 1), which was not added, so it keeps the zero of a new canvas.
  EXPECT_EQ(t.pikseller[69 * 100 + 0], 0u);
}

TEST(KaroKodlayici, SayaclarZstdCiktisiniIzler) {
  auto kod = karo_kodlayici_kur(128, 64, {Kopya{0, 0, 1, 1, 1, 1}});
  ASSERT_TRUE(kod.tamam());
  EXPECT_EQ(kod->kopya_sayisi(), 1u);
  const auto g = ornek::metin_ekrani(64, 64);
  const KaroSinifi s = karo_sinifla(g, 64, 64);
  ASSERT_EQ(s.tur, KaroSinifi::Tur::Palet);
  kod->veri_ekle(0, 0, Palet{s.renk_sayisi, s.bit}, s.veri);
  const std::size_t bir = kod->zstd_boyu();
  EXPECT_GT(bir, 0u);  // boşaltılmış akışın çıktısı hemen görünür
  // The estimate is whatever the caller passes: 777 has nothing to do with the pixels and must
  // come back unchanged in the total.
  kod->jpeg_ekle(1, 0, g, 64, 64, 70, 777);
  EXPECT_EQ(kod->tahmin_toplami(), 777u);
  EXPECT_EQ(kod->karo_sayisi(), 2u);
}

TEST(KaroGidisDonus, DuzMetinVeGurultuEkranlari) {
  struct Durum {
    const char* ad;
    uint32_t g, y;
    std::vector<uint32_t> p;
    // True means the result must match the source exactly and hold no strips. False means JPEG
    // must be used, with a PSNR above 25 dB, a mean squared error of roughly 206 or less.
    bool tam;
  };
  std::vector<Durum> durumlar;
  durumlar.push_back({"düz", 130, 70, std::vector<uint32_t>(130 * 70, 0x00336699), true});
  durumlar.push_back({"metin", 333, 200, ornek::metin_ekrani(333, 200, 5, 9), true});
  durumlar.push_back({"gürültü", 256, 128, ornek::gurultu_ekrani(256, 128, 4), false});
  durumlar.push_back({"1x1", 1, 1, {0x00123456}, true});
  // At width 65 the second column is a single pixel wide, and every tile is only 3 rows high.
  durumlar.push_back({"65 geniş", 65, 3, ornek::metin_ekrani(65, 3, 5), true});
  for (const Durum& d : durumlar) {
    const KaroGuncelleme g = hepsini_kodla(d.p, d.g, d.y);
    // The two sides go through different entry points: the viewer starts empty and is sized by the
    // update, while the host canvas already has its size and only has the tiles applied.
    Tuval izleyici, host = tuval_yap(d.g, d.y);
    ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, g).tamam()) << d.ad;
    ASSERT_TRUE(karolari_uygula(host, g).tamam()) << d.ad;
    EXPECT_EQ(izleyici, host) << d.ad;  // iki taraf bit bit aynı
    if (d.tam) {
      EXPECT_EQ(izleyici.pikseller, d.p) << d.ad;
      EXPECT_TRUE(g.seritler.empty()) << d.ad;
    } else {
      EXPECT_FALSE(g.seritler.empty()) << d.ad;
      EXPECT_GT(psnr(izleyici.pikseller, d.p), 25.0) << d.ad;
    }
  }
}

TEST(KaroKodlayici, SeritlerKaliteyeGoreVe256Hucrelik) {
  auto kod = karo_kodlayici_kur(1920, 1080, {});
  ASSERT_TRUE(kod.tamam());
  const auto g = ornek::gurultu_ekrani(64, 64, 1);
  // 257 cells of one quality are one more than a strip holds: the first 256 fill strip 0 and the
  // last opens strip 1. The screen has 30 columns, so cell 256 falls at column 16, row 8.
  for (uint32_t i = 0; i < 257; ++i) {
    kod->jpeg_ekle(static_cast<uint16_t>(i % 30), static_cast<uint16_t>(i / 30), g, 64, 64, 70, 1);
  }
  kod->jpeg_ekle(20, 16, g, 64, 56, 90, 1);  // alt kenar karosu, 90 kalitesi
  const KaroGuncelleme u = kod->bitir();
  ASSERT_EQ(u.seritler.size(), 3u);
  // 256 cells × 64 pixels give the width 16384. The third strip belongs to quality 90, since
  // qualities do not share a strip, and it is 64 high although its tile has only 56 rows, because
  // cells are padded.
  const std::pair<uint16_t, uint16_t> bekl[] = {{16384, 64}, {64, 64}, {64, 64}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto s = jpeg_serit_coz(u.seritler[i]);
    ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
    EXPECT_EQ(s->genislik, bekl[i].first);
    EXPECT_EQ(s->yukseklik, bekl[i].second);
  }
  // The pair is strip number, then cell number within that strip; cell numbers restart at 0 in
  // each new strip.
  EXPECT_EQ(*u.karolar[0].icerik.al<Jpeg>(), (Jpeg{0, 0}));
  EXPECT_EQ(*u.karolar[255].icerik.al<Jpeg>(), (Jpeg{0, 255}));
  EXPECT_EQ(*u.karolar[256].icerik.al<Jpeg>(), (Jpeg{1, 0}));
  EXPECT_EQ(*u.karolar[257].icerik.al<Jpeg>(), (Jpeg{2, 0}));
  EXPECT_TRUE(u.kayipsiz.empty());
  Tuval t;
  ASSERT_TRUE(karo_guncellemesini_uygula(t, u).tamam());
}

TEST(KaroKodlayici, JpegHucresiKenarKarosunuTekrarlayarakDoldurur) {
  // 10 × 5'lik karo: hücrenin sağı son sütunu, altı son satırı tekrarlar. 90 kalitesi (4:4:4)
  // düz renk bloklarını neredeyse aynen verir.
  std::vector<uint32_t> p(50);
  for (uint32_t y = 0; y < 5; ++y) {
    // Red fills the last column including the corner, blue the rest of the last row and white
    // everything else, so the padding on each side has its own recognisable colour.
    for (uint32_t x = 0; x < 10; ++x) p[y * 10 + x] = x == 9 ? 0x00FF0000 : (y == 4 ? 0x000000FF : 0x00FFFFFF);
  }
  auto kod = karo_kodlayici_kur(10, 5, {});
  ASSERT_TRUE(kod.tamam());
  kod->jpeg_ekle(0, 0, p, 10, 5, 90, 1);
  const KaroGuncelleme u = kod->bitir();
  auto s = jpeg_serit_coz(u.seritler.at(0));
  ASSERT_TRUE(s.tamam());
  // Allows each channel to be off by up to 40, since JPEG does not return exact values, yet still
  // tells red, blue and white apart.
  auto yakin = [](uint32_t a, uint32_t b) {
    for (int k = 0; k < 24; k += 8) {
      if (std::abs(int((a >> k) & 255) - int((b >> k) & 255)) > 40) return false;
    }
    return true;
  };
  // Column 60 lies far outside the 10-pixel tile, so the value can only come from repeating column
  // 9; likewise, row 60 in the next check repeats row 4.
  EXPECT_TRUE(yakin(s->pikseller[2 * 64 + 60], 0x00FF0000));  // sağa uzayan kırmızı sütun
  EXPECT_TRUE(yakin(s->pikseller[60 * 64 + 3], 0x000000FF));  // aşağı uzayan mavi satır
}

TEST(KaroKodlayici, ArdisikGuncellemelerOncekilerinBelleginiTasimaz) {
  // Kodlayıcıların hücre bellekleri ve sınıflandırmanın ara bellekleri iş parçacığında kalır,
  // sıfırlanmadan yeniden kullanılır: her güncelleme, belleği hiç kullanılmamış bir iş parçacığında
  // kodlanmışıyla bayt bayt aynı olmalı. Sıra büyükten küçüğe ve türden türe atlar: önceki
  // güncellemenin hücreleri, planları ve paletleri kısa ya da uzun kalan yerlerde durur.
  struct Durum {
    const char* ad;
    uint32_t g, y;
    std::vector<uint32_t> p;
  };
  std::vector<Durum> durumlar;
  durumlar.push_back({"büyük gürültü", 1100, 300, ornek::gurultu_ekrani(1100, 300, 7)});
  durumlar.push_back({"kenarlı gürültü", 150, 70, ornek::gurultu_ekrani(150, 70, 8)});
  durumlar.push_back({"metin", 333, 200, ornek::metin_ekrani(333, 200, 5, 9)});
  durumlar.push_back({"gürültü", 256, 128, ornek::gurultu_ekrani(256, 128, 9)});
  durumlar.push_back({"dar metin", 65, 64, ornek::metin_ekrani(65, 64, 3)});
  // Encodes one case in two ways: the whole picture as classified, and its top row of tiles forced
  // to JPEG at the refresh quality, so the cell memory of both qualities is exercised.
  auto kodla = [](const Durum& d) {
    KaroGuncelleme g = hepsini_kodla(d.p, d.g, d.y);
    // Tazeleme kalitesinin hücreleri de: 90'lık şeritlerin bellekleri ayrıdır.
    auto kod = karo_kodlayici_kur(d.g, d.y, {});
    EXPECT_TRUE(kod.tamam());
    for (uint32_t c = 0; c < karo_sutun_sayisi(d.g); ++c) {
      const KaroDikdortgeni k = karo_dikdortgeni(c, 0, d.g, d.y);
      kod->jpeg_ekle(static_cast<uint16_t>(c), 0, karo_al(d.p, d.g, d.y, c, 0), k.genislik, k.yukseklik,
                     jpeg_tazeleme_kalitesi, 1);
    }
    return std::pair{std::move(g), kod->bitir()};
  };
  std::vector<std::pair<KaroGuncelleme, KaroGuncelleme>> bekleneler;
  for (const Durum& d : durumlar) {
    // The join comes before the next thread starts, so the vector is never touched by two threads
    // at once and the results stay in the order of the cases.
    std::thread([&] { bekleneler.push_back(kodla(d)); }).join();  // yeni iş parçacığı: boş bellekler
  }
  // All encodings here run on the test's own thread. The second round matters because the largest
  // case then follows the narrowest one, so leftovers are also tested from small to large.
  for (int tur = 0; tur < 2; ++tur) {
    for (std::size_t i = 0; i < durumlar.size(); ++i) {
      const auto [g, t] = kodla(durumlar[i]);
      EXPECT_EQ(g, bekleneler[i].first) << durumlar[i].ad << " tur " << tur;
      EXPECT_EQ(t, bekleneler[i].second) << durumlar[i].ad << " tur " << tur;
    }
  }
}

TEST(KaroKodlayici, Gecerli8KGuncellemeSinirlaraTakilmaz) {
  // 7680 × 4320'nin bütün karoları JPEG: 8160 hücre, 32 şerit; şerit ve piksel sınırları geçer.
  const uint32_t G = 7680, Y = 4320;
  auto kod = karo_kodlayici_kur(G, Y, {});
  ASSERT_TRUE(kod.tamam());
  const auto g = ornek::gurultu_ekrani(64, 64, 2);
  for (uint32_t r = 0; r < karo_satir_sayisi(Y); ++r) {
    for (uint32_t c = 0; c < karo_sutun_sayisi(G); ++c) {
      // Alternating qualities split the 120 × 68 tiles into 4080 cells each. 4080 / 256 rounds up
      // to 16 strips per quality, 32 in total.
      kod->jpeg_ekle(static_cast<uint16_t>(c), static_cast<uint16_t>(r), g, 64, 64, (c + r) % 2 ? 70 : 90, 1);
    }
  }
  const KaroGuncelleme u = kod->bitir();
  EXPECT_EQ(u.seritler.size(), 32u);
  Tuval t;
  EXPECT_EQ(hata_metni(karo_guncellemesini_uygula(t, u)), "(başarılı)");
}

// --- Tuval işlemleri -----------------------------------------------------------------------------

TEST(Tuval, BoyutlandirmaEnYakinKomsu) {
  Tuval t = tuval_yap(100, 100);
  // Each pixel holds its own index, so the result shows where it was read from: after halving,
  // pixel (3, 1) must hold 2 × 100 + 6 = 206.
  for (uint32_t i = 0; i < 10000; ++i) t.pikseller[i] = i;
  tuvali_boyutla(t, 50, 50);
  ASSERT_EQ(t.pikseller.size(), 2500u);
  for (uint32_t y = 0; y < 50; ++y) {
    for (uint32_t x = 0; x < 50; ++x) ASSERT_EQ(t.pikseller[y * 50 + x], (2 * y) * 100 + 2 * x);
  }
  // An empty canvas has no source pixels to scale, so the new area is filled with zeros.
  Tuval bos;
  tuvali_boyutla(bos, 3, 2);
  EXPECT_EQ(bos.pikseller, std::vector<uint32_t>(6, 0));
}

TEST(Tuval, KopyaOrtusmeYonunuGozetir) {
  auto sirali = [] {
    Tuval t = tuval_yap(4, 120);
    for (uint32_t y = 0; y < 120; ++y) std::fill_n(t.pikseller.begin() + y * 4, 4, y);
    return t;
  };
  Tuval asagi = sirali();
  // The fields are source x and y, width, height, then target x and y. Source and target share 90
  // rows. Copying from the top would read rows already overwritten: row 20 would get 0 instead of
  // 10.
  ASSERT_TRUE(kopya_uygula(asagi, Kopya{0, 0, 4, 100, 0, 10}).tamam());
  for (uint32_t y = 10; y < 110; ++y) ASSERT_EQ(asagi.pikseller[y * 4], y - 10);
  Tuval yukari = sirali();
  // Moving up needs the opposite order: starting from the bottom would overwrite source rows
  // before they are read.
  ASSERT_TRUE(kopya_uygula(yukari, Kopya{0, 10, 4, 100, 0, 0}).tamam());
  for (uint32_t y = 0; y < 100; ++y) ASSERT_EQ(yukari.pikseller[y * 4], y + 10);
  // Aynı satırlarda yatay kaydırma.
  Tuval yatay = tuval_yap(8, 1);
  std::iota(yatay.pikseller.begin(), yatay.pikseller.end(), 0u);
  // Within a single row the direction matters too: a plain left-to-right copy would repeat the
  // start and give 0 1 0 1 0 1 0 1.
  ASSERT_TRUE(kopya_uygula(yatay, Kopya{0, 0, 6, 1, 2, 0}).tamam());
  EXPECT_EQ(yatay.pikseller, (std::vector<uint32_t>{0, 1, 0, 1, 2, 3, 4, 5}));
}

TEST(Tuval, KopyaSinirlari) {
  Tuval t = tuval_yap(100, 50);
  // 90 + 10 = 100 just touches the right edge and is allowed; 91 + 10 in the next line is one too
  // many.
  EXPECT_TRUE(kopya_uygula(t, Kopya{90, 0, 10, 50, 0, 0}).tamam());
  EXPECT_EQ(hata_metni(kopya_uygula(t, Kopya{91, 0, 10, 50, 0, 0})), "kopya ekran dışında");
  EXPECT_EQ(hata_metni(kopya_uygula(t, Kopya{0, 0, 10, 10, 0, 41})), "kopya ekran dışında");
  // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would look as if it were inside the screen.
  EXPECT_EQ(hata_metni(kopya_uygula(t, Kopya{0xFFFFFFFF, 0, 2, 1, 0, 0})), "kopya ekran dışında");  // taşma
  // A zero-sized copy may start exactly on the far corner, since 100 + 0 and 50 + 0 do not pass
  // the edges.
  EXPECT_TRUE(kopya_uygula(t, Kopya{100, 50, 0, 0, 0, 0}).tamam());  // boş kopya
}

// --- Uygulayıcı ----------------------------------------------------------------------------------

TEST(KaroUygula, BosGuncellemeYalnizBoyutDegistirir) {
  Tuval t = tuval_yap(10, 10);
  t.pikseller.assign(100, 7);
  KaroGuncelleme g;
  g.genislik = 10;
  g.yukseklik = 10;
  ASSERT_TRUE(karo_guncellemesini_uygula(t, g).tamam());
  // With an unchanged size, an update without copies or tiles leaves every pixel alone.
  EXPECT_EQ(t.pikseller, std::vector<uint32_t>(100, 7));
  g.genislik = 1920;
  g.yukseklik = 1080;
  Tuval yeni;
  ASSERT_TRUE(karo_guncellemesini_uygula(yeni, g).tamam());
  EXPECT_EQ(yeni.pikseller, std::vector<uint32_t>(1920 * 1080, 0));
}

TEST(KaroUygula, DuzRenginUstBaytiSilinirSonrakiKaroKazanir) {
  KaroGuncelleme g;
  g.genislik = 64;
  g.yukseklik = 64;
  g.karolar = {Karo{0, 0, Duz{0xAB102030}}};
  Tuval t;
  ASSERT_TRUE(karo_guncellemesini_uygula(t, g).tamam());
  EXPECT_EQ(t.pikseller[0], 0x00102030u);
  // Two entries for the same tile are legal and are applied in list order, so the later colour
  // must reach even the last pixel.
  g.karolar.push_back(Karo{0, 0, Duz{0x00000005}});
  ASSERT_TRUE(karo_guncellemesini_uygula(t, g).tamam());
  EXPECT_EQ(t.pikseller[4095], 5u);
}

// Her hata metni, kendisine ulaşan bir güncellemeyle.
TEST(KaroUygula, HerHataMetni) {
  // A valid payload for 2 colours at 1 bit: 6 colour bytes and 4096 / 8 = 512 index bytes.
  const auto palet_yuku = zstd_sikistir(std::vector<uint8_t>(6 + 512, 0));
  const auto bozuk_indeks = [] {
    std::vector<uint8_t> v(9 + 1024, 0);  // 3 renk, 2 bit
    v[9] = 0b11000000;                    // ilk pikselin indeksi 3
    return zstd_sikistir(v);
  }();
  const auto tek_jpeg = jpeg_kodla(std::vector<uint32_t>(64 * 64, 0x00808080), 64, 64, 70);
  const auto genis_jpeg = jpeg_kodla(std::vector<uint32_t>(128 * 64, 0x00808080), 128, 64, 70);
  const auto alcak_jpeg = jpeg_kodla(std::vector<uint32_t>(64 * 32, 0x00808080), 64, 32, 70);
  // The width is 257 × 64, one cell more than a strip may have.
  const auto buyuk_jpeg = jpeg_kodla(std::vector<uint32_t>(16448 * 8, 0x00808080), 16448, 8, 70);
  // Without this check a failed encoding would quietly turn the wide strip case into the empty
  // strip case.
  ASSERT_FALSE(buyuk_jpeg.empty());

  auto guncelleme = [](uint32_t g, uint32_t y) {
    KaroGuncelleme u;
    u.genislik = g;
    u.yukseklik = y;
    return u;
  };
  struct Durum {
    const char* ad;
    KaroGuncelleme u;
    std::string beklenen;
  };
  std::vector<Durum> durumlar;
  durumlar.push_back({"genişlik 0", guncelleme(0, 10), "geçersiz ekran boyutu 0×10"});
  durumlar.push_back({"yükseklik 4321", guncelleme(10, 4321), "geçersiz ekran boyutu 10×4321"});
  durumlar.push_back({"genişlik 7681", guncelleme(7681, 1), "geçersiz ekran boyutu 7681×1"});
  {
    auto u = guncelleme(128, 64);
    u.kopyalar = {Kopya{0, 0, 64, 64, 65, 0}};
    durumlar.push_back({"kopya", u, "kopya ekran dışında"});
  }
  {
    auto u = guncelleme(128, 64);  // 2 hücre, 3 kopya
    // The copies are empty and cover no area, so it is their number alone that is refused.
    u.kopyalar = {Kopya{}, Kopya{}, Kopya{}};
    durumlar.push_back({"kopya sayısı", u, "çok fazla kopya"});
  }
  {
    // 3 hücre: alan sınırı 2 × 3 × 4096 = 24576 piksel; tam ekran kopya 12288 piksel.
    auto u = guncelleme(192, 64);
    u.kopyalar.assign(2, Kopya{0, 0, 192, 64, 0, 0});
    durumlar.push_back({"kopya alanı sınırda", u, "(başarılı)"});
    // Three full copies add up to 36864 pixels, over the 24576 allowed; the two copies above reach
    // the limit exactly and pass.
    u.kopyalar.assign(3, Kopya{0, 0, 192, 64, 0, 0});
    durumlar.push_back({"kopya alanı", u, "çok fazla kopya"});
  }
  {
    auto u = guncelleme(64, 64);
    // One cell accepts two tiles, as the test of overlapping tiles shows, so three is the first
    // refused count.
    u.karolar.assign(3, Karo{0, 0, Duz{1}});
    durumlar.push_back({"çok karo", u, "çok fazla karo"});
  }
  {
    auto u = guncelleme(65, 64);
    // Width 65 gives columns 0 and 1, and height 64 gives only row 0, so these are the first
    // positions outside.
    u.karolar = {Karo{2, 0, Duz{1}}};
    durumlar.push_back({"sütun dışı", u, "karo ekran dışında"});
    u.karolar = {Karo{0, 1, Duz{1}}};
    durumlar.push_back({"satır dışı", u, "karo ekran dışında"});
  }
  // The pairs cover widths that do not exist (3, 16, 0), too few and too many colours (1, 257),
  // and five colours in 2 bits, which can name only four. The count is kept in 16 bits, so 257
  // survives the cast.
  for (auto [renk, bit] : {std::pair{2, 3}, {2, 16}, {1, 1}, {257, 8}, {5, 2}, {2, 0}}) {
    auto u = guncelleme(64, 64);
    u.karolar = {Karo{0, 0, Palet{static_cast<uint16_t>(renk), static_cast<uint8_t>(bit)}}};
    durumlar.push_back({"palet", u, "geçersiz palet"});
  }
  {
    auto u = guncelleme(64, 64);
    u.karolar = {Karo{0, 0, Palet{2, 1}}};
    u.kayipsiz = zstd_sikistir(std::vector<uint8_t>(6 + 511, 0));
    durumlar.push_back({"blok bir bayt kısa", u, "kayıpsız veri eksik"});
    u.kayipsiz = zstd_sikistir(std::vector<uint8_t>(6 + 513, 0));
    // This text and the next one come from zstd itself, so they depend on the library's wording.
    durumlar.push_back({"blok bir bayt uzun", u, "Destination buffer is too small"});
    u.kayipsiz = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    durumlar.push_back({"blok çöp", u, "Unknown frame descriptor"});
    u.kayipsiz = palet_yuku;
    durumlar.push_back({"palet geçerli", u, "(başarılı)"});
  }
  {
    auto u = guncelleme(64, 64);
    u.karolar = {Karo{0, 0, Palet{3, 2}}};
    u.kayipsiz = bozuk_indeks;
    durumlar.push_back({"palet dışı", u, "palet dışı indeks"});
  }
  {
    auto u = guncelleme(64, 64);
    u.karolar = {Karo{0, 0, Jpeg{0, 0}}};
    u.seritler = {{0x12, 0x34, 0x56, 0x78, 1, 2, 3}};
    durumlar.push_back({"çöp JPEG", u, ""});  // metin kitaplığın; önek denetlenir
    u.seritler = {{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}};  // SOI var, çerçeve başlığı yok
    durumlar.push_back({"başlıksız JPEG", u, "JPEG başlığı yok"});
    u.seritler = {{}};
    durumlar.push_back({"boş şerit", u, "JPEG başlığı yok"});
    u.seritler = {buyuk_jpeg};
    durumlar.push_back({"geniş şerit", u, "JPEG çözülemedi: görüntü 16448×8, sınır 16384×64"});
    u.seritler = {genis_jpeg};
    // The strip holds two cells of pixels for a single JPEG tile.
    durumlar.push_back({"piksel hakkı", u, "JPEG şeritleri karolardan büyük"});
    u.seritler = {tek_jpeg, tek_jpeg};
    durumlar.push_back({"fazla şerit", u, "çok fazla JPEG şeridi"});
    u.seritler = {alcak_jpeg};
    // The strip is wide enough but has only 32 rows, so the 64-row cell does not fit.
    durumlar.push_back({"alçak şerit", u, "JPEG hücresi şeridin dışında"});
    u.seritler = {tek_jpeg};
    u.karolar = {Karo{0, 0, Jpeg{1, 0}}};
    durumlar.push_back({"şerit yok", u, "JPEG şeridi yok"});
    // Cell 1 would start at x = 64, just past the end of a strip 64 pixels wide.
    u.karolar = {Karo{0, 0, Jpeg{0, 1}}};
    durumlar.push_back({"hücre dışı", u, "JPEG hücresi şeridin dışında"});
  }
  {
    // 128 genişlikte şerit iki hücre tutar: 0 ve 1 geçer, 2 geçmez.
    auto u = guncelleme(192, 64);
    u.seritler = {genis_jpeg};
    u.karolar = {Karo{0, 0, Jpeg{0, 0}}, Karo{1, 0, Jpeg{0, 1}}};
    durumlar.push_back({"hücre 1", u, "(başarılı)"});
    u.karolar.push_back(Karo{2, 0, Jpeg{0, 2}});
    durumlar.push_back({"hücre 2", u, "JPEG hücresi şeridin dışında"});
  }
  {
    // Son sütundaki dar karo hücresinin yalnız ilk w pikselini okur.
    auto u = guncelleme(100, 64);
    u.seritler = {genis_jpeg};
    // Tile 1 is 36 pixels wide here, though its cell in the strip is a full 64.
    u.karolar = {Karo{0, 0, Jpeg{0, 0}}, Karo{1, 0, Jpeg{0, 1}}};
    durumlar.push_back({"dar kenar", u, "(başarılı)"});
  }

  for (const Durum& d : durumlar) {
    // Each case gets a new canvas, so no size or pixel carries over from the case before it.
    Tuval t;
    const std::string m = hata_metni(karo_guncellemesini_uygula(t, d.u));
    if (d.beklenen.empty()) {
      // rfind with position 0 can match only at the start, so this tests the prefix; the next
      // check demands that the library's own text follows it.
      EXPECT_EQ(m.rfind("JPEG çözülemedi: ", 0), 0u) << d.ad << ": " << m;
      EXPECT_GT(m.size(), std::string("JPEG çözülemedi: ").size()) << d.ad;
    } else {
      EXPECT_EQ(m, d.beklenen) << d.ad;
    }
  }
}

TEST(KaroUygula, BasarisizlikOncesiUygulananlarKalir) {
  // Sınır dışı boyut tuvale dokunmaz.
  Tuval t = tuval_yap(64, 64);
  KaroGuncelleme g;
  g.genislik = 0;
  g.yukseklik = 64;
  EXPECT_FALSE(karo_guncellemesini_uygula(t, g).tamam());
  EXPECT_EQ(t.genislik, 64u);
  // Kopya hatası: yeni boyut ve önceki kopyalar kalır.
  t.pikseller.assign(64 * 64, 0);
  t.pikseller[0] = 9;
  g.genislik = 128;
  g.yukseklik = 64;
  // The first copy is valid and puts the 9 at x = 5; the second is 200 wide on a 128-pixel screen
  // and fails after the first has already taken effect.
  g.kopyalar = {Kopya{0, 0, 1, 1, 5, 0}, Kopya{0, 0, 200, 1, 0, 0}};
  EXPECT_EQ(hata_metni(karo_guncellemesini_uygula(t, g)), "kopya ekran dışında");
  EXPECT_EQ(t.genislik, 128u);
  EXPECT_EQ(t.pikseller[5], 9u);
  // Denetim geçişindeki hata hiçbir karoyu yazmaz; yazma geçişindeki hata öncekileri bırakır.
  g.kopyalar.clear();
  g.karolar = {Karo{0, 0, Duz{0x11}}, Karo{1, 0, Palet{3, 2}}};
  // One byte short of the 1033 needed. The length is checked before any tile is written, so the
  // solid tile at the front must not appear either.
  g.kayipsiz = zstd_sikistir(std::vector<uint8_t>(9 + 1023, 0));
  EXPECT_EQ(hata_metni(karo_guncellemesini_uygula(t, g)), "kayıpsız veri eksik");
  EXPECT_EQ(t.pikseller[0], 9u);
  std::vector<uint8_t> v(9 + 1024, 0);
  // Index byte 100 covers pixels 400 to 403, and 0xC0 gives the first of them index 3, outside the
  // three colours. The length is right, so the fault shows only while writing, after tile 0 has
  // been painted.
  v[9 + 100] = 0xC0;
  g.kayipsiz = zstd_sikistir(v);
  EXPECT_EQ(hata_metni(karo_guncellemesini_uygula(t, g)), "palet dışı indeks");
  EXPECT_EQ(t.pikseller[0], 0x11u);
  EXPECT_EQ(t.pikseller[64], 0u);
}

// Büyük bir güncelleme (ilk resim, tam ekran boyama) işçilere bölünerek çözülür ve yazılır: her
// kayıpsız karo resmin kendisidir, her JPEG karo şeridinin (tek başına çözülmüş) hücresidir.
TEST(KaroUygula, BuyukGuncellemeninHerKarosuKendiVerisinden) {
  const uint32_t G = 1280, Y = 720;
  std::vector<uint32_t> p = ornek::metin_ekrani(G, Y, 3, 11);
  const std::vector<uint32_t> gurultu = ornek::gurultu_ekrani(G, Y, 7);
  // The noise block wholly covers columns 5 to 16 and rows 4 to 7, 48 tiles; the flat band below
  // covers rows 10 and 11, 40 tiles. That mixes the tile kinds and leaves room for the counts
  // checked at the end.
  for (uint32_t y = 200; y < 520; ++y) {
    for (uint32_t x = 300; x < 1100; ++x) p[std::size_t{y} * G + x] = gurultu[std::size_t{y} * G + x];
  }
  for (uint32_t y = 600; y < Y; ++y) std::fill_n(p.begin() + std::size_t{y} * G, G, 0x00204060u);
  const KaroGuncelleme g = hepsini_kodla(p, G, Y);
  ASSERT_FALSE(g.seritler.empty());
  ASSERT_FALSE(g.kayipsiz.empty());
  std::vector<CozulmusSerit> seritler;
  for (const auto& s : g.seritler) {
    // Strips are decoded here one by one as a reference, independently of how the applier shares
    // out the work.
    auto c = jpeg_serit_coz(s);
    ASSERT_TRUE(c.tamam());
    seritler.push_back(std::move(*c));
  }
  Tuval t;
  ASSERT_TRUE(karo_guncellemesini_uygula(t, g).tamam());
  std::size_t jpeg = 0, tam = 0;
  for (const Karo& k : g.karolar) {
    const KaroDikdortgeni d = karo_dikdortgeni(k.sutun, k.satir, G, Y);
    // al returns null when the tile holds another kind of content, so the pointer also decides
    // which reference applies.
    const auto* j = k.icerik.al<Jpeg>();
    ++(j ? jpeg : tam);
    for (uint32_t r = 0; r < d.yukseklik; ++r) {
      for (uint32_t x = 0; x < d.genislik; ++x) {
        // A cell starts at its number times the tile edge within each strip row: row 2 of cell 3
        // in a 16384-wide strip begins at 2 × 16384 + 192. Lossless tiles are compared with the
        // picture itself.
        const uint32_t beklenen = j ? seritler[j->serit].pikseller[std::size_t{r} * seritler[j->serit].genislik +
                                                                   std::size_t{j->hucre} * karo_kenari + x]
                                    : p[std::size_t{d.y + r} * G + d.x + x];
        ASSERT_EQ(t.pikseller[std::size_t{d.y + r} * G + d.x + x], beklenen) << k.sutun << "," << k.satir;
      }
    }
  }
  EXPECT_GT(jpeg, 32u);
  EXPECT_GT(tam, 32u);
}

// Büyük bir güncellemede yazılamayan bir karo (palet dışı indeks) ortadaysa ondan öncekiler yazılır,
// sonrakilere (başka işçinin payına düşenler dahil) dokunulmaz; aynı yer iki kez geçerse sonraki kazanır.
TEST(KaroUygula, BuyukGuncellemedeHataSonrasinaDokunulmaz) {
  const uint32_t G = 1024, Y = 512;  // 16 × 8 = 128 karo
  const std::size_t bozuk = 50;
  KaroGuncelleme g;
  g.genislik = G;
  g.yukseklik = Y;
  std::vector<uint8_t> blok;
  for (uint32_t i = 0; i < 128; ++i) {
    const auto c = static_cast<uint16_t>(i % 16), r = static_cast<uint16_t>(i / 16);
    if (i == bozuk) {
      // 3 renk, 2 bit: indeks 3 palet dışıdır.
      g.karolar.push_back(Karo{c, r, Palet{3, 2}});
      std::vector<uint8_t> yuk(9 + 1024, 0);
      // The two lowest bits of index byte 700 belong to pixel 2803, row 43 and column 51 of the
      // tile, so the bad index turns up well after the tile's first pixels.
      yuk[9 + 700] = 0x03;
      blok.insert(blok.end(), yuk.begin(), yuk.end());
    } else {
      // Each solid tile carries its own number in its colour, so a tile written to the wrong place
      // would show.
      g.karolar.push_back(Karo{c, r, Duz{0x00010000u + i}});
    }
  }
  g.kayipsiz = zstd_sikistir(blok);
  // The canvas starts at zero, a colour none of the solid tiles uses, so zero below means not
  // written.
  Tuval t = tuval_yap(G, Y);
  EXPECT_EQ(hata_metni(karo_guncellemesini_uygula(t, g)), "palet dışı indeks");
  for (uint32_t i = 0; i < 128; ++i) {
    const KaroDikdortgeni d = karo_dikdortgeni(i % 16, i / 16, G, Y);
    const uint32_t beklenen = i < bozuk ? 0x00010000u + i : 0u;
    // Looks at the last pixel of each tile. In the faulty tile that pixel comes after the bad
    // index and must still be zero.
    EXPECT_EQ(t.pikseller[std::size_t{d.y + 63} * G + d.x + 63], beklenen) << "karo " << i;
  }

  // Aynı güncelleme bozuk karosuz ve sonunda ilk karonun ikinci bir kaydıyla: sonraki kazanır.
  g.karolar[bozuk] = Karo{static_cast<uint16_t>(bozuk % 16), static_cast<uint16_t>(bozuk / 16), Duz{0x00ABCDEFu}};
  // No tile carries payload any more, so the block has to be emptied along with the palette tile.
  g.kayipsiz.clear();
  // The repeat of tile 0 is entry 129, far from the first one in the list, so list order must hold
  // even when the work is split up.
  g.karolar.push_back(Karo{0, 0, Duz{0x00777777u}});
  Tuval t2 = tuval_yap(G, Y);
  ASSERT_TRUE(karo_guncellemesini_uygula(t2, g).tamam());
  EXPECT_EQ(t2.pikseller[0], 0x00777777u);
  EXPECT_EQ(t2.pikseller[std::size_t{63} * G + 63], 0x00777777u);
  const KaroDikdortgeni d = karo_dikdortgeni(bozuk % 16, bozuk / 16, G, Y);
  EXPECT_EQ(t2.pikseller[std::size_t{d.y} * G + d.x], 0x00ABCDEFu);
}

TEST(KaroUygula, KaroAyniMi) {
  Tuval t = tuval_yap(70, 70);
  std::vector<uint32_t> kare(70 * 70, 0);
  EXPECT_TRUE(karo_ayni_mi(t, kare, 1, 1));
  // Changes the bottom-right pixel, which belongs to the 6 × 6 edge tile (1, 1). Tile (0, 1) ends
  // at x = 63, so it must still compare as equal.
  kare[69 * 70 + 69] = 1;
  EXPECT_FALSE(karo_ayni_mi(t, kare, 1, 1));
  EXPECT_TRUE(karo_ayni_mi(t, kare, 0, 1));
}

}  // namespace
}  // namespace kestrova

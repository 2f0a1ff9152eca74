/*
 * Runs the H.264 path from encoder to decoder: synthetic frames go through kare_kodla on a
 * Kodlayici, and the resulting access units are inspected as bytes or handed to a decoder from
 * cozucu_kur. Picture quality is judged by luma PSNR against the source frame, while other tests
 * compare whole streams, count slices or read the encoder's reported rates. Encoder and decoder
 * both keep state between calls, so the frames of a test form one sequence and reordering them
 * changes what is expected. The fallback tests replace the function that opens the hardware
 * encoder and follow the outcome through log lines, open counts and key picture requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {
namespace {

using Baytlar = std::vector<std::uint8_t>;

// The NAL type is the low five bits of the byte after the start code: 0x65 and 0x25 both give 5
// (IDR), while 0x41 and 0x61 give 1, 0x67 gives 7 and 0x06 gives 6. A start code with nothing
// after it has no type and must not be read past the end.
TEST(IdrVarMi, Tablo) {
  struct Durum {
    Baytlar b;
    bool idr;
  };
  const Durum durumlar[] = {
      {{0, 0, 0, 1, 0x65, 0x88}, true},
      {{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x65, 0x11}, true},
      {{0, 0, 1, 0x41, 0x9a}, false},
      {{0, 0, 1, 0x65}, true},
      {{0, 0, 1}, false},
      {{0x41, 0x42, 0, 0, 1}, false},  // sonda başlangıç kodu, ardında bir şey yok
      {{0x12, 0, 0, 0, 1, 0x25}, true},  // nal_ref_idc farklı, tür yine 5
      {{0, 0, 1, 0x61, 0, 0, 0, 1, 0x06}, false},
      {{}, false},
  };
  for (const auto& d : durumlar) EXPECT_EQ(idr_var_mi(d.b), d.idr) << ::testing::PrintToString(d.b);
}

// BT.601 limited range weights: black gives 16 and white 0.859 * 255 + 16, about 235.
double luma(double r, double g, double b) { return 0.257 * r + 0.504 * g + 0.098 * b + 16; }

// Kaynak BGRA kare ile çözülen resmin parlaklık PSNR'si (dB).
double luma_psnr(const Kare& k, const CozulmusKare& r) {
  double toplam = 0;
  // Each image is indexed with its own row width, so the decoded one may be wider than the source,
  // but it must cover at least the source's width and height.
  for (std::uint32_t y = 0; y < k.yukseklik; ++y) {
    for (std::uint32_t x = 0; x < k.genislik; ++x) {
      const auto* p = &k.veri[(std::size_t(y) * k.genislik + x) * 4];
      const std::uint32_t q = r.pikseller[std::size_t(y) * r.genislik + x];
      // Source bytes lie in B, G, R, A order, hence p[2] is red; the decoded pixel is one integer
      // with red in bits 16 to 23.
      const double a = luma(p[2], p[1], p[0]);
      const double c = luma((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF);
      toplam += (a - c) * (a - c);
    }
  }
  const double mse = toplam / (double(k.genislik) * k.yukseklik);
  // Identical images would divide by zero, so they count as 99 dB. For scale, the 30 dB asked for
  // by the tests is a mean squared error of 65025 / 1000, about 65, or roughly 8 luma levels.
  return mse <= 1e-9 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct SatirToplayici {
  std::vector<std::string> satirlar;
  // The returned function holds this collector's address, so the collector must stay in place and
  // outlive the encoder that writes to it; the tests declare it first for that reason.
  SatirYazici yazici() {
    return [this](const std::string& s) { satirlar.push_back(s); };
  }
};

TEST(Kodlama, SentetikAkisKodlanirVeCozulur) {
  SatirToplayici satir;
  Kodlayici kod(false, mf_kodlayici_ac, satir.yazici());
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam()) << coz.hata().mesaj;
  SentetikKaynak kaynak(1280, 720);
  int resim = 0;
  // Starts above any possible PSNR so that the first decoded picture sets the minimum.
  double en_dusuk = 1e9;
  for (int i = 0; i < 60; ++i) {
    Kare k = kaynak.sonraki_kare();
    auto s = kare_kodla(kod, k, 2000, 30, i == 0);
    ASSERT_TRUE(s.tamam()) << s.hata().zincir();
    EXPECT_EQ(s->anahtar, i == 0) << i;
    EXPECT_EQ(s->genislik, 1280u);
    if (i == 0) {
      ASSERT_FALSE(s->veri.empty());
    }
    // Success with empty data means the encoder produced nothing for this frame, which is allowed
    // after the first one; there is then nothing to decode or compare.
    if (s->veri.empty()) continue;
    auto r = h264_coz(**coz, s->veri);
    ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
    // The picture must come back from the same call that took its data. With a delay of one frame,
    // the PSNR below would compare it with the wrong source.
    ASSERT_TRUE(r->has_value()) << "gecikmesiz çözümde resim gelmedi, kare " << i;
    ASSERT_EQ((*r)->genislik, 1280u);
    ASSERT_EQ((*r)->yukseklik, 720u);
    en_dusuk = std::min(en_dusuk, luma_psnr(k, **r));
    ++resim;
  }
  // Guards the check that follows: if too many frames were skipped, the minimum would rest on a
  // few pictures, or still be 1e9 and pass with none at all.
  EXPECT_GT(resim, 30);
  EXPECT_GE(en_dusuk, 30.0);
  EXPECT_EQ(kodlayici_adi(kod), "OpenH264");
  EXPECT_TRUE(satir.satirlar.empty());
}

// Kodlayıcı değişen alanlarıyla gelen karelerde yalnız onları çevirir: akış, numarasız (her seferinde
// baştan çevrilen) aynı karelerin akışıyla bayt bayt aynıdır.
TEST(Kodlama, DegisenAlanlarlaCeviriAyniAkisiVerir) {
  Kodlayici a(false, mf_kodlayici_ac, [](const std::string&) {});
  Kodlayici b(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(320, 240);
  for (int i = 0; i < 10; ++i) {
    const Kare k = kaynak.sonraki_kare();
    Kare numarasiz = k;
    // Without a version number and with the whole frame marked as changed, encoder b has no
    // earlier conversion to build on, which makes it the reference for a.
    numarasiz.surum = 0;
    numarasiz.degisen_tam = true;
    auto sa = kare_kodla(a, k, 2000, 30, i == 0);
    auto sb = kare_kodla(b, numarasiz, 2000, 30, i == 0);
    ASSERT_TRUE(sa.tamam() && sb.tamam());
    ASSERT_EQ(sa->veri, sb->veri) << i;
    if (i == 6) {
      // Aynı kare yeniden (durgun resmin tazelenmesi): çevrilmeden, anahtar resim olarak.
      auto ta = kare_kodla(a, k, 4000, 10, true);
      // Encoder b gets the same extra frame and rates as a. Otherwise their states would part here
      // and the comparisons for frames 7 to 9 would fail for an unrelated reason.
      auto tb = kare_kodla(b, numarasiz, 4000, 10, true);
      ASSERT_TRUE(ta.tamam() && tb.tamam());
      ASSERT_EQ(ta->veri, tb->veri);
    }
  }
}

TEST(Kodlama, HizDegisikligiAnahtarResimDogurmazIstekDogurur) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(320, 240);
  const std::uint32_t hizlar[] = {800, 900, 800, 1000, 700, 50000, 300};
  for (int i = 0; i < 14; ++i) {
    // Key pictures are allowed only at frame 0 and at the request on frame 9. Around them the rate
    // jumps from 700 to 50000 and down to 300, and the frame rate drops from 30 to 20 at frame 10.
    const bool iste = i == 9;
    auto s = kare_kodla(kod, kaynak.sonraki_kare(), hizlar[i % 7], i < 10 ? 30 : 20, iste);
    ASSERT_TRUE(s.tamam()) << s.hata().zincir();
    if (i == 0 || iste) {
      EXPECT_TRUE(s->anahtar) << i;
    } else {
      EXPECT_FALSE(s->anahtar) << i;
    }
  }
}

// Canlı hız değişikliği kodlayıcının kendisinde görülür (yeniden kurma 5 s içinde olmaz, değişiklik
// uygulanmasa eski hızlar kalırdı): yükseltirken en büyük hız önce, düşürürken hedef önce
// (yoksa kitaplık hedefi en büyüğe kırpar ya da reddeder); üst sınır 40 Mbit/sn.
TEST(Kodlama, CanliHizDegisikligiKodlayicidaGorulur) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(320, 240);
  // No frame has been encoded yet, so there is no software encoder whose rates could be read.
  EXPECT_EQ(yazilim_hizlari(kod), std::nullopt);
  struct Adim {
    std::uint32_t kbit;
    std::uint8_t kare_hizi;
    std::uint32_t beklenen_bit;
  };
  const Adim adimlar[] = {
      {1000, 30, 1000000},      // kuruluş
      {1200, 30, 1200000},      // küçük artış
      {8000, 30, 8000000},      // büyük artış: en büyük önce
      {60000, 24, 40000000},    // üst sınır; kare hızı da
      {500, 24, 500000},        // büyük düşüş: hedef önce
      {900, 15, 900000},
  };
  // The rows run in order on one encoder, so each tests the step from the previous row's rate:
  // 8000 to the cap is a rise, the cap to 500 a steep fall. Target and maximum must end up equal
  // each time, whichever was set first.
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.kbit);
    auto s = kare_kodla(kod, kaynak.sonraki_kare(), a.kbit, a.kare_hizi, false);
    ASSERT_TRUE(s.tamam()) << s.hata().zincir();
    const auto h = yazilim_hizlari(kod);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->hedef_bit, a.beklenen_bit);
    EXPECT_EQ(h->en_buyuk_bit, a.beklenen_bit);
    EXPECT_FLOAT_EQ(h->kare_hizi, static_cast<float>(a.kare_hizi));
  }
}

TEST(Kodlama, TekBoyutDoldurulurVeKirpilir) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam());
  SentetikKaynak kaynak(641, 361);
  Kare k = kaynak.sonraki_kare();
  auto s = kare_kodla(kod, k, 4000, 30, true);
  ASSERT_TRUE(s.tamam()) << s.hata().zincir();
  EXPECT_EQ(s->genislik, 641u);
  EXPECT_EQ(s->yukseklik, 361u);
  auto r = h264_coz(**coz, s->veri);
  ASSERT_TRUE(r.tamam() && r->has_value());
  CozulmusKare resim = std::move(**r);
  // The coded picture has even sides, so 641 x 361 is filled out to 642 x 362, while the encoder's
  // result still reports the true size for the caller to crop to.
  EXPECT_EQ(resim.genislik, 642u);
  EXPECT_EQ(resim.yukseklik, 362u);
  // Cropping has to drop the last pixel of each row, not just change the size. Otherwise every row
  // would start one pixel further off and the PSNR would collapse.
  resmi_kirp(resim, s->genislik, s->yukseklik);
  ASSERT_EQ(resim.genislik, 641u);
  ASSERT_EQ(resim.pikseller.size(), 641u * 361);
  EXPECT_GE(luma_psnr(k, resim), 30.0);

  // Sonra çift boyutlu bir kare: çalışan kodlayıcı yeni boyuta geçer ve bir IDR verir.
  SentetikKaynak cift(640, 360);
  // No key picture is requested here; the size change alone must produce one, since pictures of
  // the old size cannot serve as references for the new one. The same decoder then has to follow
  // the switch.
  auto s2 = kare_kodla(kod, cift.sonraki_kare(), 4000, 30, false);
  ASSERT_TRUE(s2.tamam()) << s2.hata().zincir();
  EXPECT_TRUE(s2->anahtar);
  auto r2 = h264_coz(**coz, s2->veri);
  ASSERT_TRUE(r2.tamam() && r2->has_value()) << (r2.tamam() ? "" : r2.hata().mesaj);
  EXPECT_EQ((*r2)->genislik, 640u);
}

TEST(Kodlama, CokBuyukEkranOnceKucultulur) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  // Both sides shrink by the same factor, 0.96: 4000 becomes 3840 and 2250 becomes 2160. Unlike
  // the padded odd size, the result reports the reduced size.
  SentetikKaynak kaynak(4000, 2250);
  auto s = kare_kodla(kod, kaynak.sonraki_kare(), 8000, 30, true);
  ASSERT_TRUE(s.tamam()) << s.hata().zincir();
  EXPECT_EQ(s->genislik, 3840u);
  EXPECT_EQ(s->yukseklik, 2160u);
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam());
  auto r = h264_coz(**coz, s->veri);
  ASSERT_TRUE(r.tamam() && r->has_value());
  EXPECT_EQ((*r)->genislik, 3840u);
}

TEST(Kodlama, DilimSayisiTablo) {
  struct Durum {
    unsigned islemci;
    std::uint32_t yukseklik;
    unsigned dilim;
  };
  // The count is the smallest of processors, 16-pixel macroblock rows rounded up and kEnCokDilim,
  // but at least 1: height 17 has two rows, 48 has three. The UINT32_MAX row catches a round-up
  // that overflows, as adding 15 in 32 bits would wrap to 14 and leave zero rows.
  const Durum durumlar[] = {
      {0, 1080, 1},   // işlemci sayısı bilinmiyor
      {1, 1080, 1},  {2, 1080, 2}, {15, 1080, kEnCokDilim}, {64, 2160, kEnCokDilim},
      {8, 16, 1},     // tek makro blok satırı
      {8, 17, 2},    {8, 48, 3},  {4, 2, 1},
      {6, UINT32_MAX, 6},  // iş parçacığı sayısı: yükseklik sınır değil
  };
  for (const auto& d : durumlar) EXPECT_EQ(dilim_sayisi(d.islemci, d.yukseklik), d.dilim) << d.islemci << " " << d.yukseklik;
  struct ResimDurumu {
    unsigned islemci;
    std::uint32_t w, h;
    unsigned dilim;
  };
  // Portrait 1080 x 1920 is treated like 1080p although it is taller than 1440, so height alone
  // does not make a picture large. With 5 processors, 3840 x 2160 would get 10 slices and is held
  // to 8; 3840 x 32 has only two macroblock rows and gets 2.
  const ResimDurumu resimler[] = {
      {5, 1920, 1080, 5}, {5, 1080, 1920, 5},  // 1080p: işlemci başına bir
      {5, 3840, 2160, 8}, {3, 2560, 1440, 6},  // büyük resim: iş parçacığı başına iki, en çok 8
      {1, 3840, 2160, 1},                      // tek işlemcide dilim kazandırmaz
      {4, 3840, 32, 2},                        // makro blok satırından çok değil
  };
  for (const auto& d : resimler)
    EXPECT_EQ(resim_dilim_sayisi(d.islemci, d.w, d.h), d.dilim) << d.islemci << " " << d.w << "×" << d.h;
}

// Erişim birimindeki resim dilimi (NAL türü 1 ya da 5) sayısı.
int dilim_nal_sayisi(const Baytlar& b) {
  int n = 0;
  // The bound leaves room for the header byte after the start code. A four-byte start code is
  // counted once, because only its last three bytes match 0, 0, 1.
  for (std::size_t i = 0; i + 3 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      const int tur = b[i + 3] & 0x1F;
      n += tur == 1 || tur == 5;
    }
  }
  return n;
}

TEST(Kodlama, ResimIsParcaciklarininDilimlerineBolunur) {
  // 1080p'lik bir kare sürecin çalışabildiği işlemci sayısı kadar (en çok sekiz) dilimle kodlanır
  // ve çözülür; boyut iki makro blok satırına küçülünce çalışan kodlayıcı yeni boyutu dilimleriyle
  // birlikte alır.
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam());
  SentetikKaynak kaynak(1920, 1080);
  Kare k = kaynak.sonraki_kare();
  const unsigned beklenen = dilim_sayisi(mantiksal_islemci_sayisi(), 1080);
  // When a frame yields no data the loop moves on without fetching a new one, so the same k is
  // offered again and the PSNR always refers to the frame just encoded.
  for (int i = 0; i < 3; ++i) {
    auto s = kare_kodla(kod, k, 8000, 30, i == 0);
    ASSERT_TRUE(s.tamam()) << s.hata().zincir();
    if (s->veri.empty()) continue;
    EXPECT_EQ(dilim_nal_sayisi(s->veri), static_cast<int>(beklenen)) << i;
    auto r = h264_coz(**coz, s->veri);
    ASSERT_TRUE(r.tamam() && r->has_value());
    EXPECT_GE(luma_psnr(k, **r), 30.0);
    k = kaynak.sonraki_kare();
  }
  // At 64 x 32 there are two macroblock rows, so a slice count left over from 1080p would be too
  // high. The same encoder and decoder are kept on purpose, to test the change in mid-stream.
  SentetikKaynak kucuk(64, 32);
  auto s = kare_kodla(kod, kucuk.sonraki_kare(), 8000, 30, false);
  ASSERT_TRUE(s.tamam()) << s.hata().zincir();
  EXPECT_TRUE(s->anahtar);
  EXPECT_GE(dilim_nal_sayisi(s->veri), 1);
  EXPECT_LE(dilim_nal_sayisi(s->veri), static_cast<int>(resim_dilim_sayisi(mantiksal_islemci_sayisi(), 64, 32)));
  auto r = h264_coz(**coz, s->veri);
  ASSERT_TRUE(r.tamam() && r->has_value());
  EXPECT_EQ((*r)->genislik, 64u);
}

TEST(Kodlama, TutarsizKareHatadir) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  Kare k;
  k.genislik = 64;
  k.yukseklik = 64;
  // 64 x 64 BGRA needs 16384 bytes, so 100 is too few. The second case has zero width and no data:
  // the sizes agree, yet an empty picture must still be refused.
  k.veri.resize(100);
  EXPECT_FALSE(kare_kodla(kod, k, 1000, 30, false).tamam());
  k.genislik = 0;
  k.veri.clear();
  EXPECT_FALSE(kare_kodla(kod, k, 1000, 30, false).tamam());
}

// Sahte donanım kodlayıcısı: sabit baytlar verir, istenirse hata.
struct SahteDonanim final : DonanimKodlayici {
  std::uint32_t w, h;
  int* hata_sonra;  // bu kadar kareden sonra hata verir (<0: hiç)
  // The counter and the request list belong to the test and are reached by pointer, so they carry
  // on when a size change replaces this object with a new one.
  std::vector<bool>* anahtar_istekleri;
  SahteDonanim(std::uint32_t w_, std::uint32_t h_, int* hs, std::vector<bool>* ai)
      : w(w_), h(h_), hata_sonra(hs), anahtar_istekleri(ai) {}
  std::string ad() const override { return "sahte kodlayıcı"; }
  std::uint32_t genislik() const override { return w; }
  std::uint32_t yukseklik() const override { return h; }
  Sonuc<std::vector<std::uint8_t>> kare_kodla(const Kare&, std::uint32_t, bool a) override {
    // Tested before the countdown: a value of 2 lets two frames through (2, 1, 0) and fails the
    // third. The failed frame is not added to the request list.
    if (*hata_sonra == 0) return Hata("aygıt kayboldu", "0x887A0005");
    if (*hata_sonra > 0) --*hata_sonra;
    anahtar_istekleri->push_back(a);
    // Six bytes that only look like a slice, with type 5 for a key picture and 1 otherwise. They
    // cannot be decoded, but are enough to tell from the header or length which encoder answered.
    return std::vector<std::uint8_t>{0, 0, 0, 1, std::uint8_t(a ? 0x65 : 0x41), 0x80};
  }
};

TEST(KodlayiciTutucu, DonanimAcilamazsaBirKezSoylerYazilimaGecer) {
  SatirToplayici satir;
  int acilis = 0;
  Kodlayici kod(
      true,
      [&](std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t)
          -> Sonuc<std::unique_ptr<DonanimKodlayici>> {
        ++acilis;
        return Hata("donanım H.264 kodlayıcısı yok");
      },
      satir.yazici());
  SentetikKaynak kaynak(320, 240);
  for (int i = 0; i < 3; ++i) {
    auto s = kare_kodla(kod, kaynak.sonraki_kare(), 1000, 30, false);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->anahtar, i == 0);
  }
  // Three frames but one attempt: the failure is remembered, so neither the opening nor the log
  // line is repeated for each frame.
  EXPECT_EQ(acilis, 1);
  ASSERT_EQ(satir.satirlar.size(), 1u);
  EXPECT_EQ(satir.satirlar[0],
            "Donanım kodlayıcısı açılamadı, OpenH264 kullanılıyor: donanım H.264 kodlayıcısı yok");
  EXPECT_EQ(kodlayici_adi(kod), "OpenH264");
}

TEST(KodlayiciTutucu, PlatformDonanimiAcilamazVeNedeniSoylenir) {
  SatirToplayici satir;
  Kodlayici kod(true, mf_kodlayici_ac, satir.yazici());
  SentetikKaynak kaynak(320, 240);
  ASSERT_TRUE(kare_kodla(kod, kaynak.sonraki_kare(), 1000, 30, false).tamam());
  ASSERT_TRUE(kare_kodla(kod, kaynak.sonraki_kare(), 1000, 30, false).tamam());
  ASSERT_EQ(satir.satirlar.size(), 1u);
  // rfind with position 0 matches only at the start, making this a prefix test; the reason after
  // the colon comes from the platform and is left open. The test expects mf_kodlayici_ac to fail
  // where it runs.
  EXPECT_EQ(satir.satirlar[0].rfind("Donanım kodlayıcısı açılamadı, OpenH264 kullanılıyor: ", 0), 0u);
}

TEST(KodlayiciTutucu, DonanimHataVerinceAyniKareYazilimla) {
  SatirToplayici satir;
  // One shared count of two good frames spans both hardware encoders: the 320 x 240 one uses the
  // first, the 480 x 272 one the second, and the next frame fails.
  int hata_sonra = 2, acilis = 0;
  std::vector<bool> istekler;
  Kodlayici kod(
      true,
      [&](std::uint32_t w, std::uint32_t h, std::uint32_t, std::uint8_t)
          -> Sonuc<std::unique_ptr<DonanimKodlayici>> {
        ++acilis;
        return std::unique_ptr<DonanimKodlayici>(
            std::make_unique<SahteDonanim>(w, h, &hata_sonra, &istekler));
      },
      satir.yazici());
  SentetikKaynak a(320, 240), b(480, 272);
  auto s1 = kare_kodla(kod, a.sonraki_kare(), 1000, 30, false);
  ASSERT_TRUE(s1.tamam());
  EXPECT_TRUE(s1->anahtar);  // yeni açılan kodlayıcıdan ilk kare anahtar istenir
  EXPECT_EQ(kodlayici_adi(kod), "sahte kodlayıcı");
  // Boyut değişince yeni donanım kodlayıcısı açılır ve yine anahtar istenir.
  auto s2 = kare_kodla(kod, b.sonraki_kare(), 1000, 30, false);
  ASSERT_TRUE(s2.tamam());
  EXPECT_TRUE(s2->anahtar);
  EXPECT_EQ(acilis, 2);
  EXPECT_EQ(istekler, (std::vector<bool>{true, true}));
  // Üçüncü kare donanımda hata verir: aynı kare OpenH264 ile kodlanır.
  auto s3 = kare_kodla(kod, b.sonraki_kare(), 1000, 30, false);
  ASSERT_TRUE(s3.tamam());
  EXPECT_TRUE(s3->anahtar);
  // The fake encoder's output is exactly 6 bytes, so anything longer must come from OpenH264. It
  // is a key picture although none was requested, because the software encoder starts with no
  // earlier picture.
  EXPECT_GT(s3->veri.size(), 6u);
  EXPECT_EQ(kodlayici_adi(kod), "OpenH264");
  // Two opening lines, one per size, and then the failure line at index 2.
  ASSERT_EQ(satir.satirlar.size(), 3u);
  EXPECT_EQ(satir.satirlar[0], "Donanım kodlayıcısı: sahte kodlayıcı");
  EXPECT_EQ(satir.satirlar[2],
            "Donanım kodlayıcısı hata verdi, OpenH264'e geçiliyor: aygıt kayboldu: 0x887A0005");
  // Bundan sonra donanım hiç denenmez.
  ASSERT_TRUE(kare_kodla(kod, b.sonraki_kare(), 1000, 30, false).tamam());
  EXPECT_EQ(acilis, 2);
}

TEST(KodlayiciTutucu, OrtamDegiskeni) {
  // Only the exact lower-case word forbids hardware: a capital letter or a trailing space does not
  // count. A null pointer, which getenv returns for an unset variable, must be accepted too.
  EXPECT_TRUE(donanim_yasak_mi("yazilim"));
  EXPECT_FALSE(donanim_yasak_mi("Yazilim"));
  EXPECT_FALSE(donanim_yasak_mi("yazilim "));
  EXPECT_FALSE(donanim_yasak_mi(""));
  EXPECT_FALSE(donanim_yasak_mi(nullptr));
}

TEST(H264Cozucu, YalnizParametreKumeleriResimVermez) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(320, 240);
  auto s = kare_kodla(kod, kaynak.sonraki_kare(), 1000, 30, true);
  ASSERT_TRUE(s.tamam());
  // İlk IDR'ye kadar olan kısım (SPS ve PPS) ayrı verilir.
  const auto& v = s->veri;
  std::size_t idr = 0;
  for (std::size_t i = 0; i + 4 < v.size(); ++i) {
    if (v[i] == 0 && v[i + 1] == 0 && v[i + 2] == 1 && (v[i + 3] & 0x1F) == 5) {
      // If the start code has four bytes, the match lies on its second zero; stepping back one
      // keeps the leading zero with the IDR part instead of leaving it at the end of the parameter
      // sets.
      idr = (i > 0 && v[i - 1] == 0) ? i - 1 : i;
      break;
    }
  }
  // Zero would mean that no IDR was found or that nothing precedes it, and the first half of the
  // test would then decode nothing.
  ASSERT_GT(idr, 0u);
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam());
  auto r = h264_coz(**coz, std::span(v).first(idr));
  ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
  EXPECT_FALSE(r->has_value());
  // This must be the same decoder: the IDR part holds no parameter sets and decodes only because
  // the earlier call stored them.
  auto r2 = h264_coz(**coz, std::span(v).subspan(idr));
  ASSERT_TRUE(r2.tamam()) << r2.hata().mesaj;
  EXPECT_TRUE(r2->has_value());
  auto bos = h264_coz(**coz, {});
  ASSERT_TRUE(bos.tamam());
  EXPECT_FALSE(bos->has_value());
}

TEST(H264Cozucu, BozukGirdiCokmez) {
  auto coz = cozucu_kur();
  ASSERT_TRUE(coz.tamam());
  // A parameter set filled with 0xFF is followed by an IDR slice that has nothing valid to refer
  // to. The slice grows by one byte per round on the same decoder; results are ignored, as only
  // surviving the input is required.
  std::vector<std::uint8_t> b = {0, 0, 0, 1, 0x67, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0x65, 1, 2, 3};
  for (int i = 0; i < 50; ++i) {
    (void)h264_coz(**coz, b);
    b.push_back(static_cast<std::uint8_t>(i * 37));
  }
}

// Yerinde çözüm: her resim ayrı bir çözücünün tam çözümüyle aynıdır; bildirilen hücreler tam
// olarak bir önceki resimden farklı olanları kapsar (farklı olup bildirilmeyen hücre yoktur).
TEST(H264Cozucu, YerindeCozumYalnizDegisenHucreleriBildirir) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  auto tam = cozucu_kur(), yerinde = cozucu_kur();
  ASSERT_TRUE(tam.tamam() && yerinde.tamam());
  SentetikKaynak kaynak(641, 361);
  std::optional<CozulmusKare> onceki;
  HucreIzi iz;
  for (int i = 0; i < 12; ++i) {
    auto s = kare_kodla(kod, kaynak.sonraki_kare(), 4000, 30, i == 0);
    ASSERT_TRUE(s.tamam());
    if (s->veri.empty()) continue;
    auto a = h264_coz(**tam, s->veri);
    // Cleared before each picture so that the cells reported below belong to this decode alone.
    iz.temizle();
    auto b = h264_coz_yerinde(**yerinde, s->veri, 641, 361, iz);
    ASSERT_TRUE(a.tamam() && b.tamam());
    ASSERT_TRUE(a->has_value() && *b);
    CozulmusKare beklenen = std::move(**a);
    resmi_kirp(beklenen, 641, 361);
    ASSERT_EQ((*b)->pikseller, beklenen.pikseller) << i;
    // The first picture has no predecessor to differ from, so the whole image must be reported as
    // changed.
    if (!onceki) {
      EXPECT_TRUE(iz.tam());
    } else {
      ASSERT_FALSE(iz.tam());
      const auto bildirilen = iz.hucreler();
      const std::uint32_t sutunlar = iz.sutun_sayisi();
      for (std::uint32_t h = 0; h < iz.hucre_sayisi(); ++h) {
        // Cells are 64 x 64 and numbered row by row. 641 x 361 gives 11 columns and 6 rows, so
        // cell 12 starts at (64, 64), and the last column is a single pixel wide, which is why the
        // loops clip at the image edge.
        const std::uint32_t x0 = (h % sutunlar) * 64, y0 = (h / sutunlar) * 64;
        bool farkli = false;
        for (std::uint32_t y = y0; y < std::min(361u, y0 + 64); ++y)
          for (std::uint32_t x = x0; x < std::min(641u, x0 + 64); ++x)
            farkli = farkli || beklenen.pikseller[y * 641 + x] != onceki->pikseller[y * 641 + x];
        if (farkli) {
          // The binary search relies on the reported cells being in ascending order. Only missed
          // cells fail here; a cell reported without a change is tolerated, and the size check
          // after the loop keeps the list from simply naming them all.
          EXPECT_TRUE(std::binary_search(bildirilen.begin(), bildirilen.end(), h)) << i << " hücre " << h;
        }
      }
      EXPECT_LT(bildirilen.size(), iz.hucre_sayisi());  // yalnız kare dolayı
    }
    // Moved last, since the comparison above still needs both the new and the previous picture.
    onceki = std::move(beklenen);
  }
}

TEST(ResmiKirp, SolUstKoseKalir) {
  CozulmusKare r;
  r.genislik = 3;
  r.yukseklik = 2;
  r.pikseller = {1, 2, 3, 4, 5, 6};
  resmi_kirp(r, 2, 1);
  EXPECT_EQ(r.pikseller, (std::vector<std::uint32_t>{1, 2}));
  r = CozulmusKare{{1, 2, 3, 4, 5, 6}, 3, 2};
  resmi_kirp(r, 2, 2);
  // In a 3-wide image the second row starts at index 3, so a 2-wide crop keeps 4 and 5 and drops 3
  // and 6.
  EXPECT_EQ(r.pikseller, (std::vector<std::uint32_t>{1, 2, 4, 5}));
  // A target larger than the image must not enlarge it; the width stays 2.
  resmi_kirp(r, 10, 10);
  EXPECT_EQ(r.genislik, 2u);
}

}  // namespace
}  // namespace kestrova

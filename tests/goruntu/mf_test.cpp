/*
 * Checks how a hardware H.264 encoder is picked and what happens when none opens. The first test
 * feeds scripted candidates to the selection function and compares the order of attempts and the
 * final name or error. The second uses the real platform encoder, so it accepts either outcome and
 * checks that the holder's log line, encoder name and first frame agree with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/mf.hpp"

namespace kestrova {
namespace {

struct AdliKodlayici final : DonanimKodlayici {
  explicit AdliKodlayici(std::string a) : a_(std::move(a)) {}
  std::string ad() const override { return a_; }
  std::uint32_t genislik() const override { return 16; }
  std::uint32_t yukseklik() const override { return 16; }
  Sonuc<std::vector<std::uint8_t>> kare_kodla(const Kare&, std::uint32_t, bool) override {
    return std::vector<std::uint8_t>{};
  }
  std::string a_;
};

// Adaylar sırayla denenir: açılan ilki döner, sonrakiler hiç denenmez; hepsi açılamazsa sonuncunun
// hatası adıyla; aday yoksa "donanım H.264 kodlayıcısı yok".
TEST(DonanimAdaylari, SirayaGoreIlkAcilanVeHatalar) {
  struct Durum {
    std::vector<bool> acilir;  // aday başına
    std::vector<std::string> denenen;
    std::string sonuc;  // açılanın adı ya da hatanın zinciri
  };
  const std::vector<std::string> adlar = {"h264_vaapi", "h264_nvenc", "h264_qsv"};
  const Durum durumlar[] = {
      {{}, {}, "donanım H.264 kodlayıcısı yok"},
      {{true, true, true}, {"h264_vaapi"}, "h264_vaapi"},
      {{false, true, true}, {"h264_vaapi", "h264_nvenc"}, "h264_nvenc"},
      {{false, false, true}, {"h264_vaapi", "h264_nvenc", "h264_qsv"}, "h264_qsv"},
      {{false, false, false},
       {"h264_vaapi", "h264_nvenc", "h264_qsv"},
       "h264_qsv açılamadı: h264_qsv için aygıt yanıt vermedi"},
      {{false}, {"h264_vaapi"}, "h264_vaapi açılamadı: h264_vaapi için aygıt yanıt vermedi"},
  };
  for (const Durum& d : durumlar) {
    std::vector<std::string> denenen;
    std::vector<DonanimAdayi> adaylar;
    // The row's length sets the number of candidates, so {false} tries h264_vaapi alone. A row may
    // not be longer than adlar.
    for (std::size_t i = 0; i < d.acilir.size(); ++i) {
      const std::string ad = adlar[i];
      const bool acilir = d.acilir[i];
      // denenen is captured by reference to record the attempts; ad and acilir are copied because
      // they end with this loop pass, before the opener runs.
      adaylar.push_back({ad, [&denenen, ad, acilir]() -> Sonuc<std::unique_ptr<DonanimKodlayici>> {
                           denenen.push_back(ad);
                           if (!acilir) return Hata(ad + " için aygıt yanıt vermedi");
                           return std::unique_ptr<DonanimKodlayici>(std::make_unique<AdliKodlayici>(ad));
                         }});
    }
    auto k = ilk_acilan_kodlayici(std::move(adaylar));
    EXPECT_EQ(denenen, d.denenen);
    // One string covers both outcomes: the opened encoder's name, or the error chain with the
    // outer message and its cause joined by ": ".
    EXPECT_EQ(k ? (*k)->ad() : k.hata().zincir(), d.sonuc);
  }
}

// Bu makinenin libavcodec'i: aygıt yoksa kodlayıcı yok denir ve tutucu OpenH264'le sürer; bir aygıt
// açılırsa adı üç adaydan biridir ve ilk karesi bir IDR resmidir.
TEST(DonanimAdaylari, PlatformKodlayicisiYaDaOpenH264) {
  // This separate attempt tells which branch to expect; the holder below opens its own encoder
  // through the same function.
  auto d = mf_kodlayici_ac(320, 240, 1000, 30);
  std::vector<std::string> satirlar;
  Kodlayici kod(true, mf_kodlayici_ac, [&](const std::string& s) { satirlar.push_back(s); });
  SentetikKaynak kaynak(320, 240);
  auto s = kare_kodla(kod, kaynak.sonraki_kare(), 1000, 30, true);
  ASSERT_TRUE(s.tamam()) << s.hata().zincir();
  // Exactly one line is required, and satirlar[0] is read in both branches.
  ASSERT_EQ(satirlar.size(), 1u);
  if (!d) {
    const std::string m = d.hata().zincir();
    const bool aygit_yok = m == "donanım H.264 kodlayıcısı yok";
    // rfind with position 0 is a prefix test; the device's own reason after the colon may vary.
    const bool acilamadi = m.rfind("h264_vaapi açılamadı: ", 0) == 0 || m.rfind("h264_nvenc açılamadı: ", 0) == 0 ||
                           m.rfind("h264_qsv açılamadı: ", 0) == 0;
    EXPECT_TRUE(aygit_yok || acilamadi) << m;
    EXPECT_EQ(satirlar[0], "Donanım kodlayıcısı açılamadı, OpenH264 kullanılıyor: " + m);
    EXPECT_EQ(kodlayici_adi(kod), "OpenH264");
  } else {
    const std::string ad = (*d)->ad();
    EXPECT_TRUE(ad == "h264_vaapi" || ad == "h264_nvenc" || ad == "h264_qsv") << ad;
    EXPECT_EQ(satirlar[0], "Donanım kodlayıcısı: " + ad);
    EXPECT_EQ(kodlayici_adi(kod), ad);
    auto b = (*d)->kare_kodla(kaynak.sonraki_kare(), 1000, true);
    ASSERT_TRUE(b.tamam()) << b.hata().zincir();
    // The encoder was opened for 320x240, so a 640x480 frame must be refused.
    EXPECT_FALSE((*d)->kare_kodla(SentetikKaynak(640, 480).sonraki_kare(), 1000, false).tamam());
  }
  EXPECT_TRUE(s->anahtar);
}

}  // namespace
}  // namespace kestrova

/*
 * Exercises display mode selection, desktop naming and the Ctrl+Alt+Del request. Mode selection is
 * tested first as plain functions over tables, then through a fake mode controller whose current
 * mode moves on as changes are accepted, so the calls there build on one another. Desktop names
 * are decoded from raw UTF-16 bytes and also read from a live X server. The last test swaps a
 * shared event hook and has to leave it empty.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "cekirdek/goruntu/masaustu.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

TEST(SanalModSec, Tablo) {
  const std::vector<Boyut> modlar = {{800, 600},   {1024, 768},  {1280, 720},
                                     {1280, 1024}, {2560, 1600}, {3840, 2160}};
  struct Durum {
    std::vector<Boyut> modlar;
    std::uint32_t W, H, gw, gh;
    std::optional<Boyut> beklenen;
  };
  // The largest mode that fits wins. 1280x960 and 1600x768 both cover 1,228,800 pixels, and the
  // wider one is expected in either list order. 3840x2160 also fits in 4000x3000, yet 2560x1600 is
  // expected, so fitting is not the only limit.
  const Durum durumlar[] = {
      {modlar, 1920, 1080, 1024, 768, Boyut{1280, 1024}},
      {modlar, 4000, 3000, 1024, 768, Boyut{2560, 1600}},
      {{{1280, 960}, {1600, 768}}, 1920, 1080, 1024, 768, Boyut{1600, 768}},
      {{{1600, 768}, {1280, 960}}, 1920, 1080, 1024, 768, Boyut{1600, 768}},
      {modlar, 800, 600, 1024, 768, std::nullopt},
      {modlar, 1920, 1080, 1280, 1024, std::nullopt},  // zaten o boyutta
      {{}, 1920, 1080, 1024, 768, std::nullopt},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(sanal_mod_sec(d.modlar, d.W, d.H, d.gw, d.gh), d.beklenen) << d.W << "x" << d.H;
  }
}

TEST(KucukModSec, Tablo) {
  const std::vector<EkranModu> modlar = {
      {640, 480, 32}, {1920, 1080, 32}, {1920, 1200, 32}, {1600, 1200, 16}, {1680, 1050, 32}};
  // 1920x1200 has more pixels, yet 1920x1080 is expected. Below, 1024x768 is left alone while
  // 1024x700 is enlarged: too little height is enough by itself.
  EXPECT_EQ(kucuk_mod_sec(modlar, {800, 600}), (Boyut{1920, 1080}));
  EXPECT_EQ(kucuk_mod_sec(modlar, {1024, 768}), std::nullopt);
  EXPECT_EQ(kucuk_mod_sec(modlar, {1024, 700}), (Boyut{1920, 1080}));
  const std::vector<EkranModu> kucukler = {{640, 480, 32}, {800, 600, 16}};
  EXPECT_EQ(kucuk_mod_sec(kucukler, {800, 600}), std::nullopt);
  // Eşit alanlı sonraki aday yerini almaz.
  const std::vector<EkranModu> esit = {{1200, 900, 24}, {900, 1200, 24}};
  EXPECT_EQ(kucuk_mod_sec(esit, {640, 480}), (Boyut{1200, 900}));
}

struct SahteModlar final : ModDenetimi {
  std::optional<EkranModu> gecerli;
  std::vector<EkranModu> liste;
  std::vector<Boyut> ayarlananlar;
  bool kabul = true;
  std::optional<EkranModu> gecerli_mod() override { return gecerli; }
  std::vector<EkranModu> modlar() override { return liste; }
  bool mod_ayarla(std::uint32_t w, std::uint32_t h) override {
    ayarlananlar.emplace_back(w, h);
    // Only an accepted change becomes the current mode, but the attempt is recorded either way.
    if (kabul) gecerli = EkranModu{w, h, 32};
    return kabul;
  }
};

TEST(ModDenetimi, KucukEkranVeCozunurluk) {
  SahteModlar m;
  m.gecerli = EkranModu{800, 600, 32};
  m.liste = {{800, 600, 32}, {1024, 768, 32}, {1920, 1080, 32}, {2560, 1440, 16}};
  EXPECT_EQ(kucuk_ekrani_buyut(m), (Boyut{1920, 1080}));
  EXPECT_EQ(kucuk_ekrani_buyut(m), std::nullopt);  // artık küçük değil
  EXPECT_EQ(cozunurlugu_degistir(m, 1200, 800), (Boyut{1024, 768}));
  EXPECT_EQ(cozunurlugu_degistir(m, 1200, 800), std::nullopt);
  m.kabul = false;
  EXPECT_EQ(cozunurlugu_degistir(m, 1920, 1080), std::nullopt);  // reddedilen değişiklik
  // Five calls left three attempts: the two that found nothing to change never reached mod_ayarla,
  // while the refused one did.
  EXPECT_EQ(m.ayarlananlar, (std::vector<Boyut>{{1920, 1080}, {1024, 768}, {1920, 1080}}));
  m.gecerli.reset();
  EXPECT_EQ(kucuk_ekrani_buyut(m), std::nullopt);
}

// Masaüstü adının tampondan çözülüşü: bayt sayısının yarısı eksi bir birim, geçersiz birimler U+FFFD.
TEST(MasaustuAdi, TampondanCozulur) {
  auto tampon = [](std::u16string_view s) {
    // The 0xee filler makes a read past the text visible. The literals convert through a pointer,
    // so the string ends before its \0 and the terminator's place in the buffer holds filler too.
    std::vector<std::uint8_t> b(256, 0xee);
    for (std::size_t i = 0; i < s.size(); ++i) {
      b[2 * i] = static_cast<std::uint8_t>(s[i]);
      b[2 * i + 1] = static_cast<std::uint8_t>(s[i] >> 8);
    }
    return b;
  };
  struct Durum {
    std::u16string icerik;
    std::size_t bayt;
    std::string ad;
  };
  // For "Winlogon", 18 bytes give 18 / 2 - 1 = 8 units; the last unit is dropped without being
  // looked at.
  const std::vector<Durum> durumlar = {
      {u"Winlogon\0", 18, "Winlogon"},
      {u"Default\0", 16, "Default"},
      {u"Çalışma\0", 16, "Çalışma"},
      {u"ab\xd800" u"c\0", 10, "ab\uFFFDc"},  // eşi olmayan vekil
      {u"a\0", 1, ""},                          // 2 bayttan az
      {u"", 0, ""},
      {u"abc", 4, "a"},                          // sayı belirler, sıfır aranmaz
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(masaustu_adini_coz(tampon(d.icerik), d.bayt), d.ad) << d.bayt;
  }
  // Tampondan büyük bayt sayısı tamponla sınırlıdır.
  EXPECT_EQ(masaustu_adini_coz(std::vector<std::uint8_t>(4, 0x41), 1000), "\u4141\u4141");
}

// Linux'ta masaüstü X ekranıdır: adı ekranın adı; boş tutamağın adı yoktur.
TEST(MasaustuAdi, XEkranininAdi) {
  EXPECT_EQ(masaustu_adi(MasaustuTutamagi{}), std::nullopt);
  test::XSunucusu x("640x480x24");
  // Without a server there is nothing to connect to, so the test is skipped rather than failed.
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(masaustu_adi(MasaustuTutamagi{d}), std::optional<std::string>(x.gosterge()));
  XCloseDisplay(d);
}

TEST(Sas, OlayVarsaOnuKullanirYoksaDogrudan) {
  std::vector<std::string> adlar;
  // The hook refers to the local adlar, so it must be replaced before this test returns.
  sas_olay_kurucusu_ayarla([&](std::string_view ad) {
    adlar.emplace_back(ad);
    return true;
  });
  EXPECT_TRUE(sas_iste());
  EXPECT_EQ(adlar, (std::vector<std::string>{"Global\\Kestrova-SAS"}));
  sas_olay_kurucusu_ayarla([](std::string_view) { return false; });
  // Olay yoksa doğrudan yol: bu platformda dizi gönderilemez, istek yalnız kaydedilir ve false döner.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(sas_iste());
  const auto cikti = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(cikti.find("Ctrl+Alt+Del istendi"), std::string::npos);
  // An empty hook leaves nothing installed for tests that run later in the same process.
  sas_olay_kurucusu_ayarla({});
  EXPECT_FALSE(girdi_masaustune_gec());
  EXPECT_TRUE(dpi_farkindaligini_ac().tamam());
}

}  // namespace
}  // namespace kestrova

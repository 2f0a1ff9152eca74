#include <gtest/gtest.h>

#include "cekirdek/goruntu/masaustu.hpp"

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
  EXPECT_EQ(m.ayarlananlar, (std::vector<Boyut>{{1920, 1080}, {1024, 768}, {1920, 1080}}));
  m.gecerli.reset();
  EXPECT_EQ(kucuk_ekrani_buyut(m), std::nullopt);
}

TEST(Sas, OlayVarsaOnuKullanirYoksaDogrudan) {
  std::vector<std::string> adlar;
  sas_olay_kurucusu_ayarla([&](std::string_view ad) {
    adlar.emplace_back(ad);
    return true;
  });
  EXPECT_TRUE(sas_iste());
  EXPECT_EQ(adlar, (std::vector<std::string>{"Global\\Kestrova-SAS"}));
  sas_olay_kurucusu_ayarla([](std::string_view) { return false; });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(sas_iste());
  const auto cikti = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(cikti.find("Ctrl+Alt+Del istendi"), std::string::npos);
  sas_olay_kurucusu_ayarla({});
  EXPECT_FALSE(girdi_masaustune_gec());
  EXPECT_TRUE(dpi_farkindaligini_ac().tamam());
}

}  // namespace
}  // namespace kestrova

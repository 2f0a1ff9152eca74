// Bağlan sayfasının yerleşimi ana pencerenin bütün karesinde (başsız, 1280 × 800 ve 900 × 700):
// alt şerit, numara kartı, liste hücresi ve kartların dikdörtgenleri sayfanın ölçülerindeki gibidir
// (sayfa orta alanın tamamını kaplar, kök pencerenin iç kenarı yoktur); dar kartta sığmayan ad kartın
// içinde "…" ile biter.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

// Adı "…/<ad>_<kimlik>" olan etkin çocuk pencere.
const ImGuiWindow* cocuk(const char* ad) {
  const std::string aranan = std::string("/") + ad + "_";
  for (const ImGuiWindow* w : GImGui->Windows) {
    const std::string_view n(w->Name);
    const auto k = n.rfind(aranan);
    if (w->Active && k != std::string_view::npos && n.find('/', k + 1) == std::string_view::npos) return w;
  }
  return nullptr;
}

struct Kutu {
  float x0, y0, x1, y1;
};

// Pencerenin çiziminde bu renkle doldurulmuş şekillerin kutuları: çizim listesinde art arda gelen
// (kenar yumuşatmasının saydam köşeleriyle birlikte) bu renkteki köşeler bir şekildir.
std::vector<Kutu> sekiller(const ImGuiWindow* w, RenkRgba renk) {
  const ImU32 r = im_renk(renk);
  const ImU32 saydam = r & ~IM_COL32_A_MASK;
  std::vector<Kutu> kutular;
  bool icinde = false;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
    if (v.col != r && v.col != saydam) {
      icinde = false;
      continue;
    }
    if (v.col != r) continue;
    if (!icinde) kutular.push_back(Kutu{v.pos.x, v.pos.y, v.pos.x, v.pos.y});
    icinde = true;
    Kutu& b = kutular.back();
    b.x0 = std::min(b.x0, v.pos.x);
    b.x1 = std::max(b.x1, v.pos.x);
    b.y0 = std::min(b.y0, v.pos.y);
    b.y1 = std::max(b.y1, v.pos.y);
  }
  return kutular;
}

TEST(BaglanYerlesimi, SayfaninOlculeriCizilenPenceredeTutar) {
  for (const auto& [gen, yuk] : {std::pair{1280.0f, 800.0f}, {900.0f, 700.0f}}) {
    SCOPED_TRACE(fmt::format("{}x{}", gen, yuk));
    kestrova::test::VeriOrtami veri;
    kestrova::test::BasliksizArayuz a{gen, yuk};
    kestrova::test::SahteArayuzPenceresi pc{a.gorunum()};
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.hizmet_kurulu_mu = [] { return true; };
    auto ur = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(ur) << ur.hata().mesaj;
    Uygulama& u = **ur;
    u.kendi_numarasi = 482915307;
    u.son_baglantilar = {
        SonBaglanti{"482 615 903", "KADIKÖY-MAĞAZA-KASA-BİLGİSAYARI-01", 482615903, 0, KayitTuru::Kestrova},
        SonBaglanti{"10.7.1.10", "KDK-POS", std::nullopt, 0, KayitTuru::Rdp},
        SonBaglanti{"300 006 001", "Depo", 300006001, 0, KayitTuru::Kestrova},
        SonBaglanti{"300 006 002", "Ofis", 300006002, 0, KayitTuru::Kestrova}};
    for (int i = 0; i < 3; ++i)
      a.ham_kare([&] {
        pc.kare_basi();
        kare_guncelle(u, pc);
      });
    const Palet p = palet_yap(false);

    const float ust = UST_CUBUK_YUKSEKLIGI;
    const float h = yuk - ust;  // sayfanın yüksekliği
    const float alt_h = h < 560 ? 150 : 178;
    const ImGuiWindow* alt = cocuk("baglan-alt");
    const ImGuiWindow* orta = cocuk("baglan-orta");
    const ImGuiWindow* numara = cocuk("numara-karti");
    const ImGuiWindow* liste = cocuk("baglan-listeleri");
    ASSERT_TRUE(alt && orta && numara && liste);
    // Orta alan: sayfanın solundan sağına, üst çubuğun altından alt şeride.
    EXPECT_EQ(orta->Pos.x, 0);
    EXPECT_EQ(orta->Pos.y, ust);
    EXPECT_EQ(orta->Size.x, gen);
    EXPECT_EQ(orta->Size.y, h - alt_h);
    // Alt şerit: tam genişlik, tam yükseklik, pencerenin dibinde.
    EXPECT_EQ(alt->Pos.x, 0);
    EXPECT_EQ(alt->Pos.y, yuk - alt_h);
    EXPECT_EQ(alt->Size.x, gen);
    EXPECT_EQ(alt->Size.y, alt_h);
    // Numara kartı: iç kenar solda 36, üstte 0; genişlik min(0,45 W, 390), yükseklik şerit − 28.
    const float w = gen - 72;
    const float kart_w = std::min(0.45f * w, 390.0f);
    EXPECT_EQ(numara->Pos.x, 36);
    EXPECT_EQ(numara->Pos.y, yuk - alt_h);
    EXPECT_NEAR(numara->Size.x, kart_w, 1);
    EXPECT_EQ(numara->Size.y, alt_h - 28);
    // Liste hücresi: kartın 22 sağında, kalan genişlik.
    EXPECT_NEAR(liste->Pos.x, 36 + kart_w + 22, 1);
    EXPECT_EQ(liste->Pos.y, yuk - alt_h);
    EXPECT_NEAR(liste->Size.x, w - kart_w - 22, 1);
    EXPECT_NEAR(liste->Pos.x + liste->Size.x, gen - 36, 1);
    // Dört kart: genişlik (A − 36) / 4, aralarında 12; hepsi hücrenin içinde.
    // Kartlar: hücrenin içindeki, kart zemini renginde doldurulmuş geniş şekiller.
    std::vector<Kutu> kartlar;
    for (const Kutu& k : sekiller(liste, p[1]))
      if (k.x1 - k.x0 > 60 && k.y0 > liste->Pos.y + 1) kartlar.push_back(k);
    ASSERT_EQ(kartlar.size(), 4u) << [&] {
      std::string s;
      for (const Kutu& k : kartlar) s += fmt::format("({},{})-({},{}) ", k.x0, k.y0, k.x1, k.y1);
      return s;
    }();
    const float a_gen = liste->Size.x;
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(kartlar[i].x1 - kartlar[i].x0, (a_gen - 36) / 4, 1);
      if (i) {
        EXPECT_NEAR(kartlar[i].x0 - kartlar[i - 1].x1, 12, 1);
      }
      const float kart_h = kartlar[i].y1 - kartlar[i].y0;
      EXPECT_GE(kart_h, 84);
      EXPECT_LE(kart_h, 112);
      EXPECT_LE(kartlar[i].y1, liste->Pos.y + liste->Size.y + 0.5f);
    }
    EXPECT_NEAR(kartlar[0].x0, liste->Pos.x, 0.5f);
    EXPECT_NEAR(kartlar[3].x1, liste->Pos.x + a_gen - 0, 1);
    // Adların yazısı (palet 6) kartının 16 pt iç kenarını aşmaz.
    for (const Kutu& ad : sekiller(liste, p[6])) {
      const auto kart = std::find_if(kartlar.begin(), kartlar.end(),
                                     [&](const Kutu& k) { return ad.x0 >= k.x0 && ad.x0 <= k.x1; });
      ASSERT_NE(kart, kartlar.end());
      EXPECT_LE(ad.x1, kart->x1 - 16 + 0.5f);
    }
  }
}

TEST(BaglanYerlesimi, SigmayanMetinUcNoktaylaBiter) {
  // Her karakter 10 birim, "…" 10 birim.
  const auto olc = [](std::string_view m) { return static_cast<float>(utf8_coz(m).size()) * 10; };
  struct Durum {
    std::string metin;
    float genislik;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"KASA-01", 70, "KASA-01"},
      {"KASA-01", 69, "KASA-…"},
      {"Kadıköy Mağaza", 70, "Kadıkö…"},
      {"Kadıköy Mağaza", 90, "Kadıköy…"},  // "…" önündeki boşluk atılır
      {"ĞÜŞİÖÇ", 35, "ĞÜ…"},
      {"abc", 5, "…"},
      {"", 0, ""},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(sigdir(d.metin, d.genislik, olc), d.beklenen) << d.metin << " " << d.genislik;
}

}  // namespace
}  // namespace kestrova::ana

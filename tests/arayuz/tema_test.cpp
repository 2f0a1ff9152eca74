// Tema: `tema.txt`'nin okunuşu ve yazılışı, paletin iki satırı, görünümün değerleri, sistem
// teması, yazı atlası (üç aile, Türkçe harfler) ve görünümün ImGui'ye uygulanışı.
#include "kestrova/arayuz/tema.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::BasliksizArayuz;
using test::GeciciDizin;
using test::OrtamDegiskeni;

// Matching is exact once the white space at both ends, CR and LF included, is trimmed: "  acik
// \r\n" gives Acik, but "Koyu" with a capital, "açık" with Turkish letters and two words on one
// line fall back to Sistem, as does empty text.
TEST(Tema, DosyaMetniTercihe) {
  struct Durum {
    const char* metin;
    TemaTercihi beklenen;
  };
  const Durum durumlar[] = {
      {"koyu", TemaTercihi::Koyu},    {"koyu\n", TemaTercihi::Koyu},    {"  acik \r\n", TemaTercihi::Acik},
      {"Koyu", TemaTercihi::Sistem},  {"sistem", TemaTercihi::Sistem},  {"", TemaTercihi::Sistem},
      {"açık", TemaTercihi::Sistem},  {"koyu acik", TemaTercihi::Sistem},
  };
  for (const auto& d : durumlar) EXPECT_EQ(tema_coz(d.metin), d.beklenen) << '"' << d.metin << '"';
  for (TemaTercihi t : {TemaTercihi::Koyu, TemaTercihi::Acik, TemaTercihi::Sistem})
    EXPECT_EQ(tema_coz(tema_metni(t)), t);
}

class TemaDosyasi : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: dizin has to exist before veri points
  // LOCALAPPDATA at it, so swapping the two would use a path that is not built yet.
  GeciciDizin dizin;
  OrtamDegiskeni veri{"LOCALAPPDATA", dizin.yol().string()};
};

TEST_F(TemaDosyasi, YoksaSistemYazilincaSatirSonsuzSozcuk) {
  EXPECT_EQ(temayi_oku(), TemaTercihi::Sistem);
  temayi_yaz(TemaTercihi::Koyu);
  // The whole file is compared, so a newline after the word would fail here although tema_coz
  // would accept it.
  EXPECT_EQ(*metin_dosyasi_oku(tema_yolu()), "koyu");
  EXPECT_EQ(temayi_oku(), TemaTercihi::Koyu);
  temayi_yaz(TemaTercihi::Sistem);
  EXPECT_EQ(*metin_dosyasi_oku(tema_yolu()), "sistem");
}

TEST_F(TemaDosyasi, YazilamayanDosyaGorunumuYineDegistirir) {
  // tema.txt'nin yerinde bir klasör: dosya yazılamaz, bağlamın tercihi yine değişir.
  std::filesystem::create_directories(tema_yolu() / "engel");
  BasliksizArayuz a;
  temayi_kaydet(a.gorunum(), TemaTercihi::Koyu);
  EXPECT_EQ(a.gorunum().tercih, TemaTercihi::Koyu);
  EXPECT_TRUE(a.gorunum().kare_basi());
}

TEST(Tema, PaletSatirlari) {
  const Palet a = palet_yap(false);
  const Palet k = palet_yap(true);
  EXPECT_FALSE(a.koyu);
  EXPECT_TRUE(k.koyu);
  // Sıra numarasıyla erişim tablonun sırasını izler: birkaç satır iki görünümde.
  struct Satir {
    std::size_t sira;
    std::uint32_t acik, koyu;
  };
  // Columns are index, light and dark. Row 9, for instance, is 0x2F54EB in light and 0x5B74FF in
  // dark, while row 21 has one value for both.
  const Satir satirlar[] = {{0, 0xFFFFFF, 0x0B1020}, {1, 0xFFFFFF, 0x141B2D}, {4, 0xE4E7EE, 0x242D45},
                            {6, 0x0F1424, 0xF1F3F9}, {8, 0x6B7285, 0x8F98AE}, {9, 0x2F54EB, 0x5B74FF},
                            {11, 0x16A34A, 0x3DDC97}, {13, 0xC9281C, 0xFF6B5E}, {15, 0xFFFFFF, 0x121828},
                            {18, 0x2F54EB, 0x9DB0FF}, {21, 0xA9B3D6, 0xA9B3D6}, {22, 0x15803D, 0x3DDC97}};
  for (const auto& s : satirlar) {
    EXPECT_EQ(a[s.sira], onaltilik(s.acik)) << s.sira;
    EXPECT_EQ(k[s.sira], onaltilik(s.koyu)) << s.sira;
  }
  // Addresses are compared, not colours: operator[] must hand back the named member itself. A
  // colour inserted before vurgu would move it away from index 9 and fail here.
  EXPECT_EQ(&k[9], &k.vurgu);
  EXPECT_EQ(&k[22], &k.basari_koyu);
}

TEST(Tema, CarpmaOncarpimliKanallarla) {
  // Koyu vurgu %60: önçarpımlı (55, 70, 153, 153); düz renk aynı tonda, saydamlık 153.
  const RenkRgba r = carp(onaltilik(0x5B74FF), 0.6f);
  // The channels work out as 0x5B = 91 × 0.6 = 54.6, 0x74 = 116 × 0.6 = 69.6 and 255 × 0.6 = 153.
  // The straight colour may be rounded, say to red 92, and 92 × 153 / 255 = 55.2 still lies within
  // the half step allowed.
  EXPECT_EQ(r.a, 153);
  EXPECT_NEAR(r.r * r.a / 255.0, 55, 0.5);
  EXPECT_NEAR(r.g * r.a / 255.0, 70, 0.5);
  EXPECT_NEAR(r.b * r.a / 255.0, 153, 0.5);
  // Şeridin halesi: %18.
  EXPECT_EQ(carp(onaltilik(0x3DDC97), 0.18f).a, 46);
  // Factor 0 clears the colour channels as well as alpha, so the result equals plain zero and not
  // a transparent green.
  EXPECT_EQ(carp(onaltilik(0x3DDC97), 0.0f), (RenkRgba{0, 0, 0, 0}));
}

TEST(Tema, GorunumDegerleri) {
  for (bool koyu : {false, true}) {
    const Palet p = palet_yap(koyu);
    const GorunumDegerleri g = gorunum_degerleri(p);
    EXPECT_EQ(g.yazi, p.yazi);
    EXPECT_EQ(g.etkin_olmayan_zemin, p.yuzey);
    EXPECT_EQ(g.ustunde_zemin, p.yuzey_ust);
    EXPECT_EQ(g.ustunde_kenar, carp(p.vurgu, 0.6f));
    EXPECT_EQ(g.basili_zemin, p.vurgu_zemin);
    EXPECT_EQ(g.secim_zemin, carp(p.vurgu, 0.35f));
    EXPECT_EQ(g.golge.a, koyu ? 140 : 40);
    EXPECT_EQ(g.giris_zemin, p.giris_zemin);
    EXPECT_EQ(g.pencere_dolgu, p.yuzey);
    EXPECT_EQ(g.panel_dolgu, p.zemin);
    EXPECT_EQ(g.kose, 7);
  }
}

TEST(Tema, EtiketRenkleri) {
  EXPECT_EQ(etiket_renkleri(Renk::Mavi, false).yazi, onaltilik(0x1F4FD1));
  EXPECT_EQ(etiket_renkleri(Renk::Mavi, false).zemin, onaltilik(0xE5ECFF));
  EXPECT_EQ(etiket_renkleri(Renk::Gri, true).yazi, onaltilik(0xB4BBCA));
  EXPECT_EQ(etiket_renkleri(Renk::Kirmizi, true).zemin, onaltilik(0x33191A));
}

TEST(Tema, SistemTercihiSaglayiciyiIzler) {
  EXPECT_FALSE(koyu_mu(TemaTercihi::Sistem));  // sağlayıcı yok: açık
  bool koyu = true;
  // The lambda holds koyu by reference, so flipping the variable below acts as a change of the
  // system theme; the next kare_basi has to ask the provider again.
  sistem_temasi_saglayicisini_kur([&] { return koyu; });
  BasliksizArayuz a;
  a.gorunum().tercih = TemaTercihi::Sistem;
  EXPECT_TRUE(a.gorunum().kare_basi());
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, a.gorunum().koyu.Colors[ImGuiCol_Text].x);
  koyu = false;
  EXPECT_FALSE(a.gorunum().kare_basi());
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, a.gorunum().acik.Colors[ImGuiCol_WindowBg].x);
  // The provider is not tied to this test, and the lambda refers to a local; an empty function
  // takes it out before koyu goes away.
  sistem_temasi_saglayicisini_kur({});
}

TEST(Tema, GorunumImGuiye) {
  BasliksizArayuz a;
  const ImGuiStyle& s = a.gorunum().koyu;
  EXPECT_EQ(s.ItemSpacing.x, 8);
  EXPECT_EQ(s.ItemSpacing.y, 8);
  EXPECT_EQ(s.FramePadding.x, 12);
  EXPECT_EQ(s.FramePadding.y, 6);
  EXPECT_EQ(s.FrameRounding, 7);
  EXPECT_EQ(s.FrameBorderSize, 1);
  EXPECT_EQ(s.WindowBorderSize, 1);
  const ImVec4 yazi = s.Colors[ImGuiCol_Text];
  // ImGui keeps channels as 0 to 1, hence the × 255. The red expected here is that of 0xF1F3F9,
  // row 6 of the palette test.
  EXPECT_NEAR(yazi.x * 255, 0xF1, 0.01);
  EXPECT_NEAR(a.gorunum().acik.Colors[ImGuiCol_FrameBg].x * 255, 0xFF, 0.01);  // giriş zemini
  EXPECT_NEAR(s.Colors[ImGuiCol_PopupBg].z * 255, 0x2D, 0.01);               // pencere dolgusu yuzey
}

TEST(Tema, YaziAtlasiUcAileVeTurkceHarfler) {
  BasliksizArayuz a;
  ImGuiIO& io = ImGui::GetIO();
  ASSERT_TRUE(io.Fonts->IsBuilt());
  for (YaziAilesi aile : {YaziAilesi::Orantili, YaziAilesi::Kalin, YaziAilesi::EsAralikli}) {
    for (float boy : yazi_boylari(aile)) {
      const Yazi y = yazi_sec(aile, boy);
      ASSERT_NE(y.font, nullptr);
      EXPECT_FLOAT_EQ(y.font->FontSize, boy);
      // The lookup without fallback returns null for a missing letter; the usual one would return
      // the substitute glyph and hide the gap.
      for (ImWchar c : {u'ı', u'ş', u'ğ', u'İ', u'Ç', u'ö', u'…', u'·', u'↑', u'↓', u'●', u'↵', u'×', u'—'})
        EXPECT_NE(y.font->FindGlyphNoFallback(c), nullptr) << static_cast<int>(c) << " @" << boy;
    }
  }
  // Gözetimsiz erişim penceresinin ipucundaki "⋯ ›" düz yazıda.
  for (float boy : yazi_boylari(YaziAilesi::Orantili)) {
    for (ImWchar c : {u'⋯', u'›'}) EXPECT_NE(orantili_yazi(boy).font->FindGlyphNoFallback(c), nullptr) << boy;
  }
  // Öntanımlı yazı orantılı 13.5; kalın aile ayrı bir yazı tipi (aynı boyda daha geniş).
  EXPECT_EQ(io.FontDefault, orantili_yazi(13.5f).font);
  EXPECT_GT(yazi_olcusu(kalin_yazi(14), "Bağlantı").x, yazi_olcusu(orantili_yazi(14), "Bağlantı").x);
  // Eş aralıklı ailede harflerin genişliği eşittir.
  EXPECT_FLOAT_EQ(yazi_olcusu(esaralikli_yazi(22), "iiii").x, yazi_olcusu(esaralikli_yazi(22), "WWWW").x);
  // Atlasta olmayan bir boy en yakın boydan ölçeklenir.
  const Yazi y = kalin_yazi(15.2f);
  EXPECT_FLOAT_EQ(y.font->FontSize, 15);
  // The font of size 15 is stretched by 15.2 / 15 = 1.0133. Without scaling the ratio would be 1,
  // a miss of 0.0133 against the 0.001 allowed.
  EXPECT_NEAR(yazi_olcusu(y, "Kestrova").x / yazi_olcusu(kalin_yazi(15), "Kestrova").x, 15.2 / 15, 1e-3);
}

TEST(Tema, YaziKapsamiBoyuUygular) {
  BasliksizArayuz a;
  a.kare([] {
    {
      // The scope object sets the font when built and puts the former one back when its block
      // ends, so the braces decide what the size checks see: 38, 12, 38, then the default 13.5.
      YaziKapsami k(kalin_yazi(38));
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 38);
      {
        YaziKapsami k2(orantili_yazi(12));
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12);
      }
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 38);
    }
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.5f);
  });
}

}  // namespace
}  // namespace kestrova

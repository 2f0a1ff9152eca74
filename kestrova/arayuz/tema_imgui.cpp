/*
 * Builds the ImGui side of the theme: a font atlas from the embedded font data, plus one light and
 * one dark style from the palettes. pencereyi_temalandir prepares all of this for a window, after
 * which kare_basi copies one of the two ready styles into ImGui, so a theme change only has to
 * alter tercih. Atlas fonts carry a "family@size" name, and yazi_sec searches those names for the
 * nearest size. YaziKapsami and yazi_olcusu then use the font found at the exact size requested.
 * An ImGui context must be current before fonts are loaded or looked up.
 */
#include "kestrova/arayuz/tema_imgui.hpp"

#include <imgui_freetype.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"

namespace kestrova {

namespace {

// Türkçe metinler için karakter aralıkları: Latin-1, Latin Genişletilmiş-A, tireler ve tırnaklar,
// üç nokta, oklar (↑↓↵) ve dolu daire (●).
constexpr ImWchar TURKCE_ARALIKLAR[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2013, 0x2026, 0x2191, 0x2191,
                                        0x2193, 0x2193, 0x21B5, 0x21B5, 0x25CF, 0x25CF, 0};

const char* aile_adi(YaziAilesi a) {
  switch (a) {
    case YaziAilesi::Orantili: return "geist";
    case YaziAilesi::Kalin: return "geist-kalin";
    case YaziAilesi::EsAralikli: break;
  }
  return "geist-mono";
}

std::span<const unsigned char> aile_verisi(YaziAilesi a) {
  switch (a) {
    case YaziAilesi::Orantili: return gomulu_yazi_tipi();
    case YaziAilesi::Kalin: return gomulu_kalin_yazi();
    case YaziAilesi::EsAralikli: break;
  }
  return gomulu_esaralikli_yazi();
}

// Atlastaki yazının adı "<aile>@<boy>"; boy onda birlik hassasiyetle.
void yazi_adi(char (&ad)[40], YaziAilesi a, float boy) {
  std::snprintf(ad, sizeof(ad), "%s@%.1f", aile_adi(a), static_cast<double>(boy));
}

bool aileden_mi(const ImFont* f, YaziAilesi a) {
  if (!f || !f->ConfigData) return false;
  const char* ad = f->ConfigData->Name;
  const char* aile = aile_adi(a);
  const std::size_t n = std::strlen(aile);
  return std::strncmp(ad, aile, n) == 0 && ad[n] == '@';
}

void stili_kur(ImGuiStyle& s, const Palet& p) {
  const GorunumDegerleri g = gorunum_degerleri(p);
  // Starts from ImGui's defaults so that a second call leaves nothing behind from the first; the
  // StyleColors calls below fill in colours only, not sizes or roundings.
  s = ImGuiStyle();
  if (p.koyu) {
    ImGui::StyleColorsDark(&s);
  } else {
    ImGui::StyleColorsLight(&s);
  }
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = im_renk4(g.yazi);
  c[ImGuiCol_TextDisabled] = im_renk4(p.yazi_soluk);
  c[ImGuiCol_Border] = im_renk4(g.durgun_kenar);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Button] = im_renk4(g.etkin_olmayan_zemin);
  c[ImGuiCol_ButtonHovered] = im_renk4(g.ustunde_zemin);
  c[ImGuiCol_ButtonActive] = im_renk4(g.basili_zemin);
  c[ImGuiCol_FrameBg] = im_renk4(g.giris_zemin);
  c[ImGuiCol_FrameBgHovered] = im_renk4(g.ustunde_zemin);
  c[ImGuiCol_FrameBgActive] = im_renk4(g.basili_zemin);
  c[ImGuiCol_Header] = im_renk4(g.secim_zemin);
  c[ImGuiCol_HeaderHovered] = im_renk4(g.ustunde_zemin);
  c[ImGuiCol_HeaderActive] = im_renk4(g.basili_zemin);
  c[ImGuiCol_TextSelectedBg] = im_renk4(g.secim_zemin);
  c[ImGuiCol_CheckMark] = im_renk4(p.vurgu);
  c[ImGuiCol_SliderGrab] = im_renk4(p.vurgu);
  c[ImGuiCol_SliderGrabActive] = im_renk4(p.vurgu);
  c[ImGuiCol_NavHighlight] = im_renk4(p.vurgu);
  c[ImGuiCol_WindowBg] = im_renk4(g.panel_dolgu);
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = im_renk4(g.pencere_dolgu);
  c[ImGuiCol_Separator] = im_renk4(p.cizgi);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = im_renk4(p.kenar);
  c[ImGuiCol_ScrollbarGrabHovered] = im_renk4(p.pasif);
  c[ImGuiCol_ScrollbarGrabActive] = im_renk4(p.yazi_soluk);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, p.koyu ? 0.55f : 0.35f);

  s.FrameBorderSize = 1;
  s.FrameRounding = g.kose;
  s.GrabRounding = g.kose;
  s.PopupRounding = g.kose;
  s.ChildRounding = g.kose;
  s.TabRounding = g.kose;
  s.WindowBorderSize = 1;
  s.PopupBorderSize = 1;
  s.WindowRounding = 0;
  s.ItemSpacing = ImVec2(g.aralik_x, g.aralik_y);
  s.FramePadding = ImVec2(g.dugme_ic_x, g.dugme_ic_y);
  s.AntiAliasedLines = true;
  s.AntiAliasedFill = true;
}

}  // namespace

// Overwrites the whole ImGui style, so direct edits to it last only until the next call. The
// returned value follows tercih even when the styles are not built yet.
bool ArayuzGorunumu::kare_basi() {
  const bool koyu_var = koyu_mu(tercih);
  if (kurulu) ImGui::GetStyle() = koyu_var ? koyu : acik;
  return koyu_var;
}

void yazilari_kur(ImGuiIO& io) {
  ImFontAtlas& atlas = *io.Fonts;
  // Clearing destroys the fonts already in the atlas, so ImFont pointers and Yazi values taken
  // earlier must not be used after this.
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ImFont* varsayilan = nullptr;
  for (YaziAilesi aile : {YaziAilesi::Orantili, YaziAilesi::Kalin, YaziAilesi::EsAralikli}) {
    const auto veri = aile_verisi(aile);
    for (float boy : yazi_boylari(aile)) {
      ImFontConfig ayar;
      // Veri programın içindedir; atlas sahiplenmez, kopyalamaz.
      ayar.FontDataOwnedByAtlas = false;
      ayar.OversampleH = 1;
      ayar.OversampleV = 1;
      yazi_adi(ayar.Name, aile, boy);
      ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(veri.data()), static_cast<int>(veri.size()),
                                             boy, &ayar, TURKCE_ARALIKLAR);
      // Exact comparison works because 13.5 has an exact binary form. If the size list lacks it,
      // FontDefault stays null and ImGui falls back to the first font in the atlas.
      if (aile == YaziAilesi::Orantili && boy == 13.5f) varsayilan = f;
    }
  }
  io.FontDefault = varsayilan;
}

void gorunumu_uygula(ArayuzGorunumu& g) {
  stili_kur(g.acik, palet_yap(false));
  stili_kur(g.koyu, palet_yap(true));
  g.kurulu = true;
}

void pencereyi_temalandir(Pencere& p, std::optional<TemaTercihi> tercih) {
  yazilari_kur(ImGui::GetIO());
  gorunumu_uygula(p.gorunum());
  p.gorunum().tercih = tercih ? *tercih : temayi_oku();
}

void temayi_kaydet(ArayuzGorunumu& g, TemaTercihi t) {
  temayi_yaz(t);
  g.tercih = t;
}

Yazi yazi_sec(YaziAilesi aile, float boy) {
  ImFont* en_iyi = nullptr;
  float fark = 1e9f;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  for (ImFont* f : atlas->Fonts) {
    if (!aileden_mi(f, aile)) continue;
    const float d = std::fabs(f->FontSize - boy);
    // Strictly smaller, so on a tie the font added to the atlas first wins. The result keeps the
    // requested size, not the atlas size.
    if (d < fark) {
      fark = d;
      en_iyi = f;
    }
  }
  if (!en_iyi) en_iyi = ImGui::GetFont();
  return Yazi{en_iyi, boy};
}

YaziKapsami::YaziKapsami(Yazi y) {
  if (!y.font) return;
  // Atlastaki boydan farklı bir boy istenmişse yazı o boya ölçeklenir; ölçek yalnız itilirken
  // okunur, hemen geri alınır.
  const float eski = y.font->Scale;
  // A request for 12.5 from a 10-pixel atlas font gives a scale of 1.25. The font object is
  // shared, so a scale left in place would leak into other uses of it.
  y.font->Scale = y.font->FontSize > 0 ? y.boy / y.font->FontSize : 1.0f;
  ImGui::PushFont(y.font);
  y.font->Scale = eski;
  itildi_ = true;
}

YaziKapsami::~YaziKapsami() {
  if (itildi_) ImGui::PopFont();
}

ImVec2 yazi_olcusu(Yazi y, const char* metin, const char* son) {
  ImFont* f = y.font ? y.font : ImGui::GetFont();
  // The wrap width of 0 turns wrapping off and the huge maximum width prevents cutting. A null son
  // measures up to the terminating zero.
  return f->CalcTextSizeA(y.boy, 1e9f, 0.0f, metin, son);
}

}  // namespace kestrova

/*
 * Draws the small editing controls of the address book windows and writes the user's changes
 * straight into the values passed in by reference. Chips, type cards and colour circles are
 * invisible buttons with their look painted on top through the draw list. Where a click would
 * change data that the running loop still draws from, it is remembered and applied after the loop.
 * Rows push their index as ImGui ID, because the widget names inside them repeat. The rules for
 * what a click changes come from the model functions, such as `tur_sec` and `cipe_tiklandi`.
 */
#include "kestrova/sayfalar/duzenleyici_parcalari.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"

namespace kestrova::ana {

namespace {

// Dar kutu: genişlik ve 8 × 5 iç kenar.
void dar_kutu(const char* kimlik, const char* ipucu, std::string& deger, float genislik) {
  // The text box must remain the last item submitted here: the tag editor asks ImGui about the
  // last item right after this call to detect Enter.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 5));
  ImGui::SetNextItemWidth(genislik);
  ImGui::InputTextWithHint(kimlik, ipucu, &deger);
  ImGui::PopStyleVar();
}

// Etiket renginde tıklanabilir çip (yükseklik 24, köşe 12); tıklandıysa true.
bool renkli_cip(const Palet& p, const char* metin, Renk renk, const char* ipucu) {
  const EtiketRenkleri r = etiket_renkleri(renk, p.koyu);
  const Yazi y = kalin_yazi(11.5f);
  const ImVec2 olcu = yazi_olcusu(y, metin);
  // The 20 px are 10 px of padding on each side of the text. The tag editor adds the same 20 when
  // it decides on wrapping, so the two must change together.
  const ImVec2 boyut(olcu.x + 20, 24);
  const bool tik = ImGui::InvisibleButton(metin, boyut);
  const ImVec2 a = ImGui::GetItemRectMin();
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(a, ImVec2(a.x + boyut.x, a.y + boyut.y), im_renk(r.zemin), 12);
  if (ImGui::IsItemHovered()) {
    c->AddRect(a, ImVec2(a.x + boyut.x, a.y + boyut.y), im_renk(carp(r.yazi, 0.6f)), 12);
    if (ipucu) ImGui::SetTooltip("%s", ipucu);
  }
  c->AddText(y.font, y.boy, ImVec2(a.x + 10, a.y + (boyut.y - olcu.y) / 2), im_renk(r.yazi), metin);
  return tik;
}

}  // namespace

// The 16 subtracted from the width is two gaps of 8 px between three cards: 400 px gives cards of
// 128.
void tur_secici(const Palet& p, pencereler::Kayit& k) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  // Kendini boyutlayan pencerenin ilk karesinde genişlik henüz yoktur: kartlar yine çizilebilsin.
  const float w = std::max(24.0f, (ImGui::GetContentRegionAvail().x - 16) / 3);
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The click is held until all cards are drawn, so they all compare themselves with the same
  // `k.tur` during the frame.
  std::optional<KayitTuru> secilen;
  int sira = 0;
  for (const TurKarti& kart : tur_kartlari()) {
    if (sira > 0) ImGui::SameLine();
    ImGui::PushID(sira++);
    if (ImGui::InvisibleButton("tur", ImVec2(w, 52))) secilen = kart.tur;
    ImGui::PopID();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b(a.x + w, a.y + 52);
    const bool secili = k.tur == kart.tur;
    c->AddRectFilled(a, b, im_renk(secili ? p[10] : p[1]), 10);
    c->AddRect(a, b, im_renk(secili ? p[9] : p[4]), 10, 0, secili ? 1.5f : 1.0f);
    const Yazi bas = kalin_yazi(13), alt = orantili_yazi(11.5f);
    // Subtracting half the font size centres the two lines on 18 and 36 px below the card's top.
    c->AddText(bas.font, bas.boy, ImVec2(a.x + 12, a.y + 18 - bas.boy / 2), im_renk(p[6]), kart.baslik);
    c->AddText(alt.font, alt.boy, ImVec2(a.x + 12, a.y + 36 - alt.boy / 2), im_renk(p[8]), kart.alt);
  }
  ImGui::PopStyleVar();
  if (secilen) tur_sec(k, *secilen);
}

void kayit_etiket_duzenleyici(const Palet& p, std::vector<std::string>& etiketler, std::string& yeni_etiket,
                              std::span<const Etiket> firma) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  // The right limit is taken in screen coordinates before anything is placed, as the cursor moves
  // with each chip.
  const float sag = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const ImGuiStyle& st = ImGui::GetStyle();
  // A copy, because the vector returned by `etiket_cipleri` lives only as long as the loop, while
  // the click is applied after it.
  std::optional<EtiketCipi> tiklanan;
  bool ilk = true;
  // Bir sonraki öğe satıra sığıyorsa yanına, sığmıyorsa alt satıra.
  auto yerlestir = [&](float genislik) {
    // SameLine first moves the cursor to where the item would go, then the fit is tested: at x =
    // 220 with a limit of 300, a 100 px item would end at 320 and drops to the next line. The
    // first item is placed without a test, even if it is too wide.
    if (!ilk) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + genislik > sag) ImGui::NewLine();
    }
    ilk = false;
  };
  int sira = 0;
  for (const EtiketCipi& cip : etiket_cipleri(etiketler, firma)) {
    yerlestir(yazi_olcusu(kalin_yazi(11.5f), cip.metin.c_str()).x + 20 + st.ItemSpacing.x);
    ImGui::PushID(sira++);
    if (renkli_cip(p, cip.metin.c_str(), cip.renk, cip.kayitta ? "Çıkar" : nullptr)) tiklanan = cip;
    ImGui::PopID();
  }
  yerlestir(140);
  dar_kutu("##yeni-etiket", "Yeni etiket…", yeni_etiket, 140);
  // A single-line box loses focus on Enter, but also on a click elsewhere; the key check separates
  // the two, so merely leaving the box adds no tag.
  const bool enter = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  ImGui::PopStyleVar();
  if (tiklanan) cipe_tiklandi(etiketler, *tiklanan);
  if (enter) yeni_etiketi_ekle(etiketler, yeni_etiket);
}

void renk_secici(bool koyu, Renk& renk) {
  ImDrawList* c = ImGui::GetWindowDrawList();
  // Relies on `Renk` having its six colours at the values 0 to 5. Each circle starts with
  // SameLine, so the caller must already have placed an item on the row.
  for (int i = 0; i < 6; ++i) {
    const Renk r = static_cast<Renk>(i);
    ImGui::SameLine();
    ImGui::PushID(i);
    // The choice is stored before the ring test below, so the clicked circle gets its ring in the
    // same frame.
    if (ImGui::InvisibleButton("renk", ImVec2(18, 18))) renk = r;
    ImGui::PopID();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 m(a.x + 9, a.y + 9);
    const ImU32 deger = im_renk(renk_degeri(r, koyu));
    c->AddCircleFilled(m, 7, deger);
    if (renk == r) c->AddCircle(m, 9, deger, 0, 1.5f);
  }
}

void etiket_satiri(const Palet& p, Etiket& etiket, std::optional<std::size_t>& silinecek, std::size_t sira) {
  ImGui::PushID(static_cast<int>(sira));
  dar_kutu("##etiket-ad", "", etiket.ad, 160);
  renk_secici(p.koyu, etiket.renk);
  ImGui::SameLine();
  // Only the index is noted; erasing here would invalidate `etiket` and the caller's loop over the
  // tags.
  if (yazi_dugmesi(p[8], "Sil")) silinecek = sira;
  ImGui::PopID();
}

void yeni_etiket_satiri(const Palet& p, pencereler::Etiketler& e) {
  ImGui::PushID("yeni-etiket");
  dar_kutu("##yeni-ad", "Yeni etiket", e.yeni_ad, 160);
  renk_secici(p.koyu, e.yeni_renk);
  ImGui::SameLine();
  // Evaluated after the text box, so the button follows what was typed in this same frame.
  ImGui::BeginDisabled(!etiket_eklenebilir(e.yeni_ad));
  if (kucuk_dugme(p, "Ekle")) etiket_ekle(e);
  ImGui::EndDisabled();
  ImGui::PopID();
}

void kisi_listesi(std::vector<SubeKisisiSecimi>& kisiler) {
  int sira = 0;
  for (SubeKisisiSecimi& k : kisiler) {
    ImGui::PushID(sira++);
    if (k.ben) {
      // The box for the signed-in user is bound to a local that is always true, so it shows as
      // ticked whatever `k.secili` holds, and that field is left untouched.
      bool isaretli = true;
      ImGui::BeginDisabled();
      ImGui::Checkbox(fmt::format("{} (siz)", k.ad).c_str(), &isaretli);
      ImGui::EndDisabled();
    } else {
      ImGui::Checkbox(k.ad.c_str(), &k.secili);
    }
    ImGui::PopID();
  }
}

}  // namespace kestrova::ana

/*
 * Draws the shared pieces of windows and lists: error text, a divider, clickable rows and the two
 * halves of a person's row. The divider and the list row first submit one item to reserve their
 * space, then paint on the draw list at positions from layout functions, which does not move the
 * cursor. Clicks change nothing here; they are returned, queued as an Eylem or copied into the
 * caller's optional.
 */
#include "kestrova/sayfalar/pencere_parcalari.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <ctime>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::ana {

namespace {

// Metni (x, y) noktasına dikey ortalı yazar; `sagdan` ise x sağ uçtur.
void yerinde_yaz(ImDrawList* c, Yazi y, RenkRgba renk, float x, float orta_y, const char* m, bool sagdan) {
  const ImVec2 olcu = yazi_olcusu(y, m);
  // With x at 300 and a text 50 wide, right alignment starts at 250.
  const float sol = sagdan ? x - olcu.x : x;
  const ImVec2 yer(sol, orta_y - olcu.y / 2);
  c->AddText(y.font, y.boy, yer, im_renk(renk), m);
  // ImGui'nin metin kaydı açıksa (sınamalar) doğrudan çizilen metin de kayda girer.
  if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogRenderedText(&yer, m);
}

}  // namespace

void pencere_hata_satiri(RenkRgba renk, const std::optional<std::string>& hata) {
  // Without an error no item is submitted, so the line takes no space.
  if (!hata) return;
  sarili_metin(orantili_yazi(12.5f), renk, hata->c_str(), ImGui::GetContentRegionAvail().x);
}

void ya_da_ayraci(RenkRgba cizgi, RenkRgba yazi) {
  const float genislik = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(genislik, 16));
  const Yazi y = orantili_yazi(12);
  const char* metin = "ya da";
  const ImVec2 olcu = yazi_olcusu(y, metin);
  const float orta_y = ust.y + 8;
  // The lines leave a gap based on the measured text width, so a longer word or another font needs
  // no change here.
  const AyracCizgileri c = ayrac_cizgileri(ust.x, ust.x + genislik, olcu.x);
  ImDrawList* d = ImGui::GetWindowDrawList();
  d->AddLine(ImVec2(c.sol_bas, orta_y), ImVec2(c.sol_son, orta_y), im_renk(cizgi), 1);
  d->AddLine(ImVec2(c.sag_bas, orta_y), ImVec2(c.sag_son, orta_y), im_renk(cizgi), 1);
  d->AddText(y.font, y.boy, ImVec2(ust.x + (genislik - olcu.x) / 2, orta_y - olcu.y / 2), im_renk(yazi), metin);
}

bool liste_satiri(const Palet& p, const char* baslik, const char* alt_yazi, const char* sag_metin,
                  std::uint8_t durum) {
  const float genislik = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  // Title and subtitle together form the ID, so rows with equal titles stay distinct; two rows
  // equal in both would collide. Both strings must be non-null, while sag_metin may be null.
  ImGui::PushID(baslik);
  ImGui::PushID(alt_yazi);
  // The button comes before the drawing because the layout and the background depend on whether
  // the row is hovered in this frame.
  const bool tiklandi = ImGui::InvisibleButton("##satir", ImVec2(genislik, LISTE_SATIRI_YUKSEKLIGI));
  const bool ustunde = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopID();
  const ListeSatiriYerlesimi y = liste_satiri_yerlesimi(ust.x, ust.y, ust.x + genislik, ustunde, durum);
  ImDrawList* c = ImGui::GetWindowDrawList();
  if (ustunde) {
    c->AddRectFilled(ust, ImVec2(ust.x + genislik, ust.y + LISTE_SATIRI_YUKSEKLIGI), im_renk(p.yuzey), 8);
  }
  // The layout decides whether there is a dot; here 1 selects the success colour and any other
  // state the passive one.
  if (y.nokta_x) c->AddCircleFilled(ImVec2(*y.nokta_x, y.orta_y), 4, im_renk(durum == 1 ? p.basari : p.pasif));
  yerinde_yaz(c, kalin_yazi(13), p.yazi, y.metin_x, y.baslik_y, baslik, false);
  yerinde_yaz(c, esaralikli_yazi(11.5f), p.yazi_soluk, y.metin_x, y.alt_y, alt_yazi, false);
  if (y.baglan_sag) yerinde_yaz(c, orantili_yazi(12.5f), p.vurgu, *y.baglan_sag, y.orta_y, "Bağlan →", true);
  if (sag_metin) yerinde_yaz(c, orantili_yazi(12), p.yazi_soluk, y.sag_metin_sag, y.orta_y, sag_metin, true);
  return tiklandi;
}

void tumu_baglantisi(const std::optional<Sayfa>& sayfa, const Palet& p, std::vector<Eylem>& eylemler) {
  if (!sayfa) return;
  // The click only queues the page change; whoever processes eylemler carries it out.
  if (yazi_dugmesi(p.vurgu_yazi, "Tümü")) eylemler.push_back(Eylem{eylemler::SayfaAc{*sayfa}});
}

void kisi_satiri_metni(float genislik, const Kisi& kisi, const Palet& p) {
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  ImGui::Dummy(ImVec2(genislik, 0));
  // Tek satırlık başlık sütuna sığmazsa "…" ile biter.
  const Yazi baslik = kalin_yazi(13.5f);
  renkli_metin(baslik, p.yazi, sigdirilmis(baslik, kisi.ad ? *kisi.ad : kisi.eposta, genislik).c_str());
  sarili_metin(orantili_yazi(12), p.yazi_soluk, kisi_ayrinti_metni(kisi, static_cast<std::int64_t>(std::time(nullptr))).c_str(),
               genislik);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

void kisi_kaldir_dugmesi(const Kisi& kisi, bool bekliyor, const Palet& p, std::optional<Kisi>& kaldirilacak) {
  // Rows repeat the same button label, so the person's id is what tells their buttons apart.
  ImGui::PushID(kisi.id.c_str());
  if (bekliyor) ImGui::BeginDisabled();
  const bool t = kucuk_dugme(p, kisi.durum == "etkin" ? "Kaldır" : "Geri al").tiklandi;
  if (bekliyor) ImGui::EndDisabled();
  ImGui::PopID();
  // Stores a copy, which stays valid after the list changes. If several rows reported a click in
  // one frame, the last would win.
  if (t && !bekliyor) kaldirilacak = kisi;
}

}  // namespace kestrova::ana

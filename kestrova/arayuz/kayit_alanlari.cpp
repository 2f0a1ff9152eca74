/*
 * Draws the grid of the record editor with ImGui and writes the user's input straight into the
 * strings and the optional branch id borrowed through `KayitAlanlari`, so no value is kept here
 * between frames. `kayit_alanlari_izgarasi` opens the table and calls `kayit_alanlari`, which
 * fills it cell by cell. The branch options and the address labels come from the model functions,
 * and the calls must keep the order of the cells.
 */
#include "kestrova/arayuz/kayit_alanlari.hpp"

#include <imgui_stdlib.h>

#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova {

namespace {

// Tek satırlık metin kutusu: istenen genişlik, 10 × 7 iç kenar.
void metin_kutusu(const char* kimlik, std::string& deger, float genislik, const char* ipucu = "") {
  // The push needs its matching pop before the function ends, or the padding would spread to
  // widgets drawn later.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
  ImGui::SetNextItemWidth(genislik);
  ImGui::InputTextWithHint(kimlik, ipucu, &deger);
  ImGui::PopStyleVar();
}

}  // namespace

void sube_secenekleri_ciz(std::optional<std::string>& sube_id, std::span<const SubeGorunumu> subeler) {
  int sira = 0;
  // The options are a separate copy, so assigning `sube_id` inside the loop does not disturb the
  // list or its selection marks.
  for (const SubeSecenegi& s : sube_secenekleri(sube_id, subeler)) {
    // The running number keeps two branches with the same name from sharing an ImGui id.
    ImGui::PushID(sira++);
    if (ImGui::Selectable(s.ad.c_str(), s.secili)) sube_id = s.id;
    ImGui::PopID();
  }
}

void kayit_alanlari(KayitAlanlari& d, const Palet& p) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  pencere_metni("Ad", p);
  ImGui::TableNextColumn();
  pencere_metni("Şube", p);

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  metin_kutusu("##kayit-ad", d.ad, 220, AD_IPUCU.data());
  ImGui::TableNextColumn();
  ImGui::SetNextItemWidth(212);
  if (ImGui::BeginCombo("##kayit-sube", d.sube_metni.c_str())) {
    sube_secenekleri_ciz(d.sube_id, d.subeler);
    ImGui::EndCombo();
  }

  const AdresEtiketleri e = adres_etiketleri(d.port_var);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  pencere_metni(e.adres, p);
  ImGui::TableNextColumn();
  pencere_metni(e.port, p);

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  {
    YaziKapsami y(orantili_yazi(13));
    metin_kutusu("##kayit-adres", d.adres, 220);
  }
  ImGui::TableNextColumn();
  if (d.port_var) {
    YaziKapsami y(orantili_yazi(13));
    metin_kutusu("##kayit-port", d.port, 80);
  } else {
    pencere_metni("", p);
  }
}

void kayit_alanlari_izgarasi(KayitAlanlari& d, const Palet& p) {
  // `EndTable` may only follow a `BeginTable` that returned true, hence the early return.
  if (!ImGui::BeginTable("kayit-alanlar", 2, ImGuiTableFlags_SizingFixedFit)) return;
  kayit_alanlari(d, p);
  ImGui::EndTable();
}

}  // namespace kestrova

/*
 * Places the small rows and columns of the main window by the sizes their groups had one frame
 * earlier. The session strip and the error line draw their text first, return the cursor to the
 * top of the row and hand the controls to sagdan_sola. That function keeps its measurements in the
 * window's state storage and calls duzen_degisti when they change. SagSinir moves the right edge
 * that such alignment works from.
 */
#include "kestrova/sayfalar/panel_parcalari.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::ana {

SagSinir::SagSinir(float sag) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  eski_is_ = w->WorkRect.Max.x;
  eski_icerik_ = w->ContentRegionRect.Max.x;
  w->WorkRect.Max.x = sag;
  w->ContentRegionRect.Max.x = sag;
}

SagSinir::~SagSinir() {
  // The window is looked up again, so the object must end while the same window is current;
  // otherwise the saved edges would be written into another one.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->WorkRect.Max.x = eski_is_;
  w->ContentRegionRect.Max.x = eski_icerik_;
}

void sagdan_sola(const char* kimlik, float satir_yuksekligi, const std::function<void()>& icerik) {
  ImGui::PushID(kimlik);
  ImGuiStorage* d = ImGui::GetStateStorage();
  // Both keys are hashed under the pushed kimlik, so two groups in the same ID scope need
  // different names or they would overwrite each other's size.
  const ImGuiID w_kimligi = ImGui::GetID("genislik");
  const ImGuiID h_kimligi = ImGui::GetID("yukseklik");
  const float w = d->GetFloat(w_kimligi, 0);
  const float h = d->GetFloat(h_kimligi, 0);
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const float sag = bas.x + ImGui::GetContentRegionAvail().x;
  const float y = bas.y + std::max(0.0f, (satir_yuksekligi - h) / 2);
  // In a row of height 30, a group of height 20 starts 5 lower. On the first frame w is 0 and the
  // group starts at the right edge itself; one wider than the row starts at its left edge.
  ImGui::SetCursorScreenPos(ImVec2(std::max(bas.x, sag - w), y));
  ImGui::BeginGroup();
  icerik();
  ImGui::EndGroup();
  const ImVec2 olcu = ImGui::GetItemRectSize();
  if (olcu.x != w || olcu.y != h) duzen_degisti();
  d->SetFloat(w_kimligi, olcu.x);
  d->SetFloat(h_kimligi, olcu.y);
  ImGui::PopID();
}

void oturum_seridi_metni(const std::string& ad, std::uint32_t numara, std::uint64_t saniye,
                         const std::optional<std::string>& ek, const std::function<void()>& denetimler) {
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const float genislik = ImGui::GetContentRegionAvail().x;
  // Metin, denetimlerin (önceki karede ölçülen) yüksekliğinde dikeyde ortalanır.
  ImGui::PushID("oturum-seridi");
  ImGuiStorage* d = ImGui::GetStateStorage();
  const ImGuiID metin_kimligi = ImGui::GetID("metin-yuksekligi");
  // Pushing the name later given to sagdan_sola rebuilds the ID under which it stores the height.
  // If the two strings differed, this would read 0.
  ImGui::PushID("denetimler");
  const ImGuiID denetim_kimligi = ImGui::GetID("yukseklik");  // `sagdan_sola`nın ölçtüğü
  ImGui::PopID();
  const float satir = std::max(d->GetFloat(metin_kimligi, 0), d->GetFloat(denetim_kimligi, 0));
  ImGui::SetCursorScreenPos(ImVec2(bas.x, bas.y + std::max(0.0f, (satir - d->GetFloat(metin_kimligi, 0)) / 2)));
  ImGui::BeginGroup();
  renkli_metin(kalin_yazi(13.5f), onaltilik(0xFFFFFF),
               fmt::format("{} ({}) bu bilgisayarı kullanıyor", ad, numara_bicimle(numara)).c_str());
  ImGui::SameLine();
  renkli_metin(orantili_yazi(12.5f), RenkRgba{255, 255, 255, 200}, oturum_suresi_metni(saniye).c_str());
  if (ek) {
    ImGui::SameLine();
    renkli_metin(orantili_yazi(12.5f), RenkRgba{255, 255, 255, 220}, ek->c_str());
  }
  ImGui::EndGroup();
  if (ImGui::GetItemRectSize().y != d->GetFloat(metin_kimligi, 0)) duzen_degisti();
  d->SetFloat(metin_kimligi, ImGui::GetItemRectSize().y);
  ImGui::SameLine();
  const float sol = ImGui::GetCursorScreenPos().x;
  // Only x is kept from the text: sagdan_sola adds its own centring offset, so it has to begin at
  // the top of the row.
  ImGui::SetCursorScreenPos(ImVec2(sol, bas.y));
  {
    SagSinir sinir(bas.x + genislik);
    sagdan_sola("denetimler", satir, denetimler);
  }
  ImGui::PopID();
}

void hata_satiri(const Palet& p, const std::string& metin, bool& kapat) {
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  renkli_metin(orantili_yazi(13), p.tehlike, metin.c_str());
  const float yukseklik = ImGui::GetItemRectSize().y;
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, bas.y));
  sagdan_sola("hata-kapat", yukseklik, [&] {
    if (yazi_dugmesi(p.tehlike, "Kapat##hata-kapat")) kapat = true;
  });
}

void bildirim_satiri(const Palet& p, const std::string& metin) {
  renkli_metin(orantili_yazi(13), p.vurgu, metin.c_str());
}

void gecmis_kapsami(const std::function<void(float)>& icerik) {
  const float kullanilabilir = ImGui::GetContentRegionAvail().x;
  const float w = gecmis_sutun_genisligi(kullanilabilir);
  // With 1000 available the column is 860 and the gap 70; with 400 the column is 420, wider than
  // the space, and the gap stays 0.
  const float bosluk = std::max(0.0f, (kullanilabilir - w) / 2);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + bosluk);
  // Sütun: grubun sol ucu satırların başı, sağ ucu sütunun sağı olur.
  ImGui::BeginGroup();
  {
    SagSinir sinir(ImGui::GetCursorScreenPos().x + w);
    // Gives the group the width w even when icerik draws something narrower.
    ImGui::Dummy(ImVec2(w, 0));
    icerik(w);
  }
  ImGui::EndGroup();
}

void serit_satiri(const char* kimlik, const std::function<void()>& icerik) {
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
  sagdan_sola(kimlik, 0, icerik);
}

void tam_genislik(const std::function<void()>& icerik) {
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
  icerik();
  ImGui::EndGroup();
}

}  // namespace kestrova::ana

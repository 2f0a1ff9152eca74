#include "kestrova/sayfalar/paylasim_parcalari.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/sayfalar/paylas_modeli.hpp"

namespace kestrova::ana {

void bag_uyarisi(std::string& sifre, bool& gorunur, const Palet& p) {
  // Alanın genişliği: çağıranın verdiği öğe genişliği (çerçevenin içi).
  const float w = ImGui::CalcItemWidth();
  sarili_metin(orantili_yazi(12.5f), p.yazi_ikincil,
               "Bu bilgisayar henüz hesabınıza bağlı değil. Paylaş'a basınca uygulama bilgisayarın kalıcı şifresiyle "
               "birkaç saniyelik bir bağlantı kurar ve bilgisayarı hesabınıza bağlar; o bilgisayarda bir şey yapmanız "
               "gerekmez. Bilgisayar açık ve internete bağlı olmalı.",
               w);
  // Açan pencerenin verdiği şifre gösterilmeden kullanılır.
  if (!sifre.empty() && !gorunur) return;
  gorunur = true;
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
  ImGui::SetNextItemWidth(w);
  ImGui::InputTextWithHint("##paylas-kalici", "Bilgisayarın kalıcı şifresi", &sifre, ImGuiInputTextFlags_Password);
  ImGui::PopStyleVar();
}

void izin_secici(bool& yalniz_izleme, const Palet& p) {
  if (secim_cipi(p, "Tam denetim", !yalniz_izleme)) yalniz_izleme = false;
  ImGui::SameLine();
  if (secim_cipi(p, "Yalnız izleme", yalniz_izleme)) yalniz_izleme = true;
}

void sure_secici(std::optional<std::uint32_t>& sure_dk, const Palet& p) {
  const float sag = ImGui::GetCursorScreenPos().x + ImGui::CalcItemWidth();
  bool ilk = true;
  for (const auto& s : SURE_SECENEKLERI) {
    const std::string m(s.metin);
    if (!ilk) {
      ImGui::SameLine();
      // Sığmıyorsa alt satıra.
      const float w = yazi_olcusu(orantili_yazi(12), m.c_str()).x + 24;
      if (ImGui::GetCursorScreenPos().x + w > sag) ImGui::NewLine();
    }
    ilk = false;
    if (secim_cipi(p, m.c_str(), sure_dk == s.dk)) sure_dk = s.dk;
  }
}

void paylasim_satiri(const char* kimlik, const std::function<void(float genislik)>& ayrintilar,
                     const std::function<void()>& dugmeler) {
  const float w = ImGui::CalcItemWidth();
  const float sol = std::max(w - 96, 120.0f);
  ImGui::PushID(kimlik);
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + sol);
  ayrintilar(sol);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float sol_yukseklik = ImGui::GetItemRectSize().y;
  // Sağ parça satırın sağ ucuna dayanır ve dikeyde ortalanır: ölçüsü önceki karede çizildiği kadardır.
  ImGuiStorage* depo = ImGui::GetStateStorage();
  const ImGuiID gen = ImGui::GetID("sag-genislik"), yuk = ImGui::GetID("sag-yukseklik");
  const float sag_w = depo->GetFloat(gen, 0), sag_h = depo->GetFloat(yuk, 0);
  ImGui::SameLine();
  // Ölçüsü henüz bilinmeyen sağ parça (ilk kare) sol parçanın hemen sağına konur: satırın sağ
  // ucunu aşarsa kendiliğinden boyutlanan pencere genişler ve sağa dayalı düğme satırı onu geniş
  // tutar. Ölçülünce yerine geçer (düzen oturana dek kare gösterilmez).
  const float sag_x = sag_w > 0 ? bas.x + w - sag_w : bas.x + sol + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(sag_x, bas.y + std::max(0.0f, (sol_yukseklik - sag_h) / 2)));
  ImGui::BeginGroup();
  dugmeler();
  ImGui::EndGroup();
  const ImVec2 olcu = ImGui::GetItemRectSize();
  if (olcu.x != sag_w || olcu.y != sag_h) {
    depo->SetFloat(gen, olcu.x);
    depo->SetFloat(yuk, olcu.y);
    duzen_degisti();
  }
  // Satırın yüksekliği iki parçanın büyüğü.
  ImGui::SetCursorScreenPos(ImVec2(bas.x, bas.y + std::max(sol_yukseklik, olcu.y)));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
}

}  // namespace kestrova::ana

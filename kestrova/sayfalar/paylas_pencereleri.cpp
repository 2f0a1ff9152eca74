// Paylaşım ve kayıtlı şifre pencereleri (yer tutucu).
#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void sifre_kaydet_penceresi(Uygulama& u, const Palet& p, pencereler::SifreKaydet& s, bool& kapansin,
                            std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("{} için şifre", s.ad.empty() ? s.hedef : s.ad).c_str());
  ImGui::SetNextItemWidth(280);
  const bool enter =
      ImGui::InputText("##sifre", &s.sifre, ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Checkbox("Şifreyi hatırla", &s.hatirla);
  if (birincil_dugme(p, "Bağlan##sifre-baglan") || enter) {
    const auto hedef = s.hedef, ad = s.ad, sifre = s.sifre;
    const bool sakla = s.hatirla;
    kapansin = true;
    sifreyle_baglan(u, hedef, ad, sifre, sakla);
  }
  ImGui::SameLine();
  if (dugme(p, "Vazgeç##sifre-vazgec")) kapansin = true;
}

void paylas_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Paylas& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Paylas>());
}

}  // namespace kestrova::ana

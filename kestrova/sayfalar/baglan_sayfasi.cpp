// Bağlan sayfası (şimdilik yalın: numara ve şifre, bağlan kutusu, son bağlantılar).
#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void baglan_sayfasi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  renkli_metin(kalin_yazi(17), p.yazi, "Bu bilgisayar");
  if (u.host_durumu) {
    renkli_metin(esaralikli_yazi(22), p.yazi, numara_bicimle(u.host_durumu->numara->load()).c_str());
    renkli_metin(esaralikli_yazi(17), p.yazi_ikincil, u.host_durumu->gecici->oku().c_str());
  } else if (u.host_hatasi) {
    renkli_metin(orantili_yazi(13.5f), p.tehlike, u.host_hatasi->c_str());
  }
  ImGui::Dummy(ImVec2(0, 16));
  renkli_metin(kalin_yazi(17), p.yazi, "Bağlan");
  ImGui::SetNextItemWidth(360);
  if (u.odak_istegi == "hedef-kutusu") {
    ImGui::SetKeyboardFocusHere();
    u.odak_istegi.reset();
  }
  const bool enter = ImGui::InputText("##hedef-kutusu", &u.hedef_metni, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if ((birincil_dugme(p, "Bağlan##hedef-baglan") || enter) && !u.hedef_metni.empty()) {
    eylemler.push_back(Eylem{eylemler::HedefeBaglan{u.hedef_metni, {}}});
    u.hedef_metni.clear();
  }
  if (!u.son_baglantilar.empty()) {
    ImGui::Dummy(ImVec2(0, 16));
    renkli_metin(kalin_yazi(15), p.yazi, "Son bağlantılar");
    for (const auto& s : u.son_baglantilar) {
      const std::string satir = fmt::format("{}  ·  {}##son-{}", s.ad.empty() ? s.hedef : s.ad, s.hedef, s.hedef);
      if (kucuk_dugme(p, satir.c_str())) eylemler.push_back(Eylem{eylemler::HedefeBaglan{s.hedef, s.ad}});
    }
  }
}

}  // namespace kestrova::ana

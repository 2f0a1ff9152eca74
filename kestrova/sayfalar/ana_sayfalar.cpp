#include "kestrova/sayfalar/ana_sayfalar.hpp"

#include <imgui.h>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

void bildirimler(Uygulama& u, const Palet& p) {
  if (u.gelen_oturum) {
    renkli_metin(orantili_yazi(13.5f), p.basari,
                 fmt::format("{} bu bilgisayara bağlı", u.gelen_oturum->first).c_str());
  }
  if (u.baglanti_hatasi) renkli_metin(orantili_yazi(13.5f), p.tehlike, u.baglanti_hatasi->c_str());
  if (u.bildirim) renkli_metin(orantili_yazi(13.5f), p.yazi_ikincil, u.bildirim->first.c_str());
  if (u.defter_hatasi) renkli_metin(orantili_yazi(13.5f), p.uyari, u.defter_hatasi->c_str());
}

void defter_sayfasi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  if (!u.defter_gorunumu || !u.defter_gorunumu->kasa_acik) {
    kasa_durumu_sutunu(u, p, eylemler);
    return;
  }
  const DefterGorunumu g = *u.defter_gorunumu;  // karenin başındaki kopya
  const float genislik = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild("defter-yan", ImVec2(244, 0));
  yan_sutun(u, g, p, eylemler);
  ImGui::EndChild();
  ImGui::SameLine();
  const bool detay = genislik >= 1060;
  ImGui::BeginChild("defter-orta", ImVec2(detay ? -318 : 0, 0));
  liste_sutunu(u, g, p, eylemler);
  ImGui::EndChild();
  if (detay) {
    ImGui::SameLine();
    ImGui::BeginChild("defter-detay", ImVec2(0, 0));
    detay_sutunu(u, g, p, eylemler);
    ImGui::EndChild();
  }
}

}  // namespace

void baglanti_istegi_penceresi(Uygulama& u, const Palet& p, pencereler::BaglantiIstegi b, bool& kapansin,
                               std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("{} bağlanmak istiyor", b.ad).c_str());
  if (birincil_dugme(p, "İzin ver")) {
    if (u.host_durumu) u.host_durumu->onaylar->onay_yanitla(b.kimlik, true);
    kapansin = true;
  }
  ImGui::SameLine();
  if (dugme(p, "Reddet")) {
    if (u.host_durumu) u.host_durumu->onaylar->onay_yanitla(b.kimlik, false);
    kapansin = true;
  }
}

void sayfa_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  bildirimler(u, p);
  switch (u.sayfa.tur) {
    case Sayfa::Tur::Baglan:
      baglan_sayfasi(u, p, eylemler);
      break;
    case Sayfa::Tur::Gecmis:
      gecmis_sutunu(u, p, eylemler);
      break;
    case Sayfa::Tur::Ayarlar:
      ayar_sayfasi_ciz(u, p, eylemler);
      break;
    default:
      defter_sayfasi(u, p, eylemler);
      break;
  }
}

void acik_pencereyi_goster(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  if (!u.acik_pencere) return;
  Pencere pc = std::move(*u.acik_pencere);
  u.acik_pencere.reset();
  bool kapansin = false;
  ImGui::OpenPopup("pencere");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal("pencere", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
    pencere_govdesi(pc, u, p, kapansin, eylemler);
    if (IsDurumu* d = kapansin ? nullptr : pc.is(); d && d->hata) {
      renkli_metin(orantili_yazi(13.5f), p.tehlike, d->hata->c_str());
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) kapansin = true;
    if (kapansin) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Pencere çizilirken başka bir pencere açtıysa yenisi kalır.
  if (!kapansin && !u.acik_pencere) u.acik_pencere = std::move(pc);
}

}  // namespace kestrova::ana

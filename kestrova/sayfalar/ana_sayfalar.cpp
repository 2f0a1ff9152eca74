#include "kestrova/sayfalar/ana_sayfalar.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::ana {

namespace {

namespace p = pencereler;

const char* pencere_adi(const Pencere& pc) {
  static constexpr const char* ADLAR[] = {"Şifre",        "Hesap",       "Kalıcı şifre",     "Kayıt",
                                          "Şube",         "Kasa şifresi", "Takma ad",        "CSV içe aktar",
                                          "Cihaz yönetimi", "Etiketler", "Numarayı yenile", "Sil",
                                          "Gözetimsiz erişim", "Görünen ad", "Bağlantı isteği", "Paylaş"};
  return ADLAR[pc.deger.index()];
}

void bildirimler(Uygulama& u, const Palet& p) {
  if (u.gelen_oturum) {
    renkli_metin(orantili_yazi(13.5f), p.basari,
                 fmt::format("{} bu bilgisayara bağlı", u.gelen_oturum->first).c_str());
  }
  if (u.baglanti_hatasi) renkli_metin(orantili_yazi(13.5f), p.tehlike, u.baglanti_hatasi->c_str());
  if (u.bildirim) renkli_metin(orantili_yazi(13.5f), p.yazi_ikincil, u.bildirim->first.c_str());
  if (u.defter_hatasi) renkli_metin(orantili_yazi(13.5f), p.uyari, u.defter_hatasi->c_str());
}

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

void sifre_penceresi(Uygulama& u, const Palet& p, p::SifreKaydet& s, bool& kapat) {
  renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("{} için şifre", s.ad.empty() ? s.hedef : s.ad).c_str());
  ImGui::SetNextItemWidth(280);
  const bool enter =
      ImGui::InputText("##sifre", &s.sifre, ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Checkbox("Şifreyi hatırla", &s.hatirla);
  if (birincil_dugme(p, "Bağlan##sifre-baglan") || enter) {
    const auto hedef = s.hedef, ad = s.ad, sifre = s.sifre;
    const bool sakla = s.hatirla;
    kapat = true;
    sifreyle_baglan(u, hedef, ad, sifre, sakla);
  }
}

void istek_penceresi(Uygulama& u, const Palet& p, const p::BaglantiIstegi& b, bool& kapat) {
  renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("{} bağlanmak istiyor", b.ad).c_str());
  const std::uint64_t kimlik = b.kimlik;
  if (birincil_dugme(p, "İzin ver")) {
    if (u.host_durumu) u.host_durumu->onaylar->onay_yanitla(kimlik, true);
    kapat = true;
  }
  ImGui::SameLine();
  if (dugme(p, "Reddet")) {
    if (u.host_durumu) u.host_durumu->onaylar->onay_yanitla(kimlik, false);
    kapat = true;
  }
}

}  // namespace

void sayfa_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  bildirimler(u, p);
  switch (u.sayfa.tur) {
    case Sayfa::Tur::Baglan:
      baglan_sayfasi(u, p, eylemler);
      break;
    default: {
      static constexpr const char* BASLIKLAR[] = {"Bağlan", "Tüm bilgisayarlar", "Sık kullanılanlar", "Çevrimiçi",
                                                  "Geçmiş", "Şube",              "Şubesiz",           "Ayarlar"};
      renkli_metin(kalin_yazi(17), p.yazi, BASLIKLAR[static_cast<std::size_t>(u.sayfa.tur)]);
      if (kucuk_dugme(p, "Bağlan sayfası")) eylemler.push_back(Eylem{eylemler::SayfaAc{Sayfa::baglan()}});
      break;
    }
  }
}

void acik_pencereyi_goster(Uygulama& u, const Palet& p, std::vector<Eylem>&) {
  if (!u.acik_pencere) return;
  bool kapat = false;
  ImGui::OpenPopup("pencere");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal("pencere", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
    Pencere& pc = *u.acik_pencere;
    renkli_metin(kalin_yazi(15), p.yazi, pencere_adi(pc));
    if (auto* s = pc.al<p::SifreKaydet>()) {
      sifre_penceresi(u, p, *s, kapat);
    } else if (auto* b = pc.al<p::BaglantiIstegi>()) {
      istek_penceresi(u, p, *b, kapat);
    }
    if (IsDurumu* d = u.acik_pencere && !kapat ? u.acik_pencere->is() : nullptr; d && d->hata) {
      renkli_metin(orantili_yazi(13.5f), p.tehlike, d->hata->c_str());
    }
    if (!kapat && (dugme(p, "Kapat##pencere-kapat") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))) kapat = true;
    if (kapat) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Sonuç pencereyi değiştirmiş olabilir; yalnız bu karede açık olanı kapatırız.
  if (kapat) u.acik_pencere.reset();
}

}  // namespace kestrova::ana

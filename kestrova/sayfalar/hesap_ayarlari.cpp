// Ayarların "Hesap" bölümü: etiketler, içe aktarma, kasa şifresi ve çıkış. Bölüm durum tutmaz;
// her düğme bir `Eylem` ekler.
#include <imgui.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"

namespace kestrova::ana {

namespace {

// geçici: ayar satırı takımının ortak sürümü gelene dek en küçük satır: solda başlık ve açıklama,
// sağda (sağdan sola) denetimler, satırlar arasında ayırıcı çizgi.
void satir(const Palet& p, bool ayirici, const char* baslik, const std::string& aciklama,
           const std::function<void()>& denetimler, float denetim_genisligi) {
  const float w = ImGui::GetContentRegionAvail().x;
  if (ayirici) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(a, ImVec2(a.x + w, a.y), im_renk(p.cizgi));
    ImGui::Dummy(ImVec2(0, 1));
  }
  ImGui::Dummy(ImVec2(0, 10));
  const ImVec2 bas = ImGui::GetCursorPos();
  ImGui::BeginGroup();
  renkli_metin(orantili_yazi(13.5f), p.yazi, baslik);
  sarili_metin(orantili_yazi(12), p.yazi_soluk, aciklama.c_str(), std::max(120.0f, w - denetim_genisligi - 24));
  ImGui::EndGroup();
  const float y = ImGui::GetCursorPosY();
  ImGui::SetCursorPos(ImVec2(bas.x + w - denetim_genisligi, bas.y + 4));
  ImGui::BeginGroup();
  denetimler();
  ImGui::EndGroup();
  ImGui::SetCursorPosY(std::max(y, ImGui::GetCursorPosY()));
  ImGui::Dummy(ImVec2(0, 10));
}

float dugme_genisligi(const char* m) { return yazi_olcusu(orantili_yazi(12.5f), m).x + ImGui::GetStyle().FramePadding.x * 2; }

// Kırmızı yazılı küçük "Çıkış yap".
bool cikis_dugmesi(const Palet& p) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(12.5f);
  b.yazi_rengi = p[13];
  b.dolgu = p[1];
  b.kose = 7;
  b.en_az = ImVec2(0, 28);
  return dugme_ciz(p, "Çıkış yap##ayar-cikis", b).tiklandi;
}

}  // namespace

void hesap_ayarlari(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  bool ilk = true;
  for (const HesapSatiri s : hesap_satirlari(u.defter_gorunumu)) {
    const bool ayirici = !ilk;
    ilk = false;
    switch (s) {
      case HesapSatiri::Etiketler:
        satir(p, ayirici, "Etiketler", etiketler_aciklamasi(u.defter_gorunumu->etiketler.size()), [&] {
          if (kucuk_dugme(p, "Düzenle##ayar-etiketler")) {
            pencereler::Etiketler e;
            e.etiketler = u.defter_gorunumu->etiketler;
            eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{std::move(e)}}});
          }
        }, dugme_genisligi("Düzenle"));
        break;
      case HesapSatiri::IceAktar:
        satir(p, ayirici, "İçe aktar",
              "CSV dosyasından ya da Varkent'deki Windows bilgisayarlarından adres defterine.", [&] {
                if (kucuk_dugme(p, "CSV##ayar-csv")) {
                  eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::Csv{}}}});
                }
                ImGui::SameLine();
                if (kucuk_dugme(p, "Varkent'den##ayar-mdm")) eylemler.push_back(Eylem{eylemler::MdmListesiniAl{}});
              }, dugme_genisligi("CSV") + ImGui::GetStyle().ItemSpacing.x + dugme_genisligi("Varkent'den"));
        break;
      case HesapSatiri::KasaSifresi:
        satir(p, ayirici, "Kasa şifresi",
              "Adres defterini şifreleyen firma şifresi. Değişince ekip yeni şifreyle bir kez açar.", [&] {
                if (kucuk_dugme(p, "Değiştir##ayar-kasa")) {
                  eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::KasaSifresi{}}}});
                }
              }, dugme_genisligi("Değiştir"));
        break;
      case HesapSatiri::CikisYap:
        satir(p, ayirici, "Çıkış yap",
              "Bu bilgisayardan hesabınız ve adres defteri anahtarları kaldırılır. Destek almaya devam edersiniz.",
              [&] {
                if (cikis_dugmesi(p)) eylemler.push_back(Eylem{eylemler::CikisYap{}});
              }, dugme_genisligi("Çıkış yap"));
        break;
    }
  }
}

}  // namespace kestrova::ana

// Ayarların "Hesap" bölümü: etiketler, içe aktarma, kasa şifresi ve çıkış. Bölüm durum tutmaz;
// her düğme bir `Eylem` ekler.
#include <imgui.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/ayar_satirlari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"

namespace kestrova::ana {

namespace {

// Kırmızı yazılı küçük "Çıkış yap".
bool cikis_dugmesi(const Palet& p) {
  // Font and height must agree with the size hesap_ayarlari reserves for this row (12.5 and 28),
  // or the button will not fit its slot.
  DugmeBicimi b;
  b.yazi = orantili_yazi(12.5f);
  b.yazi_rengi = p[13];
  b.dolgu = p[1];
  b.kose = 7;
  b.en_az = ImVec2(0, 28);
  return dugme_ciz(p, "Çıkış yap##ayar-cikis", b).tiklandi;
}

}  // namespace

// hesap_satirlari decides which rows exist and in what order; this loop only draws them. A button
// reports its click through a local flag while its row is drawn, and the flag is read right after,
// so the action is queued in the same frame.
void hesap_ayarlari(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  bool ilk = true;
  for (const HesapSatiri s : hesap_satirlari(u.defter_gorunumu)) {
    // The first row gets no separator, whichever row that is.
    const bool ayiracli = !ilk;
    ilk = false;
    bool tik = false, tik2 = false;
    switch (s) {
      case HesapSatiri::Etiketler:
        ayar_satiri("ayar-etiketler", p,
                    {"Etiketler", etiketler_aciklamasi(u.defter_gorunumu->etiketler.size()), false},
                    {dugme_denetimi(p, "Düzenle##ayar-etiketler", tik)}, ayiracli);
        if (tik) {
          pencereler::Etiketler e;
          e.etiketler = u.defter_gorunumu->etiketler;
          eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{std::move(e)}}});
        }
        break;
      case HesapSatiri::IceAktar:
        ayar_satiri("ayar-ice-aktar", p,
                    {"İçe aktar", "CSV dosyasından ya da Varkent'deki Windows bilgisayarlarından adres defterine.",
                     false},
                    {dugme_denetimi(p, "Varkent'den##ayar-mdm", tik2), dugme_denetimi(p, "CSV##ayar-csv", tik)},
                    ayiracli);
        if (tik) eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::Csv{}}}});
        if (tik2) eylemler.push_back(Eylem{eylemler::MdmListesiniAl{}});
        break;
      case HesapSatiri::KasaSifresi:
        ayar_satiri("ayar-kasa", p,
                    {"Kasa şifresi",
                     "Adres defterini şifreleyen firma şifresi. Değişince ekip yeni şifreyle bir kez açar.", false},
                    {dugme_denetimi(p, "Değiştir##ayar-kasa", tik)}, ayiracli);
        if (tik) eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::KasaSifresi{}}}});
        break;
      case HesapSatiri::CikisYap: {
        // Text width plus the frame padding on both sides, measured in the same font that
        // cikis_dugmesi draws with.
        const float w = yazi_olcusu(orantili_yazi(12.5f), "Çıkış yap").x + ImGui::GetStyle().FramePadding.x * 2;
        // Kırmızı düğme takımın hazır denetimlerinde yok: kendi ölçüsüyle.
        ayar_satiri("ayar-cikis", p,
                    {"Çıkış yap",
                     "Bu bilgisayardan hesabınız ve adres defteri anahtarları kaldırılır. Destek almaya devam "
                     "edersiniz.",
                     false},
                    {SatirDenetimi{ImVec2(w, 28), [&] { tik = cikis_dugmesi(p); }}}, ayiracli);
        if (tik) eylemler.push_back(Eylem{eylemler::CikisYap{}});
        break;
      }
    }
  }
}

}  // namespace kestrova::ana

// Adres defterinin pencereleri: kayıt düzenleyicisi, şube, kasa şifresi, silme onayı ve etiketler.
// Kararlar defter_pencereleri_modeli'nde; burada çizim ve işlerin başlatılması.
#include <imgui.h>

#include <algorithm>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kayit_alanlari.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/defter_pencereleri_ic.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "kestrova/sayfalar/duzenleyici_parcalari.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

// Gives an empty span until the address book view is loaded. The span does not own the branches,
// so use it within the frame and do not keep it across a replacement of the view.
std::span<const SubeGorunumu> subeler(const Uygulama& u) {
  if (!u.defter_gorunumu) return {};
  return u.defter_gorunumu->subeler;
}

}  // namespace

// Each frame refreshes the derived fields, draws the inputs over `d` and, on a save click, builds
// the content from `d` and starts the job. Cancel reaches the caller through `kapansin`.
void kayit_penceresi(Uygulama& u, const Palet& p, pencereler::Kayit& d, bool& kapansin,
                     std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(480);
  d.port_var = port_alir(d.tur);
  // Worked out anew each frame, because the title and the field grid both use it and the chosen
  // branch can change in between. Without a branch, or before the view is loaded, the text falls
  // back to SUBESIZ.
  d.sube_metni = d.sube_id && u.defter_gorunumu ? sube_adi(*u.defter_gorunumu, d.sube_id) : std::string(SUBESIZ);
  pencere_basligi_yaz(p, kayit_basligi(d, d.sube_metni).c_str());
  ImGui::Dummy(ImVec2(0, 10));
  tur_secici(p, d);
  ImGui::Dummy(ImVec2(0, 8));
  {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 6));
    // Asks port_alir again instead of using d.port_var, since tur_secici above may have changed
    // the type in this same frame.
    KayitAlanlari alanlar{d.ad, d.adres, d.port, d.sube_id, d.sube_metni, port_alir(d.tur), subeler(u)};
    kayit_alanlari_izgarasi(alanlar, p);
    ImGui::PopStyleVar();
  }
  ImGui::Dummy(ImVec2(0, 4));
  if (d.tur == KayitTuru::Kestrova) {
    pencere_metni("Kalıcı şifre (isteğe bağlı; adres defterinde şifreli saklanır, sunucu göremez)", p);
    // The input needs a string to write into, so a missing password becomes an empty one. That
    // does no harm on saving: kaydedilecek_icerik leaves out an empty password.
    if (!d.sifre) d.sifre.emplace();
    kutu("##kayit-sifre", "", *d.sifre, -1, 10, 7, true);
  } else {
    pencere_metni("Kullanıcı adı (isteğe bağlı)", p);
    {
      YaziKapsami y(orantili_yazi(13));
      kutu("##kayit-kullanici", "", d.kullanici, -1, 10, 7);
    }
    sarili_metin(orantili_yazi(11.5f), p[8], sifre_notu(d.tur), icerik_genisligi());
  }
  ImGui::Dummy(ImVec2(0, 6));
  pencere_metni("Etiketler", p);
  // Static, so the list handed to the editor while there is no view does not depend on a
  // temporary.
  static const std::vector<Etiket> ETIKETSIZ;
  kayit_etiket_duzenleyici(p, d.etiketler, d.yeni_etiket, u.defter_gorunumu ? u.defter_gorunumu->etiketler : ETIKETSIZ);
  hata_satiri(p, d.is.hata);
  // The order of the conditions matters: defter_isine_gec raises the waiting flag, so it may run
  // only after a real click. Once the flag is up, dugme_satiri returns false, which stops a second
  // save while the first is running.
  if (dugme_satiri(u, p, "Kaydet", kayit_kaydedilebilir(d), d.is.bekliyor, kapansin) && defter_isine_gec(u, d.is)) {
    kaydi_kaydet_baslat(u, d.id, d.sube_id, kaydedilecek_icerik(d));
  }
}

// The rows edit the window's own list in `d`; the save then sends that list as a whole, not single
// changes.
void etiketler_penceresi(Uygulama& u, const Palet& p, pencereler::Etiketler& d, bool& kapansin,
                         std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(420);
  pencere_basligi_yaz(p, "Etiketler");
  aciklama(p, "Firmadaki herkes aynı etiketleri ve renkleri görür.");
  ImGui::Dummy(ImVec2(0, 10));
  // The row only notes its index and the erase waits until the loop is done, because erasing
  // inside it would shift the later tags and skip one. With three tags and index 1 noted, all
  // three are drawn, then the first and third remain.
  std::optional<std::size_t> silinecek;
  for (std::size_t i = 0; i < d.etiketler.size(); ++i) etiket_satiri(p, d.etiketler[i], silinecek, i);
  if (silinecek && *silinecek < d.etiketler.size()) d.etiketler.erase(d.etiketler.begin() + static_cast<long>(*silinecek));
  ImGui::Dummy(ImVec2(0, 4));
  yeni_etiket_satiri(p, d);
  hata_satiri(p, d.is.hata);
  // "Kaydet" eski hatayı silmez: sonuç gelene kadar görünür kalır.
  if (dugme_satiri(u, p, "Kaydet", true, d.is.bekliyor, kapansin) && defter_isine_gec(u, d.is, false)) {
    etiketleri_kaydet_baslat(u, d.etiketler);
  }
}

// One window serves three modes chosen by sube_kipi: a new branch shows the name and the private
// checkbox, renaming shows only the name, and editing a private branch shows only the password and
// people.
void sube_penceresi(Uygulama& u, const Palet& p, pencereler::Sube& d, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(440);
  const SubeKipi kip = sube_kipi(d);
  pencere_basligi_yaz(p, sube_basligi(d));
  ImGui::Dummy(ImVec2(0, 10));
  if (kip != SubeKipi::OzelDuzenle) {
    pencere_metni("Ad", p);
    kutu("##sube-ad", "Kadıköy Mağaza", d.ad, -1, 10, 8);
    if (kip == SubeKipi::Yeni) {
      ImGui::Dummy(ImVec2(0, 6));
      // Checkbox returns true only in the frame of the change, so the people are requested on
      // ticking, not on every frame, and not when the box is cleared or the list is already there.
      if (ImGui::Checkbox("Özel şube: yalnız seçtiğim kişiler görsün", &d.ozel) && d.ozel && !d.kisiler_yuklendi) {
        sube_kisilerini_getir_baslat(u);
      }
    }
  }
  // Evaluated after the checkbox, so the private section appears in the same frame in which the
  // box is ticked.
  if (ozel_bolum(d)) {
    sarili_metin(orantili_yazi(12), p[8],
                 "Özel şube kendi şifresiyle kilitlenir; şifreyi yalnız seçtiğiniz kişilere verin. Firma "
                 "yöneticisi de şifreyi bilmeden açamaz.",
                 icerik_genisligi());
    ImGui::Dummy(ImVec2(0, 4));
    pencere_metni(kip == SubeKipi::Yeni ? "Şube şifresi (en az 10 karakter)" : "Yeni şube şifresi (en az 10 karakter)", p);
    kutu("##sube-sifre", "", d.sifre, 200, 10, 7, true);
    ImGui::SameLine();
    kutu("##sube-sifre-tekrar", "Yeniden", d.sifre_tekrar, 200, 10, 7, true);
    pencere_metni("Görebilecek kişiler", p);
    if (!d.kisiler_yuklendi) {
      bekleme_carki(u, 14, p[9]);
    } else {
      const float satir = ImGui::GetFrameHeightWithSpacing();
      // Grows with the list up to 150, after which the child scrolls: at 25 per row, 4 people give
      // 104, while 10 would give 254 and are capped. The extra 4 also keeps an empty list from
      // passing height 0, which BeginChild takes as "use the remaining space".
      const float boy = std::min(150.0f, satir * static_cast<float>(d.kisiler.size()) + 4);
      ImGui::BeginChild("sube-kisileri", ImVec2(icerik_genisligi(), boy));
      kisi_listesi(d.kisiler);
      ImGui::EndChild();
    }
  }
  hata_satiri(p, d.is.hata);
  if (!dugme_satiri(u, p, "Kaydet", sube_kaydedilebilir(d), d.is.bekliyor, kapansin) || !defter_isine_gec(u, d.is)) return;
  // sube_isi returns its own copies, so they can be moved into the job while `d` keeps what was
  // typed, ready for another try if the job reports an error.
  SubeIsi is = sube_isi(d);
  switch (is.tur) {
    case SubeIsi::Tur::Olustur: sube_olustur_baslat(u, std::move(is.ad)); break;
    case SubeIsi::Tur::OzelOlustur:
      ozel_sube_olustur_baslat(u, std::move(is.ad), std::move(is.sifre), std::move(is.kisiler));
      break;
    case SubeIsi::Tur::AdDegistir: sube_islemi_baslat(u, std::move(is.id), std::move(is.ad)); break;
    case SubeIsi::Tur::OzelGuncelle:
      subeyi_guncelle_baslat(u, std::move(is.id), std::move(is.sifre), std::move(is.kisiler));
      break;
  }
}

void kasa_sifresi_penceresi(Uygulama& u, const Palet& p, pencereler::KasaSifresi& d, bool& kapansin,
                            std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(420);
  pencere_basligi_yaz(p, "Kasa şifresini değiştir");
  aciklama(p,
           "Yeni anahtar üretilir ve bütün ortak kayıtlar bu bilgisayarda yeniden şifrelenir. Eski şifreyi bilen "
           "(ör. ayrılan çalışan) artık açamaz. Ekibinize yeni şifreyi verin.");
  ImGui::Dummy(ImVec2(0, 10));
  pencere_metni("Yeni kasa şifresi (en az 10 karakter)", p);
  kutu("##kasa-sifre", "", d.sifre, -1, 10, 8, true);
  pencere_metni("Yeniden", p);
  kutu("##kasa-sifre-tekrar", "", d.tekrar, -1, 10, 8, true);
  hata_satiri(p, d.is.hata);
  // The button stays disabled until both entries match and are long enough; the repeat serves only
  // this check and is not passed on.
  if (dugme_satiri(u, p, "Değiştir", sifre_uygun(d.sifre, d.tekrar), d.is.bekliyor, kapansin) && defter_isine_gec(u, d.is)) {
    kasa_sifresi_degistir_baslat(u, d.sifre);
  }
}

// Confirms the deletion of either a record or a branch, depending on what `d` holds. Unlike the
// other windows it has no waiting state: it queues the action and closes in the same frame.
void sube_sil_penceresi(Uygulama& u, const Palet& p, pencereler::SubeSil& d, bool& kapansin,
                        std::vector<Eylem>& eylemler) {
  icerik_genisligi(380);
  const SilmeMetinleri m = silme_metinleri(d);
  pencere_basligi_yaz(p, m.baslik.c_str());
  aciklama(p, m.aciklama);
  if (dugme_satiri(u, p, "Sil", true, false, kapansin)) {
    eylemler.push_back(silme_eylemi(d));
    kapansin = true;
  }
}

}  // namespace kestrova::ana

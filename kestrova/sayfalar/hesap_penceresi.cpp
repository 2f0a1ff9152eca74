// Hesap penceresi: giriş, hesap açma, e-posta kontrolü, doğrulama kodu, iki aşamalı doğrulama
// kurulumu, tarayıcıyla giriş beklemesi ve girilmiş hesap. Ağ işleri pencerenin başlattığı iş
// parçacıklarında yürür; sonuçları kabuk bir sonraki karenin başında bu kayda uygular.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>
#include <memory>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/hesap/sosyal.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"
#include "kestrova/sayfalar/karekod.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"

namespace kestrova::ana {

namespace {

// Shared by the fields, the provider buttons and the right-aligned buttons, so their edges line
// up.
constexpr float GENISLIK = 380;

void baslik(const Palet& p, const char* m) { renkli_metin(kalin_yazi(17), p.yazi, m); }
void govde(const Palet& p, const char* m) { sarili_metin(orantili_yazi(13), p[8], m, GENISLIK); }

// Tek satırlık alan: bütün genişlik, iç kenar 10 × 8. Enter'la bırakıldıysa true.
bool metin_alani(const char* kimlik, std::string& metin, bool gizli = false) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
  ImGui::SetNextItemWidth(GENISLIK);
  ImGui::InputText(kimlik, &metin, gizli ? ImGuiInputTextFlags_Password : 0);
  ImGui::PopStyleVar();
  // No field is passed in, so this has to follow the InputText before another item is submitted.
  return enterla_birakildi();
}

// Kod alanı: eş aralıklı 20 pt, iç kenar 12 × 9, ipucu "000 000".
bool kod_alani(std::string& kod, bool odaklan) {
  YaziKapsami y(esaralikli_yazi(20));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 9));
  ImGui::SetNextItemWidth(GENISLIK);
  // Focus goes to the next item submitted, so this must stay directly before the input.
  if (odaklan) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##hesap-kod", "000 000", &kod);
  ImGui::PopStyleVar();
  return enterla_birakildi();
}

// Hands out a plain pointer; ownership stays with u.baglam.
Yenileyici* yenileyici(Uygulama& u) { return u.baglam.get(); }

// Pencerenin düğme satırı; (birincil, vazgeç).
std::pair<bool, bool> dugmeler(Uygulama& u, const Palet& p, const char* birincil, bool etkin, bool bekliyor) {
  bool onay = false, vazgec = false;
  // The results come back through the last two arguments. Both are bool, so swapping them would
  // compile and turn cancel into confirm.
  pencere_dugmeleri(yenileyici(u), bekliyor, p, etkin, birincil, onay, vazgec);
  return {onay, vazgec};
}

// Kimlik anahtarı yoksa giriş işleri başlamaz: pencere boşuna beklemesin, nedeni söylensin.
bool kimlik_var(Uygulama& u, pencereler::Hesap& h) {
  // Checked before any waiting flag is set, so a refusal leaves the form usable with the reason in
  // its error line.
  if (u.kimlik_anahtari) return true;
  h.is.hata = "Bu bilgisayarın kimliği okunamadı; giriş yapılamıyor";
  return false;
}

// Serves both the password step and the code step. The record keeps e-mail and password between
// the two, so the second call sends them again together with the ticket and the code.
void giris_isini_baslat(Uygulama& u, pencereler::Hesap& h) {
  // Cleared before the identity check, which may put a new message in its place.
  h.is.hata.reset();
  if (!kimlik_var(u, h)) return;
  // Callers start a job only while this is false, so setting it here stops a second click from
  // launching another login.
  h.is.bekliyor = true;
  std::optional<std::string> bilet;
  // An empty ticket means the first step and is passed as no value.
  if (!h.iki_adim_bileti.empty()) bilet = h.iki_adim_bileti;
  giris_isi(u, h.eposta, h.parola, std::move(bilet), h.kod, h.kurulum_adimi);
}

const Doku* logo_dokusu(Uygulama& u, std::string_view anahtar) {
  // The prefix keeps logo names apart from other entries in the shared texture table.
  const std::string ad = fmt::format("logo-{}", anahtar);
  auto it = u.dokular.find(ad);
  if (it == u.dokular.end()) {
    // With no loader nothing is stored, so a later frame tries again.
    if (!u.doku_yukle) return nullptr;
    // Yüklenemeyen doku da (kimlik 0) saklanır: her karede yeniden denenmez.
    it = u.dokular.emplace(ad, u.doku_yukle(saglayici_logosu(anahtar)).value_or(Doku{})).first;
  }
  // A stored texture with id 0 marks a failed load and is reported as no logo; the button is then
  // drawn with its text alone.
  return it->second.kimlik != 0 ? &it->second : nullptr;
}

bool saglayici_dugmesi(Uygulama& u, const Palet& p, const GirisSaglayicisi& s) {
  const bool elma = s.anahtar == "apple";
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const std::string kimlik = fmt::format("##saglayici-{}", s.anahtar);
  // The invisible button handles the clicks and reserves the space; the visible parts are painted
  // over the same rectangle afterwards.
  const bool tik = ImGui::InvisibleButton(kimlik.c_str(), ImVec2(GENISLIK, 40));
  const bool ustunde = ImGui::IsItemHovered();
  if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 b(a.x + GENISLIK, a.y + 40);
  const RenkRgba dolgu = elma ? (ustunde ? koyulastir(p[6]) : p[6]) : (ustunde ? p[2] : p[1]);
  const RenkRgba kenar = elma ? p[6] : p[4];
  const RenkRgba yazi = elma ? p[0] : p[6];
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(a, b, im_renk(dolgu), 9);
  c->AddRect(a, b, im_renk(kenar), 9, 0, 1);
  const std::string etiket = fmt::format("{} ile devam et", s.ad);
  const Yazi y = kalin_yazi(13.5f);
  const ImVec2 olcu = yazi_olcusu(y, etiket.c_str());
  // Centres the logo (18), the gap (10) and the label as one group: a label 142 wide makes 170, so
  // the group starts (380 - 170) / 2 = 105 in. The logo's space is counted even when it is
  // missing, so the label does not shift once it loads.
  const float x0 = a.x + (GENISLIK - (18 + 10 + olcu.x)) / 2;
  const float orta = a.y + 20;
  if (const Doku* d = logo_dokusu(u, s.anahtar)) {
    // The tint is multiplied with the image: the white Apple logo takes on p[0], while white
    // leaves the colours of the other logo unchanged.
    c->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(d->kimlik)), ImVec2(x0, orta - 9),
                ImVec2(x0 + 18, orta + 9), ImVec2(0, 0), ImVec2(1, 1),
                elma ? im_renk(p[0]) : IM_COL32(255, 255, 255, 255));
  }
  c->AddText(y.font, y.boy, ImVec2(x0 + 28, orta - olcu.y / 2), im_renk(yazi), etiket.c_str());
  return tik;
}

void tarayici_girisini_baslat(Uygulama& u, pencereler::Hesap& h, const GirisSaglayicisi& s) {
  if (!kimlik_var(u, h)) return;
  auto g = sosyal_giris_baslat(s.anahtar);
  // Nothing about the browser login has been stored in the record yet, so on failure the login
  // view stays and shows the message.
  if (!g) {
    h.is.hata = g.hata().mesaj;
    return;
  }
  // Shared between the window's record and the running job: when the window drops its copy on
  // cancel, the job's own copy keeps the object alive.
  auto giris = std::make_shared<SosyalGiris>(std::move(*g));
  // Each attempt gets its own flag, so cancelling an earlier one cannot stop a new one, nor can a
  // new one revive it.
  auto iptal = std::make_shared<std::atomic<bool>>(false);
  // Tarayıcı açılmazsa bildirilmez; bekleme görünümündeki bağlantı yeniden dener.
  (void)varsayilanla_ac(giris->adres);
  h.tarayici_adresi = giris->adres;
  h.saglayici_adi = std::string(s.ad);
  // Once this is set, hesap_gorunumu selects the waiting view from the next frame on.
  h.tarayici_girisi = giris;
  h.tarayici_iptal = iptal;
  h.is.bekliyor = true;
  h.is.hata.reset();
  // Moves the local pointers away, so the record must have received its copies before this line.
  tarayici_girisi_isi(u, std::move(giris), std::move(iptal));
}

// Draws the login form and starts one of two jobs from it, password or browser. Links that lead to
// another view only change flags in the record; the new view appears in the next frame.
void giris_gorunumu(Uygulama& u, const Palet& p, pencereler::Hesap& h, bool& kapansin) {
  baslik(p, "Giriş yap");
  govde(p, "Destek vermek ve adres defteri için Kestrova hesabınızla girin. Destek almak için giriş gerekmez.");
  bos_oge(10);
  pencere_metni("E-posta", p);
  // The result is ignored, so Enter in the e-mail field does not submit; only the password field's
  // does.
  metin_alani("##hesap-eposta", h.eposta);
  pencere_metni("Şifre", p);
  const bool enter = metin_alani("##hesap-sifre", h.parola, true);
  pencere_hata_satiri(p[13], h.is.hata);
  bos_oge(6);
  ya_da_ayraci(p[4], p[8]);
  bos_oge(6);
  for (const auto& s : GIRIS_SAGLAYICILARI) {
    // The button call comes first in the condition because it also draws. The other way round, the
    // buttons would vanish while a job is waiting.
    if (saglayici_dugmesi(u, p, s) && !h.is.bekliyor) tarayici_girisini_baslat(u, h, s);
    bos_oge(6);
  }
  renkli_metin(orantili_yazi(11.5f), p[8], "Hesabınız yoksa Google ya da Apple ile ilk girişte ücretsiz açılır.");
  bos_oge(6);
  renkli_metin(orantili_yazi(12.5f), p[8], "Hesabınız yok mu?");
  ImGui::SameLine();
  if (yazi_dugmesi(p[9], "Ücretsiz hesap açın")) {
    h.kayit_modu = true;
    // The error belongs to the view being left and would otherwise show up under the registration
    // form.
    h.is.hata.reset();
  }
  renkli_metin(orantili_yazi(12.5f), p[8], "Şifrenizi mi unuttunuz?");
  ImGui::SameLine();
  if (yazi_dugmesi(p[9], "Yenileyin")) (void)varsayilanla_ac(sifre_yenileme_adresi(sifre_yenileme_tabani(), h.eposta));
  const auto [onay, vazgec] = dugmeler(u, p, "Giriş yap", giris_etkin(h.eposta, h.parola), h.is.bekliyor);
  if (vazgec) kapansin = true;
  // Enter, düğme kapalıyken de gönderir; yanıtı hata satırı gösterir.
  if ((onay || enter) && !h.is.bekliyor) giris_isini_baslat(u, h);
}

void kayit_gorunumu(Uygulama& u, const Palet& p, pencereler::Hesap& h, bool& kapansin) {
  baslik(p, "Ücretsiz hesap açın");
  govde(p, "Destek almak için hesap gerekmez. Hesapla adres defterinizi tutar, bilgisayarınıza takma ad verirsiniz.");
  bos_oge(10);
  pencere_metni("Adınız soyadınız", p);
  metin_alani("##hesap-ad", h.ad);
  pencere_metni("E-posta", p);
  // Writes to the same string as the login form, so an address typed in one view is already there
  // in the other.
  const bool enter = metin_alani("##hesap-eposta", h.eposta);
  pencere_hata_satiri(p[13], h.is.hata);
  bos_oge(4);
  if (yazi_dugmesi(p[9], "← Girişe dön")) {
    h.kayit_modu = false;
    h.is.hata.reset();
  }
  const bool gecerli = kayit_etkin(h.ad, h.eposta);
  const auto [onay, vazgec] = dugmeler(u, p, "Hesabı aç", gecerli, h.is.bekliyor);
  if (vazgec) kapansin = true;
  // Unlike in the login view, Enter counts only when the form is valid, matching the state of the
  // button.
  if (!h.is.bekliyor && (onay || (gecerli && enter))) {
    h.is.bekliyor = true;
    h.is.hata.reset();
    hesap_acma_isi(u, h.ad, h.eposta);
  }
}

void eposta_kontrol_gorunumu(Uygulama& u, const Palet& p, pencereler::Hesap& h, bool& kapansin) {
  baslik(p, "E-postanızı kontrol edin");
  govde(p, eposta_kontrol_metni(h.eposta).c_str());
  bos_oge(2);  // dugmeler 10 ekler: toplam 12
  const auto [onay, vazgec] = dugmeler(u, p, "Girişe dön", true, false);
  if (onay) {
    // Both flags have to go: clearing kayit_modu leads back to login, but a leftover
    // eposta_gonderildi would skip the form the next time registration is opened.
    h.kayit_modu = false;
    h.eposta_gonderildi = false;
  }
  if (vazgec) kapansin = true;
}

// Handles both code views; they differ in heading, QR block, focus and button label, and submit
// the same way.
void kod_gorunumu(Uygulama& u, const Palet& p, pencereler::Hesap& h, bool& kapansin) {
  const bool kurulum = h.kurulum_adimi;
  if (kurulum) {
    baslik(p, "İki aşamalı doğrulamayı kurun");
    govde(p,
          "Hesabınızı korumak için bir kez kurulur. Telefonunuzdaki doğrulayıcı uygulamayla (Google Authenticator, "
          "Microsoft Authenticator…) QR kodu okutun, gösterdiği 6 haneli kodu yazın.");
    bos_oge(10);
    // Gets the address and the secret, so the key can still be typed by hand when no QR code can
    // be made.
    karekod_ciz(p, h.otpauth_adresi, h.kurulum_sirri);
    bos_oge(10);
    pencere_metni("Doğrulayıcıdaki kod", p);
  } else {
    baslik(p, "Doğrulama kodu");
    govde(p, "Doğrulayıcı uygulamanızdaki 6 haneli kodu yazın.");
    bos_oge(10);
  }
  // Yalnız kod görünümü her karede odağı ister: yazılanlar tıklamadan alana gider.
  const bool enter = kod_alani(h.kod, !kurulum);
  pencere_hata_satiri(p[13], h.is.hata);
  const auto [onay, vazgec] =
      dugmeler(u, p, kurulum ? "Kur ve giriş yap" : "Doğrula", kod_etkin(h.kod), h.is.bekliyor);
  if (vazgec) kapansin = true;
  // kod_etkin only controls the button; Enter submits whatever is in the field.
  if ((onay || enter) && !h.is.bekliyor) giris_isini_baslat(u, h);
}

// Takes no closing flag: cancelling here leads back to the login view instead of closing the
// window.
void tarayici_gorunumu(Uygulama& u, const Palet& p, pencereler::Hesap& h) {
  tarayici_girisi_bekleniyor(yenileyici(u), p, h.saglayici_adi, h.tarayici_adresi);
  bos_oge(10);
  const float w = yazi_olcusu(orantili_yazi(13), "Vazgeç").x + ImGui::GetStyle().FramePadding.x * 2;
  // Aligns the button to the right edge; the lower bound of 0 keeps a wide label from moving it
  // left of the content.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, GENISLIK - w));
  if (vazgec_dugmesi(p)) {
    // Yalnız bayrak kurulur: bekleyen iş onu görünce boş bir hatayla biter.
    if (h.tarayici_iptal) h.tarayici_iptal->store(true);
    // Dropping this brings the login view back. The waiting flag is cleared here too, so a new
    // login can start without waiting for the cancelled job to end.
    h.tarayici_girisi.reset();
    h.is.bekliyor = false;
  }
}

void girildi_gorunumu(const Palet& p, bool& kapansin, std::vector<Eylem>& eylemler) {
  bos_oge(12);
  if (dugme(p, "Çıkış yap##hesap-cikis")) {
    // Sign-out is only queued; the window closes without waiting for it to be carried out.
    eylemler.push_back(Eylem{eylemler::CikisYap{}});
    kapansin = true;
  }
  ImGui::SameLine();
  const Yazi y = orantili_yazi(13.5f);
  const float w = std::max(88.0f, yazi_olcusu(y, "Kapat").x + ImGui::GetStyle().FramePadding.x * 2);
  const float sag = ImGui::GetCursorStartPos().x + GENISLIK - w;
  // Moves only to the right, so when the two buttons need more than the content width, "Kapat"
  // follows the first one instead of covering it.
  if (ImGui::GetCursorPosX() < sag) ImGui::SetCursorPosX(sag);
  if (birincil_dugme(p, "Kapat##hesap-kapat")) kapansin = true;
}

}  // namespace

void hesap_penceresi(Uygulama& u, const Palet& p, pencereler::Hesap& h, bool& kapansin, std::vector<Eylem>& eylemler) {
  // İçerik genişliği sabit: her görünüm aynı genişlikte çizilir.
  ImGui::Dummy(ImVec2(GENISLIK, 0));
  // The view is worked out from the record each frame and stored nowhere, so views and jobs switch
  // it by changing fields. A device record counts as being signed in.
  switch (hesap_gorunumu(h, u.cihaz_kaydi.has_value())) {
    case HesapGorunumu::Girildi:
      girildi_gorunumu(p, kapansin, eylemler);
      break;
    case HesapGorunumu::TarayiciBekliyor:
      tarayici_gorunumu(u, p, h);
      break;
    case HesapGorunumu::EpostaKontrol:
      eposta_kontrol_gorunumu(u, p, h, kapansin);
      break;
    case HesapGorunumu::KayitOl:
      kayit_gorunumu(u, p, h, kapansin);
      break;
    case HesapGorunumu::Giris:
      giris_gorunumu(u, p, h, kapansin);
      break;
    case HesapGorunumu::Kod:
    // Both cases share one function, which reads kurulum_adimi again to tell them apart.
    case HesapGorunumu::Kurulum:
      kod_gorunumu(u, p, h, kapansin);
      break;
  }
}

}  // namespace kestrova::ana

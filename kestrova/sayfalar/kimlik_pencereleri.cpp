// Kimlik ve erişim pencereleri: görünen ad, takma ad, gözetimsiz erişim, kalıcı şifre, numarayı
// yenile. Her biri içerik genişliğini sabitler, 17 pt kalın başlık, açıklama, alanlar, hata satırı
// ve en altta düğme satırı çizer.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/core.h>

#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/kimlik_pencereleri_modeli.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// Başlık ve açıklama; içerik genişliği sabitlenir.
void ust_kisim(const Palet& p, float genislik, const char* baslik, const char* aciklama, float aciklama_boyu = 12.5f) {
  // An item of full width and no height holds the content width even when the texts below are
  // shorter.
  ImGui::Dummy(ImVec2(genislik, 0));
  renkli_metin(kalin_yazi(17), p.yazi, baslik);
  sarili_metin(orantili_yazi(aciklama_boyu), p.yazi_soluk, aciklama, genislik);
}

// Tek satırlık, tam genişlikte, 10 × 8 iç kenarlı metin alanı.
bool metin_alani(const char* kimlik, std::string& metin, float genislik, const char* ipucu,
                 ImGuiInputTextFlags bayraklar = 0, ImGuiInputTextCallback geri = nullptr) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
  ImGui::SetNextItemWidth(genislik);
  // This overload from imgui_stdlib resizes the string itself through a callback of its own and
  // passes other events on to geri. The result is true in a frame where the text changed.
  const bool d = ImGui::InputTextWithHint(kimlik, ipucu, &metin, bayraklar, geri);
  ImGui::PopStyleVar();
  return d;
}

// Görünen ad alanı: en çok 60 karakter (yapıştırılan metin de kesilir).
int altmis_karakter(ImGuiInputTextCallbackData* d) {
  // Returning 0 lets the edit stand; only the edit event is of interest here.
  if (d->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  const std::string_view m(d->Buf, static_cast<std::size_t>(d->BufTextLen));
  const std::string kesik = ilk_karakterler(m, GORUNEN_AD_EN_COK);
  // The limit counts characters while DeleteChars works in bytes, so the byte length of the kept
  // part is where deletion starts. For 61 letters "ş" the text is 122 bytes and the first 60 take
  // 120, so 2 bytes from position 120 are removed.
  if (kesik.size() < m.size()) d->DeleteChars(static_cast<int>(kesik.size()), d->BufTextLen - static_cast<int>(kesik.size()));
  return 0;
}

// Pencerenin düğme satırı; onaylandıysa true, "Vazgeç" `kapansin`ı kurar.
bool dugme_satiri(Uygulama& u, const Palet& p, bool mesgul, bool etkin, const char* birincil, bool& kapansin) {
  bool onay = false, vazgec = false;
  bosluk(10);
  // With a window object the shared row reports through onay and vazgec. Without one, mesgul
  // leaves the primary button out altogether, because the test stops before drawing it, while the
  // cancel button is still drawn.
  if (u.arayuz_penceresi) {
    pencere_dugmeleri(*u.arayuz_penceresi, mesgul, p, etkin, birincil, onay, vazgec);
  } else {
    if (!mesgul && birincil_dugme(p, birincil, etkin)) onay = true;
    ImGui::SameLine();
    vazgec = vazgec_dugmesi(p);
  }
  if (vazgec) kapansin = true;
  return onay;
}

}  // namespace

void gorunen_ad_penceresi(Uygulama& u, const Palet& p, pencereler::GorunenAd& durum, bool& kapansin,
                          std::vector<Eylem>& /*eylemler*/) {
  const float w = GORUNEN_AD_GENISLIGI;
  ust_kisim(p, w, "Görünen ad",
            "Bir bilgisayara bağlandığınızda karşı tarafta bu ad görünür (bağlantı isteğinde ve ekranın üstündeki "
            "şeritte). Boş bırakırsanız Kestrova hesabınızdaki ad ve firma kullanılır. Hesabınızla şifresiz "
            "bağlandığınızda karşı taraf her zaman hesabınızdaki adı görür.");
  bosluk(10);
  pencere_metni("Ad", p);
  const std::string ipucu = gorunen_ad_bul();
  metin_alani("##gorunen-ad", durum.ad, w, ipucu.c_str(), ImGuiInputTextFlags_CallbackEdit, altmis_karakter);
  if (dugme_satiri(u, p, false, true, "Kaydet", kapansin)) {
    // Saving returns no result, so the window closes whether or not the file could be written.
    gorunen_adi_kaydet(durum.ad);
    kapansin = true;
  }
}

void takma_ad_penceresi(Uygulama& u, const Palet& p, pencereler::TakmaAd& durum, bool& kapansin,
                        std::vector<Eylem>& /*eylemler*/) {
  const float w = TAKMA_AD_GENISLIGI;
  const std::string firma = u.cihaz_kaydi ? u.cihaz_kaydi->firmaId : std::string();
  ust_kisim(p, w, "Takma ad", takma_aciklamasi(firma).c_str());
  bosluk(10);
  {
    // The inner block ends the font scope before the error line, so the 15 pt font applies to the
    // field alone.
    YaziKapsami y(orantili_yazi(15));
    metin_alani("##takma-ad", durum.ad, w, TAKMA_ORNEK_AD);
  }
  pencere_hata_satiri(p.tehlike, durum.is.hata);
  // Hesap istemcisi yoksa iş başlamaz: bekleme hiç bitmezdi.
  auto baslat = [&](std::optional<std::string> ad) {
    if (!u.defter_istemcisi) {
      durum.is.hata = TAKMA_HESAPSIZ;
      return;
    }
    durum.is.bekliyor = true;
    durum.is.hata.reset();
    takma_ad_kaydet_baslat(u, std::move(ad));
  };
  if (!durum.tam.empty()) {
    bosluk(6);
    // The link stays visible while a job runs, but its click is ignored then, so a second job
    // can't be started beside the first.
    if (yazi_dugmesi(p.tehlike, "Takma adı kaldır") && !durum.is.bekliyor) baslat(std::nullopt);
  }
  if (dugme_satiri(u, p, durum.is.bekliyor, takma_kaydedilebilir(durum.ad), "Kaydet", kapansin)) {
    baslat(takma_gonderilecek(durum.ad));
  }
}

void gozetimsiz_erisim_penceresi(Uygulama& u, const Palet& p, pencereler::GozetimsizErisim& durum, bool& kapansin,
                                 std::vector<Eylem>& /*eylemler*/) {
  const float w = GOZETIMSIZ_GENISLIGI;
  ust_kisim(p, w, "Gözetimsiz erişim",
            durum.kurulu ? platform::metinler().gozetimsiz_kurulu : platform::metinler().gozetimsiz_kurulmamis);
  // Without host state the password is not looked up and counts as absent, so the reminder can
  // still appear when the service isn't installed.
  const bool kalici_var = u.host_durumu && u.host_durumu->kalici->oku().has_value();
  if (const char* hatirlatma = gozetimsiz_kalici_hatirlatmasi(durum.kurulu, kalici_var)) {
    bosluk(6);
    sarili_metin(orantili_yazi(12.5f), p.yazi, hatirlatma, w);
  }
  pencere_hata_satiri(p.tehlike, durum.is.hata);
  if (dugme_satiri(u, p, durum.is.bekliyor, true, durum.kurulu ? "Kaldır" : "Kur", kapansin)) {
    durum.is.bekliyor = true;
    durum.is.hata.reset();
    // The flag passed is the wanted state, the opposite of the present one: when installed, the
    // button reads "Kaldır" and false is passed; otherwise it reads "Kur" and true is passed.
    hizmeti_kur_kaldir(u, !durum.kurulu);
  }
}

void kalici_sifre_penceresi(Uygulama& u, const Palet& p, pencereler::KaliciSifre& durum, bool& kapansin,
                            std::vector<Eylem>& /*eylemler*/) {
  // Has to come before the reference below is bound: with no host state there is nothing to edit,
  // so the window closes itself without drawing.
  if (!u.host_durumu) {
    kapansin = true;
    return;
  }
  HostDurumu& h = *u.host_durumu;
  const float w = KALICI_SIFRE_GENISLIGI;
  ust_kisim(p, w, "Kalıcı şifre", "Bu şifreyi bilen kişi, ekran başında kimse olmasa da bu bilgisayara bağlanabilir.",
            13);
  bosluk(10);
  // Without administrator rights only the restart offer is drawn, and the return keeps the
  // password fields and the writing code below out of reach.
  if (!h.yonetici) {
    sarili_metin(orantili_yazi(13), p.yazi,
                 "Kalıcı şifre için yönetici izni gerekir. Kestrova yönetici olarak yeniden açılır; numara ve şifre "
                 "aynı kalır.",
                 w);
    pencere_hata_satiri(p.tehlike, durum.is.hata);
    if (dugme_satiri(u, p, false, true, "Yönetici olarak aç", kapansin)) {
      // A failure keeps this window open with its message. After a success this process has to
      // give way to the new one: through kimlik_cikisi when it is set, otherwise by ending
      // directly.
      if (auto r = yonetici_olarak_ac(u); !r) {
        durum.is.hata = r.hata().mesaj;
      } else if (u.kimlik_cikisi) {
        u.kimlik_cikisi();
      } else {
        // _Exit runs no destructors or exit handlers and need not flush open streams, so buffered
        // output is written out first.
        std::fflush(nullptr);
        std::_Exit(0);
      }
    }
    return;
  }
  // This pointer chooses between two ways of saving: null means the password is written by this
  // process, otherwise the request goes over the channel and its answer is picked up in a later
  // frame.
  BoruUcu* boru = h.boru_ucu.get();
  pencere_metni("Yeni şifre (en az 8 karakter)", p);
  metin_alani("##kalici-sifre", durum.sifre, w, "", ImGuiInputTextFlags_Password);
  pencere_metni("Yeniden", p);
  metin_alani("##kalici-tekrar", durum.tekrar, w, "", ImGuiInputTextFlags_Password);
  // Kanal yanıtı her karede alınır; 200 ms sonra yeniden çizilir.
  if (durum.is.bekliyor && boru) {
    if (auto y = yaniti_al(*boru)) {
      const KaliciYanitEtkisi e = kalici_yanit_etkisi(*y);
      durum.is.bekliyor = false;
      if (e.kapansin) kapansin = true;
      if (e.hata) durum.is.hata = e.hata;
    } else if (u.arayuz_penceresi) {
      u.arayuz_penceresi->sonraki_kare(200ms);
    }
  }
  pencere_hata_satiri(p.tehlike, durum.is.hata);
  // Serves saving and, with no value, removal. Over the channel it only sends the request and
  // starts waiting, so the window stays open until an answer comes. Otherwise the stored password
  // is written first and h.kalici changes only after that succeeded; a failed write leaves the
  // value in memory as it was and the window open.
  auto yaz = [&](std::optional<std::string> sifre) {
    if (boru) {
      istek_gonder(*boru, istemciden::Kalici{std::move(sifre)});
      durum.is.bekliyor = true;
      durum.is.hata.reset();
      if (u.arayuz_penceresi) u.arayuz_penceresi->sonraki_kare(200ms);
      return;
    }
    if (auto r = kalici_sifreyi_yaz(sifre); !r) {
      durum.is.hata = r.hata().mesaj;
      return;
    }
    h.kalici->yaz(std::move(sifre));
    kapansin = true;
  };
  if (h.kalici->oku()) {
    bosluk(6);
    if (yazi_dugmesi(p.tehlike, "Kalıcı şifreyi kaldır") && !durum.is.bekliyor) yaz(std::nullopt);
  }
  if (dugme_satiri(u, p, durum.is.bekliyor, kalici_yeterli(durum.sifre), "Kaydet", kapansin)) {
    // Length decides whether the button is enabled, but equality is tested only on the click, so a
    // mismatch gives a message the user can read.
    if (durum.sifre != durum.tekrar) {
      durum.is.hata = SIFRELER_AYNI_DEGIL;
    } else {
      yaz(durum.sifre);
    }
  }
}

void numara_yenile_penceresi(Uygulama& u, const Palet& p, pencereler::NumaraYenile& /*durum*/, bool& kapansin,
                             std::vector<Eylem>& /*eylemler*/) {
  ust_kisim(p, NUMARA_YENILE_GENISLIGI, "Numaramı yenile",
            "Bu bilgisayar yeni bir kimlik ve yeni bir 9 haneli numara alır; eski numara çalışmaz. Takma ad kaldırılır, "
            "Kestrova'ya yeniden giriş yapmanız gerekir. Bu bilgisayara daha önce bağlananlar \"kimliği değişti\" "
            "uyarısı görür.");
  // Only cancelling sets kapansin here. The exit callback is handed on as it is, and it may be
  // empty.
  if (dugme_satiri(u, p, false, true, "Yenile", kapansin)) numarayi_yenile(u, u.kimlik_cikisi);
}

}  // namespace kestrova::ana

/*
 * Turns application state and clock readings supplied by the caller into plain decisions for the
 * drawing code. Time comes in as simdi, so elapsed times here are measured against the caller's
 * frame. bildirim_seridi is more than a reader: it drops an expired notice from the state while
 * filling the strip. For windows, dis_kapanma gives the rule by type and disaridan_kapanir weighs
 * it against a running job.
 */
#include "kestrova/sayfalar/ana_sayfalar_modeli.hpp"

#include <fmt/core.h>

#include "cekirdek/oturum/oturum.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/sayfalar/panel_parcalari_modeli.hpp"

namespace kestrova::ana {

using namespace std::chrono_literals;

bool bildirim_suresi_doldu(std::chrono::steady_clock::time_point zaman, std::chrono::steady_clock::time_point simdi) {
  // Whole seconds are compared: 3.9 s counts as 3 and the notice stays, 4.0 s ends it.
  return gecen_saniye(zaman, simdi) >= 4;
}

BildirimSeridi bildirim_seridi(Uygulama& u, std::chrono::steady_clock::time_point simdi) {
  BildirimSeridi s;
  if (u.gelen_oturum) {
    OturumSeridi o{u.gelen_oturum->first, u.gelen_oturum->second, gecen_saniye(u.gelen_oturum_baslangici, simdi), {}};
    // boru_uzerinden() has to come first, since host_durumu is dereferenced without a test of its
    // own.
    if (u.boru_uzerinden() && u.host_durumu->aktarim) o.aktarim = aktarim_satiri(*u.host_durumu->aktarim);
    s.oturum = std::move(o);
    s.yenile = 1000ms;
  }
  if (u.baglanti_hatasi) {
    s.hata = u.baglanti_hatasi;
  } else if (u.defter_hatasi) {
    s.hata = u.defter_hatasi;
  }
  if (u.bildirim) {
    if (bildirim_suresi_doldu(u.bildirim->second, simdi)) {
      u.bildirim.reset();
    } else {
      s.gecici = u.bildirim->first;
      // Replaces the session's 1000 ms, because the shorter delay serves both.
      s.yenile = 500ms;
    }
  }
  return s;
}

void hatalari_kapat(Uygulama& u) {
  u.baglanti_hatasi.reset();
  u.defter_hatasi.reset();
}

void baglantiyi_kes(Uygulama& u) {
  if (u.boru_uzerinden()) {
    istek_gonder(*u.host_durumu->boru_ucu, Istemciden{istemciden::Kes{}});
  } else if (u.kes_sinyali) {
    u.kes_sinyali->bildir();
  }
}

DisKapanma dis_kapanma(const Pencere& pencere) {
  // The case numbers are positions in the variant, so inserting or reordering alternatives there
  // shifts these rules without a compile error.
  switch (pencere.deger.index()) {
    case 3:   // kayıt
    case 4:   // şube
    case 5:   // kasa şifresi
    case 7:   // CSV
    case 8:   // cihaz yönetimi
    case 9:   // etiketler
    case 12:  // gözetimsiz erişim
      return DisKapanma::BeklemiyorsaKapanir;
    case 11:  // silme onayı: yalnız kendi düğmeleri
      return DisKapanma::Asla;
    default:
      return DisKapanma::Her;
  }
}

bool disaridan_kapanir(Pencere& pencere) {
  switch (dis_kapanma(pencere)) {
    case DisKapanma::Her:
      return true;
    case DisKapanma::BeklemiyorsaKapanir: {
      // A window without a job state has nothing to wait for and may close.
      const IsDurumu* d = pencere.is();
      return !d || !d->bekliyor;
    }
    case DisKapanma::Asla:
      return false;
  }
  return false;
}

std::string pencere_kimligi(const Pencere& pencere) {
  if (const auto* h = pencere.al<pencereler::Hesap>()) {
    // ImGui hides the text after ## but hashes it into the ID; a sent mail with no ticket and no
    // browser login gives hesap-100.
    return fmt::format("pencere##hesap-{}{}{}", h->eposta_gonderildi ? 1 : 0, h->iki_adim_bileti.empty() ? 0 : 1,
                       h->tarayici_girisi ? 1 : 0);
  }
  return "pencere";
}

void pencereyi_geri_koy(std::optional<Pencere>& acik, Pencere alinan, bool kapansin) {
  if (!kapansin && !acik) acik = std::move(alinan);
}

std::uint64_t kalan_saniye(std::chrono::steady_clock::time_point acilis, std::chrono::steady_clock::time_point simdi) {
  const auto gecen = simdi > acilis ? simdi - acilis : std::chrono::steady_clock::duration::zero();
  // Returning here keeps the difference positive before the unsigned cast. At 29.5 s the remaining
  // 0.5 s is already cut to 0.
  if (gecen >= ONAY_SURESI) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(ONAY_SURESI - gecen).count());
}

std::string baglanti_istegi_metni(const std::string& ad, std::uint64_t kalan) {
  return fmt::format("{} bu bilgisayara bağlanmak istiyor. İzin verirseniz ekranınızı görür ve kullanabilir. ({} sn)",
                     ad, kalan);
}

}  // namespace kestrova::ana

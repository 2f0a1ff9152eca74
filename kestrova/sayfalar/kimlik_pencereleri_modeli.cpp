/*
 * Holds the rules and actions behind the identity windows, which pass in text and show the
 * outcome. Names are trimmed before they are judged, saved or sent, so outer spaces never count.
 * While a password request is pending, the window polls yaniti_al and gives the answer it takes to
 * kalici_yanit_etkisi, which turns it into closing or an error text.
 */
#include "kestrova/sayfalar/kimlik_pencereleri_modeli.hpp"

#include <filesystem>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

void gorunen_adi_kaydet(std::string_view ad) {
  const std::string_view k = unicode_bosluk_kirp(ad);
  if (k.empty()) {
    std::error_code hk;
    // The error_code form doesn't throw, and a file that is already absent is no error.
    std::filesystem::remove(gorunen_ad_yolu(), hk);
    return;
  }
  (void)dosya_atomik_yaz(gorunen_ad_yolu(), k);
}

bool takma_kaydedilebilir(std::string_view ad) {
  const std::string_view k = unicode_bosluk_kirp(ad);
  // "a@firma" leaves one byte and fails, "ayse@firma" leaves four and passes; without '@' the
  // whole text is measured.
  return k.substr(0, k.find('@')).size() >= 2;
}

std::string takma_gonderilecek(std::string_view ad) { return kucuk_harfe(unicode_bosluk_kirp(ad)); }

std::string takma_aciklamasi(std::string_view firma) {
  return fmt::format(
      "Numara yerine bu adla bağlanılır. Ad her zaman firmanızın ekiyle biter (ör. {}@firma): ek {} için platformca "
      "verilir, başka firma alamaz. Yalnız adı yazın; küçük harf, rakam, nokta ve tire.",
      TAKMA_ORNEK_AD, firma);
}

// Counts decoded characters, not bytes: "şşşş" takes 8 bytes but is only 4 characters, so it is
// too short.
bool kalici_yeterli(std::string_view sifre) { return utf8_coz(sifre).size() >= 8; }

const char* gozetimsiz_kalici_hatirlatmasi(bool hizmet_kurulu, bool kalici_var) {
  if (hizmet_kurulu || kalici_var) return nullptr;
  return "Ekran başında kimse yokken bağlanmak için kalıcı şifre de belirleyin (Ayarlar › Güvenlik › Kalıcı şifre).";
}

std::optional<BoruYaniti> yaniti_al(BoruUcu& uc) {
  return uc.son_yanit->ile([](BoruYaniti& y) -> std::optional<BoruYaniti> {
    if (y.tur == BoruYaniti::Tur::Yanitsiz) return std::nullopt;
    BoruYaniti r = std::move(y);
    // The reset marks the slot as unanswered again, since moving from y need not change its tur;
    // the same answer is thus taken once.
    y = BoruYaniti{};
    return r;
  });
}

KaliciYanitEtkisi kalici_yanit_etkisi(const BoruYaniti& y) {
  switch (y.tur) {
    case BoruYaniti::Tur::Tamam:
      return {true, std::nullopt};
    case BoruYaniti::Tur::Metin:
      return {false, y.metin};
    case BoruYaniti::Tur::Yanitsiz:
      break;
  }
  return {};
}

Bos yonetici_olarak_ac(const Uygulama& u, const YukseltilmisBaslatici& baslatici) {
  // Needs u.host_durumu to be set; the password window returns early when it isn't.
  const HostDurumu& h = *u.host_durumu;
  const std::string gecici = h.gecici->oku();
  std::optional<std::string> kalici;
  if (!h.boru_ucu) kalici = h.kalici->oku();
  return yonetici_olarak_devam_et(kimlik_yolu(), gecici, kalici, h.port, h.sinama, false, true, baslatici);
}

}  // namespace kestrova::ana

/*
 * Builds the drawing plan of a waiting request: badge letters derived from the name, plus a
 * two-part label with its colours. Nothing is drawn here.
 */
#include "kestrova/tepsi/onay_satiri.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

std::string onay_rozeti_harfleri(std::string_view ad) {
  const std::u32string k = utf8_coz(ad);
  std::u32string ilkler;
  bool sozcuk_basi = true;
  for (char32_t c : k) {
    // Leading or repeated spaces just keep the flag set, so they never yield a letter.
    if (unicode_bosluk_mu(c)) {
      sozcuk_basi = true;
      continue;
    }
    if (sozcuk_basi) {
      ilkler += c;
      if (ilkler.size() == 2) break;
    }
    sozcuk_basi = false;
  }
  const std::string utf8 = utf8_yaz(ilkler);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // The Turkish locale matters: "ince ip" gives "İİ", where the root rules would give "II".
  u.toUpper(icu::Locale("tr"));
  std::string sonuc;
  u.toUTF8String(sonuc);
  return sonuc;
}

OnaySatiri onay_satiri(std::string_view ad, std::uint32_t rozet_rengi, std::uint32_t birinci_renk,
                       std::uint32_t ikinci_renk) {
  OnaySatiri s;
  s.rozet.renk = rozet_rengi;
  s.rozet.harfler = onay_rozeti_harfleri(ad);
  s.etiket[0] = EtiketParcasi{std::string(ad), birinci_renk, 14.5F, YaziAilesi::Kalin};
  // Size and font family come from the EtiketParcasi defaults, so only the name is bold.
  s.etiket[1] = EtiketParcasi{std::string(ONAY_SATIRI_EKI), ikinci_renk};
  return s;
}

}  // namespace kestrova

/*
 * Decides what the sharing window allows and says, as pure functions of its fields. The link state
 * from hesaba_bagli is passed by the caller into kalici_sifre_gerekli and paylas_etkin, so the
 * warning and the button follow one rule.
 */
#include "kestrova/sayfalar/paylas_modeli.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

bool hesaba_bagli(const std::optional<Bilgisayarlarim>& b, std::uint32_t numara) {
  // A missing list counts as not linked, so a permanent password may then be asked for.
  return b && std::any_of(b->kendi.begin(), b->kendi.end(), [&](const KendiPc& k) { return k.numara == numara; });
}

bool kalici_sifre_gerekli(const pencereler::Paylas& p, bool bagli) { return p.kalici.has_value() && !bagli; }

bool paylas_etkin(const pencereler::Paylas& p, bool bagli) {
  if (p.eposta.find('@') == std::string::npos) return false;
  if (unicode_bosluk_kirp(p.eposta).size() < 5) return false;
  // The dereference is reached only when kalici_sifre_gerekli is true, which implies that kalici
  // holds a value.
  return !kalici_sifre_gerekli(p, bagli) || !p.kalici->empty();
}

std::string paylasim_basari_metni(const std::optional<std::string>& hesap_epostasi, std::string_view davetli) {
  return fmt::format("Onay için {} adresine e-posta gönderdik. Onaylayınca davet {} adresine gider.",
                     hesap_epostasi ? std::string_view(*hesap_epostasi) : std::string_view("e-posta"), davetli);
}

std::string kaldirma_metni(const Kisi& k) {
  // Any state other than "etkin" takes this branch, so the person's name is not needed.
  if (k.durum != "etkin") return "Paylaşım geri alındı.";
  return fmt::format("{} artık bu bilgisayara bağlanamaz; kendisine e-postayla bildirildi.", k.ad.value_or(k.eposta));
}

std::string paylasim_aciklamasi(bool yalniz_izleme, std::optional<std::uint32_t> sure_dk) {
  std::string s = yalniz_izleme ? "Ekranı görür; klavye, fare, dosya ve pano kapalı." : "Ekran, klavye/fare, dosya ve pano.";
  if (sure_dk) s += " Süre e-posta onayınızla başlar; dolunca bağlanamaz, açık bağlantısı bir dakika içinde kapanır.";
  return s;
}

// Both results are literals, so the returned view does not depend on k.
std::string_view kaldir_dugmesi_metni(const Kisi& k) { return k.durum == "etkin" ? "Kaldır" : "Geri al"; }

std::string sifre_kaydet_ipucu(bool defter_istemcisi_var) {
  return fmt::format("Kalıcı şifreyse {} kaydedilir; bir dahaki sefere sorulmaz.",
                     defter_istemcisi_var ? "adres defterine" : "bu bilgisayara");
}

}  // namespace kestrova::ana

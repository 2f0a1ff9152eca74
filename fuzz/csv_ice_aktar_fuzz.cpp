// CSV içe aktarımı: her girdide çökme olmamalı; okunan her satırın adı ve adresi boş değil ve iki
// ucundan kırpılmış, etiketleri boş değil, kırpılmış ve ayraç taşımıyor; şifre ve not hep yok.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace {

bool kirpik_dolu(std::string_view s) { return !s.empty() && kestrova::unicode_bosluk_kirp(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  const std::string metin = utf8_onar(std::string_view(reinterpret_cast<const char*>(veri), boy));
  auto satirlar = csv_ice_aktar(metin);
  if (!satirlar) return 0;
  for (const IceAktarimSatiri& s : *satirlar) {
    if (!kirpik_dolu(s.kayit.ad) || !kirpik_dolu(s.kayit.adres)) std::abort();
    if (!s.sube.empty() && !kirpik_dolu(s.sube)) std::abort();
    if (s.kayit.kullanici && !kirpik_dolu(*s.kayit.kullanici)) std::abort();
    for (const auto& e : s.kayit.etiketler)
      if (!kirpik_dolu(e) || e.find_first_of("|/") != std::string::npos) std::abort();
    if (s.kayit.sifre || s.kayit.not_) std::abort();
  }
  return 0;
}

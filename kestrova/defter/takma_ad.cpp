/*
 * Turns alias operations into JSON requests: claiming and releasing go through defter_istegi with
 * the caller's Defter, while resolving calls api_json_cagir directly and hands the reply to
 * takma_ad_yanitini_oku.
 */
#include "kestrova/defter/takma_ad.hpp"

#include <limits>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/defter.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

Sonuc<std::string> takma_ad_kaydet(const Defter& defter, std::string_view ad, std::uint32_t numara) {
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("ad", unicode_bosluk_kirp(ad));
  govde.koy("numara", numara);
  auto yanit = defter_istegi(defter, "POST", "ad", govde);
  if (!yanit) return std::move(yanit).hata();
  return json_metin_uyesi(*yanit, "ad");
}

Bos takma_adi_sil(const Defter& defter) {
  auto yanit = defter_istegi(defter, "DELETE", "ad");
  if (!yanit) return std::move(yanit).hata();
  return {};
}

Sonuc<CozulenTakmaAd> takma_adi_coz(std::string_view ad) {
  // Trimming and lowercasing come before yol_parcasi, so the escaping is applied to the final text
  // and its percent sequences are not altered afterwards.
  const std::string parca = yol_parcasi(kucult(unicode_bosluk_kirp(ad)));
  auto yanit = api_json_cagir("GET", "/kestrova/ad/" + parca, {}, std::nullopt);
  if (!yanit) return std::move(yanit).hata();
  return takma_ad_yanitini_oku(*yanit);
}

Sonuc<CozulenTakmaAd> takma_ad_yanitini_oku(const json::Deger& yanit) {
  const json::Deger* numara = yanit.bul("numara");
  const json::Deger* acik_metni = yanit.bul("acik");
  const auto acik = acik_metni && acik_metni->metin_mi() ? onaltilik_32_oku(acik_metni->metin()) : std::nullopt;
  // The tests run left to right, so a missing numara is caught before its type is read. 4294967295
  // passes and 4294967296 is refused, which keeps the cast below from truncating.
  if (!numara || numara->tur() != json::Deger::Tur::Isaretsiz ||
      numara->isaretsiz() > std::numeric_limits<std::uint32_t>::max() || !acik)
    return Hata(std::string(BEKLENMEYEN_YANIT));
  return CozulenTakmaAd{static_cast<std::uint32_t>(numara->isaretsiz()), *acik};
}

}  // namespace kestrova

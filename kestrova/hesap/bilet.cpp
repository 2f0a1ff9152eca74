/*
 * Fetches connection tickets from the account server and checks personal tickets on the computer
 * being connected to. The fetching side turns the device record into two headers, posts the target
 * number and hands back the document and signature as received. The checking side resolves the
 * verification key, adds the current time and this computer's public key in hex, and leaves the
 * verdict to bilet_dogrula. Failures on both sides come back as an empty optional without a
 * reason.
 */
#include "kestrova/hesap/bilet.hpp"

#include <chrono>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/hesap/sunucu_guveni.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

std::optional<BiletZarfi> bilet_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit,
                                   std::uint32_t hedef) {
  auto basliklar = cihaz_basliklari(acik, kayit);
  if (!basliklar) return std::nullopt;
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("numara", static_cast<std::uint64_t>(hedef));
  auto yanit = api_json_cagir("POST", "/kestrova/bilet", basliklar->basliklar(), govde);
  if (!yanit) return std::nullopt;
  const json::Deger* belge = yanit->bul("belge");
  const json::Deger* imza = yanit->bul("imza");
  // Only presence and type are tested. The signature is not verified here, since that is the task
  // of the computer that receives the ticket.
  if (!belge || !imza || !belge->metin_mi() || !imza->metin_mi()) return std::nullopt;
  return BiletZarfi{belge->metin(), imza->metin()};
}

std::optional<BiletZarfi> bilet_al(const Bayt32& acik, std::uint32_t hedef) {
  auto kayit = cihaz_kaydini_oku();
  return bilet_al(acik, kayit, hedef);
}

std::optional<Bayt32> bilet_dogrulama_anahtari() { return ed25519_anahtari_coz(sunucu_guvenini_oku().bilet_anahtari); }

std::int64_t simdiki_unix_saniyesi() {
  // The cast cuts off fractions: 1999 ms after the epoch gives 1.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return s.count() < 0 ? 0 : static_cast<std::int64_t>(s.count());
}

std::optional<BiletSonucu> kisisel_bileti_dogrula(std::string_view belge, std::string_view imza,
                                                  const Bayt32& izleyici, const std::string& firma_id,
                                                  const Bayt32& bu_acik, std::uint32_t numara) {
  auto anahtar = bilet_dogrulama_anahtari();
  if (!anahtar) return std::nullopt;
  return bilet_dogrula(belge, imza, *anahtar, izleyici, BiletKisisel{firma_id, onaltilik_yaz(bu_acik)}, numara,
                       simdiki_unix_saniyesi());
}

}  // namespace kestrova

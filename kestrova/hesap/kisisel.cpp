/*
 * Loads, caches and saves the personal identity, and asks the server whether it still holds.
 * Loading tries the process-wide cache, then the protected file, then the device record. Saving
 * updates both file and cache, and emptying the cache makes the next load go back to disk.
 */
#include "kestrova/hesap/kisisel.hpp"

#include <chrono>
#include <mutex>
#include <system_error>

#include "cekirdek/tel/kilitli.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {

namespace {

// Süreç geneli kişisel kimlik önbelleği (düz jetonlu).
Kilitli<std::optional<KisiselKimlik>>& onbellek() {
  static Kilitli<std::optional<KisiselKimlik>> o;
  return o;
}

}  // namespace

Gecerlilik kisisel_gecerli_mi(const std::string& cihaz, const std::string& jeton, const PaylasimSorgusu& sorgu) {
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("bakan", onaltilik_yaz(sorgu.bakan));
  govde.koy("paylasimId", sorgu.paylasimId ? json::Deger(*sorgu.paylasimId) : json::Deger(nullptr));
  Istek istek;
  istek.yontem = "POST";
  istek.url = api_adresi() + "/kestrova/kisisel-gecerli";
  istek.basliklar = CihazBasliklari{cihaz, jeton}.basliklar();
  ApiIstemcisi istemci = api_istemcisi();
  const ApiYaniti y = json_gonder(istemci, std::move(istek), govde);
  // Only 401 and 403 count as a refusal; a 500 or a lost connection gives Belirsiz, so an outage
  // is not mistaken for a withdrawn identity.
  if (y.tur == ApiYaniti::Tur::HataDurumu && (y.durum == 401 || y.durum == 403)) return Gecerlilik::Gecersiz;
  if (!y.basarili()) return Gecerlilik::Belirsiz;
  auto d = yanit_json_oku(y);
  if (!d) return Gecerlilik::Belirsiz;
  const json::Deger* g = d->bul("gecerli");
  // The answer must be a real JSON boolean: the text "true" or the number 1 gives Belirsiz.
  if (!g || g->tur() != json::Deger::Tur::Mantiksal) return Gecerlilik::Belirsiz;
  return g->mantiksal() ? Gecerlilik::Gecerli : Gecerlilik::Gecersiz;
}

std::optional<KisiselKimlik> kisisel_kimlik_yap(const std::optional<CihazKaydi>& kayit, const Bayt32& acik) {
  if (!kayit || !kayit->jeton) return std::nullopt;
  return KisiselKimlik{kayit->firmaId, cihaz_kimligi(acik), *kayit->jeton, std::nullopt};
}

std::filesystem::path kisisel_yolu() { return veri_klasoru() / KISISEL_DOSYASI; }

std::optional<KisiselKimlik> kisisel_kimlik_yukle(const Bayt32& acik) {
  // A cached identity is returned whatever acik is; the key matters only in the device record
  // fallback.
  if (auto k = onbellek().oku()) return k;
  // Dosya kilitsiz okunur; çözülen kimlik önbelleğe konur (arada başka bir iş parçacığının
  // koyduğunun yerine).
  if (auto metin = metin_dosyasi_oku(kisisel_yolu(), 64 * 1024)) {
    if (auto k = kisisel_kimlik_json_oku(*metin)) {
      auto jeton = yerel_coz(k->jeton);
      // A token that cannot be decoded ends the search with no identity, while a missing or
      // unparsable file falls through to the device record.
      if (!jeton) return std::nullopt;
      KisiselKimlik kimlik = std::move(*k);
      kimlik.jeton = std::move(*jeton);
      onbellek().yaz(kimlik);
      return kimlik;
    }
  }
  // Not cached, so a device record that changes later is picked up by the next call.
  return kisisel_kimlik_yap(cihaz_kaydini_oku(), acik);
}

void kisisel_kimlik_kaydet(const std::optional<KisiselKimlik>& kimlik) {
  if (!kimlik) {
    std::error_code ec;
    std::filesystem::remove(kisisel_yolu(), ec);
    onbellek().yaz(std::nullopt);
    return;
  }
  (void)kisisel_kimlik_dosyasi_yaz(kisisel_yolu(), *kimlik);
  // The cache keeps the plain token and is set whatever the file write returned, so this process
  // uses the new identity at once.
  onbellek().yaz(*kimlik);
}

void kisisel_onbellegi_bosalt() { onbellek().yaz(std::nullopt); }

}  // namespace kestrova

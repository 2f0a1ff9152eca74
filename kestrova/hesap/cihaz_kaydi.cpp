/*
 * Keeps the device record on disk and turns it into the two headers that device calls carry. The
 * token is encrypted on the way to the file and decrypted on the way back, so callers hold it in
 * plain form. A record can exist without a token; it still names the firm, but cihaz_basliklari
 * yields nothing for it.
 */
#include "kestrova/hesap/cihaz_kaydi.hpp"

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {

std::string cihaz_kimligi(const Bayt32& acik) { return onaltilik_yaz(acik); }

std::filesystem::path cihaz_kaydi_yolu() { return veri_klasoru() / CIHAZ_KAYDI_DOSYASI; }

std::optional<CihazKaydi> cihaz_kaydini_oku(const std::filesystem::path& yol) {
  auto metin = metin_dosyasi_oku(yol, 64 * 1024);
  if (!metin) return std::nullopt;
  auto d = json_deger_oku(*metin);
  if (!d) return std::nullopt;
  const json::Deger* firma = d->bul("firmaId");
  if (!firma || !firma->metin_mi()) return std::nullopt;
  CihazKaydi k;
  k.firmaId = firma->metin();
  if (const json::Deger* j = d->bul("jeton"); j && j->metin_mi()) k.jeton = yerel_coz(j->metin());
  if (const json::Deger* u = d->bul("kullanici")) {
    CihazKullanicisi kullanici{json_metin_uyesi(*u, "ad"), json_metin_uyesi(*u, "eposta")};
    // One filled field is enough to keep the user; if both are empty, kullanici stays unset, as if
    // the key were missing.
    if (!kullanici.ad.empty() || !kullanici.eposta.empty()) k.kullanici = std::move(kullanici);
  }
  return k;
}

Bos cihaz_kaydini_yaz(const CihazKaydi& kayit, const std::filesystem::path& yol) {
  json::Deger d = json::Deger::bos_nesne();
  d.koy("firmaId", kayit.firmaId);
  if (kayit.jeton) {
    auto korunmus = yerel_sifrele(*kayit.jeton);
    // Leaving here, before dosya_atomik_yaz, keeps the record file already on disk as it was.
    if (!korunmus) return std::move(korunmus).hata();
    d.koy("jeton", std::move(*korunmus));
  }
  if (kayit.kullanici) {
    json::Deger u = json::Deger::bos_nesne();
    u.koy("ad", kayit.kullanici->ad);
    u.koy("eposta", kayit.kullanici->eposta);
    d.koy("kullanici", std::move(u));
  }
  return dosya_atomik_yaz(yol, json_degeri_yaz(d), 0600);
}

std::optional<CihazBasliklari> cihaz_basliklari(const Bayt32& acik, const std::optional<CihazKaydi>& kayit) {
  // An empty token counts as a missing one, so no request goes out with a blank header.
  if (!kayit || !kayit->jeton || kayit->jeton->empty()) return std::nullopt;
  return CihazBasliklari{cihaz_kimligi(acik), *kayit->jeton};
}

std::optional<CihazBasliklari> cihaz_basliklari(const Bayt32& acik) {
  return cihaz_basliklari(acik, cihaz_kaydini_oku());
}

}  // namespace kestrova

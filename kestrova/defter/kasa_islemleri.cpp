/*
 * Unlocks, creates and re-keys the vault and private branches. Unlocking opens a wrapped key from
 * the loaded register and puts it in the local store with its version. Creating or changing makes
 * a fresh random key, seals the content under it, sends one request and only then stores the key.
 * That order means a refused request leaves the stored key as it was, and a local failure before
 * the request leaves the server as it was.
 */
#include "kestrova/defter/kasa_islemleri.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include <fmt/core.h>

#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Anahtarı depoda kasa anahtarı (`sube` yoksa) ya da şube anahtarı olarak sürümüyle saklar.
Bos anahtari_sakla(const Defter& defter, const std::optional<std::string>& sube, std::int64_t surum,
                   const KasaAnahtari& anahtar) {
  // The whole store is loaded and written back because saving takes the full set; replacing one
  // pair in a fresh copy keeps the others.
  Anahtarlar depo = anahtarlari_yukle(defter.firma_id);
  SurumluAnahtar cift{surum, base64_yaz(anahtar.baytlar())};
  if (sube)
    depo.gruplar.insert_or_assign(*sube, std::move(cift));
  else
    depo.firma = std::move(cift);
  // The result is held in `r` so that `anahtar_metinlerini_sil` runs on the loaded copy whether or
  // not saving worked.
  Bos r = anahtarlari_kaydet(defter.firma_id, depo);
  anahtar_metinlerini_sil(depo);
  if (!r) return Hata(fmt::format("Anahtar bu bilgisayarda saklanamadı: {}", r.hata().mesaj));
  return {};
}

// Returns a pointer into `ham.gruplar`, or null if no id matches. It is usable only while that
// list is unchanged, so it must not be kept across a reload of the register.
const HamGrup* grup_bul(const Ham& ham, std::string_view id) {
  auto it = std::find_if(ham.gruplar.begin(), ham.gruplar.end(), [&](const HamGrup& g) { return g.id == id; });
  return it == ham.gruplar.end() ? nullptr : &*it;
}

// Yanıttaki `keyVersion`: imzalı 64 bite sığan bir tamsayıysa o.
std::optional<std::int64_t> anahtar_surumu(const json::Deger& yanit) {
  // The parser may hold an integer as signed or unsigned, so both are accepted.
  // 9223372036854775807 passes and one more does not. A missing member or another type also gives
  // no value, and the callers choose what follows: `kasa_sifresini_belirle` fails,
  // `subeyi_ozellestir` counts up from the old version.
  const json::Deger* v = yanit.bul("keyVersion");
  if (!v) return std::nullopt;
  if (v->tur() == json::Deger::Tur::Isaretli) return v->isaretli();
  if (v->tur() == json::Deger::Tur::Isaretsiz &&
      v->isaretsiz() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->isaretsiz());
  return std::nullopt;
}

// Used on the request body itself for the vault and for re-keying a branch, but on the nested
// `ozel` object when a branch is created.
void sarilmis_anahtari_koy(json::Deger& govde, const SarilmisAnahtar& s) {
  govde.koy("kdf", kdf_degeri(s.kdf));
  govde.koy("salt", s.salt);
  govde.koy("wrappedKey", s.wrappedKey);
}

json::Deger kisi_listesi(const std::vector<std::string>& kisiler) {
  json::Liste l(kisiler.begin(), kisiler.end());
  return json::Deger(std::move(l));
}

// {`blob`, `id`}: eski anahtarla açılıp yenisiyle mühürlenmiş metin.
template <class T>
Sonuc<json::Deger> yeniden_muhurle(const KasaAnahtari& eski, const KasaAnahtari& yeni, const std::string& blob,
                                   const std::string& id) {
  // The text is parsed as `T` and written again, not just carried over as bytes. A blob that opens
  // but does not parse is therefore an error too, and the callers give up before sending anything.
  auto icerik = json_sifre_coz<T>(eski, blob);
  if (!icerik) return std::move(icerik).hata();
  json::Deger o = json::Deger::bos_nesne();
  o.koy("blob", json_sifrele(yeni, *icerik));
  o.koy("id", id);
  return o;
}

}  // namespace

std::vector<Etiket> varsayilan_etiketler() {
  return {{"Yazarkasa", Renk::Mavi}, {"Sunucu", Renk::Gri}, {"Kritik", Renk::Kirmizi}, {"Bakımda", Renk::Sari}};
}

Bos kasayi_ac(const Defter& defter, std::string_view sifre) {
  if (!defter.ham || !defter.ham->kasa) return Hata(std::string(KASA_KURULMADI));
  const HamKasa& k = *defter.ham->kasa;
  // The register's `keyVersion` is stored beside the key, so the pair describes the register as it
  // was last loaded.
  auto anahtar = kasa_anahtarini_coz(sifre, SarilmisAnahtar{k.salt, k.kdf, k.wrappedKey});
  if (!anahtar) return std::move(anahtar).hata();
  return anahtari_sakla(defter, std::nullopt, k.keyVersion, *anahtar);
}

Bos sube_kilidini_ac(const Defter& defter, std::string_view sube_id, std::string_view sifre) {
  // A register that has not been loaded ends in the same "not found" error as an unknown id.
  const HamGrup* grup = defter.ham ? grup_bul(*defter.ham, sube_id) : nullptr;
  if (!grup) return Hata(std::string(SUBE_BULUNAMADI));
  if (!grup->ozel) return Hata(std::string(SUBE_OZEL_DEGIL));
  const Ozel& o = *grup->ozel;
  auto anahtar = kasa_anahtarini_coz(sifre, SarilmisAnahtar{o.salt, o.kdf, o.wrappedKey});
  if (!anahtar) return Hata(std::string(SUBE_SIFRESI_YANLIS));
  return anahtari_sakla(defter, grup->id, grup->keyVersion, *anahtar);
}

Bos kasa_sifresini_belirle(Defter& defter, std::string_view yeni_sifre) {
  if (!defter.ham) return Hata(std::string(DEFTER_OKUNMADI));
  auto yeni = kasa_anahtari_uret(yeni_sifre);
  if (!yeni) return std::move(yeni).hata();
  // This reference points into `defter`, so it must not be used after `defteri_yenile` below,
  // which takes `defter` as non-const.
  const Ham& ham = *defter.ham;
  json::Deger govde = json::Deger::bos_nesne();
  sarilmis_anahtari_koy(govde, yeni->sarilmis);

  if (!ham.kasa) {
    // With no vault there is nothing sealed under an earlier key, so the body carries only the
    // wrapped key and the default labels, with no lists and no previous version.
    govde.koy("metaBlob", json_sifrele(yeni->anahtar, Meta{varsayilan_etiketler()}));
  } else {
    // The old key comes from `kasa_anahtari_al`, not from the old password, so the vault has to be
    // unlocked before its password can change.
    auto eski = kasa_anahtari_al(defter);
    if (!eski) return Hata(std::string(ONCE_KASAYI_ACIN));
    Meta meta;
    if (ham.kasa->metaBlob)
      if (auto m = json_sifre_coz<Meta>(eski->anahtar, *ham.kasa->metaBlob)) meta = std::move(*m);
    // Özel şubeler, adları ve kayıtları kendi anahtarlarıyla kalır.
    std::set<std::string_view> ozel;
    json::Liste gruplar;
    for (const HamGrup& g : ham.gruplar) {
      if (g.ozel) {
        // The set holds views into `ham.gruplar`, which stays unchanged here. This loop must
        // finish before the records are visited, since they are sorted out by this set.
        ozel.insert(g.id);
        continue;
      }
      auto o = yeniden_muhurle<GrupIcerik>(eski->anahtar, yeni->anahtar, g.blob, g.id);
      if (!o) return std::move(o).hata();
      gruplar.push_back(std::move(*o));
    }
    json::Liste kayitlar;
    kayitlar.reserve(ham.kayitlar.size());
    for (const HamKayit& k : ham.kayitlar) {
      // With branch A shared and branch B private, records in A and records with no branch are
      // resealed, while those in B are skipped: the vault key does not open them.
      if (k.groupId && ozel.contains(*k.groupId)) continue;
      auto o = yeniden_muhurle<KayitIcerik>(eski->anahtar, yeni->anahtar, k.blob, k.id);
      if (!o) return std::move(o).hata();
      kayitlar.push_back(std::move(*o));
    }
    govde.koy("gruplar", std::move(gruplar));
    govde.koy("kayitlar", std::move(kayitlar));
    govde.koy("metaBlob", json_sifrele(yeni->anahtar, meta));
    // Names the key version from which the resealed content was made.
    govde.koy("oncekiSurum", ham.kasa->keyVersion);
  }

  // Nothing has left this computer before this point, so each earlier error return leaves both the
  // server and the local store unchanged.
  auto yanit = defter_istegi(defter, "PUT", "defter/kasa", govde);
  if (!yanit) return std::move(yanit).hata();
  const auto surum = anahtar_surumu(*yanit);
  if (!surum) return Hata(std::string(BEKLENMEYEN_YANIT));
  // The plain key exists only in this process until it is saved, so saving comes before the
  // reload. If the reload then fails, the new key is already kept.
  if (Bos s = anahtari_sakla(defter, std::nullopt, *surum, yeni->anahtar); !s) return s;
  auto g = defteri_yenile(defter);
  if (!g) return std::move(g).hata();
  return {};
}

Sonuc<std::string> ozel_sube_olustur(const Defter& defter, std::string_view ad, std::string_view sifre,
                                     const std::vector<std::string>& kisiler) {
  auto yeni = kasa_anahtari_uret(sifre);
  if (!yeni) return std::move(yeni).hata();
  json::Deger ozel = json::Deger::bos_nesne();
  sarilmis_anahtari_koy(ozel, yeni->sarilmis);
  ozel.koy("kisiler", kisi_listesi(kisiler));
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("blob", json_sifrele(yeni->anahtar, GrupIcerik{std::string(unicode_bosluk_kirp(ad))}));
  // Must agree with the version given to `anahtari_sakla` below, or the stored key would carry a
  // different version from the branch.
  govde.koy("keyVersion", std::int64_t{1});
  govde.koy("ozel", std::move(ozel));
  auto yanit = defter_istegi(defter, "POST", "defter/grup", govde);
  if (!yanit) return std::move(yanit).hata();
  std::string id = json_metin_uyesi(*yanit, "id");
  if (Bos s = anahtari_sakla(defter, id, 1, yeni->anahtar); !s) return std::move(s).hata();
  return id;
}

Bos subeyi_ozellestir(const Defter& defter, std::string_view sube_id, std::string_view sifre,
                      const std::vector<std::string>& kisiler) {
  const std::string id(sube_id);
  auto eski = sube_anahtari_al(defter, id);
  if (!eski) return std::move(eski).hata();
  if (!defter.ham) return Hata(std::string(DEFTER_OKUNMADI));
  const HamGrup* grup = grup_bul(*defter.ham, id);
  if (!grup) return Hata(std::string(SUBE_BULUNAMADI));
  // Key derivation is deliberately slow, so it runs after the lookups and a missing branch fails
  // without that cost.
  auto yeni = kasa_anahtari_uret(sifre);
  if (!yeni) return std::move(yeni).hata();
  auto icerik = json_sifre_coz<GrupIcerik>(eski->anahtar, grup->blob);
  if (!icerik) return std::move(icerik).hata();
  json::Liste kayitlar;
  for (const HamKayit& k : defter.ham->kayitlar) {
    // An empty `groupId` compares unequal to any string, so records with no branch are skipped as
    // well.
    if (k.groupId != id) continue;
    auto o = yeniden_muhurle<KayitIcerik>(eski->anahtar, yeni->anahtar, k.blob, k.id);
    if (!o) return std::move(o).hata();
    kayitlar.push_back(std::move(*o));
  }
  json::Deger govde = json::Deger::bos_nesne();
  sarilmis_anahtari_koy(govde, yeni->sarilmis);
  govde.koy("blob", json_sifrele(yeni->anahtar, *icerik));
  govde.koy("kayitlar", std::move(kayitlar));
  govde.koy("kisiler", kisi_listesi(kisiler));
  govde.koy("oncekiSurum", eski->surum);
  auto yanit = defter_istegi(defter, "PUT", "defter/grup/" + yol_parcasi(id) + "/kasa", govde);
  if (!yanit) return std::move(yanit).hata();
  std::optional<std::int64_t> surum = anahtar_surumu(*yanit);
  if (!surum) {
    // Yanıt sürüm vermediyse bir sonraki; taşarsa sürüm bilinemez.
    if (eski->surum == std::numeric_limits<std::int64_t>::max()) return Hata(std::string(BEKLENMEYEN_YANIT));
    // With old version 4 this gives 5. The limit has to be tested before the addition because
    // signed overflow is undefined.
    surum = eski->surum + 1;
  }
  // `defter` is const here and still holds the old blobs and version, so the caller must reload it
  // before using the new key with it.
  return anahtari_sakla(defter, id, *surum, yeni->anahtar);
}

}  // namespace kestrova

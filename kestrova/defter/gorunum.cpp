/*
 * Builds the readable book from the raw one and the keys stored on this computer, and tells
 * writers which key to seal with. The key store is loaded again for each use and its texts are
 * wiped when that use ends. Building has a fixed order: the vault key first, then the branches,
 * which fill a table of open keys, then the records, which search that table. The key lookups
 * follow the same version rule, but return an error where the view just leaves something closed or
 * out.
 */
#include "kestrova/defter/gorunum.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/defter/siralama.hpp"

namespace kestrova {

namespace {

// Yüklenen depo; iş bitince anahtar metinleri silinir.
struct Depo {
  Anahtarlar a;
  explicit Depo(std::string_view firma_id) : a(anahtarlari_yukle(firma_id)) {}
  // Doing this in the destructor covers every way out of a function, early error returns included.
  // Copying is ruled out below so that the texts are not held in a second place.
  ~Depo() { anahtar_metinlerini_sil(a); }
  Depo(const Depo&) = delete;
  Depo& operator=(const Depo&) = delete;
};

// Saklı anahtar yalnız istenen sürümle saklıysa ve 32 bayta çözülüyorsa.
std::optional<KasaAnahtari> surumuyle(const SurumluAnahtar* sakli, std::int64_t surum) {
  if (!sakli || sakli->first != surum) return std::nullopt;
  return anahtar_metninden(sakli->second);
}

// The pointer leads into the store and must not outlive the `Depo` that holds it.
const SurumluAnahtar* sube_anahtari(const Anahtarlar& depo, const std::string& id) {
  auto it = depo.gruplar.find(id);
  return it == depo.gruplar.end() ? nullptr : &it->second;
}

}  // namespace

DefterGorunumu gorunum_kur(const Defter& defter) {
  DefterGorunumu g;
  if (!defter.ham) return g;
  const Ham& ham = *defter.ham;
  const Depo depo(defter.firma_id);

  std::optional<KasaAnahtari> kasa;
  if (ham.kasa) kasa = surumuyle(depo.a.firma ? &*depo.a.firma : nullptr, ham.kasa->keyVersion);
  g.kasa_var = ham.kasa.has_value();
  g.kasa_yonetebilir = ham.kasaYonetebilir;
  g.kasa_acik = kasa.has_value();

  if (kasa && ham.kasa->metaBlob) {
    if (auto meta = json_sifre_coz<Meta>(*kasa, *ham.kasa->metaBlob)) g.etiketler = std::move(meta->etiketler);
  }

  // Şubeler: anahtarı olanın adı açılır; anahtarı, adı açılsın açılmasın, açık şubeler tablosuna girer.
  std::unordered_map<std::string_view, KasaAnahtari> acik_subeler;
  // Both tables use views of the ids inside `defter.ham` as keys, so that book must stay unchanged
  // while they are in use.
  std::unordered_set<std::string_view> ozel_subeler;
  g.subeler.reserve(ham.gruplar.size());
  for (const HamGrup& grup : ham.gruplar) {
    std::optional<KasaAnahtari> anahtar;
    if (grup.ozel) {
      ozel_subeler.insert(grup.id);
      anahtar = surumuyle(sube_anahtari(depo.a, grup.id), grup.keyVersion);
    } else {
      // This must be a copy: the branch's key is moved into the table below, while `kasa` is still
      // needed for other branches and for records.
      anahtar = kasa;
    }
    SubeGorunumu s{grup.id, std::nullopt, grup.ozel, grup.keyVersion};
    if (anahtar) {
      if (auto ic = json_sifre_coz<GrupIcerik>(*anahtar, grup.blob)) s.ad = std::move(ic->ad);
      // Has to come after the name is opened, because it moves the key away. The key is kept even
      // when the name did not open, so the branch's records can still be tried.
      acik_subeler.insert_or_assign(grup.id, std::move(*anahtar));
    }
    g.subeler.push_back(std::move(s));
  }
  subeleri_sirala(g.subeler);

  // Kayıtlar: kilitli özel şubeninkiler ne gösterilir ne sayılır; açık şubeninki kendi anahtarıyla,
  // ötekiler (şubesiz, defterde olmayan şubeye bağlı, anahtarsız paylaşılan şube) kasa anahtarıyla.
  g.kayitlar.reserve(ham.kayitlar.size());
  for (const HamKayit& kayit : ham.kayitlar) {
    const KasaAnahtari* anahtar = nullptr;
    if (kayit.groupId) {
      // An open private branch is in both tables, so the key table must be searched first; the
      // other way round, its records would be skipped as locked.
      if (auto it = acik_subeler.find(*kayit.groupId); it != acik_subeler.end())
        anahtar = &it->second;
      else if (ozel_subeler.contains(*kayit.groupId))
        continue;
    }
    if (!anahtar && kasa) anahtar = &*kasa;
    // A missing key is turned into an error result so that it takes the same path as a seal that
    // does not open, and both are counted in `okunamayan`.
    auto ic = anahtar ? json_sifre_coz<KayitIcerik>(*anahtar, kayit.blob) : Sonuc<KayitIcerik>(Hata());
    if (!ic) {
      ++g.okunamayan;
      continue;
    }
    g.kayitlar.push_back(KayitGorunumu{kayit.id, kayit.groupId, std::move(*ic)});
  }
  kayitlari_sirala(g.kayitlar);
  return g;
}

Sonuc<BulunanAnahtar> kasa_anahtari_al(const Defter& defter) {
  if (!defter.ham || !defter.ham->kasa) return Hata(std::string(KASA_KURULMADI));
  const Depo depo(defter.firma_id);
  const std::int64_t surum = defter.ham->kasa->keyVersion;
  // The version is compared before the text is decoded, so an outdated key asks for the password
  // even if its text is also damaged.
  if (!depo.a.firma || depo.a.firma->first != surum) return Hata(std::string(KASA_SIFRESI_GEREKLI));
  auto anahtar = anahtar_metninden(depo.a.firma->second);
  if (!anahtar) return Hata(std::string(ANAHTAR_BOZUK));
  return BulunanAnahtar{surum, std::move(*anahtar)};
}

Sonuc<BulunanAnahtar> sube_anahtari_al(const Defter& defter, const std::optional<std::string>& sube_id) {
  if (sube_id && defter.ham) {
    const auto& gruplar = defter.ham->gruplar;
    auto grup = std::find_if(gruplar.begin(), gruplar.end(), [&](const HamGrup& g) { return g.id == *sube_id; });
    if (grup != gruplar.end() && grup->ozel) {
      const Depo depo(defter.firma_id);
      const SurumluAnahtar* sakli = sube_anahtari(depo.a, *sube_id);
      // The error returns here and does not drop to the vault key below. The view opens a private
      // branch's records with that branch's key alone, so a record sealed with the vault key would
      // be unreadable there.
      if (!sakli || sakli->first != grup->keyVersion) return Hata(std::string(SUBE_KILITLI));
      auto anahtar = anahtar_metninden(sakli->second);
      if (!anahtar) return Hata(std::string(ANAHTAR_BOZUK));
      return BulunanAnahtar{grup->keyVersion, std::move(*anahtar)};
    }
  }
  return kasa_anahtari_al(defter);
}

std::string sube_adi(const DefterGorunumu& gorunum, const std::optional<std::string>& sube_id) {
  if (sube_id) {
    auto s = std::find_if(gorunum.subeler.begin(), gorunum.subeler.end(),
                          [&](const SubeGorunumu& x) { return x.id == *sube_id; });
    if (s != gorunum.subeler.end() && s->ad) return *s->ad;
  }
  return std::string(SUBESIZ);
}

}  // namespace kestrova

/*
 * Turns address book edits into server requests. Each sealing write looks up the key for its
 * target, seals the content with it, sends the key's version alongside and hands back the first
 * error it meets. Reads go the other way: the reply becomes the raw book cached in `Defter`, from
 * which the readable view is built. Key lookup, branch matching and the split by private branch
 * all depend on that cache, so it should be loaded before a write. Bulk adding and label saving
 * end with a fresh read, while saving a single branch or record leaves the cache as it was.
 */
#include "kestrova/defter/defter_yazimi.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

json::Deger kimlik_ya_da_null(const std::optional<std::string>& id) { return id ? json::Deger(*id) : json::Deger(); }

// A–Z a–z'ye katlanır; öteki her bayt aynı olmalı.
bool ascii_harf_duyarsiz_esit(std::string_view a, std::string_view b) {
  auto kucuk = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes must be compared first: this form of `std::equal` walks b for the length of a and
  // would read past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return kucuk(x) == kucuk(y); });
}

// The result points into `defter.ham`, so it must not be used after `defteri_yenile` has replaced
// the raw book.
const HamGrup* grup_bul(const Defter& defter, std::string_view id) {
  if (!defter.ham) return nullptr;
  const auto& g = defter.ham->gruplar;
  auto it = std::find_if(g.begin(), g.end(), [&](const HamGrup& x) { return x.id == id; });
  return it == g.end() ? nullptr : &*it;
}

// Yanıttaki `eklenen`: negatif olmayan tamsayıysa o, değilse 0.
std::uint64_t eklenen_sayisi(const json::Deger& yanit) {
  const json::Deger* e = yanit.bul("eklenen");
  return e && e->tur() == json::Deger::Tur::Isaretsiz ? e->isaretsiz() : 0;
}

// Aynı anahtarla mühürlenip aynı sürümle gönderilen satırlar.
struct AnahtarGrubu {
  std::optional<std::string> ozel_sube;  // yoksa kasa anahtarı
  std::vector<std::size_t> satirlar;      // satırların sıraları
};

}  // namespace

Sonuc<DefterGorunumu> defteri_yenile(Defter& defter) {
  auto yanit = defter_istegi(defter, "GET", "defter");
  if (!yanit) return std::move(yanit).hata();
  // Genel değerden okuyucunun iletileri konumsuzdur; olduğu gibi döner.
  auto ham = degerden_ham_oku(std::move(*yanit));
  if (!ham) return std::move(ham).hata();
  defter.ham = std::move(*ham);
  return gorunum_kur(defter);
}

Sonuc<std::string> sube_kaydet(const Defter& defter, const std::optional<std::string>& sube_id, std::string_view ad) {
  // Without an id the lookup gives the vault key. For a private branch that is locked on this
  // computer it fails here, before any request is sent.
  auto anahtar = sube_anahtari_al(defter, sube_id);
  if (!anahtar) return std::move(anahtar).hata();
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("blob", json_sifrele(anahtar->anahtar, GrupIcerik{std::string(unicode_bosluk_kirp(ad))}));
  if (sube_id) govde.koy("id", *sube_id);
  govde.koy("keyVersion", anahtar->surum);
  auto yanit = defter_istegi(defter, "POST", "defter/grup", govde);
  if (!yanit) return std::move(yanit).hata();
  return json_metin_uyesi(*yanit, "id");
}

Bos kayit_kaydet(const Defter& defter, const std::optional<std::string>& kayit_id,
                 const std::optional<std::string>& sube_id, const KayitIcerik& icerik) {
  // The key follows the branch the record is going to, not the one it was in, so moving a record
  // also seals its content again under the new branch's key.
  auto anahtar = sube_anahtari_al(defter, sube_id);
  if (!anahtar) return std::move(anahtar).hata();
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("blob", json_sifrele(anahtar->anahtar, icerik));
  // `groupId` is sent in both cases, as null for a record without a branch, while `id` is left out
  // altogether for a new record.
  govde.koy("groupId", kimlik_ya_da_null(sube_id));
  if (kayit_id) govde.koy("id", *kayit_id);
  govde.koy("keyVersion", anahtar->surum);
  auto yanit = defter_istegi(defter, "POST", "defter/kayit", govde);
  if (!yanit) return std::move(yanit).hata();
  return {};
}

Bos numarayi_kaydet(Defter& defter, std::string_view hedef, std::string_view gorunen_ad, std::string_view sifre) {
  if (!defter.ham) {
    auto g = defteri_yenile(defter);
    if (!g) return std::move(g).hata();
  }
  const DefterGorunumu gorunum = gorunum_kur(defter);
  const std::string_view kirpik = unicode_bosluk_kirp(hedef);
  const std::optional<std::uint32_t> numara = numara_coz(hedef);
  // The view holds only records this computer could open. A target saved in a locked private
  // branch therefore counts as absent and ends up as the new record below.
  for (const KayitGorunumu& k : gorunum.kayitlar) {
    if (k.icerik.tur != KayitTuru::Kestrova) continue;
    // The test on `numara` is needed: without it, two addresses that do not parse as numbers would
    // both give an empty optional and compare equal.
    const bool eslesir = ascii_harf_duyarsiz_esit(unicode_bosluk_kirp(k.icerik.adres), kirpik) ||
                         (numara && numara_coz(k.icerik.adres) == numara);
    if (!eslesir) continue;
    // Working on a copy of the stored content changes the password alone; name, port, labels and
    // branch go back as they were. The first match in view order is updated and later duplicates
    // are left untouched.
    KayitIcerik icerik = k.icerik;
    icerik.sifre = std::string(sifre);
    return kayit_kaydet(defter, k.id, k.sube_id, icerik);
  }
  KayitIcerik yeni;
  yeni.tur = KayitTuru::Kestrova;
  const std::string_view ad = unicode_bosluk_kirp(gorunen_ad);
  // A blank display name falls back to the target as given, whereas the address is stored trimmed.
  yeni.ad = std::string(ad.empty() ? hedef : ad);
  yeni.adres = std::string(kirpik);
  yeni.sifre = std::string(sifre);
  return kayit_kaydet(defter, std::nullopt, std::nullopt, yeni);
}

Sonuc<std::uint64_t> kayitlari_toplu_ekle(Defter& defter, const std::vector<IceAktarimSatiri>& satirlar) {
  const DefterGorunumu gorunum = gorunum_kur(defter);
  // Adı açılan şubeler: küçültülmüş (kırpılmamış) ad → kimlik; aynı adda sonraki kazanır.
  std::map<std::string, std::string> subeler;
  // A branch whose name could not be opened stays out of the map, so a row naming it leads to a
  // new branch.
  for (const SubeGorunumu& s : gorunum.subeler)
    if (s.ad) subeler.insert_or_assign(kucult(*s.ad), s.id);

  // Satırların şubeleri: bulunmayan ad bir kez, yazıldığı (kırpılmış) biçimiyle kurulur.
  std::vector<std::optional<std::string>> sube_idleri;
  sube_idleri.reserve(satirlar.size());
  for (const IceAktarimSatiri& satir : satirlar) {
    const std::string_view ad = unicode_bosluk_kirp(satir.sube);
    const std::string anahtar = kucult(ad);
    if (anahtar.empty()) {
      // An empty entry is still added, because the loops below index `sube_idleri` by row number.
      sube_idleri.emplace_back();
      continue;
    }
    auto it = subeler.find(anahtar);
    if (it == subeler.end()) {
      auto id = sube_kaydet(defter, std::nullopt, ad);
      if (!id) return std::move(id).hata();
      // Storing the new id lets later rows find it. With "Depo", " DEPO " and "depo", the first
      // row creates the branch "Depo" and the other two reuse it.
      it = subeler.emplace(anahtar, std::move(*id)).first;
    }
    sube_idleri.emplace_back(it->second);
  }

  // Required even when there are no rows or all of them belong to private branches, since each
  // group starts from this key.
  auto kasa = kasa_anahtari_al(defter);
  if (!kasa) return std::move(kasa).hata();

  // Açık özel şubenin satırları o şubenin anahtarıyla, kendi partilerinde (kasa anahtarıyla
  // mühürlenselerdi şubenin kilidini bilen kimse onları açamazdı).
  std::vector<AnahtarGrubu> gruplar(1);
  std::map<std::string, std::size_t> ozel_sira;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const auto& id = sube_idleri[i];
    // A branch created above is not yet in the cached book, so it gives null here and its rows
    // join group 0 under the vault key, the key that also sealed its name.
    const HamGrup* grup = id ? grup_bul(defter, *id) : nullptr;
    if (!grup || !grup->ozel) {
      gruplar[0].satirlar.push_back(i);
      continue;
    }
    // The next free index is offered and kept only if the id is new. For rows in private branches
    // A, B, A, A gets group 1, B gets group 2, and the third row returns to group 1.
    auto [it, yeni] = ozel_sira.emplace(*id, gruplar.size());
    if (yeni) gruplar.push_back(AnahtarGrubu{*id, {}});
    gruplar[it->second].satirlar.push_back(i);
  }

  std::uint64_t toplam = 0;
  for (const AnahtarGrubu& g : gruplar) {
    BulunanAnahtar anahtar = *kasa;
    if (g.ozel_sube) {
      // Looked up only when the group's turn comes, so an error here can follow batches that were
      // already accepted.
      auto a = sube_anahtari_al(defter, g.ozel_sube);
      if (!a) return std::move(a).hata();
      anahtar = std::move(*a);
    }
    for (std::size_t bas = 0; bas < g.satirlar.size(); bas += TOPLU_PARTI) {
      // 1200 rows go out as 0–499, 500–999 and 1000–1199; an empty group 0 sends nothing.
      const std::size_t son = std::min(g.satirlar.size(), bas + TOPLU_PARTI);
      json::Liste parti;
      parti.reserve(son - bas);
      for (std::size_t j = bas; j < son; ++j) {
        const std::size_t i = g.satirlar[j];
        json::Deger o = json::Deger::bos_nesne();
        o.koy("blob", json_sifrele(anahtar.anahtar, satirlar[i].kayit));
        o.koy("groupId", kimlik_ya_da_null(sube_idleri[i]));
        parti.push_back(std::move(o));
      }
      json::Deger govde = json::Deger::bos_nesne();
      govde.koy("kayitlar", std::move(parti));
      govde.koy("keyVersion", anahtar.surum);
      auto yanit = defter_istegi(defter, "POST", "defter/kayitlar", govde);
      if (!yanit) return std::move(yanit).hata();
      const std::uint64_t n = eklenen_sayisi(*yanit);
      // Comparing n with the room left avoids the wraparound that adding first could cause; the
      // total stops at the maximum instead.
      toplam = n > std::numeric_limits<std::uint64_t>::max() - toplam ? std::numeric_limits<std::uint64_t>::max()
                                                                        : toplam + n;
    }
  }

  // If this read fails, the caller gets the error instead of the count, although the rows have
  // already been sent.
  auto yenilenen = defteri_yenile(defter);
  if (!yenilenen) return std::move(yenilenen).hata();
  return toplam;
}

Bos etiketleri_kaydet(Defter& defter, const std::vector<Etiket>& etiketler) {
  auto kasa = kasa_anahtari_al(defter);
  if (!kasa) return std::move(kasa).hata();
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("keyVersion", kasa->surum);
  // The blob carries the whole list, so the caller must also pass the labels that are to be kept.
  govde.koy("metaBlob", json_sifrele(kasa->anahtar, Meta{etiketler}));
  auto yanit = defter_istegi(defter, "PUT", "defter/meta", govde);
  if (!yanit) return std::move(yanit).hata();
  auto yenilenen = defteri_yenile(defter);
  if (!yenilenen) return std::move(yenilenen).hata();
  return {};
}

Sonuc<MdmListesi> mdm_makineleri_al(const Defter& defter) {
  auto yanit = defter_istegi(defter, "GET", "mdm");
  if (!yanit) return std::move(yanit).hata();
  MdmListesi l;
  // A reply that is not a list gives an empty result with a count of 0, not an error.
  if (yanit->tur() != json::Deger::Tur::Liste) return l;
  std::set<std::uint32_t> bilinen;
  // Known numbers come from the cached book; with none loaded the set stays empty. The temporary
  // view lives through the loop because the range binds to one of its members.
  for (const KayitGorunumu& k : gorunum_kur(defter).kayitlar)
    if (k.icerik.tur == KayitTuru::Kestrova)
      if (auto n = numara_coz(k.icerik.adres)) bilinen.insert(*n);
  // Counts every item in the reply, including known machines and those without a usable number, so
  // it can exceed the number of rows.
  l.makine_sayisi = yanit->liste().size();
  for (const json::Deger& makine : yanit->liste())
    if (auto satir = mdm_satiri(bilinen, makine)) l.satirlar.push_back(std::move(*satir));
  return l;
}

}  // namespace kestrova

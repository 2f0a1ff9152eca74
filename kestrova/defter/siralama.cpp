/*
 * Orders branches, records and search suggestions, and decides whether a record's machine counts
 * as online. The view sorts share one helper that computes a key for each item and sorts stably,
 * so items with equal keys keep the order they arrived in. Rows that arrive in name order
 * therefore stay in name order inside each branch.
 */
#include "kestrova/defter/siralama.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "cekirdek/tel/kimlik.hpp"

namespace kestrova {

namespace {

// Her öğenin anahtarı bir kez hesaplanır, sonra anahtarlara göre kararlı sıralanır.
template <class T, class Anahtar>
void anahtarla_sirala(std::vector<T>& v, Anahtar anahtar) {
  using K = decltype(anahtar(v.front()));
  // The `decltype` above is not evaluated, so an empty vector is never read through `front()`.
  if (v.size() < 2) return;
  std::vector<std::pair<K, std::size_t>> a;
  a.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) a.emplace_back(anahtar(v[i]), i);
  std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<T> sirali;
  sirali.reserve(v.size());
  // Keys c, a, b at places 0, 1, 2 sort to places 1, 2, 0. Each place occurs once, so no element
  // is moved from twice.
  for (auto& [k, i] : a) sirali.push_back(std::move(v[i]));
  v = std::move(sirali);
}

// The static empty string lets this return a reference in both cases. A present value is
// referenced in place, so `s` must outlive the result.
const std::string& bos_ya_da(const std::optional<std::string>& s) {
  static const std::string bos;
  return s ? *s : bos;
}

void sirala_tekille(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());  // eşitler bayt bayt aynı: kararlılık gözlenemez
  // `std::unique` drops only neighbouring repeats, which is why the sort comes first: b, a, b
  // becomes a, b.
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

CevrimiciDurumu cevrimici_durumu(const CevrimiciBilgisi& pencere, const KayitIcerik& kayit) {
  if (kayit.tur != KayitTuru::Kestrova) return CevrimiciDurumu::Belirsiz;
  const auto numara = numara_coz(kayit.adres);
  if (!numara) return CevrimiciDurumu::Belirsiz;
  // This is asked before the map, so a number in `yerel_numaralar` is online even if the map says
  // otherwise. A number absent from both is unknown, not offline.
  if (pencere.yerel_numaralar.contains(*numara)) return CevrimiciDurumu::Cevrimici;
  auto it = pencere.cevrimici_haritasi.find(*numara);
  if (it == pencere.cevrimici_haritasi.end()) return CevrimiciDurumu::Belirsiz;
  return it->second ? CevrimiciDurumu::Cevrimici : CevrimiciDurumu::Cevrimdisi;
}

// Byte order is not alphabetical: "çay" begins with C3 in UTF-8 and lands after "zil", which
// begins with 7A.
bool kucuk_harfle_once_mi(std::string_view a, std::string_view b) {
  // std::string karşılaştırması işaretsiz bayt sırasıdır.
  return kucult(a) < kucult(b);
}

bool sube_once_mi(const SubeGorunumu& a, const SubeGorunumu& b) { return kucuk_harfle_once_mi(bos_ya_da(a.ad), bos_ya_da(b.ad)); }

// Uses the same key as `sube_once_mi`; change both together or they will disagree. Branches
// without a name sort first, as empty text.
void subeleri_sirala(std::vector<SubeGorunumu>& subeler) {
  anahtarla_sirala(subeler, [](const SubeGorunumu& s) { return kucult(bos_ya_da(s.ad)); });
}

void kayitlari_sirala(std::vector<KayitGorunumu>& kayitlar) {
  anahtarla_sirala(kayitlar, [](const KayitGorunumu& k) { return kucult(k.icerik.ad); });
}

void satirlari_subeye_gore_sirala(std::vector<const KayitGorunumu*>& satirlar, const DefterGorunumu& gorunum) {
  // Her kimliğin ilk yeri.
  std::unordered_map<std::string_view, std::uint64_t> yerler;
  yerler.reserve(gorunum.subeler.size());
  for (std::size_t i = 0; i < gorunum.subeler.size(); ++i) yerler.try_emplace(gorunum.subeler[i].id, i);
  anahtarla_sirala(satirlar, [&](const KayitGorunumu* k) {
    if (k->sube_id) {
      if (auto it = yerler.find(*k->sube_id); it != yerler.end()) return it->second;
    }
    // Rows with no branch, or one that is not in the view, go last. With two branches the keys are
    // 0, 1 and this maximum. Both returns must have the same type for the lambda to compile.
    return std::numeric_limits<std::uint64_t>::max();
  });
}

void etiketleri_sirala(std::vector<std::string>& etiketler) { sirala_tekille(etiketler); }
void metinleri_sirala(std::vector<std::string>& metinler) { sirala_tekille(metinler); }

OneriAnahtari oneri_anahtari(std::string_view sorgu, const CevrimiciBilgisi& pencere, const KayitIcerik& kayit) {
  OneriAnahtari k;
  // The flags are negated because false sorts before true. Only the name is lowercased here, so
  // `sorgu` must arrive already lowercased the same way. An empty query matches every name.
  k.onek_eslesmez = !std::string_view(turkce_kucult(kayit.ad)).starts_with(sorgu);
  k.cevrimici_degil = cevrimici_durumu(pencere, kayit) != CevrimiciDurumu::Cevrimici;
  k.baslik = kayit.ad;
  return k;
}

bool oneri_once_mi(const OneriAnahtari& a, const OneriAnahtari& b) { return a < b; }

void onerileri_sirala(std::vector<const KayitGorunumu*>& oneriler, std::string_view sorgu,
                      const CevrimiciBilgisi& pencere) {
  anahtarla_sirala(oneriler, [&](const KayitGorunumu* k) { return oneri_anahtari(sorgu, pencere, k->icerik); });
}

}  // namespace kestrova

/*
 * Turns a suggestion into what the list needs: its section, its texts, the range to highlight and
 * the action to run. These functions keep no state and depend on their arguments, with the current
 * time passed in. The alternative held by `Oneri::Deger` decides the result, in places by its
 * index and in places by its type, so a new kind of suggestion has to be added in each of them.
 */
#include "kestrova/arayuz/oneri_listesi_modeli.hpp"

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators. `std::visit` then
// fails to compile if an alternative has no matching lambda.
template <class... F>
struct Secici : F... {
  using F::operator()...;
};
template <class... F>
Secici(F...) -> Secici<F...>;

std::string_view tur_kisaltmasi(KayitTuru t) {
  switch (t) {
    case KayitTuru::Rdp: return "RDP";
    case KayitTuru::Ssh: return "SSH";
    default: return "KS";
  }
}

}  // namespace

std::string_view oneri_bolumu(const Oneri& o) {
  static constexpr std::string_view BOLUMLER[] = {"", "Adres defteri", "Son bağlantılar", "Bu ağda"};
  // Checks the count but not the order: the names must stand in the same order as the variant's
  // alternatives.
  static_assert(std::size(BOLUMLER) == std::variant_size_v<Oneri::Deger>);
  return BOLUMLER[o.deger.index()];
}

std::vector<std::string_view> oneri_basliklari(std::span<const Oneri> oneriler) {
  std::vector<std::string_view> basliklar;
  std::string_view onceki;
  for (const Oneri& o : oneriler) {
    const std::string_view b = oneri_bolumu(o);
    basliklar.push_back(!b.empty() && b != onceki ? b : std::string_view());
    // Stored even when empty. Sections "Bu ağda", "", "Bu ağda" therefore give "Bu ağda", "", "Bu
    // ağda", while two neighbours of the same section give the heading once.
    onceki = b;
  }
  return basliklar;
}

Eylem oneri_eylemi(const Oneri& o) {
  return std::visit(Secici{
                        [](const YazilanOneri& y) { return Eylem{eylemler::HedefeBaglan{y.metin, {}}}; },
                        [](const DefterOnerisi& d) { return Eylem{eylemler::KaydaBaglan{d.kayit_id}}; },
                        [](const SonOnerisi& s) {
                          if (s.kayit_id) return Eylem{eylemler::KaydaBaglan{*s.kayit_id}};
                          return Eylem{eylemler::HedefeBaglan{s.baglanti.hedef, s.baglanti.ad}};
                        },
                        [](const YerelOneri& y) {
                          return Eylem{eylemler::HedefeBaglan{numara_bicimle(y.bilgisayar.numara), y.bilgisayar.ad}};
                        },
                    },
                    o.deger);
}

std::optional<std::pair<std::size_t, std::size_t>> vurgu_araligi(std::string_view baslik, std::string_view q) {
  if (q.empty()) return std::nullopt;
  const std::u32string b = utf8_coz(baslik);
  const std::u32string kb = turkce_harfleri_kucult(b);
  const std::u32string kq = turkce_harfleri_kucult(utf8_coz(q));
  if (kq.empty()) return std::nullopt;
  const std::size_t yer = kb.find(kq);
  if (yer == std::u32string::npos) return std::nullopt;
  // Measured on the unfolded title, because folding can change the byte length: İ takes two bytes,
  // i one. In "İstanbul Kasa" the query "kasa" is found at character 9, which becomes byte 10 with
  // length 4.
  const std::size_t bas = utf8_yaz(std::u32string_view(b).substr(0, yer)).size();
  const std::size_t uzunluk = utf8_yaz(std::u32string_view(b).substr(yer, kq.size())).size();
  return std::pair{bas, uzunluk};
}

OneriMetni oneri_metni(const Oneri& o, std::uint64_t simdi) {
  if (const auto* y = std::get_if<YazilanOneri>(&o.deger)) {
    return OneriMetni{fmt::format("Bağlan: {}", y->metin), "Yazdığınız adrese doğrudan bağlanır", {}, {}};
  }
  if (const auto* d = std::get_if<DefterOnerisi>(&o.deger)) {
    std::string alt = d->sube;
    if (d->tur == KayitTuru::Rdp) alt += " · Uzak Masaüstü";
    if (d->tur == KayitTuru::Ssh) alt += " · SSH";
    if (!d->etiketler.empty()) {
      alt += " · ";
      for (std::size_t i = 0; i < d->etiketler.size(); ++i) alt += (i ? ", " : "") + d->etiketler[i];
    }
    return OneriMetni{d->ad, std::move(alt), d->adres, d->cevrimici};
  }
  if (const auto* s = std::get_if<SonOnerisi>(&o.deger)) {
    return OneriMetni{s->baglanti.ad,
                       fmt::format("{} · {}", tur_kisaltmasi(s->baglanti.tur), ne_zaman_yaz(s->baglanti.zaman, simdi)),
                       s->baglanti.hedef,
                       {}};
  }
  // Reached when the three checks above have failed. Unlike the visitor in `oneri_eylemi`, a fifth
  // alternative would still compile here and throw std::bad_variant_access at run time.
  const auto& y = std::get<YerelOneri>(o.deger).bilgisayar;
  return OneriMetni{y.ad, fmt::format("Bu ağda · {}", y.ip), numara_bicimle(y.numara), std::uint8_t{1}};
}

}  // namespace kestrova::ana

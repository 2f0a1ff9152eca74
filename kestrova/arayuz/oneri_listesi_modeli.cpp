#include "kestrova/arayuz/oneri_listesi_modeli.hpp"

#include "cekirdek/tel/kimlik.hpp"

namespace kestrova::ana {

namespace {

template <class... F>
struct Secici : F... {
  using F::operator()...;
};
template <class... F>
Secici(F...) -> Secici<F...>;

}  // namespace

std::string_view oneri_bolumu(const Oneri& o) {
  static constexpr std::string_view BOLUMLER[] = {"", "Adres defteri", "Son bağlantılar", "Bu ağda"};
  static_assert(std::size(BOLUMLER) == std::variant_size_v<Oneri::Deger>);
  return BOLUMLER[o.deger.index()];
}

std::vector<std::string_view> oneri_basliklari(std::span<const Oneri> oneriler) {
  std::vector<std::string_view> basliklar;
  std::string_view onceki;
  for (const Oneri& o : oneriler) {
    const std::string_view b = oneri_bolumu(o);
    basliklar.push_back(!b.empty() && b != onceki ? b : std::string_view());
    onceki = b;
  }
  return basliklar;
}

Eylem oneri_eylemi(const Oneri& o) {
  return std::visit(Secici{
                        [](const YazilanOneri& y) { return Eylem{eylemler::HedefeBaglan{y.metin, {}}}; },
                        [](const DefterOnerisi& d) { return Eylem{eylemler::KaydaBaglan{d.kayit_id}}; },
                        [](const SonOnerisi& s) {
                          return Eylem{eylemler::HedefeBaglan{s.baglanti.hedef, s.baglanti.ad}};
                        },
                        [](const YerelOneri& y) {
                          return Eylem{eylemler::HedefeBaglan{numara_bicimle(y.bilgisayar.numara), y.bilgisayar.ad}};
                        },
                    },
                    o.deger);
}

OneriMetni oneri_metni(const Oneri& o) {
  return std::visit(Secici{
                        [](const YazilanOneri& y) { return OneriMetni{y.metin, "Bağlan"}; },
                        [](const DefterOnerisi& d) { return OneriMetni{d.ad, d.adres}; },
                        [](const SonOnerisi& s) {
                          return OneriMetni{s.baglanti.ad.empty() ? s.baglanti.hedef : s.baglanti.ad,
                                            s.baglanti.hedef};
                        },
                        [](const YerelOneri& y) {
                          return OneriMetni{y.bilgisayar.ad, numara_bicimle(y.bilgisayar.numara)};
                        },
                    },
                    o.deger);
}

}  // namespace kestrova::ana

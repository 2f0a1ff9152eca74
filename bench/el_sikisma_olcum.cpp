// El sıkışmanın parola kanıtı: hostun bir denemedeki iki SPAKE2 koşusu (iki başlangıç, iki bitiş)
// ve görüntüleyicinin en çok dört bitişi, ayrı ayrı; onay özetleri dahil.
#include "cekirdek/etiketler.hpp"
#include "cekirdek/pake.hpp"
#include "cekirdek/sifre.hpp"
#include "ortak/olcum.hpp"

namespace kestrova {
namespace {

void HostIkiSpake2(benchmark::State& st) {
  auto izleyici = pake_baslat("abc234").mesaj();
  Baglayici e{};
  for (auto _ : st) {
    PakeDurumu a = pake_baslat("abc234");
    PakeDurumu b = pake_baslat(rastgele_aday_sifre());
    auto ka = pake_bitir(a, izleyici);
    auto kb = pake_bitir(b, izleyici);
    benchmark::DoNotOptimize(onay_ozeti(etiket::ROL_BAGLANAN, *ka, e));
    benchmark::DoNotOptimize(onay_ozeti(etiket::ROL_BAGLANAN, *kb, e));
  }
  st.counters["deneme/sn"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HostIkiSpake2)->Unit(benchmark::kMicrosecond);

void IzleyiciBitisleri(benchmark::State& st) {
  const auto adet = static_cast<std::size_t>(st.range(0));
  std::vector<Baytlar> host;
  for (std::size_t i = 0; i < adet; ++i) host.push_back(pake_baslat("abc234").mesaj());
  Baglayici e{};
  for (auto _ : st) {
    PakeDurumu d = pake_baslat("abc234");
    std::vector<Sonuc<PakeAnahtari>> sonuclar;
    for (const auto& m : host) {
      PakeDurumu kopya = d;
      sonuclar.push_back(pake_bitir(kopya, m));
    }
    benchmark::DoNotOptimize(onay_ozetleri(sonuclar, e));
  }
}
BENCHMARK(IzleyiciBitisleri)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()

// X11 yakalama: kendi Xvfb'mizde 1920 × 1080 ekranın XShm ile alınması, ve bir 1080p karenin
// yakalamadan bit akışına bütün yolu: gerçek XShm alma, ardından (Xvfb ekranı boş durduğundan)
// aynı boyutta hareketli bir ekran içeriği karesinin I420'ye çevrilip OpenH264 ile kodlanması.
#include <cstdio>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova {
namespace {

// Boşta duran ekranda değişiklik beklenmeden alma maliyeti: arka uçtan doğrudan alırız.
std::unique_ptr<YakalamaArkasi> acik_arka(benchmark::State& s) {
  auto a = yakalama_arkasi_kur();
  if (!a) {
    s.SkipWithError(a.hata().hata.zincir().c_str());
    return nullptr;
  }
  auto ekranlar = (*a)->ekranlari_bul();
  if (!ekranlar || ekranlar->empty()) {
    s.SkipWithError("ekran yok");
    return nullptr;
  }
  const auto liste = ekranlari_sirala(*ekranlar);
  if (auto r = (*a)->ac(liste[0]); !r) {
    s.SkipWithError(r.hata().hata.zincir().c_str());
    return nullptr;
  }
  return std::move(*a);
}

void xshm_alma(benchmark::State& s) {
  auto a = acik_arka(s);
  if (!a) return;
  for (auto _ : s) {
    auto k = a->yakala();
    if (!k) {
      s.SkipWithError(k.hata().hata.zincir().c_str());
      return;
    }
    benchmark::DoNotOptimize(k->veri.data());
  }
}
BENCHMARK(xshm_alma)->Unit(benchmark::kMillisecond)->UseRealTime();

void yakalamadan_bit_akisina(benchmark::State& s) {
  auto a = acik_arka(s);
  if (!a) return;
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  const auto kareler = olcum::masaustu_kareleri(1920, 1080, 30);
  std::size_t bayt = 0, n = 0;
  for (auto _ : s) {
    auto k = a->yakala();
    if (!k) {
      s.SkipWithError(k.hata().hata.zincir().c_str());
      return;
    }
    benchmark::DoNotOptimize(k->veri.data());
    auto b = kare_kodla(kod, kareler[n++ % kareler.size()], static_cast<std::uint32_t>(s.range(0)), 30, false);
    if (!b) {
      s.SkipWithError(b.hata().zincir().c_str());
      return;
    }
    bayt += b->veri.size();
  }
  s.counters["bayt/kare"] = benchmark::Counter(static_cast<double>(bayt), benchmark::Counter::kAvgIterations);
}
BENCHMARK(yakalamadan_bit_akisina)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  kestrova::olcum::XvfbOlcum x(1920, 1080);
  if (!x.hazir()) {
    std::printf("Xvfb başlatılamadı; X11 yakalama ölçümü atlandı\n");
    return 0;
  }
  return kestrova::olcum::google_olcumlerini_calistir(argc, argv);
}

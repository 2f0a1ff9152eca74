// Ölçekleme (1080p → 810p ve 540p; 1, 2 ve bütün işçilerle) ve piksel dönüşümleri (NV12, I420;
// 1080p ve 2160p).
#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {
namespace {

// The frame is produced on the first call and moved out of the one-element list instead of copied;
// later calls return the same object.
const Kare& ornek_kare() {
  static const Kare k = std::move(olcum::masaustu_kareleri(1920, 1080, 1)[0]);
  return k;
}

// Dönüşüm ölçümlerinin karesi: yükseklik 1080 ya da 2160 (16:9).
const Kare& ornek_kare(std::int64_t yukseklik) {
  // Any height other than 1080 gets the 3840x2160 frame, which is built only when first asked for.
  if (yukseklik == 1080) return ornek_kare();
  static const Kare k = std::move(olcum::masaustu_kareleri(3840, 2160, 1)[0]);
  return k;
}

void olcekle_olc(benchmark::State& s) {
  const auto pikseller = bgra_pikselleri(ornek_kare().veri);
  const auto H = static_cast<std::uint32_t>(s.range(0));
  // Multiplying before dividing keeps the integer result exact for the heights used: 810 * 16 / 9
  // = 1440 and 540 * 16 / 9 = 960.
  const auto W = H * 16 / 9;
  // An argument of 0 stands for the count given by olcekleme_isci_sayisi(); the label shows the
  // resolved number, not the 0.
  const unsigned isci = s.range(1) == 0 ? olcekleme_isci_sayisi() : static_cast<unsigned>(s.range(1));
  for (auto _ : s) {
    auto r = olcekle(pikseller, 1920, 1080, W, H, isci);
    benchmark::DoNotOptimize(r.data());
  }
  s.SetLabel(std::to_string(W) + "x" + std::to_string(H) + ", " + std::to_string(isci) + " işçi");
}
// Two heights times three worker settings make six runs. Real time is used because the default CPU
// time covers just the benchmark's own thread and would miss work done by others.
BENCHMARK(olcekle_olc)
    ->ArgsProduct({{810, 540}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void kareyi_olcekle_olc(benchmark::State& s) {
  // Benchmark arguments are integers, so the factor is passed as a percentage: 75 becomes 0.75.
  const float f = static_cast<float>(s.range(0)) / 100.0f;
  for (auto _ : s) {
    auto k = kareyi_olcekle(ornek_kare(), f);
    benchmark::DoNotOptimize(k.veri.data());
  }
}
BENCHMARK(kareyi_olcekle_olc)->Arg(75)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void nv12_olc(benchmark::State& s) {
  const Kare& k = ornek_kare(s.range(0));
  // The buffer outlives the rounds, so its storage can be reused instead of being allocated for
  // each frame.
  std::vector<std::uint8_t> tampon;
  for (auto _ : s) {
    nv12_cevir(k, tampon);
    benchmark::DoNotOptimize(tampon.data());
  }
  s.SetLabel(std::to_string(k.genislik) + "x" + std::to_string(k.yukseklik) + ", " +
             std::to_string(donusum_isci_sayisi()) + " işçi");
}
BENCHMARK(nv12_olc)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void i420_olc(benchmark::State& s) {
  const Kare& k = ornek_kare(s.range(0));
  I420Resim r;
  for (auto _ : s) {
    bgra_i420_cevir(k.veri, k.genislik, k.yukseklik, r);
    benchmark::DoNotOptimize(r.y.data());
  }
  s.SetLabel(std::to_string(k.genislik) + "x" + std::to_string(k.yukseklik) + ", " +
             std::to_string(donusum_isci_sayisi()) + " işçi");
}
BENCHMARK(i420_olc)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void yuv_rgb_olc(benchmark::State& s) {
  const I420Resim r = bgra_i420_cevir(ornek_kare().veri, 1920, 1080);
  std::vector<std::uint8_t> rgb;
  for (auto _ : s) {
    // The strides are in bytes per row: 1920 for the Y plane and 960 for U and V, since I420
    // halves the chroma width.
    yuv_rgb_cevir(r.y.data(), 1920, r.u.data(), r.v.data(), 960, 1920, 1080, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(yuv_rgb_olc)->Unit(benchmark::kMillisecond)->UseRealTime();

// Görüntüleyicinin yolu: doğrudan 0x00RRGGBB piksellere (kalıcı bir belleğe), bütün kare ve bir
// yazı hücresi (64 × 64).
void yuv_piksel_olc(benchmark::State& s) {
  const I420Resim r = bgra_i420_cevir(ornek_kare().veri, 1920, 1080);
  std::vector<std::uint32_t> p(1920 * 1080);
  // Argument 1 picks the 64x64 cell, 0 the whole frame. Source planes, target buffer and strides
  // stay those of the full 1920x1080 frame in both cases, so the runs differ only in the area.
  const KareAlani alan = s.range(0) ? KareAlani{640, 320, 64, 64} : KareAlani{0, 0, 1920, 1080};
  for (auto _ : s) {
    yuv_piksellere(r.y.data(), 1920, r.u.data(), r.v.data(), 960, alan, p.data(), 1920);
    benchmark::DoNotOptimize(p.data());
  }
  s.SetLabel(s.range(0) ? "64x64 hücre" : "1920x1080");
}
BENCHMARK(yuv_piksel_olc)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()

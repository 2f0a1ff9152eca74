// X11 yakalama: kendi Xvfb'mizde 1920 × 1080 ekranın XShm ile alınması; ve yakalamadan bit akışına
// bütün yol tek gerçek boru hattı olarak: ekran içeriği kareleri Xvfb ekranına konur (uygulamanın
// çizimi, süreye girmez), yakalayıcı hasarla değişen yeri alır ve aldığı resim OpenH264 ile kodlanır.
// Yolun kare başına süresi, aynı karelerde OpenH264'ün kendi kodlama çağrısının süresinin yanında
// (hedef: en çok 1,2 katı); aynı yakalanmış karelerde x264 ultrafast karşılaştırma olarak.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "bench/ortak/x264.hpp"
#include "bench/ortak/x_gozlem.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
    benchmark::DoNotOptimize(k->veri);
  }
}
BENCHMARK(xshm_alma)->Unit(benchmark::kMillisecond)->UseRealTime();

// İki karenin farklı olduğu yeri sınırlayan dikdörtgen (ilk karede bütün ekran).
olcum::XAlan fark_alani(const Kare* onceki, const Kare& k) {
  const int w = static_cast<int>(k.genislik), h = static_cast<int>(k.yukseklik);
  if (!onceki) return {0, 0, w, h};
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  const auto* a = reinterpret_cast<const std::uint32_t*>(onceki->veri.data());
  const auto* b = reinterpret_cast<const std::uint32_t*>(k.veri.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      if (a[i] == b[i]) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

int boru_hatti(std::uint32_t kbit) {
  auto boyayici = olcum::EkranBoyayici::ac(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  auto yakalayici = yakalayici_kur();
  if (!boyayici || !yakalayici) {
    fmt::print("boru hattı: ekran açılamadı{}\n", yakalayici ? "" : ": " + yakalayici.hata().zincir());
    return 1;
  }
  const int adet = olcum::kisa_kip() ? 8 : 40;
  const auto kareler = olcum::masaustu_kareleri(1920, 1080, adet);
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  std::chrono::nanoseconds yol{0}, kendi{0};
  std::size_t bayt = 0;
  int kodlanan = 0, atlanan = 0;
  std::vector<I420Resim> yakalanan;
  for (int i = 0; i < adet; ++i) {
    const olcum::XAlan alan = fark_alani(i ? &kareler[static_cast<std::size_t>(i - 1)] : nullptr, kareler[static_cast<std::size_t>(i)]);
    if (!alan.bos()) boyayici->resim_koy(kareler[static_cast<std::size_t>(i)].veri.data(), 1920, 1080, alan);
    const auto t0 = Saat::now();
    const auto k0 = yazilim_kodlama_suresi(kod);
    std::optional<Kare> kare;
    for (int deneme = 0; deneme < 20 && !kare; ++deneme) {
      auto k = (*yakalayici)->kare_al(std::chrono::milliseconds(100));
      if (!k) {
        fmt::print("yakalama hatası: {}\n", k.hata().zincir());
        return 1;
      }
      kare = std::move(*k);
    }
    if (!kare) {
      fmt::print("yakalayıcı resim vermedi\n");
      return 1;
    }
    auto b = kare_kodla(kod, *kare, kbit, 30, i == 0);
    const auto t1 = Saat::now();
    if (!b) {
      fmt::print("kodlama hatası: {}\n", b.hata().zincir());
      return 1;
    }
    // İlk kare (bütün ekranın alınışı, IDR) ortalamaya girmez; atlanan kareler de.
    if (i > 0 && !b->veri.empty()) {
      yol += t1 - t0;
      kendi += yazilim_kodlama_suresi(kod) - k0;
      bayt += b->veri.size();
      ++kodlanan;
    } else if (i > 0) {
      ++atlanan;
    }
    yakalanan.push_back(bgra_i420_cevir(kare->veri, kare->genislik, kare->yukseklik));
    (*yakalayici)->kare_iade(std::move(*kare));
  }
  const double p = std::max(1, kodlanan);
  fmt::print("yakalama → bit akışı {:>5} kbit/sn: {:6.2f} ms/kare, OpenH264 çağrısı {:6.2f} ms/kare, oran {:4.2f} "
             "(hedef ≤ 1,2), {:8.0f} bayt/kare ({} kodlanan, {} atlanan kare)\n",
             kbit, ms(yol) / p, ms(kendi) / p, kendi.count() ? double(yol.count()) / double(kendi.count()) : 0.0,
             double(bayt) / p, kodlanan, atlanan);
  auto x = olcum::X264::ac(1920, 1080, kbit, 1);
  if (!x) {
    fmt::print("x264: {}\n", x.hata().zincir());
    return 0;
  }
  std::chrono::nanoseconds ilk{0};
  std::size_t xbayt = 0;
  for (std::size_t i = 0; i < yakalanan.size(); ++i) {
    auto b = (*x)->kodla(yakalanan[i]);
    if (!b) {
      fmt::print("x264 kodlama hatası: {}\n", b.hata().zincir());
      return 1;
    }
    if (i == 0) ilk = (*x)->sure();
    else xbayt += *b;
  }
  const double xp = std::max<double>(1, double(yakalanan.size()) - 1);
  fmt::print("x264 ultrafast (aynı yakalanmış kareler, 1 iş parçacığı) {:>5} kbit/sn: {:6.2f} ms/kare, {:8.0f} bayt/kare\n",
             kbit, ms((*x)->sure() - ilk) / xp, double(xbayt) / xp);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  kestrova::olcum::XvfbOlcum x(1920, 1080);
  if (!x.hazir()) {
    std::printf("Xvfb başlatılamadı; X11 yakalama ölçümü atlandı\n");
    return 0;
  }
  const int r = kestrova::olcum::google_olcumlerini_calistir(argc, argv);
  int hata = 0;
  for (std::uint32_t kbit : {2000u, 8000u}) hata |= kestrova::boru_hatti(kbit);
  return r | hata;
}

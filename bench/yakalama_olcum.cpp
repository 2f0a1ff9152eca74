// X11 yakalama: kendi Xvfb'mizde 1920 × 1080 ekranın XShm ile alınması; ve yakalamadan bit akışına
// bütün yol tek gerçek boru hattı olarak: ekran içeriği kareleri Xvfb ekranına konur (uygulamanın
// çizimi, süreye girmez), yakalayıcı hasarla değişen yeri alır ve aldığı resim OpenH264 ile kodlanır.
// Yolun kare başına süresi, aynı karelerde OpenH264'ün kendi kodlama çağrısının süresinin yanında
// (hedef: en çok 1,2 katı); aynı yakalanmış karelerde x264 ultrafast karşılaştırma olarak.
//
// Karo yolu, aynı biçimde: yakalama → planlayıcı (`kare_isle`) → güncelleme (`karo_guncellemesi_yap`
// ve kodlaması), hostun karo döngüsünün bir kare için yaptığı iş, adım adım süreleriyle ve X
// sunucusunun yakalamadaki işlemcisiyle. Üç yük: bir terminalin kaydırması (1100 × 760'lık metin
// alanı sunucuda bir satır yukarı kopyalanır, açılan satır yazılır; iş yükü betiğinin kaydırma fazı
// gibi), camdan cama ölçümünün lekesi (ortada 240 × 240'lık düz kare renk değiştirir) ve bütün
// ekranda her karede değişen bir video. Güncellemeler hemen onaylanır (izleyici gibi).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "bench/ortak/x264.hpp"
#include "bench/ortak/x_gozlem.hpp"
#include "cekirdek/goruntu/karo_plan.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/mesaj.hpp"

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

// X sunucusunun (ana iş parçacığının) şimdiye dek çalıştığı süre, ns (/proc/<pid>/schedstat).
std::uint64_t x_suresi(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  std::uint64_t ns = 0;
  f >> ns;
  return ns;
}

// Sürecin bütün iş parçacıklarının işlemci süresi (planlayıcının işçileri dahil).
std::chrono::nanoseconds surec_suresi() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Karo yolu: her adımda `ciz` ekranı değiştirir (süreye girmez), sonra hostun karo döngüsünün bir
// turu gibi bir kare yakalanır, planlanır ve bir güncelleme kurulup kodlanır.
int karo_yolu(const char* ad, pid_t x_pid, int adim, const std::function<void(int)>& ciz) {
  auto yakalayici = yakalayici_kur();
  if (!yakalayici) {
    fmt::print("karo yolu: ekran açılamadı: {}\n", yakalayici.hata().zincir());
    return 1;
  }
  // Hostun karo döngüsünün 8000 kbit/sn'deki bütçesi: 33 ms × 8000 × 125 / 1000.
  constexpr std::uint64_t butce = 33000;
  KaroPlani plan;
  std::uint32_t numara = 0x80000000u;
  std::chrono::nanoseconds yakalama{0}, isleme{0}, guncelleme{0};   // işlemci süresi (bu süreç)
  std::chrono::nanoseconds duvar{0};
  std::uint64_t x_ns = 0, bayt = 0;
  int sayilan = 0;
  auto tur = [&](bool say) -> int {
    const auto x0 = x_suresi(x_pid);
    const auto d0 = Saat::now();
    const auto c0 = surec_suresi();
    // Hostun karo döngüsü gibi: yakalayıcı yeni resmi doğrudan planın karesine yazar.
    bool yeni = false;
    for (int deneme = 0; deneme < 20 && !yeni; ++deneme) {
      auto k = (*yakalayici)->renk_karesi_al(std::chrono::milliseconds(100), plan.yakalama_hedefi());
      if (!k) {
        fmt::print("yakalama hatası: {}\n", k.hata().zincir());
        return 1;
      }
      yeni = *k;
    }
    if (!yeni) {
      fmt::print("yakalayıcı resim vermedi\n");
      return 1;
    }
    const auto c1 = surec_suresi();
    const auto x1 = x_suresi(x_pid);
    plan.yakalanani_isle(Saat::now());
    const auto c2 = surec_suresi();
    std::uint64_t b = 0;
    if (auto g = plan.karo_guncellemesi_yap(numara + 1, butce, Saat::now()); g && g->has_value()) {
      ++numara;
      Baytlar veri;
      karo_guncellemesi_kodla(**g, veri);
      b = veri.size();
      plan.guncellemeyi_onayla(numara);
    }
    const auto c3 = surec_suresi();
    if (!say) return 0;
    ++sayilan;
    yakalama += c1 - c0;
    isleme += c2 - c1;
    guncelleme += c3 - c2;
    duvar += Saat::now() - d0;
    x_ns += x1 - x0;
    bayt += b;
    return 0;
  };
  // Isınma: bütün ekranın ilk alınışı ve gönderimi (bütçe dolana dek güncellemeler), ortalamaya girmez.
  if (tur(false) != 0) return 1;
  while (plan.denetlenecek_sayisi() > 0) {
    auto g = plan.karo_guncellemesi_yap(numara + 1, butce, Saat::now());
    if (!g || !g->has_value()) break;
    plan.guncellemeyi_onayla(++numara);
  }
  for (int i = 1; i <= adim; ++i) {
    ciz(i);
    if (tur(true) != 0) return 1;
  }
  const double p = std::max(1, sayilan);
  const double x = double(x_ns) / 1e6 / p;
  fmt::print("karo yolu, {:<9}: işlemci ms/adım: yakalama {:5.2f} + X sunucusu {:5.2f} + planlayıcı {:5.2f} + "
             "güncelleme {:5.2f} = {:5.2f} (duvar saati {:5.2f} ms), {:7.0f} bayt/adım\n",
             ad, ms(yakalama) / p, x, ms(isleme) / p, ms(guncelleme) / p,
             ms(yakalama + isleme + guncelleme) / p + x, ms(duvar) / p, double(bayt) / p);
  return 0;
}

int karo_yollari(pid_t x_pid) {
  auto boyayici = olcum::EkranBoyayici::ac(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  if (!boyayici) {
    fmt::print("karo yolu: ekran açılamadı\n");
    return 1;
  }
  const int adim = olcum::kisa_kip() ? 10 : 120;
  const char* yalniz = std::getenv("KESTROVA_OLCUM_YALNIZ");
  const std::string y = yalniz ? yalniz : "";
  int hata = 0;
  if (y != "karo-video" && y != "karo-leke") {
    // Terminal: metin alanı (240, 120) köşesinde 1100 × 760, satırı 19 piksel; zemin düz mavi.
    constexpr int X = 240, Y = 120, W = 1100, H = 760, S = 19;
    const Kare sayfa = olcum::yazi_sayfasi(W, static_cast<std::uint32_t>(H + (adim + 1) * S), S, 5);
    boyayici->zemin(0x2E5A88);
    // Sayfanın ilk H satırı alana konur (resim_koy ekran koordinatlarında bir resim ister).
    std::vector<std::uint8_t> ekran(std::size_t(1920) * 1080 * 4, 0);
    for (int y = 0; y < H; ++y)
      std::memcpy(&ekran[(std::size_t(Y + y) * 1920 + X) * 4], &sayfa.veri[std::size_t(y) * W * 4], std::size_t(W) * 4);
    boyayici->resim_koy(ekran.data(), 1920, 1080, {X, Y, W, H});
    hata |= karo_yolu("kaydırma", x_pid, adim, [&](int i) {
      const std::uint8_t* satir = &sayfa.veri[std::size_t(H - S + i * S) * W * 4];
      boyayici->kaydir({X, Y + S, W, H - S}, X, Y, satir, W, S, X, Y + H - S);
    });
  }
  if (y.empty() || y == "karo" || y == "karo-leke") {
    // Camdan cama ölçümünün lekesi: ekranın ortasında 240 × 240'lık düz bir kare her adımda renk
    // değiştirir (birkaç düzine karo; yolun duvar saati hostun gecikmeye kattığıdır).
    boyayici->zemin(0x2E5A88);
    const olcum::XAlan leke{1920 / 2 - 120, 1080 / 2 - 120, 240, 240};
    hata |= karo_yolu("leke", x_pid, adim, [&](int i) { boyayici->doldur(leke, i % 2 == 0 ? 0xFF0000u : 0x0000FFu); });
  }
  if (y != "karo-kaydirma" && y != "karo-leke") {
    std::vector<Kare> kareler;
    const int n = std::min(adim, 30);
    for (int i = 0; i <= n; ++i) kareler.push_back(olcum::video_karesi(1920, 1080, i));
    boyayici->resim_koy(kareler[0].veri.data(), 1920, 1080, {0, 0, 1920, 1080});
    hata |= karo_yolu("video", x_pid, adim, [&](int i) {
      const Kare& k = kareler[static_cast<std::size_t>(i % n + 1)];
      boyayici->resim_koy(k.veri.data(), 1920, 1080, {0, 0, 1920, 1080});
    });
  }
  return hata;
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  kestrova::olcum::XvfbOlcum x(1920, 1080);
  if (!x.hazir()) {
    std::printf("Xvfb başlatılamadı; X11 yakalama ölçümü atlandı\n");
    return 0;
  }
  // KESTROVA_OLCUM_YALNIZ=karo (ya da karo-kaydirma, karo-leke, karo-video): yalnız karo yolu (işlemci
  // çözümlemesi, ör. callgrind altında).
  const char* yalniz = std::getenv("KESTROVA_OLCUM_YALNIZ");
  if (yalniz && std::string(yalniz).rfind("karo", 0) == 0) return kestrova::karo_yollari(x.pid());
  const int r = kestrova::olcum::google_olcumlerini_calistir(argc, argv);
  int hata = 0;
  for (std::uint32_t kbit : {2000u, 8000u}) hata |= kestrova::boru_hatti(kbit);
  hata |= kestrova::karo_yollari(x.pid());
  return r | hata;
}

// Tepsi ve arayüz ölçümleri:
// - Yazı atlası: programın üç ailesinin bütün boylarıyla kurulma süresi ve dokunun belleği;
//   ölçüt: aynı yazılar ImGui'nin öntanımlı kurucusuyla (stb_truetype, yatayda 3 kat örnekleme).
// - Tepsinin boştaki işlemci payı (kendi Xvfb'sinde, sahte host bağlantısıyla): gizliyken ve şerit
//   görünürken (saat her 500 ms'de ilerler); ölçüt: aynı pencere sürekli çizerken.
// - `OnayIste`'den istemin ekranda olmasına: olay kuyruğa konup pencere uyandırıldıktan, pencerenin
//   520 × 226 ve görünür olduğunun X'ten okunmasına dek geçen süre ve aradaki kare sayısı (hedef: bir
//   sonraki kare).
#include <sys/resource.h>

#include <X11/Xlib.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "kestrova/tepsi/tepsi.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/sahte_tepsi_baglantisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct AtlasSonucu {
  int genislik = 0, yukseklik = 0;
  std::size_t glif = 0;
};

// Each call builds the atlas from nothing in its own ImGui context and destroys both at the end.
// The measured time therefore includes creating the context and yazilari_kur as well as drawing
// the glyphs.
AtlasSonucu atlasi_kur(bool freetype) {
  ImGuiContext* b = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  yazilari_kur(io);
  if (!freetype) {
    // Ölçüt: öntanımlı kurucu ve öntanımlı örnekleme.
    io.Fonts->FontBuilderIO = nullptr;
    // The settings exist after yazilari_kur has added the fonts and must change before the texture
    // is asked for below, which is when ImGui builds the atlas.
    for (ImFontConfig& c : io.Fonts->ConfigData) {
      c.OversampleH = 3;
      c.OversampleV = 1;
    }
  }
  unsigned char* p = nullptr;
  AtlasSonucu s;
  io.Fonts->GetTexDataAsRGBA32(&p, &s.genislik, &s.yukseklik);
  for (ImFont* f : io.Fonts->Fonts) s.glif += static_cast<std::size_t>(f->Glyphs.Size);
  ImGui::DestroyContext(b);
  return s;
}

void YaziAtlasi(benchmark::State& st, bool freetype) {
  AtlasSonucu s;
  for (auto _ : st) s = atlasi_kur(freetype);
  // Four bytes per RGBA pixel: 1024 × 2048 gives 8 MiB. The cast comes first so the product is not
  // formed in int.
  st.counters["doku_MiB"] = static_cast<double>(s.genislik) * s.yukseklik * 4 / (1024.0 * 1024.0);
  st.counters["genislik"] = s.genislik;
  st.counters["yukseklik"] = s.yukseklik;
  st.counters["glif"] = static_cast<double>(s.glif);
}
BENCHMARK_CAPTURE(YaziAtlasi, program_FreeType, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(YaziAtlasi, olcut_stb_3x, false)->Unit(benchmark::kMillisecond);

// User plus system time of the whole process with its threads; child processes are not included.
double islemci_saniyesi() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Tepsi penceresini bu iş parçacığında çalıştırır; `surus` ayrı bir iş parçacığında ölçer ve
// bitince pencereyi kapatır.
struct TepsiOlcumu {
  std::shared_ptr<test::SahteTepsiBaglantisi::Ortak> ortak = std::make_shared<test::SahteTepsiBaglantisi::Ortak>();
  std::shared_ptr<TepsiKuyrugu> olaylar = std::make_shared<TepsiKuyrugu>();
  std::shared_ptr<PencereHucresi> hucre = std::make_shared<PencereHucresi>();
  std::atomic<std::uint64_t> kareler{0};
  std::atomic<std::uint64_t> tutamak{0};
  std::atomic<bool> surekli{false};
  std::atomic<bool> bitir{false};

  // Blocks until the window closes. The window runs on the calling thread while surus runs on s,
  // which is joined on return. Flags pass between them as atomics, and the window looks at them
  // just in its frame hook, so a changed flag needs hucre->yenile() to take effect on an idle
  // window.
  void calistir(const std::function<void()>& surus) {
    TepsiPenceresiGirdisi g;
    g.olaylar = olaylar;
    g.hucre = hucre;
    g.baglanti = std::make_unique<test::SahteTepsiBaglantisi>(ortak);
    g.cevre.cik = [this](int) { bitir = true; };
    g.cevre.ana_pencereyi_baslat = [] {};
    std::jthread s([&] {
      surus();
      bitir = true;
      hucre->yenile();
    });
    const Bos r = pencereyi_calistir(tepsi_pencere_secenekleri(),
                                     test::kancali_kurucu(tepsi_penceresi_kurucusu(std::move(g)), [this](Pencere& p) {
                                       ++kareler;
                                       if (auto t = p.yerel_tutamak()) tutamak = *t;
                                       if (surekli) p.sonraki_kare(0ms);
                                       if (bitir) p.kapat();
                                     }));
    if (!r) std::fprintf(stderr, "pencere: %s\n", r.hata().mesaj.c_str());
  }
  void host(const std::function<void(HostGoruntusu&)>& f) {
    {
      // The lock covers just the change and is released before the window is woken, so the new
      // frame does not wait for this thread.
      std::lock_guard k(ortak->kilit);
      f(ortak->host);
    }
    hucre->yenile();
  }
};

// The exact size is what tells the prompt from the window's other states: a visible strip of
// another size gives false, as does a hidden window or a failed X query.
bool istem_ekranda(Display* d, ::Window w) {
  XWindowAttributes oz{};
  return XGetWindowAttributes(d, w, &oz) && oz.map_state == IsViewable && oz.width == 520 && oz.height == 226;
}

void tepsi_olcumleri() {
  test::XSunucusu x("1280x800x24");
  if (!x.hazir()) {
    std::printf("tepsi: Xvfb başlatılamadı, ölçülmedi\n");
    return;
  }
  x.ortama_yaz();
  test::GeciciDizin dizin;
  test::OrtamDegiskeni veri("LOCALAPPDATA", dizin.yol().string());
  test::OrtamDegiskeni kayit("KESTROVA_SIMGE_KAYDI", (dizin / "simge.json").string());
  const auto sure = olcum::kisa_kip() ? 2s : 10s;
  (void)ortak_yazi_tipi();

  TepsiOlcumu o;
  o.ortak->host.numara = 123456789;
  o.calistir([&] {
    while (o.tutamak == 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1500ms);  // açılıştaki 20 gizli kare geçsin
    // Divides by the time that really passed, since a sleep may last longer than asked. 0.05 s of
    // processor time in 10 s prints 0.50 %, and 20 frames print 2.0.
    auto pay = [&](const char* ad) {
      const double c0 = islemci_saniyesi();
      const std::uint64_t k0 = o.kareler;
      const auto t0 = Saat::now();
      std::this_thread::sleep_for(sure);
      const double gecen = std::chrono::duration<double>(Saat::now() - t0).count();
      std::printf("tepsi boşta %-28s işlemci %%%.2f (tek çekirdeğin), %.1f kare/s\n", ad,
                  100.0 * (islemci_saniyesi() - c0) / gecen, static_cast<double>(o.kareler - k0) / gecen);
    };
    pay("gizli:");
    o.host([](HostGoruntusu& h) { h.bagli = std::pair{std::string("MUHASEBE-PC"), 111222333u}; });
    std::this_thread::sleep_for(500ms);
    pay("şerit görünür:");
    // The flag is read inside a frame, so the window is woken once; after that each frame asks for
    // the next at once until surekli is cleared.
    o.surekli = true;
    o.hucre->yenile();
    std::this_thread::sleep_for(300ms);
    pay("ölçüt, sürekli çizim:");
    o.surekli = false;
    o.host([](HostGoruntusu& h) { h.bagli.reset(); });
    std::this_thread::sleep_for(1000ms);

    // Onay isteğinden istemin ekranda oluşuna.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const auto w = static_cast<::Window>(o.tutamak.load());
    std::vector<double> ms;
    std::vector<std::uint64_t> kare;
    const int tur = olcum::kisa_kip() ? 5 : 30;
    for (int i = 1; i <= tur; ++i) {
      std::this_thread::sleep_for(300ms);
      // Read before the event is queued. The wake-up comes after the queueing, so that the event
      // is there when the window looks.
      const std::uint64_t k0 = o.kareler;
      const auto t0 = Saat::now();
      (void)o.olaylar->gonder(TepsiOlayi{TepsiOlayi::OnayIstegi{"Ayşe", static_cast<std::uint64_t>(i), 5}});
      o.hucre->yenile();
      while (!istem_ekranda(d, w) && Saat::now() - t0 < 5s) std::this_thread::sleep_for(200us);
      // Polling every 200 µs can add about that much to the value. A prompt that does not appear
      // within 5 s is recorded as roughly 5000 ms and shows up in the worst case.
      ms.push_back(std::chrono::duration<double, std::milli>(Saat::now() - t0).count());
      kare.push_back(o.kareler - k0);
      (void)o.olaylar->gonder(TepsiOlayi{TepsiOlayi::OnayIptali{static_cast<std::uint64_t>(i)}});
      o.hucre->yenile();
      // The prompt must be gone before the next round, which would otherwise find it on screen at
      // once and measure close to 0.
      const auto t1 = Saat::now();
      while (istem_ekranda(d, w) && Saat::now() - t1 < 5s) std::this_thread::sleep_for(1ms);
    }
    XCloseDisplay(d);
    // Sorted separately, so the two medians may come from different rounds. With 30 rounds index
    // 15 is the 16th smallest value.
    std::sort(ms.begin(), ms.end());
    std::sort(kare.begin(), kare.end());
    std::printf("OnayIste → istem ekranda: ortanca %.2f ms, en kötü %.2f ms; aradaki kare: ortanca %llu, en çok %llu"
                " (%d tur)\n",
                ms[ms.size() / 2], ms.back(), static_cast<unsigned long long>(kare[kare.size() / 2]),
                static_cast<unsigned long long>(kare.back()), tur);
  });
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  // This result becomes the exit code; the tray measurements do not change it, even when Xvfb
  // could not be started.
  const int r = ::kestrova::olcum::google_olcumlerini_calistir(argc, argv);
  ::kestrova::tepsi_olcumleri();
  return r;
}

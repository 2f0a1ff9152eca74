// X11 panosunun (CLIPBOARD seçimi) okuyucusu, kötü niyetli bir seçim sahibinin verdiği içerikle:
// panonun tanısı (TARGETS, UTF8_STRING, text/uri-list) ve panodaki dosyalar. Hedef kendi Xvfb'sini
// başlatır; ayrı bir iş parçacığı panonun sahibi olur ve her istemi girdiden yanıtlar. İlk bayt:
// içeriğin bit biçimi (8, 16, 32), türü (UTF8_STRING, ATOM, INCR, STRING), sahibin reddi ve
// okuyucu; kalanı içeriğin baytlarıdır. Okuyucu çökmemeli; 8 bitlik tam bir içeriği değiştirmeden
// vermeli, ATOM içeriğinde öğe başına bir ad vermeli, büyük aktarımı (INCR) okumamalı; dosya
// listesi yalnız mutlak yollar vermeli.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrova/hizmet/pano_dosyalari.hpp"
#include "kestrova/hizmet/pano_tanisi.hpp"

namespace {

struct Icerik {
  int bicim_bit = 8;
  std::string tur = "UTF8_STRING";
  bool ret = false;
  std::vector<std::uint8_t> baytlar;
};

std::mutex kilit;
Icerik simdiki;
std::atomic<bool> sahip_hazir{false};

// Xvfb'yi başlatır (bu süreç ölünce o da ölür) ve ekranın numarasını döndürür.
std::string xvfb_baslat() {
  int boru[2];
  if (::pipe(boru) != 0) std::abort();
  const pid_t p = ::fork();
  if (p < 0) std::abort();
  if (p == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(boru[0]);
    const std::string fd = std::to_string(boru[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "64x64x24", "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  ::close(boru[1]);
  std::string numara;
  char c;
  while (::read(boru[0], &c, 1) == 1 && c != '\n') numara += c;
  ::close(boru[0]);
  if (numara.empty()) std::abort();
  return ":" + numara;
}

int sessiz(Display*, XErrorEvent*) { return 0; }

void sahip_dongusu() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) std::abort();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom pano = XInternAtom(d, "CLIPBOARD", False);
  XSetSelectionOwner(d, pano, w, CurrentTime);
  XSync(d, False);
  if (XGetSelectionOwner(d, pano) != w) std::abort();
  sahip_hazir = true;
  for (;;) {
    XEvent o;
    XNextEvent(d, &o);
    if (o.type != SelectionRequest) continue;
    const XSelectionRequestEvent& r = o.xselectionrequest;
    Icerik i;
    {
      std::lock_guard<std::mutex> k(kilit);
      i = simdiki;
    }
    XEvent yanit{};
    yanit.xselection.type = SelectionNotify;
    yanit.xselection.requestor = r.requestor;
    yanit.xselection.selection = r.selection;
    yanit.xselection.target = r.target;
    yanit.xselection.time = r.time;
    yanit.xselection.property = i.ret ? None : r.property;
    if (!i.ret) {
      const Atom tur = XInternAtom(d, i.tur.c_str(), False);
      const int birim = i.bicim_bit / 8;
      const int adet = static_cast<int>(i.baytlar.size() / birim);
      if (i.bicim_bit == 32) {
        // Xlib 32 bitlik öğeleri long dizisi olarak alır.
        std::vector<long> l(adet);
        for (int k = 0; k < adet; ++k) {
          std::uint32_t v = 0;
          for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(i.baytlar[4 * k + b]) << (8 * b);
          l[k] = static_cast<long>(v);
        }
        XChangeProperty(d, r.requestor, r.property, tur, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(l.data()), adet);
      } else {
        XChangeProperty(d, r.requestor, r.property, tur, i.bicim_bit, PropModeReplace, i.baytlar.data(), adet);
      }
    }
    XSendEvent(d, r.requestor, False, 0, &yanit);
    XFlush(d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  XInitThreads();
  XSetErrorHandler(sessiz);
  ::setenv("DISPLAY", xvfb_baslat().c_str(), 1);
  std::thread(sahip_dongusu).detach();
  while (!sahip_hazir) std::this_thread::yield();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  if (boy == 0) return 0;
  static const char* const TURLER[] = {"UTF8_STRING", "ATOM", "INCR", "STRING"};
  const int bitler[] = {8, 16, 32, 8};
  Icerik i;
  i.bicim_bit = bitler[veri[0] & 3];
  i.tur = TURLER[(veri[0] >> 2) & 3];
  i.ret = (veri[0] & 0x40) != 0;
  i.baytlar.assign(veri + 1, veri + boy);
  {
    std::lock_guard<std::mutex> k(kilit);
    simdiki = i;
  }
  // Okunan içerik: ret ve INCR dışında 8 bitlik içerik olduğu gibi okunur.
  const bool okunur = !i.ret && i.tur != "INCR";
  const std::string baytlar(i.baytlar.begin(), i.baytlar.end());
  if (veri[0] & 0x80) {
    const auto yollar = panodaki_dosyalar();
    for (const auto& y : yollar)
      if (y.empty() || y.front() != '/') std::abort();
    // Boş liste gecikmiş bir yanıt da olabilir; gelen liste içeriğin kendisinden çıkmalıdır.
    if (!yollar.empty() && (!okunur || i.bicim_bit != 8 || yollar != uri_listesinden_yollar(baytlar))) std::abort();
    return 0;
  }
  // Tanı üç biçimi sırayla ister; sahip hepsine aynı içerikle yanıt verir. Yanıtın gecikmesi
  // (yüklü makinede) hata olarak gelebilir: yalnız gelen içerik denetlenir.
  const PanoGorunumu g = panoyu_gor();
  const bool atomlar = okunur && i.bicim_bit == 32 && i.tur == "ATOM";
  if (g.bicimler && atomlar && g.bicimler->size() != i.baytlar.size() / 4) std::abort();
  if (g.bicimler && !atomlar && !g.bicimler->empty()) std::abort();
  if (g.metin && !(okunur && i.bicim_bit == 8)) std::abort();
  if (g.metin && *g.metin != baytlar) std::abort();
  if (g.dosyalar)
    for (const auto& y : *g.dosyalar)
      if (y.empty() || y.front() != '/') std::abort();
  (void)pano_tanisi_metni(g, std::nullopt);
  return 0;
}

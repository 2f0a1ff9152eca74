// Panonun dosya listesi X11'de: CLIPBOARD seçiminin `text/uri-list` biçimi.

#include <chrono>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "kestrova/hizmet/pano_dosyalari.hpp"

namespace kestrova {

namespace {

// Seçimin sahibine en çok bu kadar beklenir; cevap vermeyen sahip boş liste demektir.
constexpr std::chrono::milliseconds CEVAP_SURESI{2000};
// Bir liste için üst sınır (bellek dışarıdan büyütülemesin).
constexpr long EN_BUYUK_LISTE = 16L * 1024 * 1024;

struct Ekran {
  Display* d = nullptr;
  Window w = 0;
  ~Ekran() {
    if (d) {
      if (w) XDestroyWindow(d, w);
      XCloseDisplay(d);
    }
  }
};

int sessiz_hata(Display*, XErrorEvent*) { return 0; }

std::optional<std::string> uri_listesini_al() {
  Ekran e;
  e.d = XOpenDisplay(nullptr);
  if (e.d == nullptr) return std::nullopt;
  XSetErrorHandler(sessiz_hata);
  e.w = XCreateSimpleWindow(e.d, DefaultRootWindow(e.d), 0, 0, 1, 1, 0, 0, 0);
  const Atom pano = XInternAtom(e.d, "CLIPBOARD", False);
  const Atom bicim = XInternAtom(e.d, "text/uri-list", False);
  const Atom ozellik = XInternAtom(e.d, "KESTROVA_PANO", False);
  if (XGetSelectionOwner(e.d, pano) == None) return std::nullopt;
  XConvertSelection(e.d, pano, bicim, ozellik, e.w, CurrentTime);
  XFlush(e.d);
  const auto son = std::chrono::steady_clock::now() + CEVAP_SURESI;
  for (;;) {
    while (XPending(e.d)) {
      XEvent olay;
      XNextEvent(e.d, &olay);
      if (olay.type != SelectionNotify || olay.xselection.requestor != e.w) continue;
      if (olay.xselection.property == None) return std::nullopt;
      Atom tur = None;
      int bicim_bit = 0;
      unsigned long adet = 0, kalan = 0;
      unsigned char* veri = nullptr;
      if (XGetWindowProperty(e.d, e.w, ozellik, 0, EN_BUYUK_LISTE / 4, True, AnyPropertyType, &tur, &bicim_bit,
                             &adet, &kalan, &veri) != Success) {
        return std::nullopt;
      }
      std::optional<std::string> sonuc;
      // Büyük aktarımlar (INCR) ve 8 bit olmayan biçimler dosya listesi sayılmaz.
      if (veri && bicim_bit == 8 && tur != XInternAtom(e.d, "INCR", False) && kalan == 0)
        sonuc = std::string(reinterpret_cast<const char*>(veri), adet);
      if (veri) XFree(veri);
      return sonuc;
    }
    const auto simdi = std::chrono::steady_clock::now();
    if (simdi >= son) return std::nullopt;
    pollfd p{ConnectionNumber(e.d), POLLIN, 0};
    const auto kalan_ms = std::chrono::duration_cast<std::chrono::milliseconds>(son - simdi).count();
    (void)poll(&p, 1, static_cast<int>(kalan_ms) + 1);
  }
}

}  // namespace

std::vector<std::string> panodaki_dosyalar() {
  auto liste = uri_listesini_al();
  if (!liste) return {};
  return uri_listesinden_yollar(*liste);
}

}  // namespace kestrova

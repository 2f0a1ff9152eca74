/*
 * Reads the clipboard by asking its owner to convert the content to one format and store it in a
 * property of a small unmapped window. secimi_oku then waits for the matching SelectionNotify
 * until the deadline, fetches the property and copies it into a SecimIcerigi. Ekran releases the
 * window and the connection on every return path.
 */
#include <chrono>
#include <cstdlib>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "kestrova/hizmet/x_secimi_ic.hpp"

namespace kestrova::platform {

namespace {

// Bir içerik için üst sınır (bellek dışarıdan büyütülemesin).
constexpr long EN_BUYUK_ICERIK = 16L * 1024 * 1024;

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

std::string atom_adi(Display* d, Atom a) {
  if (a == None) return "None";
  char* ad = XGetAtomName(d, a);
  if (ad == nullptr) return std::to_string(a);
  std::string s(ad);
  XFree(ad);
  return s;
}

}  // namespace

Sonuc<std::optional<SecimIcerigi>> secimi_oku(const char* bicim, int sure_ms) {
  const char* gosterge = std::getenv("DISPLAY");
  if (gosterge == nullptr || *gosterge == '\0') return Hata("ekran yok (DISPLAY tanımlı değil)");
  Ekran e;
  e.d = XOpenDisplay(nullptr);
  if (e.d == nullptr) return Hata(std::string("X ekranına bağlanılamadı: ") + gosterge);
  // Xlib's default handler ends the program on a protocol error. The replacement applies to the
  // whole process and stays set after this function returns.
  XSetErrorHandler(sessiz_hata);
  e.w = XCreateSimpleWindow(e.d, DefaultRootWindow(e.d), 0, 0, 1, 1, 0, 0, 0);
  const Atom pano = XInternAtom(e.d, "CLIPBOARD", False);
  const Atom hedef = XInternAtom(e.d, bicim, False);
  const Atom ozellik = XInternAtom(e.d, "KESTROVA_PANO", False);
  if (XGetSelectionOwner(e.d, pano) == None) return std::optional<SecimIcerigi>();
  XConvertSelection(e.d, pano, hedef, ozellik, e.w, CurrentTime);
  XFlush(e.d);
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(sure_ms);
  for (;;) {
    // Events may already sit in Xlib's own queue, where poll on the socket cannot see them, so the
    // queue is drained first.
    while (XPending(e.d)) {
      XEvent olay;
      XNextEvent(e.d, &olay);
      if (olay.type != SelectionNotify || olay.xselection.requestor != e.w) continue;
      if (olay.xselection.property == None) return std::optional<SecimIcerigi>();
      Atom tur = None;
      int bicim_bit = 0;
      unsigned long adet = 0, kalan = 0;
      unsigned char* veri = nullptr;
      // The length counts 32-bit units: 16 MiB / 4 = 4194304. Anything beyond it shows up in
      // kalan.
      if (XGetWindowProperty(e.d, e.w, ozellik, 0, EN_BUYUK_ICERIK / 4, True, AnyPropertyType, &tur, &bicim_bit,
                             &adet, &kalan, &veri) != Success)
        return Hata("seçimin içeriği okunamadı");
      SecimIcerigi i;
      i.tur = atom_adi(e.d, tur);
      i.bicim_bit = bicim_bit;
      // Büyük aktarımlar (INCR) ve sınırı aşan içerik okunmaz.
      const bool tam = veri != nullptr && kalan == 0 && i.tur != "INCR";
      if (tam && bicim_bit == 8) i.baytlar.assign(reinterpret_cast<const char*>(veri), adet);
      if (tam && bicim_bit == 32 && tur == XA_ATOM) {
        // Xlib delivers 32-bit items as an array of long, which matches the width of Atom even
        // where long has 64 bits.
        const auto* atomlar = reinterpret_cast<const Atom*>(veri);
        for (unsigned long k = 0; k < adet; ++k) i.adlar.push_back(atom_adi(e.d, atomlar[k]));
      }
      if (veri) XFree(veri);
      if (!tam) return std::optional<SecimIcerigi>();
      return std::optional<SecimIcerigi>(std::move(i));
    }
    const auto simdi = std::chrono::steady_clock::now();
    if (simdi >= son) return Hata("panonun sahibi yanıt vermedi");
    // The remaining time is truncated to milliseconds, so 0.4 ms would become 0 and spin; adding 1
    // avoids that.
    pollfd p{ConnectionNumber(e.d), POLLIN, 0};
    const auto kalan_ms = std::chrono::duration_cast<std::chrono::milliseconds>(son - simdi).count();
    (void)poll(&p, 1, static_cast<int>(kalan_ms) + 1);
  }
}

}  // namespace kestrova::platform

// Çalışan ana pencereyi öne getirme (X11).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/acilis_platform.hpp"

namespace kestrova::ana::platform {

namespace {

std::optional<std::string> pencere_basligi(Display* d, Window w) {
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom ad = XInternAtom(d, "_NET_WM_NAME", False);
  Atom tur = 0;
  int bicim = 0;
  unsigned long adet = 0, kalan = 0;
  unsigned char* veri = nullptr;
  if (XGetWindowProperty(d, w, ad, 0, 1024, False, utf8, &tur, &bicim, &adet, &kalan, &veri) == Success && veri) {
    std::string s(reinterpret_cast<char*>(veri), adet);
    XFree(veri);
    return s;
  }
  char* eski = nullptr;
  if (XFetchName(d, w, &eski) && eski) {
    std::string s(eski);
    XFree(eski);
    return s;
  }
  return std::nullopt;
}

// Başlığı ve sınıfı (ad ve sınıf adı) "Kestrova" mı: tepsinin şeridi de "Kestrova" başlıklıdır,
// sınıfı başkadır; bildirim simgesinin ve menülerinin kendi sınıfları ya da başlıksız, pencere
// yöneticisine kapalı pencereleri vardır.
bool kestrova_mi(Display* d, Window w) {
  XWindowAttributes oz{};
  if (!XGetWindowAttributes(d, w, &oz) || oz.override_redirect) return false;
  XClassHint sinif{};
  if (!XGetClassHint(d, w, &sinif)) return false;
  const bool uygun = sinif.res_name && sinif.res_class && std::strcmp(sinif.res_name, "Kestrova") == 0 &&
                     std::strcmp(sinif.res_class, "Kestrova") == 0;
  if (sinif.res_name) XFree(sinif.res_name);
  if (sinif.res_class) XFree(sinif.res_class);
  return uygun && pencere_basligi(d, w) == "Kestrova";
}

// Kökün altında (pencere yöneticisinin çerçeveleri içinde de) arar.
std::optional<Window> ara(Display* d, Window ust, int derinlik) {
  Window kok = 0, ebeveyn = 0;
  Window* cocuklar = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, ust, &kok, &ebeveyn, &cocuklar, &n)) return std::nullopt;
  std::vector<Window> liste(cocuklar, cocuklar + n);
  if (cocuklar) XFree(cocuklar);
  for (Window w : liste) {
    if (kestrova_mi(d, w)) return w;
  }
  if (derinlik == 0) return std::nullopt;
  for (Window w : liste) {
    if (auto b = ara(d, w, derinlik - 1)) return b;
  }
  return std::nullopt;
}

int hata_yok_say(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool kestrova_penceresini_one_getir() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  auto onceki = XSetErrorHandler(hata_yok_say);
  const Window kok = DefaultRootWindow(d);
  auto w = ara(d, kok, 2);
  if (w) {
    // Geri getir (gizli ya da küçültülmüşse), öne al, etkinleştir.
    XMapRaised(d, *w);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = *w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // kullanıcı isteği gibi
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, kok, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    // Pencere yöneticisi yoksa odak doğrudan verilir (görünür olmasını bekleyerek).
    for (int i = 0; i < 50; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, *w, &a) && a.map_state == IsViewable) {
        XSetInputFocus(d, *w, RevertToParent, CurrentTime);
        break;
      }
      XSync(d, False);
      struct timespec t{0, 10'000'000};
      nanosleep(&t, nullptr);
    }
    XSync(d, False);
  }
  XSetErrorHandler(onceki);
  XCloseDisplay(d);
  return w.has_value();
}

}  // namespace kestrova::ana::platform

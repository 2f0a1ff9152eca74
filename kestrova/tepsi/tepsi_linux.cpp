// Linux: şeridi gizli tutan iş parçacığı kendi X bağlantısıyla; oturum anahtarı X ekranının adı.
#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/tepsi/tepsi_platform.hpp"

namespace kestrova::platform {

namespace {

// Xlib'in hata işleyicisi süreç geneldir: yalnız bu iş parçacığının bağlantısındaki hatalar
// (pencere artık yok) burada yutulur, ötekiler önceki işleyiciye gider.
std::mutex hata_kilidi;
Display* izlenen = nullptr;
bool pencere_yok = false;
XErrorHandler onceki = nullptr;

int hata_isleyicisi(Display* d, XErrorEvent* e) {
  if (d == izlenen) {
    if (e->error_code == BadWindow) pencere_yok = true;
    return 0;
  }
  return onceki ? onceki(d, e) : 0;
}

}  // namespace

void seridi_gizli_tut(std::stop_token dur, std::uint64_t pencere, std::shared_ptr<const std::atomic<bool>> gizli) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  {
    std::lock_guard k(hata_kilidi);
    izlenen = d;
    pencere_yok = false;
    onceki = XSetErrorHandler(hata_isleyicisi);
  }
  const auto w = static_cast<::Window>(pencere);
  while (!dur.stop_requested()) {
    XWindowAttributes oz{};
    const Status s = XGetWindowAttributes(d, w, &oz);
    XSync(d, False);
    {
      std::lock_guard k(hata_kilidi);
      if (!s || pencere_yok) break;
    }
    if (gizli->load() && oz.map_state != IsUnmapped) {
      XUnmapWindow(d, w);
      XFlush(d);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  {
    std::lock_guard k(hata_kilidi);
    XSetErrorHandler(onceki);
    izlenen = nullptr;
  }
  XCloseDisplay(d);
}

std::string oturum_anahtari() {
  // ":0", ":1.0", "localhost:10.0" → dosya adında güvenli karakterler.
  std::string sonuc;
  for (char c : ortam_metni("DISPLAY").value_or(""))
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.') sonuc += c;
  return sonuc.empty() ? "0" : sonuc;
}

}  // namespace kestrova::platform

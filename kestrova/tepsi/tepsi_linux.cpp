// Linux: şeridi gizli tutan iş parçacığı kendi X bağlantısıyla; oturum anahtarı X ekranının adı.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stop_token>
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
  // Durdurma isteği bu borunun ucunu yazılır yapar: bekleyiş X bağlantısı ile onu birlikte bekler.
  int uyandirici[2];
  if (::pipe2(uyandirici, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(d);
    return;
  }
  {
    std::lock_guard k(hata_kilidi);
    izlenen = d;
    pencere_yok = false;
    onceki = XSetErrorHandler(hata_isleyicisi);
  }
  const auto w = static_cast<::Window>(pencere);
  // Pencerenin eşlenme ve yok olma olayları bu bağlantıya da gelir: pencere yalnız eşlendiğinde
  // bakılır (her 200 ms'de bir sormak yerine). Seçimden önce eşlenmiş olabilir: bir kez sorulur.
  XSelectInput(d, w, StructureNotifyMask);
  XWindowAttributes oz{};
  const Status s = XGetWindowAttributes(d, w, &oz);
  XSync(d, False);
  bool eslendi = s && oz.map_state != IsUnmapped;
  const std::stop_callback uyandir(dur, [yaz = uyandirici[1]] {
    const char c = 1;
    (void)!::write(yaz, &c, 1);
  });
  while (!dur.stop_requested()) {
    {
      std::lock_guard k(hata_kilidi);
      if (!s || pencere_yok) break;
    }
    bool yok_oldu = false;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && e.xmap.window == w) eslendi = true;
      if (e.type == UnmapNotify && e.xunmap.window == w) eslendi = false;
      if (e.type == DestroyNotify && e.xdestroywindow.window == w) yok_oldu = true;
    }
    if (yok_oldu) break;
    if (eslendi && gizli->load()) {
      XUnmapWindow(d, w);
      XFlush(d);
      eslendi = false;
    }
    // Olay ya da durdurma gelene dek beklenir. Görünürken gizli bayrağı kalkarsa kare döngüsü
    // pencereyi kendisi gizler; yine de görünür pencereye 2 s'de bir bakılır (güvenlik ağı).
    pollfd bekle[2] = {{ConnectionNumber(d), POLLIN, 0}, {uyandirici[0], POLLIN, 0}};
    const int n = ::poll(bekle, 2, eslendi ? 2000 : -1);
    if (n > 0 && (bekle[0].revents & (POLLERR | POLLHUP))) break;
    if (n == 0 && eslendi) {
      eslendi = XGetWindowAttributes(d, w, &oz) && oz.map_state != IsUnmapped;
    }
  }
  {
    std::lock_guard k(hata_kilidi);
    XSetErrorHandler(onceki);
    izlenen = nullptr;
  }
  XCloseDisplay(d);
  ::close(uyandirici[0]);
  ::close(uyandirici[1]);
}

std::string oturum_anahtari() {
  // ":0", ":1.0", "localhost:10.0" → dosya adında güvenli karakterler.
  std::string sonuc;
  for (char c : ortam_metni("DISPLAY").value_or(""))
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.') sonuc += c;
  return sonuc.empty() ? "0" : sonuc;
}

}  // namespace kestrova::platform

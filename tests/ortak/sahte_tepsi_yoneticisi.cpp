/*
 * Plays the system tray manager on an X display so that tray icons can be tested without a
 * desktop. One thread owns the display connection: it creates a container window, claims the tray
 * selection, announces itself and then embeds windows that ask to dock. The constructor waits for
 * that setup, and the destructor stops and joins the thread. The list of embedded windows is
 * shared under kilit_.
 */
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace kestrova::test {

SahteTepsiYoneticisi::SahteTepsiYoneticisi(const std::string& gosterge) : gosterge_(gosterge) {
  is_ = std::thread([this] { calis(); });
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // basladi_ is also set when the display can't be opened, so the end of this wait doesn't mean
  // success; hazir_ tells that.
  while (!basladi_ && std::chrono::steady_clock::now() < son)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

SahteTepsiYoneticisi::~SahteTepsiYoneticisi() {
  dur_ = true;
  // The thread uses this object's members, so it must end before they are destroyed.
  if (is_.joinable()) is_.join();
}

std::vector<std::uint64_t> SahteTepsiYoneticisi::yerlesenler() const {
  std::lock_guard k(kilit_);
  return yerlesenler_;
}

void SahteTepsiYoneticisi::calis() {
  // A null name makes Xlib use the DISPLAY variable.
  Display* d = XOpenDisplay(gosterge_.empty() ? nullptr : gosterge_.c_str());
  if (!d) {
    basladi_ = true;
    return;
  }
  const int ekran = DefaultScreen(d);
  const ::Window kok = RootWindow(d, ekran);
  kap_x_ = DisplayWidth(d, ekran) - 40;
  kap_y_ = 4;
  XSetWindowAttributes oz{};
  // Keeps a window manager from moving or framing the container.
  oz.override_redirect = True;
  oz.background_pixel = 0x404040;
  const ::Window kap = XCreateWindow(d, kok, kap_x_, kap_y_, 32, 32, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &oz);
  XSelectInput(d, kap, SubstructureNotifyMask);
  XMapWindow(d, kap);
  const Atom secim = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
  const Atom islem = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom xembed = XInternAtom(d, "_XEMBED", False);
  XSetSelectionOwner(d, secim, kap, CurrentTime);
  // The MANAGER message tells clients already waiting for a tray that one now exists and which
  // window owns it.
  XEvent duyuru{};
  duyuru.xclient.type = ClientMessage;
  duyuru.xclient.window = kok;
  duyuru.xclient.message_type = XInternAtom(d, "MANAGER", False);
  duyuru.xclient.format = 32;
  duyuru.xclient.data.l[0] = CurrentTime;
  duyuru.xclient.data.l[1] = static_cast<long>(secim);
  duyuru.xclient.data.l[2] = static_cast<long>(kap);
  XSendEvent(d, kok, False, StructureNotifyMask, &duyuru);
  XSync(d, False);
  // Claiming a selection gives no reply, so ownership is read back.
  hazir_ = XGetSelectionOwner(d, secim) == kap;
  basladi_ = true;

  while (!dur_) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // Value 0 is the dock request, and l[2] carries the icon window.
      if (e.type == ClientMessage && e.xclient.message_type == islem && e.xclient.data.l[1] == 0) {
        const auto simge = static_cast<::Window>(e.xclient.data.l[2]);
        XReparentWindow(d, simge, kap, 0, 0);
        XResizeWindow(d, simge, 32, 32);
        XMapWindow(d, simge);
        XEvent bildirim{};
        bildirim.xclient.type = ClientMessage;
        bildirim.xclient.window = simge;
        bildirim.xclient.message_type = xembed;
        bildirim.xclient.format = 32;
        bildirim.xclient.data.l[0] = CurrentTime;
        bildirim.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
        bildirim.xclient.data.l[3] = static_cast<long>(kap);
        XSendEvent(d, simge, False, NoEventMask, &bildirim);
        // Synced before recording, so the server has processed the embedding of a window by the
        // time it is listed.
        XSync(d, False);
        std::lock_guard k(kilit_);
        yerlesenler_.push_back(simge);
      }
    }
    // Wakes on new events or after 20 ms, which bounds how long the destructor waits for dur_ to
    // be noticed.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    (void)poll(&p, 1, 20);
  }
  XDestroyWindow(d, kap);
  XCloseDisplay(d);
}

}  // namespace kestrova::test

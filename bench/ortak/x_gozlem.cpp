/*
 * Watches an X screen for changes and expected colours, and paints test content onto its root
 * window. The watcher runs a thread that turns damage events into counters and, while a target is
 * set, keeps reading the target pixels until they match; the caller sets the target first and then
 * waits for the time of the match. The painter has its own connection and synchronises after
 * drawing, so its changes have reached the server on return. Helpers compare colours, find a
 * colour's bounding box and ask a process's windows to close.
 */
#include "bench/ortak/x_gozlem.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kestrova::olcum {

namespace {

using Saat = std::chrono::steady_clock;

std::uint32_t piksel_rengi(XImage* r, int x, int y) {
  return static_cast<std::uint32_t>(XGetPixel(r, x, y)) & 0xFFFFFF;
}

// After construction d_ belongs to the watching thread until it is joined, while resim_d_ serves
// the caller's screenshots. The mutex guards the area, the targets and the result; the two
// counters and the stop flag are atomic.
class XGozlemci final : public EkranGozlemcisi {
 public:
  XGozlemci(Display* d, Display* resim_d) : d_(d), resim_d_(resim_d) {
    kok_ = DefaultRootWindow(d_);
    int hata = 0;
    XFixesQueryExtension(d_, &fix_olay_, &hata);
    XDamageQueryExtension(d_, &hasar_olay_, &hata);
    // NonEmpty reports once when the damage goes from empty to non-empty, so no further event
    // comes until calis() subtracts it.
    hasar_ = XDamageCreate(d_, kok_, XDamageReportNonEmpty);
    bolge_ = XFixesCreateRegion(d_, nullptr, 0);
    XFlush(d_);
    uyandirma_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts last because it uses the members set above.
    is_ = std::thread([this] { calis(); });
  }

  // The flag is set before the wake-up, so the thread leaves its poll and sees it at once. The X
  // objects are released after the join because the thread uses them until then.
  ~XGozlemci() override {
    dur_ = true;
    const std::uint64_t bir = 1;
    (void)!::write(uyandirma_, &bir, sizeof bir);
    is_.join();
    ::close(uyandirma_);
    XDamageDestroy(d_, hasar_);
    XFixesDestroyRegion(d_, bolge_);
    XCloseDisplay(d_);
    XCloseDisplay(resim_d_);
  }

  void resim_alani(XAlan a) override {
    std::lock_guard k(m_);
    alan_ = a;
  }

  std::uint64_t guncelleme_sayisi() const override { return sayac_.load(); }
  std::uint64_t kare_sayisi() const override { return kare_sayac_.load(); }

  void hedef_kur(const std::vector<RenkHedefi>& hedefler, int tolerans) override {
    std::lock_guard k(m_);
    hedefler_ = hedefler;
    tolerans_ = tolerans;
    bulunan_.reset();
    kurulu_ = true;
    // A new generation number makes the thread drop a match it was just verifying for the previous
    // targets. The write below cuts short an idle poll of up to 200 ms.
    ++kusak_;
    const std::uint64_t bir = 1;
    (void)!::write(uyandirma_, &bir, sizeof bir);
  }

  std::optional<GozlemAni> hedef_bekle(std::chrono::milliseconds sure) override {
    std::unique_lock k(m_);
    cv_.wait_for(k, sure, [&] { return bulunan_.has_value(); });
    // Disarming returns the thread to its slow poll. The result is empty after a timeout; a found
    // time stays stored until the next hedef_kur, so asking again returns the same value.
    kurulu_ = false;
    return bulunan_;
  }

  // The size is read anew on each call and is set even when the image cannot be fetched and the
  // vector comes back empty.
  std::vector<std::uint32_t> kok_resmi(int& w, int& h) override {
    XWindowAttributes a;
    XGetWindowAttributes(resim_d_, DefaultRootWindow(resim_d_), &a);
    w = a.width;
    h = a.height;
    std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    XImage* r = XGetImage(resim_d_, DefaultRootWindow(resim_d_), 0, 0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!r) return {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = piksel_rengi(r, x, y);
    XDestroyImage(r);
    return v;
  }

 private:
  // Each target costs a round trip for a single pixel, and the first mismatch ends the test. The
  // pixels are read one after another, not from one snapshot, and an empty list matches at once.
  bool hedefler_tuttu(const std::vector<RenkHedefi>& hedefler, int tolerans) {
    for (const RenkHedefi& h : hedefler) {
      XImage* r = XGetImage(d_, kok_, h.x, h.y, 1, 1, AllPlanes, ZPixmap);
      if (!r) return false;
      const std::uint32_t c = piksel_rengi(r, 0, 0);
      XDestroyImage(r);
      if (!renk_yakin(c, h.renk, tolerans)) return false;
    }
    return true;
  }

  void calis() {
    Saat::time_point son_sayim{}, son_hasar{};
    const int xfd = ConnectionNumber(d_);
    while (!dur_) {
      bool kurulu;
      {
        std::lock_guard k(m_);
        kurulu = kurulu_;
      }
      pollfd p[2] = {{xfd, POLLIN, 0}, {uyandirma_, POLLIN, 0}};
      // Xlib may already have read events into its own queue, which poll on the socket cannot see,
      // so the queue is checked first. While a target is set the wait is 2 ms, otherwise 200 ms.
      if (XPending(d_) == 0) ::poll(p, 2, kurulu ? 2 : 200);
      std::uint64_t bos;
      // Reading resets the wake-up counter; the descriptor is non-blocking, so the next read fails
      // and ends the loop.
      while (::read(uyandirma_, &bos, sizeof bos) > 0) {
      }
      bool hasar = false, alanda = false;
      while (XPending(d_) > 0) {
        XEvent o;
        XNextEvent(d_, &o);
        if (o.type != hasar_olay_ + XDamageNotify) continue;
        hasar = true;
        // Moves the collected damage into bolge_ and empties it, which lets the next change raise
        // an event again.
        XDamageSubtract(d_, hasar_, None, bolge_);
        int n = 0;
        XRectangle* r = XFixesFetchRegion(d_, bolge_, &n);
        XAlan a;
        {
          std::lock_guard k(m_);
          a = alan_;
        }
        for (int i = 0; i < n && !alanda; ++i) {
          // An empty area accepts all damage. Otherwise the rectangles must truly overlap: one
          // covering x from 0 to 99 does not touch an area that starts at 100.
          alanda = a.bos() || (r[i].x < a.x + a.w && r[i].x + r[i].width > a.x && r[i].y < a.y + a.h &&
                               r[i].y + r[i].height > a.y);
        }
        if (r) XFree(r);
      }
      const auto simdi = Saat::now();
      // Damage less than 2 ms after the last counted update is merged into it: changes handled at
      // 0, 1 and 3 ms count as two.
      if (alanda && simdi - son_sayim >= std::chrono::milliseconds(2)) {
        ++sayac_;
        son_sayim = simdi;
      }
      if (alanda) {
        // Unlike above, the reference time moves with each change, so a frame is counted only
        // after a pause of kKareArasi; a steady stream of damage remains one frame.
        if (simdi - son_hasar >= kKareArasi) ++kare_sayac_;
        son_hasar = simdi;
      }
      std::vector<RenkHedefi> hedefler;
      int tolerans;
      std::uint64_t kusak;
      {
        std::lock_guard k(m_);
        // Copies are taken here so that the X round trips below run without the lock and do not
        // hold up hedef_kur or hedef_bekle.
        if (!kurulu_ || bulunan_) continue;
        hedefler = hedefler_;
        tolerans = tolerans_;
        kusak = kusak_;
      }
      // Hasar gelmese de birkaç ms'de bir bakılır: kurulmadan önce gelmiş bir çizim kaçmasın.
      (void)hasar;
      if (hedefler_tuttu(hedefler, tolerans)) {
        // The time is taken before locking, so waiting for the mutex does not make the match look
        // later.
        const auto an = Saat::now();
        std::lock_guard k(m_);
        if (kusak == kusak_ && kurulu_) {
          bulunan_ = an;
          cv_.notify_all();
        }
      }
    }
  }

  Display* d_;
  Display* resim_d_;  // ana iş parçacığının kök resmi için ayrı bağlantı
  Window kok_;
  int fix_olay_ = 0, hasar_olay_ = 0;
  Damage hasar_ = None;
  XserverRegion bolge_ = None;
  int uyandirma_ = -1;
  std::atomic<bool> dur_{false};
  std::atomic<std::uint64_t> sayac_{0}, kare_sayac_{0};
  std::mutex m_;
  std::condition_variable cv_;
  XAlan alan_;
  std::vector<RenkHedefi> hedefler_;
  int tolerans_ = 0;
  bool kurulu_ = false;
  std::uint64_t kusak_ = 0;
  std::optional<GozlemAni> bulunan_;
  std::thread is_;
};

// Owns its connection and draws straight onto the root window with one graphics context. The
// screen size is read once, at construction.
class XBoyayici final : public EkranBoyayici {
 public:
  explicit XBoyayici(Display* d) : d_(d), kok_(DefaultRootWindow(d)), gc_(XCreateGC(d, kok_, 0, nullptr)) {
    XWindowAttributes a;
    XGetWindowAttributes(d_, kok_, &a);
    w_ = a.width;
    h_ = a.height;
    XSetGraphicsExposures(d_, gc_, False);  // kopyalar olay üretmesin (kimse okumaz)
  }
  ~XBoyayici() override {
    XFreeGC(d_, gc_);
    XCloseDisplay(d_);
  }
  GozlemAni doldur(XAlan a, std::uint32_t renk) override {
    XSetForeground(d_, gc_, renk);
    XFillRectangle(d_, kok_, gc_, a.x, a.y, static_cast<unsigned>(a.w), static_cast<unsigned>(a.h));
    // XSync waits until the server has processed the fill, so the returned time is not earlier
    // than the drawing.
    XSync(d_, False);
    return Saat::now();
  }
  void zemin(std::uint32_t renk) override {
    XSetWindowBackground(d_, kok_, renk);
    // Setting the background alone does not repaint what is visible; clearing does.
    XClearWindow(d_, kok_);
    XSync(d_, False);
  }
  void resim_koy(const std::uint8_t* bgra, int w, int h, XAlan a) override {
    XImage* r = XCreateImage(d_, DefaultVisual(d_, DefaultScreen(d_)), 24, ZPixmap, 0,
                             const_cast<char*>(reinterpret_cast<const char*>(bgra)), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 32, w * 4);
    if (!r) return;
    // The area serves as both source and target position, so bgra must be laid out like the
    // screen: with a at (100, 50), pixel (100, 50) of the picture lands on the same spot.
    XPutImage(d_, kok_, gc_, r, a.x, a.y, a.x, a.y, static_cast<unsigned>(a.w), static_cast<unsigned>(a.h));
    XSync(d_, False);
    // XDestroyImage would free the data pointer too, so it is detached first.
    r->data = nullptr;  // bellek çağıranındır
    XDestroyImage(r);
  }
  void kaydir(XAlan a, int hx, int hy, const std::uint8_t* bgra, int w, int h, int x, int y) override {
    // The move comes before the new strip. Scrolling 800 × 600 up by 16 copies rows 16 to 599 to
    // row 0, then puts the strip at 584; in the other order the strip would be moved along.
    XCopyArea(d_, kok_, kok_, gc_, a.x, a.y, static_cast<unsigned>(a.w), static_cast<unsigned>(a.h), hx, hy);
    if (bgra) {
      XImage* r = XCreateImage(d_, DefaultVisual(d_, DefaultScreen(d_)), 24, ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(bgra)), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
      if (r) {
        XPutImage(d_, kok_, gc_, r, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        r->data = nullptr;
        XDestroyImage(r);
      }
    }
    XSync(d_, False);
  }
  void imleci_koy(int x, int y) override {
    XWarpPointer(d_, None, DefaultRootWindow(d_), 0, 0, 0, 0, x, y);
    XSync(d_, False);
  }
  int genislik() const override { return w_; }
  int yukseklik() const override { return h_; }

 private:
  Display* d_;
  Window kok_;
  GC gc_;
  int w_ = 0, h_ = 0;
};

}  // namespace

// Looks at the direct children of the root window and sends a close request to each one carrying
// this process id. True means a request was sent, not that the window has closed.
bool pencereyi_kapat(const std::string& ekran, long pid) {
  Display* d = XOpenDisplay(ekran.c_str());
  if (!d) return false;
  // With True the atom is not created: if it does not exist, no window can carry the property and
  // the search is skipped.
  const Atom pid_atomu = XInternAtom(d, "_NET_WM_PID", True);
  const Atom protokoller = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom sil = XInternAtom(d, "WM_DELETE_WINDOW", False);
  bool bulundu = false;
  Window kok, ust, *cocuklar = nullptr;
  unsigned n = 0;
  if (pid_atomu != None && XQueryTree(d, DefaultRootWindow(d), &kok, &ust, &cocuklar, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      Atom tur;
      int bicim;
      unsigned long adet, kalan;
      unsigned char* veri = nullptr;
      if (XGetWindowProperty(d, cocuklar[i], pid_atomu, 0, 1, False, XA_CARDINAL, &tur, &bicim, &adet, &kalan,
                             &veri) != Success || !veri) {
        continue;
      }
      // Xlib hands over 32-bit properties as an array of long, even where long has 64 bits, so the
      // value is read as unsigned long.
      const long p = adet == 1 ? static_cast<long>(*reinterpret_cast<unsigned long*>(veri)) : -1;
      XFree(veri);
      if (p != pid) continue;
      XEvent o{};
      o.xclient.type = ClientMessage;
      o.xclient.window = cocuklar[i];
      o.xclient.message_type = protokoller;
      o.xclient.format = 32;
      o.xclient.data.l[0] = static_cast<long>(sil);
      o.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, cocuklar[i], False, NoEventMask, &o);
      bulundu = true;
    }
    if (cocuklar) XFree(cocuklar);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return bulundu;
}

// Each of the three colour channels may differ by up to t: 0x102030 and 0x122030 are close for t =
// 2 but not for t = 1.
bool renk_yakin(std::uint32_t a, std::uint32_t b, int t) {
  for (int k = 0; k < 24; k += 8) {
    const int x = static_cast<int>((a >> k) & 0xFF), y = static_cast<int>((b >> k) & 0xFF);
    if (std::abs(x - y) > t) return false;
  }
  return true;
}

XAlan renk_alani(const std::vector<std::uint32_t>& resim, int w, int h, std::uint32_t renk, int t) {
  // The box starts inside out, so the first match sets all four edges and x1 still at -1 means
  // nothing matched.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!renk_yakin(resim[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)], renk, t)) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  // The edges are inclusive, hence the added one: columns 10 to 19 give a width of 10.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::unique_ptr<EkranGozlemcisi> EkranGozlemcisi::ac(const std::string& ekran) {
  // Xlib must be prepared for threads before the connections are opened, since the watcher uses
  // them from two threads.
  XInitThreads();
  Display* d = XOpenDisplay(ekran.c_str());
  if (!d) return nullptr;
  Display* r = XOpenDisplay(ekran.c_str());
  if (!r) {
    XCloseDisplay(d);
    return nullptr;
  }
  int o = 0, h = 0;
  if (!XDamageQueryExtension(d, &o, &h) || !XFixesQueryExtension(d, &o, &h)) {
    XCloseDisplay(d);
    XCloseDisplay(r);
    return nullptr;
  }
  // From here the watcher owns both connections and closes them in its destructor; the failure
  // paths above close them by hand.
  return std::make_unique<XGozlemci>(d, r);
}

std::unique_ptr<EkranBoyayici> EkranBoyayici::ac(const std::string& ekran) {
  XInitThreads();
  Display* d = XOpenDisplay(ekran.c_str());
  if (!d) return nullptr;
  return std::make_unique<XBoyayici>(d);
}

}  // namespace kestrova::olcum

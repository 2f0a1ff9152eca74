/*
 * Opens a window on the given X display and turns the key presses it receives into an editable
 * text plus a log of inputs. The constructor does its X work on the calling thread, waits until
 * the window is mapped and focused, and then hands the connection to a worker thread running
 * dongu. That thread passes presses through the input method to tus, which edits the shared state
 * under kilit; callers read copies or wait on degisti. Callers reach the worker through atomic
 * flags, with a byte in the pipe to wake it.
 */
#include "tests/ortak/yazi_alani.hpp"

#include "tests/ortak/x_makrolari_kur.hpp"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <xkbcommon/xkbcommon.h>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::test {


// kilit guards metin, imlec, girisler and tus_kodlari. hazir is written before the thread starts
// and not changed afterwards. While the thread runs, d and ic belong to it, so other threads must
// ask through dur or odak_iste. imlec is an index in code points, from 0 to metin.size().
struct YaziAlani::Ic {
  Display* d = nullptr;
  Window pencere = 0;
  XIM im = nullptr;
  XIC ic = nullptr;
  int boru[2] = {-1, -1};
  std::thread is;
  std::atomic<bool> dur{false};
  std::atomic<bool> odak_iste{false};
  bool hazir = false;

  mutable std::mutex kilit;
  mutable std::condition_variable degisti;
  std::u32string metin;
  std::size_t imlec = 0;
  std::vector<Giris> girisler;
  std::vector<unsigned> tus_kodlari;

  // İmlecin satırındaki yeri: satır başı ve sütun.
  std::size_t satir_basi(std::size_t i) const {
    while (i > 0 && metin[i - 1] != U'\n') --i;
    return i;
  }
  std::size_t satir_sonu(std::size_t i) const {
    while (i < metin.size() && metin[i] != U'\n') ++i;
    return i;
  }

  void ekle(const std::u32string& s) {
    metin.insert(imlec, s);
    imlec += s.size();
  }

  // Bir tuş basışı; kilit tutuluyor.
  void tus(XKeyEvent& e) {
    char tampon[64];
    KeySym s = NoSymbol;
    Status durum = XLookupNone;
    int n = 0;
    if (ic) {
      n = Xutf8LookupString(ic, &e, tampon, sizeof tampon - 1, &s, &durum);
      // On overflow the returned length is the size that would be needed, not what was written, so
      // using it as an index would run past tampon.
      if (durum == XBufferOverflow) n = 0;
    } else {
      (void)XLookupString(&e, tampon, sizeof tampon - 1, &s, nullptr);
      // This call counts the terminating zero: "a" returns 2 and leaves n at 1, "é" returns 3 and
      // leaves 2. Zero or a negative result means no text, and then just the keysym is used.
      n = xkb_keysym_to_utf8(static_cast<std::uint32_t>(s), tampon, sizeof tampon);
      n = n > 0 ? n - 1 : 0;
      durum = n > 0 ? XLookupBoth : XLookupKeySym;
    }
    if (n < 0) n = 0;
    tampon[n] = 0;
    if (IsModifierKey(s) || s == XK_ISO_Level3_Shift || s == XK_ISO_Level5_Shift) return;
    const auto zaman = Saat::now();
    const bool ctrl = e.state & ControlMask, alt = e.state & Mod1Mask, win = e.state & Mod4Mask;
    // Tested before the editing keys, so Ctrl+Return becomes "<C-Return>" instead of a line break.
    // The keysym is lowered first, so Ctrl+Shift+C also reads "<C-c>". The modifier order is fixed
    // as C, A, W.
    if ((ctrl || alt || win) && s != NoSymbol) {
      KeySym kucuk = NoSymbol, buyuk = NoSymbol;
      XConvertCase(s, &kucuk, &buyuk);
      const char* ad = XKeysymToString(kucuk);
      std::string k = "<";
      if (ctrl) k += "C-";
      if (alt) k += "A-";
      if (win) k += "W-";
      k += ad ? ad : "?";
      k += ">";
      ekle(kestrova::utf8_coz(k));
      girisler.push_back({zaman, k});
      return;
    }
    switch (s) {
      case XK_Return:
      case XK_KP_Enter:
        ekle(U"\n");
        girisler.push_back({zaman, "\n"});
        return;
      case XK_Tab:
      case XK_ISO_Left_Tab:
        ekle(U"\t");
        girisler.push_back({zaman, "\t"});
        return;
      case XK_BackSpace:
        // Deletions and cursor moves change the text or imlec but add nothing to girisler, so
        // giris_bekle does not count them; bekle can watch for their effect on the text.
        if (imlec > 0) metin.erase(--imlec, 1);
        return;
      case XK_Delete:
      case XK_KP_Delete:
        if (imlec < metin.size()) metin.erase(imlec, 1);
        return;
      case XK_Left:
      case XK_KP_Left:
        if (imlec > 0) --imlec;
        return;
      case XK_Right:
      case XK_KP_Right:
        if (imlec < metin.size()) ++imlec;
        return;
      case XK_Home:
      case XK_KP_Home:
        imlec = satir_basi(imlec);
        return;
      case XK_End:
      case XK_KP_End:
        imlec = satir_sonu(imlec);
        return;
      case XK_Up:
      case XK_KP_Up:
      case XK_Down:
      case XK_KP_Down: {
        // The column is clamped to the target line. In "ab\ncdef" with imlec 7, bas is 3 and sutun
        // 4; Up gives min(0 + 4, 2) = 2, the end of "ab". In "abcd\nef" with imlec 4, Down gives
        // min(5 + 4, 7) = 7. On the first or last line the cursor stays put.
        const std::size_t bas = satir_basi(imlec), sutun = imlec - bas;
        if (s == XK_Up || s == XK_KP_Up) {
          if (bas == 0) return;
          const std::size_t onceki = satir_basi(bas - 1);
          imlec = std::min(onceki + sutun, bas - 1);
        } else {
          const std::size_t son = satir_sonu(imlec);
          if (son == metin.size()) return;
          imlec = std::min(son + 1 + sutun, satir_sonu(son + 1));
        }
        return;
      }
      case XK_Escape:
        return;
      default:
        break;
    }
    // The other lookup states carry no usable text, for example a keysym alone such as a function
    // key.
    if ((durum != XLookupChars && durum != XLookupBoth) || n == 0) return;
    std::u32string eklenen;
    for (char32_t c : kestrova::utf8_coz(tampon))
      if (c >= 0x20 && c != 0x7F) eklenen.push_back(c);
    if (eklenen.empty()) return;
    ekle(eklenen);
    girisler.push_back({zaman, kestrova::utf8_yaz(eklenen)});
  }

  // Queued events are drained before poll, because Xlib may already have read them from the
  // socket, and poll would then not report them. The 200 ms limit makes the flags get checked even
  // without a wake-up byte.
  void dongu() {
    while (!dur) {
      if (odak_iste.exchange(false)) {
        XSetInputFocus(d, pencere, RevertToPointerRoot, CurrentTime);
        if (ic) XSetICFocus(ic);
        XFlush(d);
      }
      while (XPending(d) > 0) {
        XEvent o;
        XNextEvent(d, &o);
        // Gerçek tuşlar (giriş yönteminin ürettiği birleşik basışın tuş kodu 0'dır).
        if (o.type == KeyPress && o.xkey.keycode != 0) {
          // Recorded before XFilterEvent, since the input method swallows dead keys there and they
          // would otherwise leave no trace.
          std::lock_guard<std::mutex> k(kilit);
          tus_kodlari.push_back(o.xkey.keycode);
        }
        // A filtered event belongs to the input method. After a dead acute and e, the composed
        // press comes back as an event of its own and reaches tus then.
        if (XFilterEvent(&o, None)) continue;
        if (o.type == MappingNotify) XRefreshKeyboardMapping(&o.xmapping);
        if (o.type != KeyPress) continue;
        {
          std::lock_guard<std::mutex> k(kilit);
          tus(o.xkey);
        }
        degisti.notify_all();
      }
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {boru[0], POLLIN, 0}};
      if (poll(p, 2, 200) > 0 && (p[1].revents & POLLIN)) {
        char c;
        (void)!read(boru[0], &c, 1);
      }
    }
  }
};

// Any early return leaves hazir false with some resources possibly open; the destructor checks
// each one before releasing it.
YaziAlani::YaziAlani(const std::string& gosterge, int genislik, int yukseklik) : ic_(std::make_unique<Ic>()) {
  Ic& i = *ic_;
  i.d = XOpenDisplay(gosterge.c_str());
  if (!i.d || pipe(i.boru) != 0) return;
  Display* d = i.d;
  i.pencere = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(genislik),
                                  static_cast<unsigned>(yukseklik), 0, 0, WhitePixel(d, DefaultScreen(d)));
  XClassHint sinif{const_cast<char*>("yazi-alani"), const_cast<char*>("YaziAlani")};
  XSetClassHint(d, i.pencere, &sinif);
  // Giriş yöntemi UTF-8 yerelinde açılır (ölü tuşlar ve Compose birleşsin); süreç yereline sonra
  // dönülür. Yöntem sunucusu aranmaz: yerel giriş yöntemi.
  const char* onceki = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  const std::string eski = onceki ? onceki : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && XSupportsLocale()) {
    XSetLocaleModifiers("@im=none");
    i.im = XOpenIM(d, nullptr, nullptr, nullptr);
    if (i.im) {
      i.ic = XCreateIC(i.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, i.pencere,
                       XNFocusWindow, i.pencere, nullptr);
    }
  }
  std::setlocale(LC_CTYPE, eski.c_str());
  long ic_olaylari = 0;
  // The input method names the extra events it must see; leaving them out of the window's mask
  // could break composing.
  if (i.ic) XGetICValues(i.ic, XNFilterEvents, &ic_olaylari, nullptr);
  XSelectInput(d, i.pencere, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask | ic_olaylari);
  XMapWindow(d, i.pencere);
  const auto son = Saat::now() + std::chrono::seconds(30);
  bool eslendi = false;
  // Focusing a window that is not yet viewable is a BadMatch error in X, so MapNotify is awaited
  // first, for up to 30 seconds.
  while (!eslendi && Saat::now() < son) {
    while (XPending(d) > 0) {
      XEvent o;
      XNextEvent(d, &o);
      if (o.type == MapNotify && o.xmap.window == i.pencere) eslendi = true;
    }
    if (eslendi) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 100);
  }
  if (!eslendi) return;
  XSetInputFocus(d, i.pencere, RevertToPointerRoot, CurrentTime);
  if (i.ic) XSetICFocus(i.ic);
  XSync(d, False);
  i.hazir = true;
  // i refers to the heap object owned by ic_, which stays in place until the destructor has joined
  // the thread.
  i.is = std::thread([&i] { i.dongu(); });
}

// The flag is set before the byte is written, so the woken thread sees it and leaves its loop. The
// join must precede the X calls, as the thread uses the same connection; then the input context
// goes before its method, and both before the display.
YaziAlani::~YaziAlani() {
  Ic& i = *ic_;
  i.dur = true;
  if (i.boru[1] >= 0) (void)!write(i.boru[1], "x", 1);
  if (i.is.joinable()) i.is.join();
  if (i.ic) XDestroyIC(i.ic);
  if (i.im) XCloseIM(i.im);
  if (i.d) XCloseDisplay(i.d);
  for (int f : i.boru)
    if (f >= 0) close(f);
}

bool YaziAlani::hazir() const { return ic_->hazir; }

std::string YaziAlani::metin() const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  return kestrova::utf8_yaz(ic_->metin);
}

std::vector<YaziAlani::Giris> YaziAlani::girisler() const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  return ic_->girisler;
}

bool YaziAlani::bekle(const std::function<bool(const std::string&)>& kosul, std::chrono::milliseconds sinir) const {
  std::unique_lock<std::mutex> k(ic_->kilit);
  // kosul runs with kilit held, so it must work from the string it is given; calling metin() or
  // girisler() on the same object would lock the mutex twice.
  return ic_->degisti.wait_for(k, sinir, [&] { return kosul(kestrova::utf8_yaz(ic_->metin)); });
}

std::vector<unsigned> YaziAlani::tus_kodlari() const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  return ic_->tus_kodlari;
}

bool YaziAlani::giris_bekle(std::size_t adet, std::chrono::milliseconds sinir) const {
  std::unique_lock<std::mutex> k(ic_->kilit);
  // Counts the inputs since the last temizle, not since the call, so inputs that already arrived
  // satisfy it at once.
  return ic_->degisti.wait_for(k, sinir, [&] { return ic_->girisler.size() >= adet; });
}

void YaziAlani::temizle() {
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->metin.clear();
  ic_->imlec = 0;
  ic_->girisler.clear();
  ic_->tus_kodlari.clear();
}

// Returns before the focus has moved: the worker makes the X calls on its next turn.
void YaziAlani::odaklan() {
  ic_->odak_iste = true;
  if (ic_->boru[1] >= 0) (void)!write(ic_->boru[1], "x", 1);
}

}  // namespace kestrova::test

#include "tests/ortak/x_makrolari.hpp"

// Linux: bildirim alanı simgesi X11 sistem tepsisi protokolüyle (XEmbed).
//
// - Kendi X bağlantısı ve iş parçacığı: pencereler, olaylar ve çizim o iş parçacığındadır; öteki
//   iş parçacıklarından gelen değişiklikler kilitli bir durumda bekler ve bir boruyla döngüyü uyandırır.
// - Yerleşme: ekranın _NET_SYSTEM_TRAY_S<n> seçiminin sahibine SYSTEM_TRAY_REQUEST_DOCK iletisi;
//   sahip yoksa simge yaratılamaz (beklenmesi istendiyse yaratılır ve ilk yöneticiyi bekler). Bir
//   yönetici başlayınca ya da yeniden başlayınca (kökteki MANAGER iletisi) yerleşilir; yönetici
//   giderse ve pencere köke dönerse gizlenir.
// - Görünüş: yönetici _NET_SYSTEM_TRAY_VISUAL ile 32 bitlik bir görünüm önerirse gerçek saydamlık,
//   yoksa üst pencerenin zemini ve yarıdan saydam pikseller için bir kırpma maskesi.
// - Menü ve ipucu: kendi çizdiğimiz, pencere yöneticisinin karışmadığı (override-redirect) küçük
//   pencereler; yazılar programın gömülü yazı tipiyle (araç çubuğunun yazılımla çizimi).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/core.h>

#include "kestrova/arayuz/bildirim_simgesi.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "kestrova/goruntuleyici/x_basligi_linux.hpp"

namespace kestrova::platform {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Request code that yerles() puts in data.l[1] of the message to the tray manager.
constexpr long SISTEM_TEPSISI_YERLES = 0;
// Flag in the second word of _XEMBED_INFO that asks the embedder to map the icon window; nothing
// here maps that window itself.
constexpr long XEMBED_ESLENDI = 1;
// Tepsinin simgeye vereceği en küçük boy (WM_NORMAL_HINTS).
constexpr int EN_KUCUK_SIMGE = 16;
// Longest gap between two releases of the same button that still counts as a double click.
constexpr auto CIFT_TIK_SURESI = std::chrono::milliseconds(400);
constexpr auto IPUCU_GECIKMESI = std::chrono::milliseconds(500);
constexpr int OGE_YUKSEKLIGI = 26;
constexpr int AYIRICI_YUKSEKLIGI = 9;
constexpr int MENU_KENAR_PAYI = 4;
constexpr int MENU_YAZI_PAYI = 16;
constexpr float MENU_YAZI_BOYU = 13;

// Packs a colour as 0xRRGGBB and drops its alpha: 18, 52, 86 gives 0x123456.
std::uint32_t rgb(RenkRgba r) { return (std::uint32_t{r.r} << 16) | (std::uint32_t{r.g} << 8) | r.b; }

// Kilitli, iş parçacıkları arasında paylaşılan durum.
struct Paylasilan {
  std::mutex kilit;
  RgbaResim resim;
  std::string ipucu;
  std::vector<MenuOgesi> menu;
  // The flags are set together with the data under the lock and cleared by
  // degisiklikleri_uygula(), so several changes before one wake-up cost a single redraw.
  // metin_degisti covers the tooltip as well as item texts and enabled states.
  bool resim_degisti = false;
  bool metin_degisti = false;
};

struct Ipucu {
  ::Window pencere = 0;
};

struct AcikMenu {
  ::Window pencere = 0;
  int genislik = 0, yukseklik = 0;
  // -1 means the pointer is over no item: outside the menu, on a separator or in the edge padding.
  int ustunde = -1;  // üstünde bulunulan öğenin sırası
};

// Setters run on the caller's thread and touch only p_ and the pipe. From calis() on, everything
// that uses d_ runs on the thread started by baslat(), so the members holding X state need no
// lock. Code on that thread takes p_.kilit just long enough to copy or check shared data, and
// never while calling a handler, so a handler may call the setters.
class X11Simge final : public BildirimSimgesi {
 public:
  explicit X11Simge(SimgeKurulumu k) : kimlik_(std::move(k.kimlik)), alani_bekle_(k.alani_bekle) {
    p_.resim = std::move(k.resim);
    p_.ipucu = std::move(k.ipucu);
    p_.menu = std::move(k.menu);
  }
  // The 'q' byte makes dongu() return, and the pipe is closed only after the join because the loop
  // still polls it. The icon must be destroyed from a thread other than its own X thread, since a
  // thread cannot join itself.
  ~X11Simge() override {
    if (uyandirici_[1] >= 0) {
      const char c = 'q';
      (void)!write(uyandirici_[1], &c, 1);
    }
    if (is_.joinable()) is_.join();
    if (uyandirici_[0] >= 0) close(uyandirici_[0]);
    if (uyandirici_[1] >= 0) close(uyandirici_[1]);
  }

  // Starts the X thread and blocks until kur() has succeeded or failed there, so the caller gets
  // setup errors as a normal return value. Must be called once, before any setter, because the
  // setters write to the pipe opened here.
  Bos baslat() {
    if (pipe2(uyandirici_, O_CLOEXEC) != 0) return Hata("bildirim simgesi kurulamadı");
    std::promise<Bos> soz;
    auto sonuc = soz.get_future();
    is_ = std::thread([this, s = std::move(soz)]() mutable { calis(s); });
    return sonuc.get();
  }

  // Success means the image was stored and the thread woken; the drawing happens later on the X
  // thread.
  Bos resim_ayarla(const RgbaResim& r) override {
    if (r.genislik != 32 || r.yukseklik != 32 || r.rgba.size() != 32u * 32 * 4) return Hata("simge 32 × 32 RGBA olmalı");
    {
      std::lock_guard k(p_.kilit);
      p_.resim = r;
      p_.resim_degisti = true;
    }
    uyandir();
    return {};
  }
  Bos ipucu_ayarla(const std::string& m) override {
    {
      std::lock_guard k(p_.kilit);
      if (p_.ipucu == m) return {};
      p_.ipucu = m;
      p_.metin_degisti = true;
    }
    uyandir();
    return {};
  }
  void oge_metni_ayarla(std::string_view kimlik, const std::string& m) override {
    degistir(kimlik, [&](MenuOgesi& o) {
      if (o.metin == m) return false;
      o.metin = m;
      return true;
    });
  }
  void oge_etkin_ayarla(std::string_view kimlik, bool e) override {
    degistir(kimlik, [&](MenuOgesi& o) {
      if (o.etkin == e) return false;
      o.etkin = e;
      return true;
    });
  }

 private:
  // Calls f under the lock for each non-separator item with this id. f returns whether it changed
  // the item, and the X thread is woken only if at least one call did, so setting an equal value
  // costs no redraw.
  template <class F>
  void degistir(std::string_view kimlik, F&& f) {
    bool degisti = false;
    {
      std::lock_guard k(p_.kilit);
      for (auto& o : p_.menu)
        if (!o.ayirici && o.kimlik == kimlik && f(o)) degisti = true;
      if (degisti) p_.metin_degisti = true;
    }
    if (degisti) uyandir();
  }
  // The byte carries no data, it only ends the poll() in dongu(); what changed is read from the
  // flags in p_.
  void uyandir() {
    const char c = 'u';
    (void)!write(uyandirici_[1], &c, 1);
  }

  // ---- X iş parçacığı ----

  void calis(std::promise<Bos>& soz) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) {
      soz.set_value(Hata("X sunucusuna bağlanılamadı"));
      return;
    }
    // On failure the display is closed before the promise is set, and the thread then ends by
    // itself; the destructor still joins it.
    if (Bos r = kur(); !r) {
      XCloseDisplay(d_);
      d_ = nullptr;
      soz.set_value(std::move(r));
      return;
    }
    // From here baslat() may return to its caller while this thread goes on into the loop. After
    // the loop, windows and other X resources are released before the connection they belong to is
    // closed.
    soz.set_value(Bos{});
    dongu();
    menuyu_kapat();
    ipucunu_kapat();
    pencereyi_birak();
    XCloseDisplay(d_);
    d_ = nullptr;
  }

  Bos kur() {
    ekran_ = DefaultScreen(d_);
    kok_ = RootWindow(d_, ekran_);
    secim_ = XInternAtom(d_, fmt::format("_NET_SYSTEM_TRAY_S{}", ekran_).c_str(), False);
    islem_ = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
    yonetici_atomu_ = XInternAtom(d_, "MANAGER", False);
    // Yöneticinin duyurusu (MANAGER) köke gelir: seçimden önce dinlenir ki arada başlayan kaçmasın.
    XSelectInput(d_, kok_, StructureNotifyMask);
    XSync(d_, False);
    const ::Window yonetici = XGetSelectionOwner(d_, secim_);
    if (yonetici == None && !alani_bekle_) return Hata("bildirim alanı (sistem tepsisi) yok");
    // The window comes before the docking request because the request carries its id. Without a
    // manager it is created with the default visual and waits, undocked, for a MANAGER message.
    if (Bos r = pencereyi_kur(istenen_gorunum(yonetici)); !r) return r;
    if (yonetici != None) yerles(yonetici);
    XFlush(d_);
    return {};
  }

  // Yöneticinin önerdiği 32 bitlik görünüm (gerçek saydamlık); önermiyorsa ya da yönetici yoksa boş.
  std::optional<XVisualInfo> istenen_gorunum(::Window yonetici) {
    if (yonetici == None) return std::nullopt;
    auto v = yonetici_gorunumu(yonetici);
    if (!v) return std::nullopt;
    XVisualInfo sablon{};
    sablon.visualid = *v;
    int n = 0;
    XVisualInfo* bilgi = XGetVisualInfo(d_, VisualIDMask, &sablon, &n);
    std::optional<XVisualInfo> sonuc;
    // Only a depth of 32 is accepted, as that is what gives an alpha channel. Any other proposal
    // counts as none and leads to the clip-mask drawing. The entry is copied out before XFree
    // releases the list.
    if (bilgi && n > 0 && bilgi[0].depth == 32) sonuc = bilgi[0];
    if (bilgi) XFree(bilgi);
    return sonuc;
  }

  // Simgenin penceresi: `argb` görünümüyle gerçek saydamlık, yoksa üst pencerenin zemini.
  Bos pencereyi_kur(const std::optional<XVisualInfo>& argb) {
    Visual* gorunum = argb ? argb->visual : DefaultVisual(d_, ekran_);
    const int derinlik = argb ? 32 : DefaultDepth(d_, ekran_);
    argb_ = argb.has_value();
    XSetWindowAttributes oz{};
    unsigned long maske = CWEventMask;
    oz.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                    LeaveWindowMask | PointerMotionMask;
    if (argb_) {
      // A window whose visual differs from its parent's needs its own colormap and an explicit
      // border pixel; with the inherited defaults the server rejects XCreateWindow with BadMatch.
      // Background 0 is fully transparent in this format.
      renk_haritasi_ = XCreateColormap(d_, kok_, gorunum, AllocNone);
      oz.colormap = renk_haritasi_;
      oz.background_pixel = 0;
      oz.border_pixel = 0;
      maske |= CWColormap | CWBackPixel | CWBorderPixel;
    } else {
      // ParentRelative requires the same depth as the parent, which holds at creation because both
      // the window and the root use the default depth. XClearWindow in simgeyi_ciz() then paints
      // the parent's background behind the icon.
      oz.background_pixmap = ParentRelative;
      maske |= CWBackPixmap;
    }
    gorunum_ = gorunum;
    derinlik_ = derinlik;
    simge_ = XCreateWindow(d_, kok_, 0, 0, 32, 32, 0, derinlik, InputOutput, gorunum, maske, &oz);
    if (!simge_) return Hata("bildirim simgesi penceresi yaratılamadı");
    // Kendi başlığı ve sınıfı: ana pencereyi arayan (başlığı ve sınıfı "Kestrova") onu bulmasın.
    XClassHint sinif;
    char ad[] = "Kestrova bildirim simgesi";
    sinif.res_name = ad;
    sinif.res_class = ad;
    XSetClassHint(d_, simge_, &sinif);
    x_basligi_yaz(d_, simge_, ad);
    // Boyut ipuçları: standart bir tepsi (XEMBED'le gömen) simgeyi bunlarla boyutlar; ipucu
    // olmayan pencereyi 1 piksel genişliğinde gömer. Tepsi simge boyunu verir, simge ona uyar.
    XSizeHints boyut{};
    boyut.flags = PMinSize | PBaseSize;
    boyut.min_width = boyut.min_height = EN_KUCUK_SIMGE;
    boyut.base_width = boyut.base_height = 32;
    XSetWMNormalHints(d_, simge_, &boyut);
    // Protocol version 0, then the flags. Xlib takes format 32 property data as an array of long,
    // even where long has 64 bits, so a 32-bit integer type would be misread here.
    const long xembed[2] = {0, XEMBED_ESLENDI};
    XChangeProperty(d_, simge_, XInternAtom(d_, "_XEMBED_INFO", False), XInternAtom(d_, "_XEMBED_INFO", False), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(xembed), 2);
    // A GC fits only drawables of the same depth and screen, so it is created and freed together
    // with the window.
    gc_ = XCreateGC(d_, simge_, 0, nullptr);
    gen_ = yuk_ = 32;
    return {};
  }

  // Each handle is zeroed after release, so this can run again, or before pencereyi_kur() fills
  // the handles anew. The colormap goes after the window that uses it.
  void pencereyi_birak() {
    if (gc_) XFreeGC(d_, gc_);
    gc_ = nullptr;
    if (simge_) XDestroyWindow(d_, simge_);
    simge_ = 0;
    if (renk_haritasi_) XFreeColormap(d_, renk_haritasi_);
    renk_haritasi_ = 0;
  }

  // Yeni (ya da yeniden başlayan) yönetici: önerdiği görünüm penceresininkinden başkaysa pencere o
  // görünümle yeniden yaratılır (yönetici görünümün derinliğinde bir kaba gömer), sonra yerleşilir.
  void yoneticiye_yerles(::Window yonetici) {
    const auto argb = istenen_gorunum(yonetici);
    // Recreates the window when alpha support appears or disappears, or when both have it but the
    // visual differs. If the new manager offers the same visual, or again none, the existing
    // window is kept and just docked.
    if (argb.has_value() != argb_ || (argb && argb->visual != gorunum_)) {
      menuyu_kapat();
      ipucunu_kapat();
      pencereyi_birak();
      if (!pencereyi_kur(argb)) return;
    }
    yerles(yonetici);
  }

  std::optional<VisualID> yonetici_gorunumu(::Window yonetici) {
    Atom tur = None;
    int bicim = 0;
    unsigned long adet = 0, kalan = 0;
    unsigned char* veri = nullptr;
    if (XGetWindowProperty(d_, yonetici, XInternAtom(d_, "_NET_SYSTEM_TRAY_VISUAL", False), 0, 1, False,
                           XA_VISUALID, &tur, &bicim, &adet, &kalan, &veri) != Success)
      return std::nullopt;
    std::optional<VisualID> v;
    // Xlib delivers format 32 values as unsigned long, hence the cast. A missing property gives
    // adet 0 and so an empty result, which istenen_gorunum() treats as no proposal.
    if (veri && adet == 1 && bicim == 32) v = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(veri));
    if (veri) XFree(veri);
    return v;
  }

  // Sends the request and returns without waiting for an answer. If the manager accepts, it
  // reparents the window, and its size arrives as ConfigureNotify in olay_isle().
  void yerles(::Window yonetici) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = yonetici;
    e.xclient.message_type = islem_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = SISTEM_TEPSISI_YERLES;
    e.xclient.data.l[2] = static_cast<long>(simge_);
    XSendEvent(d_, yonetici, False, NoEventMask, &e);
  }

  void dongu() {
    const int xfd = ConnectionNumber(d_);
    for (;;) {
      // Xlib may already have read events from the socket into its own queue, where poll() cannot
      // see them. Draining the queue before sleeping keeps such events from being stuck until the
      // next traffic.
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        olay_isle(e);
      }
      // -1 sleeps until an X event or a pipe byte arrives. With a tooltip pending, the remaining
      // time is rounded up: 0.4 ms left gives 1 and not 0, which would spin until the deadline. A
      // deadline already passed gives 0.
      int bekleme = -1;
      if (ipucu_zamani_) {
        const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(*ipucu_zamani_ - SabitSaat::now()).count();
        bekleme = static_cast<int>(std::max<std::int64_t>(kalan, 0));
      }
      pollfd fd[2] = {{xfd, POLLIN, 0}, {uyandirici_[0], POLLIN, 0}};
      (void)poll(fd, 2, bekleme);
      if (fd[1].revents & POLLIN) {
        char tampon[64];
        const ssize_t n = read(uyandirici_[0], tampon, sizeof(tampon));
        // Up to 64 wake-up bytes are taken at once. A 'q' anywhere among them ends the loop
        // without applying the pending changes, since the windows are about to go.
        if (n > 0 && std::memchr(tampon, 'q', static_cast<std::size_t>(n))) return;
        degisiklikleri_uygula();
      }
      if (ipucu_zamani_ && SabitSaat::now() >= *ipucu_zamani_) {
        ipucu_zamani_.reset();
        // The deadline is dropped either way, so a tooltip suppressed by an open menu does not pop
        // up later; the next entry of the pointer starts a new delay.
        if (imlec_icinde_ && !menu_) ipucunu_ac();
      }
      XFlush(d_);
    }
  }

  void degisiklikleri_uygula() {
    bool resim = false, metin = false;
    {
      std::lock_guard k(p_.kilit);
      // The flags are taken and cleared under the lock, but drawing waits until it is released,
      // because the drawing functions lock the same non-recursive mutex. A change arriving in
      // between sets its flag again and writes another byte, so the next pass picks it up.
      resim = std::exchange(p_.resim_degisti, false);
      metin = std::exchange(p_.metin_degisti, false);
    }
    if (resim) simgeyi_ciz();
    if (metin && menu_) menuyu_ciz();
    if (metin && ipucu_) {
      // The tooltip is closed and reopened rather than repainted because its width depends on the
      // text.
      ipucunu_kapat();
      ipucunu_ac();
    }
  }

  SimgeOlayi olay(SimgeOlayi::Tur tur, int kok_x, int kok_y) const {
    SimgeOlayi o;
    o.tur = tur;
    o.simge_kimligi = kimlik_;
    o.imlec_x = kok_x;
    o.imlec_y = kok_y;
    int x = 0, y = 0;
    ::Window cocuk;
    // The icon's own position is relative to the container of the tray, so its corner (0, 0) is
    // translated to root coordinates to get the place on the screen.
    XTranslateCoordinates(d_, simge_, kok_, 0, 0, &x, &y, &cocuk);
    o.simge_alani = PencereDikdortgeni{static_cast<float>(x), static_cast<float>(y), static_cast<float>(gen_),
                                       static_cast<float>(yuk_)};
    return o;
  }

  void olay_isle(const XEvent& e) {
    // While the menu is open it gets pointer buttons, motion and keys first, even those aimed at
    // the icon, and swallows them by returning true. Other events, such as an Expose of the icon,
    // go on to the switch below.
    if (menu_ && (e.xany.window == menu_->pencere || e.type == ButtonPress || e.type == ButtonRelease ||
                  e.type == MotionNotify || e.type == KeyPress)) {
      if (menu_olayi(e)) return;
    }
    switch (e.type) {
      case Expose:
        // count tells how many Expose events of the series still follow; drawing at 0 gives one
        // full redraw instead of one per exposed rectangle.
        if (e.xexpose.window == simge_ && e.xexpose.count == 0) simgeyi_ciz();
        break;
      case ConfigureNotify:
        // Plain moves also arrive as ConfigureNotify; only a new size needs the image scaled
        // again.
        if (e.xconfigure.window == simge_ && (e.xconfigure.width != gen_ || e.xconfigure.height != yuk_)) {
          gen_ = e.xconfigure.width;
          yuk_ = e.xconfigure.height;
          simgeyi_ciz();
        }
        break;
      case ReparentNotify:
        // Yönetici gidince pencere köke döner: yeniden yerleşene dek görünmez.
        if (e.xreparent.window == simge_ && e.xreparent.parent == kok_) XUnmapWindow(d_, simge_);
        break;
      case ClientMessage:
        // MANAGER is announced for any kind of manager selection. data.l[1] says which one, so
        // only the tray of this screen is acted on, and data.l[2] is the new owner's window.
        if (e.xclient.message_type == yonetici_atomu_ && static_cast<Atom>(e.xclient.data.l[1]) == secim_)
          yoneticiye_yerles(static_cast<::Window>(e.xclient.data.l[2]));
        break;
      case EnterNotify:
        if (e.xcrossing.window != simge_) break;
        imlec_icinde_ = true;
        // The delay runs from entry and motion does not restart it, so the tooltip comes 500 ms
        // after the pointer enters even if it keeps moving.
        ipucu_zamani_ = SabitSaat::now() + IPUCU_GECIKMESI;
        simge_olayini_bildir(olay(SimgeOlayi::Tur::Giris, e.xcrossing.x_root, e.xcrossing.y_root));
        break;
      case MotionNotify:
        if (e.xmotion.window != simge_) break;
        simge_olayini_bildir(olay(SimgeOlayi::Tur::Hareket, e.xmotion.x_root, e.xmotion.y_root));
        break;
      case LeaveNotify:
        if (e.xcrossing.window != simge_) break;
        imlec_icinde_ = false;
        ipucu_zamani_.reset();
        ipucunu_kapat();
        simge_olayini_bildir(olay(SimgeOlayi::Tur::Cikis, e.xcrossing.x_root, e.xcrossing.y_root));
        break;
      case ButtonPress:
      case ButtonRelease:
        if (e.xbutton.window == simge_) tus_olayi(e.xbutton);
        break;
      default:
        break;
    }
  }

  // Reports every press and release as Tik; a release may add a CiftTik after it. With left
  // releases at 0, 300 and 500 ms, the one at 300 is a double click and clears son_birakma_, so
  // the one at 500 starts a new pair instead of making a second double click.
  void tus_olayi(const XButtonEvent& b) {
    SimgeOlayi::Tus tus;
    if (b.button == Button1) {
      tus = SimgeOlayi::Tus::Sol;
    } else if (b.button == Button2) {
      tus = SimgeOlayi::Tus::Orta;
    } else if (b.button == Button3) {
      tus = SimgeOlayi::Tus::Sag;
    } else {
      return;  // tekerlek
    }
    ipucunu_kapat();
    ipucu_zamani_.reset();
    const bool basildi = b.type == ButtonPress;
    SimgeOlayi o = olay(SimgeOlayi::Tur::Tik, b.x_root, b.y_root);
    o.tus = tus;
    o.durum = basildi ? SimgeOlayi::TusDurumu::Basildi : SimgeOlayi::TusDurumu::Birakildi;
    simge_olayini_bildir(o);
    if (basildi) return;
    const auto simdi = SabitSaat::now();
    if (son_birakma_ && son_tus_ == tus && simdi - *son_birakma_ <= CIFT_TIK_SURESI) {
      o.tur = SimgeOlayi::Tur::CiftTik;
      simge_olayini_bildir(o);
      son_birakma_.reset();
    } else {
      son_birakma_ = simdi;
      son_tus_ = tus;
    }
    // Opening on release, after the handler has heard the click, means that this same release
    // cannot land on a menu item.
    if (tus == SimgeOlayi::Tus::Sag) menuyu_ac(b.x_root, b.y_root);
  }

  // ---- Simgenin çizimi ----

  void simgeyi_ciz() {
    RgbaResim r;
    {
      std::lock_guard k(p_.kilit);
      r = p_.resim;
    }
    // The first image comes from the setup data without the size check in resim_ayarla(), so it is
    // verified here before indexing. An image that does not fit its stated size, or is empty,
    // draws nothing.
    if (r.rgba.size() != std::size_t{r.genislik} * r.yukseklik * 4 || r.genislik == 0 || gen_ <= 0 || yuk_ <= 0) return;
    const int w = gen_, h = yuk_;
    // Allocated with malloc because XDestroyImage releases the buffer with free; a vector or new[]
    // would not match.
    auto* veri = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(w) * h * 4));
    if (!veri) return;
    // One bit per pixel with each row padded to whole bytes: a width of 22 takes (22 + 7) / 8 = 3
    // bytes per row.
    std::vector<std::uint8_t> maske_bitleri(static_cast<std::size_t>((w + 7) / 8) * h, 0);
    // Kare içine ortalanmış, oranı korunmuş en yakın komşu ölçekleme.
    const int kenar = std::min(w, h);
    // For a 40 × 24 window kenar is 24, ox 8 and oy 0; the 8 columns on each side stay 0 and
    // outside the mask. Inside the square, ix 10 reads source column 10 * 32 / 24 = 13 of a 32
    // pixel image.
    const int ox = (w - kenar) / 2, oy = (h - kenar) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t px = 0;
        const int ix = x - ox, iy = y - oy;
        if (ix >= 0 && iy >= 0 && ix < kenar && iy < kenar) {
          const std::size_t sx = static_cast<std::size_t>(ix) * r.genislik / kenar;
          const std::size_t sy = static_cast<std::size_t>(iy) * r.yukseklik / kenar;
          const std::uint8_t* s = &r.rgba[(sy * r.genislik + sx) * 4];
          const std::uint32_t a = s[3];
          if (argb_) {
            // Visuals with alpha expect colours already multiplied by it, while the source is
            // straight RGBA: red 200 at alpha 128 becomes 200 * 128 / 255 = 100.
            px = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
          } else {
            px = (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
            // XCreateBitmapFromData expects the lowest bit to be the leftmost pixel, so x = 10
            // sets bit 2 of byte 1 in its row. Alpha 127 leaves the pixel out, 128 draws it fully.
            if (a >= 128) maske_bitleri[static_cast<std::size_t>(y) * ((w + 7) / 8) + x / 8] |= 1u << (x % 8);
          }
        }
        veri[static_cast<std::size_t>(y) * w + x] = px;
      }
    }
    XImage* resim = XCreateImage(d_, gorunum_, static_cast<unsigned>(derinlik_), ZPixmap, 0,
                                 reinterpret_cast<char*>(veri), static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!resim) {
      // Without an XImage nobody has taken over the buffer, so it is freed here.
      std::free(veri);
      return;
    }
    // The buffer was filled with 4 bytes per pixel; on a display that stores pixels differently
    // the copy is skipped, but the image is still destroyed below.
    if (resim->bits_per_pixel == 32) {
      Pixmap maske = None;
      if (!argb_) {
        // Clearing first removes the previous icon and restores the background, which then shows
        // wherever the mask blocks the copy. The alpha path needs neither step, since its copy
        // overwrites every pixel, transparent ones included.
        XClearWindow(d_, simge_);
        maske = XCreateBitmapFromData(d_, simge_, reinterpret_cast<const char*>(maske_bitleri.data()),
                                      static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSetClipMask(d_, gc_, maske);
      }
      XPutImage(d_, simge_, gc_, resim, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      if (maske != None) {
        // gc_ is reused for the next drawing, so the clip must not stay on it.
        XSetClipMask(d_, gc_, None);
        XFreePixmap(d_, maske);
      }
    }
    XDestroyImage(resim);  // veri de serbest kalır
  }

  // ---- Menü ve ipucu: yazılımla çizilen küçük pencereler ----

  ::Window acilir_pencere(int x, int y, int w, int h) {
    XSetWindowAttributes oz{};
    oz.override_redirect = True;
    oz.save_under = True;
    oz.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                    KeyPressMask;
    // Depth and visual come from the root window, which matches the default visual that
    // yuzeyi_koy() uses for its image.
    const ::Window p = XCreateWindow(d_, kok_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWSaveUnder | CWEventMask, &oz);
    XClassHint sinif;
    char ad[] = "Kestrova";
    sinif.res_name = ad;
    sinif.res_class = ad;
    XSetClassHint(d_, p, &sinif);
    x_basligi_yaz(d_, p, "Kestrova bildirim simgesi");
    return p;
  }

  void yuzeyi_koy(::Window p, std::vector<std::uint32_t>& pikseller, int w, int h) {
    XImage* r = XCreateImage(d_, DefaultVisual(d_, ekran_), static_cast<unsigned>(DefaultDepth(d_, ekran_)),
                             ZPixmap, 0, reinterpret_cast<char*>(pikseller.data()), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 32, 0);
    if (!r) return;
    if (r->bits_per_pixel == 32) {
      GC gc = XCreateGC(d_, p, 0, nullptr);
      XPutImage(d_, p, gc, r, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XFreeGC(d_, gc);
    }
    r->data = nullptr;  // pikselleri vektör tutar
    XDestroyImage(r);
  }

  // Slides left at the right edge but flips above the point at the bottom. On a 1920 × 1080
  // screen, a 180 × 95 window asked for at (1850, 1070) goes to (1740, 975). Neither correction
  // goes below 0.
  std::pair<int, int> ekrana_sigdir(int x, int y, int w, int h) const {
    const int sw = DisplayWidth(d_, ekran_), sh = DisplayHeight(d_, ekran_);
    if (x + w > sw) x = std::max(0, sw - w);
    if (y + h > sh) y = std::max(0, y - h);
    return {x, y};
  }

  void menuyu_ac(int x, int y) {
    menuyu_kapat();
    const auto yazi = ortak_yazi_tipi();
    std::vector<MenuOgesi> ogeler;
    {
      std::lock_guard k(p_.kilit);
      ogeler = p_.menu;
    }
    if (ogeler.empty() || !yazi) return;
    // The width starts from a minimum of 180 and grows with the longest text. The height is the
    // sum of the rows: three items and one separator give 8 + 3 * 26 + 9 = 95.
    int w = 180, h = 2 * MENU_KENAR_PAYI;
    for (const auto& o : ogeler) {
      h += o.ayirici ? AYIRICI_YUKSEKLIGI : OGE_YUKSEKLIGI;
      if (!o.ayirici)
        w = std::max(w, static_cast<int>(metin_genisligi(*yazi, MENU_YAZI_BOYU, o.metin)) + 2 * MENU_YAZI_PAYI);
    }
    const auto [mx, my] = ekrana_sigdir(x, y, w, h);
    AcikMenu m;
    m.pencere = acilir_pencere(mx, my, w, h);
    m.genislik = w;
    m.yukseklik = h;
    menu_ = m;
    // The window must be mapped before the grabs, because grabbing on a window that is not
    // viewable fails.
    XMapRaised(d_, m.pencere);
    // With owner_events True, clicks on this program's own windows keep their window, while clicks
    // elsewhere are reported to the menu with coordinates outside it. menu_olayi() relies on both
    // to notice a click outside and close.
    XGrabPointer(d_, m.pencere, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(d_, m.pencere, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    menuyu_ciz();
  }

  void menuyu_kapat() {
    if (!menu_) return;
    XUngrabPointer(d_, CurrentTime);
    XUngrabKeyboard(d_, CurrentTime);
    XDestroyWindow(d_, menu_->pencere);
    menu_.reset();
  }

  // Menü penceresindeki y'nin öğesi; yoksa -1.
  int oge_bul(int y) const {
    // Walks the rows with the same heights as menuyu_ac() and menuyu_ciz(); all three must change
    // together. For item, separator, item: y 4–29 gives 0, 30–38 gives -1 and 39–64 gives 2. It
    // takes the lock itself, so the caller must not hold it.
    std::lock_guard k(p_.kilit);
    int ust = MENU_KENAR_PAYI;
    for (std::size_t i = 0; i < p_.menu.size(); ++i) {
      const int yuk = p_.menu[i].ayirici ? AYIRICI_YUKSEKLIGI : OGE_YUKSEKLIGI;
      if (y >= ust && y < ust + yuk) return p_.menu[i].ayirici ? -1 : static_cast<int>(i);
      ust += yuk;
    }
    return -1;
  }

  void menuyu_ciz() {
    const auto yazi = ortak_yazi_tipi();
    if (!menu_ || !yazi) return;
    std::vector<MenuOgesi> ogeler;
    {
      std::lock_guard k(p_.kilit);
      ogeler = p_.menu;
    }
    const Palet p = palet_yap(false);
    const int w = menu_->genislik, h = menu_->yukseklik;
    // Everything starts in the border colour and the inner rectangle covers all but the outermost
    // pixel, which leaves a 1 pixel frame.
    std::vector<std::uint32_t> piksel(static_cast<std::size_t>(w) * h, rgb(p.kenar));
    Yuzey y{piksel.data(), piksel.size(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    yuvarlak_dortgen_doldur(y, 1, 1, w - 2, h - 2, rgb(p.yuzey), 0);
    int ust = MENU_KENAR_PAYI;
    for (std::size_t i = 0; i < ogeler.size(); ++i) {
      const auto& o = ogeler[i];
      if (o.ayirici) {
        yuvarlak_dortgen_doldur(y, 8, ust + AYIRICI_YUKSEKLIGI / 2, w - 16, 1, rgb(p.kenar), 0);
        ust += AYIRICI_YUKSEKLIGI;
        continue;
      }
      // A disabled item is never highlighted, although ustunde may point at it.
      const bool secili = static_cast<int>(i) == menu_->ustunde && o.etkin;
      if (secili) yuvarlak_dortgen_doldur(y, 4, ust, w - 8, OGE_YUKSEKLIGI, rgb(p.vurgu_zemin), 5);
      metin_ciz(y, *yazi, MENU_YAZI_BOYU, MENU_YAZI_PAYI, ust + OGE_YUKSEKLIGI / 2.0, o.metin,
                rgb(o.etkin ? p.yazi : p.yazi_soluk));
      ust += OGE_YUKSEKLIGI;
    }
    yuzeyi_koy(menu_->pencere, piksel, w, h);
  }

  // Menü açıkken gelen olay; işlendiyse true.
  bool menu_olayi(const XEvent& e) {
    switch (e.type) {
      case Expose:
        if (e.xexpose.window == menu_->pencere) menuyu_ciz();
        return e.xexpose.window == menu_->pencere;
      case MotionNotify: {
        const int i = e.xmotion.window == menu_->pencere ? oge_bul(e.xmotion.y) : -1;
        // Motion events come in bursts; redrawing only when the item under the pointer changes
        // avoids repainting the same picture.
        if (i != menu_->ustunde) {
          menu_->ustunde = i;
          menuyu_ciz();
        }
        return true;
      }
      case ButtonPress:
        // A press inside leaves the menu open and the choice waits for the release; a press
        // outside closes it and is not passed on to the icon.
        if (e.xbutton.window != menu_->pencere || e.xbutton.x < 0 || e.xbutton.y < 0 ||
            e.xbutton.x >= menu_->genislik || e.xbutton.y >= menu_->yukseklik)
          menuyu_kapat();
        return true;
      case ButtonRelease: {
        if (e.xbutton.window != menu_->pencere) return true;
        const int i = oge_bul(e.xbutton.y);
        std::string kimlik;
        {
          std::lock_guard k(p_.kilit);
          if (i >= 0 && static_cast<std::size_t>(i) < p_.menu.size() && p_.menu[static_cast<std::size_t>(i)].etkin)
            kimlik = p_.menu[static_cast<std::size_t>(i)].kimlik;
        }
        // An empty id stands for a separator, a disabled item or the padding, so releasing there
        // leaves the menu open.
        if (kimlik.empty()) return true;
        // The menu closes before the handler runs, so the pointer and keyboard grabs are given up
        // first. kimlik is a copy taken under the lock and stays valid whatever happens to
        // p_.menu.
        menuyu_kapat();
        menu_secimini_bildir(kimlik);
        return true;
      }
      case KeyPress:
        if (XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0) == XK_Escape) menuyu_kapat();
        return true;
      default:
        return false;
    }
  }

  void ipucunu_ac() {
    const auto yazi = ortak_yazi_tipi();
    std::string m;
    {
      std::lock_guard k(p_.kilit);
      m = p_.ipucu;
    }
    if (m.empty() || !yazi) return;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int tuslar = 0;
    ::Window k1, k2;
    // The position is read now because the pointer may have moved since the entry event that
    // started the delay.
    XQueryPointer(d_, kok_, &k1, &k2, &x, &y, &wx, &wy, &tuslar);
    const int w = static_cast<int>(metin_genisligi(*yazi, 12.5f, m)) + 20, h = 26;
    const auto [ix, iy] = ekrana_sigdir(x + 12, y + 20, w, h);
    ipucu_ = Ipucu{acilir_pencere(ix, iy, w, h)};
    XMapRaised(d_, ipucu_->pencere);
    const Palet p = palet_yap(true);
    std::vector<std::uint32_t> piksel(static_cast<std::size_t>(w) * h, rgb(p.kenar));
    Yuzey yz{piksel.data(), piksel.size(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    yuvarlak_dortgen_doldur(yz, 1, 1, w - 2, h - 2, rgb(p.yuzey), 0);
    metin_ciz(yz, *yazi, 12.5f, 10, h / 2.0, m, rgb(p.yazi));
    // The server discards drawing into an unmapped window, so the pixels are sent only once the
    // mapping has been processed.
    XSync(d_, False);
    yuzeyi_koy(ipucu_->pencere, piksel, w, h);
  }

  void ipucunu_kapat() {
    if (!ipucu_) return;
    XDestroyWindow(d_, ipucu_->pencere);
    ipucu_.reset();
  }

  std::string kimlik_;
  bool alani_bekle_ = false;
  // Mutable so that const methods such as oge_bul() can take the lock.
  mutable Paylasilan p_;
  // [0] is the read end polled by dongu(), [1] the end the setters and the destructor write to; -1
  // means not opened.
  int uyandirici_[2] = {-1, -1};
  std::thread is_;

  // X iş parçacığının durumu.
  Display* d_ = nullptr;
  int ekran_ = 0;
  ::Window kok_ = 0;
  ::Window simge_ = 0;
  Atom secim_ = None, islem_ = None, yonetici_atomu_ = None;
  Visual* gorunum_ = nullptr;
  int derinlik_ = 24;
  bool argb_ = false;
  Colormap renk_haritasi_ = 0;
  GC gc_ = nullptr;
  // Size the icon is drawn at: 32 after creation, then whatever the last ConfigureNotify reported.
  int gen_ = 32, yuk_ = 32;
  bool imlec_icinde_ = false;
  // Moment at which the tooltip is due; empty when none is pending, which lets dongu() sleep
  // without a limit.
  std::optional<SabitSaat::time_point> ipucu_zamani_;
  // Last release that may still become the first half of a double click; son_tus_ has meaning only
  // while this is set.
  std::optional<SabitSaat::time_point> son_birakma_;
  SimgeOlayi::Tus son_tus_ = SimgeOlayi::Tus::Sol;
  std::optional<AcikMenu> menu_;
  std::optional<Ipucu> ipucu_;
};

}  // namespace

Sonuc<std::unique_ptr<BildirimSimgesi>> bildirim_simgesi_kur(SimgeKurulumu kurulum) {
  auto s = std::make_unique<X11Simge>(std::move(kurulum));
  // If starting fails, s is destroyed on return, which joins the thread if it was started and
  // closes the pipe.
  if (Bos r = s->baslat(); !r) return std::move(r).hata();
  return std::unique_ptr<BildirimSimgesi>(std::move(s));
}

}  // namespace kestrova::platform

// X11 panosu: CLIPBOARD seçimi. Okuma seçimin sahibinden (`UTF8_STRING`, `image/png`,
// `text/uri-list`, büyükse INCR ile) yapılır; yazma için seçimi kendi penceremiz alır ve kendi iş
// parçacığımız istekleri yanıtlar (X'te pano içeriği sahibinde durur). Değişim sayacı, XFixes'in
// seçim sahibi bildirimlerini sayar (her kopyalama seçimi yeniden sahiplenir). İzleyici turlar
// arasında bu bildirimleri bekler (okuyucu bağlantısı ve gelenlerin uyandırdığı bir eventfd): pano
// değişmedikçe iş parçacığı uyanmaz, X sunucusuna gidip gelinmez.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/goruntuleyici/pano_ozelligi.hpp"
#include "kestrova/hizmet/pano_dosyalari.hpp"

namespace kestrova {

namespace x11 {
// cekirdek'in X11 ortak yardımcısı: hatalar etkin tuzağa gider, yoksa yok sayılır (Xlib'in
// öntanımlısı süreci bitirirdi).
void hata_isleyicisini_kur();
}  // namespace x11

namespace {

// Sahibin yanıtı için en uzun bekleme; yanıt vermeyen sahip "içerik yok" demektir.
constexpr std::chrono::milliseconds CEVAP_SURESI{1000};
// Okunan bir içerik için üst sınır (bellek dışarıdan büyütülemesin).


struct Atomlar {
  // Filled once in the constructor and only read afterwards, so the threads need no lock for them.
  Atom pano, hedefler, utf8, metin_str, text, duz_utf8, duz, png, uri, gnome, incr, ozellik, atom_turu;
  explicit Atomlar(Display* d) {
    pano = XInternAtom(d, "CLIPBOARD", False);
    hedefler = XInternAtom(d, "TARGETS", False);
    utf8 = XInternAtom(d, "UTF8_STRING", False);
    metin_str = XA_STRING;
    text = XInternAtom(d, "TEXT", False);
    duz_utf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
    duz = XInternAtom(d, "text/plain", False);
    png = XInternAtom(d, "image/png", False);
    uri = XInternAtom(d, "text/uri-list", False);
    gnome = XInternAtom(d, "x-special/gnome-copied-files", False);
    incr = XInternAtom(d, "INCR", False);
    // The property on our own reader window where the selection's owner puts its answer.
    ozellik = XInternAtom(d, "KESTROVA_PANO_OKU", False);
    atom_turu = XA_ATOM;
  }
};

std::string uri_kodla(const std::string& yol) {
  static constexpr char hane[] = "0123456789ABCDEF";
  std::string r = "file://";
  // unsigned matters: as a negative char, a byte such as 0xC5 would give a negative index into
  // hane.
  for (unsigned char c : yol) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      r.push_back(static_cast<char>(c));
    } else {
      r.push_back('%');
      r.push_back(hane[c >> 4]);
      r.push_back(hane[c & 15]);
    }
  }
  return r;
}

// PNG başlığından (IHDR) boyutlar.
bool png_boyutu(const Baytlar& png, std::uint32_t& g, std::uint32_t& y) {
  static constexpr std::uint8_t imza[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the signature (8), the chunk length and type (4 + 4), and the width and height
  // (4 + 4), so the reads at 16 and 20 stay in range.
  if (png.size() < 24 || !std::equal(imza, imza + 8, png.begin())) return false;
  // Big-endian, as PNG stores its numbers: 00 00 14 00 gives 0x1400 = 5120.
  auto be32 = [&](std::size_t i) {
    return (std::uint32_t{png[i]} << 24) | (std::uint32_t{png[i + 1]} << 16) | (std::uint32_t{png[i + 2]} << 8) |
           png[i + 3];
  };
  g = be32(16);
  y = be32(20);
  return true;
}

// Gelenler kanalının izleyiciyi uyandırması: kanal onu kendi uyandırıcısında tutar, pano ondan önce
// gidebilir.
struct Uyandirma {
  // Non-blocking, so bosalt returns at once when nothing is pending. On failure fd is -1, and the
  // pano's degisimi_bekle then declines to wait.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Uyandirma() = default;
  Uyandirma(const Uyandirma&) = delete;
  Uyandirma& operator=(const Uyandirma&) = delete;
  ~Uyandirma() {
    if (fd >= 0) ::close(fd);
  }
  // Each call adds one to the eventfd's counter and a single read in bosalt sets it back to zero,
  // so many wake-ups before a read cost one round.
  void uyandir() const {
    const std::uint64_t bir = 1;
    if (fd >= 0) (void)!::write(fd, &bir, sizeof bir);
  }
  void bosalt() const {
    std::uint64_t v;
    (void)!::read(fd, &v, sizeof v);
  }
};

// Uses two X connections so that each is driven by one thread: the caller reads through okuyucu_,
// while the background thread owns the selection and answers requests through sahip_. They meet
// only in the content and claim counters under kilit_, the stop flag and the wake-up pipe. A
// caller waiting on another program therefore doesn't keep our own content from being served.
class X11Pano final : public HamPano {
 public:
  static std::unique_ptr<X11Pano> ac() {
    x11::hata_isleyicisini_kur();
    Display* okuyucu = XOpenDisplay(nullptr);
    if (!okuyucu) return nullptr;
    Display* sahip = XOpenDisplay(nullptr);
    if (!sahip) {
      XCloseDisplay(okuyucu);
      return nullptr;
    }
    return std::unique_ptr<X11Pano>(new X11Pano(okuyucu, sahip));
  }

  // The thread must be stopped and joined before anything is closed, since it uses sahip_ and the
  // pipe until its loop ends. dur_ is set before the wake-up so that the woken loop sees it.
  ~X11Pano() override {
    dur_ = true;
    uyandir();
    if (is_.joinable()) is_.join();
    XDestroyWindow(okuyucu_, okuyucu_penceresi_);
    XCloseDisplay(okuyucu_);
    XDestroyWindow(sahip_, sahip_penceresi_);
    XCloseDisplay(sahip_);
    ::close(boru_[0]);
    ::close(boru_[1]);
  }

  std::optional<std::string> metin_oku() override {
    {
      // Our own content is answered from memory instead of being requested from ourselves. The
      // lock ends with this block because donustur can wait a second or more, and the owner thread
      // needs the lock to answer requests.
      std::lock_guard k(kilit_);
      if (sahibiz()) return icerik_.tur == Tur::Metin ? std::optional(icerik_.metin) : std::nullopt;
    }
    auto v = donustur(a_okuyucu_.utf8);
    if (!v) v = donustur(a_okuyucu_.metin_str);
    if (!v) return std::nullopt;
    std::string s(v->begin(), v->end());
    // Empty text counts as no text, so the caller goes on to look for an image.
    if (s.empty() || !utf8_gecerli(s)) return std::nullopt;
    return s;
  }

  std::optional<PanoResmi> resim_oku() override {
    {
      std::lock_guard k(kilit_);
      if (sahibiz()) {
        if (icerik_.tur != Tur::Resim) return std::nullopt;
        // This copy carries PNG bytes but no pixels, because resim_yaz cleared them.
        return icerik_.resim;
      }
    }
    auto v = donustur(a_okuyucu_.png);
    if (!v) return std::nullopt;
    PanoResmi r;
    // Only the header is looked at; the pixels are not decoded here, so damage further on goes
    // unnoticed at this point.
    if (!png_boyutu(*v, r.genislik, r.yukseklik)) return std::nullopt;
    r.png = std::move(*v);
    return r;
  }

  std::vector<std::string> dosyalari_oku() override {
    {
      std::lock_guard k(kilit_);
      if (sahibiz()) return icerik_.tur == Tur::Dosyalar ? icerik_.dosyalar : std::vector<std::string>{};
    }
    auto v = donustur(a_okuyucu_.uri);
    if (!v) return {};
    return uri_listesinden_yollar(std::string_view(reinterpret_cast<const char*>(v->data()), v->size()));
  }

  bool metin_yaz(const std::string& metin) override {
    Icerik i;
    i.tur = Tur::Metin;
    i.metin = metin;
    return sahiplen(std::move(i));
  }
  bool resim_yaz(const PanoResmi& resim) override {
    Icerik i;
    i.tur = Tur::Resim;
    i.resim = resim;
    if (!i.resim.png) {
      // yanitla serves images only as PNG, so raw pixels are encoded now, on the caller's thread
      // and before the lock is taken.
      i.resim.png = png_kodla(resim.genislik, resim.yukseklik, resim.rgba);
      if (!i.resim.png) return false;
    }
    i.resim.rgba.clear();
    return sahiplen(std::move(i));
  }
  bool dosyalari_yaz(const std::vector<std::string>& yollar) override {
    Icerik i;
    i.tur = Tur::Dosyalar;
    i.dosyalar = yollar;
    return sahiplen(std::move(i));
  }

  bool okunan_tutulabilir() override {
    if (!sayac_kuruldu_) (void)degisim_sayaci();
    // Asking consumes the flag: after one unanswered read the next question gets false, and the
    // one after it gets true again if no other read timed out.
    const bool yanitsiz = yanitsiz_;
    yanitsiz_ = false;
    return xfixes_olayi_ >= 0 && !yanitsiz;
  }

  std::uint64_t degisim_sayaci() override {
    if (!sayac_kuruldu_) {
      // Bildirimler ilk soruda istenir: sayacı hiç sormayan (hizmet kipinde olmayan) pano için
      // kuyrukta bildirim birikmesin.
      sayac_kuruldu_ = true;
      // XFixes gets its event numbers at run time, so the base is kept and olayi_say adds
      // XFixesSelectionNotify to it. If the extension is missing, xfixes_olayi_ stays -1 and the
      // owner comparison below takes over.
      int olay = 0, hata = 0, ana = 0, ara = 0;
      if (XFixesQueryExtension(okuyucu_, &olay, &hata) && XFixesQueryVersion(okuyucu_, &ana, &ara)) {
        xfixes_olayi_ = olay;
        // Besides a new owner, the loss of the owner's window or connection is reported too, so
        // content that disappears also moves the counter.
        XFixesSelectSelectionInput(okuyucu_, okuyucu_penceresi_, a_okuyucu_.pano,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
      }
    }
    if (xfixes_olayi_ < 0) {
      // XFixes yoksa yalnız sahibin değişmesi görülür (aynı programın yeni kopyası görülmez).
      const Window sahip = XGetSelectionOwner(okuyucu_, a_okuyucu_.pano);
      if (sahip != son_sahip_) {
        son_sahip_ = sahip;
        ++sayac_;
      }
      return sayac_;
    }
    // Gidiş dönüş: sunucunun şimdiye dek ürettiği bildirimlerin hepsi kuyruğa gelmiş olur.
    XSync(okuyucu_, False);
    // Events other than selection notices are thrown away here, which also removes leftovers of
    // earlier conversions.
    while (XPending(okuyucu_)) {
      XEvent e;
      XNextEvent(okuyucu_, &e);
      olayi_say(e);
    }
    return sayac_;
  }

  bool degisimi_bekle(std::uint64_t bilinen, PanoKanali& gelenler) override {
    if (!sayac_kuruldu_) (void)degisim_sayaci();
    // After an unanswered read the counter may never move, so false sends the caller to its timed
    // wait and the read is tried again.
    if (xfixes_olayi_ < 0 || yanitsiz_ || !uyandirma_ || uyandirma_->fd < 0) return false;
    if (uyandiran_kanal_ != &gelenler) {
      // Uyandırıcı kurulmadan önce gelmiş öğeler için bir tur daha.
      uyandiran_kanal_ = &gelenler;
      // The lambda holds a shared_ptr, so the channel can still call it after this object is gone
      // without writing to a closed descriptor.
      gelenler.uyandirici_kur([u = uyandirma_] { u->uyandir(); });
      return true;
    }
    for (;;) {
      // Okumalar sırasında gelen bildirimler de (Xlib'in kuyruğunda) sayılır.
      while (XPending(okuyucu_)) {
        XEvent e;
        XNextEvent(okuyucu_, &e);
        olayi_say(e);
      }
      // Checked after the queue is drained and before poll: poll sees only the socket, so an event
      // already in Xlib's queue would not wake it.
      if (sayac_ != bilinen || gelenler.kapali()) return true;
      // No timeout: either a byte from the X server or a write to the eventfd ends the wait.
      pollfd p[2] = {{ConnectionNumber(okuyucu_), POLLIN, 0}, {uyandirma_->fd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        // A signal interrupted the wait; nothing has changed, so the loop checks again and waits
        // on.
        if (errno == EINTR) continue;
        return false;
      }
      if (p[1].revents & POLLIN) {
        // Sayaç gelenler alınmadan önce sıfırlanır: sonra gelen bir öğenin uyandırması kaybolmaz.
        uyandirma_->bosalt();
        return true;
      }
      // Without this a lost connection would make poll return at once, over and over. It comes
      // after the eventfd test, so a waiting item is still reported.
      if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
  }

 private:
  enum class Tur { Yok, Metin, Resim, Dosyalar };
  // tur decides which field counts; the others stay empty. Tur::Yok means we offer nothing, which
  // lets sahibiz answer without asking the server.
  struct Icerik {
    Tur tur = Tur::Yok;
    std::string metin;
    PanoResmi resim;
    std::vector<std::string> dosyalar;
  };

  X11Pano(Display* okuyucu, Display* sahip) : okuyucu_(okuyucu), sahip_(sahip), a_okuyucu_(okuyucu), a_sahip_(sahip) {
    okuyucu_penceresi_ = XCreateSimpleWindow(okuyucu_, DefaultRootWindow(okuyucu_), 0, 0, 1, 1, 0, 0, 0);
    // Pieces of an INCR transfer are announced by property changes on this window; without this
    // mask donustur would wait for them in vain.
    XSelectInput(okuyucu_, okuyucu_penceresi_, PropertyChangeMask);
    sahip_penceresi_ = XCreateSimpleWindow(sahip_, DefaultRootWindow(sahip_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(sahip_, sahip_penceresi_, PropertyChangeMask);
    XFlush(okuyucu_);
    XFlush(sahip_);
    // Non-blocking at both ends, so the drain loop ends when the pipe is empty and uyandir can't
    // hang on a full one. If there is no pipe, the owner thread polls every 200 ms.
    if (::pipe2(boru_, O_CLOEXEC | O_NONBLOCK) != 0) boru_[0] = boru_[1] = -1;
    // Started last, because the thread at once uses the window, the pipe and the lock.
    is_ = std::thread([this] { sahip_dongusu(); });
  }

  // Okuyucu bağlantısında görülen her olay buradan geçer: seçim bildirimleri sayılır.
  void olayi_say(const XEvent& e) {
    if (xfixes_olayi_ >= 0 && e.type == xfixes_olayi_ + XFixesSelectionNotify) ++sayac_;
  }

  // Kilit tutulurken: seçimin sahibi bizim pencere mi (okuyucu bağlantısıyla sorulur).
  bool sahibiz() { return icerik_.tur != Tur::Yok && XGetSelectionOwner(okuyucu_, a_okuyucu_.pano) == sahip_penceresi_; }

  // If the pipe is full the byte is lost, but then a wake-up is already waiting in it.
  void uyandir() {
    const char c = 1;
    if (boru_[1] >= 0) (void)!::write(boru_[1], &c, 1);
  }

  // Hands the claim to the owner thread. Content and request number change under one lock: if the
  // request goes from 4 to 5, the thread sees 4 < 5, claims the selection, sets sahiplenilen_ to 5
  // and wakes the caller, whose wait has released the lock meanwhile.
  bool sahiplen(Icerik i) {
    std::unique_lock k(kilit_);
    icerik_ = std::move(i);
    const std::uint64_t istek = ++sahiplen_istegi_;
    uyandir();
    kosul_.wait_for(k, CEVAP_SURESI, [&] { return sahiplenilen_ >= istek || dur_; });
    return sahiplenilen_ >= istek && sahip_oldu_;
  }

  // Seçimi sahibinden bu biçimde ister; gelen baytlar (INCR parça parça).
  std::optional<Baytlar> donustur(Atom hedef) {
    Display* d = okuyucu_;
    if (XGetSelectionOwner(d, a_okuyucu_.pano) == None) return std::nullopt;
    // Removes what an earlier conversion may have left, so it can't be taken for this answer.
    XDeleteProperty(d, okuyucu_penceresi_, a_okuyucu_.ozellik);
    XConvertSelection(d, a_okuyucu_.pano, hedef, a_okuyucu_.ozellik, okuyucu_penceresi_, CurrentTime);
    XFlush(d);
    XEvent olay;
    if (!bekle(d, [&](XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == okuyucu_penceresi_; },
               olay))
      return zaman_asimi();
    // The owner answered that it doesn't have this format. Unlike a timeout this is definite, so
    // yanitsiz_ stays as it is and the result may be held.
    if (olay.xselection.property == None) return std::nullopt;
    Atom tur = None;
    // Reading also deletes the property, which for INCR tells the owner to send the first piece.
    auto ilk = ozellik_al(tur);
    if (!ilk) return std::nullopt;
    if (tur != a_okuyucu_.incr) return ilk;
    // INCR: her parça özelliği yeniden yazınca gelir; boş parça sonu gösterir.
    PanoParcaBirlestirici birlestirici;
    while (true) {
      // Each piece gets its own CEVAP_SURESI, so a long transfer may take more than a second in
      // all as long as it keeps moving.
      if (!bekle(d,
                 [&](XEvent& e) {
                   // Our own deletions raise events as well, with the state PropertyDelete; only a
                   // new value means that a piece has arrived.
                   return e.type == PropertyNotify && e.xproperty.window == okuyucu_penceresi_ &&
                          e.xproperty.atom == a_okuyucu_.ozellik && e.xproperty.state == PropertyNewValue;
                 },
                 olay))
        return zaman_asimi();
      switch (birlestirici.ekle(ozellik_al(tur))) {
        case PanoParcaBirlestirici::Durum::Suruyor: break;
        case PanoParcaBirlestirici::Durum::Bitti: return birlestirici.icerik();
        case PanoParcaBirlestirici::Durum::Bozuldu: return std::nullopt;
      }
    }
  }

  // Sahip zamanında yanıt vermedi: "içerik yok" kesin değildir; bu okumanın sonucu tutulmaz, sonraki
  // turda yeniden sorulur.
  std::optional<Baytlar> zaman_asimi() {
    yanitsiz_ = true;
    return std::nullopt;
  }

  // Özelliği okur ve siler (INCR'de sahibe "sonrakini gönder" demektir).
  std::optional<Baytlar> ozellik_al(Atom& tur) {
    int bicim = 0;
    unsigned long adet = 0, kalan = 0;
    unsigned char* veri = nullptr;
    // The length is counted in 32-bit units, hence the division by 4. True deletes the property
    // only if it was read to its end; otherwise kalan holds the bytes left over.
    if (XGetWindowProperty(okuyucu_, okuyucu_penceresi_, a_okuyucu_.ozellik, 0,
                           static_cast<long>(PANO_OKUMA_SINIRI / 4), True, AnyPropertyType, &tur, &bicim, &adet,
                           &kalan, &veri) != Success)
      return std::nullopt;
    PanoOzelligi o;
    o.bicim = bicim;
    o.incr = tur == a_okuyucu_.incr;
    o.kalan = kalan;
    // 8 bitlik bir özellikte adet bayt sayısıdır; başka biçimlerin içeriği kullanılmaz.
    if (veri && bicim == 8) o.veri = std::span<const std::uint8_t>(veri, adet);
    // Must come before XFree, since o.veri points into the buffer Xlib allocated.
    std::optional<Baytlar> r = pano_ozelligi_icerigi(o);
    if (veri) XFree(veri);
    XFlush(okuyucu_);
    return r;
  }

  template <class K>
  bool bekle(Display* d, K kosul, XEvent& olay) {
    // One deadline for the whole wait, so unrelated events don't extend it; the steady clock
    // ignores changes to the system time.
    const auto son = std::chrono::steady_clock::now() + CEVAP_SURESI;
    while (true) {
      while (XPending(d)) {
        XNextEvent(d, &olay);
        // XNextEvent takes the event off the queue, so a clipboard change seen while waiting must
        // be counted now or it would be lost.
        if (d == okuyucu_) olayi_say(olay);
        if (kosul(olay)) return true;
      }
      const auto simdi = std::chrono::steady_clock::now();
      if (simdi >= son) return false;
      // The remaining time is cut to whole milliseconds, so one is added: 0.4 ms would become 0
      // and the loop would spin until the deadline.
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      (void)::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(son - simdi).count()) + 1);
    }
  }

  // --- Sahip iş parçacığı ---

  void sahip_dongusu() {
    while (!dur_) {
      {
        std::unique_lock k(kilit_);
        if (sahiplenilen_ < sahiplen_istegi_) {
          XSetSelectionOwner(sahip_, a_sahip_.pano, sahip_penceresi_, CurrentTime);
          // XSetSelectionOwner reports no refusal, so the server is asked who owns the selection
          // now.
          sahip_oldu_ = XGetSelectionOwner(sahip_, a_sahip_.pano) == sahip_penceresi_;
          // Takes the newest number, so one claim settles all requests made up to here.
          sahiplenilen_ = sahiplen_istegi_;
          kosul_.notify_all();
        }
      }
      while (XPending(sahip_)) {
        XEvent e;
        XNextEvent(sahip_, &e);
        if (e.type == SelectionRequest) {
          yanitla(e.xselectionrequest);
        } else if (e.type == SelectionClear) {
          std::lock_guard k(kilit_);
          // Another program has taken the selection, so the content is released; sahibiz then says
          // no without asking the server.
          icerik_ = Icerik{};
        }
      }
      XFlush(sahip_);
      pollfd p[2] = {{ConnectionNumber(sahip_), POLLIN, 0}, {boru_[0], POLLIN, 0}};
      // Sahiplenme istekleri ve durma boruyla uyandırır; boru yoksa kısa aralıklarla bakılır.
      (void)::poll(p, boru_[0] >= 0 ? 2 : 1, boru_[0] >= 0 ? -1 : 200);
      // Without a pipe poll got only the first entry, and this revents keeps its initial zero.
      if (p[1].revents & POLLIN) {
        char c[64];
        // Empties all pending wake-ups together. The loop then returns to the request check at its
        // top, so a claim made before the drain is still seen.
        while (::read(boru_[0], c, sizeof c) > 0) {
        }
      }
    }
    kosul_.notify_all();
  }

  void yanitla(const XSelectionRequestEvent& istek) {
    const Atomlar& a = a_sahip_;
    // Old clients may leave the property empty; by X convention the target's name then serves as
    // the property.
    Atom ozellik = istek.property == None ? istek.target : istek.property;
    bool verildi = false;
    // The server gives its limit in 4-byte units, and 1024 bytes are left for the request itself:
    // 65535 units allow 262140 - 1024 = 261116 bytes. The extended size is 0 when the server lacks
    // big requests.
    const std::size_t en_cok = static_cast<std::size_t>(
        (XExtendedMaxRequestSize(sahip_) ? XExtendedMaxRequestSize(sahip_) : XMaxRequestSize(sahip_)) * 4 - 1024);
    auto koy = [&](Atom tur, const void* veri, std::size_t boy) {
      if (boy > en_cok) return;  // çok büyük: bu biçim verilmez
      XChangeProperty(sahip_, istek.requestor, ozellik, tur, 8, PropModeReplace,
                      static_cast<const unsigned char*>(veri), static_cast<int>(boy));
      verildi = true;
    };
    {
      std::lock_guard k(kilit_);
      const bool metin_var = icerik_.tur == Tur::Metin || icerik_.tur == Tur::Dosyalar;
      std::string metin = icerik_.metin;
      std::string uri;
      if (icerik_.tur == Tur::Dosyalar) {
        // Copied files are also offered as text, one plain path per line without a final newline,
        // so they can be pasted into a text field.
        metin.clear();
        for (const auto& y : icerik_.dosyalar) {
          uri += uri_kodla(y) + "\r\n";
          if (!metin.empty()) metin += "\n";
          metin += y;
        }
      }
      if (istek.target == a.hedefler) {
        // What is listed here must match the branches below, since clients choose a format from
        // this list.
        std::vector<Atom> liste = {a.hedefler};
        if (metin_var) liste.insert(liste.end(), {a.utf8, a.metin_str, a.text, a.duz_utf8, a.duz});
        if (icerik_.tur == Tur::Resim) liste.push_back(a.png);
        if (icerik_.tur == Tur::Dosyalar) liste.insert(liste.end(), {a.uri, a.gnome});
        // Xlib expects format 32 data as an array of long, the width of Atom, so the vector can be
        // passed as it is.
        XChangeProperty(sahip_, istek.requestor, ozellik, a.atom_turu, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(liste.data()), static_cast<int>(liste.size()));
        verildi = true;
      } else if (metin_var && (istek.target == a.utf8 || istek.target == a.text || istek.target == a.duz_utf8 ||
                               istek.target == a.duz)) {
        // TEXT leaves the encoding to the owner, so the answer names the real type, UTF8_STRING;
        // the other targets are returned under their own name.
        koy(istek.target == a.text ? a.utf8 : istek.target, metin.data(), metin.size());
      } else if (metin_var && istek.target == a.metin_str) {
        koy(a.metin_str, metin.data(), metin.size());
      } else if (icerik_.tur == Tur::Resim && istek.target == a.png && icerik_.resim.png) {
        koy(a.png, icerik_.resim.png->data(), icerik_.resim.png->size());
      } else if (icerik_.tur == Tur::Dosyalar && istek.target == a.uri) {
        koy(a.uri, uri.data(), uri.size());
      } else if (icerik_.tur == Tur::Dosyalar && istek.target == a.gnome) {
        std::string g = "copy";
        for (const auto& y : icerik_.dosyalar) {
          g += '\n';
          g += uri_kodla(y);
        }
        koy(a.gnome, g.data(), g.size());
      }
    }
    XEvent yanit{};
    yanit.xselection.type = SelectionNotify;
    yanit.xselection.display = istek.display;
    yanit.xselection.requestor = istek.requestor;
    yanit.xselection.selection = istek.selection;
    yanit.xselection.target = istek.target;
    // A reply goes out even when nothing was delivered; None tells the requestor so, and it
    // needn't wait for its timeout.
    yanit.xselection.property = verildi ? ozellik : None;
    yanit.xselection.time = istek.time;
    XSendEvent(sahip_, istek.requestor, False, NoEventMask, &yanit);
    XFlush(sahip_);
  }

  Display* okuyucu_;
  Display* sahip_;
  Atomlar a_okuyucu_;
  Atomlar a_sahip_;
  Window okuyucu_penceresi_ = 0;
  Window sahip_penceresi_ = 0;
  int boru_[2] = {-1, -1};
  std::thread is_;
  // Atomic because the owner loop reads it without holding kilit_.
  std::atomic<bool> dur_{false};

  // Okuyucu tarafı (yalnız panoyu kullanan iş parçacığı): değişim sayacı.
  bool sayac_kuruldu_ = false;
  int xfixes_olayi_ = -1;
  std::uint64_t sayac_ = 0;
  bool yanitsiz_ = false;  // son `okunan_tutulabilir` sorusundan beri yanıtsız kalan bir okuma oldu
  Window son_sahip_ = None;
  std::shared_ptr<Uyandirma> uyandirma_ = std::make_shared<Uyandirma>();
  const PanoKanali* uyandiran_kanal_ = nullptr;  // uyandırıcısı kurulu kanal (yalnız kimlik)

  // Guards icerik_ and the three claim fields below; the counter fields above belong to the
  // calling thread and have no lock.
  std::mutex kilit_;
  std::condition_variable kosul_;
  Icerik icerik_;
  std::uint64_t sahiplen_istegi_ = 0;
  std::uint64_t sahiplenilen_ = 0;
  bool sahip_oldu_ = false;
};

}  // namespace

std::unique_ptr<HamPano> ham_pano_ac() { return X11Pano::ac(); }

}  // namespace kestrova

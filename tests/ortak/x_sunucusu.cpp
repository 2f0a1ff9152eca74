/*
 * Starts a private Xvfb for tests and offers the X client tools to inspect and drive it: finding
 * windows by class, reading positions and pixels, sending fake mouse input and close requests. The
 * server picks its own display number and reports it through a pipe, and gosterge_ stays empty if
 * that never arrives. Windows belong to other programs and can vanish between two requests, so
 * many of the queries run under a scoped error handler that turns Xlib's fatal default into an
 * ordinary failed call. On teardown, SDL is shut down before the server it is connected to.
 */
#include "tests/ortak/x_sunucusu.hpp"

#include "tests/ortak/program_ortak.hpp"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

#include "kestrova/kayitlar/dosya_islemleri.hpp"

extern char** environ;

namespace kestrova::test {

XSunucusu::XSunucusu(const std::string& ekran, const std::vector<std::string>& ek,
                     const std::vector<std::string>& onek) {
  int boru[2];
  if (pipe(boru) != 0) return;
  // Yazma ucu Xvfb'ye 3 numarayla geçer; okuma ucu çocukta kapanır.
  posix_spawn_file_actions_t eylem;
  posix_spawn_file_actions_init(&eylem);
  // Önce okuma ucu kapanır: uçlardan biri zaten 3 olabilir.
  if (boru[0] != 3) posix_spawn_file_actions_addclose(&eylem, boru[0]);
  posix_spawn_file_actions_adddup2(&eylem, boru[1], 3);
  posix_spawn_file_actions_addopen(&eylem, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylem, 2, "/dev/null", O_WRONLY, 0);
  // -noreset: son istemci ayrılınca sunucu sıfırlanıp kök pencerenin özelliklerini silmesin.
  std::vector<const char*> argv;
  // The prefix comes before Xvfb, so when one is given it is the program actually started and it
  // must launch the rest.
  for (const auto& o : onek) argv.push_back(o.c_str());
  for (const char* a : {"Xvfb", "-displayfd", "3", "-screen", "0", ekran.c_str(), "-nolisten", "tcp", "-noreset"})
    argv.push_back(a);
  for (const auto& e : ek) argv.push_back(e.c_str());
  argv.push_back(nullptr);
  const int r = posix_spawnp(&pid_, argv[0], &eylem, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&eylem);
  // The parent must drop its write end, or the read below would never see end of file when the
  // server dies early.
  close(boru[1]);
  if (r != 0) {
    // Keeps the destructor from signalling or waiting for a process that was never started.
    pid_ = -1;
    close(boru[0]);
    return;
  }
  std::string numara;
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < son) {
    pollfd p{boru[0], POLLIN, 0};
    // Waking every 500 ms lets the loop notice the 60 s limit even if nothing is written.
    if (poll(&p, 1, 500) <= 0) continue;
    char c;
    const ssize_t n = read(boru[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      // The number counts only once its newline has come: "57\n" gives ":57", while end of file
      // after "57" leaves the display empty.
      if (!numara.empty()) gosterge_ = ":" + numara;
      break;
    }
    numara.push_back(c);
  }
  close(boru[0]);
}

namespace {

// Süreçte pencere sistemi (SDL) açık kaldıysa kapatır. SDL X bağlantısını ilk pencerede açılan
// sunucuya kurar ve süreç boyunca tutar: o sunucu gidince aynı süreçte başka bir sunucuda açılan
// pencere ölü bağlantıyı kullanır ve Xlib süreci "fatal IO error" ile bitirir. SDL yüklenmemişse
// yüklenmez (yalnız yüklüyse bulunur).
//
// Kapanış bellek bırakmaz: SDL kapanırken kendi açtığı X kitaplıklarını boşaltır ve boşaltılan
// kitaplığın ayırmalarını gösteren bir şey kalmazdı; süreçte yüklü her kitaplık önce kalıcı kılınır
// (RTLD_NODELETE). SDL'in D-Bus bağlantısının ardından libdbus'ın kendi önbellekleri de bırakılır
// (dbus_shutdown; süreçte D-Bus'ı SDL'den başka kullanan yok, sonraki pencere onu yeniden kurar).
int kalici_kil(dl_phdr_info* bilgi, std::size_t, void*) {
  // The main program is listed with an empty name and is skipped. RTLD_NOLOAD means this only
  // changes the flags of a library that is already loaded.
  if (bilgi->dlpi_name && *bilgi->dlpi_name) (void)::dlopen(bilgi->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

template <class F>
F kitaplik_islevi(void* kitaplik, const char* ad) {
  return reinterpret_cast<F>(::dlsym(kitaplik, ad));
}

void pencere_sistemini_kapat() {
  // Even with RTLD_NOLOAD, a successful call adds a reference, which the dlclose at the end gives
  // back.
  void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!sdl) return;
  constexpr unsigned HEPSI = 0xFFFFu;  // SDL_INIT_EVERYTHING'in bütün bitleri
  const auto acik = kitaplik_islevi<unsigned (*)(unsigned)>(sdl, "SDL_WasInit");
  const auto kapat = kitaplik_islevi<void (*)()>(sdl, "SDL_Quit");
  // SDL_WasInit returns the mask of started subsystems; zero means there is nothing to shut down.
  if (acik && kapat && acik(HEPSI) != 0) {
    ::dl_iterate_phdr(kalici_kil, nullptr);
    kapat();
    if (void* dbus = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD)) {
      if (const auto bitir = kitaplik_islevi<void (*)()>(dbus, "dbus_shutdown")) bitir();
      ::dlclose(dbus);
    }
  }
  ::dlclose(sdl);
}

}  // namespace

XSunucusu::~XSunucusu() {
  // Must come first, while the server still answers on SDL's connection.
  pencere_sistemini_kapat();
  if (pid_ > 0) {
    // Xvfb, beklemeye girerken gelen SIGTERM'i kaçırabilir (işleyici yalnız bir bayrak kurar,
    // bekleyişi uyandırmaz; istemcisiz sunucu sonsuza dek bekler): bitene dek yinelenir, 10 s'de
    // bitmemişse SIGKILL.
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool olduruldu = false;;) {
      ::kill(pid_, olduruldu ? SIGKILL : SIGTERM);
      int durum = 0;
      pid_t r = 0;
      // Each signal is followed by up to 10 checks 20 ms apart, about 200 ms, before it is sent
      // again.
      for (int i = 0; i < 10 && (r = ::waitpid(pid_, &durum, WNOHANG)) == 0; ++i) ::usleep(20000);
      // Nonzero means the child was reaped or can no longer be waited for; either way there is
      // nothing left to signal.
      if (r != 0) break;
      olduruldu = std::chrono::steady_clock::now() > son;
    }
  }
}

HatalariYut::HatalariYut(Display* d) : d_(d) {
  // Xlib reports errors late. Syncing first delivers those of earlier requests to the old handler,
  // so they are not hidden.
  XSync(d_, False);
  // The handler is global to the process, not tied to this display, so nested objects must end in
  // reverse order of creation.
  eski_ = reinterpret_cast<void (*)()>(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }));
}

HatalariYut::~HatalariYut() {
  // Collects the errors of requests made in this scope while the silent handler is still
  // installed.
  XSync(d_, False);
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(eski_));
}

void XSunucusu::ortama_yaz() const { setenv("DISPLAY", gosterge_.c_str(), 1); }

bool x_kaynaklarini_yaz(const std::string& gosterge, const std::string& kaynaklar) {
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return false;
  // Format 8 makes the element count equal to the byte count. The request is only queued here;
  // closing the display flushes it.
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kaynaklar.data()), static_cast<int>(kaynaklar.size()));
  XCloseDisplay(d);
  return true;
}

KomutSonucu komut_calistir(const std::vector<std::string>& argumanlar) {
  KomutSonucu s;
  if (argumanlar.empty()) return s;
  auto r = program_calistir(argumanlar[0], {argumanlar.begin() + 1, argumanlar.end()});
  // Çalışamayan program (PATH'te yok) 127 ile biter.
  s.durum = r.kod;
  s.cikti = std::move(r.cikti);
  return s;
}

namespace {

// Calls f for each direct child of the root, in stacking order from bottom to top. A child may be
// destroyed after the list is taken, so f runs with X errors swallowed and must check its own
// results.
template <class F>
void cocuklari_gez(Display* d, F&& f) {
  ::Window kok, ust;
  ::Window* cocuklar = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &kok, &ust, &cocuklar, &n)) return;
  {
    HatalariYut yut(d);
    for (unsigned i = 0; i < n; ++i) f(cocuklar[i]);
  }
  if (cocuklar) XFree(cocuklar);
}

// Xlib allocates both strings separately, so the comparison is made before they are freed. A
// window without a class hint does not match.
bool sinifi_mi(Display* d, ::Window w, const std::string& sinif) {
  XClassHint s{};
  if (!XGetClassHint(d, w, &s)) return false;
  const bool esit = s.res_class && sinif == s.res_class;
  if (s.res_name) XFree(s.res_name);
  if (s.res_class) XFree(s.res_class);
  return esit;
}

}  // namespace

std::optional<std::uint64_t> sinifli_pencere(Display* d, const std::string& sinif, bool eslenmis) {
  std::optional<std::uint64_t> bulunan;
  cocuklari_gez(d, [&](::Window w) {
    // The walk cannot be stopped early, so once a match is found the remaining calls return at
    // once; the lowest matching window in the stack wins.
    if (bulunan || !sinifi_mi(d, w, sinif)) return;
    XWindowAttributes oz{};
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside a hidden
    // parent does not count.
    if (eslenmis && (!XGetWindowAttributes(d, w, &oz) || oz.map_state != IsViewable)) return;
    bulunan = w;
  });
  return bulunan;
}

namespace {

// Depth-first search that tests the window itself before its children. It also reaches windows
// that a window manager has placed inside a frame, which a walk over the root's direct children
// misses.
std::optional<::Window> altinda_sinifli(Display* d, ::Window w, const std::string& sinif) {
  if (sinifi_mi(d, w, sinif)) return w;
  ::Window kok = 0, ust = 0, *cocuklar = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &kok, &ust, &cocuklar, &n)) return std::nullopt;
  std::optional<::Window> bulunan;
  for (unsigned i = 0; i < n && !bulunan; ++i) bulunan = altinda_sinifli(d, cocuklar[i], sinif);
  if (cocuklar) XFree(cocuklar);
  return bulunan;
}

}  // namespace

std::optional<std::uint64_t> agactaki_sinifli_pencere(Display* d, const std::string& sinif) {
  // One guard covers the whole recursion, since the search installs none of its own.
  HatalariYut yut(d);
  auto w = altinda_sinifli(d, DefaultRootWindow(d), sinif);
  if (!w) return std::nullopt;
  return static_cast<std::uint64_t>(*w);
}

std::vector<std::uint64_t> acilir_pencereler(Display* d, const std::string& sinif) {
  std::vector<std::uint64_t> sonuc;
  cocuklari_gez(d, [&](::Window w) {
    XWindowAttributes oz{};
    // Windows with override_redirect bypass the window manager, as menus and tooltips do; this
    // flag separates them from normal windows of the same class.
    if (!XGetWindowAttributes(d, w, &oz) || oz.map_state != IsViewable || !oz.override_redirect) return;
    if (sinifi_mi(d, w, sinif)) sonuc.push_back(w);
  });
  return sonuc;
}

PencereYeri pencere_yeri(Display* d, std::uint64_t pencere) {
  PencereYeri y;
  const auto w = static_cast<::Window>(pencere);
  XWindowAttributes oz{};
  HatalariYut yut(d);
  // For a zero id or a vanished window the default-constructed position is returned.
  if (!w || !XGetWindowAttributes(d, w, &oz)) return y;
  ::Window cocuk;
  // Attributes give a position relative to the parent, which may be a frame; translating the
  // window's own (0, 0) gives root coordinates inside the border.
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &y.x, &y.y, &cocuk);
  y.w = oz.width;
  y.h = oz.height;
  y.gorunur = oz.map_state == IsViewable;
  return y;
}

namespace {
CozulmusResim resim_al(Display* d, ::Window w, int x, int y, int gen, int yuk) {
  CozulmusResim r{static_cast<std::uint32_t>(gen), static_cast<std::uint32_t>(yuk), {}};
  if (gen <= 0 || yuk <= 0) return r;
  XImage* g = nullptr;
  {
    HatalariYut yut(d);
    // The server refuses an area that reaches outside the screen or a window that is not viewable.
    // The result then keeps the requested size but has no pixels, so callers should check rgba.
    g = XGetImage(d, w, x, y, static_cast<unsigned>(gen), static_cast<unsigned>(yuk), AllPlanes, ZPixmap);
  }
  if (!g) return r;
  r.rgba.reserve(static_cast<std::size_t>(gen) * yuk * 4);
  for (int yy = 0; yy < yuk; ++yy)
    for (int xx = 0; xx < gen; ++xx) {
      // Takes pixels as 0xRRGGBB: 0x34A1C8 becomes 52, 161, 200, and alpha is set to 255.
      const unsigned long p = XGetPixel(g, xx, yy);
      r.rgba.insert(r.rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p), 255});
    }
  XDestroyImage(g);
  return r;
}
}  // namespace

CozulmusResim pencere_resmi(Display* d, std::uint64_t pencere) {
  const PencereYeri y = pencere_yeri(d, pencere);
  // XGetImage takes coordinates relative to the window, so the capture starts at 0, 0 and not at
  // the screen position; only the size is used.
  return resim_al(d, static_cast<::Window>(pencere), 0, 0, y.w, y.h);
}

CozulmusResim ekran_resmi(Display* d, int x, int y, int w, int h) {
  return resim_al(d, DefaultRootWindow(d), x, y, w, h);
}

void fare_tasi(Display* d, int x, int y) {
  // Screen -1 means the one the pointer is currently on, and the coordinates are absolute.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  // XSync only ensures that the server has handled the event; the pause gives the receiving
  // program time to react.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void fare_tusu(Display* d, unsigned tus, bool basili) {
  XTestFakeButtonEvent(d, tus, basili ? True : False, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void tikla(Display* d, int x, int y, unsigned tus) {
  // The pointer must arrive before the press, because the server sends the button event to the
  // window under it. The three steps take at least 180 ms.
  fare_tasi(d, x, y);
  fare_tusu(d, tus, true);
  fare_tusu(d, tus, false);
}

void kapatma_iletisi_gonder(Display* d, std::uint64_t pencere) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(pencere);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // With format 32 Xlib reads the data as longs, so l[] is filled even where long has 64 bits.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  HatalariYut yut(d);
  // An empty event mask delivers the event to the client that created the window. The guard's
  // closing sync then sends it out and absorbs the error if the window is gone.
  XSendEvent(d, static_cast<::Window>(pencere), False, NoEventMask, &e);
}

void ciktiya_yaz(const CozulmusResim& resim, const std::string& ad) {
  const auto klasor = std::filesystem::current_path() / "ciktilar";
  std::filesystem::create_directories(klasor);
  // Encoding and writing failures are ignored, so a missing picture does not fail a test.
  if (auto png = png_kodla(resim.genislik, resim.yukseklik, resim.rgba)) (void)dosya_atomik_yaz(klasor / ad, *png);
}

// Waits for a visible viewer window whose title shows an established connection, and returns its
// xdotool id. A window that appears but does not reach that title in time gives no result.
std::optional<std::string> bagli_izleyici_penceresi(CalisanProgram& izleyici, const std::string& gosterge,
                                                    std::chrono::seconds sinir) {
  std::optional<std::string> pencere;
  const auto ara = [&]() -> std::optional<std::string> {
    const auto r = program_calistir("xdotool", {"search", "--onlyvisible", "--name", "^Kestrova"},
                                    {"DISPLAY=" + gosterge});
    if (r.kod != 0) return std::nullopt;
    // xdotool prints one id per line; only the first is used.
    const std::string ilk = kirp(r.cikti.substr(0, r.cikti.find('\n')));
    if (ilk.empty()) return std::nullopt;
    return ilk;
  };
  const bool bagli = izleyici.bekle(
      [&] {
        // The id is kept once found, so later rounds only read the title again.
        if (!pencere) pencere = ara();
        if (!pencere) return false;
        const std::string baslik =
            kirp(program_calistir("xdotool", {"getwindowname", *pencere}, {"DISPLAY=" + gosterge}).cikti);
        return baslik.starts_with("Kestrova — ") && baslik.find("bağlanıyor") == std::string::npos;
      },
      sinir);
  if (!bagli) return std::nullopt;
  return pencere;
}

}  // namespace kestrova::test

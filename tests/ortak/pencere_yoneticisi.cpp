/*
 * Runs a window manager as a child process on a test's X display and reads back what it did to
 * windows. The constructor starts the process, then uses a short-lived connection of its own to
 * wait for startup and pass a probe window through the manager; only then can hazir_ become true.
 * The free functions work on the caller's connection. A window may vanish between two requests, so
 * those that take or search for a window hold a HatalariYut while they ask.
 */
#include "tests/ortak/pencere_yoneticisi.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

namespace kestrova::test {

namespace {

using namespace std::chrono_literals;

// Depth-first search that tests a window before its children, so an outer match wins over one
// nested inside it.
std::optional<std::uint64_t> agacta_ara(Display* d, ::Window w, const std::string& sinif, bool eslenmis) {
  XClassHint h{};
  if (XGetClassHint(d, w, &h)) {
    const bool eslesti = h.res_class && sinif == h.res_class;
    if (h.res_name) XFree(h.res_name);
    if (h.res_class) XFree(h.res_class);
    XWindowAttributes oz{};
    // IsViewable also demands that the ancestors be mapped. A match that fails this test does not
    // end the search, which goes on into its children.
    if (eslesti && (!eslenmis || (XGetWindowAttributes(d, w, &oz) && oz.map_state == IsViewable)))
      return static_cast<std::uint64_t>(w);
  }
  ::Window kok = 0, ust = 0, *cocuklar = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &kok, &ust, &cocuklar, &n)) return std::nullopt;
  std::optional<std::uint64_t> bulunan;
  for (unsigned i = 0; i < n && !bulunan; ++i) bulunan = agacta_ara(d, cocuklar[i], sinif, eslenmis);
  if (cocuklar) XFree(cocuklar);
  return bulunan;
}

// Özelliğin 32 bitlik öğeleri (Xlib onları long olarak verir).
std::vector<long> uzun_ozellik(Display* d, ::Window w, const char* ad) {
  Atom tur = None;
  int bicim = 0;
  unsigned long n = 0, kalan = 0;
  unsigned char* veri = nullptr;
  std::vector<long> v;
  // Reads at most 64 units of 32 bits. With format 32, n counts items, not bytes, and each fills a
  // whole long in memory (8 bytes on 64-bit Linux), which is why the data is read as long.
  if (XGetWindowProperty(d, w, XInternAtom(d, ad, False), 0, 64, False, AnyPropertyType, &tur, &bicim, &n, &kalan,
                         &veri) == Success &&
      veri && bicim == 32) {
    const long* l = reinterpret_cast<const long*>(veri);
    v.assign(l, l + n);
  }
  if (veri) XFree(veri);
  return v;
}

// Pencerenin kökün çocuğu olan atası (yöneticinin çerçevesi; çerçevesizse kendisi).
::Window ust_ata(Display* d, ::Window w) {
  for (;;) {
    ::Window kok = 0, ust = 0, *cocuklar = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &kok, &ust, &cocuklar, &n)) return w;
    if (cocuklar) XFree(cocuklar);
    // For a client inside a frame, the first round moves w to the frame and the second finds the
    // root as its parent, so the frame is returned. A parent of 0 means w is itself the root.
    if (ust == kok || ust == 0) return w;
    w = ust;
  }
}

// Yöneticinin olay döngüsünde olduğu: bir yoklama penceresi eşlenir (yönetici onu alıp gösterene
// dek) ve kaldırılır (yönetici çerçevesini kaldırana dek). Ondan sonra durdurulan (SIGSTOP) yönetici
// sürünce, durduğu sırada gelen istekleri işler.
bool olay_dongusunde(Display* d) {
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // With a manager on the root this request is redirected to it, so the window becomes viewable
  // only once the manager has handled it.
  XMapWindow(d, w);
  XFlush(d);
  const bool eslendi = bekle(
      [&] {
        XWindowAttributes oz{};
        return XGetWindowAttributes(d, w, &oz) && oz.map_state == IsViewable;
      },
      20s);
  // The frame must be looked up before the window is destroyed, since afterwards there is no
  // parent to ask for.
  const ::Window cerceve = ust_ata(d, w);
  XDestroyWindow(d, w);
  XFlush(d);
  // The wait below succeeds when the attribute request fails, and Xlib's default handler would end
  // the process on that error.
  HatalariYut yut(d);
  return eslendi && bekle(
                        [&] {
                          XWindowAttributes oz{};
                          return !XGetWindowAttributes(d, cerceve, &oz);
                        },
                        20s);
}

}  // namespace

PencereYoneticisi::PencereYoneticisi(YoneticiTuru tur, const std::string& gosterge) {
  if (!kurulu(tur)) return;
  std::vector<std::string> argv;
  // openbox açılışının sonunda (var olan pencereleri aldıktan sonra) bir komut çalıştırır: ondan önce
  // eşlenmek istenen bir pencereyi hiç almayabilir (açılışın son anlarında gelen isteği atar).
  const std::filesystem::path acildi = ev_ / "acildi";
  if (tur == YoneticiTuru::Openbox) {
    argv = {"--sm-disable", "--startup", "touch " + acildi.string()};
  } else {
    // Xvfb'nin yerleşik yazı tipi: evilwm kendi öntanımlısını bulamazsa açılmaz.
    argv = {"-fn", "fixed"};
  }
  const std::vector<std::string> ortam = {"DISPLAY=" + gosterge, "HOME=" + ev_.yol().string(),
                                          "XDG_CONFIG_HOME=" + (ev_ / "config").string(),
                                          "XDG_CACHE_HOME=" + (ev_ / "cache").string()};
  surec_ = std::make_unique<CalisanProgram>(ad(tur), argv, ortam);
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return;
  const auto acilisi_bitti = [&] {
    return pencere_yoneticisi_var(d) && (tur != YoneticiTuru::Openbox || std::filesystem::exists(acildi));
  };
  // The probe is sent only after startup has finished, and is skipped if that wait times out.
  hazir_ = bekle(acilisi_bitti, 20s) && olay_dongusunde(d);
  XCloseDisplay(d);
}

PencereYoneticisi::~PencereYoneticisi() {
  // SIGKILL also ends a process held by SIGSTOP. This runs before the members are destroyed, so
  // the manager is gone before its HOME directory ev_.
  if (surec_) surec_->sonlandir();
}

bool PencereYoneticisi::kurulu(YoneticiTuru tur) {
  return komut_calistir({"sh", "-c", std::string("command -v ") + ad(tur)}).durum == 0;
}

const char* PencereYoneticisi::ad(YoneticiTuru tur) { return tur == YoneticiTuru::Openbox ? "openbox" : "evilwm"; }

void PencereYoneticisi::duraklat() {
  if (surec_) surec_->sinyal_gonder(SIGSTOP);
}

void PencereYoneticisi::surdur() {
  if (surec_) surec_->sinyal_gonder(SIGCONT);
}

std::string PencereYoneticisi::hata() const { return surec_ ? surec_->hata() : "kurulu değil (betikler/kur.sh)"; }

bool pencere_yoneticisi_var(Display* d) {
  // Kökün bütün istemcilerinin seçtiği olaylardan okunur: seçmeyi deneyerek sınamak, tam o anda
  // açılan yöneticinin seçimini reddettirip onu kapatabilirdi.
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &a)) return false;
  // X lets just one client at a time select this mask on a window, so the bit shows that the role
  // is taken.
  return (a.all_event_masks & SubstructureRedirectMask) != 0;
}

std::optional<std::uint64_t> agacta_sinifli_pencere(Display* d, const std::string& sinif, bool eslenmis) {
  HatalariYut yut(d);
  return agacta_ara(d, DefaultRootWindow(d), sinif, eslenmis);
}

std::optional<CerceveKenarlari> cerceve_kenarlari(Display* d, std::uint64_t pencere) {
  HatalariYut yut(d);
  const std::vector<long> v = uzun_ozellik(d, static_cast<::Window>(pencere), "_NET_FRAME_EXTENTS");
  if (v.size() < 4) return std::nullopt;
  return CerceveKenarlari{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                          static_cast<int>(v[3])};
}

PencereYeri dis_cerceve(Display* d, std::uint64_t pencere) {
  HatalariYut yut(d);
  const ::Window w = ust_ata(d, static_cast<::Window>(pencere));
  XWindowAttributes oz{};
  if (!XGetWindowAttributes(d, w, &oz)) return {};
  PencereYeri y;
  y.x = oz.x;
  y.y = oz.y;
  // The attribute width leaves out the border, which lies on both sides: 300 wide with a border of
  // 1 gives 302.
  y.w = oz.width + 2 * oz.border_width;
  y.h = oz.height + 2 * oz.border_width;
  y.gorunur = oz.map_state == IsViewable;
  return y;
}

std::optional<PencereYeri> calisma_alani(Display* d) {
  // The property holds four numbers per desktop, so four desktops give 16 values, of which the
  // first four are used.
  const std::vector<long> v = uzun_ozellik(d, DefaultRootWindow(d), "_NET_WORKAREA");
  if (v.size() < 4) return std::nullopt;
  return PencereYeri{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
                     true};
}

std::optional<MetinOzelligi> metin_ozelligi(Display* d, std::uint64_t pencere, const char* ad) {
  HatalariYut yut(d);
  Atom tur = None;
  int bicim = 0;
  unsigned long n = 0, kalan = 0;
  unsigned char* veri = nullptr;
  std::optional<MetinOzelligi> m;
  // 4096 units of 32 bits allow up to 16,384 bytes, and with format 8 n counts bytes. An existing
  // but empty property gives an empty bayt; a missing one has type None and gives no result.
  if (XGetWindowProperty(d, static_cast<::Window>(pencere), XInternAtom(d, ad, False), 0, 4096, False,
                         AnyPropertyType, &tur, &bicim, &n, &kalan, &veri) == Success &&
      tur != None && bicim == 8) {
    char* tur_adi = XGetAtomName(d, tur);
    m = MetinOzelligi{tur_adi ? tur_adi : "", std::string(reinterpret_cast<const char*>(veri), n)};
    if (tur_adi) XFree(tur_adi);
  }
  if (veri) XFree(veri);
  return m;
}

}  // namespace kestrova::test

// Ana pencerenin yankısı: bir metin alanına basılan tuşun pencerede göründüğü ilk kare, dışarıdan,
// bir insanın göreceği gibi. Gerçek program (`kestrova --sunucu-yok --port P`, kendi klasörleriyle ve
// kendi hostuyla; ekranı gerçekten yakalar) kendi Xvfb'sinde, bir pencere yöneticisi (openbox; yoksa
// evilwm; o da yoksa yöneticisiz) ve bir sistem tepsisiyle (sınamaların tepsi yöneticisi: programın
// simgesi oraya yerleşir, kapatma düğmesi pencereyi gizler).
//
// Tuşlar XTest ile X sunucusuna basılır (her basış için bir süreç başlatılmaz: ölçülen, programın
// gecikmesidir). Pencereye bağlı bir XDamage her takası bildirir; takasta metin kutusunun bölgesi
// okunur ve basıştan önceki resminden ayrıldığı ilk an, tuşun göründüğü andır. Ölçülen: tuş
// olayının X'e gönderilişinden o ana.
//
// Metin kutusu bağlan sayfasının hedef kutusudur (Ctrl+K odaklar): boşken "m", sonra BackSpace,
// sırayla; ölçümler arası 30–90 ms. Evreler:
//   1. makine boşta;
//   2. makine yüklü: her mantıksal işlemcide bir meşgul döngü (programla aynı öncelikte) ve
//      fdatasync'li bir disk yazıcısı (derleyici işlerinin G/Ç'si gibi);
// kök hesabında ikisi de bir oturum sürerken: ikinci bir Xvfb'de `kestrova baglan` pencerenin
// hostuna kalıcı şifreyle bağlıdır, host bu ekranı yakalayıp kodlar ve gönderir.
//
// Hedef: yüklü makinede p99 ≤ 50 ms; kaybolan (5 s'de görünmeyen) tuş 0.
// KESTROVA_OLCUM_KISA=1: evre başına 200 yerine 20 basış.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/ortak/ana_pencere.hpp"
#include "bench/ortak/olcum.hpp"
#include "bench/ortak/surecler.hpp"
#include "bench/ortak/x_gozlem.hpp"
#include "tests/ortak/pencere_yoneticisi.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto EN_COK_BEKLEME = 5s;
// Bir tuşun kutuda değiştirdiği piksellerin en azı: yanıp sönen imleç (1 × 18) bunun altında kalır.
constexpr int DEGISEN_ESIGI = 40;

// Yükleyen çocuk kendi oturumunda (başka bir kullanıcının derlemesi gibi ayrı bir zamanlama grubu)
// ve ölçüm biterse (öldürülse de) biter.
void yuk_sureci_ol() {
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Makineyi yükleyen alt süreçler: her mantıksal işlemcide bir meşgul döngü ve bir disk yazıcısı.
// Hepsi kendi kimlikleriyle bitirilir.
class Yukleyici {
 public:
  explicit Yukleyici(const std::filesystem::path& klasor) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      const pid_t p = ::fork();
      if (p == 0) {
        yuk_sureci_ol();
        volatile unsigned long sayac = 0;
        for (;;) sayac = sayac + 1;
      }
      if (p > 0) cocuklar_.push_back(p);
    }
    // Çocuk çatallandıktan sonra bellek ayırmaz (başka bir iş parçacığının tuttuğu ayırıcı kilidi).
    const std::string dosya = (klasor / "yuk.bin").string();
    std::vector<char> parca(1 << 20, 'y');
    const pid_t p = ::fork();
    if (p == 0) {
      yuk_sureci_ol();
      for (;;) {
        const int fd = ::open(dosya.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) ::_exit(1);
        for (int i = 0; i < 32; ++i) {
          if (::write(fd, parca.data(), parca.size()) < 0) ::_exit(1);
          ::fdatasync(fd);
        }
        ::close(fd);
      }
    }
    if (p > 0) cocuklar_.push_back(p);
  }
  ~Yukleyici() {
    for (pid_t p : cocuklar_) ::kill(p, SIGKILL);
    for (pid_t p : cocuklar_) ::waitpid(p, nullptr, 0);
  }
  Yukleyici(const Yukleyici&) = delete;
  Yukleyici& operator=(const Yukleyici&) = delete;

 private:
  std::vector<pid_t> cocuklar_;
};

// Oturumda ekranda süren bir hareket (bir video gibi): pencerenin solundaki boşlukta 30/s değişen
// gürültü; host her kareyi yakalayıp kodlar.
class EkranHareketi {
 public:
  explicit EkranHareketi(const std::string& ekran) : b_(olcum::EkranBoyayici::ac(ekran)) {
    if (!b_) return;
    is_ = std::jthread([this](std::stop_token dur) {
      constexpr int W = 180, H = 400;
      std::vector<std::uint8_t> resim(static_cast<std::size_t>(W) * H * 4);
      std::uint32_t s = 1;
      auto sonraki = Saat::now();
      while (!dur.stop_requested()) {
        for (auto& bayt : resim) {
          s = s * 1664525u + 1013904223u;
          bayt = static_cast<std::uint8_t>(s >> 24);
        }
        b_->resim_koy(resim.data(), W, H, olcum::XAlan{10, 250, W, H});
        sonraki += 33ms;
        std::this_thread::sleep_until(sonraki);
      }
    });
  }

 private:
  std::unique_ptr<olcum::EkranBoyayici> b_;
  std::jthread is_;
};

struct Bolge {
  int x = 0, y = 0, w = 0, h = 0;
};

// Pencerenin bir bölgesinin ham pikselleri (0x00RRGGBB).
std::vector<std::uint32_t> bolge_resmi(Display* d, ::Window w, const Bolge& b) {
  std::vector<std::uint32_t> v;
  XImage* r = XGetImage(d, w, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h), AllPlanes, ZPixmap);
  if (!r) return v;
  v.reserve(static_cast<std::size_t>(b.w) * b.h);
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) v.push_back(static_cast<std::uint32_t>(XGetPixel(r, x, y) & 0xFFFFFF));
  XDestroyImage(r);
  return v;
}

int fark(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return 1 << 30;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// İki resmin farklı piksellerini kapsayan dikdörtgen.
Bolge fark_kutusu(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w, int h) {
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (a[i] == b[i]) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < 0) return {};
  return Bolge{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class YankiOlcer {
 public:
  YankiOlcer(const std::string& ekran, std::uint64_t pencere)
      : d_(XOpenDisplay(ekran.c_str())), w_(static_cast<::Window>(pencere)) {
    int hata = 0, a = 0, b = 0, c = 0, e = 0;
    if (!d_ || !XDamageQueryExtension(d_, &olay_tabani_, &hata) || !XTestQueryExtension(d_, &a, &b, &c, &e)) return;
    hasar_ = XDamageCreate(d_, w_, XDamageReportRawRectangles);
    XSync(d_, False);
  }
  ~YankiOlcer() {
    if (d_) XCloseDisplay(d_);
  }
  bool hazir() const { return d_ && hasar_; }

  void tus(KeySym s, bool bas_birak = true) {
    const KeyCode k = XKeysymToKeycode(d_, s);
    XTestFakeKeyEvent(d_, k, True, CurrentTime);
    if (bas_birak) XTestFakeKeyEvent(d_, k, False, CurrentTime);
    XFlush(d_);
  }
  void birak(KeySym s) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, s), False, CurrentTime);
    XFlush(d_);
  }
  // Odak pencerede, imleç içinde; Ctrl+K hedef kutusunu odaklar.
  void kutuyu_odakla() {
    XWindowAttributes oz{};
    XGetWindowAttributes(d_, w_, &oz);
    ::Window cocuk = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(d_, w_, DefaultRootWindow(d_), oz.width / 2, oz.height - 40, &x, &y, &cocuk);
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
    std::this_thread::sleep_for(300ms);
    tus(XK_Control_L, false);
    tus(XK_k);
    birak(XK_Control_L);
    std::this_thread::sleep_for(500ms);
  }

  // "m" ile BackSpace arasında değişen bölge (kutunun içi, açılan öneri listesi).
  std::optional<Bolge> bolgeyi_bul() {
    XWindowAttributes oz{};
    XGetWindowAttributes(d_, w_, &oz);
    const Bolge tum{0, 0, oz.width, oz.height};
    const auto once = bolge_resmi(d_, w_, tum);
    tus(XK_m);
    std::this_thread::sleep_for(1500ms);
    const auto sonra = bolge_resmi(d_, w_, tum);
    tus(XK_BackSpace);
    std::this_thread::sleep_for(1500ms);
    if (once.empty() || sonra.empty()) return std::nullopt;
    const Bolge b = fark_kutusu(once, sonra, oz.width, oz.height);
    if (b.w == 0) return std::nullopt;
    return b;
  }

  // Bir basış: basıştan kutunun değiştiği ilk takasa dek geçen süre; görünmezse yok.
  std::optional<double> olc(KeySym s, const Bolge& b) {
    XSync(d_, False);
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
    }
    const auto once = bolge_resmi(d_, w_, b);
    const auto t0 = Saat::now();
    tus(s);
    const auto son = t0 + EN_COK_BEKLEME;
    while (Saat::now() < son) {
      bool hasar = false;
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == olay_tabani_ + XDamageNotify) hasar = true;
      }
      if (hasar && fark(bolge_resmi(d_, w_, b), once) >= DEGISEN_ESIGI)
        return std::chrono::duration<double, std::milli>(Saat::now() - t0).count();
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(son - Saat::now()).count();
      ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(1, kalan)));
    }
    return std::nullopt;
  }

 private:
  Display* d_ = nullptr;
  ::Window w_ = 0;
  int olay_tabani_ = 0;
  Damage hasar_ = 0;
};

double yuzdelik(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

void evreyi_olc(YankiOlcer& o, const Bolge& b, const char* ad, int n, pid_t program) {
  const auto bas = Saat::now();
  const double islemci_once = olcum::islemci_suresi(program).value_or(0);
  std::vector<double> sureler;
  int kayip = 0;
  std::mt19937 rnd(7);
  std::uniform_int_distribution<int> ara(30, 90);
  for (int i = 0; i < n; ++i) {
    const auto s = o.olc(i % 2 == 0 ? XK_m : XK_BackSpace, b);
    if (s)
      sureler.push_back(*s);
    else
      ++kayip;
    std::this_thread::sleep_for(std::chrono::milliseconds(ara(rnd)));
  }
  const double saniye = std::chrono::duration<double>(Saat::now() - bas).count();
  const double pay = 100.0 * (olcum::islemci_suresi(program).value_or(0) - islemci_once) / saniye;
  fmt::print("{:<44} p50 {:6.1f} ms, p99 {:6.1f} ms, en çok {:6.1f} ms ({} basış, {} görünmedi; program %{:.0f})\n",
             ad, yuzdelik(sureler, 50), yuzdelik(sureler, 99), yuzdelik(sureler, 100), n, kayip, pay);
  std::fflush(stdout);
}

// Pencerenin hostuna ikinci bir ekranda bağlanan görüntüleyici.
struct Oturum {
  std::optional<test::XSunucusu> ekran;
  test::GeciciDizin dizin;
  std::optional<olcum::Surec> goruntuleyici;
};

bool oturumu_ac(Oturum& o, int kapi, const std::string& sifre) {
  // Öteki kişinin görüntüleyicisi kendi oturumunda (ayrı bir zamanlama grubu).
  o.ekran.emplace("1280x800x24");
  if (!o.ekran->hazir()) return false;
  olcum::SurecTanimi t;
  t.yeni_oturum = true;
  t.argv = {test::program_yolu(), "baglan", fmt::format("127.0.0.1:{}", kapi), "--sifre-stdin"};
  for (const std::string& d : olcum::ana_pencere_ortami(o.dizin.yol(), o.ekran->gosterge())) {
    const auto esit = d.find('=');
    if (esit == std::string::npos)
      t.silinecek_ortam.push_back(d);
    else
      t.ortam.emplace_back(d.substr(0, esit), d.substr(esit + 1));
  }
  t.girdi_borusu = true;
  t.cikti_borusu = true;
  t.hata_dosyasi = (o.dizin / "goruntuleyici.log").string();
  o.goruntuleyici = olcum::Surec::baslat(t);
  if (!o.goruntuleyici) return false;
  o.goruntuleyici->yaz(sifre + "\n");
  if (o.goruntuleyici->satir_bekle("@baglandi", 60s)) return true;
  fmt::print("görüntüleyici ({}) bağlanmadı\n", o.ekran->gosterge());
  return false;
}

int calistir() {
  test::XSunucusu x("1600x900x24");
  if (!x.hazir()) {
    std::fprintf(stderr, "Xvfb açılamadı\n");
    return 1;
  }
  x.ortama_yaz();
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(x.gosterge().c_str());
  if (!d) return 1;

  std::unique_ptr<test::PencereYoneticisi> wm;
  for (const auto tur : {test::YoneticiTuru::Openbox, test::YoneticiTuru::Evilwm}) {
    if (!test::PencereYoneticisi::kurulu(tur)) continue;
    wm = std::make_unique<test::PencereYoneticisi>(tur, x.gosterge());
    if (wm->hazir()) {
      fmt::print("pencere yöneticisi: {}\n", test::PencereYoneticisi::ad(tur));
      break;
    }
    wm.reset();
  }
  if (!wm) fmt::print("pencere yöneticisi yok (betikler/kur.sh openbox'ı kurar): yöneticisiz ölçülüyor\n");
  test::SahteTepsiYoneticisi tepsi(x.gosterge());
  if (!tepsi.hazir()) fmt::print("tepsi yöneticisi kurulamadı\n");

  olcum::AnaPencere a;
  const int kapi = olcum::bos_tcp_kapisi();
  const std::string sifre = "yanki-olcum-7";
  const bool kok = ::geteuid() == 0;
  if (kok) {
    // Kalıcı şifre pencerenin hostunun okuduğu yere (yönetici ister).
    const auto r = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", sifre},
                                          olcum::ana_pencere_ortami(a.dizin.yol(), x.gosterge()));
    if (r.kod != 0) fmt::print("kalıcı şifre belirlenemedi: {}\n", r.hata);
  }
  if (!olcum::ana_pencereyi_ac(a, d, x.gosterge(), {"--sunucu-yok", "--port", std::to_string(kapi)})) {
    fmt::print("pencere görünmedi: {}\n", a.program->hata());
    return 1;
  }
  std::this_thread::sleep_for(3s);  // açılışın işleri otursun
  YankiOlcer o(x.gosterge(), a.pencere);
  if (!o.hazir()) {
    fmt::print("X DAMAGE ya da XTest yok: ölçülemiyor\n");
    return 1;
  }
  const int n = olcum::kisa_kip() ? 20 : 200;
  Oturum oturum;
  bool oturumda = false;
  if (kok) {
    oturumda = oturumu_ac(oturum, kapi, sifre);
    if (!oturumda) fmt::print("oturum açılamadı: {}\n", test::oku(oturum.dizin / "goruntuleyici.log"));
    std::this_thread::sleep_for(2s);
  } else {
    fmt::print("kök değil: kalıcı şifre belirlenemez, oturumsuz ölçülüyor\n");
  }
  o.kutuyu_odakla();
  const auto bolge = o.bolgeyi_bul();
  if (!bolge) {
    fmt::print("basılan tuş hedef kutusunda görünmedi (odak?)\n");
    return 1;
  }
  fmt::print("ölçülen bölge: {}×{} (+{}+{})\n", bolge->w, bolge->h, bolge->x, bolge->y);
  test::ciktiya_yaz(test::ekran_resmi(d, 0, 0, 1600, 900), "yanki_ekran.png");
  const char* durum = oturumda ? ", oturum ve ekranda hareket sürerken" : "";
  const pid_t pid = a.program->pid();
  std::optional<EkranHareketi> hareket;
  if (oturumda) hareket.emplace(x.gosterge());
  evreyi_olc(o, *bolge, fmt::format("yankı, makine boşta{}", durum).c_str(), n, pid);
  {
    Yukleyici yuk(a.dizin.yol());
    std::this_thread::sleep_for(1s);
    evreyi_olc(o, *bolge, fmt::format("yankı, makine yüklü{}", durum).c_str(), n, pid);
  }
  hareket.reset();
  fmt::print("hedef: yüklü makinede p99 ≤ 50 ms, görünmeyen 0\n");
  oturum.goruntuleyici.reset();
  a.program->sonlandir();
  XCloseDisplay(d);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main() { return kestrova::calistir(); }

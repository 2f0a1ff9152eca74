// Kendi Xvfb sunucumuzda XTest ile uygulanan girdinin kendi X istemcimize ulaşması.
#include <gtest/gtest.h>
// X başlıkları gtest'ten sonra: `None` makrosu gtest'in adlarıyla çakışır.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <functional>

#include "cekirdek/goruntu/girdi.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

char32_t simge_karakteri(KeySym s) {
  if ((s >= 0x20 && s <= 0x7E) || (s >= 0xA0 && s <= 0xFF)) return static_cast<char32_t>(s);
  if ((s & 0xFF000000) == 0x01000000) return static_cast<char32_t>(s & 0x00FFFFFF);
  if (s == 0x2bb) return 0x11F;  // gbreve
  return 0;
}

// Bütün ekranı kaplayan, odaklı bir pencere; gelen olayları toplar.
class Dinleyici {
 public:
  Dinleyici(unsigned w, unsigned h) : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    pencere_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, w, h, 0, 0, 0);
    XSelectInput(d_, pencere_, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                   PointerMotionMask | StructureNotifyMask);
    XMapWindow(d_, pencere_);
    bekle([](const XEvent& o) { return o.type == MapNotify; });
    XSetInputFocus(d_, pencere_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  ~Dinleyici() {
    if (d_) XCloseDisplay(d_);
  }
  bool hazir() const { return d_ != nullptr; }
  Display* ekran() const { return d_; }

  // Koşulu sağlayan olay gelene kadar (en çok 20 s) olayları işler; gelen olayı döndürür.
  std::optional<XEvent> bekle(const std::function<bool(const XEvent&)>& kosul) {
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < son) {
      while (XPending(d_) > 0) {
        XEvent o;
        XNextEvent(d_, &o);
        if (o.type == MappingNotify) XRefreshKeyboardMapping(&o.xmapping);
        if (kosul(o)) return o;
      }
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, 100);
    }
    return std::nullopt;
  }

  // Sıradaki tuş basışının karakteri.
  char32_t karakter_bekle() {
    auto o = bekle([](const XEvent& e) {
      if (e.type != KeyPress) return false;
      XKeyEvent k = e.xkey;
      char t[8];
      KeySym s = NoSymbol;
      XLookupString(&k, t, sizeof t, &s, nullptr);
      return simge_karakteri(s) != 0;
    });
    if (!o) return 0;
    char t[8];
    KeySym s = NoSymbol;
    XLookupString(&o->xkey, t, sizeof t, &s, nullptr);
    return simge_karakteri(s);
  }

 private:
  Display* d_;
  Window pencere_ = 0;
};

TEST(X11Girdi, FareTusVeKarakterlerIstemciyeUlasir) {
  test::XSunucusu x("640x480x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  Dinleyici dinleyici(640, 480);
  ASSERT_TRUE(dinleyici.hazir());
  auto u = girdi_uygulayici_kur();
  ASSERT_TRUE(u.tamam()) << u.hata().zincir();
  GirdiUygulayici& g = **u;
  g.ekran_ayarla(EkranBilgisi{"Ekran 1", 0, 0, 640, 480, true});

  // Ortadaki konum ekranın ortasına düşer.
  g.olay_uygula(GirdiOlayi::FareKonum{32768, 32768});
  auto hareket = dinleyici.bekle([](const XEvent& o) { return o.type == MotionNotify; });
  ASSERT_TRUE(hareket.has_value());
  Window kok, cocuk;
  int kx = -1, ky = -1, px, py;
  unsigned maske;
  XQueryPointer(dinleyici.ekran(), DefaultRootWindow(dinleyici.ekran()), &kok, &cocuk, &kx, &ky,
                &px, &py, &maske);
  EXPECT_NEAR(kx, 319.5, 1.0);
  EXPECT_NEAR(ky, 239.5, 1.0);

  // Tarama koduyla bir tuş (A tuşu, 0x1E).
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, true});
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, false});
  EXPECT_EQ(dinleyici.karakter_bekle(), U'a');

  // Karakterler: düzende Shift'le olan, düzende olmayan (ğ) ve temel düzlem dışı.
  g.olay_uygula(GirdiOlayi::Karakter{U'A'});
  EXPECT_EQ(dinleyici.karakter_bekle(), U'A');
  g.olay_uygula(GirdiOlayi::Karakter{U'ğ'});
  EXPECT_EQ(dinleyici.karakter_bekle(), U'ğ');
  g.olay_uygula(GirdiOlayi::Karakter{U'😀'});
  EXPECT_EQ(dinleyici.karakter_bekle(), U'😀');
  g.olay_uygula(GirdiOlayi::Karakter{U'z'});
  EXPECT_EQ(dinleyici.karakter_bekle(), U'z');

  // Düğme ve teker (iki yarım çentik bir tık eder).
  g.olay_uygula(GirdiOlayi::FareTus{1, true});
  g.olay_uygula(GirdiOlayi::FareTus{1, false});
  auto dugme = dinleyici.bekle([](const XEvent& o) { return o.type == ButtonPress; });
  ASSERT_TRUE(dugme.has_value());
  EXPECT_EQ(dugme->xbutton.button, 3u);
  g.olay_uygula(GirdiOlayi::Teker{0, 60});
  g.olay_uygula(GirdiOlayi::Teker{0, 60});
  auto teker = dinleyici.bekle([](const XEvent& o) { return o.type == ButtonPress; });
  ASSERT_TRUE(teker.has_value());
  EXPECT_EQ(teker->xbutton.button, 4u);

  EXPECT_EQ(klavye_duzeni_kodu(), "en-us");
}

}  // namespace
}  // namespace kestrova

// Kendi Xvfb sunucumuzda XTest ile uygulanan girdinin kendi X istemcimize ulaşması.
#include <gtest/gtest.h>
// X başlıkları gtest'ten sonra: `None` makrosu gtest'in adlarıyla çakışır.
#include <X11/XKBlib.h>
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
  if (s == 0x6d6) return 0x436;  // Cyrillic_zhe
  if (s == 0x6c6) return 0x444;  // Cyrillic_ef
  if (s == 0xff0d) return U'\r';  // Return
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

  // Sıradaki tuş basışının karakteri. Tuş, sunucunun o anki haritasıyla çözülür: yürütücünün geçici
  // atadığı tuşlarda Xlib'in önbelleği haritanın bildirimini işlemeden basışı çözebilir.
  char32_t karakter_bekle() {
    char32_t c = 0;
    auto o = bekle([&](const XEvent& e) {
      if (e.type != KeyPress) return false;
      XkbDescPtr x = XkbGetMap(d_, XkbAllClientInfoMask, XkbUseCoreKbd);
      if (!x) return false;
      unsigned kalan = 0;
      KeySym s = NoSymbol;
      XkbTranslateKeyCode(x, static_cast<KeyCode>(e.xkey.keycode), e.xkey.state, &kalan, &s);
      XkbFreeKeyboard(x, 0, True);
      c = simge_karakteri(s);
      return c != 0;
    });
    return o ? c : 0;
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

// Yürütücü kurulduktan (hostun düzeni bildirdiği andan) sonra düzen (setxkbmap) ve etkin grup
// değişir. Karakterler yeni düzenin tuşlarıyla yazılır. Tarama koduyla gelen tuşlar, görüntüleyici
// onları bildirilen düzene (us) göre gönderdiği için o düzenin karakterlerini yazar; kısayollar da
// harfleriyle (Ctrl+Q, Q hangi tuştaysa). Her adımda dinleyici yeni bir bağlantıyla açılır ki
// yazılanı güncel düzenle çözsün.
TEST(X11Girdi, DuzenOturumOrtasindaDegisinceTuslarDogruKalir) {
  test::XSunucusu x("640x480x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  ASSERT_EQ(test::komut_calistir({"setxkbmap", "us"}).durum, 0);
  auto u = girdi_uygulayici_kur();
  ASSERT_TRUE(u.tamam()) << u.hata().zincir();
  GirdiUygulayici& g = **u;
  g.ekran_ayarla(EkranBilgisi{"Ekran 1", 0, 0, 640, 480, true});

  struct Konum {
    std::uint16_t tarama;
    bool shift, ctrl;
    char32_t beklenen;
  };
  struct Adim {
    std::vector<std::string> setxkbmap;
    int grup;                    // kilitlenecek grup
    std::u32string karakterler;  // yazılan ve beklenen
    std::vector<Konum> konumlar;
    std::string duzen_kodu;
  };
  // Tarama kodları: A 0x1E, Q 0x10, Y 0x15, Z 0x2C, 2 0x03, M 0x32, Enter 0x1C.
  const Adim adimlar[] = {
      {{"us"}, 0, U"qazwm;ğ", {{0x1E, false, false, U'a'}, {0x10, true, false, U'Q'}}, "en-us"},
      {{"fr"},
       0,
       U"qazwm;éğ",
       {{0x1E, false, false, U'a'}, {0x10, true, false, U'Q'}, {0x10, false, true, U'q'}, {0x03, true, false, U'@'},
        {0x32, false, false, U'm'}, {0x1C, false, false, U'\r'}},
       "040c040c"},
      {{"-layout", "us,ru"}, 1, U"жqğ", {{0x1E, false, false, U'a'}, {0x2C, true, false, U'Z'}}, "04190419"},
      {{"de"}, 0, U"yzäğq", {{0x15, false, false, U'y'}, {0x2C, true, false, U'Z'}, {0x1E, false, false, U'a'}},
       "04070407"},
  };
  const auto tus = [&](std::uint16_t tarama, bool basili) { g.olay_uygula(GirdiOlayi::Tus{tarama, false, basili}); };
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.setxkbmap.back());
    std::vector<std::string> komut{"setxkbmap"};
    komut.insert(komut.end(), a.setxkbmap.begin(), a.setxkbmap.end());
    ASSERT_EQ(test::komut_calistir(komut).durum, 0);
    Dinleyici dinleyici(640, 480);
    ASSERT_TRUE(dinleyici.hazir());
    if (a.grup != 0) {
      ASSERT_TRUE(XkbLockGroup(dinleyici.ekran(), XkbUseCoreKbd, a.grup));
      XSync(dinleyici.ekran(), False);
    }
    for (char32_t c : a.karakterler) {
      g.olay_uygula(GirdiOlayi::Karakter{c});
      EXPECT_EQ(dinleyici.karakter_bekle(), c) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    for (const auto& k : a.konumlar) {
      if (k.shift) tus(0x2A, true);
      if (k.ctrl) tus(0x1D, true);
      tus(k.tarama, true);
      tus(k.tarama, false);
      if (k.ctrl) tus(0x1D, false);
      if (k.shift) tus(0x2A, false);
      EXPECT_EQ(dinleyici.karakter_bekle(), k.beklenen) << "tarama 0x" << std::hex << k.tarama;
    }
    EXPECT_EQ(klavye_duzeni_kodu(), a.duzen_kodu);
    XkbLockGroup(dinleyici.ekran(), XkbUseCoreKbd, 0);
    XSync(dinleyici.ekran(), False);
  }
}

}  // namespace
}  // namespace kestrova

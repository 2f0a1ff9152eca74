// Kendi Xvfb sunucumuzda XTest ile uygulanan girdinin kendi X istemcimize ulaşması.
#include <gtest/gtest.h>
// X başlıkları gtest'ten sonra: `None` makrosu gtest'in adlarıyla çakışır.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <set>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/girdi_xkb_linux.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/klavye_tuslari.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/ortak/yazi_alani.hpp"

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

// --- XKB adları ve tuş konumları (saf) ---

TEST(XkbAdlari, SimgeBilesenlerindenGruplarinDuzeni) {
  using xkb::DuzenAdi;
  struct Durum {
    const char* simgeler;
    std::vector<std::optional<DuzenAdi>> gruplar;
  };
  const Durum durumlar[] = {
      {"pc+us+inet(evdev)", {DuzenAdi{"us", ""}}},
      {"pc+tr(f)+inet(evdev)+group(alt_shift_toggle)", {DuzenAdi{"tr", "f"}}},
      {"pc+us+tr(f):2+inet(evdev)+group(alt_shift_toggle)", {DuzenAdi{"us", ""}, DuzenAdi{"tr", "f"}}},
      {"pc+de(nodeadkeys)+us:2+ru:3+inet(evdev)+level3(ralt_switch)",
       {DuzenAdi{"de", "nodeadkeys"}, DuzenAdi{"us", ""}, DuzenAdi{"ru", ""}}},
      {"macintosh_vndr/apple(alukbd)+macintosh_vndr/us+inet(evdev)", {DuzenAdi{"apple", "alukbd"}}},
      {"pc+inet(evdev)", {}},
      {"", {}},
  };
  for (const auto& d : durumlar) EXPECT_EQ(xkb::simge_duzenleri(d.simgeler), d.gruplar) << d.simgeler;
  EXPECT_EQ(xkb::kural_duzenleri("us,tr", ",f"), (std::vector<DuzenAdi>{{"us", ""}, {"tr", "f"}}));
  EXPECT_EQ(xkb::kural_duzenleri("de", ""), (std::vector<DuzenAdi>{{"de", ""}}));
  EXPECT_TRUE(xkb::kural_duzenleri("", "").empty());
}

TEST(XkbAdlari, DuzenKodu) {
  using xkb::DuzenAdi;
  EXPECT_EQ(xkb::duzen_kodu({"tr", ""}), "tr-q");
  EXPECT_EQ(xkb::duzen_kodu({"tr", "f"}), "tr-f");
  EXPECT_EQ(xkb::duzen_kodu({"us", ""}), "en-us");
  EXPECT_EQ(xkb::duzen_kodu({"us", "basic"}), "en-us");
  EXPECT_EQ(xkb::duzen_kodu({"de", ""}), "04070407");
  EXPECT_EQ(xkb::duzen_kodu({"fr", ""}), "040c040c");
  // Windows'ta karşılığı olmayan düzen ve çeşitlerin kodları birbirinden ve bilinenlerden ayrıdır.
  const std::vector<DuzenAdi> ayrilar = {{"us", "dvorak"}, {"us", "intl"},      {"de", "nodeadkeys"},
                                         {"tr", "alt"},    {"tr", "e"},         {"lv", ""},
                                         {"fr", "bepo"},   {"epo", ""},         {"us", ""},
                                         {"tr", ""},       {"tr", "f"},         {"de", ""}};
  std::set<std::string> kodlar;
  for (const auto& d : ayrilar) {
    const std::string k = xkb::duzen_kodu(d);
    EXPECT_TRUE(kodlar.insert(k).second) << d.duzen << "(" << d.cesit << ") → " << k;
    if (k != "tr-q" && k != "tr-f" && k != "en-us") {
      EXPECT_EQ(k.size(), 8u) << k;
      EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << k;
    }
  }
}

TEST(XkbAdlari, TaramaKodlarininTuslari) {
  EXPECT_EQ(xkb::tarama_tus_adi(0x1E, false), "AC01");
  EXPECT_EQ(xkb::tarama_tus_adi(0x38, true), "RALT");
  EXPECT_EQ(xkb::tarama_tus_adi(0x38, false), "LALT");
  // Num Lock E0 45'tir; önsüz 45 Pause.
  EXPECT_EQ(xkb::tarama_tus_adi(0x45, true), "NMLK");
  EXPECT_EQ(xkb::tarama_tus_adi(0x45, false), "PAUS");
  EXPECT_EQ(xkb::tarama_tus_adi(0x56, false), "LSGT");
  EXPECT_EQ(xkb::tarama_tus_adi(0x47, false), "KP7");
  EXPECT_EQ(xkb::tarama_tus_adi(0x47, true), "HOME");
  EXPECT_EQ(xkb::tarama_tus_adi(0x7F, false), "");
  EXPECT_EQ(xkb::tarama_evdev_kodu(0x1E, false), 38u);
  EXPECT_EQ(xkb::tarama_evdev_kodu(0x45, true), 77u);
  EXPECT_EQ(xkb::simge_karakteri(0x2bb), U'ğ');     // gbreve
  EXPECT_EQ(xkb::simge_karakteri(0x1000130), U'İ');  // Unicode simgesi
  EXPECT_EQ(xkb::simge_karakteri(0xfe51), 0u);       // dead_acute
  EXPECT_TRUE(xkb::olu_simge_mi(0xfe51));
  EXPECT_EQ(xkb::karakter_simgesi(U'ğ'), 0x2bbu);
}

// --- Hostun XKB düzeninde karakterler ---

// Kendi Xvfb sunucusu (DISPLAY ona ayarlı) ve onun üstünde girdi uygulayıcısı; düzen verilirse
// uygulayıcıdan önce kurulur.
struct XGirdisi {
  test::XSunucusu x{"640x480x24"};
  std::unique_ptr<GirdiUygulayici> g;
  std::string hata;
  explicit XGirdisi(const std::vector<std::string>& duzen = {}) {
    if (!x.hazir()) {
      hata = "Xvfb başlatılamadı";
      return;
    }
    x.ortama_yaz();
    if (!duzen.empty() && !test::duzen_kur(x.gosterge(), duzen)) {
      hata = "setxkbmap çalışmadı";
      return;
    }
    auto u = girdi_uygulayici_kur();
    if (!u) {
      hata = u.hata().zincir();
      return;
    }
    g = std::move(*u);
  }
};

unsigned kilitli_degistiriciler(const std::string& gosterge) {
  Display* d = XOpenDisplay(gosterge.c_str());
  XkbStateRec durum{};
  XkbGetState(d, XkbUseCoreKbd, &durum);
  XCloseDisplay(d);
  return durum.locked_mods;
}

void kilitle(const std::string& gosterge, unsigned maske, bool acik) {
  Display* d = XOpenDisplay(gosterge.c_str());
  XkbLockModifiers(d, XkbUseCoreKbd, maske, acik ? maske : 0);
  XSync(d, False);
  XCloseDisplay(d);
}

// Her karakter yazılır ve alana ulaşması beklenir (geçici tuşların ataması sırayla değişir: alan
// bir karakteri çözmeden sonrakinin ataması yapılmasın).
std::string sirayla_yaz(GirdiUygulayici& g, test::YaziAlani& alan, const std::u32string& metin) {
  std::u32string yazilan;
  for (char32_t c : metin) {
    g.olay_uygula(GirdiOlayi::Karakter{c});
    yazilan.push_back(c);
    const std::string beklenen = utf8_yaz(yazilan);
    if (!alan.bekle([&](const std::string& m) { return m == beklenen; }, std::chrono::seconds(20))) break;
  }
  return alan.metin();
}

// Karakterler hostun düzeninin kendi tuşlarıyla ve düzeyleriyle (Shift, AltGr; Ctrl asla), düzende
// olmayanlar geçici bir tuşla yazılır; Caps Lock ve Num Lock açıkken de aynı metin çıkar ve kilitler
// yazmadan sonra da açık kalır. Düzenler yürütücü kurulduktan sonra değişir.
TEST(X11Girdi, KarakterlerHerDuzendeKilitlerleBirlikte) {
  XGirdisi o;
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  const std::u32string yabancilar = U"İıĞğŞşÇçÖöÜü@\\€~ßéñЖ😀";
  const std::vector<std::vector<std::string>> duzenler = {
      {"tr"}, {"de"}, {"fr"}, {"us"}, {"-layout", "tr", "-variant", "f"}};
  for (const auto& duzen : duzenler) {
    SCOPED_TRACE(duzen.back());
    ASSERT_TRUE(test::duzen_kur(x.gosterge(), duzen));
    std::u32string metin;
    {
      Display* d = XOpenDisplay(x.gosterge().c_str());
      for (const auto& t : test::duzey_tuslari(d)) metin.push_back(t.karakter);
      XCloseDisplay(d);
    }
    metin += yabancilar;
    for (unsigned kilitler : {0u, static_cast<unsigned>(LockMask | Mod2Mask)}) {
      SCOPED_TRACE(kilitler);
      kilitle(x.gosterge(), LockMask | Mod2Mask, false);
      kilitle(x.gosterge(), kilitler, true);
      test::YaziAlani alan(x.gosterge());
      ASSERT_TRUE(alan.hazir());
      EXPECT_EQ(sirayla_yaz(g, alan, metin), utf8_yaz(metin));
      EXPECT_EQ(kilitli_degistiriciler(x.gosterge()) & (LockMask | Mod2Mask), kilitler);
    }
  }
  kilitle(x.gosterge(), LockMask | Mod2Mask, false);
}

// Görüntüleyiciden tarama koduyla gelip basılı duran değiştiriciler (Ctrl, Shift, Alt, AltGr)
// karakter yazılırken bırakılır ve sonra yeniden basılır: karakter kısayol olmaz, düzeyi değişmez;
// kısayol tuşu yine kısayoldur.
TEST(X11Girdi, BasiliDegistiricilerKarakterSuresinceBirakilir) {
  XGirdisi o;
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  const auto tus = [&](std::uint16_t t, bool genis, bool b) { g.olay_uygula(GirdiOlayi::Tus{t, genis, b}); };
  const auto karakter = [&](char32_t c) { g.olay_uygula(GirdiOlayi::Karakter{c}); };
  const auto bekle = [](test::YaziAlani& a, const std::string& m) {
    EXPECT_TRUE(a.bekle([&](const std::string& s) { return s == m; }, std::chrono::seconds(20)))
        << "beklenen " << m << ", gelen " << a.metin();
  };
  {
    ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"us"}));
    test::YaziAlani alan(x.gosterge());
    ASSERT_TRUE(alan.hazir());
    tus(0x1D, false, true);  // sol Ctrl
    karakter(U'x');
    bekle(alan, "x");
    tus(0x2A, false, true);  // sol Shift
    karakter(U'\'');
    karakter(U'A');
    bekle(alan, "x'A");
    tus(0x2A, false, false);
    tus(0x38, true, true);  // sağ Alt (ABD'de Alt)
    karakter(U'@');
    karakter(U'ğ');
    bekle(alan, "x'A@ğ");
    tus(0x38, true, false);
    tus(0x2E, false, true);  // C, Ctrl hâlâ basılı
    tus(0x2E, false, false);
    tus(0x1D, false, false);
    bekle(alan, "x'A@ğ<C-c>");
  }
  {
    // Yeni oturum: host şimdiki düzeni bildirir, tarama kodları onun tuşlarıdır.
    ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"tr"}));
    EXPECT_EQ(g.klavye_duzeni_bildir(), std::optional<std::string>("tr-q"));
    test::YaziAlani alan(x.gosterge());
    ASSERT_TRUE(alan.hazir());
    tus(0x38, true, true);  // AltGr
    karakter(U'ı');
    karakter(U'@');
    karakter(U'I');
    tus(0x17, false, true);  // AltGr ile ı tuşu: î
    tus(0x17, false, false);
    tus(0x38, true, false);
    bekle(alan, "ı@Iî");
  }
}

// Num Lock (E0 45) hostun Num Lock'unu değiştirir; tuş takımının 7'si kapalıyken Home, açıkken 7.
TEST(X11Girdi, NumLockVeTusTakimi) {
  XGirdisi o{{"us"}};
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  test::YaziAlani alan(x.gosterge());
  ASSERT_TRUE(alan.hazir());
  const auto vur = [&](std::uint16_t t, bool genis) {
    g.olay_uygula(GirdiOlayi::Tus{t, genis, true});
    g.olay_uygula(GirdiOlayi::Tus{t, genis, false});
  };
  g.olay_uygula(GirdiOlayi::Karakter{U'a'});
  g.olay_uygula(GirdiOlayi::Karakter{U'b'});
  vur(0x47, false);  // Num Lock kapalı: Home
  g.olay_uygula(GirdiOlayi::Karakter{U'x'});
  vur(0x45, true);  // Num Lock
  vur(0x47, false);
  vur(0x45, true);
  vur(0x4F, false);  // kapalı: End
  g.olay_uygula(GirdiOlayi::Karakter{U'y'});
  EXPECT_TRUE(alan.bekle([](const std::string& m) { return m == "x7aby"; }, std::chrono::seconds(20))) << alan.metin();
  EXPECT_EQ(kilitli_degistiriciler(x.gosterge()) & Mod2Mask, 0u);
}

// Uzaktan basılı tutulan tuşu sunucu kendisi tekrarlamaz (tekrarlar görüntüleyiciden basış olarak
// gelir); bırakılınca tuşun tekrarı eski hâline döner.
TEST(X11Girdi, UzaktanBasiliTusunSunucuTekrariKapali) {
  XGirdisi o;
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  XkbDescPtr k = XkbAllocKeyboard();
  const auto tekrar = [&](unsigned kc) {
    XkbGetControls(d, XkbPerKeyRepeatMask, k);
    return (k->ctrls->per_key_repeat[kc / 8] & (1u << (kc % 8))) != 0;
  };
  constexpr unsigned A = 38;  // evdev: A tuşu
  // Yürütücünün istekleri başka bir bağlantıdan gelir: sunucu onları işleyene dek beklenir.
  const auto olur = [&](bool acik) { return test::bekle([&] { return tekrar(A) == acik; }, std::chrono::seconds(10)); };
  EXPECT_TRUE(tekrar(A));
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, true});
  EXPECT_TRUE(olur(false));
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, true});  // görüntüleyicinin tekrarı
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, false});
  EXPECT_TRUE(olur(true));
  XkbFreeKeyboard(k, 0, True);
  XCloseDisplay(d);
}

// Görüntüleyicinin tekrarları (basılı tuşun yeni basışları) alana karakter olarak ulaşır; basılı
// değiştiricinin ve kilidin tekrarı bir şey değiştirmez (Caps Lock yeniden çevrilmez).
TEST(X11Girdi, GoruntuleyicininTekrarlariYazilir) {
  XGirdisi o{{"us"}};
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  test::YaziAlani alan(o.x.gosterge());
  ASSERT_TRUE(alan.hazir());
  const auto tus = [&](std::uint16_t t, bool basili) { g.olay_uygula(GirdiOlayi::Tus{t, false, basili}); };
  tus(0x1E, true);  // A
  tus(0x1E, true);
  tus(0x1E, true);
  tus(0x1E, false);
  tus(0x3A, true);  // Caps Lock ve tekrarı
  tus(0x3A, true);
  tus(0x3A, false);
  tus(0x2A, true);  // sol Shift ve tekrarı: Caps Lock açıkken Shift'li harf küçük
  tus(0x2A, true);
  tus(0x30, true);  // B ve tekrarı
  tus(0x30, true);
  tus(0x30, false);
  tus(0x2A, false);
  tus(0x30, true);
  tus(0x30, false);
  tus(0x3A, true);
  tus(0x3A, false);
  EXPECT_TRUE(alan.bekle([](const std::string& m) { return m == "aaabbB"; }, std::chrono::seconds(20))) << alan.metin();
  EXPECT_EQ(kilitli_degistiriciler(o.x.gosterge()) & LockMask, 0u);
}

// Oturum bitince uygulayıcı, basılı bıraktığı tuşları ve fare düğmelerini bırakır.
TEST(X11Girdi, HepsiniBirakBasililariBirakir) {
  XGirdisi o{{"us"}};
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  Display* d = XOpenDisplay(o.x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  const auto basili_tus_sayisi = [&] {
    char harita[32] = {};
    XQueryKeymap(d, harita);
    int n = 0;
    for (char b : harita) n += __builtin_popcount(static_cast<unsigned char>(b));
    return n;
  };
  const auto dugme_maskesi = [&] {
    ::Window kok, cocuk;
    int kx, ky, px, py;
    unsigned maske = 0;
    XQueryPointer(d, DefaultRootWindow(d), &kok, &cocuk, &kx, &ky, &px, &py, &maske);
    return maske & (Button1Mask | Button2Mask | Button3Mask);
  };
  g.olay_uygula(GirdiOlayi::Tus{0x1D, false, true});  // sol Ctrl
  g.olay_uygula(GirdiOlayi::Tus{0x2A, false, true});  // sol Shift
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, true});  // A
  g.olay_uygula(GirdiOlayi::FareTus{0, true});
  g.olay_uygula(GirdiOlayi::FareTus{1, true});
  ASSERT_TRUE(test::bekle([&] { return basili_tus_sayisi() == 3 && dugme_maskesi() == (Button1Mask | Button3Mask); },
                          std::chrono::seconds(10)));
  g.hepsini_birak();
  EXPECT_TRUE(test::bekle([&] { return basili_tus_sayisi() == 0 && dugme_maskesi() == 0; }, std::chrono::seconds(10)))
      << basili_tus_sayisi() << " tuş, düğmeler " << dugme_maskesi();
  // A'nın tekrarı eski hâline döndü; sonraki oturumun Shift'i yeniden basılmadan etkimez.
  test::YaziAlani alan(o.x.gosterge());
  ASSERT_TRUE(alan.hazir());
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, true});
  g.olay_uygula(GirdiOlayi::Tus{0x1E, false, false});
  EXPECT_TRUE(alan.bekle([](const std::string& m) { return m == "a"; }, std::chrono::seconds(20))) << alan.metin();
  XCloseDisplay(d);
}

// Düzende olmayan karakterin geçici tuşu bir süre kullanılmayınca boşaltılır.
TEST(X11Girdi, GeciciTusAtamasiGeriAlinir) {
  XGirdisi o{{"us"}};
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  test::YaziAlani alan(x.gosterge());
  ASSERT_TRUE(alan.hazir());
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  const auto atanmis = [&] {
    int en_az = 0, en_cok = 0, genislik = 0;
    XDisplayKeycodes(d, &en_az, &en_cok);
    KeySym* s = XGetKeyboardMapping(d, static_cast<KeyCode>(en_az), en_cok - en_az + 1, &genislik);
    bool var = false;
    for (int i = 0; i < (en_cok - en_az + 1) * genislik; ++i) var = var || s[i] == 0x2bb;  // gbreve
    XFree(s);
    return var;
  };
  g.olay_uygula(GirdiOlayi::Karakter{U'ğ'});
  ASSERT_TRUE(alan.bekle([](const std::string& m) { return m == "ğ"; }, std::chrono::seconds(20)));
  EXPECT_TRUE(atanmis());
  // Bekleme bir koşula bağlı: yürütücü ömrü dolan atamayı bir sonraki olayda geri alır.
  EXPECT_TRUE(test::bekle(
      [&] {
        g.olay_uygula(GirdiOlayi::FareKonum{100, 100});
        return !atanmis();
      },
      std::chrono::seconds(20)));
  XCloseDisplay(d);
}

// Hostun bildirdiği düzen kodu şimdiki düzen ve gruptur (host başladıktan sonra değişse de); bir
// oturuma bildirilen düzenin tarama kodları o düzenin tuşlarıdır.
TEST(X11Girdi, BildirilenDuzenSimdikiDuzen) {
  XGirdisi o{{"us"}};
  ASSERT_TRUE(o.g) << o.hata;
  GirdiUygulayici& g = *o.g;
  const test::XSunucusu& x = o.x;
  struct Adim {
    std::vector<std::string> setxkbmap;
    int grup;
    std::string kod;
  };
  const Adim adimlar[] = {
      {{"tr"}, 0, "tr-q"},
      {{"-layout", "tr", "-variant", "f"}, 0, "tr-f"},
      {{"-layout", "us,tr", "-variant", ","}, 1, "tr-q"},
      {{"-layout", "us,tr", "-variant", ","}, 0, "en-us"},
      {{"de"}, 0, "04070407"},
  };
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.kod);
    ASSERT_TRUE(test::duzen_kur(x.gosterge(), a.setxkbmap));
    Display* d = XOpenDisplay(x.gosterge().c_str());
    XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(a.grup));
    XSync(d, False);
    XCloseDisplay(d);
    EXPECT_EQ(g.klavye_duzeni_bildir(), std::optional<std::string>(a.kod));
    EXPECT_EQ(klavye_duzeni_kodu(), a.kod);
  }
  // Türkçe Q bildirildi: ğ tuşu (0x1A) ğ yazar.
  ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"tr"}));
  EXPECT_EQ(g.klavye_duzeni_bildir(), std::optional<std::string>("tr-q"));
  test::YaziAlani alan(x.gosterge());
  ASSERT_TRUE(alan.hazir());
  g.olay_uygula(GirdiOlayi::Tus{0x1A, false, true});
  g.olay_uygula(GirdiOlayi::Tus{0x1A, false, false});
  EXPECT_TRUE(alan.bekle([](const std::string& m) { return m == "ğ"; }, std::chrono::seconds(20))) << alan.metin();
}

// Görüntüleyicinin düzen izleyicisi grup ve düzen değişikliklerini görür; sağ Alt AltGr mı.
TEST(X11Girdi, DuzenIzleyiciGrupVeDuzenDegisikligi) {
  test::XSunucusu x("640x480x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"-layout", "us,tr", "-variant", ","}));
  xkb::DuzenIzleyici izleyici(x.gosterge().c_str());
  ASSERT_TRUE(izleyici.hazir());
  EXPECT_EQ(izleyici.kod(), "en-us");
  EXPECT_FALSE(izleyici.sag_alt_altgr());
  EXPECT_FALSE(izleyici.degisti());
  const auto degisene_dek = [&] { return test::bekle([&] { return izleyici.degisti(); }, std::chrono::seconds(10)); };
  Display* d = XOpenDisplay(x.gosterge().c_str());
  XkbLockGroup(d, XkbUseCoreKbd, 1);
  XSync(d, False);
  XCloseDisplay(d);
  ASSERT_TRUE(degisene_dek());
  EXPECT_EQ(izleyici.kod(), "tr-q");
  EXPECT_TRUE(izleyici.sag_alt_altgr());
  ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"de"}));
  ASSERT_TRUE(degisene_dek());
  EXPECT_EQ(izleyici.kod(), "04070407");
  EXPECT_TRUE(izleyici.sag_alt_altgr());
  ASSERT_TRUE(test::duzen_kur(x.gosterge(), {"us"}));
  ASSERT_TRUE(degisene_dek());
  EXPECT_EQ(izleyici.kod(), "en-us");
  EXPECT_FALSE(izleyici.sag_alt_altgr());
}

}  // namespace
}  // namespace kestrova


// Bildirim simgesi kendi Xvfb'sinde ve sınamanın tepsi yöneticisinde: yönetici yokken simge
// yaratılamaz; varken yerleşir ve resmini çizer; sağ tıklama menüyü açar, etkin öğe seçilir, devre
// dışı öğe seçilmez; üstünde beklenince ipucu çıkar; tıklama ve çift tıklama olayları. Menünün ve
// ipucunun resmi ciktilar/ altına yazılır. Kaydedicinin JSON'u da burada.
#include "kestrova/arayuz/bildirim_simgesi.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <thread>

#include "kestrova/arayuz/acilis_platform.hpp"
#include "kestrova/arayuz/bildirim_simgesi_kaydedici.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::SahteTepsiYoneticisi;
using test::XSunucusu;

// Drives the tray icon as a user would and checks what comes back. The X tests start a tray
// manager, create the icon, then move and click the mouse at screen positions through a separate X
// connection. Icon events and menu choices arrive through the global handlers and are collected in
// Gelenler under its mutex, while the tests poll until the expected state appears. The fixture
// must set the display and the handlers before an icon is created, and it removes the handlers
// afterwards. The last test needs no X server: an environment variable selects the recording icon,
// whose state and JSON file are compared.
RgbaResim duz_resim(RenkRgba r) {
  RgbaResim s{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) s.rgba.insert(s.rgba.end(), {r.r, r.g, r.b, r.a});
  return s;
}

// Tests rely on the order of this menu: index 1 is the separator, 2 the disabled "numara" and 3
// "kes". The colour matters too, as its red 0x2F and blue 0xEA are looked for on the screen.
SimgeKurulumu kurulum() {
  SimgeKurulumu k;
  k.kimlik = "kestrova";
  k.resim = duz_resim(RenkRgba{0x2F, 0x5B, 0xEA, 255});
  k.ipucu = "Kestrova · 123 456 789";
  k.menu = {MenuOgesi{"ac", "Kestrova'yı aç", true, false}, MenuOgesi::cizgi(),
            MenuOgesi{"numara", "Numara", false, false}, MenuOgesi{"kes", "Bağlantıyı kes", true, false}};
  return k;
}

// İşleyicilerden gelenler.
struct Gelenler {
  // Guards both lists. The handlers take it to append and the readers take it to look, so a test
  // can poll while events are still coming in.
  std::mutex kilit;
  std::vector<SimgeOlayi> olaylar;
  std::vector<std::string> secimler;
  // The handlers capture this, so they must be removed before the object is destroyed; TearDown
  // does that.
  void kur() {
    simge_isleyicilerini_kur({[this](const SimgeOlayi& o) {
                                std::lock_guard k(kilit);
                                olaylar.push_back(o);
                              },
                              [this](const std::string& s) {
                                std::lock_guard k(kilit);
                                secimler.push_back(s);
                              }});
  }
  // Returns a copy made under the lock, so the caller can examine it while further choices are
  // added.
  std::vector<std::string> secim_listesi() {
    std::lock_guard k(kilit);
    return secimler;
  }
  // Without a button, events of the type count whatever their button is. A press and its release
  // are separate Tik events, so one right click gives 2 for Tik with Sag.
  int say(SimgeOlayi::Tur t, std::optional<SimgeOlayi::Tus> tus = std::nullopt) {
    std::lock_guard k(kilit);
    int n = 0;
    for (const auto& o : olaylar)
      if (o.tur == t && (!tus || o.tus == *tus)) ++n;
    return n;
  }
};

class SimgeX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    // Must come before XOpenDisplay, which with a null name takes the display from the
    // environment.
    x.ortama_yaz();
    d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Sorgulanırken kapanan bir pencere (ipucu, menü) sınamayı bitirmesin.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    gelenler.kur();
  }
  // googletest also runs this after a skip in SetUp, when d is still null, hence the check. The
  // handlers go first because they point into gelenler.
  void TearDown() override {
    simge_isleyicilerini_kur({});
    if (d) XCloseDisplay(d);
  }

  std::vector<std::uint64_t> acilirlar() { return test::acilir_pencereler(d, "Kestrova"); }
  void tikla(int px, int py, unsigned t) { test::tikla(d, px, py, t); }

  // The click positions used in the tests, such as (10, 700) and (300, 500), have to lie inside
  // this screen size.
  XSunucusu x{"1024x768x24"};
  Display* d = nullptr;
  Gelenler gelenler;
};

// Çalışan ana pencereyi arayan yalnız "Kestrova" başlıklı ve sınıflı ana pencereyi bulur:
// bildirim simgesinin penceresinin kendi başlığı ve sınıfı vardır.
TEST_F(SimgeX, AnaPencereAramasiSimgeyiBulmaz) {
  // The manager must exist before the icon is created. Being declared first, it is also destroyed
  // after the icon.
  SahteTepsiYoneticisi yonetici;
  ASSERT_TRUE(yonetici.hazir());
  auto s = bildirim_simgesi_kur(kurulum());
  ASSERT_TRUE(s) << s.hata().mesaj;
  ASSERT_TRUE(test::bekle([&] { return yonetici.yerlesenler().size() == 1; }, 20s));
  // Simge penceresi kabın içinde, kendi başlığı ve sınıfıyla.
  const auto simge = static_cast<Window>(yonetici.yerlesenler()[0]);
  XClassHint sh{};
  // Xlib allocates both strings, which is why each is released with XFree below.
  ASSERT_TRUE(XGetClassHint(d, simge, &sh));
  EXPECT_STREQ(sh.res_class, "Kestrova bildirim simgesi");
  XFree(sh.res_name);
  XFree(sh.res_class);
  // The icon's class begins with "Kestrova" but is longer, so the search has to compare the whole
  // name.
  EXPECT_FALSE(test::sinifli_pencere(d, "Kestrova", false));
  EXPECT_FALSE(ana::platform::kestrova_penceresini_one_getir());
  // Ana pencere (başlığı ve sınıfı "Kestrova") varken o bulunur.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  XClassHint sinif;
  // A writable array, because the XClassHint fields are plain char pointers and cannot take a
  // string literal.
  char ad[] = "Kestrova";
  sinif.res_name = ad;
  sinif.res_class = ad;
  XSetClassHint(d, w, &sinif);
  XStoreName(d, w, "Kestrova");
  // The search does not use this connection, so the server must have processed the new window, its
  // class and its title before the search starts.
  XSync(d, False);
  EXPECT_TRUE(ana::platform::kestrova_penceresini_one_getir());
  XDestroyWindow(d, w);
  XSync(d, False);
}

TEST_F(SimgeX, YoneticiYoksaYaratilamaz) {
  auto s = bildirim_simgesi_kur(kurulum());
  ASSERT_FALSE(s);
  EXPECT_NE(s.hata().mesaj.find("bildirim alanı"), std::string::npos) << s.hata().mesaj;
}

TEST_F(SimgeX, YerlesirResminiCizerMenuVeIpucu) {
  SahteTepsiYoneticisi yonetici;
  ASSERT_TRUE(yonetici.hazir());
  auto s = bildirim_simgesi_kur(kurulum());
  ASSERT_TRUE(s) << s.hata().mesaj;
  ASSERT_TRUE(test::bekle([&] { return yonetici.yerlesenler().size() == 1; }));
  const int kx = yonetici.kap_x(), ky = yonetici.kap_y();
  ASSERT_TRUE(test::bekle([&] {
    // The centre pixel of the 32 by 32 icon is number 16 * 32 + 16 = 528, so its red byte is at
    // 2112 and its blue byte two further on.
    const CozulmusResim r = test::ekran_resmi(d, kx, ky, 32, 32);
    return r.rgba[(16 * 32 + 16) * 4] == 0x2F && r.rgba[(16 * 32 + 16) * 4 + 2] == 0xEA;
  }));
  // Yeni resim hemen çizilir.
  ASSERT_TRUE((*s)->resim_ayarla(duz_resim(RenkRgba{200, 10, 20, 255})));
  EXPECT_TRUE(test::bekle([&] { return test::ekran_resmi(d, kx, ky, 32, 32).rgba[(5 * 32 + 5) * 4] == 200; }));
  // A 16 by 16 picture is refused, although its buffer has the right length for that size.
  EXPECT_FALSE((*s)->resim_ayarla(RgbaResim{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)}));

  // Üstünde beklemek ipucunu açar; ayrılmak kapatır.
  test::fare_tasi(d, kx + 16, ky + 16);
  ASSERT_TRUE(test::bekle([&] { return acilirlar().size() == 1; }));
  EXPECT_GE(gelenler.say(SimgeOlayi::Tur::Giris), 1);
  {
    const test::PencereYeri ip = test::pencere_yeri(d, acilirlar()[0]);
    // Gives the tooltip time to be painted before its picture is saved.
    std::this_thread::sleep_for(100ms);
    test::ciktiya_yaz(test::ekran_resmi(d, ip.x, ip.y, ip.w, ip.h), "simge-ipucu.png");
    EXPECT_GT(ip.w, 100);
  }
  test::fare_tasi(d, 10, 700);
  ASSERT_TRUE(test::bekle([&] { return acilirlar().empty(); }));
  EXPECT_GE(gelenler.say(SimgeOlayi::Tur::Cikis), 1);

  // Sağ tıklama: bir basma, bir bırakma olayı ve menü.
  tikla(kx + 16, ky + 16, 3);
  ASSERT_TRUE(test::bekle([&] { return acilirlar().size() == 1; }));
  // One click gives two events, the press and the release.
  EXPECT_EQ(gelenler.say(SimgeOlayi::Tur::Tik, SimgeOlayi::Tus::Sag), 2);
  const test::PencereYeri mo = test::pencere_yeri(d, acilirlar()[0]);
  // Öğeler: 4 kenar payı; "aç" 4..30, ayırıcı 30..39, "Numara" 39..65, "kes" 65..91.
  (*s)->oge_metni_ayarla("numara", "Numara: 123 456 789");
  // 78 is the middle of the "kes" row, (65 + 91) / 2, so the saved picture shows that row with the
  // pointer on it.
  test::fare_tasi(d, mo.x + 40, mo.y + 78);
  std::this_thread::sleep_for(150ms);
  test::ciktiya_yaz(test::ekran_resmi(d, mo.x, mo.y, mo.w, mo.h), "simge-menu.png");
  // Devre dışı öğe seçilmez, menü açık kalır.
  tikla(mo.x + 40, mo.y + 52, 1);
  // Nothing is expected to happen, so there is no condition to poll for; a fixed wait leaves time
  // for a wrong choice to show up.
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(gelenler.secim_listesi().empty());
  EXPECT_EQ(acilirlar().size(), 1u);
  tikla(mo.x + 40, mo.y + 78, 1);
  ASSERT_TRUE(test::bekle([&] { return gelenler.secim_listesi().size() == 1; }));
  EXPECT_EQ(gelenler.secim_listesi()[0], "kes");
  EXPECT_TRUE(test::bekle([&] { return acilirlar().empty(); }));

  // Menü dışına tıklama menüyü kapatır, seçim yapmaz.
  tikla(kx + 16, ky + 16, 3);
  ASSERT_TRUE(test::bekle([&] { return acilirlar().size() == 1; }));
  tikla(300, 500, 1);
  EXPECT_TRUE(test::bekle([&] { return acilirlar().empty(); }));
  // Still the single "kes" from before, so closing the menu added no choice.
  EXPECT_EQ(gelenler.secim_listesi().size(), 1u);

  // Sol çift tıklama.
  const int once = gelenler.say(SimgeOlayi::Tur::CiftTik);
  tikla(kx + 16, ky + 16, 1);
  tikla(kx + 16, ky + 16, 1);
  EXPECT_TRUE(test::bekle([&] { return gelenler.say(SimgeOlayi::Tur::CiftTik) == once + 1; }));
}

TEST(SimgeKaydedici, DurumuVeDosyayiTutar) {
  test::GeciciDizin dizin;
  const auto dosya = dizin / "simge.json";
  // Must be set before the icon is created, since this makes bildirim_simgesi_kur return the
  // recorder; the dynamic_cast below confirms it.
  test::OrtamDegiskeni kayit("KESTROVA_SIMGE_KAYDI", dosya.string());
  auto s = bildirim_simgesi_kur(kurulum());
  ASSERT_TRUE(s);
  auto* k = dynamic_cast<KaydediciSimge*>(s->get());
  ASSERT_NE(k, nullptr);
  (*s)->oge_etkin_ayarla("kes", false);
  (*s)->oge_metni_ayarla("numara", "Numara: 111 222 333");
  (*s)->oge_metni_ayarla("yok", "x");
  ASSERT_TRUE((*s)->ipucu_ayarla("Kestrova · MUHASEBE-PC bağlı"));
  ASSERT_TRUE((*s)->resim_ayarla(duz_resim(RenkRgba{1, 2, 3, 4})));
  // The picture given at creation is not counted, just the later resim_ayarla call. The unknown id
  // "yok" above likewise left the menu at four entries, as the JSON shows.
  EXPECT_EQ(k->resim_sayisi(), 1u);
  EXPECT_EQ(k->menu()[3], (MenuOgesi{"kes", "Bağlantıyı kes", false, false}));
  EXPECT_EQ(k->menu()[2].metin, "Numara: 111 222 333");
  // The file is read after all the changes, so it must hold the latest state and not the one from
  // creation.
  auto metin = metin_dosyasi_oku(dosya);
  ASSERT_TRUE(metin);
  auto d = json_deger_oku(*metin);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bul("ipucu")->metin(), "Kestrova · MUHASEBE-PC bağlı");
  EXPECT_EQ(d->bul("resim")->metin().substr(0, 8), "01020304");
  // 32 * 32 pixels with 4 bytes each and 2 hex digits per byte make 8192 characters. The first
  // pixel 1, 2, 3, 4 therefore reads "01020304".
  EXPECT_EQ(d->bul("resim")->metin().size(), 32u * 32 * 8);
  const auto& menu = d->bul("menu")->liste();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_TRUE(menu[1].bul("ayirici")->mantiksal());
  EXPECT_FALSE(menu[3].bul("etkin")->mantiksal());
}

}  // namespace
}  // namespace kestrova

// Görüntüleyici penceresinin açılışı, kendi Xvfb sunucumuzda: pencere sistemi döngünün başında
// açılır, daha önce gönderilen olaylar kaybolmaz; pencereden önce okunan monitör bilgisi pencerenin
// kendi monitörüyle aynı ipucunu verir; ulaşılamayan bir X ekranı bildirilir.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kestrova/goruntuleyici/baglan_platform.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// X başlıkları en sonda: `None` gibi makroları başka başlıklarla çakışmasın.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
namespace go = goruntuleyici_olayi;

using test::bekle;

// Tool output ends in a line break, so it is removed before a name is compared or a window id is
// passed on as an argument. The empty check comes before back(), so an empty string returns
// unchanged.
std::string kirp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Opens a connection of its own for one 1×1 read, separate from the viewer's connection. The
// coordinates are relative to the root window, so callers add the window's position. A display
// that cannot be opened and an image that cannot be read both give nullopt, which a polling caller
// sees as "not equal yet".
std::optional<uint32_t> kok_pikseli(const std::string& gosterge, int x, int y) {
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return std::nullopt;
  std::optional<uint32_t> p;
  if (XImage* r = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
    // Keeps the low 24 bits, so the result compares directly with a colour such as 0x336699
    // whatever the upper bits hold.
    p = static_cast<uint32_t>(XGetPixel(r, 0, 0) & 0xFFFFFF);
    XDestroyImage(r);
  }
  XCloseDisplay(d);
  return p;
}

// Döngüyü en çok `sure` çalıştırır: takılırsa (bir olay hiç işlenmezse) sınama asılı kalmaz, döngü
// bir kapanış olayıyla durdurulur ve takılma bildirilir.
Bos sinirli_calistir(OlayDongusu& dongu, Goruntuleyici& g, OlayVekili vekil, bool& takildi,
                     std::chrono::seconds sure = 60s) {
  // Atomic because the calling thread writes it while the watcher thread polls it.
  std::atomic<bool> bitti{false};
  std::thread bekci([&] {
    // If the loop ends within the limit, the watcher leaves without touching takildi. Otherwise
    // takildi is set first and the closing event is sent next, which is what lets calistir return.
    if (bekle([&] { return bitti.load(); }, sure)) return;
    takildi = true;
    (void)olay_gonder(vekil, go::BaglantiBitti{"bekçi"});
  });
  Bos sonuc = dongu.calistir(g);
  // Set before join(): without it the watcher would keep waiting for the rest of the limit. The
  // join also lets the caller read the plain bool takildi without a race.
  bitti = true;
  bekci.join();
  return sonuc;
}

// Pencereden önce okunan monitör pencerenin açıldığı monitördür: ikisinden hesaplanan ipucu aynıdır.
// Döngüden önce gönderilen kapanış olayı, pencere sistemi açıldıktan sonra işlenir.
TEST(PencereAcilisi, OnceOkunanMonitorPencereninkiyleAyni) {
  struct Durum {
    const char* ekran;
    const char* kaynaklar;  // RESOURCE_MANAGER; boşsa yazılmaz
    MonitorBilgisi monitor;
    uint64_t ipucu;
  };
  // The expected hint has the width in the upper 32 bits and the height in the lower ones, both
  // divided by the scale. 144 dpi over the usual 96 gives 1.5, so 1600 / 1.5 = 1066.67 becomes
  // 1067 and 900 / 1.5 = 600. In both rows the height is then 110 less: 1080 gives 970 and 600
  // gives 490.
  const Durum durumlar[] = {
      {"1920x1080x24", "", {1920, 1080, 1.0}, (uint64_t{1920} << 32) | 970},
      {"1600x900x24", "Xft.dpi:\t144\n", {1600, 900, 1.5}, (uint64_t{1067} << 32) | 490},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ekran);
    test::XSunucusu x(d.ekran);
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    // DISPLAY has to name this row's server before pencere_on_bilgisi and the event loop look for
    // a screen.
    test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
    test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", std::nullopt);
    if (*d.kaynaklar) {
      ASSERT_TRUE(test::x_kaynaklarini_yaz(x.gosterge(), d.kaynaklar));
    }

    // Read before a loop or window exists. The scale depends on the resource written just above,
    // so the two steps cannot change places.
    const PencereOnBilgisi on = pencere_on_bilgisi();
    EXPECT_FALSE(on.ulasilamaz);
    ASSERT_TRUE(on.monitor);
    EXPECT_EQ(on.monitor->genislik, d.monitor.genislik);
    EXPECT_EQ(on.monitor->yukseklik, d.monitor.yukseklik);
    EXPECT_DOUBLE_EQ(on.monitor->olcek, d.monitor.olcek);
    EXPECT_EQ(boyut_ipucu_hesapla(*on.monitor), d.ipucu);

    auto dongu = olay_dongusu_kur();
    ASSERT_TRUE(dongu) << dongu.hata().zincir();
    OlayVekili vekil = (*dongu)->vekil();
    // Clears the value left by the previous row, so the check at the end sees a hint stored during
    // this run.
    goruntu_boyutu_ipucu().store(0);
    Goruntuleyici g = goruntuleyici_kur("x", "tr-q", {}, {}, nullptr);
    // olay_gonder returns a value on failure, so an empty result means the event was accepted
    // although the loop is not running yet.
    ASSERT_FALSE(olay_gonder(vekil, go::BaglantiBitti{"erken"}).has_value());
    bool takildi = false;
    testing::internal::CaptureStderr();
    const Bos sonuc = sinirli_calistir(**dongu, g, vekil, takildi);
    // The capture ends before the first ASSERT. An early return with it still open would break the
    // next CaptureStderr.
    const std::string hata = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
    EXPECT_FALSE(takildi) << "döngüden önce gönderilen olay işlenmedi";
    EXPECT_EQ(hata, "Bağlantı bitti: erken\n");
    EXPECT_EQ(goruntu_boyutu_ipucu().load(), d.ipucu) << "pencerenin monitörü başka bir ipucu verdi";
  }
}

// Pencere sistemi açılmadan gönderilen bağlantı ve resim olayları kaybolmaz: pencere açılınca başlık
// ve resim onlardan gelir.
TEST(PencereAcilisi, PenceredenOnceGelenOlaylarUygulanir) {
  test::XSunucusu x("1920x1080x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", std::nullopt);
  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();
  Goruntuleyici g = goruntuleyici_kur("123456789", "tr-q", {}, {}, nullptr);
  ASSERT_FALSE(olay_gonder(vekil, go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", 123456789, false}).has_value());
  // 1280 × 720 resim 1280 × 760 pencerede bire bir, 40 piksellik çubuğun altında.
  ASSERT_FALSE(olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(1280 * 720, 0x336699), 1280, 720}})
                   .has_value());

  // Both are written by the betik thread and read after its join, so they need no lock.
  std::string baslik;
  bool resim_goruldu = false;
  // calistir blocks the test's own thread, so the window is examined from a second one. The
  // closing event is sent on all paths, even when no window is found, and so the loop ends.
  std::thread betik([&] {
    std::string kimlik;
    if (bekle([&] {
          auto r = test::komut_calistir({"xdotool", "search", "--name", "^Kestrova"});
          // The search may print several ids, one per line, and the first is taken: "12\n34\n"
          // gives "12".
          kimlik = kirp(r.cikti.substr(0, r.cikti.find('\n')));
          return r.durum == 0 && !kimlik.empty();
        })) {
      const std::string beklenen = "Kestrova — Muhasebe-PC · 123 456 789";
      // The title can change after the window appears, so it is polled. The last one read stays in
      // baslik for the failure message.
      bekle([&] {
        baslik = kirp(test::komut_calistir({"xdotool", "getwindowname", kimlik}).cikti);
        return baslik.rfind(beklenen, 0) == 0;
      });
      int px = 0, py = 0;
      auto r = test::komut_calistir({"xdotool", "getwindowgeometry", kimlik});
      const auto k = r.cikti.find("Position: ");
      if (k != std::string::npos && std::sscanf(r.cikti.c_str() + k, "Position: %d,%d", &px, &py) == 2) {
        // The middle of the picture: 640 is half of 1280, 360 is half of 720, and 40 skips the bar
        // above it. If the position could not be parsed, resim_goruldu stays false and the test
        // fails.
        resim_goruldu = bekle([&] { return kok_pikseli(x.gosterge(), px + 640, py + 40 + 360) == 0x336699u; });
      }
    }
    (void)olay_gonder(vekil, go::BaglantiBitti{"bitti"});
  });
  bool takildi = false;
  testing::internal::CaptureStderr();
  // Longer than the default 60 s, because the script makes several waits in a row before it sends
  // the closing event.
  const Bos sonuc = sinirli_calistir(**dongu, g, vekil, takildi, 120s);
  (void)testing::internal::GetCapturedStderr();
  // Joined before the ASSERT below: returning from the test with a joinable thread would call
  // std::terminate.
  betik.join();
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  EXPECT_FALSE(takildi);
  EXPECT_EQ(baslik.rfind("Kestrova — Muhasebe-PC · 123 456 789", 0), 0u) << baslik;
  EXPECT_TRUE(resim_goruldu) << "pencereden önce gelen resim çizilmedi";
}

// Ulaşılamayan bir X ekranı pencere sistemi açılmadan bildirilir.
TEST(PencereAcilisi, UlasilamayanEkran) {
  test::OrtamDegiskeni ekran("DISPLAY", ":59999");
  // Removed so that a driver name inherited from the environment cannot influence the result.
  test::OrtamDegiskeni surucu("SDL_VIDEODRIVER", std::nullopt);
  const PencereOnBilgisi on = pencere_on_bilgisi();
  EXPECT_TRUE(on.ulasilamaz);
  EXPECT_FALSE(on.monitor);
}

}  // namespace
}  // namespace kestrova

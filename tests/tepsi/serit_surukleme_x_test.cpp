// Şeridin sürüklenişi gerçek süreçlerle, kendi Xvfb'sinde, pencere yöneticisiz ve bir pencere
// yöneticisiyle (evilwm; betikler/kur.sh kurar): `kestrova tepsi` sahte hostun kanalından `bagli`
// alınca üst kenarda şerit açar; xdotool'un tek komutta bastığı, yürüttüğü ve bıraktığı her
// sürükleme şeridi imlecin yürüdüğü kadar taşır ve kaydedilen yer (serit-konum.txt, çalışma
// alanının boş genişliğindeki oran) şeridin bırakıldığı yerdir.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/tepsi/tepsi_modeli.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

const char* const BAGLI_DURUM =
    R"({"tur":"Durum","numara":123456789,"ad":"vm","ip":null,"port":7070,"guvenlik_kodu":"AB12","gecici":"abc234",)"
    R"("kalici_var":false,"internet":null,"takma":null,"sinama":false,"bagli":["MUHASEBE-PC",111222333],"aktarim":null,)"
    R"("ayarlar":{"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":true,"pano":true,)"
    R"("dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})";

constexpr int EKRAN_G = 1280, EKRAN_Y = 800;

// Kökün alt yapı yönlendirmesini bir istemci (pencere yöneticisi) seçmiş mi. Kökün bütün
// istemcilerinin seçtiği olaylardan okunur: seçmeyi deneyerek sınamak, tam o anda açılan pencere
// yöneticisinin seçimini reddettirip onu kapatabilirdi.
bool pencere_yoneticisi_var(Display* d) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &a)) return false;
  return (a.all_event_masks & SubstructureRedirectMask) != 0;
}

class SeritSurukleme : public ::testing::TestWithParam<bool> {};

TEST_P(SeritSurukleme, HerSuruklemeTasirVeYeriKaydeder) {
  const bool pencere_yoneticisi = GetParam();
  test::XSunucusu x{std::to_string(EKRAN_G) + "x" + std::to_string(EKRAN_Y) + "x24"};
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();  // xdotool bu sunucuya
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  test::GeciciDizin dizin;
  std::unique_ptr<test::CalisanProgram> wm;
  if (pencere_yoneticisi) {
    if (test::komut_calistir({"sh", "-c", "command -v evilwm"}).durum != 0) GTEST_SKIP() << "evilwm yok (betikler/kur.sh)";
    // Xvfb'nin yerleşik yazı tipi: evilwm kendi öntanımlısını bulamazsa açılmaz.
    wm = std::make_unique<test::CalisanProgram>("evilwm", std::vector<std::string>{"-fn", "fixed"},
                                                std::vector<std::string>{"DISPLAY=" + x.gosterge()});
    ASSERT_TRUE(test::bekle([&] { return pencere_yoneticisi_var(d); }, 20s)) << wm->hata();
  }
  std::filesystem::create_directories(dizin / "boru");
  ::chmod((dizin / "boru").c_str(), 0755);
  const auto fifo = dizin / "denetim";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::CalisanProgram host("python3", {std::string(KESTROVA_KAYNAK_DIZINI) + "/tests/tepsi/sahte_host.py",
                                        (dizin / "boru" / "Kestrova-1").string(), fifo.string(), BAGLI_DURUM});
  ASSERT_TRUE(host.satiri_bekle("hazir", 20s)) << host.hata();
  const int denetim = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(denetim, 0);
  test::CalisanProgram tepsi(test::program_yolu(), {"tepsi"},
                             {"DISPLAY=" + x.gosterge(), "LOCALAPPDATA=" + (dizin / "veri").string(),
                              "HOME=" + (dizin / "ev").string(), "KESTROVA_ORTAK=" + (dizin / "ortak").string(),
                              "KESTROVA_BORU_KLASORU=" + (dizin / "boru").string(), "KESTROVA_OTURUM_KULLANICISI=root"});
  std::optional<std::uint64_t> w;
  test::PencereYeri y;
  auto yer = [&] {
    return (w = test::agactaki_sinifli_pencere(d, "Kestrova tepsi")).has_value() && (y = test::pencere_yeri(d, *w)).gorunur &&
           y.h == 46 && y.y == 0;
  };
  ASSERT_TRUE(test::bekle(yer, 30s)) << (w ? "" : "pencere yok ") << y.x << "," << y.y << " " << y.w << "x" << y.h << " " << y.gorunur << "\n" << tepsi.hata();
  // Açılışta şerit ortadadır (kayıtlı yer yok).
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(yer());
  EXPECT_NEAR(y.x, (EKRAN_G - y.w) / 2, 2);
  const auto konum_dosyasi = dizin / "veri" / "Kestrova" / "serit-konum.txt";

  // Sola, sağa, sola: her biri tek bir xdotool komutunda bas-yürü-bırak. Tutulan yer şeridin sol
  // ucuna yakın (düğmelerin uzağında).
  for (const int yol : {-300, 420, -170, 60, -500, 250, 90}) {
    ASSERT_TRUE(yer());
    const test::PencereYeri once = y;
    const int tx = once.x + 12, ty = once.y + once.h / 2;
    const int beklenen = std::clamp(once.x + yol, 0, EKRAN_G - once.w);
    const auto r = test::komut_calistir({"xdotool", "mousemove", std::to_string(tx), std::to_string(ty), "mousedown", "1",
                                         "mousemove", std::to_string(tx + yol / 2), std::to_string(ty), "mousemove",
                                         std::to_string(tx + yol), std::to_string(ty), "mouseup", "1"});
    ASSERT_EQ(r.durum, 0);
    EXPECT_TRUE(test::bekle([&] { return yer() && std::abs(y.x - beklenen) <= 1; }, 5s))
        << "yol " << yol << ": " << once.x << " → " << y.x << " (beklenen " << beklenen << ")";
    // Kaydedilen oran bırakılan yerin oranıdır.
    const float oran = static_cast<float>(beklenen) / static_cast<float>(EKRAN_G - once.w);
    EXPECT_TRUE(test::bekle(
        [&] {
          auto m = metin_dosyasi_oku(konum_dosyasi);
          return m && std::fabs(konum_coz(*m) - oran) < 0.003f;
        },
        5s))
        << "yol " << yol << ": " << metin_dosyasi_oku(konum_dosyasi).deger_yoksa("<yok>") << " (beklenen " << oran << ")\n"
        << tepsi.hata();
    std::this_thread::sleep_for(200ms);
  }
  test::ciktiya_yaz(test::pencere_resmi(d, *w), pencere_yoneticisi ? "serit-surukleme-wm.png" : "serit-surukleme.png");
  ::close(denetim);
  XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(, SeritSurukleme, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("PencereYoneticisiyle") : std::string("PencereYoneticisiz"); });

}  // namespace
}  // namespace kestrova

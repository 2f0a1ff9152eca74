// Standart bir sistem tepsisi (trayer, XEMBED ile gömer; betikler/kur.sh kurar) kendi Xvfb'sinde:
// `kestrova tepsi`nin simgesi, sahte hostun kanalına bağlanınca tepsiye gömülür ve tepsi onu simge
// boyunda gösterir (boyut ipuçları olmadan 1 piksel genişliğinde gömülürdü). Tepsi bölgesinin
// resmi alınır, simgenin mavisi sayılır. Sistem tepsisi tepsi sürecinden sonra başlarsa da simge
// ona yerleşir.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

const char* const STANDART_ILK_DURUM =
    R"({"tur":"Durum","numara":123456789,"ad":"vm","ip":null,"port":7070,"guvenlik_kodu":"AB12","gecici":"abc234",)"
    R"("kalici_var":false,"internet":null,"takma":null,"sinama":false,"bagli":null,"aktarim":null,)"
    R"("ayarlar":{"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":true,"pano":true,)"
    R"("dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})";

constexpr int TEPSI_GENISLIGI = 200, TEPSI_YUKSEKLIGI = 32;

// Resimdeki simge mavisine (#2f5bea çevresi) yakın piksellerin sayısı.
int mavi_piksel(const CozulmusResim& r) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < r.rgba.size(); i += 4) {
    const int R = r.rgba[i], G = r.rgba[i + 1], B = r.rgba[i + 2];
    if (B > 170 && R < 110 && G < 140 && B - R > 90) ++n;
  }
  return n;
}

// Kendi Xvfb'si, sahte hostun kanalı ve `kestrova tepsi`; sistem tepsisi (trayer ya da sınamaların
// yöneticisi) sınamanın istediği anda başlar.
class StandartTepsi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    d = XOpenDisplay(x.gosterge().c_str());
    ASSERT_NE(d, nullptr);
    // Ağaç gezilirken kapanan bir pencerenin (tepsinin geçici pencereleri) BadWindow hatası sınama
    // sürecini bitirmesin: çağrı yalnız başarısız döner.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::filesystem::create_directories(dizin / "boru");
    ::chmod((dizin / "boru").c_str(), 0755);
    const auto fifo = dizin / "denetim";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    host = std::make_unique<test::CalisanProgram>(
        "python3", std::vector<std::string>{std::string(KESTROVA_KAYNAK_DIZINI) + "/tests/tepsi/sahte_host.py",
                                            (dizin / "boru" / "Kestrova-1").string(), fifo.string(),
                                            STANDART_ILK_DURUM});
    ASSERT_TRUE(host->satiri_bekle("hazir", 20s)) << host->hata();
    denetim = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(denetim, 0);
  }
  void TearDown() override {
    if (denetim >= 0) ::close(denetim);
    if (d) XCloseDisplay(d);
  }
  bool trayer_var() const { return test::komut_calistir({"sh", "-c", "command -v trayer"}).durum == 0; }
  // Sağ üst köşede 200 × 32'lik trayer; seçimini alana dek beklenir.
  void trayer_baslat() {
    tepsi_sunucusu = std::make_unique<test::CalisanProgram>(
        "trayer",
        std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                 std::to_string(TEPSI_GENISLIGI), "--heighttype", "pixel", "--height",
                                 std::to_string(TEPSI_YUKSEKLIGI), "--transparent", "false", "--SetDockType",
                                 "false", "--expand", "false"},
        std::vector<std::string>{"DISPLAY=" + x.gosterge(), "HOME=" + (dizin / "ev").string()});
    const Atom secim = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(test::bekle([&] { return XGetSelectionOwner(d, secim) != None; }, 20s)) << tepsi_sunucusu->hata();
  }
  void tepsiyi_baslat() {
    tepsi = std::make_unique<test::CalisanProgram>(
        test::program_yolu(), std::vector<std::string>{"tepsi"},
        std::vector<std::string>{"DISPLAY=" + x.gosterge(), "LOCALAPPDATA=" + (dizin / "veri").string(),
                                 "HOME=" + (dizin / "ev").string(), "KESTROVA_ORTAK=" + (dizin / "ortak").string(),
                                 "KESTROVA_BORU_KLASORU=" + (dizin / "boru").string(),
                                 "KESTROVA_OTURUM_KULLANICISI=root"});
  }
  // Simgenin penceresi; `gomulu` ise yalnız bir tepsiye gömülmüş (kökün çocuğu değil), görünen ve
  // en az 16 × 16 olanı.
  std::optional<::Window> simge_penceresi(bool gomulu, XWindowAttributes& oz) {
    const auto s = test::agactaki_sinifli_pencere(d, "Kestrova bildirim simgesi");
    if (!s) return std::nullopt;
    const auto simge = static_cast<::Window>(*s);
    if (!XGetWindowAttributes(d, simge, &oz)) return std::nullopt;
    if (!gomulu) return simge;
    ::Window kok = 0, ust = 0, *c = nullptr;
    unsigned n = 0;
    XQueryTree(d, simge, &kok, &ust, &c, &n);
    if (c) XFree(c);
    if (ust == kok || oz.map_state != IsViewable || oz.width < 16 || oz.height < 16) return std::nullopt;
    return simge;
  }
  // Tepsi kendini kanalda tanıttı (penceresini kurmaya başladı).
  bool tanitildi() {
    return host->bekle(
        [&] {
          for (const auto& s : host->satirlar())
            if (s == R"(istemci: {"tur":"Tepsi"})") return true;
          return false;
        },
        30s);
  }
  // Simge trayer'a gömülür, trayer onu simge boyunda gösterir: tepsi bölgesinin mavisi bir sütundan
  // çok daha geniştir.
  void trayerda_gorunur(int once, const std::string& resim) {
    XWindowAttributes oz{};
    ASSERT_TRUE(test::bekle([&] { return simge_penceresi(true, oz).has_value(); }, 30s))
        << oz.width << "x" << oz.height << "\n" << tepsi->hata();
    EXPECT_LE(oz.width, TEPSI_YUKSEKLIGI * 2);
    CozulmusResim r;
    int sonra = 0;
    EXPECT_TRUE(test::bekle(
        [&] {
          r = test::ekran_resmi(d, BOLGE_X, 0, TEPSI_GENISLIGI, TEPSI_YUKSEKLIGI);
          sonra = mavi_piksel(r);
          return sonra - once >= 60;
        },
        10s))
        << once << " → " << sonra;
    test::ciktiya_yaz(r, resim);
  }

  static constexpr int BOLGE_X = 800 - TEPSI_GENISLIGI;
  test::XSunucusu x{"800x600x24"};
  Display* d = nullptr;
  test::GeciciDizin dizin;
  int denetim = -1;
  std::unique_ptr<test::CalisanProgram> host;
  std::unique_ptr<test::CalisanProgram> tepsi_sunucusu;
  std::unique_ptr<test::CalisanProgram> tepsi;
};

TEST_F(StandartTepsi, SimgeTepsininSimgeBoyundaGosterilir) {
  if (!trayer_var()) GTEST_SKIP() << "trayer yok (betikler/kur.sh)";
  trayer_baslat();
  std::this_thread::sleep_for(500ms);
  const int once = mavi_piksel(test::ekran_resmi(d, BOLGE_X, 0, TEPSI_GENISLIGI, TEPSI_YUKSEKLIGI));
  tepsiyi_baslat();
  trayerda_gorunur(once, "standart-tepsi.png");
}

// Oturumun paneli tepsiden sonra başlar: tepsi süreci sistem tepsisini bekler ve belirince
// (MANAGER duyurusu) simgesi oraya yerleşir; tepsi yeniden başlatılmaz.
TEST_F(StandartTepsi, SonradanBaslayanTepsiyeYerlesir) {
  if (!trayer_var()) GTEST_SKIP() << "trayer yok (betikler/kur.sh)";
  tepsiyi_baslat();
  ASSERT_TRUE(tanitildi()) << tepsi->hata();
  XWindowAttributes oz{};
  ASSERT_TRUE(test::bekle([&] { return simge_penceresi(false, oz).has_value(); }, 30s)) << tepsi->hata();
  const int once = mavi_piksel(test::ekran_resmi(d, BOLGE_X, 0, TEPSI_GENISLIGI, TEPSI_YUKSEKLIGI));
  const pid_t tepsi_sureci = tepsi->pid();
  trayer_baslat();
  trayerda_gorunur(once, "sonradan-baslayan-tepsi.png");
  EXPECT_EQ(tepsi->pid(), tepsi_sureci);
  EXPECT_EQ(::kill(tepsi_sureci, 0), 0);
}

// Sınamaların yöneticisiyle de: yönetici tepsi süreci çalışırken iki kez başlar (ikincisi önceki
// gidince), simge her birine yerleşir.
TEST_F(StandartTepsi, HerYeniYoneticiyeYerlesir) {
  tepsiyi_baslat();
  ASSERT_TRUE(tanitildi()) << tepsi->hata();
  XWindowAttributes oz{};
  ASSERT_TRUE(test::bekle([&] { return simge_penceresi(false, oz).has_value(); }, 30s)) << tepsi->hata();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    test::SahteTepsiYoneticisi yonetici(x.gosterge());
    ASSERT_TRUE(yonetici.hazir());
    EXPECT_TRUE(test::bekle([&] { return !yonetici.yerlesenler().empty(); }, 20s)) << tepsi->hata();
  }
}

}  // namespace
}  // namespace kestrova

// Ana pencere gerçek süreçlerle, Xvfb'de: ilk pencerenin resmi, ikinci açılışın hedefi bırakıp ilk
// pencereyi (aynı başlıklı başka bir pencereyi değil) öne getirmesi; hizmet kipinde hizmetin
// hostunun numarasının aynası ve kapanışta tepsinin başlatılması.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

std::string dosya_metni(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

class AnaPencereX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.hazir());
    x_.ortama_yaz();
    d_ = XOpenDisplay(x_.gosterge().c_str());
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  kestrova::test::XSunucusu x_{"1400x900x24"};
  kestrova::test::VeriOrtami veri_;
  kestrova::test::GeciciDizin dizin_;
  kestrova::test::OrtamDegiskeni boru_{"KESTROVA_BORU_KLASORU", (dizin_ / "boru").string()};
  kestrova::test::OrtamDegiskeni calisma_{"XDG_RUNTIME_DIR", (dizin_ / "calisma").string()};
  kestrova::test::OrtamDegiskeni ornek_{"KESTROVA_ORNEK", std::nullopt};
  kestrova::test::OrtamDegiskeni kesif_{"KESTROVA_KESIF_DINLEME", "127.0.0.1:0"};
  // Pencereler ad alanı dışında yerel ağı taramaz.
  kestrova::test::OrtamDegiskeni yerel_yok_{"KESTROVA_YEREL_YOK", "1"};
  Display* d_ = nullptr;
};

TEST_F(AnaPencereX, IkinciAcilisHedefiBirakirIlkPencereyiOneGetirir) {
  std::filesystem::create_directories(dizin_ / "calisma");
  ::chmod((dizin_ / "calisma").c_str(), 0700);
  // Aynı başlıklı, başka sınıftan bir pencere (tepsinin şeridi gibi) önce açılır.
  ::Window tuzak = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 200, 40, 0, 0, 0);
  XStoreName(d_, tuzak, "Kestrova");
  XClassHint sinif{const_cast<char*>("Kestrova"), const_cast<char*>("Kestrova tepsi")};
  XSetClassHint(d_, tuzak, &sinif);
  XMapRaised(d_, tuzak);
  XSync(d_, False);

  const auto resim = dizin_ / "ilk.png";
  kestrova::test::CalisanProgram ilk(kestrova::test::program_yolu(), {"--sunucu-yok", "--sentetik", "--port", "0"},
                                     {"KESTROVA_ARAYUZ_KAYDET=" + resim.string()});
  std::optional<std::uint64_t> w;
  ASSERT_TRUE(kestrova::test::bekle([&] { return (w = kestrova::test::sinifli_pencere(d_, "Kestrova")).has_value(); }, 60s))
      << ilk.hata();
  const auto yer = kestrova::test::pencere_yeri(d_, *w);
  EXPECT_EQ(yer.w, 1200);
  EXPECT_EQ(yer.h, 760);
  ASSERT_TRUE(kestrova::test::bekle([&] { return std::filesystem::exists(resim); }, 60s));

  // Odak tuzakta; ikinci açılış ilk pencereyi etkinleştirir.
  XSetInputFocus(d_, tuzak, RevertToParent, CurrentTime);
  XSync(d_, False);
  const auto ikinci = kestrova::test::program_calistir(kestrova::test::program_yolu(), {"--hedef", "ofis@firma", "--sunucu-yok"});
  EXPECT_EQ(ikinci.kod, 0) << ikinci.hata;
  EXPECT_EQ(dosya_metni(veri_klasoru() / "acilis-hedefi.txt"), "ofis@firma");
  ::Window odak = 0;
  int geri = 0;
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        XGetInputFocus(d_, &odak, &geri);
        return odak == *w;
      },
      20s));
  EXPECT_EQ(odak, *w);
  // Hedefsiz ikinci açılış dosya yazmaz ama pencereyi yine öne getirir.
  std::filesystem::remove(veri_klasoru() / "acilis-hedefi.txt");
  XSetInputFocus(d_, tuzak, RevertToParent, CurrentTime);
  XSync(d_, False);
  EXPECT_EQ(kestrova::test::program_calistir(kestrova::test::program_yolu(), {"--sunucu-yok"}).kod, 0);
  EXPECT_FALSE(std::filesystem::exists(veri_klasoru() / "acilis-hedefi.txt"));
  XGetInputFocus(d_, &odak, &geri);
  EXPECT_EQ(odak, *w);
  ilk.sonlandir();
}

// Hizmet kipi: kökün başlattığı hizmet hostu kanalda; pencerenin durumu kanal aynasını izler.
TEST_F(AnaPencereX, HizmetKipindeNumaraAynasiVeTepsi) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  constexpr std::uint32_t OTURUM = 5;
  kestrova::test::OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::to_string(OTURUM)};
  kestrova::test::OrtamDegiskeni olay{"KESTROVA_OLAY_ONEKI", fmt::format("sinama-ana-{}-", ::getpid())};
  kestrova::test::CalisanProgram host(kestrova::test::program_yolu(),
                                      {"host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
  UygulamaCevresi c = varsayilan_cevre();
  c.dis = std::make_shared<test::SahteDisIslemler>();
  c.hizmet_kurulu_mu = [] { return true; };
  c.hizmet_bu_oturumda_mi = [] { return true; };
  c.boru_deneme_araligi = 500ms;
  c.boru_ek_deneme = 120;  // host açılana dek
  c.ag_gorevleri = false;
  // Tepsiyi başlatan program: argümanlarını bir dosyaya yazan küçük bir betik.
  const auto betik = dizin_ / "tepsi.sh";
  const auto iz = dizin_ / "baslatildi.txt";
  {
    std::ofstream f(betik);
    f << "#!/bin/sh\necho \"$@\" > " << iz.string() << "\n";
  }
  ::chmod(betik.c_str(), 0755);
  c.program = betik;
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(u) << u.hata().mesaj;
  ASSERT_TRUE((*u)->host_durumu) << (*u)->host_hatasi.value_or("");
  ASSERT_TRUE((*u)->boru_uzerinden());
  // Açılışta tepsi yoktu: başlatıldı.
  // Sahte tepsi izini yazıp bitirene dek (dosya yazılmadan önce boş görünebilir).
  EXPECT_TRUE(kestrova::test::bekle([&] { return dosya_metni(iz) == "tepsi\n"; }, 20s)) << dosya_metni(iz);
  std::filesystem::remove(iz);
  // Numara hostunkidir.
  std::uint32_t numara = 0;
  // Hizmetin hostu çıktısını host.log'a yazar.
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        const std::string gunluk = dosya_metni(hizmet_veri_klasoru() / "host.log");
        const auto k = gunluk.find("Numara : ");
        if (k == std::string::npos) return false;
        numara = numara_coz(gunluk.substr(k + 9, gunluk.find('\n', k) - k - 9)).value_or(0);
        return true;
      },
      20s));
  host_durumunu_al(**u, std::chrono::steady_clock::now());
  EXPECT_EQ((*u)->kendi_numarasi, (*u)->host_durumu->numara->load());
  EXPECT_NE(numara, 0u);
  EXPECT_EQ((*u)->kendi_numarasi, numara);
  // Kapanış: tepsi çalışmıyorsa başlatılır, çalışıyorsa bir şey başlatılmaz.
  EXPECT_EQ(kapatma_karari(**u), KapatmaKarari::TepsiyiBaslatKapat);
  {
    auto kilit = DosyaKilidi::dene(veri_klasoru() / fmt::format("KestrovaTepsi-{}.kilit", OTURUM));
    ASSERT_TRUE(kilit);
    tepsi_yoksa_baslat((*u)->cevre.program);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(std::filesystem::exists(iz));
  }
  tepsi_yoksa_baslat((*u)->cevre.program);
  // Sahte tepsi izini yazıp bitirene dek (dosya yazılmadan önce boş görünebilir).
  EXPECT_TRUE(kestrova::test::bekle([&] { return dosya_metni(iz) == "tepsi\n"; }, 20s)) << dosya_metni(iz);
  u->reset();
  host.sonlandir();
}

}  // namespace
}  // namespace kestrova::ana

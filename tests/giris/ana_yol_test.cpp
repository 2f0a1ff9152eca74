// Programın ana yolu, kullanıcının kullandığı gibi ayrı süreçlerle: `kestrova host --sentetik` bir
// sinyal sunucusuna kaydolur; `kestrova sina` ona adresiyle ve sunucunun verdiği numarayla bağlanıp
// gelen resmi dosyaya yazar, resim hostun sentetik kaynağıdır; host bağlanma ve bitiş satırlarını
// yazar. Xvfb'de `kestrova baglan` penceresi hostun resmini gösterir (ekran görüntüsünün ortası).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fmt/core.h>

#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t VERILEN = 555000222;
constexpr std::uint32_t GENISLIK = 1280, YUKSEKLIK = 720;

// Sentetik kaynağın arka planı (x, y) noktasında: kırmızı sabit, mavi sütunla, yeşil satırla artar;
// üstünde kare kare yer değiştiren beyaz bir kare vardır.
struct Renk {
  int r, g, b;
};
Renk kaynak_rengi(std::uint32_t x, std::uint32_t y) {
  return {90, static_cast<int>(y * 255 / YUKSEKLIK), static_cast<int>(x * 255 / GENISLIK)};
}
bool yakin(Renk a, std::uint32_t p, int tolerans) {
  return std::abs(a.r - static_cast<int>((p >> 16) & 0xff)) <= tolerans &&
         std::abs(a.g - static_cast<int>((p >> 8) & 0xff)) <= tolerans &&
         std::abs(a.b - static_cast<int>(p & 0xff)) <= tolerans;
}

// Görüntüleyici sürecinin kendi klasörleri.
std::vector<std::string> izleyici_ortami(const fs::path& kok, std::optional<std::string> ekran) {
  for (const char* alt : {"ev", "yerel", "calisma"}) fs::create_directories(kok / alt);
  return {"HOME=" + (kok / "ev").string(), "LOCALAPPDATA=" + (kok / "yerel").string(),
          "XDG_RUNTIME_DIR=" + (kok / "calisma").string(), "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USERPROFILE",
          "KESTROVA_SUNUCU", "SUDO_UID", "PKEXEC_UID", "SDL_VIDEODRIVER",
          ekran ? "DISPLAY=" + *ekran : std::string("DISPLAY")};
}

std::size_t sayisi(const std::vector<std::string>& satirlar, std::string_view onek) {
  return static_cast<std::size_t>(
      std::count_if(satirlar.begin(), satirlar.end(), [&](const std::string& s) { return s.starts_with(onek); }));
}

TEST(AnaYol, SinaAdresleVeNumaraylaSentetikResmiAlir) {
  test::GeciciDizin dizin;
  test::SinyalSunucusuAyari ayar;
  ayar.numara_ver = [](const AcikAnahtar&) { return VERILEN; };
  test::SinyalSunucusu sunucu(ayar);
  test::AyriHost host(dizin.yol() / "host", std::nullopt, sunucu.adres());
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  ASSERT_TRUE(host.program().bekle([&] { return sunucu.kayitli_mi(VERILEN); })) << host.gunluk();

  const std::vector<std::string> hedefler = {fmt::format("127.0.0.1:{}", host.kapi()), std::to_string(VERILEN)};
  for (std::size_t i = 0; i < hedefler.size(); ++i) {
    SCOPED_TRACE(hedefler[i]);
    const auto resim_yolu = dizin.yol() / fmt::format("resim-{}.ppm", i);
    const auto sina = test::program_calistir(
        test::program_yolu(),
        {"sina", hedefler[i], "--sifre", host.son_sifre(), "--betik", "yok", "--cikti", resim_yolu.string(), "--sunucu",
         sunucu.adres()},
        izleyici_ortami(dizin.yol() / "izleyici", std::nullopt));
    ASSERT_EQ(sina.kod, 0) << sina.cikti << sina.hata << host.gunluk();
    const auto resim = test::ppm_oku(resim_yolu);
    ASSERT_TRUE(resim.has_value());
    ASSERT_EQ(resim->genislik, GENISLIK);
    ASSERT_EQ(resim->yukseklik, YUKSEKLIK);
    // Beyaz kare dışındaki her nokta kaynağın arka planıdır (kayıplı kodlamanın payıyla).
    std::size_t tutan = 0;
    for (std::uint32_t y = 0; y < YUKSEKLIK; ++y)
      for (std::uint32_t x = 0; x < GENISLIK; ++x)
        if (yakin(kaynak_rengi(x, y), resim->pikseller[std::size_t{y} * GENISLIK + x], 24)) ++tutan;
    EXPECT_GE(tutan, std::size_t{GENISLIK} * YUKSEKLIK * 95 / 100) << resim_yolu;
    // Host bağlanmayı ve bitişi söyler.
    EXPECT_TRUE(host.program().bekle([&] {
      const auto& s = host.program().satirlar();
      return sayisi(s, "Bağlandı: ") > i && sayisi(s, "Bağlantı bitti") > i && sayisi(s, "Yeni şifre: ") > i;
    })) << host.gunluk();
  }
  EXPECT_GE(sunucu.gozlem().bul, 1u);
}

// X ekranının bir dikdörtgeni 0x00RRGGBB olarak.
std::vector<std::uint32_t> ekran_goruntusu(Display* d, int x, int y, unsigned w, unsigned h) {
  std::vector<std::uint32_t> v;
  XImage* r = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!r) return v;
  v.reserve(std::size_t{w} * h);
  for (unsigned j = 0; j < h; ++j)
    for (unsigned i = 0; i < w; ++i) v.push_back(static_cast<std::uint32_t>(XGetPixel(r, static_cast<int>(i), static_cast<int>(j))) & 0xffffff);
  XDestroyImage(r);
  return v;
}

TEST(AnaYol, BaglanPenceresiHostunResminiGosterir) {
  test::XSunucusu x("1600x900x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();  // xdotool bu ekrana baksın
  test::GeciciDizin dizin;
  test::AyriHost host(dizin.yol() / "host");
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  test::CalisanProgram baglan(test::program_yolu(),
                              {"baglan", fmt::format("127.0.0.1:{}", host.kapi()), "--sifre", host.sifre()},
                              izleyici_ortami(dizin.yol() / "izleyici", x.gosterge()));
  ASSERT_TRUE(host.program().bekle([&] { return sayisi(host.program().satirlar(), "Bağlandı: ") > 0; }))
      << host.gunluk() << baglan.hata();
  // Pencere bulunur; ortası hostun resminin ortasıdır (kaynakta 640 × 360: mavi ve yeşil 127).
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  const Renk orta = kaynak_rengi(GENISLIK / 2, YUKSEKLIK / 2);
  bool gosterdi = false;
  std::vector<std::uint32_t> son;
  int pencere_x = 0, pencere_y = 0;
  unsigned pencere_w = 0, pencere_h = 0;
  const auto sinir = std::chrono::steady_clock::now() + 60s;
  while (!gosterdi && std::chrono::steady_clock::now() < sinir) {
    std::this_thread::sleep_for(200ms);
    const auto bul = test::komut_calistir({"xdotool", "search", "--onlyvisible", "--name", "Kestrova"});
    if (bul.durum != 0 || bul.cikti.empty()) continue;
    const Window w = std::strtoul(bul.cikti.c_str(), nullptr, 10);
    XWindowAttributes oz{};
    Window cocuk;
    if (!XGetWindowAttributes(d, w, &oz) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &pencere_x, &pencere_y, &cocuk))
      continue;
    pencere_w = static_cast<unsigned>(oz.width);
    pencere_h = static_cast<unsigned>(oz.height);
    // Ortadaki 9 × 9 noktanın çoğu kaynağın ortasının rengidir (beyaz kare geçiyor olabilir).
    const auto parca = ekran_goruntusu(d, pencere_x + static_cast<int>(pencere_w / 2) - 4,
                                       pencere_y + static_cast<int>(pencere_h / 2) - 4, 9, 9);
    const auto tutan = std::count_if(parca.begin(), parca.end(), [&](std::uint32_t p) { return yakin(orta, p, 30); });
    // Resim bütün gelmiş olsun: pencerenin alt yarısında da karanlık (henüz çizilmemiş) yer kalmasın
    // (kaynakta kırmızı hiç 90'ın altına inmez).
    bool butun = true;
    for (unsigned k = 1; k < 8 && butun; ++k) {
      const auto nokta = ekran_goruntusu(d, pencere_x + static_cast<int>(pencere_w * k / 8),
                                         pencere_y + static_cast<int>(pencere_h * 7 / 8), 1, 1);
      butun = !nokta.empty() && ((nokta[0] >> 16) & 0xff) >= 60;
    }
    gosterdi = !parca.empty() && tutan >= 60 && butun;
  }
  // Bakılmak üzere pencerenin görüntüsü.
  if (pencere_w && pencere_h) {
    son = ekran_goruntusu(d, pencere_x, pencere_y, pencere_w, pencere_h);
    if (!son.empty()) test::png_kaydet(test::test_cikti_yolu("ana-yol-baglan.png"), son.data(), pencere_w, pencere_h);
  }
  XCloseDisplay(d);
  EXPECT_TRUE(gosterdi) << "pencerenin ortası hostun resmi değil (" << test::test_cikti_yolu("ana-yol-baglan.png")
                        << ")\n" << baglan.hata();
  // SIGTERM pencereyi kapatır gibi bitirir: oturum düzgün kapanır, host hemen boşalır ve hemen
  // ardından gelen ikinci görüntüleyiciyi kabul eder ("başka biri bağlı" demez).
  baglan.sinyal_gonder(SIGTERM);
  EXPECT_EQ(baglan.bitmesini_bekle(20s), 0) << baglan.hata();
  EXPECT_TRUE(host.program().bekle([&] { return sayisi(host.program().satirlar(), "Bağlantı bitti") > 0; }, 5s))
      << host.gunluk();
  test::CalisanProgram ikinci(test::program_yolu(),
                              {"baglan", fmt::format("127.0.0.1:{}", host.kapi()), "--sifre", host.son_sifre()},
                              izleyici_ortami(dizin.yol() / "izleyici2", x.gosterge()));
  EXPECT_TRUE(host.program().bekle([&] { return sayisi(host.program().satirlar(), "Bağlandı: ") > 1; }, 30s))
      << host.gunluk() << ikinci.hata();
  ikinci.sonlandir();
}

}  // namespace
}  // namespace kestrova

// Hızlı destek kipi uçtan uca, kendi Xvfb'sinde: programın `Destek-ABCD2345` adlı bir kopyası
// argümansız başlar; sınamaların HTTPS hesap sunucusu kaydı verir ("Örnek Ltd", yalnizFirma false);
// pencerenin başlığı "Örnek Ltd · Uzaktan destek", şifre ekranda (ekrandan okunur), 40. karenin
// resmi KESTROVA_GORUNTU'ya yazılır; gerçek bir `kestrova sina` o şifreyle sınamaların sinyal
// sunucusu üzerinden bağlanınca onay kartı çıkar, "İzin ver"e gerçek bir tıklama bağlantıyı açar ve
// oturum kartı görünür; pencere kapanınca süreç 0 koduyla biter. Kayıt alınamazsa ana pencere
// yolu seçilir. Resimler ciktilar/ altına.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <thread>

#include "kestrova/arayuz/hizli_destek_paneli.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/sayfalar/hizli_kartlar.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;

// The signal server gives this number to whoever registers, so the test knows in advance which
// digits the window must show: "555 000 222".
constexpr std::uint32_t NUMARA = 555000222;
// The letters i, l and o and the digits 0 and 1 are absent. The screen reader chooses among these
// characters only, so the list has to cover whatever the program can put in a password.
constexpr std::string_view SIFRE_ALFABESI = "abcdefghjkmnpqrstuvwxyz23456789";

// Pencerenin _NET_WM_NAME'i (UTF-8).
std::string pencere_adi(Display* d, std::uint64_t w) {
  Atom tur = None;
  int bicim = 0;
  unsigned long adet = 0, kalan = 0;
  unsigned char* veri = nullptr;
  std::string ad;
  // The length is counted in 32-bit units, so up to 4096 bytes of title are fetched. A window
  // without the property yields an empty name.
  if (XGetWindowProperty(d, static_cast<::Window>(w), XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &tur, &bicim, &adet, &kalan, &veri) == Success &&
      veri)
    ad.assign(reinterpret_cast<char*>(veri), adet);
  // Xlib allocates this buffer, so it must be released with XFree and not with delete or free.
  if (veri) XFree(veri);
  return ad;
}

class HizliDestekX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    hesap = std::make_unique<HesapOrtami>();
    d = XOpenDisplay(x.gosterge().c_str());
    ASSERT_NE(d, nullptr);
    // The support code is taken from the file name, since the program is started without
    // arguments; hence a copy under this name instead of running the built program directly.
    program = hesap->dizin / "indirilenler" / "Destek-ABCD2345";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(test::program_yolu(), program);
    ::chmod(program.c_str(), 0755);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the display was not opened.
    if (d) XCloseDisplay(d);
  }
  // The environment for the program under test: its display, the local signal server, a discovery
  // port chosen by the system (port 0) and the path for the frame picture. The viewer gets a
  // smaller set of its own further down.
  std::vector<std::string> ortam() const {
    auto o = hesap->ortam();
    o.push_back("DISPLAY=" + x.gosterge());
    o.push_back("KESTROVA_SUNUCU=" + sinyal.adres());
    o.push_back("KESTROVA_SENTETIK=");
    o.push_back("KESTROVA_YEREL_YOK=1");
    o.push_back("KESTROVA_KESIF_DINLEME=127.0.0.1:0");
    o.push_back("KESTROVA_GORUNTU=" + goruntu.string());
    return o;
  }

  test::XSunucusu x{"1280x800x24"};
  std::unique_ptr<HesapOrtami> hesap;
  test::SinyalSunucusu sinyal{[] {
    test::SinyalSunucusuAyari a;
    a.numara_ver = [](const AcikAnahtar&) { return NUMARA; };
    return a;
  }()};
  Display* d = nullptr;
  std::filesystem::path program;
  // The process id keeps runs at the same time apart. The file lies outside the account
  // environment's folder, so the test removes it itself.
  std::filesystem::path goruntu = std::filesystem::temp_directory_path() /
                                  ("kestrova-hizli-" + std::to_string(::getpid()) + ".png");
};

TEST_F(HizliDestekX, BaslikSifreOnayVeOturum) {
  hesap->sunucu.yol_ekle("GET", "/kestrova/hizli/ABCD2345", [](const HttpIstegi&) {
    return HttpYaniti::json(200, R"({"ad":"Örnek Ltd","metin":"Destek ekibimiz size yardımcı olacak","yalnizFirma":false})");
  });
  // A picture left by an earlier run with the same process id would satisfy the wait below before
  // this program had drawn anything.
  std::filesystem::remove(goruntu);
  test::CalisanProgram destek(program, {}, ortam());

  std::optional<std::uint64_t> w;
  // The poll stores the window it finds in w, which the rest of the test uses.
  ASSERT_TRUE(test::bekle([&] { return (w = test::sinifli_pencere(d, "Kestrova Destek")).has_value(); })) << destek.hata();
  EXPECT_EQ(pencere_adi(d, *w), "Örnek Ltd · Uzaktan destek");
  EXPECT_EQ(test::pencere_yeri(d, *w).w, 420);
  EXPECT_EQ(test::pencere_yeri(d, *w).h, 560);

  // 40. karenin resmi.
  ASSERT_TRUE(test::bekle([&] { return std::filesystem::exists(goruntu); }));
  auto png = dosya_oku(goruntu);
  ASSERT_TRUE(png);
  auto kare40 = png_coz(*png, 4096ull * 4096);
  ASSERT_TRUE(kare40);
  EXPECT_EQ(kare40->genislik, 420u);
  std::filesystem::remove(goruntu);

  // Kayıt olunca durum satırı "Hazır"; şifre ve numara ekrandan okunur.
  ASSERT_TRUE(test::bekle([&] { return sinyal.kayitli_mi(NUMARA); }));
  // The server can know about the registration before the window has repainted, so the two are
  // awaited separately; reading the screen after the first wait alone could catch the old state.
  ASSERT_TRUE(test::bekle([&] { return test::renk_kutusu(test::pencere_resmi(d, *w), hizli_renk::HAZIR).has_value(); }));
  const CozulmusResim bos = test::pencere_resmi(d, *w);
  test::ciktiya_yaz(bos, "hizli-bos.png");
  test::EkranMetni sifre_yeri;
  sifre_yeri.x = 0;
  sifre_yeri.y = 0;
  sifre_yeri.genislik = 420;
  sifre_yeri.yukseklik = 560;
  sifre_yeri.yazi = hizli_renk::SIFRE;
  sifre_yeri.zemin = hizli_renk::ZEMIN;
  sifre_yeri.boy = 22;
  sifre_yeri.alfabe = SIFRE_ALFABESI;
  sifre_yeri.adet = 6;
  const std::string sifre = test::esaralikli_metni_oku(bos, sifre_yeri);
  ASSERT_EQ(sifre.size(), 6u);
  // Takes over the horizontal range and background colour from the password. The number is 9
  // digits and 2 spaces, so 11 characters, and the space has to be part of its alphabet.
  test::EkranMetni numara_yeri = sifre_yeri;
  numara_yeri.yazi = hizli_renk::BEYAZ;
  numara_yeri.boy = 32;
  numara_yeri.alfabe = "0123456789 ";
  numara_yeri.adet = 11;
  const auto sifre_kutusu = test::renk_kutusu(bos, hizli_renk::SIFRE);
  ASSERT_TRUE(sifre_kutusu);
  // Numara şifrenin "Şifre" etiketinin üstünde.
  numara_yeri.y = sifre_kutusu->ust - 75;
  // The strip starts 75 pixels above the password and is 60 high, so it ends 15 pixels above it.
  // With the password's top at 300 it covers 225 to 285, which keeps the search away from white
  // text elsewhere in the window.
  numara_yeri.yukseklik = 60;
  EXPECT_EQ(test::esaralikli_metni_oku(bos, numara_yeri), "555 000 222");

  // Gerçek bir görüntüleyici o şifreyle bağlanır: onay kartı.
  std::vector<std::string> sina_ortami = hesap->ortam();
  sina_ortami.push_back("KESTROVA_YEREL_YOK=1");
  const auto resim = hesap->dizin / "sina.ppm";
  test::ProgramSonucu sina_sonucu;
  // The viewer does not finish until somebody approves, so it runs beside the test. sina_sonucu
  // may be read only after the join. It is declared before the thread, so on an early return the
  // jthread joins before the result is destroyed.
  std::jthread sina([&] {
    sina_sonucu = test::program_calistir(test::program_yolu(),
                                         {"sina", std::to_string(NUMARA), "--sifre", sifre, "--betik", "yok", "--cikti",
                                          resim.string(), "--sunucu", sinyal.adres()},
                                         sina_ortami);
  });
  std::optional<test::RenkKutusu> izin;
  if (!test::bekle([&] { return (izin = test::renk_kutusu(test::pencere_resmi(d, *w), hizli_renk::IZIN)).has_value(); })) {
    // The join comes first because the thread is still writing the result that the failure message
    // prints.
    sina.join();
    FAIL() << "onay kartı çıkmadı; sina: " << sina_sonucu.kod << " " << sina_sonucu.cikti << sina_sonucu.hata;
  }
  test::ciktiya_yaz(test::pencere_resmi(d, *w), "hizli-onay.png");
  const test::PencereYeri yer = test::pencere_yeri(d, *w);
  // The button was found in the window's own picture, while the click needs screen coordinates. A
  // centre at (210, 400) in a window at (100, 50) becomes (310, 450).
  test::tikla(d, yer.x + izin->orta_x(), yer.y + izin->orta_y());

  // Bağlantı açılır: oturum kartı (kırmızı kesme düğmesi).
  ASSERT_TRUE(test::bekle([&] { return test::renk_kutusu(test::pencere_resmi(d, *w), hizli_renk::KES).has_value(); }));
  test::ciktiya_yaz(test::pencere_resmi(d, *w), "hizli-oturum.png");
  sina.join();
  EXPECT_EQ(sina_sonucu.kod, 0) << sina_sonucu.cikti << sina_sonucu.hata;
  EXPECT_TRUE(std::filesystem::exists(resim));

  // Oturum bitince kart kalkar; pencere kapanınca süreç 0 koduyla biter.
  ASSERT_TRUE(test::bekle([&] { return !test::renk_kutusu(test::pencere_resmi(d, *w), hizli_renk::KES).has_value(); }));
  // The window is asked to close instead of the process being killed, so the exit code is the one
  // the program chooses.
  test::kapatma_iletisi_gonder(d, *w);
  EXPECT_EQ(destek.bitmesini_bekle(20s), 0) << destek.hata();
}

TEST_F(HizliDestekX, KayitYoksaAnaPencereYolu) {
  hesap->sunucu.yol_ekle("GET", "/kestrova/hizli/ABCD2345", [](const HttpIstegi&) { return HttpYaniti::json(404, "{}"); });
  test::CalisanProgram ana(program, {}, ortam());
  // Ana pencere açılır; hiçbir hızlı destek penceresi açılmadı.
  EXPECT_TRUE(test::bekle([&] { return test::sinifli_pencere(d, "Kestrova").has_value(); }, 60s)) << ana.hata();
  // Checked after the main window has appeared, when the choice between the two has been made; an
  // earlier look would prove nothing.
  EXPECT_FALSE(test::sinifli_pencere(d, "Kestrova Destek"));
  ana.sonlandir();
  // A 404 is final: the record is requested once and not again.
  EXPECT_EQ(hesap->sunucu.istekler("GET", "/kestrova/hizli/ABCD2345").size(), 1u);
}

TEST_F(HizliDestekX, PencereAcilamazsaHataKutusuVeCikisKodu) {
  hesap->sunucu.yol_ekle("GET", "/kestrova/hizli/ABCD2345",
                         [](const HttpIstegi&) { return HttpYaniti::json(200, R"({"ad":"Örnek Ltd"})"); });
  auto o = ortam();
  // The inherited display entry is taken out so that the program cannot open a window on the
  // test's Xvfb. The record itself is served normally, which leaves the window as the one thing
  // that fails.
  std::erase_if(o, [](const std::string& s) { return s.starts_with("DISPLAY="); });
  o.push_back("DISPLAY");
  const auto r = test::program_calistir(program, {}, o);
  // With the record already received, a window that cannot open ends the program with an error; it
  // does not fall back to the main window.
  EXPECT_EQ(r.kod, 1);
  // Kutunun metni standart hataya da yazılır; ardından girişin hata satırı.
  EXPECT_TRUE(r.hata.starts_with("Destek uygulaması açılamadı: pencere sistemi açılamadı")) << r.hata;
  // The leading line break requires this text to begin a line of its own, after the text of the
  // box.
  EXPECT_NE(r.hata.find("\nHata: pencere sistemi açılamadı"), std::string::npos) << r.hata;
}

}  // namespace
}  // namespace kestrova

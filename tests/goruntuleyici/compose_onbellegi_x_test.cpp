// Giriş yönteminin Compose önbelleği: pencere sistemi açılmadan önce, kullanıcının kendi yeri yoksa
// libX11'e veri klasöründe yalnız sahibine açık bir önbellek klasörü verilir; giriş yöntemi açılınca
// ayrıştırılmış tablo oraya yazılır. Kullanıcının verdiği yer (XCOMPOSECACHE, ~/.compose-cache)
// değişmez; kök hesabında (libX11 orada önbellek kullanmaz) hiçbir şey kurulmaz.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrova/goruntuleyici/baglan_platform.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// X başlıkları en sonda: `None` gibi makroları başka başlıklarla çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Klasördeki düzenli dosya sayısı (klasör yoksa -1).
int dosya_sayisi(const fs::path& klasor) {
  // A folder that cannot be read as one gives -1 through the error_code overload, without an
  // exception, so the tests can tell "never created" (-1) from "created but empty" (0).
  std::error_code hk;
  if (!fs::is_directory(klasor, hk)) return -1;
  int n = 0;
  for (const auto& e : fs::directory_iterator(klasor, hk))
    if (e.is_regular_file()) ++n;
  return n;
}

// Giriş yöntemini SDL gibi açar (UTF-8 yereli, boş değiştiriciler).
bool giris_yontemini_ac(const std::string& gosterge) {
  // The locale comes first: Xlib chooses the input method and its Compose table from the current
  // LC_CTYPE, so XOpenIM called before this would work with another locale.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return false;
  XSetLocaleModifiers("");
  XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
  if (im) XCloseIM(im);
  XCloseDisplay(d);
  // By now the input method is closed, so the pointer is only compared with null and must not be
  // used.
  return im != nullptr;
}

TEST(ComposeOnbellegi, KullanicininYeriYoksaVeriKlasorundeKurulur) {
  if (::geteuid() != 0) GTEST_SKIP() << "ikinci bir hesap açmak için kök hesabı gerekir";
  test::XSunucusu x("640x480x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  test::GeciciKullanici kullanici{dizin.yol()};
  if (!kullanici.hazir()) GTEST_SKIP() << "sınama hesabı açılamadı";
  test::OrtamDegiskeni veri_yolu("DBUS_SESSION_BUS_ADDRESS", std::nullopt);

  // Kök hesabında kurulmaz.
  {
    // The override lives only in this inner scope, so the cases below start without it.
    test::OrtamDegiskeni onbellek("XCOMPOSECACHE", std::nullopt);
    pencere_ortamini_hazirla();
    EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);
  }

  enum class Yer { Yok, Degisken, EvKlasoru };
  struct Durum {
    const char* ad;
    Yer yer;
  };
  const Durum durumlar[] = {{"yer yok", Yer::Yok}, {"XCOMPOSECACHE", Yer::Degisken}, {"~/.compose-cache", Yer::EvKlasoru}};
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const fs::path yerel = kullanici.ev() / d.ad / "yerel";
    const fs::path kendi = kullanici.ev() / d.ad / "kendi-onbellegi";
    const fs::path ev = kullanici.ev() / d.ad / "ev";
    fs::create_directories(ev);
    fs::create_directories(kendi);
    // The folders above were made by the root account. Without the new owner, the code that runs
    // as the test account could not write into them.
    ASSERT_EQ(::chown(kullanici.ev().c_str(), kullanici.uid(), kullanici.gid()), 0);
    for (const auto& p : {kullanici.ev() / d.ad, ev, kendi})
      ASSERT_EQ(::chown(p.c_str(), kullanici.uid(), kullanici.gid()), 0);
    ::chmod(kendi.c_str(), 0700);
    if (d.yer == Yer::EvKlasoru) {
      fs::create_directories(ev / ".compose-cache");
      ASSERT_EQ(::chown((ev / ".compose-cache").c_str(), kullanici.uid(), kullanici.gid()), 0);
    }
    const fs::path beklenen = yerel / "Kestrova" / COMPOSE_ONBELLEGI;
    // The body reports through its return value: 0 means every step held, and 1 to 4 name the step
    // that did not. The message under the check lists the same numbers, so the two must change
    // together.
    const int kod = test::kullanici_olarak_surecte(kullanici, [&] {
      ::setenv("HOME", ev.c_str(), 1);
      ::setenv("LOCALAPPDATA", yerel.c_str(), 1);
      ::setenv("DISPLAY", x.gosterge().c_str(), 1);
      if (d.yer == Yer::Degisken)
        ::setenv("XCOMPOSECACHE", kendi.c_str(), 1);
      else
        ::unsetenv("XCOMPOSECACHE");
      pencere_ortamini_hazirla();
      const char* v = std::getenv("XCOMPOSECACHE");
      const std::string verilen = v ? v : "";
      if (d.yer == Yer::Yok && verilen != beklenen.string()) return 1;
      if (d.yer == Yer::Degisken && verilen != kendi.string()) return 2;
      // Here the variable must be wholly absent: libX11 looks at XCOMPOSECACHE before
      // ~/.compose-cache, so setting it would override the folder the user already has.
      if (d.yer == Yer::EvKlasoru && v) return 3;
      if (!giris_yontemini_ac(x.gosterge())) return 4;
      return 0;
    });
    ASSERT_EQ(kod, 0) << "1: veri klasörü verilmedi, 2: kullanıcının yeri değişti, 3: ~/.compose-cache varken "
                         "yer verildi, 4: giriş yöntemi açılamadı";
    switch (d.yer) {
      case Yer::Yok: {
        EXPECT_GE(dosya_sayisi(beklenen), 1) << "ayrıştırılmış tablo önbelleğe yazılmadı";
        struct stat st{};
        ASSERT_EQ(::stat(beklenen.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kullanici.uid());
        // The mask drops the file type bits of st_mode, leaving the permissions alone for the
        // comparison with 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        break;
      }
      case Yer::Degisken:
        // -1 is the missing folder, so this checks that no cache folder was created in the data
        // folder at all, while the table went to the user's own place.
        EXPECT_EQ(dosya_sayisi(beklenen), -1);
        EXPECT_GE(dosya_sayisi(kendi), 1);
        break;
      case Yer::EvKlasoru:
        EXPECT_EQ(dosya_sayisi(beklenen), -1);
        EXPECT_GE(dosya_sayisi(ev / ".compose-cache"), 1);
        break;
    }
  }
}

}  // namespace
}  // namespace kestrova

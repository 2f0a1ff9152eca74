// Açılıştaki gibi başlayan hizmet (DISPLAY yok, elle yazılmış oturum tablosu yok) oturumları
// systemd-logind'den okur: hostu seat0'ın öndeki kullanıcı oturumunda, o oturumun X ekranı ve
// önderinin X yetki çereziyle çalıştırır. logind çalışmadığı için sınama kendi bağlama ad alanında
// /run/systemd'nin yerine logind'in durum dosyalarını (seats, sessions, users) koyar; sd-login
// onları okur. X sunucusu yalnız çerezi bilenlere açıktır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <fmt/core.h>

#include "kestrova/hizmet/logind.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/x_sunucusu.hpp"

extern char** environ;

namespace kestrova {
namespace {

using namespace std::chrono_literals;

void yaz(const std::filesystem::path& yol, const std::string& icerik) {
  std::filesystem::create_directories(yol.parent_path());
  std::ofstream(yol) << icerik;
}

// Ortamında XAUTHORITY olan bir önder süreç (logind'in oturum önderi gibi).
class Onder {
 public:
  explicit Onder(const std::string& cerez) {
    const std::string e = "XAUTHORITY=" + cerez;
    char* envp[] = {const_cast<char*>(e.c_str()), nullptr};
    const char* argv[] = {"sleep", "300", nullptr};
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), envp) != 0) {
      pid = -1;
      return;
    }
    // posix_spawnp çocuk exec'e girince döner; çekirdek yeni ortamın yerini biraz sonra yazar. O
    // ana dek /proc/<pid>/environ boş okunur: önder ortamı görünene dek beklenir.
    const auto yol = fmt::format("/proc/{}/environ", pid);
    (void)test::kosul_bekle([&] { return metin_dosyasi_oku(yol).deger_yoksa("").find(e) != std::string::npos; });
  }
  ~Onder() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      int d;
      ::waitpid(pid, &d, 0);
    }
  }
  pid_t pid = -1;
};

std::string ortam_degeri(pid_t pid, const std::string& ad) {
  auto blok = metin_dosyasi_oku(fmt::format("/proc/{}/environ", pid));
  return platform::ortam_blogunda(blok.deger_yoksa(""), ad).value_or("<yok>");
}

TEST(LogindOturumlari, KimlikVeOrtamBlogu) {
  EXPECT_EQ(platform::logind_oturum_kimligi("3"), 3u);
  EXPECT_EQ(platform::logind_oturum_kimligi("c1"), platform::logind_oturum_kimligi("c1"));
  EXPECT_NE(platform::logind_oturum_kimligi("c1"), platform::logind_oturum_kimligi("c2"));
  for (const char* ad : {"c1", "+5", "4294967295", "2147483648", ""}) {
    const auto k = platform::logind_oturum_kimligi(ad);
    EXPECT_NE(k & 0x80000000u, 0u) << ad;
    EXPECT_NE(k, OTURUM_YOK) << ad;
  }
  using namespace std::string_literals;
  const std::string blok = "HOME=/h\0XAUTHORITYX=/y\0XAUTHORITY=/run/x\0"s;
  EXPECT_EQ(platform::ortam_blogunda(blok, "XAUTHORITY"), std::optional<std::string>("/run/x"));
  EXPECT_EQ(platform::ortam_blogunda(blok, "DISPLAY"), std::nullopt);
}

TEST(AcilisYolculugu, HostLogindinOndekiOturumundaCalisir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_VE_BAGLAMA_ALANINDA();
  test::HizmetMakinesi m;
  test::GeciciKullanici a(m.dizin.yol());
  ASSERT_TRUE(a.hazir());

  // Yalnız çerezi bilenlere açık X sunucusu; kullanıcının çerez dosyası onun.
  const std::string cerez = "0123456789abcdef0123456789abcdef";
  const auto sunucu_cerezi = m.dizin / "xsunucu.auth";
  ASSERT_EQ(test::komut_calistir({"xauth", "-f", sunucu_cerezi.string(), "add", ":0", ".", cerez}).durum, 0);
  test::XSunucusu x("1024x768x24", {"-auth", sunucu_cerezi.string()});
  ASSERT_TRUE(x.hazir());
  const auto kullanici_cerezi = m.dizin / "oturum" / "Xauthority";
  std::filesystem::create_directories(kullanici_cerezi.parent_path());
  ASSERT_EQ(test::komut_calistir({"xauth", "-f", kullanici_cerezi.string(), "add", x.gosterge(), ".", cerez}).durum, 0);
  ASSERT_EQ(::chown(kullanici_cerezi.c_str(), a.uid(), a.gid()), 0);
  Onder onder(kullanici_cerezi.string());
  ASSERT_GT(onder.pid, 0);

  // logind'in durum dosyaları: seat0'da giriş ekranı (c1, ekranı yok) ve öndeki kullanıcı oturumu 3.
  const auto logind = m.dizin / "run-systemd";
  yaz(logind / "seats" / "seat0", fmt::format("IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\n"
                                              "ACTIVE=3\nACTIVE_UID={}\nSESSIONS=c1 3\nUIDS=0 {}\n",
                                              a.uid(), a.uid()));
  yaz(logind / "sessions" / "c1",
      "UID=0\nUSER=root\nACTIVE=0\nIS_DISPLAY=0\nSTATE=online\nREMOTE=0\nTYPE=x11\nCLASS=greeter\nSEAT=seat0\n");
  yaz(logind / "sessions" / "3",
      fmt::format("UID={}\nUSER={}\nACTIVE=1\nIS_DISPLAY=1\nSTATE=active\nREMOTE=0\nTYPE=x11\nORIGINAL_TYPE=x11\n"
                  "CLASS=user\nSEAT=seat0\nVTNR=7\nDISPLAY={}\nLEADER={}\n",
                  a.uid(), a.ad(), x.gosterge(), onder.pid));
  yaz(logind / "users" / std::to_string(a.uid()),
      fmt::format("NAME={}\nSTATE=active\nSTOPPING=no\nSESSIONS=3\nSEATS=seat0\nACTIVE_SESSIONS=3\nDISPLAY=3\n", a.ad()));
  if (!std::filesystem::exists("/run/systemd")) {
    ASSERT_EQ(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0);
    std::filesystem::create_directories("/run/systemd");
  }
  ASSERT_EQ(::mount(logind.c_str(), "/run/systemd", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

  ASSERT_TRUE(platform::logind_oturum_tablosu().has_value());
  const auto tablo = oturum_tablosunu_oku();
  EXPECT_EQ(tablo.konsol, 3u);
  ASSERT_EQ(tablo.oturumlar.size(), 2u);
  EXPECT_EQ(tablo.oturumlar[0], (OturumBilgisi{platform::logind_oturum_kimligi("c1"), false, "", std::nullopt, std::nullopt}));
  EXPECT_EQ(tablo.oturumlar[1], (OturumBilgisi{3, true, a.ad(), x.gosterge(), kullanici_cerezi.string()}));

  auto kur = m.calistir({"hizmet", "kur"});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  ASSERT_TRUE(test::kosul_bekle([&] { return m.gunluk().find("host oturum 3 için başlatıldı") != std::string::npos; }))
      << m.gunluk();
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.hostun_sureci(3)).has_value(); })) << m.host_gunlugu();
  const auto pid = static_cast<pid_t>(*host);
  EXPECT_EQ(ortam_degeri(pid, "DISPLAY"), x.gosterge());
  EXPECT_EQ(ortam_degeri(pid, "XAUTHORITY"), kullanici_cerezi.string());
  EXPECT_EQ(ortam_degeri(pid, "KESTROVA_OTURUM_KULLANICISI"), a.ad());
  // Host X ekranına bağlandı: birkaç saniye boyunca yaşıyor ve günlüğünde ekran hatası yok.
  EXPECT_TRUE(test::hep_tutar(
      [&] {
        return ::kill(pid, 0) == 0 && m.host_gunlugu().find("X ekranına bağlanılamadı") == std::string::npos &&
               m.gunluk().find("host süreci bitti") == std::string::npos;
      },
      3s))
      << m.gunluk() << m.host_gunlugu();

  auto kaldir = m.calistir({"hizmet", "kaldir"});
  EXPECT_EQ(kaldir.kod, 0) << kaldir.hata;
  EXPECT_TRUE(test::kosul_bekle([&] { return ::kill(pid, 0) != 0; }, 10s));
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
}

}  // namespace
}  // namespace kestrova

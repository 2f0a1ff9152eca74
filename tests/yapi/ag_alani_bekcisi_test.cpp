// Bir test nasıl biterse bitsin (burada exit() ile, Xlib'in öntanımlı hata işleyicisinin yaptığı
// gibi: yığındaki nesnelerin yıkıcıları çalışmaz) ağ ad alanında başlattığı süreçler ve yarattığı
// geçici hesaplar makinede kalmaz.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {
namespace {

constexpr const char* PID_DOSYASI = "KESTROVA_TEST_BEKCI_PID_DOSYASI";

// `pid` hâlâ `isaret` argümanıyla çalışan süreç mi (numara başka bir sürece geçmiş olabilir).
bool hala_calisiyor(const std::string& pid, const std::string& isaret) {
  std::ifstream f("/proc/" + pid + "/cmdline");
  std::string komut((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return komut.find(isaret) != std::string::npos;
}

TEST(AgAlaniBekcisi, ExitIleBitenTestinBaslattigiSurecKalmaz) {
  // Uyuyan sürecin argümanı dıştaki testin numarasını taşır (içerideki kopyanın ebeveyni odur).
  const auto isaret_yap = [](pid_t dis) { return "4711." + std::to_string(dis); };
  if (const char* dosya = std::getenv(PID_DOSYASI)) {
    // Ad alanındaki kopya: bir süreç başlatır ve onu bitirmeden çıkar.
    ASSERT_EQ(ag_alanina_gir(), AgAlani::Icinde);
    const std::string isaret = isaret_yap(::getppid());
    auto* uyuyan = new CalisanProgram("sleep", {isaret});
    std::ofstream(dosya) << uyuyan->pid() << "\n";
    std::exit(0);
  }
  GeciciDizin dizin;
  const std::string isaret = isaret_yap(::getpid());
  const auto dosya = (dizin / "pid").string();
  ::setenv(PID_DOSYASI, dosya.c_str(), 1);
  const AgAlani sonuc = ag_alanina_gir();
  ::unsetenv(PID_DOSYASI);
  if (sonuc == AgAlani::Kurulamaz) GTEST_SKIP() << "ağ ad alanı kurulamıyor (unshare ya da ip yok)";
  std::string pid;
  std::ifstream(dosya) >> pid;
  ASSERT_FALSE(pid.empty()) << "ad alanındaki kopya süreç başlatamadı";
  const bool bitti = bekle([&] { return !hala_calisiyor(pid, isaret); }, std::chrono::seconds(20));
  if (!bitti) ::kill(std::stoi(pid), SIGKILL);
  EXPECT_TRUE(bitti) << "ad alanındaki testin başlattığı süreç test bittikten sonra da çalışıyor";
}

TEST(GeciciHesap, YaratanYikiciyaVarmadanBittiyseSonrakiHesapOnuSiler) {
  if (::geteuid() != 0) GTEST_SKIP() << "hesap yaratmak kök yetkisi ister";
  GeciciDizin dizin;
  const auto dosya = dizin / "ad";
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) {
    auto* k = new GeciciKullanici(dizin.yol());
    std::ofstream(dosya) << (k->hazir() ? k->ad() : std::string()) << "\n";
    ::_exit(0);
  }
  int durum = 0;
  ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
  std::string ad;
  std::ifstream(dosya) >> ad;
  if (ad.empty()) GTEST_SKIP() << "useradd yok";
  ASSERT_NE(::getpwnam(ad.c_str()), nullptr);
  GeciciKullanici sonraki(dizin.yol());
  ASSERT_TRUE(sonraki.hazir());
  EXPECT_EQ(::getpwnam(ad.c_str()), nullptr) << "yaratanı biten " << ad << " hesabı makinede kaldı";
  if (::getpwnam(ad.c_str()) != nullptr) (void)std::system(("userdel " + ad).c_str());
}

}  // namespace
}  // namespace kestrova::test

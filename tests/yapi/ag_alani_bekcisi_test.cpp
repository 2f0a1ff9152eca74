// Ağ ad alanında koşan bir test nasıl biterse bitsin (burada exit() ile, Xlib'in öntanımlı hata
// işleyicisinin yaptığı gibi: yığındaki nesnelerin yıkıcıları çalışmaz) başlattığı süreçler kalmaz.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/ortak/ag_alani.hpp"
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

}  // namespace
}  // namespace kestrova::test

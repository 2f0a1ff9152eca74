// Açılışta başlama ve kısayollar gerçek süreçlerle, kökte, geçici makine köklerinde: systemd
// çalışan makinede (sınamanın systemd kökünde run/systemd/system var) `hizmet kur` gömülü birimi
// kurulu programla yazar, `systemctl daemon-reload` ve `enable` çağırır; `hizmet kaldir`
// etkisizleştirip siler ve masaüstü girdisini bırakır; `kaldir` girdiyi ve simgesini siler.
// systemd yoksa birim de systemctl çağrısı da yoktur. systemctl, PATH'e konan bir betiktir.
#include <gtest/gtest.h>

#include <fstream>

#include "kestrova/hizmet/systemd_birimi.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so the machine root, the fake `systemctl`
// and its log start out empty every time.
class SystemdBirimi : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m.dizin / "bin");
    const auto betik = m.dizin / "bin" / "systemctl";
    // The script appends its arguments, joined by spaces, as one line per call. The unnamed stream
    // closes at the end of this statement, so the script is fully written before anything runs it.
    std::ofstream(betik) << "#!/bin/sh\necho \"$*\" >> " << (m.dizin / "systemctl.log").string() << "\n";
    std::filesystem::permissions(betik, std::filesystem::perms::owner_all);
    m.oturumlar("konsol 1\noturum 1 etkin - -\n");
  }
  // Reading also deletes the log, so a call returns just what was run since the previous call. If
  // `systemctl` was not run, the file does not exist and the result is an empty list.
  std::vector<std::string> cagrilar() {
    std::vector<std::string> v;
    std::ifstream f(m.dizin / "systemctl.log");
    for (std::string s; std::getline(f, s);) v.push_back(s);
    std::filesystem::remove(m.dizin / "systemctl.log");
    return v;
  }
  std::filesystem::path birim() const { return m.dizin / "systemd" / "etc" / "systemd" / "system" / "kestrova-hizmetler.service"; }
  std::filesystem::path girdi() const { return m.dizin / "uygulamalar" / "kestrova.desktop"; }
  std::filesystem::path simge() const { return m.dizin / "pf" / "Kestrova" / "kestrova.png"; }

  test::HizmetMakinesi m;
  test::OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};
  // Must stay below `m`: members are built in declaration order and this value uses `m.dizin`. The
  // old PATH is kept behind the fake directory, so other tools are still found while `systemctl`
  // resolves to the script.
  test::OrtamDegiskeni yol{"PATH", (m.dizin / "bin").string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
};

TEST_F(SystemdBirimi, KurEtkinlestirirKaldirEtkisizlestirir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  std::filesystem::create_directories(m.dizin / "systemd" / "run" / "systemd" / "system");
  auto kur = m.calistir({"hizmet", "kur"});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  // The comparison checks order as well as content: systemd has to reload before it can enable a
  // newly written unit. An extra call would fail too.
  EXPECT_EQ(cagrilar(), (std::vector<std::string>{"daemon-reload", "enable kestrova-hizmetler.service"}));
  const auto metin = metin_dosyasi_oku(birim()).deger_yoksa("");
  // The line breaks on both sides make the search match a whole line, so an extra argument or a
  // different command word fails.
  EXPECT_NE(metin.find("\nExecStart=\"" + m.kurulu().string() + "\" hizmet-yoneticisi\n"), std::string::npos) << metin;
  EXPECT_NE(metin.find("\nEnvironment=\"ProgramData=" + (m.dizin / "pd").string() + "\"\n"), std::string::npos) << metin;
  EXPECT_NE(metin.find("\nWantedBy=multi-user.target\n"), std::string::npos) << metin;
  EXPECT_EQ(metin.find("/opt/Kestrova"), std::string::npos) << metin;
  // Masaüstünün menüsü için girdi ve simge.
  EXPECT_NE(metin_dosyasi_oku(girdi()).deger_yoksa("").find("\nIcon=" + simge().string() + "\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(simge()));

  auto kaldir = m.calistir({"hizmet", "kaldir"});
  ASSERT_EQ(kaldir.kod, 0) << kaldir.hata;
  EXPECT_EQ(cagrilar(), (std::vector<std::string>{"disable kestrova-hizmetler.service", "daemon-reload"}));
  EXPECT_FALSE(std::filesystem::exists(birim()));
  // Hizmetin kaldırılışı kısayolları bırakır; programın kaldırılışı siler.
  EXPECT_TRUE(std::filesystem::exists(girdi()));
  EXPECT_TRUE(std::filesystem::exists(simge()));
  ASSERT_EQ(m.calistir({"kaldir"}).kod, 0);
  EXPECT_FALSE(std::filesystem::exists(girdi()));
  EXPECT_FALSE(std::filesystem::exists(simge()));
  EXPECT_FALSE(std::filesystem::exists(m.kurulu().parent_path()));
  // The log was emptied after `hizmet kaldir`, so this shows that removing the program calls
  // `systemctl` no further once the unit is gone.
  EXPECT_EQ(cagrilar(), std::vector<std::string>{});
}

TEST_F(SystemdBirimi, SystemdYoksaBirimYok) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  auto kur = m.calistir({"hizmet", "kur"});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  EXPECT_EQ(kur.cikti, "Kestrova hizmeti kuruldu ve başlatıldı\n");
  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
  // The log is read once, at the end, so this covers the install and both removals.
  EXPECT_EQ(cagrilar(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(birim()));
}

}  // namespace
}  // namespace kestrova

#include "tests/ortak/ag_alani.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace kestrova::test {

namespace {

constexpr const char* ICERIDE = "KESTROVA_TEST_AG_ALANI_ICINDE";

// Programı bekler; çıkış durumu (sinyalle bittiyse -1, başlatılamadıysa -2).
int calistir(const std::vector<std::string>& arg, const std::vector<std::string>& ek_ortam, bool sessiz) {
  std::vector<char*> argv;
  for (const auto& a : arg) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> ortam_metni;
  for (char** e = environ; *e; ++e) ortam_metni.emplace_back(*e);
  for (const auto& e : ek_ortam) ortam_metni.push_back(e);
  std::vector<char*> envp;
  for (auto& e : ortam_metni) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (sessiz) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -2;
  int durum = 0;
  while (waitpid(pid, &durum, 0) < 0) {
  }
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
}

bool ip_komutu(const std::string& satir) {
  std::vector<std::string> arg{"ip"};
  std::size_t i = 0;
  while (i < satir.size()) {
    const auto j = satir.find(' ', i);
    arg.push_back(satir.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return calistir(arg, {}, false) == 0;
}

}  // namespace

AgAlani ag_alanina_gir(bool baglama_alani, bool yalniz_geri_dongu) {
  if (std::getenv(ICERIDE) != nullptr) {
    if (yalniz_geri_dongu) {
      if (!ip_komutu("link set lo up")) {
        ADD_FAILURE() << "ağ ad alanı kurulamadı: ip link set lo up";
        return AgAlani::Disarida;
      }
      return AgAlani::Icinde;
    }
    const char* kurulum[] = {
        "link set lo up",
        "link add kv0 type veth peer name kv1",
        "addr add 10.71.0.1/24 dev kv0",
        "addr add 10.71.0.2/24 dev kv1",
        "link set kv0 up",
        "link set kv1 up",
        "route add default dev kv0",
    };
    for (const char* k : kurulum) {
      if (!ip_komutu(k)) {
        ADD_FAILURE() << "ağ ad alanı kurulamadı: ip " << k;
        return AgAlani::Disarida;
      }
    }
    return AgAlani::Icinde;
  }
  // Ad alanı açılabiliyor mu (root değilse kullanıcı ad alanıyla).
  std::vector<std::string> onek;
  const std::string secenek = baglama_alani ? "-nm" : "-n", k_secenek = baglama_alani ? "-rnm" : "-rn";
  if (calistir({"unshare", secenek, "true"}, {}, true) == 0)
    onek = {"unshare", secenek, "--"};
  else if (calistir({"unshare", k_secenek, "true"}, {}, true) == 0)
    onek = {"unshare", k_secenek, "--"};
  if (onek.empty() || calistir({"ip", "-V"}, {}, true) != 0) return AgAlani::Kurulamaz;
  const auto* bilgi = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> arg = onek;
  arg.push_back("/proc/self/exe");
  char yol[4096];
  const auto n = ::readlink("/proc/self/exe", yol, sizeof yol - 1);
  if (n > 0) arg.back().assign(yol, static_cast<std::size_t>(n));
  arg.push_back(std::string("--gtest_filter=") + bilgi->test_suite_name() + "." + bilgi->name());
  const int durum = calistir(arg, {std::string(ICERIDE) + "=1"}, false);
  EXPECT_EQ(durum, 0) << "ağ ad alanındaki test başarısız";
  return AgAlani::Disarida;
}

bool logindi_gizle() {
  if (std::getenv(ICERIDE) == nullptr) return false;
  std::error_code hk;
  if (!std::filesystem::exists("/run/systemd", hk)) return true;
  return ::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") == 0;
}

}  // namespace kestrova::test

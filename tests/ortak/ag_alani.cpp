/*
 * Decides on which side of a network namespace a test runs: the outer process reruns the current
 * test inside a new namespace and checks its exit code, while the rerun copy starts its watcher,
 * builds the links and goes on to the test body.
 */
#include "tests/ortak/ag_alani.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "tests/ortak/ag_kurulumu.hpp"

namespace kestrova::test {

AgAlani ag_alanina_gir(bool baglama_alani, bool yalniz_geri_dongu) {
  if (ag_alaninda_mi()) {
    ag_alani_bekcisini_baslat();
    if (const auto eksik = veth_cifti_kur(yalniz_geri_dongu)) {
      ADD_FAILURE() << "ağ ad alanı kurulamadı: " << *eksik;
      return AgAlani::Disarida;
    }
    return AgAlani::Icinde;
  }
  const auto* bilgi = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto durum = ag_alaninda_yeniden_calistir(
      {std::string("--gtest_filter=") + bilgi->test_suite_name() + "." + bilgi->name()}, baglama_alani);
  if (!durum) return AgAlani::Kurulamaz;
  EXPECT_EQ(*durum, 0) << "ağ ad alanındaki test başarısız";
  return AgAlani::Disarida;
}

bool logindi_gizle() {
  // Without the marker the mount would be attempted over the machine's own /run/systemd.
  if (!ag_alaninda_mi()) return false;
  std::error_code hk;
  if (!std::filesystem::exists("/run/systemd", hk)) return true;
  return ::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") == 0;
}

}  // namespace kestrova::test

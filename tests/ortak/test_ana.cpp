// Test programlarının ana işlevi: her sınama kendi makine kökleriyle koşar (makine_kokleri.hpp).
#include <memory>

#include <gtest/gtest.h>

#include "tests/ortak/ag_kurulumu.hpp"
#include "tests/ortak/makine_kokleri.hpp"

namespace {

// Makes fresh roots before the fixture is constructed and drops them after it is destroyed, so
// fixture members can rely on them. GoogleTest owns the listener once it is appended.
class KokDinleyicisi : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kokler_ = std::make_unique<kestrova::test::MakineKokleri>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { kokler_.reset(); }
  std::unique_ptr<kestrova::test::MakineKokleri> kokler_;
};

}  // namespace

int main(int argc, char** argv) {
  // Comes before GoogleTest starts, so a process in this role runs no tests.
  if (kestrova::test::bekci_olarak_calis()) return 0;
  ::testing::InitGoogleTest(&argc, argv);
  kestrova::test::disaridan_gelenleri_sil();
  ::testing::UnitTest::GetInstance()->listeners().Append(new KokDinleyicisi);
  return RUN_ALL_TESTS();
}

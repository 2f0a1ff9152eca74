#include "cekirdek/tel/isciler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kestrova {
namespace {

TEST(Isciler, HerParcaBirKezCalisir) {
  for (unsigned isci : {0u, 1u, 2u, 7u, 64u}) {
    for (std::size_t parca : {0u, 1u, 3u, 100u}) {
      std::vector<std::atomic<int>> sayac(parca);
      paralel_calistir(isci, parca, [&](std::size_t i) { sayac[i].fetch_add(1); });
      for (std::size_t i = 0; i < parca; ++i) EXPECT_EQ(sayac[i].load(), 1) << isci << " " << parca;
    }
  }
  EXPECT_GE(mantiksal_islemci_sayisi(), 1u);
}

}  // namespace
}  // namespace kestrova

#include "cekirdek/tel/isciler.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kestrova {

unsigned mantiksal_islemci_sayisi() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

void paralel_calistir(unsigned isci_sayisi, std::size_t parca_sayisi,
                      const std::function<void(std::size_t)>& is) {
  if (parca_sayisi == 0) return;
  const std::size_t isci = std::min<std::size_t>(std::max(isci_sayisi, 1u), parca_sayisi);
  if (isci <= 1) {
    for (std::size_t i = 0; i < parca_sayisi; ++i) is(i);
    return;
  }
  std::atomic<std::size_t> sonraki{0};
  auto dongu = [&] {
    for (std::size_t i = sonraki.fetch_add(1, std::memory_order_relaxed); i < parca_sayisi;
         i = sonraki.fetch_add(1, std::memory_order_relaxed)) {
      is(i);
    }
  };
  std::vector<std::jthread> iplikler;
  iplikler.reserve(isci - 1);
  for (std::size_t k = 1; k < isci; ++k) iplikler.emplace_back(dongu);
  dongu();
}

}  // namespace kestrova

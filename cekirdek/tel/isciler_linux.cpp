#include "cekirdek/tel/isciler.hpp"

#include <sched.h>

#include <thread>

namespace kestrova {

unsigned izinli_islemci_sayisi() {
  // Sürece izin verilen işlemciler: makinede kaç tane olduğu değil. İşçi havuzları, kodlayıcının
  // iş parçacıkları bundan fazla olursa aynı işlemcileri paylaşıp birbirini bekler.
  cpu_set_t k;
  CPU_ZERO(&k);
  if (::sched_getaffinity(0, sizeof k, &k) == 0) {
    const int n = CPU_COUNT(&k);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1u : h;
}

}  // namespace kestrova

#include "cekirdek/tel/bellek.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace kestrova {

void buyuk_sayfa_iste(void* bas, std::size_t boy) {
  // Büyük sayfalar 2 MB sınırına hizalı bütün parçalardır: aralığın içindekiler istenir.
  constexpr std::uintptr_t SAYFA = std::uintptr_t{2} << 20;
  const auto b = reinterpret_cast<std::uintptr_t>(bas);
  const std::uintptr_t ilk = (b + SAYFA - 1) & ~(SAYFA - 1);
  const std::uintptr_t son = (b + boy) & ~(SAYFA - 1);
  if (son <= ilk) return;
  (void)::madvise(reinterpret_cast<void*>(ilk), son - ilk, MADV_HUGEPAGE);
}

void buyuk_tamponlari_tut() {
  // Ekran boyundaki ayırmalar ayrı eşlemelerle değil yığından yapılır; yığının boşalan tepesi
  // sisteme geri verilmez (iş parçacıklarının yığınları da: onların kırpılması sayfaları atıyordu).
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void buyuk_tamponlari_hazirla(std::size_t bayt) {
  // Tek yığın: iş parçacıklarının ayırdığı resimler de önceden sayfalanan belleğe düşsün.
  (void)mallopt(M_ARENA_MAX, 1);
  buyuk_tamponlari_tut();
  if (bayt == 0) return;
  std::thread([bayt] {
    // Parçalar eşleme eşiğinin altındadır: yığından ayrılır ve bırakılınca yığında kalır (eşiği
    // aşan tek bir ayırma ayrı bir eşleme olur, bırakılınca sayfalarıyla birlikte geri verilirdi).
    constexpr std::size_t PARCA = std::size_t{16} << 20;
    std::vector<void*> parcalar;
    for (std::size_t kalan = bayt; kalan > 0;) {
      const std::size_t n = std::min(kalan, PARCA);
      void* p = std::malloc(n);
      if (!p) break;
      buyuk_sayfa_iste(p, n);
      std::memset(p, 0, n);
      // Derleyici ayırıp hemen bıraktığımız belleğe yazmayı atmasın.
      asm volatile("" : : "r"(p) : "memory");
      parcalar.push_back(p);
      kalan -= n;
    }
    for (void* p : parcalar) std::free(p);
  }).detach();
}

}  // namespace kestrova

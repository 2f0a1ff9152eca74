#include "cekirdek/tel/isciler.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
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

// Sayı makinenin bütün işlemcileri değil, izin verilenlerdir: tek işlemciye bağlanan bir iş
// parçacığı 1 görür (taskset ile başlatılan süreç de öyle).
TEST(Isciler, IslemciSayisiIzinVerilenlerdir) {
  EXPECT_LE(izinli_islemci_sayisi(), std::max(1u, std::thread::hardware_concurrency()));
  unsigned tekte = 0;
  std::thread t([&] {
    cpu_set_t k;
    CPU_ZERO(&k);
    ASSERT_EQ(sched_getaffinity(0, sizeof k, &k), 0);
    int ilk = 0;
    while (!CPU_ISSET(ilk, &k)) ++ilk;
    CPU_ZERO(&k);
    CPU_SET(ilk, &k);
    ASSERT_EQ(sched_setaffinity(0, sizeof k, &k), 0);
    tekte = izinli_islemci_sayisi();
  });
  t.join();
  EXPECT_EQ(tekte, 1u);
}

// Aynı anda en çok `isci` parça çalışır; iç içe çağrılar ve birçok iş parçacığından gelen çağrılar
// tıkanmadan biter; çağrı döndüğünde bütün parçaları bitmiştir.
TEST(Isciler, SinirIcIceVeEsZamanliCagrilar) {
  std::atomic<int> calisan{0}, en_cok{0};
  paralel_calistir(2, 64, [&](std::size_t) {
    const int n = ++calisan;
    for (int e = en_cok.load(); n > e && !en_cok.compare_exchange_weak(e, n);) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --calisan;
  });
  EXPECT_LE(en_cok.load(), 2);

  std::atomic<int> toplam{0};
  std::vector<std::thread> cagiranlar;
  for (int t = 0; t < 4; ++t) {
    cagiranlar.emplace_back([&] {
      for (int tekrar = 0; tekrar < 20; ++tekrar) {
        std::atomic<int> bu{0};
        paralel_calistir(4, 8, [&](std::size_t) {
          paralel_calistir(3, 5, [&](std::size_t) { bu.fetch_add(1); });
        });
        EXPECT_EQ(bu.load(), 40);
        toplam += bu.load();
      }
    });
  }
  for (auto& c : cagiranlar) c.join();
  EXPECT_EQ(toplam.load(), 4 * 20 * 40);
}

}  // namespace
}  // namespace kestrova

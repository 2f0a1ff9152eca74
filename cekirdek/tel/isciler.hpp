// Kare başına işler (ölçekleme, karo özetleri, kaydırma araması) için kapsamlı işçiler:
// iş parçaları birkaç iş parçacığına bölünür, çağrı hepsi bitince döner.
#pragma once

#include <cstddef>
#include <functional>

namespace kestrova {

// Bu sürecin çalışabildiği mantıksal işlemci sayısı (en az 1): makinenin bütün işlemcileri değil,
// sürecin kullanmasına izin verilenler (taskset, cgroup'un işlemci kümesi). İlk çağrıda okunur.
unsigned mantiksal_islemci_sayisi();

// Çağıran iş parçacığının şu an çalışabildiği mantıksal işlemci sayısı (en az 1); her çağrıda okunur.
unsigned izinli_islemci_sayisi();

// `is(i)` çağrısını i = 0 .. parca_sayisi-1 için en çok `isci_sayisi` iş parçacığında çalıştırır
// (çağıran iş parçacığı da çalışır). isci_sayisi <= 1 ya da tek parça: sırayla, burada.
// Parçalar birbirinden bağımsız olmalı; dönüşte hepsi bitmiştir.
void paralel_calistir(unsigned isci_sayisi, std::size_t parca_sayisi,
                      const std::function<void(std::size_t)>& is);

}  // namespace kestrova

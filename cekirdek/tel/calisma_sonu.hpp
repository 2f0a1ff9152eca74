// Bir io_context'in kapanışı: asıl iş bitince kalan işlere (QUIC uçlarının bekleyen işlemleri,
// kapanan akışların okuyucuları) süre tanınır. Uçların iş parçacıkları bitmemiş bir işlemin
// sonucunu sonradan bu io_context'e postalar; io_context onlar bitmeden yok edilmemeli.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

namespace asio {
class io_context;
}

namespace kestrova {

// Çağıran, io_context'in iş tutucusunu bırakmış olmalı. `isciler` (io.run() çalıştıran iş
// parçacıkları) işleri bitince kendiliğinden döner; `sure` içinde dönmezlerse io durdurulur.
// Dönüşte hepsi birleşmiştir. Sonuç: işler süresinde bittiyse true.
bool kalan_isleri_bekle(asio::io_context& io, std::vector<std::thread>& isciler, std::chrono::milliseconds sure);

}  // namespace kestrova

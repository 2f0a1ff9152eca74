// Testlerde bir eşyordamı verilen bir io_context'te sonuna dek koşturmak (akışlar o io'ya bağlıyken).
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "cekirdek/asenkron.hpp"

namespace kestrova::test {

// `gorev`i `io` üzerinde başlatır, io'yu iş bitene dek (en çok iş_parçacığı sayısıyla) koşturur ve
// değeri verir; eşyordamın istisnası yeniden fırlatılır.
template <class T>
T io_gorevi_calistir(asio::io_context& io, Gorev<T> gorev) {
  std::optional<T> sonuc;
  std::exception_ptr istisna;
  asio::co_spawn(
      io,
      [&sonuc, g = std::move(gorev)]() mutable -> Gorev<void> { sonuc.emplace(co_await std::move(g)); },
      [&istisna](std::exception_ptr e) { istisna = e; });
  io.restart();
  io.run();
  if (istisna) std::rethrow_exception(istisna);
  return std::move(*sonuc);
}

inline void io_gorevi_calistir(asio::io_context& io, Gorev<void> gorev) {
  std::exception_ptr istisna;
  asio::co_spawn(io, std::move(gorev), [&istisna](std::exception_ptr e) { istisna = e; });
  io.restart();
  io.run();
  if (istisna) std::rethrow_exception(istisna);
}

}  // namespace kestrova::test

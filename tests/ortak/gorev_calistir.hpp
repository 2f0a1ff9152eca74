// Testlerde bir eşyordamı kendi io_context'inde sonuna kadar çalıştırır.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "cekirdek/asenkron.hpp"

namespace kestrova::test {

// `f()` bir Gorev<T> döndürür; sonucu döndürülür. `sinir` geçerse std::runtime_error.
template <class F>
auto gorev_calistir(F f, std::chrono::seconds sinir = std::chrono::seconds(120)) {
  using T = typename decltype(f())::value_type;
  asio::io_context io;
  std::optional<T> sonuc;
  std::exception_ptr hata;
  asio::co_spawn(io, f(), [&](std::exception_ptr e, T t) {
    hata = e;
    if (!e) sonuc.emplace(std::move(t));
  });
  io.run_for(sinir);
  if (hata) std::rethrow_exception(hata);
  if (!sonuc) throw std::runtime_error("görev süresinde bitmedi");
  return std::move(*sonuc);
}

}  // namespace kestrova::test

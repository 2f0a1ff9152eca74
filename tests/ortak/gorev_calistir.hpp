// Testlerde bir eşyordamı sonuna kadar çalıştırmak: kendi io_context'inde (süre sınırlı) ya da
// akışların bağlı olduğu, verilen bir io_context'te.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <asio/experimental/as_tuple.hpp>

#include "cekirdek/tel/asenkron.hpp"

namespace kestrova::test {

// Hatayı istisna atmadan demetin ilk öğesi olarak veren tamamlama:
// `auto [e, x] = co_await k.async_receive(sorunsuz)`.
inline constexpr auto sorunsuz = asio::experimental::as_tuple(asio::use_awaitable);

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

// Koşul doğru olana dek gerçek zamanla kısa aralıklarla yoklar; en çok `sinir` (yalnız asılı
// kalmaya karşı). Koşul olduysa true.
inline Gorev<bool> sinirli_kosul_bekle(std::function<bool()> kosul,
                                       std::chrono::seconds sinir = std::chrono::seconds(90)) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (!kosul()) {
    if (std::chrono::steady_clock::now() > son) co_return false;
    t.expires_after(std::chrono::milliseconds(5));
    co_await t.async_wait(asio::use_awaitable);
  }
  co_return true;
}

}  // namespace kestrova::test

// Eşyordam testlerinde: koşulu bekler, olmazsa testi başarısız sayar. (g++ 12: co_await ifadesinde
// lambda kurulmaz; koşul önce adlı bir değişkene konur.)
#define KOSUL_BEKLE(...)                                                   \
  do {                                                                     \
    std::function<bool()> kosul_ = __VA_ARGS__;                            \
    const bool tamam_ = co_await ::kestrova::test::sinirli_kosul_bekle(kosul_); \
    EXPECT_TRUE(tamam_) << "beklenen olmadı";                              \
  } while (0)

// Asenkron çalışma zamanı: bağımsız Asio, C++20 eşyordamlarıyla.
// Ağır bir başlıktır; yalnız ağ ve oturum kodu içersin.
#pragma once

#include <coroutine>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

namespace kestrova {

template <class T = void>
using Gorev = asio::awaitable<T>;

}  // namespace kestrova

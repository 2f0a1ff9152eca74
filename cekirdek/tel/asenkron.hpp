// Asenkron çalışma zamanı: bağımsız Asio, C++20 eşyordamlarıyla.
// Ağır bir başlıktır; yalnız ağ ve oturum kodu içersin.
#pragma once

#include <coroutine>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

// g++ 12, eşyordam çerçevelerinin Asio'nun kendi ayırıcısıyla açılıp kapandığını izleyemiyor ve
// her `co_return`'da yanlış bir "mismatched-new-delete" uyarısı veriyor.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace kestrova {

template <class T = void>
using Gorev = asio::awaitable<T>;

}  // namespace kestrova

// Süre sınırlı bekleme: bağlantı kodunun her ağ beklemesi (bir sinyal iletisi okumak, bir UDP
// datagramı almak, bir kanaldan almak, bir bağlantıyı kabul etmek ya da kurmak) bu tek kuralla
// sınırlanır.
//
// Kural: işlem önce ilerletilir; bitmişse sonucu verilir, sınır geçmiş olsa bile. Bitmemişse,
// sınır geçince bekleme kendine ait bir sonuçla, zaman aşımıyla biter: çağıran onu işlemin kendi
// başarısızlığından ayırır. Bitmemiş işlem bırakılır (yarım okunmuş bir çerçeve yarım kalır, o
// akış bir daha okunmamalı; çağıranlar bağlantıyı kapatır).
//
// Bırakma, işlemin Asio iptal yuvasına son (terminal) iptal göndermekle olur; sinirli_bekle işlem
// gerçekten bitince döner, böylece işlemin tuttuğu başvurular (akış, tampon) dönüşten sonra
// kullanılmaz. Bu yüzden sınırlanan işlem iptali dinlemelidir: Asio'nun soketleri, zamanlayıcıları
// ve bu projenin akışları (bellek akışı, QUIC akışları) dinler.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "cekirdek/tel/asenkron.hpp"

namespace kestrova {

using BeklemeSuresi = std::chrono::steady_clock::duration;

// Sınırlı bir beklemenin sonucu: işlemin değeri ya da zaman aşımı.
template <class T>
class SinirliSonuc {
 public:
  SinirliSonuc() = default;  // zaman aşımı
  SinirliSonuc(T deger) : deger_(std::move(deger)) {}

  bool zaman_asimi() const { return !deger_.has_value(); }
  T& deger() & { return *deger_; }
  const T& deger() const& { return *deger_; }
  T&& deger() && { return std::move(*deger_); }
  T& operator*() & { return *deger_; }
  T&& operator*() && { return std::move(*deger_); }
  T* operator->() { return &*deger_; }

 private:
  std::optional<T> deger_;
};

namespace bekleme_ic {

template <class T>
struct Ortak {
  explicit Ortak(const asio::any_io_executor& ex) : uyandirici(ex) {}
  std::optional<T> sonuc;
  std::exception_ptr istisna;
  bool bitti = false;
  asio::steady_timer uyandirici;
  asio::cancellation_signal iptal;
};

// Bir strand üzerinde çalışır: işlemin tamamlanması ile zamanlayıcı aynı sırayla işlenir.
template <class T>
Gorev<SinirliSonuc<T>> strand_icinde(Gorev<T> islem, std::chrono::steady_clock::time_point bitis) {
  auto ex = co_await asio::this_coro::executor;
  auto ortak = std::make_shared<Ortak<T>>(ex);
  ortak->uyandirici.expires_at(bitis);
  asio::co_spawn(
      ex,
      [ortak, islem = std::move(islem)]() mutable -> Gorev<void> {
        ortak->sonuc.emplace(co_await std::move(islem));
      },
      asio::bind_cancellation_slot(ortak->iptal.slot(), [ortak](std::exception_ptr e) {
        ortak->istisna = e;
        ortak->bitti = true;
        ortak->uyandirici.cancel();
      }));
  bool birakildi = false;
  while (!ortak->bitti) {
    co_await ortak->uyandirici.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (ortak->bitti) break;  // bitmiş işlem sınırdan önce gelir
    if (!birakildi && std::chrono::steady_clock::now() >= bitis) {
      birakildi = true;
      ortak->uyandirici.expires_at(std::chrono::steady_clock::time_point::max());
      ortak->iptal.emit(asio::cancellation_type::terminal);
    }
  }
  if (birakildi) co_return SinirliSonuc<T>{};
  if (ortak->istisna) std::rethrow_exception(ortak->istisna);
  co_return SinirliSonuc<T>(std::move(*ortak->sonuc));
}

}  // namespace bekleme_ic

// `islem`i en çok `sinir` kadar bekler. Çağıranın yürütücüsü çok iş parçacıklı olabilir: bekleme
// kendi strand'inde yürür.
template <class T>
Gorev<SinirliSonuc<T>> sinirli_bekle(Gorev<T> islem, BeklemeSuresi sinir) {
  const auto simdi = std::chrono::steady_clock::now();
  const auto en_cok = std::chrono::steady_clock::time_point::max() - simdi;
  const auto bitis = sinir >= en_cok ? std::chrono::steady_clock::time_point::max() : simdi + sinir;
  auto ex = co_await asio::this_coro::executor;
  co_return co_await asio::co_spawn(asio::make_strand(ex),
                                    bekleme_ic::strand_icinde(std::move(islem), bitis),
                                    asio::use_awaitable);
}

}  // namespace kestrova

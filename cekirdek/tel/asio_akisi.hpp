// Bir Asio bayt akışını (yerel soket, TCP soketi, soket çiftinin bir ucu) okuma ve yazma yarısı
// olarak sunar. Okuma ve yazma Asio'nun iptalini dinler.
#pragma once

#include <utility>

#include "cekirdek/tel/akis.hpp"

namespace kestrova {

template <class Soket>
class AsioAkisi : public OkumaYarisi, public YazmaYarisi {
 public:
  explicit AsioAkisi(Soket soket) : soket_(std::move(soket)) {}

  Soket& soket() { return soket_; }

  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override {
    auto [hk, n] = co_await soket_.async_read_some(
        asio::buffer(tampon.data(), tampon.size()), asio::experimental::as_tuple(asio::use_awaitable));
    if (hk == asio::error::eof) co_return std::size_t{0};
    if (hk) co_return Hata(hk.message());
    co_return n;
  }

  Gorev<Bos> yaz(std::span<const std::uint8_t> veri) override {
    auto [hk, n] = co_await asio::async_write(
        soket_, asio::buffer(veri.data(), veri.size()), asio::experimental::as_tuple(asio::use_awaitable));
    (void)n;
    if (hk) co_return Hata(hk.message());
    co_return Bos{};
  }

 private:
  Soket soket_;
};

}  // namespace kestrova

// Süreç sınırını geçmeyen soketler: programın açtığı her soket exec'te kendiliğinden kapanır
// (başlatılan çocuklar — hizmet, host, yeniden açılan pencere — ana sürecin UDP kapısını ya da
// kanal bağlantılarını devralmaz). asio'nun `open` ve `accept`i bu bayrağı koymaz; soketler burada
// kapanma bayrağıyla yaratılıp asio nesnesine verilir.
#pragma once

#include <system_error>

#include <asio/ip/udp.hpp>
#include <asio/local/stream_protocol.hpp>

namespace kestrova {

// `soket`i (kapalı olmalı) `protokol` için exec'te kapanan bir UDP soketiyle açar.
std::error_code udp_soketi_ac(asio::ip::udp::socket& soket, const asio::ip::udp& protokol);

// Dinleyicide bekleyen bir bağlantıyı exec'te kapanan bir soket olarak alır (beklemez): bağlantı
// yoksa `asio::error::would_block`.
std::error_code yerel_baglanti_al(asio::local::stream_protocol::acceptor& dinleyici,
                                  asio::local::stream_protocol::socket& baglanti);

}  // namespace kestrova

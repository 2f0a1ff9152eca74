// QUIC sunucu ucunun paket yolu: girdi, ucun soketinden gelmiş bir ya da birkaç datagram olarak
// işlenir (yönlendirme, sürüm anlaşması, durumsuz sıfırlama, yeni bağlantı ve TLS). Uç bütün
// girdiler boyunca yaşar; böylece önceki girdilerin açtığı yarım bağlantılar da sınanır.
//
// Biçim: [2 bayt büyük uçlu boy][o kadar bayt] ... ; boy kalanı aşarsa kalanın hepsi son
// datagramdır. Boy önekinin yüksek biti kaynak adresini değiştirir (iki ayrı "istemci").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cekirdek/tasima/tasima.hpp"

namespace {

kestrova::Uc& sunucu() {
  static kestrova::Uc u = [] {
    auto r = kestrova::host_ucu_kur(kestrova::SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
    if (!r) std::abort();
    return *r;
  }();
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  using namespace kestrova;
  auto& u = sunucu();
  // Yanıtlar hiçbir şeyin dinlemediği bir geri döngü adresine gider.
  const SoketAdresi kaynaklar[2] = {SoketAdresi(asio::ip::make_address("127.0.0.1"), 9),
                                    SoketAdresi(asio::ip::make_address("127.0.0.2"), 9)};
  std::size_t i = 0;
  int adet = 0;
  while (i + 2 <= boyut && adet < 16) {
    std::size_t boy = (std::size_t(veri[i] & 0x7f) << 8) | veri[i + 1];
    const auto& kaynak = kaynaklar[veri[i] >> 7];
    i += 2;
    boy = std::min(boy, boyut - i);
    u.paketi_isle(std::span<const std::uint8_t>(veri + i, boy), kaynak);
    i += boy;
    ++adet;
  }
  return 0;
}

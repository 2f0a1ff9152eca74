// Görüntüleyicinin karşı taraftan aldığı H.264 erişim birimleri: IDR araması ve çözücü. Çözücü
// bütün girdiler boyunca yaşar (görüntüleyicinin bir hostun akışı boyunca yaptığı gibi): ardışık
// girdilerin dizisi de sınanır.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  static std::unique_ptr<kestrova::H264Cozucu> cozucu = [] {
    auto c = kestrova::cozucu_kur();
    return c ? std::move(*c) : nullptr;
  }();
  const std::span<const std::uint8_t> baytlar(veri, boy);
  (void)kestrova::idr_var_mi(baytlar);
  if (cozucu) {
    auto r = kestrova::h264_coz(*cozucu, baytlar);
    if (r && r->has_value()) {
      const auto& resim = **r;
      if (resim.pikseller.size() != std::size_t(resim.genislik) * resim.yukseklik) __builtin_trap();
    }
  }
  return 0;
}

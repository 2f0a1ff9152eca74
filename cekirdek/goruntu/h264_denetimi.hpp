// Karşı taraftan gelen H.264 erişim birimlerinin çözücüden önceki denetimi.
//
// Görüntüleyici yalnız hostlarımızın kodlayıcılarının ürettiği akışı bekler: Annex-B başlangıç
// kodlarıyla ayrılmış NAL birimleri, 8 bit 4:2:0, ilerlemeli (alan kodlaması yok), B resimsiz,
// dilim grupsuz ve en çok 7680 × 4320 resim. Bunun dışındaki her şey (bilinmeyen ya da
// desteklenmeyen NAL türleri, SVC/MVC uzantıları, veri bölümleme, sınırların dışındaki parametre
// kümeleri, bozuk başlıklar, aşırı boylar) çözücüye hiç ulaşmadan reddedilir. Denetim durumsuzdur:
// her erişim birimi kendi başına denetlenir.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Bir erişim biriminin ve NAL birimlerinin üst sınırları.
inline constexpr std::size_t kErisimBirimiEnBuyukBoy = std::size_t{32} << 20;
inline constexpr std::size_t kNalEnBuyukSayi = 1024;
inline constexpr std::size_t kParametreKumesiEnBuyukBoy = 4096;

// Denetimden geçen bir erişim birimi.
struct H264Ozeti {
  bool dilim_var = false;  // bir resmin dilimi var (yoksa yalnız parametre kümeleri ve ekler)
};

// Erişim birimi çözücüye verilebilir mi; değilse nedeni ("H.264 akışı reddedildi: …").
Sonuc<H264Ozeti> h264_denetle(std::span<const std::uint8_t> erisim_birimi);

}  // namespace kestrova

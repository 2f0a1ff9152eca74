// Programa gömülü veriler: pencerelerin üç yazı tipi ve iki resim (PNG). Normal yazı tipi,
// görüntüleyicinin araç çubuğunun da kullandığı DejaVu Sans'tır (`gomulu_yazi_tipi`).
#pragma once

#include <span>

namespace kestrova {

// DejaVu Sans Bold ve DejaVu Sans Mono.
std::span<const unsigned char> gomulu_kalin_yazi();
std::span<const unsigned char> gomulu_esaralikli_yazi();

// Uygulamanın simgesi: 256 × 256 RGBA PNG (pencere simgesi; tepsi simgesi ondan küçültülür).
std::span<const unsigned char> uygulama_simgesi();
// Şeridin logosu: 256 × 144 RGBA PNG, saydam zemin üstünde beyaz (çizilirken renklendirilir).
std::span<const unsigned char> serit_logosu();

// Gömülü resimlerin çözülme sınırı (piksel sayısı): bu resimlerden büyüğü kabul edilmez.
inline constexpr unsigned long long GOMULU_RESIM_PIKSEL_SINIRI = 256ull * 256;

}  // namespace kestrova

// Ana pencereyi (gerçek `kestrova` sürecini) dışarıdan, X ekranından sürmek: pencereyi bulmak
// (pencere yöneticisinin çerçevesindeyken de) ve üst çubuğun sekmelerinin yerini resimden okumak
// (renk kutuları ekran_okuma.hpp'dedir). Tıklamalar x_sunucusu.hpp'nin gerçek faresiyledir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/ekran_okuma.hpp"

namespace kestrova::test {

// Sınıfı (WM_CLASS'ın ikinci yarısı) `sinif` olan ilk görünür pencere, bütün ağaçta (xdotool;
// DISPLAY süreçte kurulu olmalı). Yoksa boş.
std::optional<std::uint64_t> gorunur_pencere(const std::string& sinif);

// Ana pencerenin resminde üst çubuğun ortasındaki sekme etiketlerinin yatay ortaları, soldan sağa
// ("Bağlan", "Adres defteri", "Geçmiş", "Ayarlar"). Etiketlerin dikey ortası `SEKME_Y`dedir.
inline constexpr int SEKME_Y = 29;
std::vector<int> sekme_ortalari(const CozulmusResim& resim);

}  // namespace kestrova::test

// Ana pencereyi (gerçek `kestrova` sürecini) dışarıdan, X ekranından sürmek: sınamanın X ekranı,
// pencereyi bulmak (pencere yöneticisinin çerçevesindeyken de) ve üst çubuğun sekmelerinin yerini
// resimden okumak (renk kutuları ekran_okuma.hpp'dedir). Tıklamalar x_sunucusu.hpp'nin gerçek
// faresiyledir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::test {

// Sınamanın X ekranı: kendi Xvfb'si, süreçteki DISPLAY ona (xdotool ve alt süreçler için) ve
// sınamanın kendi bağlantısı. Kurulamazsa `d` boştur.
class XEkrani {
 public:
  explicit XEkrani(const std::string& boyut = "1280x800x24");
  ~XEkrani();
  XEkrani(const XEkrani&) = delete;
  XEkrani& operator=(const XEkrani&) = delete;

  XSunucusu x;
  Display* d = nullptr;
};

// Sınıfı (WM_CLASS'ın ikinci yarısı) `sinif` olan ilk görünür pencere, bütün ağaçta (xdotool;
// DISPLAY süreçte kurulu olmalı). Yoksa boş.
std::optional<std::uint64_t> gorunur_pencere(const std::string& sinif);

// Ana pencerenin resminde üst çubuğun ortasındaki sekme etiketlerinin yatay ortaları, soldan sağa
// ("Bağlan", "Adres defteri", "Geçmiş", "Ayarlar"). Etiketlerin dikey ortası `SEKME_Y`dedir.
inline constexpr int SEKME_Y = 29;
std::vector<int> sekme_ortalari(const CozulmusResim& resim);

}  // namespace kestrova::test

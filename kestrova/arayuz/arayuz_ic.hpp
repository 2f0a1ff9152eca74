// Arayüz dosyalarının ortak küçük iç yardımcıları (yalnız bu klasörden içerilir). ImGui'siz.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace kestrova {

// Yuvarlanıp 0..255 aralığına kırpılmış renk kanalı.
inline std::uint8_t renk_kanali(float v) {
  const float y = std::round(v);
  return static_cast<std::uint8_t>(y < 0 ? 0 : (y > 255 ? 255 : y));
}

namespace ana {

// Şimdiki zaman, Unix saniyesi.
inline std::uint64_t simdi_unix() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace ana
}  // namespace kestrova

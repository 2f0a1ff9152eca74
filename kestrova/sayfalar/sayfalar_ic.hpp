// Sayfaların ortak küçük iç yardımcıları (yalnız bu klasörden içerilir). ImGui'siz: modeller de
// içerir; çizimin yardımcıları alan_yardimcilari.hpp'dedir.
#pragma once

#include <chrono>
#include <cstdint>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/defter/siralama.hpp"

namespace kestrova::ana {

inline constexpr RenkRgba BEYAZ{255, 255, 255, 255};

// Şimdiki zaman, Unix saniyesi.
inline std::uint64_t simdi_unix() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Sıralamanın ve durum noktalarının çevrimiçi bilgisi: yerel ağdaki numaralar ve son yanıtlar.
inline CevrimiciBilgisi cevrimici_bilgisi(const Uygulama& u) {
  CevrimiciBilgisi b;
  for (const auto& y : u.yerel_bilgisayarlar) b.yerel_numaralar.insert(y.numara);
  b.cevrimici_haritasi = u.cevrimici;
  return b;
}

}  // namespace kestrova::ana

// Ürün işaretinin çizimi (şekil ve zamanlama isaret_modeli.hpp'de). Üst çubuk onu 30 boyunda,
// vurgu renginde, sürekli canlanmasız ve 2,5 px aşağı kaydırarak çizer.
#pragma once

#include <imgui.h>

#include <chrono>

#include "kestrova/arayuz/isaret_modeli.hpp"

namespace kestrova {

struct IsaretTepkisi {
  bool ustunde = false;
  // Pencerenin bir sonraki kareyi en geç ne zaman çizmesi gerektiği (0: hemen).
  std::chrono::milliseconds yenile{0};
};

// boy × (boy × 32 / 56) bir alan ayırır (yalnız üstüne gelmeyi duyar) ve işareti çizer. İlk
// çizildiği an ImGui'nin geçici belleğinde, üst öğenin içindeki "isik" kimliğiyle tutulur.
IsaretTepkisi vorn_isareti_ciz(float boy, RenkRgba taban, bool surekli, float dikey_kayma);

}  // namespace kestrova

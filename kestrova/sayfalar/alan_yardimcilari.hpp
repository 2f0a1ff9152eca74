// Sayfaların ve iletişim pencerelerinin küçük ImGui yardımcıları: dikey boşluklar ve metin
// alanlarının Enter'ı.
#pragma once

#include <imgui.h>

#include <algorithm>

namespace kestrova::ana {

// `h` kadar dikey boşluk: boş öğenin ardından gelen öğe aralığı boşluktan düşülür.
inline void bosluk(float h) { ImGui::Dummy(ImVec2(0, std::max(0.0f, h - ImGui::GetStyle().ItemSpacing.y))); }

// `y` yüksekliğinde boş bir öğe (öğe aralığı düşülmez).
inline void bos_oge(float y) { ImGui::Dummy(ImVec2(0, y)); }

// Az önce çizilen alan bu karede Enter'la bırakıldı mı (pencerelerdeki "Enter" budur).
inline bool enterla_birakildi() {
  return ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
}

}  // namespace kestrova::ana

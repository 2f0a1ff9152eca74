// İletişim pencerelerinin metin alanları için küçük ImGui yardımcıları.
#pragma once

#include <imgui.h>

namespace kestrova::ana {

// Az önce çizilen alan bu karede Enter'la bırakıldı mı (pencerelerdeki "Enter" budur).
inline bool enterla_birakildi() {
  return ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
}

}  // namespace kestrova::ana

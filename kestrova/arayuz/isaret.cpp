/*
 * Reserves the mark's area in the current ImGui window and turns hover and the time since the
 * first draw into shapes painted over it.
 */
#include "kestrova/arayuz/isaret.hpp"

#include "kestrova/arayuz/bilesenler.hpp"

namespace kestrova {

IsaretTepkisi vorn_isareti_ciz(float boy, RenkRgba taban, bool surekli, float dikey_kayma) {
  const Nokta alan = isaret_alani(boy);
  const ImGuiID kimlik = ImGui::GetID("isik");
  ImGui::Dummy(ImVec2(alan.x, alan.y));
  const ImVec2 ust = ImGui::GetItemRectMin();
  const bool ustunde = ImGui::IsItemHovered();

  // İlk çizildiği an: yoksa şimdi.
  const double simdi = ImGui::GetTime();
  // -1 stands for a missing entry: ImGui time starts at zero and only grows, so a stored start
  // never passes the test below.
  float* ilk = ImGui::GetStateStorage()->GetFloatRef(kimlik, -1.0f);
  if (*ilk < 0) *ilk = static_cast<float>(simdi);

  const IsaretKaresi kare = isaret_karesi(simdi - *ilk, surekli || ustunde);
  const Nokta merkez{ust.x + alan.x / 2, ust.y + alan.y / 2 + dikey_kayma};
  sekilleri_ciz(ImGui::GetWindowDrawList(), isaret_sekilleri(merkez, boy, taban, kare));
  return IsaretTepkisi{ustunde, kare.yenile};
}

}  // namespace kestrova

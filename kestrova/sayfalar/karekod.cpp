/*
 * Lays out a QR code, painted as black squares on a white tile, beside a column with the key as
 * text and a copy button, and keeps the column when no code can be made.
 */
#include "kestrova/sayfalar/karekod.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"

namespace kestrova::ana {

void karekod_ciz(const Palet& p, std::string_view otpauth, std::string_view sir) {
  // Kod her karede metinden yeniden çıkarılır; saklanan bir şey yok.
  if (const auto k = karekod_yap(otpauth)) {
    ImGui::Dummy(ImVec2(KAREKOD_BOYU, KAREKOD_BOYU));
    const ImVec2 a = ImGui::GetItemRectMin();
    ImDrawList* c = ImGui::GetWindowDrawList();
    c->AddRectFilled(a, ImVec2(a.x + KAREKOD_BOYU, a.y + KAREKOD_BOYU), IM_COL32(255, 255, 255, 255), 6);
    const float s = karekod_modul_boyu(k->n);
    for (std::size_t i = 0; i < k->moduller.size(); ++i) {
      if (!k->moduller[i]) continue;
      // Modules are stored row by row, so the remainder is the column and the quotient the row;
      // the 4 leaves a white margin of four modules. With n = 25, index 27 is column 2, row 1,
      // drawn 6 and 5 modules in.
      const float x = a.x + static_cast<float>(i % static_cast<std::size_t>(k->n) + 4) * s;
      const float y = a.y + static_cast<float>(i / static_cast<std::size_t>(k->n) + 4) * s;
      // The extra 0.4 makes neighbouring squares overlap, so no light seams show between them.
      c->AddRectFilled(ImVec2(x, y), ImVec2(x + s + 0.4f, y + s + 0.4f), IM_COL32(0, 0, 0, 255));
    }
    ImGui::SameLine(0, 0);
  }
  ImGui::Dummy(ImVec2(12, 0));
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  renkli_metin(orantili_yazi(12), p[7], "QR okunmuyorsa elle girin");
  const std::string gruplar = anahtar_gruplari(sir);
  // Dar pencerede gruplar sütunun genişliğinde alt satıra geçer.
  sarili_metin(esaralikli_yazi(13), p.yazi, gruplar.c_str(), std::max(80.0f, ImGui::GetContentRegionAvail().x));
  if (kucuk_dugme(p, "Kopyala##karekod-kopyala")) ImGui::SetClipboardText(std::string(sir).c_str());
  ImGui::EndGroup();
}

}  // namespace kestrova::ana

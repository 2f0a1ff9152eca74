/*
 * Drives ImGui without a window or GPU and inspects the geometry it produces. Each frame makes
 * this object's context current, runs the caller's drawing code and ends in Render, leaving draw
 * data that the two search functions read. Mouse state is written between frames and takes effect
 * in the next one.
 */
#include "tests/ortak/basliksiz_arayuz.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace kestrova::test {

BasliksizArayuz::BasliksizArayuz(float genislik, float yukseklik, bool koyu) {
  baglam_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No settings or log file, so one test's window state cannot leak into another.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(genislik, yukseklik);
  io.DeltaTime = 1.0f / 60;
  yazilari_kur(io);
  unsigned char* p = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which must be ready before the first NewFrame;
  // the pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&p, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  gorunumu_uygula(gorunum_);
  gorunum_.tercih = koyu ? TemaTercihi::Koyu : TemaTercihi::Acik;
}

BasliksizArayuz::~BasliksizArayuz() { ImGui::DestroyContext(baglam_); }

void BasliksizArayuz::kare(const std::function<void()>& ciz) {
  ImGui::SetCurrentContext(baglam_);
  gorunum_.kare_basi();
  ImGui::NewFrame();
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("kok", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ciz();
  ImGui::End();
  ImGui::Render();
}

void BasliksizArayuz::ham_kare(const std::function<void()>& ciz) {
  ImGui::SetCurrentContext(baglam_);
  gorunum_.kare_basi();
  ImGui::NewFrame();
  ciz();
  ImGui::Render();
}

void BasliksizArayuz::fare(float x, float y, bool sol_basili) {
  ImGui::SetCurrentContext(baglam_);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(x, y);
  io.MouseDown[0] = sol_basili;
}

void BasliksizArayuz::tikla(float x, float y, const std::function<void()>& ciz) {
  // The pointer first rests on the spot for one frame, so the item is hovered before the press.
  // Press and release need separate frames because ImGui detects a click from the change between
  // them.
  fare(x, y, false);
  kare(ciz);
  fare(x, y, true);
  kare(ciz);
  fare(x, y, false);
  kare(ciz);
}

std::optional<std::pair<ImVec2, ImVec2>> renk_kutusu(ImDrawData* d, RenkRgba renk, float en_az_x, float en_cok_x) {
  const ImU32 r = im_renk(renk);
  std::optional<std::pair<ImVec2, ImVec2>> k;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
      // The match is exact on the packed colour, so the transparent outer vertices of antialiased
      // edges do not widen the box.
      if (v.col != r || v.pos.x < en_az_x || v.pos.x > en_cok_x) continue;
      if (!k) k = std::pair{v.pos, v.pos};
      k->first = ImVec2(std::min(k->first.x, v.pos.x), std::min(k->first.y, v.pos.y));
      k->second = ImVec2(std::max(k->second.x, v.pos.x), std::max(k->second.y, v.pos.y));
    }
  }
  return k;
}

bool metin_cizildi(ImDrawData* d, Yazi yazi, std::string_view metin) {
  ImFont* f = yazi.font ? yazi.font : ImGui::GetFont();
  std::vector<const ImFontGlyph*> harfler;
  const char* s = metin.data();
  const char* son = metin.data() + metin.size();
  while (s < son) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, s, son);
    // Moves at least one byte, so malformed text cannot stall the loop.
    s += n > 0 ? n : 1;
    // Blanks produce no quad, so expecting one would break the match.
    if (c == '\n' || c == ' ') continue;
    const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c));
    if (g && g->Visible) harfler.push_back(g);
  }
  if (harfler.empty()) return false;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImVector<ImDrawVert>& v = d->CmdLists[i]->VtxBuffer;
    // Each glyph is four vertices, so three letters need twelve in a row. The start moves one
    // vertex at a time because shapes before the text can have any vertex count.
    for (int bas = 0; bas + static_cast<int>(harfler.size()) * 4 <= v.Size; ++bas) {
      bool tuttu = true;
      for (std::size_t h = 0; h < harfler.size() && tuttu; ++h) {
        // Vertices 0 and 2 are opposite corners of the quad. Their texture coordinates are copied
        // from the glyph, so exact float comparison works and also tells fonts and sizes apart.
        const ImDrawVert& a = v[bas + static_cast<int>(h) * 4];
        const ImDrawVert& b = v[bas + static_cast<int>(h) * 4 + 2];
        tuttu = a.uv.x == harfler[h]->U0 && a.uv.y == harfler[h]->V0 && b.uv.x == harfler[h]->U1 &&
                b.uv.y == harfler[h]->V1;
      }
      if (tuttu) return true;
    }
  }
  return false;
}

}  // namespace kestrova::test

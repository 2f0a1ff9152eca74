// Başsız ImGui kareleri: pencere ve GPU olmadan bir bağlam, programın yazı atlası ve görünümü.
// Sayfaların ve bileşenlerin duman sınamaları (Begin/End dengesi, kimlik çakışmaları, ölçüler)
// ve sahte fare girdisiyle tıklamalar için.
#pragma once

#include <imgui.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::test {

class BasliksizArayuz {
 public:
  explicit BasliksizArayuz(float genislik = 800, float yukseklik = 600, bool koyu = false);
  ~BasliksizArayuz();
  BasliksizArayuz(const BasliksizArayuz&) = delete;
  BasliksizArayuz& operator=(const BasliksizArayuz&) = delete;

  // Bir kare: NewFrame, bütün alanı kaplayan çerçevesiz bir pencere ("kok"), `ciz`, End, Render.
  void kare(const std::function<void()>& ciz);
  // Kök pencere olmadan bir kare: NewFrame, `ciz`, Render (kendi pencerelerini açan ana pencerenin
  // karesi için).
  void ham_kare(const std::function<void()>& ciz);
  // Fare: bir sonraki karenin girdisi.
  void fare(float x, float y, bool sol_basili = false);
  // (x, y)'ye tıklar: basılı bir kare ve bırakılan bir kare; her karede `ciz` çalışır.
  void tikla(float x, float y, const std::function<void()>& ciz);

  ArayuzGorunumu& gorunum() { return gorunum_; }
  ImDrawData* cizim() { return ImGui::GetDrawData(); }

 private:
  ImGuiContext* baglam_ = nullptr;
  ArayuzGorunumu gorunum_;
};

// Son karenin çiziminde bu renkteki köşelerin kapsadığı dikdörtgen (yalnız [en_az_x, en_cok_x]
// aralığındaki köşeler); düğme dolgularını ve benzeri tek renkli parçaları bulmak için.
std::optional<std::pair<ImVec2, ImVec2>> renk_kutusu(ImDrawData* cizim, RenkRgba renk, float en_az_x = -FLT_MAX,
                                                     float en_cok_x = FLT_MAX);
// Son karenin çiziminde bu metin bu yazıyla (aynı yazı tipinin harf resimleriyle, sırasıyla; boşluklar
// ve satır sonları sayılmaz) tek parça olarak çizildi mi.
bool metin_cizildi(ImDrawData* cizim, Yazi yazi, std::string_view metin);
inline ImVec2 kutu_ortasi(const std::pair<ImVec2, ImVec2>& k) {
  return ImVec2((k.first.x + k.second.x) / 2, (k.first.y + k.second.y) / 2);
}

}  // namespace kestrova::test

// Başsız ImGui kareleri: pencere ve GPU olmadan bir bağlam, programın yazı atlası ve görünümü.
// Sayfaların ve bileşenlerin duman sınamaları (Begin/End dengesi, kimlik çakışmaları, ölçüler)
// ve sahte fare girdisiyle tıklamalar için.
#pragma once

#include <imgui.h>

#include <functional>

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

}  // namespace kestrova::test

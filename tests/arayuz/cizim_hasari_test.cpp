// Çizim hasarı başsız karelerle: aynı kare hasarsız, ilk kare ve pencere sırası değişince bütün
// ekran, küçük bir değişiklik (yazı, renk, nokta sayısı değişen çizgi, kesme) yalnız kendi yeri;
// bir öğenin üçgen sayısı değişince sonrakiler hasarlı sayılmaz.
#include "kestrova/arayuz/cizim_hasari.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/core.h>

#include <functional>
#include <vector>

#include "kestrova/arayuz/bilesenler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

constexpr float GEN = 640, YUK = 400;
const HasarDikdortgeni EKRAN{0, 0, GEN, YUK};

struct Durum {
  int yazi = 0;          // değişen yazının sayısı
  bool renk = false;     // kutunun rengi
  int nokta = 8;         // çizginin nokta sayısı
  float kesme = 200;     // kesilen satırların sağ kenarı
  bool ikinci = false;   // "iki" penceresi öne alınır
};

HasarDikdortgeni sayac_kutusu;  // son çizilen sahnede değişen yazının kutusu

// Sahne: çizgi (en başta: sonrakilerin üçgenleri onun üçgen sayısı değişince kayar), yazılar,
// renkli kutu, kesilen satırlar ve iki küçük pencere.
void sahne(const Durum& d) {
  const Palet p = palet_yap(false);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(GEN, YUK));
  ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImDrawList* c = ImGui::GetWindowDrawList();
  std::vector<ImVec2> yol;
  for (int i = 0; i < d.nokta; ++i) yol.emplace_back(20.0f + i * 6.0f, 20.0f + (i % 3) * 4.0f);
  c->AddPolyline(yol.data(), static_cast<int>(yol.size()), im_renk(p.vurgu), 0, 3.0f);
  ImGui::SetCursorPos(ImVec2(10, 60));
  renkli_metin(orantili_yazi(13.5f), p.yazi, "Duran satır");
  renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("Sayaç {}", d.yazi).c_str());
  sayac_kutusu = HasarDikdortgeni{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                                  ImGui::GetItemRectMax().y};
  for (int i = 0; i < 10; ++i) renkli_metin(orantili_yazi(13.5f), p.yazi, fmt::format("Satır {}", i).c_str());
  c->AddRectFilled(ImVec2(400, 300), ImVec2(440, 330), im_renk(d.renk ? p.basari : p.tehlike));
  c->PushClipRect(ImVec2(300, 60), ImVec2(300 + d.kesme, 120), true);
  c->AddText(ImVec2(300, 80), im_renk(p.yazi), "Kesilen uzun satır kesilen uzun satır kesilen uzun satır");
  c->PopClipRect();
  ImGui::End();
  for (const char* ad : {"iki", "bir"}) {
    if (d.ikinci && ad[0] == 'i') ImGui::SetNextWindowFocus();  // "iki" öne gelir
    ImGui::SetNextWindowPos(ImVec2(ad[0] == 'b' ? 450.0f : 470.0f, 20));
    ImGui::SetNextWindowSize(ImVec2(100, 50));
    ImGui::Begin(ad, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(ad);
    ImGui::End();
  }
}

class CizimHasariTest : public ::testing::Test {
 protected:
  HasarDikdortgeni ciz(const Durum& d) {
    a_.ham_kare([&] { sahne(d); });
    return h_.karsilastir(*a_.cizim());
  }
  test::BasliksizArayuz a_{GEN, YUK};
  CizimHasari h_;
};

bool icinde(const HasarDikdortgeni& dis, const HasarDikdortgeni& ic) {
  return ic.x0 >= dis.x0 && ic.y0 >= dis.y0 && ic.x1 <= dis.x1 && ic.y1 <= dis.y1;
}

TEST_F(CizimHasariTest, AyniKareHasarsizIlkKareVeYenidenBozulmaTamEkran) {
  EXPECT_EQ(ciz({}), EKRAN);
  // ImGui pencereleri ilk karelerinde ölçer; düzen oturunca aynı kare aynı çizimdir.
  (void)ciz({});
  (void)ciz({});
  EXPECT_TRUE(ciz({}).bos());
  h_.hepsi_bozuk();
  EXPECT_EQ(ciz({}), EKRAN);
  EXPECT_TRUE(ciz({}).bos());
}

TEST_F(CizimHasariTest, KucukDegisiklikYalnizKendiYeri) {
  struct Durum2 {
    const char* ad;
    Durum yeni;
    HasarDikdortgeni icinde;     // hasar bunun içinde kalmalı
    HasarDikdortgeni kapsamali;  // hasar bunu kapsamalı (boşsa yalnız boş olmamalı)
  };
  (void)ciz({});
  const HasarDikdortgeni s = sayac_kutusu;
  const std::vector<Durum2> durumlar = {
      // Yazının yalnız son rakamı değişir: hasar o satırın kutusunda.
      {"yazı", Durum{.yazi = 7}, {s.x0 - 2, s.y0 - 2, s.x1 + 2, s.y1 + 2}, {}},
      {"renk", Durum{.renk = true}, {399, 299, 441, 331}, {400, 300, 440, 330}},
      // Çizgi uzar (8 → 14 nokta): ortak baş bozulmaz, yalnız eklenen parça; arkasındaki yazıların
      // üçgenleri kayar ama içerikleri aynı kalır.
      {"çizgi", Durum{.nokta = 14}, {56, 0, 120, 40}, {66, 20, 96, 28}},
      // Kesme dikdörtgeni daralır: o komutun yazısı (eski ve yeni kesmesiyle), başka bir şey değil.
      {"kesme", Durum{.kesme = 120}, {299, 60, 501, 120}, {420, 82, 500, 91}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    for (int i = 0; i < 4; ++i) (void)ciz({});
    ASSERT_TRUE(ciz({}).bos());
    const HasarDikdortgeni h = ciz(d.yeni);
    EXPECT_FALSE(h.bos());
    if (!d.kapsamali.bos()) {
      EXPECT_TRUE(icinde(h, d.kapsamali)) << h.x0 << "," << h.y0 << " " << h.x1 << "," << h.y1;
    }
    EXPECT_TRUE(icinde(d.icinde, h)) << h.x0 << "," << h.y0 << " " << h.x1 << "," << h.y1;
    // Geri dönüş aynı yeri bozar.
    EXPECT_EQ(ciz({}), h);
  }
}

TEST_F(CizimHasariTest, PencereSirasiDegisinceTamEkran) {
  for (int i = 0; i < 4; ++i) (void)ciz({});
  ASSERT_TRUE(ciz({}).bos());
  Durum d;
  d.ikinci = true;
  EXPECT_EQ(ciz(d), EKRAN);
}

}  // namespace
}  // namespace kestrova

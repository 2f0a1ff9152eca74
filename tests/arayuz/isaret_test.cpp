// Ürün işareti: tasarım noktaları, yolun parçaları, ışığın zamanlaması ve renkleri; başsız bir
// karede alanı ve yenileme isteği.
#include "kestrova/arayuz/isaret.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

// Checks the product mark from geometry to drawing. Design points are placed on screen,
// yol_parcasi cuts a stretch of that path by length, isaret_karesi turns elapsed seconds into the
// state of the light, and isaret_sekilleri builds the shapes from both. The last test draws the
// mark in a headless frame and reads back its size, refresh delay and hover state. Points are
// compared per axis with a tolerance, since they are computed floats.
void yakin(Nokta a, Nokta b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

TEST(Isaret, TasarimNoktalariParcalarinUclarinda) {
  const auto& d = isaret_tasarim_noktalari();
  ASSERT_EQ(d.size(), 113u);
  // Her parçanın son noktası: 1 + 16, + 24, + 16, + 16, + 24, + 16.
  struct Uc {
    std::size_t i;
    Nokta p;
  };
  // Parts end at 16, 40, 56, 72, 96 and 112. Indices 28 and 84 are the middles of the two 24-step
  // arcs (16 + 12 and 72 + 12), the far left and far right of the mark.
  const Uc uclar[] = {{0, {32, 32}},  {16, {17, 19}},  {28, {4, 32}},    {40, {17, 45}},
                      {56, {32, 32}}, {72, {47, 19}},  {84, {60, 32}},   {96, {47, 45}},
                      {112, {42.6f, 44.1f}}};
  for (const Uc& u : uclar) {
    SCOPED_TRACE(u.i);
    yakin(d[u.i], u.p);
  }
  // Sol yay solun üstünden soluna, sağ yay sağın üstünden sağına gider.
  EXPECT_LT(d[22].x, 17);
  // 78 is 72 + 6, a quarter into the right arc; x beyond 47 there shows the arc bulging outwards.
  EXPECT_GT(d[78].x, 47);
}

TEST(Isaret, EkranaYerlesim) {
  // The given point is where design point 32,32 lands, and size 60 keeps the design scale: 17,19
  // becomes 100 - 15, 50 - 13.
  const std::vector<Nokta> n60 = isaret_noktalari(Nokta{100, 50}, 60);
  ASSERT_EQ(n60.size(), 113u);
  yakin(n60[0], {100, 50});
  yakin(n60[16], {85, 37});
  const std::vector<Nokta> n30 = isaret_noktalari(Nokta{0, 0}, 30);
  // Size 30 halves the distances from the centre: (60 - 32) / 2 = 14.
  yakin(n30[84], {14, 0});
  EXPECT_NEAR(yol_uzunlugu(n30) * 2, yol_uzunlugu(isaret_noktalari(Nokta{0, 0}, 60)), 1e-3f);
  EXPECT_FLOAT_EQ(isaret_kalinligi(30), 3);
  EXPECT_FLOAT_EQ(isaret_alani(56).y, 32);
}

TEST(Isaret, YolParcasi) {
  // Three sides of 10, so the path is 30 long. Ranges are clipped to 0..30, corners inside a range
  // are kept, and a range starting past the end gives no points.
  const std::vector<Nokta> n{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Durum {
    float bas, son;
    std::vector<Nokta> beklenen;
  };
  const Durum durumlar[] = {
      {5, 15, {{5, 0}, {10, 0}, {10, 5}}},
      {0, 30, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {2, 4, {{2, 0}, {4, 0}}},
      {-5, 3, {{0, 0}, {3, 0}}},
      {25, 50, {{5, 10}, {0, 10}}},
      {31, 40, {}},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.bas << ".." << d.son);
    const std::vector<Nokta> p = yol_parcasi(n, d.bas, d.son);
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of one.
    ASSERT_EQ(p.size(), d.beklenen.size());
    for (std::size_t i = 0; i < p.size(); ++i) yakin(p[i], d.beklenen[i]);
  }
}

TEST(Isaret, IsigiZamanlamasi) {
  struct Durum {
    double gecen;
    bool hizli;
    bool isik;
    // Wait until the next refresh; 0 asks for a new frame at once, as long as the light runs.
    long long yenile_ms;
  };
  // The light runs 3.4 s and rests 7 s. At 8.0 s, 2.4 s remain; at 10.39 s the remaining 10 ms is
  // raised to 50; 20.9 s is 0.1 s into the third round.
  const Durum durumlar[] = {
      {0, false, true, 0},         // ilk gösterildiği an koşar
      {3.39, false, true, 0},
      {3.4, false, false, 7000},   // sonra bir sonraki döneme dek uyur
      {8.0, false, false, 2400},
      {10.39, false, false, 50},   // en az 0,05 s
      {10.4, false, true, 0},      // her 10,4 s'de yeniden
      {20.9, false, true, 0},
      {3.4, true, true, 0},        // imleç üstündeyken duraksamadan
      {100.0, true, true, 0},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.gecen << (d.hizli ? " hizli" : ""));
    const IsaretKaresi k = isaret_karesi(d.gecen, d.hizli);
    EXPECT_EQ(k.isik, d.isik);
    EXPECT_EQ(k.yenile.count(), d.yenile_ms);
  }
  // Yavaş başlayıp yavaş biten gidiş ve dönüş.
  EXPECT_FLOAT_EQ(isaret_karesi(0, false).bas_konumu, 0);
  // Half of the 1.7 s outward leg gives half of 0.86, and 2.55 s mirrors it on the way back.
  EXPECT_NEAR(isaret_karesi(0.85, false).bas_konumu, 0.43f, 1e-5f);
  EXPECT_NEAR(isaret_karesi(1.7, false).bas_konumu, 0.86f, 1e-6f);
  EXPECT_NEAR(isaret_karesi(2.55, false).bas_konumu, 0.43f, 1e-5f);
  EXPECT_NEAR(isaret_karesi(3.3999, false).bas_konumu, 0, 1e-4f);
  // Constant speed would give about 0.051 at 0.1 s; an eased start must lie below that.
  EXPECT_LT(isaret_karesi(0.1, false).bas_konumu, 0.86f * 0.1f / 1.7f);
}

TEST(Isaret, BasDonusNoktasindaYolunSonunda) {
  const std::vector<Nokta> n = isaret_noktalari(Nokta{30, 30}, 60);
  ASSERT_EQ(n.size(), 113u);
  const float l = yol_uzunlugu(n);
  const IsaretKaresi k = isaret_karesi(1.7, false);
  // The head starts at 0.86 of the length here, and its own length has to carry it to the end of
  // the path.
  const std::vector<Nokta> bas = yol_parcasi(n, k.bas_konumu * l, k.bas_konumu * l + ISARET_BAS * l);
  ASSERT_FALSE(bas.empty());
  yakin(bas.back(), n.back());
  // Aynı anın şekillerinde beyaz baş son noktada biter.
  const Sekiller s = isaret_sekilleri(Nokta{30, 30}, 60, onaltilik(0x2F54EB), k);
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s.back().renk, onaltilik(0xFFFFFF));
  yakin(s.back().noktalar.back(), n.back(), 1e-2f);
}

TEST(Isaret, RenklerVeKatmanlar) {
  // Önçarpımlı verilen ışık renkleri düz renge çevrilir.
  EXPECT_EQ(oncarpimli(25, 30, 38, 38), (RenkRgba{168, 201, 255, 38}));
  // Each channel is divided by alpha: 25 * 255 / 38 rounds to 168, and 90 over 90 gives 255. Zero
  // alpha needs its own answer, as there is nothing to divide by.
  EXPECT_EQ(oncarpimli(90, 90, 90, 90), (RenkRgba{255, 255, 255, 90}));
  EXPECT_EQ(oncarpimli(0, 0, 0, 0), (RenkRgba{0, 0, 0, 0}));

  const RenkRgba vurgu = onaltilik(0x2F54EB);
  // Işık yokken yalnız yol: iki uç dairesi ve çizgi, taban renginde.
  const Sekiller bos = isaret_sekilleri(Nokta{0, 0}, 30, vurgu, isaret_karesi(5, false));
  ASSERT_EQ(bos.size(), 3u);
  for (const Sekil& s : bos) EXPECT_EQ(s.renk, vurgu);
  EXPECT_FLOAT_EQ(bos[0].yaricap, 1.5f);
  EXPECT_FLOAT_EQ(bos[2].kalinlik, 3);
  EXPECT_EQ(bos[2].noktalar.size(), 113u);

  // Işık koşarken yol %55 soluk; hale 2,6 kat kalın, kuyruk ve baş yol kalınlığında.
  const Sekiller k = isaret_sekilleri(Nokta{0, 0}, 30, vurgu, isaret_karesi(1.0, false));
  // Four strokes of three shapes each, two end circles and then the line: path, halo, tail, head.
  // The lines therefore sit at 2, 5, 8 and 11.
  ASSERT_EQ(k.size(), 12u);
  EXPECT_EQ(k[2].renk, carp(vurgu, 0.55f));
  // 255 * 0.55 = 140.25, stored as 140.
  EXPECT_EQ(k[2].renk.a, 140);
  EXPECT_FLOAT_EQ(k[5].kalinlik, 3 * 2.6f);
  EXPECT_EQ(k[5].renk, oncarpimli(25, 30, 38, 38));
  EXPECT_FLOAT_EQ(k[8].kalinlik, 3);
  EXPECT_EQ(k[8].renk, oncarpimli(90, 90, 90, 90));
  EXPECT_EQ(k[11].renk, onaltilik(0xFFFFFF));
}

TEST(Isaret, CizgiUclari) {
  const RenkRgba r = onaltilik(0x123456);
  EXPECT_TRUE(cizgi_sekilleri(std::vector<Nokta>{{1, 1}}, 4, r).empty());
  // The order is start circle, end circle, line; the circles have half the line's thickness as
  // radius.
  const Sekiller s = cizgi_sekilleri(std::vector<Nokta>{{1, 1}, {5, 1}}, 4, r);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].tur, Sekil::Tur::DoluDaire);
  EXPECT_FLOAT_EQ(s[0].yaricap, 2);
  EXPECT_EQ(s[1].noktalar[0], (Nokta{5, 1}));
  // Kalınlık pozitif değilse çizgi yok.
  EXPECT_EQ(cizgi_sekilleri(std::vector<Nokta>{{1, 1}, {5, 1}}, 0, r).size(), 2u);
}

TEST(Isaret, BasliksizKare) {
  test::BasliksizArayuz a;
  IsaretTepkisi t;
  ImVec2 boyut;
  auto ciz = [&] {
    ImGui::SetCursorScreenPos(ImVec2(40, 40));
    t = vorn_isareti_ciz(30, onaltilik(0x2F54EB), false, 2.5f);
    // Has to follow the drawing call directly, because ImGui reports the size of the last item.
    boyut = ImGui::GetItemRectSize();
  };
  a.kare(ciz);
  EXPECT_FLOAT_EQ(boyut.x, 30);
  // The height keeps the 32 to 56 ratio, so width 30 gives about 17.14.
  EXPECT_NEAR(boyut.y, 30 * 32 / 56.0f, 1e-4f);
  EXPECT_EQ(t.yenile.count(), 0);  // ilk gösterildiği an ışık koşar
  EXPECT_FALSE(t.ustunde);
  // Fare üstündeyken de duyar.
  a.fare(50, 45);
  // The mouse at 50,45 is inside the mark's box, which runs from 40,40 to about 70,57.
  a.kare(ciz);
  a.kare(ciz);
  EXPECT_TRUE(t.ustunde);
}

}  // namespace
}  // namespace kestrova

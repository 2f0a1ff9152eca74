// Ayar satırları takımı: rozetin ve anahtarın renkleri, topuzun yeri ve canlanışı, parçalı seçimin
// parça yerleri (tablolar); başsız karelerde denetimlerin sağ kenardan dizilişi, anahtarın ve
// parçalı seçimin tıklamaları, devre dışı anahtarın tıklamayı yok sayması.
#include "kestrova/sayfalar/ayar_satirlari.hpp"

#include <gtest/gtest.h>

#include <array>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova::ana {
namespace {

using test::BasliksizArayuz;

// Aynı renk (kanal başına önçarpım yuvarlamasıyla en çok 3 fark), verilen saydamlıkta.
void saydam_ayni_renk(RenkRgba r, RenkRgba kaynak, std::uint8_t a) {
  EXPECT_EQ(r.a, a);
  EXPECT_NEAR(r.r, kaynak.r, 3);
  EXPECT_NEAR(r.g, kaynak.g, 3);
  EXPECT_NEAR(r.b, kaynak.b, 3);
}

TEST(AyarSatirlari, RenklerVeTopuz) {
  for (bool koyu : {false, true}) {
    const Palet p = palet_yap(koyu);
    // Uyarı renginin dört kanalı × 0,16: düz saydamlıkta aynı renk, saydamlık 41.
    saydam_ayni_renk(rozet_zemini(p), p.uyari, 41);
    EXPECT_EQ(anahtar_yolu_rengi(p, true, true), p.vurgu);
    EXPECT_EQ(anahtar_yolu_rengi(p, false, true), p.kenar);
    // A disabled track keeps the colour of its on or off state and takes alpha 128, about half of
    // 255, so the state stays readable while the switch is locked.
    saydam_ayni_renk(anahtar_yolu_rengi(p, true, false), p.vurgu, 128);
    saydam_ayni_renk(anahtar_yolu_rengi(p, false, false), p.kenar, 128);
  }
  EXPECT_EQ(topuz_rengi(true), (RenkRgba{255, 255, 255, 255}));
  EXPECT_EQ(topuz_rengi(false), (RenkRgba{255, 255, 255, 0xCC}));

  struct Durum {
    float t, beklenen;
  };
  // On a track from 100 to 140 the knob centre stays 11 away from either end and travels 18
  // between them: 111 + 18 × 0.5 = 120, the middle of the track.
  for (const Durum d : {Durum{0, 111}, Durum{1, 129}, Durum{0.5f, 120}}) EXPECT_FLOAT_EQ(topuz_x(100, 140, d.t), d.beklenen);

  struct Adim {
    float t;
    bool hedef;
    float dt, beklenen;
  };
  // A full travel takes 0.12 s, so 0.06 s moves the knob by 0.5 and 0.03 s by 0.25. A long step
  // stops at 0 or 1 instead of overshooting, and a negative step leaves the position at 0.4.
  for (const Adim a : {Adim{0, true, 0.06f, 0.5f}, Adim{0, true, 0.5f, 1}, Adim{1, false, 0.03f, 0.75f},
                       Adim{0.2f, false, 1, 0}, Adim{1, true, 0.1f, 1}, Adim{0.4f, true, -1, 0.4f}}) {
    EXPECT_NEAR(topuz_ilerlet(a.t, a.hedef, a.dt), a.beklenen, 1e-5) << a.t << " " << a.dt;
  }
}

TEST(AyarSatirlari, ParcaYerleri) {
  // Each part is its text width plus 26, and the row starts 3 in: 40 + 26 = 66, so the second part
  // begins at 3 + 66 = 69 and the third at 69 + 36 = 105. The total adds 3 on both sides, giving
  // 150.
  const std::array<float, 3> g{40, 10, 16};
  const auto y = parca_yerleri(g);
  ASSERT_EQ(y.size(), 3u);
  EXPECT_FLOAT_EQ(y[0].sol, 3);
  EXPECT_FLOAT_EQ(y[0].genislik, 66);
  EXPECT_FLOAT_EQ(y[1].sol, 69);
  EXPECT_FLOAT_EQ(y[2].sol, 105);
  EXPECT_FLOAT_EQ(y[2].genislik, 42);
  EXPECT_FLOAT_EQ(parcali_genislik(g), 66 + 36 + 42 + 6);

  const std::array<Secenek<std::uint32_t>, 4> s{{{15, "15 dk"}, {60, "1 saat"}, {1440, "1 gün"}, {0, "Hiç"}}};
  EXPECT_EQ(secili_parca<std::uint32_t>(60, s), 1);
  // Zero is an ordinary option value here, found at index 3; only a value that no option carries,
  // such as 30, gives -1.
  EXPECT_EQ(secili_parca<std::uint32_t>(0, s), 3);
  EXPECT_EQ(secili_parca<std::uint32_t>(30, s), -1);
}

TEST(AyarSatirlari, DenetimlerSagKenardanDizilirAnahtarVeParcaliTiklanir) {
  BasliksizArayuz a(700, 300);
  const Palet p = palet_yap(false);
  bool dugme = false, acik = false, kilitli = true, anahtar_tik = false;
  std::uint32_t omur = 60;
  static constexpr std::array<Secenek<std::uint32_t>, 4> SECENEKLER{
      {{15, "15 dk"}, {60, "1 saat"}, {1440, "1 gün"}, {0, "Hiç"}}};
  ImVec2 satir_min, satir_max;
  ImVec2 dugme_min, dugme_max, anahtar_min;
  auto ciz = [&] {
    ayar_karti("kart", p, [&] {
      ayar_satiri("bir", p, {"Başlık", "Açıklama", true},
                  {dugme_denetimi(p, "Değiştir", dugme), anahtar_denetimi(p, "anahtar", acik, true, &anahtar_tik)},
                  false);
      // ImGui reports the rectangle of the last submitted item, so both corners must be read
      // before the second row is drawn.
      satir_min = ImGui::GetItemRectMin();
      satir_max = ImGui::GetItemRectMax();
      ayar_satiri("iki", p, {"Kilitli", "Firmanızın politikası", true},
                  {anahtar_denetimi(p, "kilitli", kilitli, false)}, true);
      ayar_satiri("uc", p, {"Süre", "Kendiliğinden yenile"},
                  {parcali_denetimi(p, "omur", omur, SECENEKLER)}, true);
    });
  };
  // One frame has to run before anything is measured, because ciz fills satir_min and satir_max
  // and the click positions below are derived from them.
  a.kare(ciz);
  // Denetimlerin yerleri satırın ölçüsünden: sağ iç kenardan sola, 8 arayla.
  const float pay = ImGui::GetStyle().WindowPadding.x;
  EXPECT_FLOAT_EQ(satir_min.x, pay);
  EXPECT_FLOAT_EQ(satir_max.x, 700 - pay);
  const float sag = 700 - pay - SATIR_IC_X;
  const float dugme_w = yazi_olcusu(orantili_yazi(12.5f), "Değiştir").x + ImGui::GetStyle().FramePadding.x * 2;
  const float orta_y = (satir_min.y + satir_max.y) / 2;
  dugme_max = ImVec2(sag, orta_y);
  dugme_min = ImVec2(sag - dugme_w, orta_y);
  // Positions build up leftwards: the button ends at the inner edge, then come the gap and the
  // switch width. Changing the order of the controls in the first row would invalidate this
  // arithmetic.
  anahtar_min = ImVec2(dugme_min.x - SATIR_DENETIM_ARASI - ANAHTAR_GENISLIK, orta_y);

  a.tikla(dugme_min.x + 4, orta_y, ciz);
  EXPECT_TRUE(dugme);
  EXPECT_FALSE(acik);
  a.tikla(anahtar_min.x + 20, orta_y, ciz);
  EXPECT_TRUE(acik);
  EXPECT_TRUE(anahtar_tik);
  // Düğmenin solundaki 8'lik ara boştur.
  anahtar_tik = false;
  a.tikla(dugme_min.x - 4, orta_y, ciz);
  EXPECT_TRUE(acik);
  EXPECT_FALSE(anahtar_tik);

  // İkinci satır: devre dışı anahtar tıklamayla değişmez.
  const float ikinci_y = satir_max.y + (satir_max.y - satir_min.y) / 2;
  // The locked switch is the only control in its row, so it sits directly at the right inner edge
  // and the click aims 20 to the left of that edge.
  a.tikla(sag - 20, ikinci_y, ciz);
  EXPECT_TRUE(kilitli);
}

TEST(AyarSatirlari, ParcaliSecimTiklananDegeriKoyarUyanSecenekYoksaHicbiriSecilmez) {
  BasliksizArayuz a(600, 200);
  const Palet p = palet_yap(false);
  static constexpr std::array<Secenek<std::uint64_t>, 3> SECENEKLER{{{6, "6 karakter"}, {8, "8"}, {10, "10"}}};
  std::uint64_t uzunluk = 7;
  ImVec2 bas;
  auto ciz = [&] {
    // The cursor position before drawing is the top left corner of the control, from which the
    // click positions are counted.
    bas = ImGui::GetCursorScreenPos();
    parcali_secim(p, "uzunluk", uzunluk, SECENEKLER);
  };
  a.kare(ciz);
  const float w6 = yazi_olcusu(orantili_yazi(13), "6 karakter").x + PARCA_EK;
  const float w8 = yazi_olcusu(orantili_yazi(13), "8").x + PARCA_EK;
  // Seçili parça yüzey (beyaz) dolgusuyla çizilir; 7 hiçbir seçeneğe uymaz.
  struct Tik {
    float x;
    std::uint64_t beklenen;
  };
  // The rows run in order on the same value. The first three hit the parts for 6, 8 and 10,
  // skipping the inner edge of 3; the last one lands at 1, inside that edge, so the value stays at
  // 10.
  for (const Tik t : {Tik{bas.x + 3 + w6 / 2, 6}, Tik{bas.x + 3 + w6 + w8 / 2, 8},
                      Tik{bas.x + 3 + w6 + w8 + 5, 10}, Tik{bas.x + 1, 10}}) {
    a.tikla(t.x, bas.y + 16, ciz);
    EXPECT_EQ(uzunluk, t.beklenen) << t.x;
  }
}

}  // namespace
}  // namespace kestrova::ana

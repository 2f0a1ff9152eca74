// Onay isteminin başsız karesi: bekleyen isteğin rozeti satırın planını çizer (adın ilk iki
// sözcüğünün baş harfleri, rozet renginde daire).
#include "kestrova/tepsi/serit.hpp"

#include <gtest/gtest.h>

#include "kestrova/tepsi/onay_satiri.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

struct RozetCizimi {
  int harf = 0;    // rozet alanındaki beyaz yazı dörtgenleri (harf başına bir)
  int daire = 0;   // rozet alanındaki rozet renkli köşeler
};

// İstemi çizer ve rozet alanına (içeriğin sol üstü 22, 22; 40 × 40) düşen köşeleri sayar.
RozetCizimi rozeti_ciz(const std::string& ad) {
  test::BasliksizArayuz a(ONAY_BOYUTU.w, ONAY_BOYUTU.h, true);
  SeritIcerigi icerik;
  icerik.kip = SeritKipi::Onay;
  icerik.onay_adi = ad;
  a.kare([&] { (void)seridi_ciz(icerik); });
  const OnayRozeti plan = onay_satiri(ad, 0, 0, 0).rozet;
  const ImU32 beyaz = im_renk(onaltilik(plan.yazi_rengi));
  const ImU32 rozet = im_renk(icerik.palet.vurgu);
  RozetCizimi r;
  int beyaz_kose = 0;
  const ImDrawData* d = a.cizim();
  for (int i = 0; i < d->CmdListsCount; ++i) {
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
      if (v.pos.x < 22 || v.pos.x > 22 + plan.kenar || v.pos.y < 22 || v.pos.y > 22 + plan.kenar) continue;
      if (v.col == beyaz) ++beyaz_kose;
      if (v.col == rozet) ++r.daire;
    }
  }
  r.harf = beyaz_kose / 4;
  return r;
}

TEST(OnayIstemi, RozetSatirinPlanindan) {
  const std::pair<std::string, int> durumlar[] = {{"mavi kuş evi", 2}, {"Ayşe Yılmaz", 2}, {"özlem", 1}};
  for (const auto& [ad, harf] : durumlar) {
    const RozetCizimi r = rozeti_ciz(ad);
    EXPECT_EQ(r.harf, harf) << ad;
    EXPECT_GT(r.daire, 0) << ad;
  }
}

}  // namespace
}  // namespace kestrova

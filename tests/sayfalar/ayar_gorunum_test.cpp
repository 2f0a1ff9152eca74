// Ayarlar › Görünüm 900 px'lik pencerede: üç tema karosu da bölümün kartının içindedir (sığmayan
// alt satıra geçer); 1280 px'de üçü bir satırdadır.
#include <gtest/gtest.h>

#include <cfloat>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

TEST(AyarGorunumu, UcKaroKartinIcinde) {
  for (const float genislik : {900.0f, 1280.0f}) {
    SCOPED_TRACE(genislik);
    kestrova::test::VeriOrtami veri;
    auto u = test::sinama_uygulamasi(std::make_shared<test::SahteDisIslemler>());
    ASSERT_TRUE(u);
    kestrova::test::BasliksizArayuz arayuz(genislik, 700);
    kestrova::test::SahteArayuzPenceresi pencere(arayuz.gorunum());
    u->arayuz_penceresi = &pencere;
    u->ayar_sekmesi = 4;
    const Palet p = palet_yap(false);
    std::vector<Eylem> eylemler;
    // Ana pencerenin karesindeki gibi: bütün pencereyi kaplayan, iç kenarı 22 olan kök pencere.
    for (int i = 0; i < 3; ++i)
      arayuz.ham_kare([&] {
        TamPencere kok("ana", 22);
        ayar_sayfasi_ciz(*u, p, eylemler);
      });
    // Bölümün kartı (yüzey dolgusu) ve koyu önizlemelerin zemini ("Sistem"in sağ yarısı ve "Koyu").
    const auto kart = kestrova::test::renk_kutusu(arayuz.cizim(), p.yuzey, 280, FLT_MAX);
    const auto koyu = kestrova::test::renk_kutusu(arayuz.cizim(), onaltilik(0x16224D), 280, FLT_MAX);
    ASSERT_TRUE(kart && koyu);
    EXPECT_LE(koyu->second.x, kart->second.x);
    EXPECT_LE(koyu->second.y, kart->second.y);
    // Koyu karo 1280'de ilk satırda (önizlemelerin üstü aynı), 900'de ikinci satırda.
    const float yukseklik = koyu->second.y - koyu->first.y;
    EXPECT_EQ(yukseklik > 150, genislik == 900.0f) << yukseklik;
  }
}

}  // namespace
}  // namespace kestrova::ana

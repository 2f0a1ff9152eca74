// Açılış yerleşimi: pencere yöneticisinin çerçevesi dahil dış dikdörtgen çalışma alanına sığar.
#include "kestrova/arayuz/pencere_yerlesimi.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct YerlesimDurumu {
  const char* ad;
  PencereBoyutu ic;
  CerceveKenarlari kenar;
  CalismaAlani alan;
  PencereYerlesimi beklenen;
};

TEST(PencereYerlesimi, DisCerceveCalismaAlaninaSigar) {
  const PencereBoyutu en_kucuk{900, 600};
  const CerceveKenarlari openbox{1, 1, 20, 5}, kenarsiz{}, ince{1, 1, 1, 1};
  const std::vector<YerlesimDurumu> durumlar = {
      // 900 × 700'de openbox: iç boy 675'e iner, çerçevenin altı ekranda kalır; genişlik en küçük
      // boyda kalır (dış 902), sol kenar görünür.
      {"900x700 openbox", {1200, 760}, openbox, {0, 0, 900, 700}, {{900, 675}, 0, 0}},
      // 1280 × 800'de openbox: 760 + 25 = 785 sığar, ortalanır.
      {"1280x800 openbox", {1200, 760}, openbox, {0, 0, 1280, 800}, {{1200, 760}, 39, 7}},
      // Üstte 24 px'lik panel: alan 24'ten başlar.
      {"panelli", {1200, 760}, openbox, {0, 24, 1280, 800}, {{1200, 751}, 39, 24}},
      {"kenarsız", {1200, 760}, kenarsiz, {0, 0, 900, 700}, {{900, 700}, 0, 0}},
      {"evilwm", {1200, 760}, ince, {0, 0, 1280, 800}, {{1200, 760}, 39, 19}},
      // En küçük boy bile sığmıyor: sol üst köşe alanın sol üstünde.
      {"800x600", {1200, 760}, openbox, {0, 0, 800, 600}, {{900, 600}, 0, 0}},
      // İkinci ekran (alan 1280'den başlar).
      {"ikinci ekran", {1200, 760}, openbox, {1280, 0, 2560, 1024}, {{1200, 760}, 1319, 119}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const PencereYerlesimi y = calisma_alanina_yerlestir(d.ic, en_kucuk, d.kenar, d.alan);
    EXPECT_EQ(y, d.beklenen) << y.ic.w << "x" << y.ic.h << "+" << y.dis_x << "+" << y.dis_y;
    const PencereDikdortgeni dis{y.dis_x, y.dis_y, y.ic.w + d.kenar.sol + d.kenar.sag, y.ic.h + d.kenar.ust + d.kenar.alt};
    EXPECT_TRUE(yerlesime_uyuyor(dis, y, d.kenar));
    // Sığabilen her pencerede dış dikdörtgen alanın içindedir.
    if (d.alan.sag - d.alan.sol >= en_kucuk.w + d.kenar.sol + d.kenar.sag &&
        d.alan.alt - d.alan.ust >= en_kucuk.h + d.kenar.ust + d.kenar.alt) {
      EXPECT_TRUE(alanin_icinde(dis, d.alan));
    }
  }
}

TEST(PencereYerlesimi, TasanCerceveYenidenYerlesir) {
  const CerceveKenarlari k{1, 1, 20, 5};
  const CalismaAlani alan{0, 0, 900, 700};
  const PencereYerlesimi y = calisma_alanina_yerlestir({1200, 760}, PencereBoyutu{900, 600}, k, alan);
  // Kenarlar bilinmeden yerleşen pencere: 900 × 700 iç, çerçeve 0,0'da; alt kenar taşar.
  const PencereDikdortgeni tasan{0, 0, 902, 725};
  EXPECT_FALSE(alanin_icinde(tasan, alan));
  EXPECT_FALSE(yerlesime_uyuyor(tasan, y, k));
  // Kullanıcının alana sığan başka bir yere taşıdığı pencere alanın içindedir (dokunulmaz).
  EXPECT_TRUE(alanin_icinde(PencereDikdortgeni{0, 0, 902, 700}, CalismaAlani{0, 0, 902, 700}));
}

// Gösterilişten sonraki denetim yöneticinin yanıtlarıyla ilerler: isteğimizden önce doğan (gecikmiş,
// yöneticinin eski işlerinin) bildirimler baktırmaz ve düzeltme hakkı harcamaz; süre yoktur.
TEST(PencereYerlesimi, AcilisDenetimiYoneticininYanitiylaIlerler) {
  AcilisDenetimi a;
  EXPECT_FALSE(a.acik());
  EXPECT_FALSE(a.eslendi());  // gösterilmeden eşlenme sayılmaz
  a.baslat();
  EXPECT_FALSE(a.bildirim(10)) << "eşlenmeden bakıldı";
  ASSERT_TRUE(a.eslendi());
  EXPECT_FALSE(a.eslendi()) << "ikinci eşlenme yeniden baktırdı";
  // Çerçeve taşıyor: düzeltme istenir; yanıtı 100'den sonra doğan ilk bildirimdir.
  ASSERT_TRUE(a.bakildi(false));
  a.istek_gonderildi(100);
  for (unsigned long eski : {50ul, 99ul}) EXPECT_FALSE(a.bildirim(eski)) << eski;
  EXPECT_TRUE(a.acik());
  ASSERT_TRUE(a.bildirim(104));
  EXPECT_FALSE(a.bildirim(105)) << "bakılırken gelen bildirim yeniden baktırdı";
  // Uydu: denetim biter; kullanıcının sonraki taşımaları baktırmaz.
  EXPECT_FALSE(a.bakildi(true));
  EXPECT_FALSE(a.acik());
  EXPECT_FALSE(a.bildirim(500));
  EXPECT_EQ(a.duzeltme(), 1);
}

TEST(PencereYerlesimi, AcilisDenetimiUcDuzeltmedeBiter) {
  AcilisDenetimi a;
  a.baslat();
  ASSERT_TRUE(a.eslendi());
  unsigned long sira = 10;
  for (int i = 0; i < AcilisDenetimi::EN_COK_DUZELTME; ++i) {
    ASSERT_TRUE(a.bakildi(false)) << i;
    a.istek_gonderildi(sira);
    ASSERT_TRUE(a.bildirim(sira + 1)) << i;
    sira += 10;
  }
  EXPECT_FALSE(a.bakildi(false));
  EXPECT_FALSE(a.acik());
  EXPECT_EQ(a.duzeltme(), AcilisDenetimi::EN_COK_DUZELTME);
}

TEST(PencereYerlesimi, AcilisDenetimiUygulamaYeriVerinceBiter) {
  AcilisDenetimi a;
  a.baslat();
  a.bitir();
  EXPECT_FALSE(a.eslendi());
  EXPECT_FALSE(a.acik());
}

}  // namespace
}  // namespace kestrova

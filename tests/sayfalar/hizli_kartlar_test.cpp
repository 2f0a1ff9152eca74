// Hızlı destek ekranı: panelin bölüm kararı, durum satırı, rozetin ölçüsü; başsız karelerde her
// hal, iki eşit onay düğmesi (her genişlikte 10'luk aralık), tıklamaların eylemleri.
#include "kestrova/sayfalar/hizli_kartlar.hpp"

#include <gtest/gtest.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/test_ortak.hpp"


namespace kestrova {
namespace {

using test::BasliksizArayuz;

// The base state of the tests: the host is running and connected, with no card and no message,
// which gives HizliBolum::Bos. Each test changes only the fields it is about.
HizliPanel bos_panel() {
  HizliPanel p;
  p.baslik = "Örnek Ltd";
  p.alt_baslik = "Destek ekibimiz size yardımcı olacak";
  p.host_var = true;
  p.numara = 123456789;
  p.sifre = "abc234";
  p.internet = std::pair{true, std::string("İnternetten bağlanılabilir")};
  return p;
}

TEST(HizliKartlar, BolumVeDurumSatiri) {
  HizliPanel p = bos_panel();
  EXPECT_EQ(hizli_bolumu(p), HizliBolum::Bos);
  // The fields are added without resetting the earlier ones, so each step also proves the order of
  // precedence: a missing host beats a message, a message beats a card, and a card beats the empty
  // state.
  p.kart_var = true;
  EXPECT_EQ(hizli_bolumu(p), HizliBolum::Kart);
  p.ileti = "Bakımdayız";
  EXPECT_EQ(hizli_bolumu(p), HizliBolum::Ileti);
  p.host_var = false;
  EXPECT_EQ(hizli_bolumu(p), HizliBolum::Hata);

  struct Durum {
    std::optional<std::pair<bool, std::string>> internet;
    const char* metin;
    RenkRgba renk;
  };
  const Durum durumlar[] = {
      {std::nullopt, "● İnternet bağlantısı yok", hizli_renk::UYARI},
      {std::pair{true, std::string("İnternetten bağlanılabilir")}, "● Hazır · numaranızı destek ekibine söyleyin",
       hizli_renk::HAZIR},
      {std::pair{false, std::string("Sunucuya bağlanılıyor…")}, "● Sunucuya bağlanılıyor…", hizli_renk::UYARI},
  };
  for (const auto& d : durumlar) {
    const DurumSatiri s = durum_satiri(d.internet);
    EXPECT_EQ(s.metin, d.metin);
    EXPECT_EQ(s.renk, d.renk);
  }
}

TEST(HizliKartlar, RozetOlcusu) {
  // The picture is scaled to fit a 72 by 72 box with its proportions kept. 720x36 shrinks by 10 to
  // 72x3.6, and 10x20 grows by 3.6 to 36x72. A zero side gives 0x0.
  EXPECT_EQ(rozet_olcusu(256, 256), (Nokta{72, 72}));
  EXPECT_NEAR(rozet_olcusu(720, 36).x, 72, 1e-4);
  EXPECT_NEAR(rozet_olcusu(720, 36).y, 3.6, 1e-4);
  EXPECT_EQ(rozet_olcusu(10, 20), (Nokta{36, 72}));
  EXPECT_EQ(rozet_olcusu(0, 20), (Nokta{0, 0}));
}

TEST(HizliKartlar, OnayDugmeleriEsitVeAraligi10) {
  for (float genislik : {360.0f, 420.0f, 900.0f}) {
    BasliksizArayuz a(genislik, 200, true);
    const float pay = ImGui::GetStyle().WindowPadding.x;
    const float ic = genislik - 2 * pay;
    // The inner width less the gap of 10, halved. With a padding of 8, for example, a width of 360
    // leaves 344 and each button gets 167.
    const float w = (ic - 10) / 2;
    ImVec2 ikinci_min, ikinci_max;
    HizliEylem e = HizliEylem::Yok;
    auto ciz = [&] {
      const HizliEylem s = hizli_onay_dugmeleri(ImGui::GetContentRegionAvail().x);
      // A click takes several frames and only one of them returns the action, so the empty results
      // of the others must not overwrite it.
      if (s != HizliEylem::Yok) e = s;
      // ImGui reports the rectangle of the last item drawn, which is the second button at this
      // point.
      ikinci_min = ImGui::GetItemRectMin();
      ikinci_max = ImGui::GetItemRectMax();
    };
    a.kare(ciz);
    EXPECT_FLOAT_EQ(ikinci_max.x - ikinci_min.x, w) << genislik;
    EXPECT_FLOAT_EQ(ikinci_max.y - ikinci_min.y, 40) << genislik;
    EXPECT_FLOAT_EQ(ikinci_min.x, pay + w + 10) << genislik;
    const float y = ikinci_min.y + 20;
    struct Tik {
      float x;
      HizliEylem beklenen;
    };
    // The points lie 2 pixels inside the outer and inner edges of both buttons, plus the middle of
    // the gap, which must do nothing.
    for (const Tik t : {Tik{pay + 2, HizliEylem::IzinVer}, Tik{pay + w - 2, HizliEylem::IzinVer},
                        Tik{pay + w + 5, HizliEylem::Yok}, Tik{pay + w + 12, HizliEylem::Reddet},
                        Tik{pay + ic - 2, HizliEylem::Reddet}}) {
      e = HizliEylem::Yok;
      a.tikla(t.x, y, ciz);
      EXPECT_EQ(e, t.beklenen) << genislik << " @" << t.x;
    }
  }
}

// Son karenin çiziminde bu renkteki köşelerin kapsadığı dikdörtgen (düğme dolgularını bulmak için).
using kestrova::test::renk_kutusu;

TEST(HizliKartlar, EkraninHalleriVeEylemleri) {
  BasliksizArayuz a(420 - 48, 560 - 48, true);
  HizliEkrani e;
  e.panel = bos_panel();
  HizliEylem son = HizliEylem::Yok;
  auto ciz = [&] {
    const HizliEylem h = hizli_ekrani(e);
    if (h != HizliEylem::Yok) son = h;
  };
  a.kare(ciz);
  EXPECT_EQ(son, HizliEylem::Yok);
  EXPECT_FALSE(renk_kutusu(a.cizim(), hizli_renk::IZIN));

  // Onay isteği bağlı görüntüleyiciden önce gelir: iki düğmeli kart.
  e.istek_adi = "Ayşe Yılmaz";
  e.oturum_adi = "MUHASEBE-PC";
  a.kare(ciz);
  // The buttons are found by their fill colour, so the test needs no layout numbers. The reject
  // button is then reached from the right edge of this one: 10 for the gap and half a width more.
  const auto izin = renk_kutusu(a.cizim(), hizli_renk::IZIN);
  ASSERT_TRUE(izin);
  EXPECT_FALSE(renk_kutusu(a.cizim(), hizli_renk::KES));
  const float w = izin->second.x - izin->first.x;
  EXPECT_NEAR(izin->second.y - izin->first.y, 40, 1);
  const float y = (izin->first.y + izin->second.y) / 2;
  a.tikla(izin->first.x + w / 2, y, ciz);
  EXPECT_EQ(son, HizliEylem::IzinVer);
  son = HizliEylem::Yok;
  a.tikla(izin->second.x + 10 + w / 2, y, ciz);
  EXPECT_EQ(son, HizliEylem::Reddet);

  // Oturum kartı: tam genişlikte "Bağlantıyı kes".
  e.istek_adi.reset();
  a.kare(ciz);
  const auto kes = renk_kutusu(a.cizim(), hizli_renk::KES);
  ASSERT_TRUE(kes);
  EXPECT_NEAR(kes->second.y - kes->first.y, 40, 1);
  // The single button spans the same width as the two buttons and their gap. The tolerance of 2
  // absorbs rounding at the edges.
  EXPECT_NEAR(kes->second.x - kes->first.x, 2 * w + 10, 2);
  son = HizliEylem::Yok;
  a.tikla((kes->first.x + kes->second.x) / 2, (kes->first.y + kes->second.y) / 2, ciz);
  EXPECT_EQ(son, HizliEylem::Kes);

  // Host yoksa yalnız hata metni: kart, düğme, altbilgi yok.
  e.panel.host_var = false;
  e.panel.alt_baslik.reset();  // alt başlık da soluk renkte
  e.istek_adi = "Ayşe";
  bool devam = true;
  // The return value tells the caller whether to go on below the panel. It is false without a
  // host, so the request set above must not bring up a card.
  a.kare([&] { devam = hizli_destek_paneli(e.panel); });
  EXPECT_FALSE(devam);
  a.kare(ciz);
  EXPECT_FALSE(renk_kutusu(a.cizim(), hizli_renk::IZIN));
  EXPECT_FALSE(renk_kutusu(a.cizim(), hizli_renk::SOLUK));  // altbilgi yok
}

}  // namespace
}  // namespace kestrova

// Pencerelerin ortak parçaları: son bağlantının eylemi (adres bayt bayt ve tür aynı), liste
// satırının yerleşimi (nokta, üstündeyken "Bağlan →" ve sağ metnin 70 sola kayması), "ya da"
// ayracının çizgileri; başsız karelerde hata satırı, ayraç ve satırın tıklanması.
#include "kestrova/sayfalar/pencere_parcalari.hpp"

#include <gtest/gtest.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova::ana {
namespace {

// Sets just the fields these cases depend on; the rest of the record keeps its defaults.
KayitGorunumu kayit(std::string id, std::string adres, KayitTuru tur) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.icerik.adres = std::move(adres);
  k.icerik.tur = tur;
  return k;
}

TEST(PencereParcalari, SonBaglantiEylemi) {
  DefterGorunumu g;
  // k1, k2 and k3 share an address and k2 and k3 also share a type, so an Rdp match has to pick
  // k2, the earlier of the two.
  g.kayitlar = {kayit("k1", "10.0.0.5", KayitTuru::Ssh), kayit("k2", "10.0.0.5", KayitTuru::Rdp),
                kayit("k3", "10.0.0.5", KayitTuru::Rdp), kayit("k4", "123 456 789", KayitTuru::Kestrova)};
  struct Durum {
    const char* ad;
    bool gorunum_var;
    SonBaglanti son;
    std::optional<std::string> kayit_id;  // yoksa HedefeBaglan
  };
  // The target "123 456 789 " differs from k4 only by its trailing space and still finds no
  // record: the address is compared without trimming or normalising. With no match, or no address
  // book view, the action falls back to connecting to the target directly.
  const Durum durumlar[] = {
      {"aynı adres ve tür: ilk eşleşen", true, {"10.0.0.5", "Kasa", std::nullopt, 0, KayitTuru::Rdp}, "k2"},
      {"aynı adres, başka tür", true, {"10.0.0.5", "Kasa", std::nullopt, 0, KayitTuru::Kestrova}, std::nullopt},
      {"büyük-küçük harf farkı eşit sayılmaz", true, {"123 456 789 ", "Depo", 123456789, 0, KayitTuru::Kestrova},
       std::nullopt},
      {"bayt bayt eşit", true, {"123 456 789", "Depo", 123456789, 0, KayitTuru::Kestrova}, "k4"},
      {"görünüm yok", false, {"10.0.0.5", "Kasa", std::nullopt, 0, KayitTuru::Rdp}, std::nullopt},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const Eylem e = son_baglanti_eylemi(d.gorunum_var ? std::optional(g) : std::nullopt, d.son);
    if (d.kayit_id) {
      ASSERT_NE(e.al<eylemler::KaydaBaglan>(), nullptr);
      EXPECT_EQ(e.al<eylemler::KaydaBaglan>()->kayit_id, *d.kayit_id);
    } else {
      const auto* h = e.al<eylemler::HedefeBaglan>();
      ASSERT_NE(h, nullptr);
      // The fallback takes target and name from the recent connection, as there is no record to
      // take them from.
      EXPECT_EQ(h->hedef, d.son.hedef);
      EXPECT_EQ(h->ad, d.son.ad);
    }
  }
}

TEST(PencereParcalari, ListeSatiriYerlesimi) {
  struct Durum {
    bool ustunde;
    std::uint8_t durum;
    std::optional<float> nokta_x;
    float metin_x;
    std::optional<float> baglan_sag;
    float sag_metin_sag;
  };
  // Satır (100, 50)–(500, 90).
  const Durum durumlar[] = {
      {false, 2, std::nullopt, 108, std::nullopt, 492},
      {true, 2, std::nullopt, 108, 492, 422},
      {false, 1, 112, 124, std::nullopt, 492},
      {true, 0, 112, 124, 492, 422},
  };
  for (const Durum& d : durumlar) {
    const ListeSatiriYerlesimi y = liste_satiri_yerlesimi(100, 50, 500, d.ustunde, d.durum);
    EXPECT_EQ(y.nokta_x, d.nokta_x);
    EXPECT_FLOAT_EQ(y.metin_x, d.metin_x);
    EXPECT_FLOAT_EQ(y.orta_y, 70);
    EXPECT_FLOAT_EQ(y.baslik_y, 62);
    EXPECT_FLOAT_EQ(y.alt_y, 79);
    EXPECT_EQ(y.baglan_sag, d.baglan_sag);
    EXPECT_FLOAT_EQ(y.sag_metin_sag, d.sag_metin_sag);
  }
}

TEST(PencereParcalari, AyracCizgileri) {
  const AyracCizgileri c = ayrac_cizgileri(0, 400, 30);
  EXPECT_FLOAT_EQ(c.sol_bas, 0);
  EXPECT_FLOAT_EQ(c.sol_son, 175);
  EXPECT_FLOAT_EQ(c.sag_bas, 225);
  EXPECT_FLOAT_EQ(c.sag_son, 400);
}

TEST(PencereParcalari, BasliksizKareler) {
  test::BasliksizArayuz a(600, 400);
  const Palet p = palet_yap(false);
  // Hata satırı: metin yoksa hiçbir öğe eklenmez.
  for (const std::optional<std::string>& hata : {std::optional<std::string>(), std::optional<std::string>("Olmadı")}) {
    float y0 = 0, y1 = 0;
    a.kare([&] {
      y0 = ImGui::GetCursorPosY();
      pencere_hata_satiri(p.tehlike, hata);
      y1 = ImGui::GetCursorPosY();
    });
    // The cursor moves down only when an item was added, so an empty error takes up no space in
    // the window.
    EXPECT_EQ(y1 > y0, hata.has_value());
  }
  // Ayraç 16 pt yüksekliğinde, bütün genişlikte.
  ImVec2 en_az, en_cok;
  float genislik = 0;
  a.kare([&] {
    genislik = ImGui::GetContentRegionAvail().x;
    ya_da_ayraci(p.kenar, p.yazi_soluk);
    en_az = ImGui::GetItemRectMin();
    en_cok = ImGui::GetItemRectMax();
  });
  EXPECT_FLOAT_EQ(en_cok.y - en_az.y, 16);
  EXPECT_FLOAT_EQ(en_cok.x - en_az.x, genislik);
  // Liste satırı: 40 pt, tıklama yalnız kendi satırında.
  int tiklanan = -1;
  ImVec2 ikinci;
  // Each row reports its own click, and the rectangle read at the end belongs to the second row
  // because that was drawn last.
  auto ciz = [&] {
    if (liste_satiri(p, "Kasa", "KS · 123 456 789", "az önce", 2)) tiklanan = 0;
    if (liste_satiri(p, "Depo", "RDP · 10.0.0.5", nullptr, 1)) tiklanan = 1;
    ikinci = ImGui::GetItemRectMin();
  };
  a.kare(ciz);
  // 20 below the top is the middle of the second row; 20 above its top falls inside the first. The
  // initial -1 keeps a missed click from passing as either row.
  a.tikla(200, ikinci.y + 20, ciz);
  EXPECT_EQ(tiklanan, 1);
  a.tikla(200, ikinci.y - 20, ciz);
  EXPECT_EQ(tiklanan, 0);
}

}  // namespace
}  // namespace kestrova::ana

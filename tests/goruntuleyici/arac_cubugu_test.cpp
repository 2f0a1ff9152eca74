// Çizim ilkelleri, yazı tipi, araç çubuğu, bildirim ve onay kartları: ekransız bir tampon üzerinde.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "tests/ortak/resim_dosyasi.hpp"

namespace kestrova {
namespace {

// Draws shapes, text, the toolbar and its cards into a plain pixel vector, then checks pixels,
// returned widths and button rectangles against numbers worked out by hand. A Tampon owns the
// pixels and lends them to the drawing functions through a Yuzey, and at() reads one back. The
// toolbar tests share a fixture whose ciz() repaints the bar and refills c.dugmeler, so the order
// is to set state, draw, then inspect. The notification and approval cards take the same
// AracCubugu and put their buttons in the same list.
struct Tampon {
  std::vector<uint32_t> p;
  Yuzey y;
  Tampon(uint32_t w, uint32_t h, uint32_t zemin = 0) : p(static_cast<std::size_t>(w) * h, zemin) {
    // y holds a raw pointer into p, so it is set once p has its final size. Resizing p, or copying
    // a Tampon, would leave y pointing at memory other than this object's own pixels.
    y = Yuzey{p.data(), p.size(), w, h};
  }
  // No bounds check: x must stay below the width, or the read silently lands in a later row. The
  // row is named yy because y is the surface member.
  uint32_t at(uint32_t x, uint32_t yy) const { return p[static_cast<std::size_t>(yy) * y.genislik + x]; }
};

TEST(Boyama, YuvarlakKoseKoseyiBosBirakir) {
  Tampon t(20, 20);
  // The radius 6 is more than half of the 10-pixel side. The corners (0,0) and (9,9) must stay
  // empty while the middles of the edges, (5,0) and (0,5), are still painted.
  yuvarlak_dortgen_doldur(t.y, 0, 0, 10, 10, 0xABCDEF, 6);
  EXPECT_EQ(t.at(0, 0), 0u);
  EXPECT_EQ(t.at(5, 0), 0xABCDEFu);
  EXPECT_EQ(t.at(0, 5), 0xABCDEFu);
  EXPECT_EQ(t.at(9, 9), 0u);
  EXPECT_EQ(t.at(5, 5), 0xABCDEFu);
  EXPECT_EQ(t.at(10, 5), 0u);  // sağ kenar dahil değil
}

TEST(Boyama, KenarDisinaTasanDortgenKirpilir) {
  Tampon t(8, 4);
  // Columns -5 to 2 and rows -1 to 1 are asked for, so after clipping columns 0 to 2 of rows 0 and
  // 1 remain. The size has to shrink with the origin: moving the origin to 0 and keeping the width
  // would paint 8 columns.
  yuvarlak_dortgen_doldur(t.y, -5, -1, 8, 3, 0x123456, 0);
  for (uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(t.at(x, 0), x < 3 ? 0x123456u : 0u) << x;
    EXPECT_EQ(t.at(x, 1), x < 3 ? 0x123456u : 0u) << x;
    EXPECT_EQ(t.at(x, 2), 0u) << x;
  }
  // Tamamen dışarıda ya da boş: hiçbir şey.
  yuvarlak_dortgen_doldur(t.y, 100, 0, 5, 5, 1, 0);
  yuvarlak_dortgen_doldur(t.y, 0, 0, 0, 5, 1, 0);
  // A NaN width makes ordinary comparisons false, so a plain "width <= 0" test would not stop it.
  yuvarlak_dortgen_doldur(t.y, 0, 0, std::nan(""), 5, 1, 0);
  // Colour 1 marks the three calls above. The first rectangle used 0x123456, so a count of 0 means
  // that none of the three left a pixel in its colour.
  EXPECT_EQ(std::count(t.p.begin(), t.p.end(), 1u), 0);
}

// Units step by 1024 and the decimal sign is a comma. 1023 bytes is 0.999 KB and rounds to "1,0
// KB"; 102300 is 99.90 KB and keeps its decimal, while 150 KB and 300 GB are written without one.
// The last two sizes also need more than 30 bits to be handled correctly.
TEST(Boyama, BoyutMetni) {
  struct Durum {
    uint64_t n;
    const char* beklenen;
  } durumlar[] = {
      {0, "0,0 KB"},
      {1023, "1,0 KB"},
      {102300, "99,9 KB"},
      {150 * 1024, "150 KB"},
      {1048576, "1,0 MB"},
      {1610612736, "1,5 GB"},
      {uint64_t{300} << 30, "300 GB"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(boyut_metni(d.n), d.beklenen) << d.n;
}

TEST(Yazi, GomuluYaziTipiTurkceHarfleriTasir) {
  auto yazi = ortak_yazi_tipi();
  ASSERT_TRUE(yazi);
  // Both calls must give the same pointer: the font is shared, not loaded again for each caller.
  EXPECT_EQ(ortak_yazi_tipi().get(), yazi.get());
  EXPECT_GT(gomulu_yazi_tipi().size(), 100000u);
  // Glyph number 0 is the font's "missing glyph" entry, so a non-zero number shows that the letter
  // is really there. The character is printed as a number when the check fails.
  for (char32_t c : std::u32string(U"ıİşŞğĞçÇöÖüÜ…×↑↓·")) EXPECT_NE(yazi->glif(c), 0u) << static_cast<uint32_t>(c);
  EXPECT_GT(yazi->yukselis(), 0);
  EXPECT_LT(yazi->inis(), 0);
}

TEST(Yazi, CizilenGenislikOlculenleAyniVeKutusundaKalir) {
  auto yazi = ortak_yazi_tipi();
  Tampon t(300, 40);
  const std::string m = "Bağlantı İptal şğü";
  const double w = metin_genisligi(*yazi, 20, m);
  EXPECT_GT(w, 100);
  // The width returned by drawing must equal the measured one exactly, because layout is computed
  // from the measurement and the two must not drift apart. Here 10 is the left edge and 20 the
  // vertical middle of the text.
  EXPECT_DOUBLE_EQ(metin_ciz(t.y, *yazi, 20, 10, 20, m, 0xFFFFFF), w);
  EXPECT_EQ(metin_genisligi(*yazi, 20, ""), 0);
  // Boyanan pikseller metnin kutusunda, dikeyde ortanın çevresinde.
  uint32_t sol = 300, sag = 0, ust = 40, alt = 0;
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 300; ++x)
      if (t.at(x, y) != 0) {
        sol = std::min(sol, x), sag = std::max(sag, x), ust = std::min(ust, y), alt = std::max(alt, y);
      }
  // The four bounds start inverted, so a blank buffer would pass these range checks; the count of
  // pure white pixels further down is what proves that text was drawn. Vertically, 12 pixels are
  // allowed on either side of the middle row 20, giving rows 8 to 32.
  EXPECT_GE(sol, 10u);
  EXPECT_LE(sag, static_cast<uint32_t>(10 + w + 1));
  EXPECT_GE(ust, 8u);
  EXPECT_LE(alt, 32u);
  // Tam kaplanan piksel metnin rengini alır, üst bayt hep 0 kalır.
  EXPECT_GT(std::count(t.p.begin(), t.p.end(), 0xFFFFFFu), 20);
  EXPECT_TRUE(std::all_of(t.p.begin(), t.p.end(), [](uint32_t p) { return (p >> 24) == 0; }));
}

TEST(Yazi, YuzeyDisinaTasanMetinKirpilir) {
  auto yazi = ortak_yazi_tipi();
  Tampon t(30, 10);
  // Text of size 40 on a surface 30 by 10 overflows on several sides: this call starts left of the
  // surface, the next one starts near the right edge with its middle above the top. The visible
  // part must still be painted.
  metin_ciz(t.y, *yazi, 40, -15, 5, "WWWWWW", 0xFFFFFF);
  metin_ciz(t.y, *yazi, 40, 25, -3, "ĞĞĞ", 0xFFFFFF);
  EXPECT_GT(std::count(t.p.begin(), t.p.end(), 0xFFFFFFu), 0);
}

TEST(Yazi, BasiKisaltSonKarakterleriKorur) {
  auto yazi = ortak_yazi_tipi();
  const std::string yol = "C:\\Kullanicilar\\ali\\Belgeler\\x.txt";  // 35 karakter
  const double on_karakter = metin_genisligi(*yazi, 12, "C:\\Kullani");
  // The width limit comes before the font size here, whereas metin_genisligi takes the size first.
  // The limit is the width of the path's first ten characters, so the path must be shortened.
  const std::string k = basi_kisalt(yol, *yazi, on_karakter, 12);
  ASSERT_EQ(k.rfind("…", 0), 0u);
  EXPECT_LE(metin_genisligi(*yazi, 12, k), on_karakter);
  // The ellipsis takes three bytes in UTF-8, so it is cut off by its byte size and not as one
  // character. What remains must be an unchanged tail of the path.
  const std::string kalan = k.substr(std::string("…").size());
  EXPECT_GE(kalan.size(), 4u);
  EXPECT_EQ(yol.substr(yol.size() - kalan.size()), kalan);
  // Sığan metin olduğu gibi döner; sığmayan kısa metin "…" ardından kendisi olur.
  EXPECT_EQ(basi_kisalt("abc", *yazi, 1000, 12), "abc");
  EXPECT_EQ(basi_kisalt("abc", *yazi, 1, 12), "…abc");
  // Four characters are kept even when the limit is too small for them. They are counted as
  // characters, not bytes: five letters lose just the first, although most of them take two bytes.
  EXPECT_EQ(basi_kisalt("ğüşiö", *yazi, 1, 12), "…üşiö");
}

TEST(Yazi, Utf8BozukBaytlariDegistirir) {
  EXPECT_EQ(utf8_coz("a\xC4\xB1"), U"aı");
  // The literal is split because "\xFFa" would be read as one longer hex escape. The stray byte
  // and the cut-off sequence at the end give one replacement character apiece, and the "a" between
  // them survives.
  EXPECT_EQ(utf8_coz("\xFF" "a\xC4"), U"\uFFFDa\uFFFD");
  EXPECT_EQ(utf8_coz("\xC0\xAF"), U"\uFFFD\uFFFD");  // fazla uzun yazım
  EXPECT_EQ(utf8_yaz(U"İş…"), "İş…");
}

// --- Araç çubuğu ---

class Cubuk : public ::testing::Test {
 protected:
  AracCubugu c = arac_cubugu_kur("ali@firma");
  // This background differs from the bar's own colours, so a pixel that still holds it was not
  // touched by the drawing.
  Tampon t{1280, 760, 0x14171F};
  void ciz(double s = 1) { arac_cubugu_ciz(c, t.y, 1280, 760, s); }
  // Returns copies, so the result stays usable after a later ciz() has refilled c.dugmeler.
  std::vector<Dugme> turden(DugmeTuru tur) const {
    std::vector<Dugme> d;
    for (const auto& x : c.dugmeler)
      if (x.tur == tur) d.push_back(x);
    return d;
  }
};

TEST_F(Cubuk, SeritRengiVeAltCizgi) {
  ciz();
  EXPECT_EQ(t.at(640, 2), renk::zemin);
  EXPECT_EQ(t.at(640, 38), renk::zemin);
  EXPECT_EQ(t.at(640, 39), renk::kenar);
  EXPECT_EQ(t.at(640, 40), 0x14171Fu);
  EXPECT_EQ(t.at(18, 20), renk::olumlu);  // durum noktası
  EXPECT_EQ(t.at(13, 20), renk::zemin);
}

TEST_F(Cubuk, SeritOlcekleBuyur) {
  // At scale 1.5 the 40-pixel bar becomes 60 pixels high. The line's upper edge falls in the
  // middle of row 58, and that row still gets the full line colour, not a blend.
  ciz(1.5);  // çizgi (0, 58.5, W, 1.5): 58 ve 59. satırlar
  EXPECT_EQ(t.at(640, 57), renk::zemin);
  EXPECT_EQ(t.at(640, 58), renk::kenar);
  EXPECT_EQ(t.at(640, 59), renk::kenar);
  EXPECT_EQ(t.at(640, 60), 0x14171Fu);
}

TEST_F(Cubuk, BitirDugmesiSagKenardaVeKenarlariDogru) {
  ciz();
  const auto bitir = turden(DugmeTuru::Bitir);
  ASSERT_EQ(bitir.size(), 1u);
  const Dugme& d = bitir[0];
  // 1280 less a margin of 10 gives 1270. The button is 28 high from row 6, so its last row is 33,
  // and the label has 12 pixels of padding on either side.
  EXPECT_DOUBLE_EQ(d.x + d.w, 1270);
  EXPECT_DOUBLE_EQ(d.y, 6);
  EXPECT_DOUBLE_EQ(d.h, 28);
  EXPECT_NEAR(d.w, metin_genisligi(*c.yazi_tipi, 13.5f, "Bitir") + 24, 1e-9);
  const uint32_t sol = static_cast<uint32_t>(d.x);  // ilk sütun truncate(x)
  EXPECT_EQ(t.at(sol, 20), renk::tehlike);      // sol kenar, dikey ortada
  EXPECT_EQ(t.at(sol - 1, 20), renk::zemin);     // hemen solu
  EXPECT_EQ(t.at(1269, 20), renk::tehlike);     // sağ kenarın son sütunu
  EXPECT_EQ(t.at(1270, 20), renk::zemin);
  EXPECT_EQ(t.at(1269, 6), renk::zemin);        // yuvarlatılmış köşe
  EXPECT_EQ(t.at(1263, 6), renk::tehlike);
  EXPECT_EQ(t.at(1265, 33), renk::tehlike);     // alt kenarın son satırı
  EXPECT_EQ(t.at(1265, 34), renk::zemin);
  // Kenar çizgisi üzerine tıklama da sayılır.
  EXPECT_EQ(dugme_bul(c, d.x, d.y).tur, DugmeTuru::Bitir);
  // Hits are tested against the plain rectangle with both ends included, so the rounded corners
  // count although they are not painted. A hundredth of a pixel further right is already outside.
  EXPECT_EQ(dugme_bul(c, d.x + d.w, d.y + d.h).tur, DugmeTuru::Bitir);
  EXPECT_EQ(dugme_bul(c, d.x + d.w + 0.01, d.y).tur, DugmeTuru::Yok);
}

TEST_F(Cubuk, DugmelerinSirasiVeBayraklari) {
  ciz();
  ASSERT_EQ(c.dugmeler.size(), 2u);
  EXPECT_EQ(c.dugmeler[1].tur, DugmeTuru::Yetki);
  EXPECT_NEAR(c.dugmeler[1].x + c.dugmeler[1].w, c.dugmeler[0].x - 8, 1e-9);

  c.yonetici = true;
  c.sas = true;
  c.dosya_erisimi = true;
  ciz();
  // Three and not five: drawing rebuilds the list instead of adding to it. The buttons are listed
  // from right to left, so Bitir stays at index 0.
  ASSERT_EQ(c.dugmeler.size(), 3u);
  EXPECT_EQ(c.dugmeler[0].tur, DugmeTuru::Bitir);
  EXPECT_EQ(c.dugmeler[1].tur, DugmeTuru::CtrlAltDel);
  EXPECT_EQ(c.dugmeler[2].tur, DugmeTuru::Dosyalar);
  EXPECT_TRUE(turden(DugmeTuru::Yetki).empty());
  // Açık dosya paneli "Dosyalar"ı vurgu rengiyle doldurur.
  const Dugme d = c.dugmeler[2];
  // Three pixels in from the left edge lies in the padding before the label, so the sample shows
  // the fill colour and not a letter.
  EXPECT_EQ(t.at(static_cast<uint32_t>(d.x + 3), 20), renk::kenar);
  c.dosyalar_acik = true;
  ciz();
  EXPECT_EQ(t.at(static_cast<uint32_t>(d.x + 3), 20), renk::vurgu);
}

TEST_F(Cubuk, EkranDugmeleri) {
  c.ekran_sayisi = 1;
  ciz();
  EXPECT_TRUE(turden(DugmeTuru::Ekran).empty());
  const std::vector<uint32_t> tek_ekran = t.p;

  c.ekran_sayisi = 2;
  c.secili_ekran = 0;
  ciz();
  auto ekran = turden(DugmeTuru::Ekran);
  ASSERT_EQ(ekran.size(), 2u);
  std::sort(ekran.begin(), ekran.end(), [](const Dugme& a, const Dugme& b) { return a.x < b.x; });
  EXPECT_EQ(ekran[0].sira, 0);
  EXPECT_EQ(ekran[1].sira, 1);  // "2" en sağda
  EXPECT_DOUBLE_EQ(ekran[0].w, 28);
  EXPECT_DOUBLE_EQ(ekran[1].x - (ekran[0].x + ekran[0].w), 4);
  const Dugme& en_sol_metin = c.dugmeler[1];
  // In this state c.dugmeler[1] is the Yetki button, the leftmost of the text buttons. The screen
  // group ends 12 pixels before it.
  EXPECT_DOUBLE_EQ(ekran[1].x + 28, en_sol_metin.x - 12);
  EXPECT_EQ(t.at(static_cast<uint32_t>(ekran[0].x + 3), 20), renk::vurgu);
  EXPECT_EQ(t.at(static_cast<uint32_t>(ekran[1].x + 3), 20), renk::kenar);
  EXPECT_EQ(dugme_bul(c, ekran[1].x + 14, 20).sira, 1);
  EXPECT_NE(t.p, tek_ekran);  // "Ekran" etiketi ve düğmeler çizildi
}

TEST(CubukRenk, GecikmeVeYol) {
  EXPECT_EQ(gecikme_rengi(59), renk::olumlu);
  EXPECT_EQ(gecikme_rengi(60), renk::uyari);
  EXPECT_EQ(gecikme_rengi(149), renk::uyari);
  EXPECT_EQ(gecikme_rengi(150), renk::tehlike);
  EXPECT_EQ(yol_rengi("Aktarıcı üzerinden"), renk::ikincil);
  EXPECT_EQ(yol_rengi("Yerel ağ"), renk::olumlu);
}

TEST_F(Cubuk, SigmayanDurumSatiriHicCizilmez) {
  ciz();
  const std::vector<uint32_t> durumsuz = t.p;
  c.durum = std::string(300, 'W');
  ciz();
  // A status line that does not fit is dropped whole rather than shortened, so the frame must
  // match the one without a status pixel for pixel.
  EXPECT_EQ(t.p, durumsuz);
  c.durum = "Karşı tarafın onayı bekleniyor";
  ciz();
  EXPECT_NE(t.p, durumsuz);
}

TEST(AracBildirimi, YuzdeVeKalanSure) {
  EXPECT_EQ(yuzde_metni(50, 200), "%25");
  EXPECT_EQ(yuzde_metni(0, 0), "%0");
  EXPECT_EQ(yuzde_metni(300, 200), "%100");
  EXPECT_EQ(kalan_sure_eki(59 * 1000, 0, 1000), " · 59 sn kaldı");
  // Minutes are whole minutes plus one: 60 s gives 1 + 1 = 2, and 125 s gives 2 + 1 = 3. Below 60
  // s the seconds are written, and half a second gives no text.
  EXPECT_EQ(kalan_sure_eki(60 * 1000, 0, 1000), " · 2 dk kaldı");
  EXPECT_EQ(kalan_sure_eki(125 * 1000, 0, 1000), " · 3 dk kaldı");
  EXPECT_EQ(kalan_sure_eki(500, 0, 1000), "");
  EXPECT_EQ(kalan_sure_eki(500, 0, 1), "");  // hız 1 bayt/sn'yi geçmiyor
  EXPECT_EQ(kalan_sure_eki(10, 20, 1000), "");
}

TEST(AracBildirimi, HizEkiOlculmedenYazilmaz) {
  struct Durum {
    double hiz;
    const char* ek;
  };
  const Durum durumlar[] = {
      {0, ""},  // ilk örnekten önce: baytlar akarken "0,0 KB/sn" yazılmaz
      {-1, ""},
      {512, " · 0,5 KB/sn"},
      {1.5 * 1024 * 1024, " · 1,5 MB/sn"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(hiz_eki(d.hiz), d.ek) << d.hiz;
}

TEST(AracBildirimi, KartYeriVeDugmeleri) {
  AracCubugu c = arac_cubugu_kur("x");
  Tampon t(1280, 760, 0x14171F);
  AracBildirimi b;
  b.aktarim = AktarimBildirimi{"rapor.pdf", std::nullopt, 200, 50, 10, true};
  const Dikdortgen r = bildirim_ciz(c, t.y, 1280, 760, 1, b);
  // The card sits 16 pixels from the right and bottom: 1280 - 360 - 16 = 904 and 760 - 84 - 16 =
  // 660.
  EXPECT_EQ(r, (Dikdortgen{904, 660, 360, 84}));
  ASSERT_EQ(c.dugmeler.size(), 1u);
  EXPECT_EQ(dugme_bul(c, 904 + 334, 666).tur, DugmeTuru::BildirimKapat);
  EXPECT_EQ(t.at(903, 700), renk::kenar);  // gölge
  EXPECT_EQ(t.at(906, 740), renk::zemin);
  // The bar starts 14 pixels inside the card and is 360 - 28 = 332 wide, so 50 of 200 fills 83
  // pixels, columns 918 to 1000. Column 998 is filled and column 1008 is not.
  EXPECT_EQ(t.at(918 + 80, 699), renk::vurgu);   // ilerleme: %25 = 83 piksel
  EXPECT_EQ(t.at(918 + 90, 699), renk::kenar);   // iz

  c.dugmeler.clear();
  // b.aktarim is still set, so this also checks that a clipboard offer takes the card ahead of a
  // transfer. The list was emptied first so that the count of 2 covers this card alone.
  b.pano = PanoTeklifiBildirimi{1, 50u << 20, 12};
  const Dikdortgen p = bildirim_ciz(c, t.y, 1280, 760, 1, b);
  EXPECT_EQ(p, (Dikdortgen{904, 652, 360, 92}));
  ASSERT_EQ(c.dugmeler.size(), 2u);
  EXPECT_EQ(c.dugmeler[1].tur, DugmeTuru::PanoAktar);
  EXPECT_DOUBLE_EQ(c.dugmeler[1].x + c.dugmeler[1].w, 904 + 346);
  EXPECT_DOUBLE_EQ(c.dugmeler[1].y, 652 + 92 - 38);
}

// Bir ret ya da hatayla biten aktarım başarısızlık olarak görünür: başlık nedenin kendisi (kırmızı),
// çubuk kırmızı; "Aktarım tamamlandı", yüzde ve yeşil çubuk yok. Başarılı biten yeşil, süren yönüyle.
TEST(AracBildirimi, BasarisizAktarimBasarisizGorunur) {
  struct Durum {
    const char* ad;
    std::optional<std::string> hata;
    uint64_t biten;
    std::string baslik;
    uint32_t renk;
    bool basarisiz;
  };
  const std::string ret = "Reddedildi: Yer yok: /var/tmp/Kestrova/1000 klasöründe 8,0 MB gerekli, 6,0 MB boş";
  const Durum durumlar[] = {
      {"başarılı", std::nullopt, 200, "Aktarım tamamlandı", renk::olumlu, false},
      {"reddedildi", ret, 200, ret, renk::tehlike, true},
      {"sürerken bir dosya başarısız", std::string("x kaydedilemedi"), 100, "↑ Gönderiliyor", renk::yazi, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The total is 200 in all three rows. An error turns the title into a failure once the
    // transfer has reached its total; at 100 of 200 the title still shows the direction.
    const AktarimBildirimi a{"a.bin", d.hata, 200, d.biten, 0, false};
    const AktarimBasligi b = aktarim_basligi(a);
    EXPECT_EQ(b.metin, d.baslik);
    EXPECT_EQ(b.renk, d.renk);
    EXPECT_EQ(b.basarisiz, d.basarisiz);
  }
  // Kart: kırmızı dolu çubuk (yeşil değil), başlıkta kırmızı yazı; bakılmak üzere PNG.
  AracCubugu c = arac_cubugu_kur("x");
  Tampon t(1280, 760, 0x14171F);
  AracBildirimi bl;
  bl.aktarim = AktarimBildirimi{"a.bin", ret, 8u << 20, 8u << 20, 0, false};
  (void)bildirim_ciz(c, t.y, 1280, 760, 1, bl);
  EXPECT_EQ(t.at(918 + 300, 699), renk::tehlike);
  bool kirmizi_yazi = false, yesil = false;
  // These rows end above the progress bar at row 699, so red found here belongs to the title and
  // not to the bar.
  for (uint32_t y = 668; y < 690; ++y)
    for (uint32_t x = 918; x < 1220; ++x) kirmizi_yazi |= t.at(x, y) == renk::tehlike;
  for (uint32_t y = 660; y < 744; ++y)
    for (uint32_t x = 904; x < 1264; ++x) yesil |= t.at(x, y) == renk::olumlu;
  EXPECT_TRUE(kirmizi_yazi);
  EXPECT_FALSE(yesil);
  EXPECT_TRUE(test::png_kaydet(test::test_cikti_yolu("aktarim-basarisiz-kart.png"), t.p.data(), 1280, 760));
}

TEST(OnayKarti, DarPenceredeGenislikVeIptal) {
  AracCubugu c = arac_cubugu_kur("x");
  Tampon t(300, 400, 0x14171F);
  onay_paneli_ciz(c, t.y, 300, 400, 1, 30, 0);
  // Kart 268 genişliğinde, (16, 112) köşesinde; gölge bir piksel dışarıda.
  EXPECT_EQ(t.at(15, 200), renk::kenar);
  EXPECT_EQ(t.at(16, 200), renk::zemin);
  EXPECT_EQ(t.at(283, 200), renk::zemin);
  EXPECT_EQ(t.at(284, 200), renk::kenar);
  EXPECT_EQ(t.at(285, 200), 0x14171Fu);
  ASSERT_EQ(c.dugmeler.size(), 1u);
  EXPECT_EQ(c.dugmeler[0].tur, DugmeTuru::Iptal);
  EXPECT_DOUBLE_EQ(c.dugmeler[0].x + c.dugmeler[0].w, 16 + 268 - 20);
  EXPECT_DOUBLE_EQ(c.dugmeler[0].y, 112 + 124);
  // Zaman noktaları: 400 ms'de bir sıradaki yanar.
  EXPECT_EQ(t.at(16 + 29, 112 + 34), renk::vurgu);
  EXPECT_EQ(t.at(16 + 43, 112 + 34), renk::kenar);
  onay_paneli_ciz(c, t.y, 300, 400, 1, 30, 400);
  EXPECT_EQ(t.at(16 + 29, 112 + 34), renk::kenar);
  EXPECT_EQ(t.at(16 + 43, 112 + 34), renk::vurgu);
  // A negative time must light the first dot, as time 0 does, and must not lead to a dot index
  // below zero.
  onay_paneli_ciz(c, t.y, 300, 400, 1, 30, -5000);
  EXPECT_EQ(t.at(16 + 29, 112 + 34), renk::vurgu);
}

}  // namespace
}  // namespace kestrova

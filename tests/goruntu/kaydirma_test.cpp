// Kaydırma algılama: şerit oylaması, eşikler, birleştirme.
#include "cekirdek/goruntu/kaydirma.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "cekirdek/goruntu/karo_plan.hpp"
#include "tests/ortak/ornek_ekran.hpp"

namespace kestrova {
namespace {

// Her satırı farklı, düz olmayan bir resim: satır y'nin pikselleri (kimlik, x) ile belirlenir.
std::vector<uint32_t> satirli_resim(uint32_t g, const std::vector<uint32_t>& kimlikler) {
  std::vector<uint32_t> p(std::size_t{g} * kimlikler.size());
  for (std::size_t y = 0; y < kimlikler.size(); ++y) {
    for (uint32_t x = 0; x < g; ++x) p[y * g + x] = static_cast<uint32_t>(ornek::karistir(kimlikler[y] * 977 + x) & 0xFFFFFF);
  }
  return p;
}

TEST(Kaydirma, DarMetinAlaniYirmiSatirYukari) {
  const uint32_t G = 64, H = 300;
  const auto eski = ornek::metin_ekrani(G, H, 0);
  const auto yeni = ornek::metin_ekrani(G, H, 20);
  const auto k = kaydirma_bul(eski, yeni, G, H);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].kaynak_y, k[0].hedef_y + 20);
  EXPECT_EQ(k[0].kaynak_x, 0u);
  EXPECT_EQ(k[0].genislik, 64u);
  EXPECT_LE(k[0].hedef_y + k[0].yukseklik, H - 20);  // açığa çıkan satırlar karolara kalır
  EXPECT_GT(k[0].yukseklik, 200u);
}

TEST(Kaydirma, TamGenislikSayfaTekKopyadaBirlesir) {
  const uint32_t G = 1920, H = 400;
  const auto eski = ornek::metin_ekrani(G, H, 100, 3);
  const auto yeni = ornek::metin_ekrani(G, H, 120, 3);
  for (unsigned isci : {1u, 4u}) {
    const auto k = kaydirma_bul(eski, yeni, G, H, isci);
    ASSERT_EQ(k.size(), 1u) << isci;
    EXPECT_EQ(k[0].genislik, 1920u);
    EXPECT_EQ(k[0].kaynak_y, k[0].hedef_y + 20);
  }
  // Yalnız seçili şeritler aranır: seçilmeyen şerit kopyaya katılmaz, kopya onun iki yanında
  // ikiye bölünür; hepsi seçiliyse seçimsizle aynı.
  std::vector<uint8_t> secim(30, 1);
  EXPECT_EQ(kaydirma_bul(eski, yeni, G, H, 4, secim), kaydirma_bul(eski, yeni, G, H, 4));
  secim[10] = 0;
  const auto bolunmus = kaydirma_bul(eski, yeni, G, H, 4, secim);
  ASSERT_EQ(bolunmus.size(), 2u);
  EXPECT_EQ(bolunmus[0].genislik, 640u);
  EXPECT_EQ(bolunmus[1].kaynak_x, 704u);
  EXPECT_EQ(bolunmus[1].genislik, 1216u);
  EXPECT_TRUE(kaydirma_bul(eski, yeni, G, H, 4, std::vector<uint8_t>(30, 0)).empty());
  // Aşağı kaydırma: kayma eksi.
  const auto k = kaydirma_bul(yeni, eski, G, H);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].hedef_y, k[0].kaynak_y + 20);
}

// Seçili şeritlerin özetleri satır bantlarıyla hesaplanır: 64'e bölünmeyen genişlikte (son şerit
// 40 piksel) ve 4'e bölünmeyen yükseklikte, bir işçiyle de dördüyle de seçimsiz aramanın kopyasını,
// seçilmeyen şerit çıkmış olarak verir.
TEST(Kaydirma, SeciliSeritlerSecimsizleAyniKaymayiBulur) {
  const uint32_t G = 1000, H = 403;
  const auto eski = ornek::metin_ekrani(G, H, 100, 5);
  const auto yeni = ornek::metin_ekrani(G, H, 113, 5);
  const auto hepsi = kaydirma_bul(eski, yeni, G, H, 4);
  ASSERT_EQ(hepsi.size(), 1u);
  ASSERT_EQ(hepsi[0].genislik, G);
  std::vector<uint8_t> secim(16, 1);
  secim[0] = 0;
  for (unsigned isci : {1u, 4u}) {
    const auto k = kaydirma_bul(eski, yeni, G, H, isci, secim);
    ASSERT_EQ(k.size(), 1u) << isci;
    Kopya beklenen = hepsi[0];
    beklenen.kaynak_x = beklenen.hedef_x = 64;
    beklenen.genislik = G - 64;
    EXPECT_EQ(k[0], beklenen) << isci;
  }
}

// Aynı iş parçacığında art arda aramalar birbirini etkilemez: önceki aramanın eski satırları,
// sonrakinin eşleşmesi olmaz (sonraki aramanın eski resminde o satırlar yok).
TEST(Kaydirma, ArdArdaAramalarBirbirineKarismaz) {
  const uint32_t G = 64, H = 300;
  std::vector<uint32_t> ilk_kimlik(H), yeni_kimlik(H), baska_kimlik(H);
  for (uint32_t y = 0; y < H; ++y) {
    ilk_kimlik[y] = y + 1;
    yeni_kimlik[y] = y + 21;  // ilk resim 20 satır yukarı kaymış
    baska_kimlik[y] = 100000 + y;
  }
  const auto ilk = satirli_resim(G, ilk_kimlik), yeni = satirli_resim(G, yeni_kimlik);
  const auto baska = satirli_resim(G, baska_kimlik);
  for (int tur = 0; tur < 3; ++tur) {
    const auto k = kaydirma_bul(ilk, yeni, G, H, 1);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].kaynak_y, k[0].hedef_y + 20);
    EXPECT_TRUE(kaydirma_bul(baska, yeni, G, H, 1).empty()) << tur;
  }
  // Boyu değişen tablo da öncekinin kayıtlarını taşımaz.
  const auto kisa_ilk = satirli_resim(G, std::vector<uint32_t>(ilk_kimlik.begin(), ilk_kimlik.begin() + 40));
  const auto kisa_yeni = satirli_resim(G, std::vector<uint32_t>(yeni_kimlik.begin(), yeni_kimlik.begin() + 40));
  EXPECT_EQ(kaydirma_bul(kisa_ilk, kisa_yeni, G, 40, 1).size(), 1u);
  EXPECT_TRUE(kaydirma_bul(baska, yeni, G, H, 1).empty());
}

TEST(Kaydirma, BosAlanKaymaVermez) {
  const uint32_t G = 128, H = 200;
  std::vector<uint32_t> eski(G * H, 0x00FFFFFF), yeni = eski;
  // Satır satır farklı düz renkler: hepsi düz, ne oy verir ne puan alır.
  for (uint32_t y = 0; y < H; ++y) {
    std::fill_n(eski.begin() + y * G, G, y * 3);
    std::fill_n(yeni.begin() + y * G, G, (y + 20) * 3);
  }
  EXPECT_TRUE(kaydirma_bul(eski, yeni, G, H).empty());
}

TEST(Kaydirma, DegisenSatirEsikleri) {
  const uint32_t G = 64, H = 100;
  std::vector<uint32_t> k_eski(H);
  for (uint32_t y = 0; y < H; ++y) k_eski[y] = y;
  const auto eski = satirli_resim(G, k_eski);

  // Tam 7 satır değişir (hepsi 5 satır yukarıdakini gösterir): aranmaz.
  auto k7 = k_eski;
  for (uint32_t y = 50; y < 57; ++y) k7[y] = y + 5;
  EXPECT_FALSE(serit_kaydirmasi_bul(eski, satirli_resim(G, k7), G, H, 0, 64));
  // 8 satır: bulunur.
  auto k8 = k7;
  k8[57] = 62;
  const auto r8 = serit_kaydirmasi_bul(eski, satirli_resim(G, k8), G, H, 0, 64);
  ASSERT_TRUE(r8);
  EXPECT_EQ(*r8, (SeritKaydirmasi{5, 50, 58}));

  // 40 değişen satır: kazanan en az 10 oy ister. 9 satır kayar, 31'i yeni içerik.
  auto k40 = k_eski;
  for (uint32_t y = 10; y < 50; ++y) k40[y] = 1000 + y;
  for (uint32_t y = 10; y < 19; ++y) k40[y] = y + 30;
  EXPECT_FALSE(serit_kaydirmasi_bul(eski, satirli_resim(G, k40), G, H, 0, 64));
  k40[19] = 49;
  const auto r40 = serit_kaydirmasi_bul(eski, satirli_resim(G, k40), G, H, 0, 64);
  ASSERT_TRUE(r40);
  EXPECT_EQ(*r40, (SeritKaydirmasi{30, 10, 20}));
}

TEST(Kaydirma, KisaDizilerPuanAlmaz) {
  // Kayma 3 her yerde oy toplar ama eşleşen diziler 5'er satır: hiçbiri 8 puana ulaşmaz.
  const uint32_t G = 64, H = 120;
  std::vector<uint32_t> k_eski(H), k_yeni(H);
  for (uint32_t y = 0; y < H; ++y) k_eski[y] = y;
  for (uint32_t y = 0; y < H; ++y) k_yeni[y] = (y % 6 == 5) ? 5000 + y : y + 3;
  k_yeni[H - 1] = 9999;
  k_yeni[H - 2] = 9998;
  k_yeni[H - 3] = 9997;
  EXPECT_FALSE(serit_kaydirmasi_bul(satirli_resim(G, k_eski), satirli_resim(G, k_yeni), G, H, 0, 64));
}

TEST(Kaydirma, YetmisGenisEkranIkiSerit) {
  const uint32_t G = 70, H = 200;
  const auto eski = ornek::metin_ekrani(G, H, 0, 5);
  const auto yeni = ornek::metin_ekrani(G, H, 20, 5);
  const auto o = satir_ozetleri(yeni, G, H, 64, 70);
  EXPECT_EQ(o.size(), H);
  const auto k = kaydirma_bul(eski, yeni, G, H);
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k[0].kaynak_x, 0u);
  // Dar ikinci şerit de kayarsa ilkine katılır, kaymazsa kendi kopyası olmaz.
  EXPECT_LE(k.back().kaynak_x + k.back().genislik, 70u);
}

TEST(Kaydirma, DegisenSatirlarDuzYeniSatiriSaymaz) {
  std::vector<SatirOzeti> eski = {{1, false}, {2, false}, {3, false}, {4, true}};
  std::vector<SatirOzeti> yeni = {{1, false}, {5, true}, {6, false}, {7, false}};
  EXPECT_EQ(degisen_satirlar(eski, yeni), (std::vector<uint32_t>{2, 3}));
}

TEST(Kaydirma, FarkliKayanBolmelerAyriKopyalar) {
  // Sol 640 piksel 20, sağ kısım 40 satır kayar: iki kopya.
  const uint32_t G = 1280, H = 400;
  auto eski = ornek::metin_ekrani(G, H, 0, 7);
  auto yeni = ornek::metin_ekrani(G, H, 20, 7);
  const auto sag_eski = ornek::metin_ekrani(G, H, 0, 8);
  const auto sag_yeni = ornek::metin_ekrani(G, H, 40, 8);
  ornek::bolge_koy(eski, G, sag_eski, 640, 0, 640, H);
  ornek::bolge_koy(yeni, G, sag_yeni, 640, 0, 640, H);
  const auto k = kaydirma_bul(eski, yeni, G, H);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].genislik, 640u);
  EXPECT_EQ(k[0].kaynak_y, k[0].hedef_y + 20);
  EXPECT_EQ(k[1].kaynak_x, 640u);
  EXPECT_EQ(k[1].kaynak_y, k[1].hedef_y + 40);
}

// Karo özetiyle aynı geçişte bulunan düz satır bayrakları: her şeridin satırları düzdür ya da yalnız
// bir pikseli (ilk, ikinci, sondan bir önceki ya da son; tek ve çift genişlikli şeritlerde) farklıdır.
// Kayma yalnız düz olmayan satırlarla aranır: o satırları düz sayan bayrak kaymayı bulamazdı.
// Saklanan özetlerle arama baştan hesaplanan aramayla aynı kopyaları verir.
TEST(Kaydirma, OzetleAyniGecisteBulunanDuzSatirlar) {
  struct Durum {
    uint32_t genislik;
    int konum;  // farklı piksel: 0, 1, -2 (sondan bir önceki), -1 (son)
  };
  const Durum durumlar[] = {{192, 0}, {192, 1}, {192, -2}, {192, -1}, {131, -1}, {131, 1}, {195, -2}, {194, -1}};
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.genislik << " " << d.konum);
    const uint32_t G = d.genislik, H = 160;
    auto resim = [&](uint32_t kayma) {
      std::vector<uint32_t> p(std::size_t{G} * H);
      for (uint32_t y = 0; y < H; ++y) {
        const uint32_t kaynak = y + kayma;
        uint32_t* r = p.data() + std::size_t{y} * G;
        for (uint32_t x0 = 0; x0 < G; x0 += 64) {
          const uint32_t n = std::min(G - x0, 64u);
          std::fill(r + x0, r + x0 + n, 0x00200000u + (kaynak / 3) * 0x0301u);
          const uint32_t yer = d.konum >= 0 ? static_cast<uint32_t>(d.konum) : n - static_cast<uint32_t>(-d.konum);
          if (kaynak % 3 != 0 && n > 2) r[x0 + yer] = 0x00FF00FFu ^ kaynak * 0x010101u;
        }
      }
      return p;
    };
    const auto eski = resim(0), yeni = resim(13);
    SeritOzetleri eo, yo;
    yo.boyutla(G, H);
    const uint32_t sutunlar = (G + 63) / 64, karolar = sutunlar * ((H + 63) / 64);
    for (uint32_t i = 0; i < karolar; ++i)
      EXPECT_EQ(yo.karo_ozetle(yeni, i), karo_ozeti(yeni, G, H, i % sutunlar, i / sutunlar)) << i;
    const auto k = kaydirma_bul(eski, eo, yeni, yo, G, H, 4, {});
    EXPECT_EQ(k, kaydirma_bul(eski, yeni, G, H, 4, {}));
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(k[0].kaynak_y, k[0].hedef_y + 13);
  }
}

// Saklanan özetlerle arama, her adımda baştan hesaplanan aramayla aynı sonucu verir: iki resim de
// adım adım değişir (kaydırma, bir alanın üstüne yazılması), değişen yerler bildirilir; seçim ve
// boyut değişir. Genişlik ve yükseklik karo boyunun katı değildir.
// Kayıplı (JPEG'in çözülmüşü) sayılan karonun satırları özetlenmez: arama o karoyu hiçbir yeni
// satırla eşleşmeyen bir içerik gibi görür (sonuç, karonun yerine başka bir resim konmuş eski
// resimle yapılan saklamasız aramanınkiyle aynı). Karo kayıpsız hâline dönünce (`karo_al`) ya da
// geçersiz sayılınca yeniden eşleşir; kayıplı kaynaktan taşınan satırlar hedefte yeniden özetlenir.
TEST(Kaydirma, KayipliKaroSatirlariEslesmez) {
  const uint32_t G = 256, H = 256, sutunlar = 4;
  const auto eski = ornek::metin_ekrani(G, H, 100, 3);
  const auto yeni = ornek::metin_ekrani(G, H, 120, 3);
  SeritOzetleri eo, yo;
  eo.boyutla(G, H);
  ASSERT_EQ(kaydirma_bul(eski, eo, yeni, yo, G, H, 4, {}).size(), 1u);
  // İkinci şeridin üç karosu kayıplı: o şeritte yalnız son karo satırı eşleşebilir.
  auto baska = eski;
  for (uint32_t r = 0; r < 3; ++r) {
    eo.karo_kayipli(std::size_t{r} * sutunlar + 1);
    for (uint32_t y = r * 64; y < r * 64 + 64; ++y)
      for (uint32_t x = 64; x < 128; ++x) baska[std::size_t{y} * G + x] = static_cast<uint32_t>(ornek::karistir(y * 131 + x) & 0xFFFFFF);
  }
  for (int tekrar = 0; tekrar < 2; ++tekrar) {  // işaretler saklanır, ikinci aramada da aynı
    const auto k = kaydirma_bul(eski, eo, yeni, yo, G, H, 4, {});
    EXPECT_EQ(k, kaydirma_bul(baska, yeni, G, H, 4)) << tekrar;
    EXPECT_FALSE(std::any_of(k.begin(), k.end(), [](const Kopya& c) {
      return c.kaynak_x < 128 && c.kaynak_x + c.genislik > 64 && c.kaynak_y < 192;
    })) << tekrar;
  }
  // Kayıplı kaynaktan tam şerit genişliğinde taşınan satırlar hedefte gerçek özetle yeniden
  // hesaplanır (denetimli derlemede saklananlar baştan hesaplananla karşılaştırılır).
  auto tasinmis = eski, baska_tasinmis = baska;
  const Kopya kopya{64, 0, 64, 64, 64, 192};
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 64; x < 128; ++x) {
      tasinmis[std::size_t{192 + y} * G + x] = eski[std::size_t{y} * G + x];
      baska_tasinmis[std::size_t{192 + y} * G + x] = eski[std::size_t{y} * G + x];
    }
  }
  eo.kopya_uygulandi(kopya);
  EXPECT_EQ(kaydirma_bul(tasinmis, eo, yeni, yo, G, H, 4, {}), kaydirma_bul(baska_tasinmis, yeni, G, H, 4));
  // Karolar kareden alınınca (kayıpsız gönderildi) ya da geçersiz sayılınca yine eşleşir.
  SeritOzetleri eo2;
  eo2.boyutla(G, H);
  for (uint32_t r = 0; r < 4; ++r) eo2.karo_kayipli(std::size_t{r} * sutunlar + 1);
  ASSERT_NE(kaydirma_bul(eski, eo2, yeni, yo, G, H, 4, {}).size(), 1u);
  SeritOzetleri eski_kendi;
  eski_kendi.boyutla(G, H);
  for (uint32_t i = 0; i < 16; ++i) (void)eski_kendi.karo_ozetle(eski, i);
  for (uint32_t r = 0; r < 2; ++r) eo2.karo_al(eski_kendi, std::size_t{r} * sutunlar + 1);
  for (uint32_t r = 2; r < 4; ++r) eo2.karo_gecersiz(std::size_t{r} * sutunlar + 1);
  EXPECT_EQ(kaydirma_bul(eski, eo2, yeni, yo, G, H, 4, {}), kaydirma_bul(eski, yeni, G, H, 4));
}

TEST(Kaydirma, SaklananOzetlerBastanHesaplamaylaAyni) {
  uint32_t G = 300, H = 270;
  auto eski = ornek::metin_ekrani(G, H, 0, 2);
  auto yeni = ornek::metin_ekrani(G, H, 0, 2);
  SeritOzetleri eo, yo;
  std::vector<uint8_t> hepsi(5, 1), bazi = {1, 0, 1, 1, 0};
  int bulunan = 0;
  for (uint32_t adim = 1; adim <= 12; ++adim) {
    if (adim == 9) {
      // Boyut değişir: bildirim gerekmez, tablolar yeniden kurulur.
      G = 200;
      H = 130;
      eski = ornek::metin_ekrani(G, H, adim * 7, 2);
      hepsi.assign(4, 1);
      bazi = {0, 1, 1, 0};
    }
    // Yeni resim birkaç satır kayar (bütünü değişir); eski resmin bir kısmı yeninin kopyası olur,
    // bir alanı da ayrıca boyanır.
    yeni = ornek::metin_ekrani(G, H, adim * 7, 2);
    const uint32_t sutunlar = (G + 63) / 64, karolar = sutunlar * ((H + 63) / 64);
    if (adim % 2) {
      // Saklanan satırlar bu adımda aramanın yeniden özetlediği resimdendir.
      yo.hepsini_gecersiz_kil();
    } else {
      // Karo özetiyle aynı geçişte saklanan satırlar ve düz satır bayrakları (kenar karoları dar ve
      // alçak; bir önceki adımda da özetlenmiş, özeti değişmeyen karolar dahil).
      yo.boyutla(G, H);
      for (uint32_t i = 0; i < karolar; ++i)
        EXPECT_EQ(yo.karo_ozetle(yeni, i), karo_ozeti(yeni, G, H, i % sutunlar, i / sutunlar)) << adim << " " << i;
    }
    const uint32_t ax = (adim * 37) % G, ay = (adim * 53) % H, ag = 70, ay_boy = 40;
    for (uint32_t y = ay; y < std::min(H, ay + ay_boy); ++y)
      for (uint32_t x = ax; x < std::min(G, ax + ag); ++x) eski[std::size_t{y} * G + x] = adim * 0x010203u + x;
    eo.alan_gecersiz(ax, ay, ag, ay_boy);
    if (adim % 3 == 0) {
      // Eski resmin ikinci karo satırı yeninin aynısı olur: satırlar yeninin özetlerinden alınır
      // (yeninin özetleri geçersizse karo geçersiz sayılır).
      for (uint32_t y = 64; y < std::min(H, 128u); ++y)
        for (uint32_t x = 0; x < G; ++x) eski[std::size_t{y} * G + x] = yeni[std::size_t{y} * G + x];
      for (uint32_t c = 0; c < sutunlar; ++c) eo.karo_al(yo, sutunlar + c);
    }
    if (adim % 3 == 1) {
      // Eski resimde kopyalar: tam şerit genişliğinde (özetler taşınır, aşağı ya da yukarı, kaynakla
      // hedef örtüşür) ve şeridi yarım kaplayan ya da yana kayan (hedef karoları geçersiz olur).
      const Kopya kopyalar[] = {{64, 20, std::min(G - 64, 128u), std::min(H - 60, 150u), 64, 50},
                                {64, 70, std::min(G - 64, 128u), 40, 64, 10},
                                {10, 5, 100, 30, 10, 90},
                                {0, 0, 64, 20, 70, 100}};
      for (const Kopya& k : kopyalar) {
        std::vector<uint32_t> ara(std::size_t{k.genislik} * k.yukseklik);
        for (uint32_t y = 0; y < k.yukseklik; ++y)
          for (uint32_t x = 0; x < k.genislik; ++x)
            ara[std::size_t{y} * k.genislik + x] = eski[std::size_t{k.kaynak_y + y} * G + k.kaynak_x + x];
        for (uint32_t y = 0; y < k.yukseklik; ++y)
          for (uint32_t x = 0; x < k.genislik; ++x)
            eski[std::size_t{k.hedef_y + y} * G + k.hedef_x + x] = ara[std::size_t{y} * k.genislik + x];
        eo.kopya_uygulandi(k);
      }
    }
    for (const auto& secim : {hepsi, bazi}) {
      const auto k = kaydirma_bul(eski, eo, yeni, yo, G, H, 4, secim);
      EXPECT_EQ(k, kaydirma_bul(eski, yeni, G, H, 4, secim)) << "adım " << adim;
      bulunan += k.empty() ? 0 : 1;
    }
    // Eski resim yeni olur (izleyici yetişti): bütünü bildirilir.
    if (adim % 4 == 0) {
      eski = yeni;
      eo.hepsini_gecersiz_kil();
      const auto k = kaydirma_bul(eski, eo, yeni, yo, G, H, 4, hepsi);
      EXPECT_TRUE(k.empty());
    }
  }
  EXPECT_GE(bulunan, 8);  // adımların çoğunda kayma bulunur (boş sonuçları karşılaştırmakla yetinilmez)
}

}  // namespace
}  // namespace kestrova

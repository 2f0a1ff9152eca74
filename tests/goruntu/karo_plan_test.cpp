// Karo planlayıcısı: ilk kare, bütçe, JPEG tazeleme, onay ve kayıp kuyruğu, kaydırma ve
// kayıplı bir bağlantı üzerinde izleyici tuvalinin modele yakınsaması.
#include "cekirdek/goruntu/karo_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <random>
#include <unordered_map>

#include "tests/ortak/ornek_ekran.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t ust_bit = 0x80000000u;

Baytlar tele_yaz(const KaroGuncelleme& g) {
  Baytlar b;
  karo_guncellemesi_kodla(g, b);
  return b;
}

// Telden geçirir: izleyici kaydı baytlardan okur.
KaroGuncelleme telden_gecir(const KaroGuncelleme& g) {
  const Baytlar b = tele_yaz(g);
  IkiliOkuyucu o(b);
  auto r = karo_guncellemesi_coz(o);
  EXPECT_TRUE(r.tamam());
  EXPECT_EQ(o.kalan(), 0u);
  return r.tamam() ? std::move(r).deger() : KaroGuncelleme{};
}

struct PlanDuzeni : ::testing::Test {
  KaroPlani plan;
  PlanZamani t0 = PlanZamani{} + 1000s;
  uint32_t sayac = 0;

  void kare(const std::vector<uint32_t>& p, uint32_t g, uint32_t y, PlanZamani t) {
    plan.kare_isle(ornek::bgra(p), g, y, t);
  }
  std::optional<KaroGuncelleme> guncelleme(uint64_t butce, PlanZamani t) {
    auto r = plan.karo_guncellemesi_yap(ust_bit | (sayac + 1), butce, t);
    EXPECT_TRUE(r.tamam());
    if (r->has_value()) ++sayac;
    return std::move(*r);
  }
  uint32_t son_numara() const { return ust_bit | sayac; }
};

TEST_F(PlanDuzeni, IlkKareHerKaroyuKirletirBosPlanHicbirSeyVermez) {
  EXPECT_FALSE(guncelleme(1 << 20, t0));  // kare yok
  const auto p = ornek::metin_ekrani(640, 480, 0);
  kare(p, 640, 480, t0);
  ASSERT_EQ(plan.karolar().size(), 80u);
  for (const auto& k : plan.karolar()) EXPECT_TRUE(k.kirli);
  // Bütçe bir karoya bile yetmese en az bir karo gider; karolar indeks sırasıyla.
  auto g = guncelleme(1, t0);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->karolar.size(), 1u);
  EXPECT_EQ(g->karolar[0].sutun, 0);
  g = guncelleme(8192, t0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->karolar[0].sutun, 1);
  EXPECT_GT(g->karolar.size(), 1u);
  // Bütçe kuralı: tek karo hariç, kurulan güncelleme bütçeyi aşmaz (tahminlerle).
  EXPECT_LT(g->karolar.size() * 4 + g->kayipsiz.size(), 8192u + 13000u);
  // Geri kalanlar büyük bütçeyle tek seferde; sonra iş kalmaz.
  g = guncelleme(1 << 24, t0);
  ASSERT_TRUE(g);
  EXPECT_FALSE(guncelleme(1 << 24, t0));
  EXPECT_EQ(plan.tuval().pikseller, p);
  // Aynı kare yeniden gelse de bir şey gitmez.
  kare(p, 640, 480, t0 + 33ms);
  EXPECT_FALSE(guncelleme(1 << 24, t0 + 33ms));
}

TEST_F(PlanDuzeni, Jpeg70KaroHareketsizKalincaBirKez90IleTazelenir) {
  const auto p = ornek::gurultu_ekrani(128, 64, 1);
  kare(p, 128, 64, t0);
  auto g = guncelleme(1 << 20, t0);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->seritler.size(), 1u);
  for (const auto& k : plan.karolar()) EXPECT_EQ(k.gonderim, GonderimTuru::Jpeg70);
  kare(p, 128, 64, t0 + 100ms);
  EXPECT_FALSE(guncelleme(1 << 20, t0 + 299ms));
  g = guncelleme(1 << 20, t0 + 300ms);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->karolar.size(), 2u);
  for (const auto& k : plan.karolar()) EXPECT_EQ(k.gonderim, GonderimTuru::Jpeg90);
  EXPECT_FALSE(guncelleme(1 << 20, t0 + 5s));
  // İçerik değişince karo yeniden normal yoldan gider.
  auto q = p;
  q[5] ^= 0x00FFFFFF;
  kare(q, 128, 64, t0 + 6s);
  g = guncelleme(1 << 20, t0 + 6s);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->karolar.size(), 1u);
  EXPECT_EQ(plan.karolar()[0].gonderim, GonderimTuru::Jpeg70);
}

TEST_F(PlanDuzeni, KendiModelineUygulanamayanGuncellemeYineGiderHerSeyYenidenGonderilir) {
  const auto p = ornek::metin_ekrani(256, 128, 0);
  kare(p, 256, 128, t0);
  ASSERT_TRUE(guncelleme(1 << 24, t0));
  EXPECT_FALSE(guncelleme(1 << 24, t0));
  auto q = p;
  q[3] = 0x00FF0000;
  kare(q, 256, 128, t0 + 1s);
  plan.oz_uygulayici_koy([](Tuval&, const KaroGuncelleme&) -> Bos { return Hata("bozuk"); });
  auto g = guncelleme(1 << 24, t0 + 1s);
  ASSERT_TRUE(g);  // güncelleme yine de gönderilir
  EXPECT_EQ(g->karolar.size(), 1u);
  for (const auto& k : plan.karolar()) {
    EXPECT_TRUE(k.kirli);
    EXPECT_TRUE(k.bekleme_zamani);
  }
  plan.oz_uygulayici_koy(nullptr);
  g = guncelleme(1 << 24, t0 + 2s);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->karolar.size(), plan.karolar().size());  // bütün resim yeniden
  EXPECT_EQ(plan.tuval().pikseller, q);
}

TEST_F(PlanDuzeni, OnayKuyrugu) {
  kare(ornek::metin_ekrani(320, 64, 0), 320, 64, t0);
  std::vector<uint32_t> numaralar;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(guncelleme(1, t0));
    numaralar.push_back(son_numara());
  }
  ASSERT_EQ(plan.gonderilenler().size(), 5u);
  plan.guncellemeyi_onayla(numaralar[0]);
  EXPECT_EQ(plan.gonderilenler().size(), 4u);
  plan.guncellemeyi_onayla(numaralar[2]);
  EXPECT_EQ(plan.gonderilenler().size(), 4u);
  plan.guncellemeyi_onayla(12345);  // kuyrukta yok: bir şey değişmez
  EXPECT_EQ(plan.gonderilenler().size(), 4u);
  plan.guncellemeyi_onayla(numaralar[1]);
  EXPECT_EQ(plan.gonderilenler().size(), 2u);
  EXPECT_EQ(plan.gonderilenler().front().numara, numaralar[3]);
}

TEST_F(PlanDuzeni, KuyrukEnCok512) {
  kare(ornek::metin_ekrani(4096, 1024, 0), 4096, 1024, t0);  // 1024 karo
  for (int i = 0; i < 513; ++i) ASSERT_TRUE(guncelleme(1, t0));
  ASSERT_EQ(plan.gonderilenler().size(), 512u);
  EXPECT_EQ(plan.gonderilenler().front().numara, ust_bit | 2u);
  // İtilip düşen güncellemenin kaybı bir şey yapmaz.
  plan.guncellemeleri_yeniden_isaretle(ust_bit | 1u, t0);
  EXPECT_FALSE(plan.karolar()[0].kirli);
}

TEST_F(PlanDuzeni, BoyutDegisinceKuyrukBosalir) {
  kare(ornek::metin_ekrani(128, 64, 0), 128, 64, t0);
  ASSERT_TRUE(guncelleme(1, t0));
  const uint32_t eski = son_numara();
  kare(ornek::metin_ekrani(192, 64, 0), 192, 64, t0 + 1s);
  EXPECT_TRUE(plan.gonderilenler().empty());
  ASSERT_TRUE(guncelleme(1 << 20, t0 + 1s));
  plan.guncellemeleri_yeniden_isaretle(eski, t0 + 2s);
  for (const auto& k : plan.karolar()) EXPECT_FALSE(k.kirli);
}

// Kaydırılan sayfa: tam genişlikte tek kopya ve ince bir şerit; yeniden boyamadan çok küçük.
TEST_F(PlanDuzeni, KaydirilanSayfaKopyaVeInceSerit) {
  const uint32_t G = 1920, H = 1080;
  const auto ilk = ornek::metin_ekrani(G, H, 0, 11);
  kare(ilk, G, H, t0);
  auto tam = guncelleme(1 << 26, t0);
  ASSERT_TRUE(tam);
  Tuval izleyici;
  ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, *tam).tamam());

  const auto kayik = ornek::metin_ekrani(G, H, 20, 11);
  kare(kayik, G, H, t0 + 33ms);
  ASSERT_EQ(plan.bekleyen_kopyalar().size(), 1u);
  auto g = guncelleme(1 << 26, t0 + 33ms);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->kopyalar.size(), 1u);
  const Kopya& k = g->kopyalar[0];
  EXPECT_EQ(k.genislik, G);
  EXPECT_EQ(k.kaynak_y, k.hedef_y + 20);
  // Kalan karolar açığa çıkan alt satırlar ve kopyanın kapsamadığı üst kenar: en çok üç karo satırı.
  for (const Karo& kr : g->karolar) EXPECT_TRUE(kr.satir <= 1 || kr.satir >= 15) << kr.satir;
  EXPECT_LT(tele_yaz(*g).size() * 4, tele_yaz(*tam).size());
  ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, *g).tamam());
  EXPECT_EQ(izleyici, plan.tuval());
  EXPECT_EQ(izleyici.pikseller, kayik);
}

TEST_F(PlanDuzeni, KayipGuncellemeKarolariniVeSonrakiKopyaHedefleriniIsaretler) {
  const uint32_t G = 640, H = 640;
  std::vector<std::vector<uint32_t>> kareler;
  for (uint32_t i = 0; i < 5; ++i) kareler.push_back(ornek::metin_ekrani(G, H, 20 * i, 4));
  kare(kareler[0], G, H, t0);
  ASSERT_TRUE(guncelleme(1 << 26, t0));
  plan.guncellemeyi_onayla(son_numara());
  // 6. olarak anılan: küçük bir değişiklik; 7 ve 8: kaydırmalar (kopyalı).
  auto p = kareler[0];
  for (uint32_t x = 0; x < 30; ++x) p[300 * G + x] = 0x00FF0000;
  kare(p, G, H, t0 + 1s);
  ASSERT_TRUE(guncelleme(1 << 26, t0 + 1s));
  const uint32_t alti = son_numara();
  const auto alti_karolari = plan.gonderilenler().back().karolar;
  kare(kareler[1], G, H, t0 + 2s);
  ASSERT_TRUE(guncelleme(1 << 26, t0 + 2s));
  ASSERT_FALSE(plan.gonderilenler().back().kopyalar.empty());
  kare(kareler[2], G, H, t0 + 3s);
  ASSERT_TRUE(guncelleme(1 << 26, t0 + 3s));
  // Bekleyen kopya: gönderilmemiş bir kaydırma.
  kare(kareler[3], G, H, t0 + 4s);
  ASSERT_FALSE(plan.bekleyen_kopyalar().empty());
  ASSERT_EQ(plan.gonderilenler().size(), 3u);

  plan.guncellemeleri_yeniden_isaretle(alti, t0 + 5s);
  EXPECT_EQ(plan.gonderilenler().size(), 2u);  // 7 ve 8 kalır
  std::vector<bool> beklenen(plan.karolar().size(), false);
  for (uint32_t i : alti_karolari) beklenen[i] = true;
  auto hedefler = [&](const std::vector<Kopya>& ks) {
    for (const Kopya& k : ks) {
      for (uint32_t i : dikdortgen_karolari(G, beklenen.size(), k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) {
        beklenen[i] = true;
      }
    }
  };
  for (const auto& e : plan.gonderilenler()) hedefler(e.kopyalar);
  hedefler(plan.bekleyen_kopyalar());
  for (std::size_t i = 0; i < beklenen.size(); ++i) {
    if (beklenen[i]) {
      EXPECT_TRUE(plan.karolar()[i].kirli) << i;
      EXPECT_TRUE(plan.karolar()[i].bekleme_zamani) << i;
    }
  }
}

TEST(DikdortgenKarolari, KenarlarVeBosDikdortgen) {
  EXPECT_TRUE(dikdortgen_karolari(200, 8, 0, 0, 0, 10).empty());
  EXPECT_TRUE(dikdortgen_karolari(200, 0, 0, 0, 10, 10).empty());
  // 200 × 128: 4 sütun, 2 satır.
  EXPECT_EQ(dikdortgen_karolari(200, 8, 60, 60, 10, 10), (std::vector<uint32_t>{0, 1, 4, 5}));
  EXPECT_EQ(dikdortgen_karolari(200, 8, 192, 64, 8, 64), (std::vector<uint32_t>{7}));
  EXPECT_EQ(dikdortgen_karolari(200, 8, 0, 100, 300, 300), (std::vector<uint32_t>{4, 5, 6, 7}));
}

TEST(KaroOzeti, SatirOzetiTanimaUyar) {
  // Elle hesap: n = 3, (1, 2) çifti ve tek kalan 3.
  auto adim = [](uint64_t s, uint64_t v) { return std::rotl((s ^ v) * ozet_carpani, 29); };
  const std::vector<uint32_t> p = {1, 2, 3};
  uint64_t s = 3 ^ ozet_baslangici;
  s = adim(s, 1 | (uint64_t{2} << 32));
  s = adim(s, 3);
  EXPECT_EQ(satir_ozeti(p), s);
  // Karo özeti satırların özetini zincirler.
  const std::vector<uint32_t> r = {1, 2, 3, 4};  // 2 × 2
  uint64_t h = ozet_baslangici;
  h = (satir_ozeti(std::span(r).subspan(0, 2)) ^ std::rotl(h, 17)) * ozet_carpani;
  h = (satir_ozeti(std::span(r).subspan(2, 2)) ^ std::rotl(h, 17)) * ozet_carpani;
  EXPECT_EQ(karo_ozeti(r, 2, 2, 0, 0), h);
}

// 64 satırı aynı olan karolar (düz renk, dikey çizgiler): içerik değişince özet de değişir, ekranın
// büyük kısmı değişse de (bütün kare) küçük bir alanı değişse de (hasar) izleyici yeni içeriği alır.
TEST(KaroOzeti, SatirlariAyniKarolarinIcerigiDegisinceOzetDegisirIzleyiciYeniyiAlir) {
  const uint32_t G = 256, H = 128;
  auto duz = [&](uint32_t renk) { return std::vector<uint32_t>(std::size_t{G} * H, renk); };
  auto cizgili = [&](uint32_t a, uint32_t b, uint32_t adim) {
    std::vector<uint32_t> p(std::size_t{G} * H);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = (i % G) / adim % 2 ? a : b;
    return p;
  };
  struct Durum {
    const char* ad;
    std::vector<uint32_t> once, sonra;
  };
  const Durum durumlar[] = {
      {"siyahtan kırmızıya", duz(0x000000), duz(0xFF0000)},
      {"griden maviye", duz(0x808080), duz(0x0000FF)},
      {"beyazdan gümüşe", duz(0xFFFFFF), duz(0xC0C0C0)},
      {"dikey çizgilerin rengi", cizgili(0x000000, 0xFFFFFF, 3), cizgili(0x3A6EA5, 0xFFFFFF, 3)},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_NE(karo_ozeti(d.once, G, H, 0, 0), karo_ozeti(d.sonra, G, H, 0, 0));
    for (const bool hasarla : {false, true}) {
      SCOPED_TRACE(hasarla ? "hasar" : "bütün kare");
      KaroPlani plan;
      const PlanZamani t = PlanZamani{} + 1000s;
      uint32_t numara = ust_bit;
      auto gonder = [&] {
        for (int i = 0; i < 4; ++i) {
          auto g = plan.karo_guncellemesi_yap(++numara, 1 << 24, t);
          ASSERT_TRUE(g.tamam());
          if (!g->has_value()) break;
          plan.guncellemeyi_onayla(numara);
        }
      };
      Kare k;
      k.veri = ornek::bgra(d.once);
      k.genislik = G;
      k.yukseklik = H;
      k.surum = 1;
      k.degisen_tam = true;
      plan.kare_isle(k, t);
      gonder();
      ASSERT_EQ(plan.tuval().pikseller, d.once);
      k.veri = ornek::bgra(d.sonra);
      k.surum = 2;
      k.degisen_tam = !hasarla;
      if (hasarla) k.degisen = {KareAlani{0, 0, 70, 70}};  // yalnız ilk karo ve komşularına değer
      plan.kare_isle(k, t);
      gonder();
      if (hasarla) {
        const KaroDikdortgeni r = karo_dikdortgeni(0, 0, G, H);
        for (uint32_t y = 0; y < r.yukseklik; ++y)
          for (uint32_t x = 0; x < r.genislik; ++x)
            ASSERT_EQ(plan.tuval().pikseller[std::size_t{y} * G + x], d.sonra[std::size_t{y} * G + x]) << x << "," << y;
      } else {
        EXPECT_EQ(plan.tuval().pikseller, d.sonra);
      }
    }
  }
}

TEST(KaroOzeti, DortSatirOzetiDuzBayraklariylaAyri) {
  // Dört satır birlikte özetlenirken (düz satır bayraklarıyla) her satırın özeti tek başına
  // özetlenmişiyle, bayrağı da "her piksel ilkine eşit" ile aynı: her uzunlukta, farkın satırın
  // her yerinde (dörtlü gövde, kalan çift ya da tek piksel) ve yalnız dördüncü baytta olduğu durumda.
  std::mt19937 rng(7);
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 63u, 64u, 65u, 66u, 67u}) {
    for (std::size_t yer = 0; yer < n; ++yer) {
      std::vector<uint32_t> satirlar[4];
      for (auto& r : satirlar) r.assign(n, 0x00336699u);
      for (uint32_t& v : satirlar[0]) v = rng();             // karışık
      satirlar[2][yer] ^= 0x00000100u;                       // tek pikseli farklı (yer 0 ise ilki)
      satirlar[3][yer] ^= 0xFF000000u;                       // yalnız dördüncü baytı farklı
      uint64_t o[4];
      bool duz[4];
      dort_satir_ozeti<true>(satirlar[0].data(), satirlar[1].data(), satirlar[2].data(), satirlar[3].data(), n, o, duz);
      for (int k = 0; k < 4; ++k) {
        const auto& r = satirlar[k];
        const bool beklenen = std::all_of(r.begin(), r.end(), [&](uint32_t v) { return v == r[0]; });
        EXPECT_EQ(o[k], satir_ozeti(r)) << n << " " << yer << " " << k;
        EXPECT_EQ(duz[k], beklenen) << n << " " << yer << " " << k;
      }
    }
  }
}

// 300 kare: yazma, kaydırma, video benzeri bölge; güncellemelerin bir kısmı kaybolur, onaylar
// gecikir. Ekran durup yoldaki bir şey kalmayınca izleyici tuvali model ile bit bit aynıdır.
TEST_F(PlanDuzeni, KayipliBaglantidaYakinsar) {
  const uint32_t G = 320, H = 240;
  std::mt19937 rnd(12345);
  Tuval izleyici;
  struct Yolda {
    uint32_t numara;
    KaroGuncelleme g;
    bool kayip;
  };
  std::deque<Yolda> yolda;
  PlanZamani t = t0;
  uint32_t ust = 0, yazilan = 0;
  std::vector<uint32_t> ekran;

  auto teslim_et = [&](std::size_t adet, bool kayipsiz) {
    while (adet-- > 0 && !yolda.empty()) {
      Yolda y = std::move(yolda.front());
      yolda.pop_front();
      if (y.kayip && !kayipsiz) {
        plan.guncellemeleri_yeniden_isaretle(y.numara, t);
      } else if (karo_guncellemesini_uygula(izleyici, y.g).tamam()) {
        plan.guncellemeyi_onayla(y.numara);
      } else {
        plan.guncellemeleri_yeniden_isaretle(y.numara, t);
      }
    }
  };

  for (int kare_no = 0; kare_no < 300; ++kare_no) {
    const int sahne = (kare_no / 40) % 4;
    if (sahne == 1) ust += 20;                   // kaydırma
    if (sahne == 0 || sahne == 2) yazilan += 1;  // yazma
    ekran = ornek::metin_ekrani(G, H, ust, 21, ust / 20 + 5, yazilan % 150);
    if (sahne == 3) {
      const auto video = ornek::gurultu_ekrani(G, H, kare_no);
      ornek::bolge_koy(ekran, G, video, 60, 60, 160, 120);
    }
    kare(ekran, G, H, t);
    auto g = guncelleme(20000, t);
    if (g) yolda.push_back({son_numara(), telden_gecir(*g), rnd() % 100 < 15});
    teslim_et(rnd() % 3, false);
    t += 33ms;
  }
  // Ekran durur; kalanlar kayıpsız teslim edilir, iş kalmayana dek sürer.
  for (int i = 0; i < 2000; ++i) {
    kare(ekran, G, H, t);
    auto g = guncelleme(1 << 20, t);
    if (g) yolda.push_back({son_numara(), telden_gecir(*g), false});
    teslim_et(yolda.size(), true);
    t += 33ms;
    if (!g && yolda.empty() && i > 20) break;
  }
  ASSERT_TRUE(yolda.empty());
  EXPECT_FALSE(guncelleme(1 << 20, t + 1s));
  EXPECT_TRUE(plan.gonderilenler().empty());
  ASSERT_EQ(izleyici, plan.tuval());
  // Kayıplı gelen karolar dışında model kareyle aynıdır.
  std::size_t farkli = 0;
  for (uint32_t i = 0; i < plan.karolar().size(); ++i) {
    const uint32_t s = karo_sutun_sayisi(G);
    if (!karo_ayni_mi(plan.tuval(), plan.kare(), i % s, i / s)) {
      ++farkli;
      EXPECT_EQ(plan.karolar()[i].gonderim, GonderimTuru::Jpeg90) << i;
    }
  }
  EXPECT_LT(farkli, plan.karolar().size());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// İki kare arasında değişen piksellerin, 16 satırlık bantlarda sınırlayıcı dikdörtgenleri.
std::vector<KareAlani> degisen_alanlar(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t G,
                                       uint32_t H) {
  std::vector<KareAlani> v;
  for (uint32_t y0 = 0; y0 < H; y0 += 16) {
    uint32_t x0 = G, x1 = 0, ya = H, yb = 0;
    for (uint32_t y = y0; y < std::min(H, y0 + 16); ++y) {
      for (uint32_t x = 0; x < G; ++x) {
        if (a[std::size_t{y} * G + x] == b[std::size_t{y} * G + x]) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        ya = std::min(ya, y);
        yb = std::max(yb, y + 1);
      }
    }
    if (x1 > x0) v.push_back({x0, ya, x1 - x0, yb - ya});
  }
  return v;
}

// Değişen alanlarıyla verilen kareler, aynı karelerin bütünüyle verilişiyle bayt bayt aynı
// güncellemeleri ve aynı planı verir; duran ekran hiçbir karoyu karşılaştırmaya sokmaz.
// Karelerini sırayla veren yakalama kaynağı: `renk_karesi_al`ın öntanımlısı `kare_al`ın karesini
// hedefe (yalnız değişen alanlarıyla) çevirir.
struct SiraliKaynak final : Yakalayici {
  std::deque<Kare> kareler;
  KareSonucu kare_al(std::chrono::milliseconds) override {
    if (kareler.empty()) return std::optional<Kare>();
    Kare k = std::move(kareler.front());
    kareler.pop_front();
    return std::optional<Kare>(std::move(k));
  }
  std::vector<EkranBilgisi> ekranlar() const override { return {}; }
  Bos ekran_sec(std::uint64_t) override { return {}; }
  std::uint64_t secili_ekran() const override { return 0; }
  std::uint32_t ekran_surumu() const override { return 0; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}
};

// Aynı kareler üç yoldan: bütün kare (ham baytlar), değişen alanlarıyla kare ve yakalayıcının planın
// kendi belleğine yazdığı kare. Üçü aynı güncellemeleri verir.
TEST(KaroPlaniHasar, DegisenAlanlarButunKareyleAyniSonucuVerir) {
  const uint32_t G = 256, H = 192;
  KaroPlani tam, hasarli, yerinde;
  SiraliKaynak kaynak;
  std::mt19937 rnd(99);
  PlanZamani t = PlanZamani{} + 1000s;
  uint32_t ust = 0, yazilan = 0, numara = ust_bit;
  std::vector<uint32_t> onceki;
  std::deque<std::pair<uint32_t, bool>> yolda;
  for (int kare_no = 0; kare_no < 200; ++kare_no) {
    const int sahne = (kare_no / 25) % 5;
    if (sahne == 1) ust += 20;
    if (sahne == 0 || sahne == 2) yazilan += 1;
    std::vector<uint32_t> ekran = onceki;
    if (sahne != 4 || onceki.empty()) {  // 4: ekran durur, JPEG tazelemeleri işler
      ekran = ornek::metin_ekrani(G, H, ust, 21, ust / 20 + 5, yazilan % 150);
      if (sahne == 3) ornek::bolge_koy(ekran, G, ornek::gurultu_ekrani(G, H, kare_no), 60, 60, 128, 96);
    }
    tam.kare_isle(ornek::bgra(ekran), G, H, t);
    Kare k;
    k.veri = ornek::bgra(ekran);
    k.genislik = G;
    k.yukseklik = H;
    k.surum = static_cast<uint64_t>(kare_no) + 1;
    k.degisen_tam = onceki.empty();
    if (!onceki.empty()) k.degisen = degisen_alanlar(onceki, ekran, G, H);
    hasarli.kare_isle(k, t);
    kaynak.kareler.push_back(k);
    auto yazildi = kaynak.renk_karesi_al(0ms, yerinde.yakalama_hedefi());
    ASSERT_TRUE(yazildi.tamam() && *yazildi);
    EXPECT_EQ(yerinde.yakalama_hedefi().degisen_tam, onceki.empty()) << kare_no;
    yerinde.yakalanani_isle(t);
    onceki = ekran;

    const uint64_t butce = kare_no % 7 == 0 ? 9000 : 60000;
    auto a = tam.karo_guncellemesi_yap(numara + 1, butce, t);
    auto b = hasarli.karo_guncellemesi_yap(numara + 1, butce, t);
    auto c = yerinde.karo_guncellemesi_yap(numara + 1, butce, t);
    ASSERT_TRUE(a.tamam() && b.tamam() && c.tamam());
    ASSERT_EQ(a->has_value(), b->has_value()) << kare_no;
    ASSERT_EQ(a->has_value(), c->has_value()) << kare_no;
    if (a->has_value()) {
      ++numara;
      ASSERT_EQ(tele_yaz(**a), tele_yaz(**b)) << kare_no;
      ASSERT_EQ(tele_yaz(**a), tele_yaz(**c)) << kare_no;
      yolda.emplace_back(numara, rnd() % 100 < 10);
    }
    for (int i = static_cast<int>(rnd() % 3); i > 0 && !yolda.empty(); --i) {
      const auto [n, kayip] = yolda.front();
      yolda.pop_front();
      for (KaroPlani* p : {&tam, &hasarli, &yerinde}) {
        if (kayip)
          p->guncellemeleri_yeniden_isaretle(n, t);
        else
          p->guncellemeyi_onayla(n);
      }
    }
    t += 33ms;
  }
  EXPECT_EQ(tam.tuval(), hasarli.tuval());
  EXPECT_EQ(tam.tuval(), yerinde.tuval());
  EXPECT_TRUE(std::ranges::equal(tam.kare(), yerinde.kare()));
  ASSERT_EQ(tam.karolar().size(), hasarli.karolar().size());
  for (std::size_t i = 0; i < tam.karolar().size(); ++i) {
    EXPECT_EQ(tam.karolar()[i].ozet, hasarli.karolar()[i].ozet);
    EXPECT_EQ(tam.karolar()[i].gonderim, hasarli.karolar()[i].gonderim);
    EXPECT_EQ(tam.karolar()[i].kirli, hasarli.karolar()[i].kirli);
  }

  // Her şey onaylanıp ekran durunca: karşılaştırılacak karo kalmaz. Hasar bildirilen ama içeriği
  // değişmeyen alan da (X'in hasarı değişmeyen yerleri de kaplar) karşılaştırma yaptırmaz.
  for (const auto& [n, kayip] : yolda) hasarli.guncellemeyi_onayla(n);
  for (int i = 0; i < 40; ++i) {
    Kare k;
    k.veri = ornek::bgra(onceki);
    k.genislik = G;
    k.yukseklik = H;
    k.surum = 1000 + static_cast<uint64_t>(i);
    k.degisen_tam = false;
    k.degisen = {KareAlani{10, 10, G / 2, H / 2}};
    if (i > 0) hasarli.kare_isle(k, t);
    if (i > 20) {
      EXPECT_EQ(hasarli.denetlenecek_sayisi(), 0u) << i;
    }
    auto g = hasarli.karo_guncellemesi_yap(numara + 1, 1 << 20, t);
    ASSERT_TRUE(g.tamam());
    if (g->has_value()) hasarli.guncellemeyi_onayla(++numara);
    t += 100ms;
  }
  EXPECT_EQ(hasarli.denetlenecek_sayisi(), 0u);
  EXPECT_FALSE(hasarli.karo_guncellemesi_yap(numara + 1, 1 << 20, t)->has_value());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using ornek::Terminal;

// İki karenin farklı olduğu karolar.
std::vector<bool> degisen_karolar(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t G,
                                  uint32_t H) {
  const uint32_t s = karo_sutun_sayisi(G);
  std::vector<bool> v(karo_sayisi(G, H), false);
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < G; ++x) {
      if (a[std::size_t{y} * G + x] != b[std::size_t{y} * G + x]) v[(y / karo_kenari) * s + x / karo_kenari] = true;
    }
  }
  return v;
}

// Harf harf yazılan metin: izleyicinin resmi her güncellemeden sonra kareyle piksel piksel aynıdır,
// güncelleme yalnız değişen karolara dokunur, daha önce yazılmış bir harf (ve ilerleyen imleç) karo
// değil kopya olarak gider. Düzenler: karo sınırlarına taşan hücreler, sağ ve alt kenarda biten
// terminal (dar ve alçak kenar karoları).
TEST_F(PlanDuzeni, YazilanHarfYalnizKendiKarolarinaDokunurTekrariKopyaOlur) {
  struct Duzen {
    const char* ad;
    Terminal t;
  };
  const Duzen duzenler[] = {
      {"karo sınırına taşan hücreler", {320, 192, 3, 50, 20, 3}},
      {"sağ ve alt kenar", {250, 140, 130, 102, 12, 2}},
      {"sol üst köşe", {200, 100, 0, 0, 19, 5}},
  };
  const std::string metin = "abcab cabba cc ab";
  for (const Duzen& d : duzenler) {
    SCOPED_TRACE(d.ad);
    plan = KaroPlani{};
    const uint32_t G = d.t.g, H = d.t.y;
    Tuval izleyici;
    PlanZamani t = t0;
    std::vector<uint32_t> onceki;
    std::size_t kopyali = 0;
    for (std::size_t n = 0; n <= metin.size(); ++n) {
      SCOPED_TRACE(n);
      const auto ekran = d.t.ekran(metin.substr(0, n));
      kare(ekran, G, H, t);
      auto g = guncelleme(1 << 24, t);
      ASSERT_TRUE(g);
      const KaroGuncelleme gelen = telden_gecir(*g);
      ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, gelen).tamam());
      plan.guncellemeyi_onayla(son_numara());
      ASSERT_EQ(izleyici.pikseller, ekran);
      ASSERT_EQ(izleyici, plan.tuval());
      if (n > 0) {
        const auto degisen = degisen_karolar(onceki, ekran, G, H);
        const uint32_t s = karo_sutun_sayisi(G);
        for (const Karo& k : gelen.karolar) EXPECT_TRUE(degisen[k.satir * s + k.sutun]) << k.sutun << "," << k.satir;
        // Harf daha önce yazıldıysa bütün değişiklik (harf, ilerleyen ya da alt satıra inen imleç) kopyadır.
        const char c = metin[n - 1];
        if (metin.substr(0, n - 1).find(c) != std::string::npos) {
          EXPECT_TRUE(gelen.karolar.empty()) << "'" << c << "'";
          EXPECT_FALSE(gelen.kopyalar.empty());
          EXPECT_LT(tele_yaz(gelen).size(), 80u);
          ++kopyali;
        }
      }
      onceki = ekran;
      t += 100ms;
    }
    EXPECT_GT(kopyali, 8u);
    // Sonra iş kalmaz: kopyayla gelen alanlar kayıpsızdır, tazelenecek bir şey yoktur.
    EXPECT_FALSE(guncelleme(1 << 24, t + 1s));
  }
}

// Bir harfin karosunu taşıyan güncelleme kaybolur; sonraki güncellemeler o harfi kopyalarken
// kayıp bildirilir. Kopyaların hedefleri yeniden gider, izleyici sonunda kareyle aynıdır.
TEST_F(PlanDuzeni, KaybolanHarfinKopyalariYenidenGider) {
  const Terminal term{320, 192, 3, 50, 20, 3};
  const std::string metin = "abab ba ab";
  Tuval izleyici;
  PlanZamani t = t0;
  std::vector<std::pair<uint32_t, KaroGuncelleme>> yolda;
  std::vector<uint32_t> ekran;
  uint32_t kayip = 0;
  for (std::size_t n = 0; n <= metin.size(); ++n) {
    ekran = term.ekran(metin.substr(0, n));
    kare(ekran, term.g, term.y, t);
    auto g = guncelleme(1 << 24, t);
    ASSERT_TRUE(g);
    if (n == 1) {
      kayip = son_numara();  // 'a'nın karosu izleyiciye varmaz
    } else {
      ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, telden_gecir(*g)).tamam());
      plan.guncellemeyi_onayla(son_numara());
    }
    if (n == 4) plan.guncellemeleri_yeniden_isaretle(kayip, t);
    t += 100ms;
  }
  for (int i = 0; i < 10; ++i) {
    kare(ekran, term.g, term.y, t);
    auto g = guncelleme(1 << 24, t);
    if (!g) break;
    ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, telden_gecir(*g)).tamam());
    plan.guncellemeyi_onayla(son_numara());
    t += 100ms;
  }
  EXPECT_EQ(izleyici.pikseller, ekran);
  EXPECT_EQ(izleyici, plan.tuval());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// 64 piksellik iki farklı satır parçası, satır özetleri aynı: ilk iki sözcüğü (dört piksel) farklı,
// ikinci sözcük birincinin özet farkını siler. Pikseller 0x00RRGGBB kalmalı; uygun olan aranır.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> ozeti_cakisan_parcalar() {
  std::vector<uint32_t> a(64), b;
  for (uint32_t i = 0; i < 64; ++i) a[i] = static_cast<uint32_t>(ornek::karistir(i + 77)) & 0x00FFFFFFu;
  const uint64_t s0 = uint64_t{64} ^ ozet_baslangici;
  auto adim = [](uint64_t s, uint64_t v) { return std::rotl((s ^ v) * ozet_carpani, 29); };
  const uint64_t a0 = uint64_t{a[0]} | (uint64_t{a[1]} << 32), a1 = uint64_t{a[2]} | (uint64_t{a[3]} << 32);
  const uint64_t ta = adim(s0, a0);
  for (uint64_t n = 1;; ++n) {
    const uint64_t b0 = ornek::karistir(n) & 0x00FFFFFF00FFFFFFull;
    if (b0 == a0) continue;
    const uint64_t b1 = adim(s0, b0) ^ ta ^ a1;
    if (b1 & 0xFF000000FF000000ull) continue;
    b = a;
    b[0] = static_cast<uint32_t>(b0);
    b[1] = static_cast<uint32_t>(b0 >> 32);
    b[2] = static_cast<uint32_t>(b1);
    b[3] = static_cast<uint32_t>(b1 >> 32);
    return {a, b};
  }
}

// Ekranın karo ızgarasına oturmayan bir penceresinde kayan sayfa (yukarı, aşağı, farklı adımlarla),
// kaymayla aynı karede pencerenin ortasında değişen bir satır ve pencere dışında küçük çizimler;
// kareler değişen alanlarıyla gelir. Bir adımda kayan satırın yerine özeti aynı, pikselleri farklı
// bir satır gelir: kaydırma onu da kopyalar, karşılaştırma farkı görür. Her güncellemeden sonra
// izleyicinin resmi kareyle piksel piksel aynıdır.
TEST_F(PlanDuzeni, KaydirilanPencereHerGuncellemedenSonraKareyleAyni) {
  const uint32_t G = 420, H = 330;
  const uint32_t px = 37, py = 45, pw = 300, ph = 230;  // pencere
  auto ekran_kur = [&](uint32_t ust, int degisen_satir, uint32_t imlec) {
    std::vector<uint32_t> p(std::size_t{G} * H, 0x002E5A88);
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) p[std::size_t{py + y} * G + px + x] = ornek::sayfa_pikseli(x, y + ust, 3);
    if (degisen_satir >= 0) {
      // Pencerenin ortasında bir satır kayan sayfanın değil: kopyanın hedefinde, tam kaplanan karoda.
      for (uint32_t x = 0; x < pw; x += 3) p[std::size_t{py + static_cast<uint32_t>(degisen_satir)} * G + px + x] ^= 0x00305070;
    }
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 6; ++x) p[std::size_t{H - 10 + y} * G + imlec % (G - 6) + x] = 0x00FFD000;
    return p;
  };
  struct Adim {
    int kayma;         // sayfanın kaç satır ilerlediği (eksi: geri)
    int degisen_satir; // -1: yok
  };
  std::vector<Adim> adimlar;
  for (int i = 0; i < 12; ++i) adimlar.push_back({19, -1});
  adimlar.push_back({19, 101});
  adimlar.push_back({38, -1});
  adimlar.push_back({19, 140});
  for (int i = 0; i < 6; ++i) adimlar.push_back({-19, i == 3 ? 77 : -1});
  adimlar.push_back({57, -1});

  const auto cakisan = ozeti_cakisan_parcalar();
  ASSERT_NE(cakisan.first, cakisan.second);
  ASSERT_EQ(satir_ozeti(cakisan.first), satir_ozeti(cakisan.second));
  Tuval izleyici;
  PlanZamani t = t0;
  uint32_t ust = 400;
  std::vector<uint32_t> onceki = ekran_kur(ust, -1, 0);
  kare(onceki, G, H, t);
  auto ilk = guncelleme(1 << 26, t);
  ASSERT_TRUE(ilk);
  ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, telden_gecir(*ilk)).tamam());
  plan.guncellemeyi_onayla(son_numara());
  std::size_t kopyali = 0;
  for (std::size_t n = 0; n < adimlar.size(); ++n) {
    SCOPED_TRACE(n);
    ust = static_cast<uint32_t>(static_cast<int>(ust) + adimlar[n].kayma);
    std::vector<uint32_t> ekran = ekran_kur(ust, adimlar[n].degisen_satir, static_cast<uint32_t>(n) * 17);
    // 5. adımda ekran satırı 200'ün [128, 192) parçası A; 6. adımda (19 satır kayma) bir üstteki
    // yerinde A değil, özeti aynı B: pencerenin ortasında, kopyanın bütünüyle kapladığı karoda.
    if (n == 5 || n == 6) {
      const auto& parca = n == 5 ? cakisan.first : cakisan.second;
      std::copy(parca.begin(), parca.end(), ekran.begin() + static_cast<std::ptrdiff_t>(std::size_t{n == 5 ? 200u : 181u} * G + 128));
    }
    Kare k;
    k.veri = ornek::bgra(ekran);
    k.genislik = G;
    k.yukseklik = H;
    k.surum = n + 2;
    k.degisen_tam = false;
    k.degisen = {{px, py, pw, ph}, {0, H - 10, G, 6}};  // X'in bildireceği gibi: pencere ve imleç şeridi
    t += 50ms;
    plan.kare_isle(k, t);
    auto g = guncelleme(1 << 26, t);
    ASSERT_TRUE(g);
    if (!g->kopyalar.empty()) ++kopyali;
    if (n == 6) {
      // Çakışan satır kopyanın içinde kaldı; karosu yine de gider.
      EXPECT_TRUE(std::any_of(g->kopyalar.begin(), g->kopyalar.end(), [](const Kopya& kp) {
        return kp.hedef_y <= 128 && kp.hedef_y + kp.yukseklik >= 192 && kp.hedef_x <= 128 &&
               kp.hedef_x + kp.genislik >= 192;
      }));
      const bool gitti = std::any_of(g->karolar.begin(), g->karolar.end(),
                                     [](const Karo& kr) { return kr.sutun == 2 && kr.satir == 181 / 64; });
      EXPECT_TRUE(gitti);
    }
    ASSERT_TRUE(karo_guncellemesini_uygula(izleyici, telden_gecir(*g)).tamam());
    plan.guncellemeyi_onayla(son_numara());
    ASSERT_EQ(izleyici.pikseller, ekran);
    ASSERT_EQ(izleyici, plan.tuval());
    EXPECT_FALSE(guncelleme(1 << 26, t)) << "kayıpsız karolar bir kez gider";
    onceki = ekran;
  }
  EXPECT_GE(kopyali, adimlar.size() - 2);
}

// Tekrar sözlüğü büyürken (yeniden yerleşim) ve alt bitleri aynı anahtarların yoklama zincirlerinde
// (tablonun sonundan başına dönen) her kaydı tutar, yazılan anahtarın konumunu değiştirir, boşaltılınca
// hiçbirini bulmaz; sonuç std::unordered_map'in verdiğiyle aynıdır.
TEST(TekrarSozlugu, BuyurkenVeCakisanAnahtarlardaSozlukGibiDavranir) {
  TekrarSozlugu s;
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> beklenen;
  std::mt19937_64 rastgele(7);
  auto yaz = [&](uint64_t a, uint32_t x, uint32_t y) {
    s.yaz(a, {x, y});
    beklenen[a] = {x, y};
  };
  auto hepsi_ayni = [&] {
    ASSERT_EQ(s.size(), beklenen.size());
    for (const auto& [a, k] : beklenen) {
      const TekrarSozlugu::Konum* b = s.bul(a);
      ASSERT_NE(b, nullptr) << a;
      ASSERT_EQ(b->x, k.first) << a;
      ASSERT_EQ(b->y, k.second) << a;
    }
  };
  EXPECT_EQ(s.bul(0), nullptr);
  // Alt 16 biti aynı anahtarlar (ilk yuvaları aynı) ve tablonun son yuvasına düşenler.
  for (uint32_t i = 0; i < 300; ++i) yaz((uint64_t{i} << 32) | 0xFFFFu, i, i + 1);
  for (uint32_t i = 0; i < 300; ++i) yaz((uint64_t{i} << 40) | 0xFFFu, i + 2, i);
  yaz(0, 5, 6);
  hepsi_ayni();
  // Birkaç kez büyüyen tablo; anahtarların bir kısmı yeniden yazılır.
  std::vector<uint64_t> anahtarlar;
  for (uint32_t i = 0; i < 40000; ++i) {
    anahtarlar.push_back(rastgele());
    yaz(anahtarlar.back(), i, i * 3);
  }
  for (uint32_t i = 0; i < 40000; i += 7) yaz(anahtarlar[i], i + 11, 4);
  hepsi_ayni();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t a = rastgele();
    if (!beklenen.contains(a)) {
      EXPECT_EQ(s.bul(a), nullptr);
    }
  }
  s.clear();
  EXPECT_EQ(s.size(), 0u);
  for (uint64_t a : anahtarlar) ASSERT_EQ(s.bul(a), nullptr);
  EXPECT_EQ(s.bul(0xFFFFu), nullptr);
  beklenen.clear();
  yaz(anahtarlar[3], 1, 2);
  hepsi_ayni();
}

}  // namespace
}  // namespace kestrova

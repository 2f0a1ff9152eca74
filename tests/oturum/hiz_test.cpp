/*
 * Checks a video sender's rate control by feeding it hand-made delay samples and comparing the
 * resulting state. A sample passed to kuyruk_gecikmesi_olc becomes a congested or calm decision,
 * and runs of decisions lower or raise the ceiling tavan. The session tests put parts in flight,
 * then acknowledge, lose or time them out, which feeds the same controller. The ceiling in turn
 * selects frame rate, scale and byte budgets. Time points are passed in as arguments, so no test
 * sleeps.
 */
#include "cekirdek/oturum/hiz.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(HizDenetleyici, BaslangicTavani) {
  // The results fit a quarter of the upper limit held between the lower limit and 1500: 8000 gives
  // 2000, cut to 1500; 2000 gives 500; 400 gives 100, raised to 120.
  EXPECT_EQ(hiz_denetleyici_kur(120, 8000).tavan, 1500u);
  EXPECT_EQ(hiz_denetleyici_kur(120, 2000).tavan, 500u);
  EXPECT_EQ(hiz_denetleyici_kur(120, 400).tavan, 120u);
  // An upper limit below the lower one ends the process, so callers must pass them in order.
  EXPECT_DEATH(hiz_denetleyici_kur(120, 100), "min > max. min = 120, max = 100");
}

TEST(HizDenetleyici, IlkRttKisaysaTavanYukselir) {
  struct Durum { std::uint32_t ust; Sure rtt; std::uint32_t beklenen; };
  // 40 ms is already too slow for the raise. The last row goes from 500 to 2000, so the raise is
  // not a doubling: it aims at 3000 and stops at the upper limit.
  for (const Durum& d : std::vector<Durum>{{8000, 39ms, 3000}, {8000, 40ms, 1500}, {2000, 10ms, 2000}}) {
    auto h = hiz_denetleyici_kur(120, d.ust);
    ilk_rtt_ver(h, d.rtt);
    EXPECT_EQ(h.tavan, d.beklenen) << d.ust << " " << d.rtt.count();
    EXPECT_EQ(h.en_az_rtt, d.rtt);
  }
}

// Üç tıkalı örnek tavanı indirir; altı sakin örnek artırır.
HizDenetleyici tavanli(std::uint32_t tavan, std::uint32_t alt = 120, std::uint32_t ust = 8000) {
  // Fields are set directly, so the ceiling is exactly the given value and the first-RTT raise
  // does not run.
  auto h = hiz_denetleyici_kur(alt, ust);
  h.tavan = tavan;
  h.en_az_rtt = 20ms;
  return h;
}
// Zero bytes means no serialization time is subtracted, so the whole delay counts as queueing.
void tikali_ornek(HizDenetleyici& h) { kuyruk_gecikmesi_olc(h, 0, 1s, 20ms); }
void sakin_ornek(HizDenetleyici& h) { kuyruk_gecikmesi_olc(h, 0, 0ms, 20ms); }

TEST(HizDenetleyici, AzalmaVeArtisTablosu) {
  struct Durum { std::uint32_t once, sonra; bool azalma; };
  // A decrease fits a factor of 0.8 with a floor at 120. An increase fits 1.08 plus 1: 1500 gives
  // 1620 + 1 = 1621, and 7500 would give 8101 but stops at 8000.
  for (const Durum& d : std::vector<Durum>{{1500, 1200, true}, {150, 120, true}, {120, 120, true},
                                           {1500, 1621, false}, {3000, 3241, false},
                                           {7407, 8000, false}, {7500, 8000, false}}) {
    auto h = tavanli(d.once);
    if (d.azalma) {
      // İlk sakin örnek pencere en küçüğünü 0'a kurar, sonra üç tıkalı.
      sakin_ornek(h);
      for (int i = 0; i < 3; ++i) tikali_ornek(h);
    } else {
      for (int i = 0; i < 6; ++i) sakin_ornek(h);
    }
    EXPECT_EQ(h.tavan, d.sonra) << d.once;
  }
}

TEST(HizDenetleyici, AltinciSakinOrnekArtirirAradakiTikaliSayaciSifirlar) {
  auto h = tavanli(1500);
  for (int i = 0; i < 5; ++i) sakin_ornek(h);
  EXPECT_EQ(h.tavan, 1500u);
  // One congested decision is too few to lower the ceiling, but it restarts the calm run, so five
  // more calm samples still change nothing.
  tikali_ornek(h);
  EXPECT_EQ(h.iyi_seri, 0u);
  for (int i = 0; i < 5; ++i) sakin_ornek(h);
  EXPECT_EQ(h.tavan, 1500u);
  sakin_ornek(h);
  EXPECT_EQ(h.tavan, 1621u);
}

TEST(HizDenetleyici, SonAltiKarardaUcTikaliIndirirVeKararlariBosaltir) {
  auto h = tavanli(1500);
  sakin_ornek(h);  // pencere en küçüğü 0
  // Drops the calm decision but keeps the window minimum, so the six decisions below are the only
  // ones counted.
  h.son_durumlar.clear();
  tikali_ornek(h);
  sakin_ornek(h);
  tikali_ornek(h);
  sakin_ornek(h);
  sakin_ornek(h);
  EXPECT_EQ(h.tavan, 1500u);
  // Third congested decision among the last six, though not consecutive. Emptying the list
  // afterwards keeps the same samples from causing a second decrease.
  tikali_ornek(h);
  EXPECT_EQ(h.tavan, 1200u);
  EXPECT_TRUE(h.son_durumlar.empty());
}

TEST(HizDenetleyici, TikaniklikSinirlariKatidir) {
  // en_az_rtt 20 ms, pencere en küçüğü 5 ms: taban 5 ms.
  auto karar = [](Sure q, Sure rtt) {
    auto h = tavanli(1500);
    h.en_az_gecikme = 5ms;
    kuyruk_gecikmesi_olc(h, 0, q, rtt);
    return h.son_durumlar.back();
  };
  // Either signal alone is enough, each with a 150 ms margin that must be exceeded: 5 + 150 = 155
  // for delay, 20 + 150 = 170 for RTT.
  EXPECT_FALSE(karar(155ms, 20ms));
  EXPECT_TRUE(karar(156ms, 20ms));
  EXPECT_FALSE(karar(5ms, 170ms));
  EXPECT_TRUE(karar(5ms, 171ms));
}

TEST(HizDenetleyici, SerilestirmeVeKayipEsigi) {
  // 30000 bytes are 240000 bits, which take 160 ms at 1500 kbit/s.
  EXPECT_EQ(serilestirme_suresi(30000, 1500), 160ms);
  EXPECT_EQ(serilestirme_suresi(1000, 0), 8s);  // tavan 0: 1 kbit/s
  auto h = tavanli(1500);
  h.en_az_gecikme = 0ms;
  // Serialization time is taken off first: 200 - 160 = 40 ms of queueing.
  kuyruk_gecikmesi_olc(h, 30000, 200ms, 20ms);
  EXPECT_EQ(h.en_az_gecikme, 0ms);  // 40 ms daha küçük değil
  auto h2 = tavanli(1500);
  kuyruk_gecikmesi_olc(h2, 30000, 200ms, 20ms);
  EXPECT_EQ(h2.en_az_gecikme, 40ms);
  // Fits six RTTs with a floor of one second: 300 ms is raised to 1 s, while 1200 ms stands.
  EXPECT_EQ(kayip_esigi(50ms), 1s);
  EXPECT_EQ(kayip_esigi(200ms), 1200ms);
}

TEST(HizDenetleyici, PencereEnKucuguEnGec201OrnekteYenilenir) {
  auto h = tavanli(1500);
  kuyruk_gecikmesi_olc(h, 0, 10ms, 20ms);
  EXPECT_EQ(h.en_az_gecikme, 10ms);
  for (int i = 0; i < 200; ++i) kuyruk_gecikmesi_olc(h, 0, 30ms, 20ms);
  EXPECT_EQ(h.pencere_sayaci, 200u);
  EXPECT_EQ(h.en_az_gecikme, 10ms);
  // Only this sample lets the minimum rise; until then a larger delay just advances the counter.
  kuyruk_gecikmesi_olc(h, 0, 30ms, 20ms);
  EXPECT_EQ(h.en_az_gecikme, 30ms);
  EXPECT_EQ(h.pencere_sayaci, 0u);
}

TEST(OturumVideoDurumu, YanitlarKaydiBulurVeKaroYanitlariniToplar) {
  auto d = OturumVideoDurumu::kur(UST_HIZ, 20ms, true);
  // The 20 ms RTT given at setup already triggers the first-RTT raise.
  EXPECT_EQ(d.denetleyici.tavan, 3000u);
  EXPECT_TRUE(d.anahtar_iste);
  const auto t0 = TekduzeAn{} + 1h;
  d.yoldakiler.push_back({t0, 1, 1000});
  d.yoldakiler.push_back({t0, KARO_BITI | 2, 2000});
  EXPECT_EQ(d.yoldaki_bayt(), 3000u);

  kare_alindi_isle(d, 1, 25ms, t0 + 30ms);
  EXPECT_EQ(d.rtt, 25ms);
  EXPECT_EQ(d.yoldakiler.size(), 1u);
  EXPECT_EQ(d.denetleyici.son_durumlar.size(), 1u);

  // Zaten bırakılmış bir karo numarası: örnek yok, ama karo yanıtı var.
  kare_alindi_isle(d, KARO_BITI | 7, 25ms, t0);
  EXPECT_EQ(d.denetleyici.son_durumlar.size(), 1u);

  // A loss removes the part, adds a decision and reports the tile as false, where an
  // acknowledgement reports true.
  kare_kayip_isle(d, KARO_BITI | 2);
  EXPECT_TRUE(d.yoldakiler.empty());
  EXPECT_EQ(d.denetleyici.son_durumlar.size(), 2u);
  ASSERT_EQ(d.karo_yanitlari.size(), 2u);
  EXPECT_EQ(d.karo_yanitlari[0], std::make_pair(KARO_BITI | 7u, true));
  EXPECT_EQ(d.karo_yanitlari[1], std::make_pair(KARO_BITI | 2u, false));

  // Karo kipi kapalıysa karo yanıtı toplanmaz; H.264 numaraları hiç toplanmaz.
  auto h = OturumVideoDurumu::kur(UST_HIZ, 50ms, false);
  kare_alindi_isle(h, KARO_BITI | 3, 50ms, t0);
  kare_alindi_isle(d, 9, 25ms, t0);
  EXPECT_TRUE(h.karo_yanitlari.empty());
  EXPECT_EQ(d.karo_yanitlari.size(), 2u);

  h.yoldakiler.push_back({t0, 4, 10});
  auto birakilan = en_eskiyi_birak(h);
  // Stops the test here on an empty result, before it is dereferenced.
  ASSERT_TRUE(birakilan);
  EXPECT_EQ(birakilan->sira, 4u);
  EXPECT_FALSE(en_eskiyi_birak(h));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(Merdiven, KareHiziVeOlcekSinirlari) {
  struct Durum { std::uint32_t tavan; int fps; float olcek; };
  // Each threshold belongs to the higher step: fps changes at 150 and 400, scale at 250 and 700.
  // The scales are exact in binary, so plain equality works.
  for (const Durum& d : std::vector<Durum>{{149, 12, 0.5f}, {150, 20, 0.5f}, {249, 20, 0.5f},
                                           {250, 20, 0.75f}, {399, 20, 0.75f}, {400, 30, 0.75f},
                                           {699, 30, 0.75f}, {700, 30, 1.0f}}) {
    const Hedef h = hedef_sec(d.tavan);
    EXPECT_EQ(h.fps, d.fps) << d.tavan;
    EXPECT_EQ(h.olcek, d.olcek) << d.tavan;
  }
  // Whole milliseconds, rounded down: 1000 / 12 gives 83.
  EXPECT_EQ(kare_araligi(hedef_sec(149)), 83ms);
  EXPECT_EQ(kare_araligi(hedef_sec(1500)), 33ms);
  // 3000 kbit/s is 375000 bytes per second, and 33 ms of that is 12375. At 1500 the share is about
  // 6187, so the 8192 minimum applies.
  EXPECT_EQ(karo_butcesi(hedef_sec(3000)), 12375u);
  EXPECT_EQ(karo_butcesi(hedef_sec(1500)), 8192u);
}

TEST(Merdiven, IzBicimleri) {
  EXPECT_EQ(hedef_metni(hedef_sec(1500)), "Hedef { kbit: 1500, fps: 30, olcek: 1.0 }");
  EXPECT_EQ(hedef_metni(hedef_sec(300)), "Hedef { kbit: 300, fps: 20, olcek: 0.75 }");
  // The largest unit that gives at least 1 is used, and trailing zeros are dropped.
  EXPECT_EQ(sure_metni(12500us), "12.5ms");
  EXPECT_EQ(sure_metni(1s), "1s");
  EXPECT_EQ(sure_metni(1234567891ns), "1.234567891s");
  EXPECT_EQ(sure_metni(1500ns), "1.5\u00b5s");
  EXPECT_EQ(sure_metni(0ns), "0ns");
  EXPECT_EQ(sure_metni(40ms), "40ms");
}

TEST(Pencere, BirGidisDonusunBaytlari) {
  auto d = OturumVideoDurumu::kur(UST_HIZ, 10ms, false);
  d.denetleyici.tavan = 1500;
  EXPECT_EQ(pencere_durumu(d), Pencere::Bos);
  d.yoldakiler.push_back({TekduzeAn{}, 1, 5000});
  // The 10 ms RTT is counted as 20 ms, so the 5000 bytes in flight exceed the budget.
  EXPECT_EQ(pencere_durumu(d), Pencere::Dolu);  // bütçe 0.02 × 1500 × 125 = 3750
  d.rtt = 40ms;
  EXPECT_EQ(pencere_durumu(d), Pencere::Acik);  // bütçe 7500
}

TEST(Pencere, GecikenParcalarBirakilir) {
  auto d = OturumVideoDurumu::kur(UST_HIZ, 50ms, false);
  d.denetleyici.tavan = 1500;
  const TekduzeAn t0 = TekduzeAn{} + 1h;
  d.yoldakiler.push_back({t0, 1, 30000});        // 1 s + 160 ms sonra bırakılır
  d.yoldakiler.push_back({t0 + 500ms, 2, 0});
  // At exactly 1160 ms the part still stays; the limit must be passed.
  EXPECT_TRUE(gecikenleri_birak(d, t0 + 1160ms).empty());
  auto b = gecikenleri_birak(d, t0 + 1161ms);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].sira, 1u);
  EXPECT_EQ(d.denetleyici.son_durumlar.size(), 1u);
  // The second part has no bytes and, at 1.5 s old, is past the one second threshold.
  EXPECT_EQ(gecikenleri_birak(d, t0 + 2s).size(), 1u);
  EXPECT_TRUE(d.yoldakiler.empty());
}

TEST(GecisSayaci, KosulBozulunccaBastanSayar) {
  GecisSayaci s;
  const TekduzeAn t0 = TekduzeAn{} + 1h;
  EXPECT_FALSE(s.guncelle(true, 5s, t0));
  EXPECT_FALSE(s.guncelle(true, 5s, t0 + 4900ms));
  EXPECT_FALSE(s.guncelle(false, 5s, t0 + 4950ms));
  // The false call cleared the start time, so the five seconds run from here: 9999 ms is one
  // short, and 10 s is accepted because the limit is inclusive.
  EXPECT_FALSE(s.guncelle(true, 5s, t0 + 5s));
  EXPECT_FALSE(s.guncelle(true, 5s, t0 + 9999ms));
  EXPECT_TRUE(s.guncelle(true, 5s, t0 + 10s));
}

}  // namespace
}  // namespace kestrova

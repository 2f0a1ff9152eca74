// Bağlan sayfasının pencere açmadan sınanan kuralları: ölçüler, kopyalama metni ve süresi,
// kartlar bölümünün seçimi, öneri listesinin kuruluşu ve kesimi, klavye sınırları, başlık vurgusu,
// oturum satırları ve şeritlerin seçimi.
#include "kestrova/sayfalar/baglan_modeli.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "kestrova/arayuz/acilis.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

// The heights sit on both sides of each limit: the bottom strip grows from 150 to 178 at 560, and
// the top gap from 22 to 40 at 600. The two limits are independent, so 599 has the tall strip with
// the small gap.
TEST(BaglanOlculeri, SayfaninYuksekligiVeGenisligi) {
  const struct {
    float h, alt, ust;
  } yukseklikler[] = {{550, 150, 22}, {559, 150, 22}, {560, 178, 22}, {580, 178, 22}, {599, 178, 22}, {600, 178, 40}, {620, 178, 40}};
  for (const auto& d : yukseklikler) {
    EXPECT_EQ(alt_serit_yuksekligi(d.h), d.alt) << d.h;
    EXPECT_EQ(ust_bosluk(d.h), d.ust) << d.h;
  }
  const struct {
    // The expected card width is 45% of the page up to 390: 700 gives 315, while 1000 would give
    // 450 and stops at 390. The column is the page less 72, held between 420 and 760: 700 gives
    // 628, 300 gives 420 rather than 228.
    float w, kart, sutun;
  } genislikler[] = {{700, 315, 628}, {1000, 390, 760}, {1400, 390, 760}, {600, 270, 528}, {300, 135, 420}};
  for (const auto& d : genislikler) {
    EXPECT_FLOAT_EQ(numara_karti_genisligi(d.w), d.kart) << d.w;
    EXPECT_FLOAT_EQ(orta_sutun_genisligi(d.w), d.sutun) << d.w;
  }
  // Dört kart her zaman bir satıra sığar: 3 × 12 aralık.
  EXPECT_EQ(kart_olcusu(436, 60), (std::pair<float, float>{100, 84}));
  // Three gaps of 12 take 36, so (636 − 36) / 4 = 150 per card; the second argument changes only
  // the height.
  EXPECT_EQ(kart_olcusu(636, 100), (std::pair<float, float>{150, 98}));
  EXPECT_EQ(kart_olcusu(636, 200), (std::pair<float, float>{150, 112}));
}

// The notice lasts 1.5 seconds with the end excluded: one nanosecond earlier it still shows, at
// exactly 1500 ms it is gone. A time before the copy counts as just copied.
TEST(BaglanOlculeri, KopyalandiSuresi) {
  const auto t0 = std::chrono::steady_clock::time_point(100s);
  const std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> son{{"baglanti", t0}};
  const struct {
    std::chrono::nanoseconds gecen;
    bool kopyalandi;
  } tablo[] = {{0ns, true}, {1s + 499'999'999ns, true}, {1500ms, false}, {3s, false}, {-5s, true}};
  for (const auto& d : tablo) {
    EXPECT_EQ(kopyalandi_mi(son, "baglanti", t0 + d.gecen), d.kopyalandi) << d.gecen.count();
  }
  // The notice belongs to the key that was copied, so another key shows nothing even at the same
  // instant.
  EXPECT_FALSE(kopyalandi_mi(son, "baska", t0));
  EXPECT_FALSE(kopyalandi_mi(std::nullopt, "baglanti", t0));
}

// Fixes which texts get a direct connection row. Nine digits pass with or without separators, as
// do IP addresses, host names with a dot and `ad@firma`. Short numbers, underscores, bracketed
// IPv6, names with spaces and non-ASCII letters do not.
TEST(BaglanHedefi, DogrudanSatir) {
  const struct {
    const char* q;
    bool dogrudan;
  } tablo[] = {{"987-654-321", true}, {"987 654 321", true}, {"987654321", true}, {"10.1.2.3", true},
               {"::1", true},         {"fe80::1", true},     {"pc-1.lan", true},  {"ad@firma", true},
               {"192.168.1.20:7070", true}, {"sunucu.yerel-ag", true},
               {"12 34", false},      {"pc_1.lan", false},   {"[::1]", false},    {"[fe80::1]:7070", false},
               {"sunucu lan", false}, {"müşteri.pc", false}, {"12345", false},    {"", false}};
  for (const auto& d : tablo) EXPECT_EQ(dogrudan_hedef_mi(d.q), d.dogrudan) << d.q;
}

// The selection stops at both ends and does not wrap around: from 4 of 5, down stays at 4. An
// empty list gives 0, a case where an unsigned length minus one would wrap to a huge index.
TEST(BaglanHedefi, OkSinirlari) {
  const struct {
    std::size_t secili, uzunluk;
    int yon;
    std::size_t sonuc;
  } tablo[] = {{0, 5, -1, 0}, {0, 5, +1, 1}, {4, 5, +1, 4}, {3, 5, -1, 2}, {0, 1, +1, 0}, {0, 0, +1, 0}};
  for (const auto& d : tablo) EXPECT_EQ(secimi_kaydir(d.secili, d.uzunluk, d.yon), d.sonuc) << d.secili << d.yon;
}

TEST(BaglanHedefi, BaslikVurgusu) {
  using A = std::optional<std::pair<std::size_t, std::size_t>>;
  // "IŞIK": I bir, Ş iki bayt; "ış" ilk iki harfi vurgular.
  EXPECT_EQ(vurgu_araligi("IŞIK", "ış"), (A{{0, 3}}));
  // The result is a start and a length in bytes of the original title, not of its lowercase form:
  // "İ" takes two bytes in UTF-8, so one typed letter highlights two.
  EXPECT_EQ(vurgu_araligi("İzmir", "i"), (A{{0, 2}}));
  // The second number is a length, not an end: "KASA" starts at byte 4 and is 4 bytes long.
  EXPECT_EQ(vurgu_araligi("KDK-KASA-01", "kasa"), (A{{4, 4}}));
  EXPECT_EQ(vurgu_araligi("Ofis", "yok"), A{});
  EXPECT_EQ(vurgu_araligi("Ofis", ""), A{});
}

// Percentages are cut, not rounded, and stop at 100. A zero size gives 0 while nothing has arrived
// and 100 once something has. The rows near UINT64_MAX require that multiplying by 100 does not
// overflow 64 bits.
TEST(BaglanSeritleri, YuzdeVeBoyut) {
  const struct {
    std::uint64_t inen, boyut, yuzde;
  } tablo[] = {{999, 1000, 99}, {1000, 1000, 100}, {2000, 1000, 100}, {0, 1000, 0}, {0, 0, 0}, {1, 0, 100},
               {UINT64_MAX, UINT64_MAX - 1, 100}, {UINT64_MAX / 2, UINT64_MAX, 49}};
  for (const auto& d : tablo) EXPECT_EQ(indirme_yuzdesi(d.inen, d.boyut), d.yuzde) << d.inen << "/" << d.boyut;

  GuncellemeDurumu g;
  g.tur = GuncellemeDurumu::Tur::SurumVar;
  g.surum = Surum{};
  g.surum->surum = "0.2.0";
  // Sizes are cut to whole units of 1048576 bytes: 5767168 is 5.5 of them and reads "5 MB", and
  // one byte short of the first reads "0 MB".
  for (auto [boyut, mb] : {std::pair<std::uint64_t, const char*>{1048575, "0 MB"}, {5767168, "5 MB"}, {1048576, "1 MB"}}) {
    g.surum->boyut = boyut;
    const auto s = guncelleme_seridi(false, g);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->baslik, "Yeni sürüm hazır: 0.2.0");
    EXPECT_TRUE(s->metin.starts_with(std::string(mb) + " · imzalı")) << s->metin;
  }
  // Release notes, when present, replace the size text entirely.
  g.surum->notlar = "Daha hızlı ekran";
  EXPECT_EQ(guncelleme_seridi(false, g)->metin, "Daha hızlı ekran");
}

TEST(BaglanSeritleri, HangiSerit) {
  using T = GuncellemeDurumu::Tur;
  // With no update state, the first argument alone decides whether there is a strip.
  GuncellemeDurumu yok;
  EXPECT_FALSE(guncelleme_seridi(false, yok));
  const auto yeni = guncelleme_seridi(true, yok);
  ASSERT_TRUE(yeni);
  EXPECT_EQ(yeni->baslik, "Bu dosya kurulu Kestrova'dan daha yeni");
  EXPECT_EQ(yeni->metin, "Kurulu sürümü bununla güncelleyin (0.1.0 (1794833193)); yönetici izni istenir.");
  EXPECT_EQ(yeni->denetim, SeritDenetimi::Guncelle);
  // Eski kurulu dosya varken indirme sürüyorsa yalnız indirme şeridi.
  GuncellemeDurumu iniyor{T::Iniyor, Surum{}, std::make_shared<std::atomic<std::uint64_t>>(999), {}};
  // With 999 of 1000 bytes the title must read 99, because the percentage is cut.
  iniyor.surum->boyut = 1000;
  const auto i = guncelleme_seridi(true, iniyor);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->baslik, "Yeni sürüm indiriliyor · %99");
  EXPECT_EQ(i->denetim, SeritDenetimi::Cark);
  // A failure without a version has nothing to fetch again, so the strip has no button; once a
  // version is set below, the same failure offers a retry.
  GuncellemeDurumu hata{T::GuncellemeHatasi, std::nullopt, nullptr, "imza tutmadı"};
  EXPECT_EQ(guncelleme_seridi(false, hata)->denetim, SeritDenetimi::Yok);
  EXPECT_EQ(guncelleme_seridi(false, hata)->metin, "imza tutmadı");
  EXPECT_EQ(guncelleme_seridi(false, hata)->ton, SeritTonu::Kirmizi);
  hata.surum = Surum{};
  EXPECT_EQ(guncelleme_seridi(false, hata)->denetim, SeritDenetimi::YenidenDene);

  const struct {
    std::optional<std::string> ornek;
    // Without an example name, the strip shows only when neither the service nor the mark is set.
    // With one, the name decides: "kurulum" and "bos-kur" show it although the service is present,
    // "defter" does not, and neither does "kur\xff", which is not valid UTF-8.
    bool hizmet, isaret, gorunur;
  } kurulum[] = {{std::nullopt, false, false, true},  {std::nullopt, true, false, false},
                 {std::nullopt, false, true, false},  {std::string("kurulum"), true, true, true},
                 {std::string("bos-kur"), true, false, true}, {std::string("defter"), true, false, false},
                 {std::string("kur\xff"), true, false, false}};
  for (const auto& d : kurulum) {
    EXPECT_EQ(kurulum_seridi_gorunur(d.ornek, d.hizmet, d.isaret), d.gorunur) << d.ornek.value_or("-") << d.hizmet << d.isaret;
  }
}

TEST(BaglanSeritleri, TonunDolgusuVeKenari) {
  // Önçarpımlı kanallar × k + 0,5, kesilir: %10'da (5, 8, 24, 26), %45'te (21, 38, 106, 115);
  // düz saydamlıkla yazılınca bunlar aşağıdaki renklerdir.
  const RenkRgba ton{0x2F, 0x54, 0xEB, 255};
  // Dividing the rounded channels by the alpha again shifts the colour: 5 × 255 / 26 is about 49,
  // so red becomes 0x31 instead of 0x2F. The expected value therefore differs from the tone
  // itself.
  EXPECT_EQ(serit_dolgusu(ton), (RenkRgba{0x31, 0x4E, 0xEB, 26}));
  // At the higher alpha the rounding loss disappears: 21 × 255 / 115 is about 46.6, which rounds
  // back to 47, or 0x2F.
  EXPECT_EQ(serit_kenari(ton), (RenkRgba{0x2F, 0x54, 0xEB, 115}));
}

// Uygulama durumundan kurulan kararlar.
class BaglanDurumu : public ::testing::Test {
 protected:
  // Clears the host, the number and the lists after setup, so that each test starts empty and a
  // result comes only from what that test adds. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    u_->host_durumu.reset();
    u_->kendi_numarasi.reset();
    u_->son_baglantilar.clear();
    u_->yerel_bilgisayarlar.clear();
    u_->cihaz_kaydi.reset();
  }
  // Replaces the whole address book view with one branch, "s1". `kayit` gives its records the same
  // branch id, which is how a card gets "Kadıköy" as its context.
  void defter(std::vector<KayitGorunumu> kayitlar, bool acik = true) {
    DefterGorunumu g;
    g.subeler = {SubeGorunumu{"s1", "Kadıköy", std::nullopt, 0}};
    g.kayitlar = std::move(kayitlar);
    g.kasa_var = true;
    g.kasa_acik = acik;
    u_->defter_gorunumu = std::move(g);
  }
  static KayitGorunumu kayit(std::string id, std::string ad, std::string adres, KayitTuru tur = KayitTuru::Kestrova) {
    KayitGorunumu k;
    k.id = std::move(id);
    k.sube_id = "s1";
    k.icerik.ad = std::move(ad);
    k.icerik.adres = std::move(adres);
    k.icerik.tur = tur;
    return k;
  }
  // Every entry gets the same time, 1000, so the tests rely on the order of the list and not on
  // differing times.
  static SonBaglanti son(std::string hedef, std::string ad, KayitTuru tur = KayitTuru::Kestrova) {
    return SonBaglanti{std::move(hedef), std::move(ad), std::nullopt, 1000, tur};
  }
  kestrova::test::VeriOrtami veri_;
  // Declared after `veri_`, so it is destroyed first, while the data environment still exists.
  std::unique_ptr<Uygulama> u_;
};

// The text grows with what is known: no number gives no text at all, a number alone gives one
// line, and the password line appears only once a password has been written.
TEST_F(BaglanDurumu, KopyalamaMetni) {
  EXPECT_EQ(kopyalama_metni(*u_), std::nullopt);
  u_->kendi_numarasi = 123456789;
  EXPECT_EQ(kopyalama_metni(*u_), "ID: 123 456 789");
  u_->host_durumu = HostDurumu{};
  EXPECT_EQ(kopyalama_metni(*u_), "ID: 123 456 789");  // şifre henüz yok
  u_->host_durumu->gecici->yaz("k7m2qx");
  EXPECT_EQ(kopyalama_metni(*u_), "ID: 123 456 789\nŞifre: k7m2qx");
}

// Only one section is shown at a time, tried in this order: favourites, recent connections,
// computers on this network. The test removes the sources one after another and expects the next
// one to take over, and no section when all are empty.
TEST_F(BaglanDurumu, TekBolum) {
  defter({kayit("k1", "Kasa 1", "111111111"), kayit("k2", "Kasa 2", "222222222"), kayit("k3", "Kasa 3", "333333333"),
          kayit("k4", "Kasa 4", "444444444"), kayit("k5", "Kasa 5", "555555555"), kayit("k6", "Ofis", "10.0.0.9", KayitTuru::Rdp)});
  // Deliberately out of book order: the cards must come out as k1, k3, k6.
  u_->sik_kullanilanlar = {"k3", "k1", "k6"};
  // Five entries, one more than the section holds, each with a nine-digit number from 900000000 to
  // 900000004.
  for (int i = 0; i < 5; ++i) u_->son_baglantilar.push_back(son(fmt::format("9000000{:02}", i), fmt::format("Son {}", i)));
  u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.4", 7070, 482915307, "MUHASEBE"},
                             YerelBilgisayar{"fe80::1", 7070, 1, "DEPO"}};
  // Üç sık kullanılan, defterdeki sırayla; yalnız o bölüm.
  auto b = baglan_bolumu(*u_, 2000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->baslik, "Sık kullanılanlar");
  ASSERT_EQ(b->kartlar.size(), 3u);
  EXPECT_EQ(b->kartlar[0].ad, "Kasa 1");
  EXPECT_EQ(b->kartlar[2].ad, "Ofis");
  EXPECT_EQ(b->kartlar[0].baglam, "Kadıköy");
  // A favourite connects through its record id rather than its address.
  EXPECT_EQ(b->kartlar[2].eylem.al<eylemler::KaydaBaglan>()->kayit_id, "k6");
  // Dörtten fazlası kesilir.
  u_->sik_kullanilanlar = {"k1", "k2", "k3", "k4", "k5"};
  EXPECT_EQ(baglan_bolumu(*u_, 2000)->kartlar.size(), 4u);
  // Kasa kilitliyken sık kullanılanlar yok: son bağlantıların ilk dördü.
  u_->defter_gorunumu->kasa_acik = false;
  b = baglan_bolumu(*u_, 2000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->baslik, "Son bağlantılar");
  ASSERT_EQ(b->kartlar.size(), 4u);
  EXPECT_EQ(b->kartlar[0].durum, 2);
  // Son bağlantı: aynı adresli, aynı türde yüklü kayıt varsa onunla; yoksa adıyla hedefe.
  u_->defter_gorunumu->kasa_acik = true;
  u_->sik_kullanilanlar.clear();
  // The first two share an address but differ in type. Only the RDP one matches record k6; the
  // second must not borrow it and connects to the address under its own name. The third has no
  // record at all.
  u_->son_baglantilar = {son("10.0.0.9", "Ofis", KayitTuru::Rdp), son("10.0.0.9", "Ofis KS"), son("777888999", "Ev")};
  b = baglan_bolumu(*u_, 2000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kartlar[0].eylem.al<eylemler::KaydaBaglan>()->kayit_id, "k6");
  ASSERT_TRUE(b->kartlar[1].eylem.al<eylemler::HedefeBaglan>());
  EXPECT_EQ(b->kartlar[1].eylem.al<eylemler::HedefeBaglan>()->ad, "Ofis KS");
  EXPECT_EQ(b->kartlar[2].eylem.al<eylemler::HedefeBaglan>()->hedef, "777888999");
  // Yalnız bu ağ: IP bağlam, gruplu numara adres ve hedef.
  u_->son_baglantilar.clear();
  b = baglan_bolumu(*u_, 2000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->baslik, "Bu ağda");
  EXPECT_EQ(b->kartlar[0].baglam, "192.168.1.4");
  EXPECT_EQ(b->kartlar[0].adres, "482 915 307");
  EXPECT_EQ(b->kartlar[0].durum, 1);
  // The card carries the number in its grouped form, both for display and as the connection
  // target.
  EXPECT_EQ(b->kartlar[0].eylem.al<eylemler::HedefeBaglan>()->hedef, "482 915 307");
  u_->yerel_bilgisayarlar.clear();
  EXPECT_FALSE(baglan_bolumu(*u_, 2000));
}

TEST_F(BaglanDurumu, OnerilerSekizdeKesilir) {
  std::vector<KayitGorunumu> k;
  // Nine matching records, so that the limit of six for records is reached.
  for (int i = 0; i < 9; ++i) k.push_back(kayit(fmt::format("k{}", i), fmt::format("pc {}", i), fmt::format("pc-{}.lan", i)));
  defter(std::move(k));
  // Only the first three recent entries are candidates. "pc-0.lan" drops out as a duplicate of a
  // record and is not replaced by "pc-z.lan".
  u_->son_baglantilar = {son("pc-0.lan", "pc 0"), son("pc-x.lan", "pc x"), son("pc-y.lan", "pc y"), son("pc-z.lan", "pc z")};
  // Also matches "pc", but 6 records and 2 recent entries already fill the eight places.
  u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.4", 7070, 482915307, "pc yerel"}};
  // "pc": 6 kayıt + ilk üç son bağlantıdan ikisi (pc-0.lan bir kaydın adresi olduğundan düşer).
  const auto o = onerileri_kur(*u_, "pc");
  ASSERT_EQ(o.size(), 8u);
  // The variant index tells the kind of row: 0 direct, 1 record, 2 recent connection, 3 local
  // computer. The checks below depend on that order of alternatives.
  EXPECT_EQ(o[0].deger.index(), 1u);  // "pc" doğrudan hedef değil
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(o[i].deger.index(), 1u) << i;
  EXPECT_EQ(std::get<SonOnerisi>(o[6].deger).baglanti.hedef, "pc-x.lan");
  EXPECT_EQ(std::get<SonOnerisi>(o[7].deger).baglanti.hedef, "pc-y.lan");

  // ".lan" doğrudan bir hedef: doğrudan satır + 6 kayıt + tek son bağlantı.
  const auto d = onerileri_kur(*u_, ".lan");
  // The direct row takes one of the eight places: 1 + 6 leaves room for a single recent
  // connection, so "pc-y.lan" is cut.
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].deger.index(), 0u);
  EXPECT_EQ(std::get<SonOnerisi>(d[7].deger).baglanti.hedef, "pc-x.lan");
}

TEST_F(BaglanDurumu, OnerilerinKurallari) {
  defter({kayit("k1", "Ofis sunucu", "10.0.0.9"), kayit("k2", "IŞIK ofis", "111222333"),
          kayit("k3", "Muhasebe", "ofis@firma")});
  // Marks the number of k2 as online, so that the ordering check can set being online against a
  // name that starts with the query.
  u_->cevrimici[111222333] = true;
  // Adres yazılanla (boşluk ve harf farkı dışında) aynıysa doğrudan satır yok, kayıt var.
  auto o = onerileri_kur(*u_, "Ofis @Firma");
  ASSERT_FALSE(o.empty());
  // The first row being a record shows that the direct row was left out, since that row would come
  // first.
  EXPECT_EQ(std::get<DefterOnerisi>(o[0].deger).kayit_id, "k3");
  // Sıra: adı sorguyla başlayanlar önce, sonra çevrimiçi olanlar, sonra ad.
  o = onerileri_kur(*u_, "ofis");
  ASSERT_GE(o.size(), 2u);
  // k1 wins although k2 is online: "Ofis sunucu" starts with the query, "IŞIK ofis" only contains
  // it.
  EXPECT_EQ(std::get<DefterOnerisi>(o[0].deger).kayit_id, "k1");
  EXPECT_EQ(std::get<DefterOnerisi>(o[1].deger).kayit_id, "k2");
  EXPECT_EQ(std::get<DefterOnerisi>(o[1].deger).cevrimici, 1);
  // Kasa kilitliyken kayıt önerilmez; son bağlantılar ve yerel ağ önerilir.
  u_->defter_gorunumu->kasa_acik = false;
  u_->son_baglantilar = {son("10.0.0.9", "Ofis")};
  u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.4", 7070, 482915307, "Ofis-PC"}};
  o = onerileri_kur(*u_, "ofis");
  // Three book records match "ofis" too, but with the vault locked only the recent and the local
  // row remain.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].deger.index(), 2u);
  EXPECT_EQ(o[1].deger.index(), 3u);
  // Yerel satır numarayla da bulunur ve gruplu numarayla bağlanır.
  o = onerileri_kur(*u_, "482 915");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(oneri_eylemi(o[0]).al<eylemler::HedefeBaglan>()->hedef, "482 915 307");
  // Doğrudan satırla aynı son bağlantı ikinci kez önerilmez.
  o = onerileri_kur(*u_, "10.0.0.9");
  // The recent entry has this very address, and k1 has it as well but is locked, so the direct row
  // stands alone.
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].deger.index(), 0u);
  EXPECT_TRUE(onerileri_kur(*u_, "").empty());
}

TEST_F(BaglanDurumu, SonBaglantiOnerisiKaydaBaglanir) {
  defter({kayit("r1", "Sunucu", "10.0.0.9", KayitTuru::Rdp)});
  u_->son_baglantilar = {son("10.0.0.9", "Sunucu", KayitTuru::Rdp), son("10.0.0.8", "Eski")};
  const auto o = onerileri_kur(*u_, "eski");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(oneri_eylemi(o[0]).al<eylemler::HedefeBaglan>()->ad, "Eski");
  u_->son_baglantilar = {son("10.0.0.9", "Sunucu", KayitTuru::Rdp)};
  // The record is renamed so that it no longer matches "sunucu" and only the recent entry is
  // suggested. Its action must still lead to r1, which is found by address and type, not by name.
  defter({kayit("r1", "Başka", "10.0.0.9", KayitTuru::Rdp)});
  const auto r = onerileri_kur(*u_, "sunucu");
  ASSERT_EQ(r.size(), 1u);
  // `oneri_eylemi` receives only the suggestion, so the matching record has to be settled when the
  // list is built.
  EXPECT_EQ(oneri_eylemi(r[0]).al<eylemler::KaydaBaglan>()->kayit_id, "r1");
}

// The other side's reported name marks the session as open. While it is empty the row shows the
// target as connecting, even though `ad` is set; once filled, it replaces the target in the text.
TEST(BaglanOturumlari, SatirMetni) {
  BaslatilanBaglanti b;
  b.hedef = "123 456 789";
  b.ad = "Ofis";  // bağlanırken verilen ad, karşı tarafın bildirdiği değil
  EXPECT_EQ(oturum_satiri_metni(b), "123 456 789 bağlanıyor…");
  b.karsi_ad = "MUHASEBE-01";
  EXPECT_EQ(oturum_satiri_metni(b), "MUHASEBE-01: oturum açık (ayrı pencerede)");
}

}  // namespace
}  // namespace kestrova::ana

// Adres defteri sayfasının çerçevesi, kilit ekranları ve ayrıntı paneli: kararları (satırlar,
// sayılar, metinler, etkinlik) doğrudan; çizimleri başsız karelerde sahte fareyle ve klavyeyle
// (tıklanan satırın eylemi, yıldızın seçimi bozmaması, Enter'la gönderme, meşgulken "Aç").
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/sayfalar/defter_modeli.hpp"
#include "kestrova/sayfalar/defter_parcalari.hpp"
#include "kestrova/sayfalar/defter_sayfasi.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

// Checks the address book page in two ways: decision functions are called directly and compared
// with expected values, and drawing functions run in headless frames with a fake mouse and
// keyboard. ornek_defter supplies the shared sample, which the DefterSayfasi fixture puts into a
// fresh Uygulama for each test. Drawing functions append Eylem values to a list; tests pick them
// out by type with eylemleri and, where the effect matters, hand them to eylemi_isle. Click
// positions are computed from ImGui's style, so a BasliksizArayuz must exist first, and a frame is
// drawn before clicking.
KayitGorunumu kayit(std::string id, std::optional<std::string> sube, KayitTuru tur, std::string ad,
                    std::string adres) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.sube_id = std::move(sube);
  k.icerik.tur = tur;
  k.icerik.ad = std::move(ad);
  k.icerik.adres = std::move(adres);
  return k;
}

// SetUp puts the first number into the online map as true and the second as false. The third is
// missing from the map and appears only in the local network list, so it tests that second source.
constexpr std::uint32_t ACIK_NUMARA = 111222333;
constexpr std::uint32_t KAPALI_NUMARA = 444555666;
constexpr std::uint32_t YEREL_NUMARA = 777888999;

// Şubeler: "Depo" (açık), kilitli (adı yok), "Kasa" (özel, anahtarı burada). Kayıtlar: Depo'da
// çevrimiçi, kapalı, 3390'da RDP, takma adlı ürün kaydı; şubesiz yerel ağdaki ve portsuz SSH;
// defterde olmayan şubede bir kayıt.
DefterGorunumu ornek_defter() {
  DefterGorunumu g;
  g.subeler = {SubeGorunumu{"s-depo", "Depo", std::nullopt, 1}, SubeGorunumu{"s-kilitli", std::nullopt, Ozel{}, 1},
               SubeGorunumu{"s-kasa", "Kasa", Ozel{}, 1}};
  // Tests reach these records by position (2 is the RDP one, 3 the alias, 5 the SSH one) and check
  // totals such as 7 and 1/4, so new records belong at the end and change the expected counts.
  g.kayitlar = {kayit("k1", "s-depo", KayitTuru::Kestrova, "DEPO-1", numara_bicimle(ACIK_NUMARA)),
                kayit("k2", "s-depo", KayitTuru::Kestrova, "DEPO-2", numara_bicimle(KAPALI_NUMARA)),
                kayit("k3", "s-depo", KayitTuru::Rdp, "SUNUCU", "10.0.0.5"),
                kayit("k4", "s-depo", KayitTuru::Kestrova, "TAKMA", "ofis@firma"),
                kayit("k5", std::nullopt, KayitTuru::Kestrova, "YEREL", numara_bicimle(YEREL_NUMARA)),
                kayit("k6", std::nullopt, KayitTuru::Ssh, "KAMERA", "admin@10.0.0.9"),
                kayit("k7", "s-yok", KayitTuru::Kestrova, "YETIM", numara_bicimle(ACIK_NUMARA))};
  g.kayitlar[2].icerik.port = 3390;
  g.etiketler = {{"Yazarkasa", Renk::Mavi}, {"Kritik", Renk::Kirmizi}, {"IK", Renk::Mor}};
  // The sample starts with an existing, open and manageable vault; tests of the lock and setup
  // cards switch these flags off one by one.
  g.kasa_var = g.kasa_acik = g.kasa_yonetebilir = true;
  return g;
}

// Gives each test its own application filled with the sample data. Tests change that state freely
// through u(), since nothing is carried over to the next one.
class DefterSayfasi : public ::testing::Test {
 protected:
  void SetUp() override {
    dis_ = std::make_shared<test::SahteDisIslemler>();
    UygulamaCevresi c;
    c.dis = dis_;
    // With network tasks off, the online map and local list set below stay as written while a test
    // runs.
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty u_.
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    u_->cihaz_kaydi = CihazKaydi{"firma", std::string("jeton")};
    u_->defter_gorunumu = ornek_defter();
    u_->cevrimici = {{ACIK_NUMARA, true}, {KAPALI_NUMARA, false}};
    u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.9", 7070, YEREL_NUMARA, "YEREL"}};
    u_->sik_kullanilanlar = {"k2", "k6"};
    u_->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  }
  Uygulama& u() { return *u_; }

  // Declared first and therefore destroyed last: the application in u_ goes away while its data
  // environment still exists.
  kestrova::test::VeriOrtami veri_;
  // Shared with the application, which lets a test read the call log of the fake services after
  // the page has used them.
  std::shared_ptr<test::SahteDisIslemler> dis_;
  std::unique_ptr<Uygulama> u_;
};

// Turkish upper case maps i to İ and ı to I, so "Bilgisayarlarım" must give both letters. The arc
// of the lock icon has nine points from left to right; index 4 is halfway and therefore the top,
// at y = 20 − 1.2 − 2.8 = 16.
TEST(DefterModeli, TurkceBuyukVeKilitKemeri) {
  const struct {
    const char* metin;
    const char* beklenen;
  } tablo[] = {{"Bilgisayarlarım", "BİLGİSAYARLARIM"}, {"Şubeler", "ŞUBELER"}, {"Görünüm", "GÖRÜNÜM"},
               {"Benimle paylaşılanlar", "BENİMLE PAYLAŞILANLAR"}};
  for (const auto& t : tablo) EXPECT_EQ(turkce_buyuk(t.metin), t.beklenen);
  const auto k = kilit_kemeri(10, 20);
  ASSERT_EQ(k.size(), 9u);
  EXPECT_NEAR(k.front().x, 10 - 2.6f, 1e-4);  // θ = π: sol uç
  EXPECT_NEAR(k[4].y, 20 - 1.2f - 2.8f, 1e-4);  // θ = 3π/2: tepe
  EXPECT_NEAR(k.back().x, 10 + 2.6f, 1e-4);
}

// Setup needs at least ten characters, a repeat that matches including letter case, and no running
// job. Length is counted in characters: "şşaaaaaaa" takes 11 bytes but has only 9 characters, so a
// byte count would wrongly let it through. Opening an existing vault only needs some text and no
// running job.
TEST(DefterModeli, KurVeAcDugmelerininEtkinligi) {
  const std::string on_s = "şşşşşşşşşş";   // 10 karakter, 20 bayt
  const std::string dokuz = "şşaaaaaaa";     // 9 karakter, 11 bayt
  const struct {
    std::string sifre, tekrar;
    bool is;
    bool beklenen;
  } tablo[] = {{on_s, on_s, false, true},           {dokuz, dokuz, false, false},
               {"abcdefghij", "abcdefghij", false, true}, {"abcdefghij", "ABCDEFGHIJ", false, false},
               {"abcdefghij", "abcdefghij", true, false}, {"", "", false, false}};
  for (const auto& t : tablo) EXPECT_EQ(kur_etkin(t.sifre, t.tekrar, t.is), t.beklenen) << t.sifre << "/" << t.tekrar;
  EXPECT_TRUE(kasa_ac_etkin("x", false));
  EXPECT_FALSE(kasa_ac_etkin("x", true));
  EXPECT_FALSE(kasa_ac_etkin("", false));
}

// The status number is 0 for off, 1 for online and 2 for unknown, and it matters only for Kestrova
// records; RDP and SSH show their type whatever the number is.
TEST(DefterModeli, DurumVeEtiketRengi) {
  const struct {
    KayitTuru tur;
    std::uint8_t durum;
    const char* metin;
    DurumRengi renk;
  } tablo[] = {{KayitTuru::Rdp, 1, "Uzak Masaüstü (RDP)", DurumRengi::Vurgu},
               {KayitTuru::Ssh, 0, "SSH", DurumRengi::Vurgu},
               {KayitTuru::Kestrova, 1, "Çevrimiçi", DurumRengi::Basari},
               {KayitTuru::Kestrova, 2, "Durum bilinmiyor", DurumRengi::Pasif},
               {KayitTuru::Kestrova, 0, "Kapalı", DurumRengi::Pasif}};
  for (const auto& t : tablo) {
    const KayitDurumu d = kayit_durumu(t.tur, t.durum);
    EXPECT_EQ(d.metin, t.metin);
    EXPECT_EQ(d.renk, t.renk);
  }
  const auto etiketler = ornek_defter().etiketler;
  const struct {
    const char* ad;
    Renk renk;
  } renkler[] = {{"yazarKASA", Renk::Mavi}, {"Kritik", Renk::Kirmizi}, {"ik", Renk::Mor},
                 {"ık", Renk::Gri},  // noktasız ı büyük I'ya ASCII kuralıyla eşit değil
                 {"Bilinmeyen", Renk::Gri}, {"Yazarkasa ", Renk::Gri}};
  // Tag names match as a whole, ignoring case for ASCII letters only: "ik" finds "IK", which
  // Turkish rules would not allow. A trailing space or an unknown name falls back to grey.
  for (const auto& r : renkler) EXPECT_EQ(etiket_rengi_bul(etiketler, r.ad), r.renk) << r.ad;
}

// The light theme uses fixed colours for the note card, while the dark title and the dark fill of
// this computer's card come from the palette and follow any change there.
TEST(DefterModeli, NotKartiVeBuBilgisayarRenkleri) {
  const Palet acik = palet_yap(false), koyu = palet_yap(true);
  EXPECT_EQ(not_renkleri(acik).dolgu, onaltilik(0xFFF8E6));
  EXPECT_EQ(not_renkleri(acik).kenar, onaltilik(0xF5E2A8));
  EXPECT_EQ(not_renkleri(acik).baslik, onaltilik(0x92600A));
  EXPECT_EQ(not_renkleri(koyu).dolgu, onaltilik(0x2A2310));
  EXPECT_EQ(not_renkleri(koyu).kenar, onaltilik(0x4A3D14));
  EXPECT_EQ(not_renkleri(koyu).baslik, koyu.uyari);
  EXPECT_EQ(bu_bilgisayar_dolgusu(acik), onaltilik(0xFFFFFF));
  EXPECT_EQ(bu_bilgisayar_dolgusu(koyu), koyu.yuzey);
}

TEST_F(DefterSayfasi, GorunumSatirlariYalnizCevrimiciDurumu1iSayar) {
  const auto s = gorunum_satirlari(u(), *u().defter_gorunumu);
  EXPECT_EQ(s[0].baslik, "Tüm bilgisayarlar");
  // All seven records count, including k7, whose branch is not in the book.
  EXPECT_EQ(s[0].sayi, "7");
  EXPECT_TRUE(s[0].secili);
  // Equals the number of ids in sik_kullanilanlar, here k2 and k6.
  EXPECT_EQ(s[1].sayi, "2");
  // k1 (harita), k5 (yerel ağ), k7 (şubesi yok ama numarası çevrimiçi); RDP, SSH, takma ad değil.
  EXPECT_EQ(s[2].baslik, "Çevrimiçi");
  EXPECT_EQ(s[2].sayi, "3");
  EXPECT_FALSE(s[2].secili);
}

// Depo shows 1/4 because only k1 of its four records is known to be online: k2 is off, k3 is RDP
// and k4 has an alias instead of a number. The orphan k7 appears under no branch, so the rows
// cover six of the seven records.
TEST_F(DefterSayfasi, SubeSatirlari) {
  u().sayfa = Sayfa::sube("s-kasa");
  const SubeListesi l = sube_listesi_modeli(u(), *u().defter_gorunumu);
  ASSERT_EQ(l.satirlar.size(), 4u);
  // An unset nokta means the row has no online state at all, as for the branch whose name is still
  // locked. Kasa keeps its lock mark although its name is readable, and Şubesiz shows a plain
  // count with the value false even though k5 is online.
  const struct {
    const char* baslik;
    const char* sayi;
    std::optional<bool> nokta;
    bool kilit, secili;
  } beklenen[] = {{"Depo", "1/4", true, false, false},
                  {"Kilitli şube", "—", std::nullopt, true, false},
                  {"Kasa", "0/0", false, true, true},
                  {"Şubesiz", "2", false, false, false}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.satirlar[i].baslik, beklenen[i].baslik);
    EXPECT_EQ(l.satirlar[i].sayi, beklenen[i].sayi);
    EXPECT_EQ(l.satirlar[i].cevrimici_var, beklenen[i].nokta);
    EXPECT_EQ(l.satirlar[i].kilit, beklenen[i].kilit);
    EXPECT_EQ(l.satirlar[i].secili, beklenen[i].secili);
  }
  // The extra parentheses are needed because the preprocessor would split the macro argument at
  // the comma inside the braces.
  EXPECT_EQ(l.satirlar[3].sayfa, (Sayfa{Sayfa::Tur::Subesiz, {}}));
  EXPECT_FALSE(l.sube_yok);

  // Şubesiz defter: yalnız "Şubesiz" ve boş ipucu; hepsi şubeliyse "Şubesiz" yok.
  DefterGorunumu g = ornek_defter();
  g.subeler.clear();
  SubeListesi bos = sube_listesi_modeli(u(), g);
  // k1 to k4 still carry the id of a removed branch and are not moved to Şubesiz. That row counts
  // records with no branch id at all, so it stays at 2.
  ASSERT_EQ(bos.satirlar.size(), 1u);
  EXPECT_EQ(bos.satirlar[0].sayi, "2");
  EXPECT_TRUE(bos.sube_yok);
  // Removes k5 and k6, the last records without a branch, after which the Şubesiz row goes away
  // too.
  std::erase_if(g.kayitlar, [](const KayitGorunumu& k) { return !k.sube_id; });
  EXPECT_TRUE(sube_listesi_modeli(u(), g).satirlar.empty());
}

TEST_F(DefterSayfasi, KendiVePaylasilanBilgisayarlar) {
  Bilgisayarlarim b;
  b.paylasabilir = false;
  // DESTEK is marked as this computer and its number is not in the online map, so its online state
  // below can only come from that mark. EV and OFIS take theirs from the map.
  b.kendi = {KendiPc{123456789, "DESTEK", true, 0, false}, KendiPc{KAPALI_NUMARA, "EV", false, 2, false},
             KendiPc{ACIK_NUMARA, "OFIS", false, 0, false}};
  b.paylasilanlar = {PaylasilanPc{"p1", 987654321, "ANNE", "Elif", "tam", true, std::nullopt},
                     PaylasilanPc{"p2", ACIK_NUMARA, "SUNUCU", "Mert", "izleme", false, std::nullopt}};
  u().bilgisayarlarim = b;
  EXPECT_TRUE(kendi_satirlari(u()).empty()) << "paylaşamayan hesapta bölüm yok";
  // The right to share hides only the user's own computers; those shared by others are listed
  // either way.
  const auto p = paylasilan_satirlari(u());
  ASSERT_EQ(p.size(), 2u);
  // The hint joins number, access level and connection rule. The part about being asked each time
  // appears only for the first entry, whose flag is true.
  EXPECT_EQ(p[0].ipucu, "987 654 321 · Tam denetim · her bağlantıda sorulur · tıklayınca şifresiz bağlanılır");
  EXPECT_FALSE(p[0].izleme);
  EXPECT_FALSE(p[0].cevrimici) << "haritada yok: kapalı";
  EXPECT_EQ(p[1].alt, "Mert paylaştı");
  EXPECT_TRUE(p[1].izleme);
  EXPECT_TRUE(p[1].cevrimici);
  EXPECT_EQ(p[1].ipucu, "111 222 333 · Yalnız izleme · tıklayınca şifresiz bağlanılır");

  u().bilgisayarlarim->paylasabilir = true;
  const auto k = kendi_satirlari(u());
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].baslik, "DESTEK (bu)");
  EXPECT_EQ(k[0].ipucu, "Bu bilgisayar");
  EXPECT_TRUE(k[0].cevrimici);
  EXPECT_EQ(k[1].baslik, "EV");
  EXPECT_EQ(k[1].sayi, "2 kişi");
  EXPECT_FALSE(k[1].cevrimici);
  EXPECT_EQ(k[1].ipucu, "444 555 666 · tıklayınca şifresiz bağlanılır");
  // A share count of 0 leaves the text empty instead of showing "0 kişi".
  EXPECT_EQ(k[2].sayi, "");
  EXPECT_TRUE(k[2].cevrimici);
}

TEST_F(DefterSayfasi, BuBilgisayarKarti) {
  // With neither host status nor a remembered number, the card shows dashes. Once kendi_numarasi
  // is set, it fills in the number while the host status is still missing, and the copied text
  // then has just the ID line.
  u().host_durumu.reset();
  u().kendi_numarasi.reset();
  BuBilgisayar b = bu_bilgisayar(u());
  EXPECT_EQ(b.numara, "— — —");
  EXPECT_FALSE(b.sifre);
  u().kendi_numarasi = 123456789;
  b = bu_bilgisayar(u());
  EXPECT_EQ(b.numara, "123 456 789");
  EXPECT_EQ(b.kopya_metni, "ID: 123 456 789");
}

TEST_F(DefterSayfasi, AyrintiSatirlariSonBaglantilarVeNot) {
  const DefterGorunumu& g = *u().defter_gorunumu;
  // Flattens each row to "label=value", so one comparison checks the rows, their texts and their
  // order.
  auto etiketler = [](const KayitDetayi& d) {
    std::vector<std::string> r;
    for (const auto& s : d.satirlar) r.push_back(s.etiket + "=" + s.deger);
    return r;
  };
  // Works on a copy: g refers to the application's own view, and editing that would affect the
  // checks further down.
  KayitGorunumu rdp = g.kayitlar[2];
  rdp.icerik.kullanici = "destek";
  rdp.icerik.etiketler = {"Kritik"};
  KayitDetayi d = kayit_detayi(u(), g, rdp);
  EXPECT_EQ(d.durum.metin, "Uzak Masaüstü (RDP)");
  EXPECT_EQ(d.alt, "Depo · Uzak Masaüstü · destek");
  // The tag row has a label but no text in deger. Rows without data are left out entirely, as the
  // SSH record below shows with its single address row.
  EXPECT_EQ(etiketler(d), (std::vector<std::string>{"Adres=10.0.0.5", "Port=3390", "Kullanıcı=destek", "Etiketler="}));
  rdp.icerik.port = 3389;
  EXPECT_EQ(etiketler(kayit_detayi(u(), g, rdp))[1], "Port=3389") << "öntanımlı port da ayrıntıda görünür";

  d = kayit_detayi(u(), g, g.kayitlar[5]);  // portsuz SSH
  EXPECT_EQ(etiketler(d), (std::vector<std::string>{"Adres=admin@10.0.0.9"}));
  EXPECT_EQ(d.alt, "Şubesiz · SSH");

  KayitGorunumu urun = g.kayitlar[3];  // takma adlı: durum bilinmiyor
  // A port on a Kestrova record adds no row, unlike on the RDP record; the permanent password row
  // takes that place.
  urun.icerik.port = 7070;
  d = kayit_detayi(u(), g, urun);
  EXPECT_EQ(d.durum.metin, "Durum bilinmiyor");
  // 2 means unknown: "ofis@firma" is an alias, so there is no number to look up in the online map.
  EXPECT_EQ(d.cevrimici, 2);
  EXPECT_EQ(etiketler(d), (std::vector<std::string>{"Adres=ofis@firma", "Kalıcı şifre=Yok · bağlanırken sorulur"}));
  // The row depends on whether sifre holds a value, not on what the value is.
  urun.icerik.sifre = "";
  EXPECT_EQ(etiketler(kayit_detayi(u(), g, urun))[1], "Kalıcı şifre=Kasada kayıtlı · sorulmaz");

  // Beş eşleşen bağlantıdan listedeki ilk dördü; başka tür ve başka adres sayılmaz.
  u().son_baglantilar.clear();
  for (std::uint64_t z : {50, 40, 30, 20, 10}) u().son_baglantilar.push_back(SonBaglanti{"10.0.0.5", "", {}, z, KayitTuru::Rdp});
  u().son_baglantilar.insert(u().son_baglantilar.begin() + 1, SonBaglanti{"10.0.0.5", "", {}, 99, KayitTuru::Ssh});
  u().son_baglantilar.insert(u().son_baglantilar.begin(), SonBaglanti{"10.0.0.6", "", {}, 98, KayitTuru::Rdp});
  // The list is now 98, 50, 99, 40, 30, 20, 10. Entries with another address or type are dropped
  // before the limit of four applies; taking the first four beforehand would leave only 50 and 40.
  EXPECT_EQ(kayit_detayi(u(), g, rdp).son_zamanlar, (std::vector<std::uint64_t>{50, 40, 30, 20}));

  // A note made only of white space counts as no note, while leading spaces in a real note are
  // kept.
  const struct {
    std::optional<std::string> not_;
    std::optional<std::string> beklenen;
  } notlar[] = {{std::nullopt, std::nullopt}, {std::string(" \t\n "), std::nullopt},
                {std::string("  kapı kodu 12"), std::string("  kapı kodu 12")}};
  for (const auto& n : notlar) {
    urun.icerik.not_ = n.not_;
    EXPECT_EQ(kayit_detayi(u(), g, urun).not_, n.beklenen);
  }
}

// The time is passed in, so the limit can be checked without waiting. It is exclusive: 1499 ms
// still counts as copied and 1500 ms does not. The key must match as well.
TEST_F(DefterSayfasi, KopyalandiBirBucukSaniye) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(kopyalandi_mi(u(), "adres", t0));
  u().kopyalanan = std::pair{std::string("adres"), t0};
  EXPECT_TRUE(kopyalandi_mi(u(), "adres", t0 + 1499ms));
  EXPECT_FALSE(kopyalandi_mi(u(), "adres", t0 + 1500ms));
  EXPECT_FALSE(kopyalandi_mi(u(), "kimlik", t0));
  // İkinci kopyalama süreyi yeniden başlatır.
  u().kopyalanan = std::pair{std::string("adres"), t0 + 1000ms};
  // Measured from the second copy, 2400 − 1000 = 1400 ms have passed, still under the limit; from
  // the first copy it would be over.
  EXPECT_TRUE(kopyalandi_mi(u(), "adres", t0 + 2400ms));
}

// Each step removes the condition that decided the previous answer. A missing device record wins
// over everything; without a view, a running load decides between loading and failed; a view
// without a vault leads to setup, and any other view to the lock card. The first check gives Kilit
// although the sample vault is open, so callers have to test kasa_acik themselves.
TEST_F(DefterSayfasi, EkranSecimiSirasi) {
  EXPECT_EQ(kasa_ekrani(u()), KasaEkrani::Kilit);
  u().defter_gorunumu->kasa_var = false;
  EXPECT_EQ(kasa_ekrani(u()), KasaEkrani::Kurulum);
  u().defter_gorunumu.reset();
  EXPECT_EQ(kasa_ekrani(u()), KasaEkrani::Yuklenemedi);
  u().defter_yukleniyor = true;
  EXPECT_EQ(kasa_ekrani(u()), KasaEkrani::Yukleniyor);
  u().defter_gorunumu = ornek_defter();
  u().cihaz_kaydi.reset();
  EXPECT_EQ(kasa_ekrani(u()), KasaEkrani::Giris) << "eski görünüm varken de giriş kartı";
}

TEST_F(DefterSayfasi, YeniKayitPenceresiSubeyiSecer) {
  EXPECT_EQ(yeni_kayit_penceresi(Sayfa::sube("s-depo")).sube_id, "s-depo");
  EXPECT_EQ(yeni_kayit_penceresi(Sayfa{Sayfa::Tur::TumBilgisayarlar, {}}).sube_id, std::nullopt);
  // A missing id marks the window as one for a new record.
  EXPECT_FALSE(yeni_kayit_penceresi(Sayfa::sube("s-depo")).id);
}

// ---- Başsız kareler ----

template <class T>
std::vector<T> eylemleri(const std::vector<Eylem>& l) {
  // Copies the matching actions in their original order, so the result stays valid after the
  // caller clears the list.
  std::vector<T> r;
  for (const auto& e : l)
    if (const T* t = e.al<T>()) r.push_back(*t);
  return r;
}

// Clicks through the side column from top to bottom in both themes. Positions add up from fixed
// heights, so a changed row or heading height moves every target below it.
TEST_F(DefterSayfasi, YanSutunTiklamalari) {
  Bilgisayarlarim b;
  b.paylasabilir = true;
  b.kendi = {KendiPc{123456789, "DESTEK", true, 0, false}, KendiPc{KAPALI_NUMARA, "EV", false, 2, false}};
  u().bilgisayarlarim = b;
  for (bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    kestrova::test::BasliksizArayuz a(244, 700, koyu);
    const Palet p = palet_yap(koyu);
    const DefterGorunumu g = *u().defter_gorunumu;
    std::vector<Eylem> l;
    auto ciz = [&] { yan_sutun(u(), g, p, l); };
    a.kare(ciz);
    // The style belongs to the ImGui context, so it can be read only after the BasliksizArayuz
    // above has been created.
    const float x = ImGui::GetStyle().WindowPadding.x + 40;
    const float ust = ImGui::GetStyle().WindowPadding.y;
    // Başlık 26 + 1 aralık, satırlar 31 + 1.
    auto satir_y = [&](int i) { return ust + 27 + i * 32 + 15; };
    l.clear();
    // Row 1 is the second view: its middle is ust + 27 + 32 + 15 = ust + 74.
    a.tikla(x, satir_y(1), ciz);
    auto sayfalar = eylemleri<eylemler::SayfaAc>(l);
    ASSERT_EQ(sayfalar.size(), 1u);
    EXPECT_EQ(sayfalar[0].sayfa.tur, Sayfa::Tur::SikKullanilanlar);
    // "Bilgisayarlarım": 3 görünüm satırından sonra 12 boşluk ve başlık; ilk satır bu bilgisayar.
    const float kendi_ust = ust + 27 + 3 * 32 + 11 + 27;
    // kendi_ust comes to ust + 27 + 96 + 11 + 27 = ust + 161. The gap is added as 11 because 3 ×
    // 32 already holds the one pixel after the last row.
    l.clear();
    a.tikla(x, kendi_ust + 15, ciz);
    EXPECT_TRUE(l.empty()) << "bu bilgisayara tıklamak bir şey yapmaz";
    a.tikla(x, kendi_ust + 32 + 15, ciz);
    auto baglan = eylemleri<eylemler::HedefeBaglan>(l);
    ASSERT_EQ(baglan.size(), 1u);
    // The click asks for a connection by number although EV is marked as off; the online state
    // does not block it.
    EXPECT_EQ(baglan[0].hedef, "444 555 666");
    EXPECT_EQ(baglan[0].ad, "EV");
    // "Şubeler" başlığının "+"ı: sağ kenardan 14 içeride.
    const float sube_basligi = kendi_ust + 2 * 32 + 11;
    l.clear();
    a.tikla(244 - ImGui::GetStyle().WindowPadding.x - 14, sube_basligi + 13, ciz);
    ASSERT_EQ(l.size(), 1u);
    const auto* ac = l[0].al<eylemler::PencereAc>();
    ASSERT_TRUE(ac);
    EXPECT_TRUE(ac->pencere.al<pencereler::Sube>());
    // İlk şube satırı "Depo".
    l.clear();
    // With sube_basligi at ust + 236, the first branch row has its middle at ust + 236 + 27 + 15 =
    // ust + 278.
    a.tikla(x, sube_basligi + 27 + 15, ciz);
    sayfalar = eylemleri<eylemler::SayfaAc>(l);
    ASSERT_EQ(sayfalar.size(), 1u);
    EXPECT_EQ(sayfalar[0].sayfa, Sayfa::sube("s-depo"));
  }
}

// Walks through the detail column for k1: star, connect button, then edit and copy. Later
// positions are derived from the connect button found in the draw data, so the test does not
// depend on the height of the text above it.
TEST_F(DefterSayfasi, AyrintiDugmeleriVeYildiz) {
  kestrova::test::BasliksizArayuz a(318, 700);
  const Palet p = palet_yap(false);
  const DefterGorunumu g = *u().defter_gorunumu;
  u().secili_kayit = "k1";
  std::vector<Eylem> l;
  auto ciz = [&] { detay_sutunu(u(), g, p, l); };
  a.kare(ciz);
  const float sol = ImGui::GetStyle().WindowPadding.x;
  const float ust = ImGui::GetStyle().WindowPadding.y;
  const float w = 318 - 2 * sol;
  // Yıldız: başlık satırının sağ ucu (30 × 30).
  a.tikla(sol + w - 15, ust + 15, ciz);
  auto sik = eylemleri<eylemler::SikKullanilanDegistir>(l);
  ASSERT_EQ(sik.size(), 1u);
  EXPECT_EQ(sik[0].kayit_id, "k1");
  EXPECT_EQ(u().secili_kayit, "k1");
  // Drawing only records the wish; the set of favourites changes when the action is handled here.
  for (auto& e : l) eylemi_isle(u(), std::move(e));
  EXPECT_TRUE(u().sik_kullanilanlar.contains("k1"));
  // "Bağlan": ad (21) ve alt satırdan sonra; yeri çizimden bulunur.
  l.clear();
  ImVec2 baglan_ust{}, baglan_alt{};
  a.kare([&] {
    detay_sutunu(u(), g, p, l);
  });
  // Bağlan düğmesi vurgu renginde 44 yüksekliğinde tek dolgudur.
  const ImU32 vurgu = im_renk(p.vurgu);
  bool bulundu = false;
  for (int i = 0; i < a.cizim()->CmdListsCount; ++i)
    for (const ImDrawVert& v : a.cizim()->CmdLists[i]->VtxBuffer) {
      if (v.col != vurgu) continue;
      // The first match sets both corners. Starting from (0, 0) instead would pin the upper left
      // corner to the origin.
      if (!bulundu) baglan_ust = baglan_alt = v.pos;
      bulundu = true;
      // Grows the box around the vertices that have exactly the accent colour. Anti-aliased edge
      // vertices have zero alpha and do not match, so the box comes out slightly small, hence the
      // tolerance of 1.5 below. Any other accent fill in this column would enlarge the box and
      // break the search.
      baglan_ust = ImVec2(std::min(baglan_ust.x, v.pos.x), std::min(baglan_ust.y, v.pos.y));
      baglan_alt = ImVec2(std::max(baglan_alt.x, v.pos.x), std::max(baglan_alt.y, v.pos.y));
    }
  ASSERT_TRUE(bulundu);
  EXPECT_NEAR(baglan_alt.y - baglan_ust.y, 44, 1.5);
  EXPECT_NEAR(baglan_alt.x - baglan_ust.x, w, 1.5);
  a.tikla(sol + w / 2, baglan_ust.y + 22, ciz);
  auto bag = eylemleri<eylemler::KaydaBaglan>(l);
  ASSERT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag[0].kayit_id, "k1");
  // İki düğme 6 aşağıda, her biri (w − 8) / 2 genişliğinde.
  const float iki_y = baglan_alt.y + 6 + 18;
  l.clear();
  // The list is not cleared between these two clicks, so l[0] must be the left button and l[1] the
  // right one.
  a.tikla(sol + 10, iki_y, ciz);
  a.tikla(sol + w - 10, iki_y, ciz);
  ASSERT_EQ(l.size(), 2u);
  const auto* duzenle = l[0].al<eylemler::PencereAc>();
  ASSERT_TRUE(duzenle);
  const auto* kp = duzenle->pencere.al<pencereler::Kayit>();
  ASSERT_TRUE(kp);
  EXPECT_EQ(kp->id, "k1");
  EXPECT_EQ(kp->adres, numara_bicimle(ACIK_NUMARA));
  EXPECT_EQ(kp->sube_id, "s-depo");
  const auto* kop = l[1].al<eylemler::Kopyala>();
  ASSERT_TRUE(kop);
  EXPECT_EQ(kop->metin, numara_bicimle(ACIK_NUMARA));
  // This key is what kopyalandi_mi compares, so the "copied" sign can appear for the right item.
  EXPECT_EQ(kop->anahtar, "adres");
}

// Having no selection and having an id that matches no record must look the same, so a deleted
// record leaves no stale details behind.
TEST_F(DefterSayfasi, SecimYoksaYerTutucu) {
  kestrova::test::BasliksizArayuz a(318, 500);
  const Palet p = palet_yap(true);
  const DefterGorunumu g = *u().defter_gorunumu;
  std::vector<Eylem> l;
  for (std::optional<std::string> s : {std::optional<std::string>(), std::optional<std::string>("silinmis")}) {
    u().secili_kayit = s;
    float y = 0;
    a.kare([&] {
      detay_sutunu(u(), g, p, l);
      y = ImGui::GetCursorPosY();
    });
    // 40 boşluk ve iki satır; kaydırma alanı açılmaz.
    EXPECT_GT(y, ImGui::GetStyle().WindowPadding.y + 40 + 14);
    // The cursor must end between 54 and 100 below the padding. A scroll area filling the 500 high
    // window would push it far beyond that.
    EXPECT_LT(y, ImGui::GetStyle().WindowPadding.y + 40 + 60);
  }
}

// Klavye: alana tıklanır, yazılır, Enter.
void enter_bas(kestrova::test::BasliksizArayuz& a, const std::function<void()>& ciz) {
  ImGuiIO& io = ImGui::GetIO();
  // The caller must have mapped Enter first, since an unmapped ImGui key is −1 and would index
  // outside KeysDown. Pressing and releasing take one frame each, so ImGui sees a single key
  // press.
  const int enter = io.KeyMap[ImGuiKey_Enter];
  io.KeysDown[enter] = true;
  a.kare(ciz);
  io.KeysDown[enter] = false;
  a.kare(ciz);
}

// Finds the password field by clicking, then checks that Enter and the button each send KasayiAc,
// and that neither does so when there is no text or a job is running.
TEST_F(DefterSayfasi, KilitKartiEnterVeDugme) {
  u().defter_gorunumu->kasa_acik = false;
  kestrova::test::BasliksizArayuz a(900, 600);
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 40;  // SDL tarama kodu
  const Palet p = palet_yap(false);
  std::vector<Eylem> l;
  auto ciz = [&] { kasa_durumu_sutunu(u(), p, l); };
  a.kare(ciz);
  // Kart: 70 aşağıda, 560 genişliğinde ortada; alan satırı başlık ve metinden sonra.
  const float pay = ImGui::GetStyle().WindowPadding.x;
  // The padding cancels out: (900 − 560) / 2 + 1 = 171, where the 1 is the card's border.
  const float kart_sol = pay + (900 - 2 * pay - 560) / 2 + 1;
  float alan_y = 0;
  // Alanın yerini bulmak için alanın etkin olduğu kareyi ara: satır satır aşağı in.
  for (float y = 140; y < 320 && alan_y == 0; y += 4) {
    a.tikla(kart_sol + 26 + 20, y, ciz);
    // Only clickable items become active, so the first y at which something is active is taken as
    // the field; 0 means not found.
    if (ImGui::IsAnyItemActive()) alan_y = y;
  }
  ASSERT_GT(alan_y, 0) << "şifre alanı bulunamadı";
  // Boş alanda Enter bir şey yapmaz.
  enter_bas(a, ciz);
  EXPECT_TRUE(l.empty());
  // Enter ends editing in an ImGui text field, so it has to be focused again before typing.
  a.tikla(kart_sol + 26 + 20, alan_y, ciz);
  // Characters wait in ImGui's input queue until the next frame, when the active field takes them.
  // The cast suits plain ASCII text only.
  for (char c : std::string("yanlis")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  a.kare(ciz);
  EXPECT_EQ(kasa_sifresi_girisi(u()), "yanlis");
  enter_bas(a, ciz);
  auto ac = eylemleri<eylemler::KasayiAc>(l);
  ASSERT_EQ(ac.size(), 1u) << "Enter bir kez gönderir";
  EXPECT_EQ(ac[0].sifre, "yanlis");
  EXPECT_EQ(kasa_sifresi_girisi(u()), "yanlis") << "alan metnini tutar";
  // "Aç": alanın sağında (kart iç genişliği − 70 + 8).
  const float ac_x = kart_sol + 26 + (560 - 2 - 52) - 70 + 8 + 20;
  // ac_x works out as 171 + 26 + 506 − 70 + 8 + 20 = 661, where 506 is the inner card width, so
  // the click lands 20 inside the button.
  l.clear();
  a.tikla(ac_x, alan_y, ciz);
  EXPECT_EQ(eylemleri<eylemler::KasayiAc>(l).size(), 1u);
  // İş sürerken "Aç" basılmaz.
  u().defter_yukleniyor = true;
  l.clear();
  a.tikla(ac_x, alan_y, ciz);
  EXPECT_TRUE(l.empty());
}

// sube_sifresi_satiri receives the text and the list but not the application, so a running load
// cannot disable its button; only an empty field does.
TEST_F(DefterSayfasi, SubeSifresiSatiriIsSurerkenDeAcilir) {
  kestrova::test::BasliksizArayuz a(600, 200);
  const Palet p = palet_yap(false);
  u().defter_yukleniyor = true;
  std::vector<Eylem> l;
  // Refers to the string kept in the application, so assigning to sifre below acts as if the user
  // had typed it.
  std::string& sifre = sube_sifresi_girisi(u());
  auto ciz = [&] { sube_sifresi_satiri(sifre, p, l, "s-kilitli"); };
  a.kare(ciz);
  const float pay = ImGui::GetStyle().WindowPadding.x;
  const float y = ImGui::GetStyle().WindowPadding.y + 19;
  const float ac_x = pay + 280 + ImGui::GetStyle().ItemSpacing.x + 20;
  a.tikla(ac_x, y, ciz);
  EXPECT_TRUE(l.empty()) << "boş alanla açılmaz";
  sifre = "sube sifresi";
  a.tikla(ac_x, y, ciz);
  auto ac = eylemleri<eylemler::SubeKilidiniAc>(l);
  ASSERT_EQ(ac.size(), 1u);
  EXPECT_EQ(ac[0].sube_id, "s-kilitli");
  EXPECT_EQ(ac[0].sifre, "sube sifresi");
}

// Going to another page and back empties the branch password, so a half-typed one cannot end up
// with a different branch. The vault password belongs to no page and stays.
TEST_F(DefterSayfasi, SayfaDegisinceSubeSifresiBosalir) {
  u().sayfa = Sayfa::sube("s-kilitli");
  sube_sifresi_girisi(u()) = "yarım";
  kasa_sifresi_girisi(u()) = "kasa";
  eylemi_isle(u(), Eylem{eylemler::SayfaAc{Sayfa{Sayfa::Tur::TumBilgisayarlar, {}}}});
  eylemi_isle(u(), Eylem{eylemler::SayfaAc{Sayfa::sube("s-kilitli")}});
  EXPECT_TRUE(sube_sifresi_girisi(u()).empty());
  EXPECT_EQ(kasa_sifresi_girisi(u()), "kasa");
}

TEST_F(DefterSayfasi, AracDugmeleriSagUctaVeYeniKayit) {
  kestrova::test::BasliksizArayuz a(700, 200);
  const Palet p = palet_yap(true);
  std::vector<Eylem> l;
  bool menu = false;
  const Sayfa s = Sayfa::sube("s-depo");
  // The menu button calls the function it is given instead of adding an action, which is why the
  // first click sets menu and leaves l empty.
  auto ciz = [&] { defter_arac_dugmeleri(p, s, l, [&] { menu = true; }); };
  a.kare(ciz);
  const float sag = 700 - ImGui::GetStyle().WindowPadding.x;
  const float y = ImGui::GetStyle().WindowPadding.y + 18;
  a.tikla(sag - 18, y, ciz);
  EXPECT_TRUE(menu) << "üç nokta menüyü açar";
  EXPECT_TRUE(l.empty());
  ImGui::GetIO().MouseDown[0] = false;
  // Steps left past the 36 wide menu button and the spacing, then 20 into the new record button.
  a.tikla(sag - 36 - ImGui::GetStyle().ItemSpacing.x - 20, y, ciz);
  a.tikla(sag - 36 - ImGui::GetStyle().ItemSpacing.x - 20, y, ciz);  // ilk tıklama açık menüyü kapatır
  ASSERT_EQ(l.size(), 1u);
  const auto* ac = l[0].al<eylemler::PencereAc>();
  ASSERT_TRUE(ac);
  const auto* k = ac->pencere.al<pencereler::Kayit>();
  ASSERT_TRUE(k);
  // The open branch page is carried into the new record's window.
  EXPECT_EQ(k->sube_id, "s-depo");
  EXPECT_FALSE(k->id);
}

// Drawing any item moves the cursor down, so an unchanged cursor shows that nothing was drawn for
// an unknown branch id.
TEST(DefterParcalari, SubeMenusuYalnizVarOlanSubede) {
  kestrova::test::BasliksizArayuz a(400, 200);
  const Palet p = palet_yap(false);
  std::vector<Eylem> l;
  const std::vector<SubeGorunumu> subeler{SubeGorunumu{"s1", "Depo", std::nullopt, 1}};
  for (const char* id : {"yok", "s1"}) {
    float once = 0, sonra = 0;
    a.kare([&] {
      once = ImGui::GetCursorPosY();
      sube_menusu_ciz(p, subeler, id, l);
      sonra = ImGui::GetCursorPosY();
    });
    EXPECT_EQ(sonra > once, std::string(id) == "s1") << id;
  }
}

// Kartın sol iç kenarından biraz sağda, yukarıdan aşağı tıklayarak ilk tepkiyi arar.
template <class Kosul>
float tiklayarak_bul(kestrova::test::BasliksizArayuz& a, const std::function<void()>& ciz, float x, Kosul kosul) {
  // The step of 4 is smaller than the height of any target searched for here. Since the search
  // starts at 100, a result of 0 can only mean that nothing reacted.
  for (float y = 100; y < 420; y += 4) {
    a.tikla(x, y, ciz);
    if (kosul()) return y;
  }
  return 0;
}

// Setup starts a background job instead of adding an action, so success is seen in
// defter_yukleniyor and in the call log of the fake service.
TEST_F(DefterSayfasi, KurulumKarti) {
  u().defter_gorunumu->kasa_var = false;
  u().defter_gorunumu->kasa_acik = false;
  auto tutucu = std::make_shared<DefterTutucu>();
  // The job needs a client to call; this one writes to the same fake book that dis_ exposes to the
  // test.
  tutucu->istemci = std::make_unique<test::SahteDefter>(dis_->defter);
  u().defter_istemcisi = tutucu;
  kestrova::test::BasliksizArayuz a(900, 600);
  const Palet p = palet_yap(true);
  std::vector<Eylem> l;
  auto ciz = [&] { kasa_durumu_sutunu(u(), p, l); };
  a.kare(ciz);
  const float pay = ImGui::GetStyle().WindowPadding.x;
  // Lies 30 inside the card's content: 171 + 26 + 30 = 227, which crosses both the fields and the
  // button.
  const float x = pay + (900 - 2 * pay - 560) / 2 + 1 + 26 + 30;
  auto is_basladi = [&] { return u().defter_yukleniyor; };
  // Dokuz karakter ya da farklı tekrar: "Kur" basılmaz.
  const struct {
    const char* sifre;
    const char* tekrar;
    // The row that succeeds must stay last: it leaves defter_yukleniyor set, and is_basladi would
    // then be true at once for any row after it.
    bool baslar;
  } tablo[] = {{"şşşşşşşşş", "şşşşşşşşş", false}, {"abcdefghij", "abcdefghiJ", false}, {"şşşşşşşşşş", "şşşşşşşşşş", true}};
  for (const auto& t : tablo) {
    SCOPED_TRACE(t.sifre);
    kasa_sifresi_girisi(u()) = t.sifre;
    kasa_sifresi_tekrari(u()) = t.tekrar;
    EXPECT_EQ(tiklayarak_bul(a, ciz, x, is_basladi) > 0, t.baslar);
    EXPECT_EQ(kasa_sifresi_girisi(u()), t.sifre) << "alan metnini tutar";
  }
  // Waits for the job's result before the log is read. The result is taken from the channel but
  // not handled, so the loading flag stays set and has to be cleared by hand below.
  ASSERT_TRUE(kestrova::test::bekle([&] { return u().sonuc_kanali->hemen_al().has_value(); }, 20s));
  {
    // The job writes the log from another thread, so reading it needs the same lock.
    std::lock_guard k(dis_->defter->kilit);
    EXPECT_EQ(std::count(dis_->defter->gunluk.begin(), dis_->defter->gunluk.end(), "kasa_sifresi"), 1);
  }
  EXPECT_TRUE(l.empty()) << "kurulum eylem değil, iştir";
  // Yönetemeyen kullanıcı: yalnız açıklama, alan yok.
  u().defter_yukleniyor = false;
  u().defter_gorunumu->kasa_yonetebilir = false;
  // Not one click in the whole search makes an item active, so there is neither a field nor a
  // button to hold.
  EXPECT_EQ(tiklayarak_bul(a, ciz, x, [] { return ImGui::IsAnyItemActive(); }), 0);
}

// Without a device record the sign-in card opens an empty account window. With one but no view,
// neither the loading nor the failed state may react to clicks.
TEST_F(DefterSayfasi, GirisKartiVeYuklemeDurumlari) {
  kestrova::test::BasliksizArayuz a(700, 500);
  const Palet p = palet_yap(false);
  std::vector<Eylem> l;
  auto ciz = [&] { kasa_durumu_sutunu(u(), p, l); };
  u().cihaz_kaydi.reset();
  a.kare(ciz);
  const float pay = ImGui::GetStyle().WindowPadding.x;
  const float x = pay + (700 - 2 * pay - 560) / 2 + 1 + 26 + 20;
  EXPECT_GT(tiklayarak_bul(a, ciz, x, [&] { return !l.empty(); }), 0);
  // The search stops at the first reaction, so a second action would mean that one click was sent
  // twice.
  ASSERT_EQ(l.size(), 1u);
  const auto* ac = l[0].al<eylemler::PencereAc>();
  ASSERT_TRUE(ac);
  const auto* h = ac->pencere.al<pencereler::Hesap>();
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->eposta.empty() && h->parola.empty());
  // Görünüm yok: iş sürerken çark, sonra metin; ikisi de kartsız ve düğmesiz.
  u().cihaz_kaydi = CihazKaydi{"firma", std::string("jeton")};
  u().defter_gorunumu.reset();
  for (bool is : {true, false}) {
    u().defter_yukleniyor = is;
    l.clear();
    // The condition also watches for active items, so a text field would be noticed even though it
    // adds no action.
    EXPECT_EQ(tiklayarak_bul(a, ciz, x, [&] { return !l.empty() || ImGui::IsAnyItemActive(); }), 0);
  }
}

}  // namespace
}  // namespace kestrova::ana

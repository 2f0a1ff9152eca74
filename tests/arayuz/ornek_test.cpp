// Örnek kip: örnek adres defterinin şubeleri, kayıtları, adları, numaraları ve çevrimiçi durumları;
// değerdeki sözcükler, hesap bilgisayarları, paylaşımlar ve tema değeri.
#include "kestrova/arayuz/ornek_modeli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

// Records refer to a branch by id, so the name is first resolved to an id and the records are then
// filtered by it, in the order of the book. The pointers lead into d.kayitlar and hold only while
// that vector is unchanged.
std::vector<const KayitGorunumu*> subenin(const DefterGorunumu& d, std::string_view ad) {
  std::string id;
  for (const SubeGorunumu& s : d.subeler) {
    if (s.ad == ad) id = s.id;
  }
  std::vector<const KayitGorunumu*> v;
  for (const KayitGorunumu& k : d.kayitlar) {
    if (k.sube_id == id) v.push_back(&k);
  }
  return v;
}

// Returns the first record with that name, or null if there is none. The pointer belongs to d, so
// d must outlive it.
const KayitGorunumu* bul(const DefterGorunumu& d, std::string_view ad) {
  for (const KayitGorunumu& k : d.kayitlar) {
    if (k.icerik.ad == ad) return &k;
  }
  return nullptr;
}

// The code is made of the first three letters, in upper case and with Turkish letters reduced to
// ASCII. Digits, spaces and punctuation are skipped: "Ö-ü 2 ş" gives O, U, S. A name with fewer
// letters gives a shorter code, as "a1-b" gives "AB", and an empty name gives an empty one.
TEST(Ornek, SubeKodlari) {
  struct Durum {
    const char* ad;
    const char* kod;
  };
  const Durum durumlar[] = {{"Merkez Ofis", "MER"}, {"Bağcılar", "BAG"}, {"Kadıköy Mağaza", "KAD"},
                            {"Beylikdüzü", "BEY"},  {"Çamlık", "CAM"},    {"İzmir", "IZM"},
                            {"Ö-ü 2 ş", "OUS"},     {"a1-b", "AB"},       {"", ""}};
  for (const Durum& d : durumlar) EXPECT_EQ(ornek_kodu(d.ad), d.kod) << d.ad;
}

// These counts and ids are a contract with the tests further down, which select g6, k6-1 and k6-2
// and look up the numbers 300 001 004 and 905 318 260. A change to the sample data has to be
// carried over to them.
TEST(Ornek, DefterinSayilari) {
  const OrnekVeri v = ornek_verisi();
  const DefterGorunumu& d = v.defter;
  ASSERT_EQ(d.subeler.size(), 12u);
  // Branch ids count from zero, so the twelfth branch sits at index 11.
  EXPECT_EQ(d.subeler[0].id, "g0");
  EXPECT_EQ(d.subeler[11].ad, std::optional<std::string>("Tuzla Depo"));
  EXPECT_EQ(d.kayitlar.size(), 60u);
  struct Sayi {
    const char* sube;
    std::size_t kayit;
  };
  const Sayi sayilar[] = {{"Merkez Ofis", 3},  {"Ataşehir", 4}, {"Bağcılar", 5}, {"Bakırköy", 6},
                          {"Kadıköy Mağaza", 11}, {"Tuzla Depo", 6}};
  for (const Sayi& s : sayilar) EXPECT_EQ(subenin(d, s.sube).size(), s.kayit) << s.sube;

  // Ad, kimlik, hedef ve etiketler.
  const KayitGorunumu* ata4 = bul(d, "ATA-KASA-04");
  // The assertion ends the test before a null pointer is followed. Id and address share the same
  // two parts: branch 1, computer 4 gives "k1-4" and "300 001 004".
  ASSERT_NE(ata4, nullptr);
  EXPECT_EQ(ata4->id, "k1-4");
  EXPECT_EQ(ata4->icerik.adres, "300 001 004");
  EXPECT_EQ(ata4->icerik.tur, KayitTuru::Kestrova);
  ASSERT_NE(bul(d, "MER-KASA-01"), nullptr);
  ASSERT_NE(bul(d, "BAG-KASA-03"), nullptr);
  const KayitGorunumu* kad7 = bul(d, "KAD-KASA-07");
  ASSERT_NE(kad7, nullptr);
  // Branch 6, computer 7, built in the same way as k1-4 above.
  EXPECT_EQ(kad7->icerik.adres, "300 006 007");
  // The extra tag depends on the computer: the second one has "Arızalı", the fourth has "Bakımda",
  // and the third shows the plain case with "Yazarkasa" alone. The vectors are compared in order,
  // so the common tag has to come first.
  EXPECT_EQ(bul(d, "KAD-KASA-02")->icerik.etiketler, (std::vector<std::string>{"Yazarkasa", "Arızalı"}));
  EXPECT_EQ(bul(d, "KAD-KASA-04")->icerik.etiketler, (std::vector<std::string>{"Yazarkasa", "Bakımda"}));
  EXPECT_EQ(bul(d, "KAD-KASA-03")->icerik.etiketler, (std::vector<std::string>{"Yazarkasa"}));

  // Her şubenin dördüncü bilgisayarı çevrimdışı, gerisi çevrimiçi; müdür bilgisayarı çevrimiçi.
  EXPECT_FALSE(v.cevrimici.at(300001004));
  // The map is keyed by the bare number, so "300 001 003" is looked up as 300001003. at() throws
  // for a missing key, which means these lines also check that the number is present.
  EXPECT_TRUE(v.cevrimici.at(300001003));
  EXPECT_FALSE(v.cevrimici.at(300006004));
  EXPECT_TRUE(v.cevrimici.at(300006005));
  EXPECT_TRUE(v.cevrimici.at(905318260));
  // Counting over the whole map also catches an offline entry that the single lookups above do not
  // touch.
  std::size_t cevrimdisi = 0;
  for (const auto& [n, c] : v.cevrimici) cevrimdisi += c ? 0 : 1;
  EXPECT_EQ(cevrimdisi, 9u);  // dört ve daha çok bilgisayarı olan dokuz şube

  // Ek kayıtlar.
  const KayitGorunumu* r1 = bul(d, "KDK-POS-SUNUCU");
  // The extra records have ids outside the k pattern, such as r1, and carry connection details of
  // their own like port and user name.
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->id, "r1");
  EXPECT_EQ(r1->icerik.tur, KayitTuru::Rdp);
  EXPECT_EQ(r1->icerik.port, std::optional<std::uint16_t>(3389));
  EXPECT_EQ(r1->icerik.kullanici, std::optional<std::string>("ANADOLU\\destek"));
  EXPECT_EQ(bul(d, "KDK-KAMERA-NVR")->icerik.tur, KayitTuru::Ssh);
  EXPECT_EQ(bul(d, "KDK-YAZICI-SRV")->icerik.adres, "root@10.7.1.6");
  EXPECT_EQ(bul(d, "KDK-MUDUR-PC")->sube_id, std::optional<std::string>("g6"));

  ASSERT_EQ(d.etiketler.size(), 7u);
  // Tags are checked by position, so reordering them breaks the test even if the set stays the
  // same.
  EXPECT_EQ(d.etiketler[0], (Etiket{"Yazarkasa", Renk::Mavi}));
  EXPECT_EQ(d.etiketler[3], (Etiket{"Bakımda", Renk::Sari}));
  EXPECT_EQ(d.etiketler[5], (Etiket{"Müdür", Renk::Mor}));
  EXPECT_TRUE(d.kasa_var && d.kasa_acik && d.kasa_yonetebilir);
  // Favourites hold record ids, not names: one generated computer (k6-1) and two extra records.
  EXPECT_EQ(v.sik_kullanilanlar, (std::set<std::string>{"k6-1", "m1", "r1"}));
  ASSERT_EQ(v.yerel.size(), 1u);
  // The same number comes back in the window tests, as an online entry and as the computer being
  // shared.
  EXPECT_EQ(v.yerel[0], (YerelBilgisayar{"192.168.1.40", 7070, 482915307, "MUHASEBE-01"}));
  // Kimlikler tekildir.
  std::set<std::string> kimlikler;
  // insert returns false in second when the id is already in the set, so a duplicate is reported
  // with its id.
  for (const KayitGorunumu& k : d.kayitlar) EXPECT_TRUE(kimlikler.insert(k.id).second) << k.id;
}

// Words are found anywhere inside the value, and no separator is needed: "yazpaylasim" sets both
// yaz and paylasim. A space or a hyphen between words works just as well.
TEST(Ornek, Sozcukler) {
  const OrnekSozcukleri a = ornek_sozcukleri("yazpaylasim");
  EXPECT_TRUE(a.yaz);
  EXPECT_TRUE(a.paylasim);
  EXPECT_FALSE(a.firma);
  const OrnekSozcukleri b = ornek_sozcukleri("paylasimfirma");
  EXPECT_TRUE(b.paylasim && b.firma);
  const OrnekSozcukleri c = ornek_sozcukleri("sube ara");
  EXPECT_TRUE(c.sube && c.ara);
  EXPECT_FALSE(c.defter);
  const OrnekSozcukleri x = ornek_sozcukleri("xyz");
  // Text without a known word leaves these flags unset instead of causing an error.
  EXPECT_FALSE(x.sube || x.ara || x.defter || x.yaz || x.gecmis || x.bagli || x.ekle || x.giris || x.bekle ||
               x.paylasim || x.firma || x.pencere || x.kilitli || x.ozel);
  EXPECT_TRUE(ornek_sozcukleri("giris-bekle").bekle);
}

TEST(Ornek, HesapBilgisayarlariVePaylasimlar) {
  // The argument is carried through to yalnizFirmaIci, and the call with false below checks the
  // other direction.
  const Bilgisayarlarim b = ornek_bilgisayarlarim(true);
  EXPECT_TRUE(b.paylasabilir);
  EXPECT_TRUE(b.yalnizFirmaIci);
  EXPECT_FALSE(ornek_bilgisayarlarim(false).yalnizFirmaIci);
  ASSERT_EQ(b.kendi.size(), 4u);
  // The first entry stands for this computer itself, so code that shows the list can rely on its
  // position here.
  EXPECT_TRUE(b.kendi[0].buBilgisayar);
  EXPECT_EQ(b.kendi[0].numara, 614207835u);
  EXPECT_EQ(b.kendi[1].paylasimSayisi, 2u);
  EXPECT_TRUE(b.kendi[3].uzak);
  EXPECT_EQ(b.kendi[3].paylasimSayisi, 1u);
  ASSERT_EQ(b.paylasilanlar.size(), 2u);
  EXPECT_EQ(b.paylasilanlar[0].izin, "tam");
  // The two shares cover both forms of the end time: none at all, and a UTC timestamp kept as
  // text.
  EXPECT_FALSE(b.paylasilanlar[0].bitis.has_value());
  EXPECT_EQ(b.paylasilanlar[1].izin, "izleme");
  EXPECT_TRUE(b.paylasilanlar[1].sor);
  EXPECT_EQ(b.paylasilanlar[1].bitis, std::optional<std::string>("2026-11-08T14:30:00.000Z"));
  const std::vector<Kisi> k = ornek_paylasimlari();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].durum, "etkin");
  EXPECT_EQ(k[0].sureDk, std::optional<std::uint32_t>(180));
  EXPECT_EQ(k[1].durum, "onay");
  // The entry still in state "onay" has no name, so code that shows people must cope with an empty
  // ad.
  EXPECT_FALSE(k[1].ad.has_value());
  EXPECT_TRUE(k[1].sor);
}

// The value must match exactly, including case. An unknown or absent value gives nullopt and not a
// default theme, so the caller can tell that nothing was asked for.
TEST(Ornek, TemaDegeri) {
  EXPECT_EQ(ornek_temasi(std::string("acik")), TemaTercihi::Acik);
  EXPECT_EQ(ornek_temasi(std::string("koyu")), TemaTercihi::Koyu);
  EXPECT_EQ(ornek_temasi(std::string("Acik")), std::nullopt);
  EXPECT_EQ(ornek_temasi(std::string("sistem")), std::nullopt);
  EXPECT_EQ(ornek_temasi(std::nullopt), std::nullopt);
}

// Durumlar pencerenin sıradan alanlarına yazılır.
class OrnekDurumu : public testing::Test {
 protected:
  // Builds a real Uygulama with its network tasks off and then writes the sample state over it, in
  // that order because the sample needs an existing object to fill. The chosen theme goes to
  // tema_. On failure the result is null and the failure is already recorded.
  std::unique_ptr<Uygulama> kur(std::string_view deger, std::optional<std::string> tema = std::nullopt) {
    UygulamaCevresi c;
    c.dis = yerlesik_dis_islemler();  // adres defteri istemcisi açmaz
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    EXPECT_TRUE(u) << u.hata().mesaj;
    // EXPECT_TRUE does not stop the function, so this return keeps the failed result from being
    // dereferenced below.
    if (!u) return nullptr;
    tema_ = ornek_durumu_kur(**u, deger, tema);
    return std::move(*u);
  }
  // A member of the fixture and not a local of kur, so it outlives each Uygulama that a test body
  // holds.
  kestrova::test::VeriOrtami veri_;
  std::optional<TemaTercihi> tema_;
};

TEST_F(OrnekDurumu, VeriVeSayfalar) {
  // "xyz" contains no known word, so this shows the base state: sample data present, start page
  // open, no window on top.
  auto u = kur("xyz");
  ASSERT_TRUE(u);
  // Veri her zaman; durum yok; istek gitmez.
  EXPECT_FALSE(u->defter_istemcisi);
  ASSERT_TRUE(u->defter_gorunumu);
  EXPECT_EQ(u->defter_gorunumu->kayitlar.size(), 60u);
  EXPECT_EQ(u->sayfa, Sayfa::baglan());
  EXPECT_TRUE(u->cihaz_kaydi.has_value());
  EXPECT_FALSE(u->acik_pencere.has_value());
  EXPECT_EQ(u->yerel_bilgisayarlar.size(), 1u);
  // ATA-KASA-04 çevrimdışı, müdür bilgisayarı çevrimiçi (durumun kendi kuralıyla).
  KayitIcerik ata4;
  // The online state is worked out from the address text, so "300 001 004" has to lead to the key
  // 300001004. The result is a number, 0 for offline and 1 for online.
  ata4.adres = "300 001 004";
  EXPECT_EQ(cevrimici_durumu(*u, ata4), 0);
  ata4.adres = "905 318 260";
  EXPECT_EQ(cevrimici_durumu(*u, ata4), 1);

  // The new object is fully built before the assignment destroys the old one, so two instances
  // exist for a moment.
  u = kur("sube ara");
  EXPECT_EQ(u->sayfa, Sayfa::sube("g6"));
  EXPECT_EQ(u->secili_kayit, std::optional<std::string>("k6-2"));
  EXPECT_EQ(u->arama_metni, "kasa 3");
  // Sonraki sayfa kazanır.
  u = kur("sube defter");
  // Both words set a page and a selection. defter is applied after sube, so it replaces g6 with
  // the full list and k6-2 with k6-1.
  EXPECT_EQ(u->sayfa.tur, Sayfa::Tur::TumBilgisayarlar);
  EXPECT_EQ(u->secili_kayit, std::optional<std::string>("k6-1"));
  u = kur("gecmis bagli");
  // gecmis sets the page while bagli sets the incoming session, so the two can be combined without
  // one replacing the other.
  EXPECT_EQ(u->sayfa.tur, Sayfa::Tur::Gecmis);
  EXPECT_EQ(u->gelen_oturum, (std::optional<std::pair<std::string, std::uint32_t>>({"DESTEK-PC", 614207835})));
}

TEST_F(OrnekDurumu, PencerelerVeHesap) {
  // yaz fills the target box, opens the suggestions and asks for focus. paylasim fills the
  // account's computers. Since firma is missing, yalnizFirmaIci stays false.
  auto u = kur("yazpaylasim");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->hedef_metni, "kdk");
  EXPECT_TRUE(u->oneriler_acik);
  EXPECT_EQ(u->odak_istegi, std::optional<std::string>("hedef-kutusu"));
  ASSERT_TRUE(u->bilgisayarlarim);
  EXPECT_FALSE(u->bilgisayarlarim->yalnizFirmaIci);
  EXPECT_TRUE(u->cevrimici.at(482915307));

  u = kur("paylasimfirma defter");
  ASSERT_TRUE(u->acik_pencere);
  // al gives null when another kind of window is open, so the pointer check also confirms the
  // kind.
  const auto* p = u->acik_pencere->al<pencereler::Paylas>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sure_dk, std::optional<std::uint32_t>(180));
  EXPECT_FALSE(p->eposta.empty());
  EXPECT_TRUE(p->yalniz_firma_ici);

  u = kur("paylasim pencere");
  // p has to be fetched again: the earlier pointer led into the Uygulama that the assignment above
  // destroyed.
  p = u->acik_pencere->al<pencereler::Paylas>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->numara, 482915307u);
  EXPECT_EQ(p->etiket, "EV-PC");
  EXPECT_EQ(p->kisiler.size(), 2u);

  u = kur("ekle");
  const auto* k = u->acik_pencere->al<pencereler::Kayit>();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->tur, KayitTuru::Rdp);
  // The window holds the port as editable text, unlike the sample record, where it is an optional
  // number.
  EXPECT_EQ(k->port, "3389");
  EXPECT_EQ(k->sube_id, std::optional<std::string>("g6"));
  EXPECT_TRUE(k->port_var);

  // Three words act on separate parts: giris removes the device record and opens the account
  // window, bekle marks its work as pending, and kilitli closes the vault. The theme arrives as
  // its own argument and comes back through tema_.
  u = kur("giris bekle kilitli", std::string("koyu"));
  EXPECT_FALSE(u->cihaz_kaydi.has_value());
  const auto* h = u->acik_pencere->al<pencereler::Hesap>();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->is.bekliyor);
  EXPECT_FALSE(u->defter_gorunumu->kasa_acik);
  EXPECT_EQ(tema_, TemaTercihi::Koyu);
}

}  // namespace
}  // namespace kestrova::ana

// Öneri listesi: bölüm başlıkları, seçilen önerinin eylemi, bu bilgisayarın yerel ağ listesinden
// ayıklanması; başsız karede satıra tıklamanın aynı karede listeyi kapatması.
#include "kestrova/arayuz/oneri_listesi.hpp"
#include "kestrova/arayuz/sonuclar.hpp"

#include <gtest/gtest.h>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova::ana {
namespace {

using Basliklar = std::vector<std::string_view>;

// One builder per suggestion kind. A test passes in the values it checks and the rest stay fixed,
// so a difference in the result comes from those arguments.
Oneri yazilan(std::string m) { return Oneri{YazilanOneri{std::move(m)}}; }
Oneri defter(std::string id) { return Oneri{DefterOnerisi{std::move(id), "KDK-KASA-01", "300 006 001", 1, {}, {}, {}}}; }
Oneri son(std::string hedef, std::string ad) {
  SonBaglanti s;
  s.hedef = std::move(hedef);
  s.ad = std::move(ad);
  return Oneri{SonOnerisi{s, {}}};
}
// Address and port are fixed so the action test can show that the target is taken from the number
// and not from 192.168.1.40.
Oneri yerel(std::uint32_t numara, std::string ad) {
  return Oneri{YerelOneri{YerelBilgisayar{"192.168.1.40", 7070, numara, std::move(ad)}}};
}

// Headings are returned by index, one string per suggestion, and an empty string means no heading
// above that row. A heading belongs to the first row of a run of one kind. In the first row of the
// table the second "son" and the second "yerel" get "", and the typed suggestion has no heading of
// its own.
TEST(OneriListesi, BolumBasliklari) {
  struct Durum {
    const char* ad;
    std::vector<Oneri> oneriler;
    Basliklar beklenen;
  };
  // In "yazilan arada" the typed row splits two address book rows, so "Adres defteri" comes twice:
  // the comparison is with the row just before, not with headings already shown.
  const Durum durumlar[] = {
      {"yazilan, iki son, iki yerel",
       {yazilan("kdk"), son("1", "a"), son("2", "b"), yerel(1, "x"), yerel(2, "y")},
       {"", "Son bağlantılar", "", "Bu ağda", ""}},
      {"yalniz son baglantilar", {son("1", "a"), son("2", "b"), son("3", "c")}, {"Son bağlantılar", "", ""}},
      {"yazilan arada", {defter("k1"), yazilan("kdk"), defter("k2")}, {"Adres defteri", "", "Adres defteri"}},
      {"bos", {}, {}},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(oneri_basliklari(d.oneriler), d.beklenen) << d.ad;
}

// An address book suggestion becomes KaydaBaglan with the record id, while the other three kinds
// become HedefeBaglan. Typed text has no name to pass on, so ad stays empty.
TEST(OneriListesi, SecimEylemi) {
  const Eylem y = oneri_eylemi(yazilan("10.0.0.5"));
  EXPECT_EQ(y.al<eylemler::HedefeBaglan>()->hedef, "10.0.0.5");
  EXPECT_EQ(y.al<eylemler::HedefeBaglan>()->ad, "");
  EXPECT_EQ(oneri_eylemi(defter("k6-1")).al<eylemler::KaydaBaglan>()->kayit_id, "k6-1");
  const Eylem s = oneri_eylemi(son("ofis@firma", "Ofis"));
  EXPECT_EQ(s.al<eylemler::HedefeBaglan>()->hedef, "ofis@firma");
  EXPECT_EQ(s.al<eylemler::HedefeBaglan>()->ad, "Ofis");
  const Eylem l = oneri_eylemi(yerel(482915307, "MUHASEBE-01"));
  // The number is turned into text in groups of three digits, 482915307 to "482 915 307".
  EXPECT_EQ(l.al<eylemler::HedefeBaglan>()->hedef, "482 915 307");
  EXPECT_EQ(l.al<eylemler::HedefeBaglan>()->ad, "MUHASEBE-01");
}

// Yerel ağ listesinin ayıklanışı (sonuçların uygulanışının kuralı) öneri listesinin gördüğü gibi.
TEST(OneriListesi, BuBilgisayarDegil) {
  // host and dosya are two independent sources for this computer's own number. An entry is dropped
  // when either of them equals its number, and an empty optional matches nothing.
  struct Durum {
    const char* ad;
    std::optional<std::uint32_t> host, dosya;
    YerelBilgisayar b;
    bool kalir;
  };
  // The entry's number is 5 in all rows. Where host and dosya are both empty, the name alone
  // decides: "KASA-pc" equals "Kasa-PC" once A-Z is folded, while a trailing space or the two
  // extra bytes of "ı" make the name a different one.
  const Durum durumlar[] = {
      {"baska ad ve numara", 1, 2, {"", 0, 5, "MUHASEBE-01"}, true},
      {"ayni ad buyuk harfle", {}, {}, {"", 0, 5, "KASA-pc"}, false},
      {"kucuk harfle", {}, {}, {"", 0, 5, "kasa-pc"}, false},
      {"Turkce harf farki kalir", {}, {}, {"", 0, 5, "KASA-PC\xC4\xB1"}, true},
      {"uzunluk farki", {}, {}, {"", 0, 5, "kasa-pc "}, true},
      {"hostun numarasi", 5, {}, {"", 0, 5, "X"}, false},
      {"dosyadaki numara", {}, 5, {"", 0, 5, "X"}, false},
      {"bilinmeyen numaralar", {}, {}, {"", 0, 5, "X"}, true},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(bu_bilgisayar_degil(d.b, "Kasa-PC", d.host, d.dosya), d.kalir) << d.ad;
  // "ı" ile "I" aynı sayılmaz (yalnız A-Z katlanır).
  EXPECT_TRUE(bu_bilgisayar_degil(YerelBilgisayar{"", 0, 5, "kas\xC4\xB1"}, "KASI", std::nullopt, std::nullopt));
}

// Ad yalnız bu bilgisayarın kendi adresinden gelen duyuruda karşılaştırılır: başka bir makinenin
// aynı adlı hostu (aynı kurulumdan gelen "debian" gibi) listede kalır; numara kuralları her
// kaynakta geçer.
TEST(OneriListesi, AyniAdliBaskaMakineKalir) {
  // An empty address counts as this computer, so the name is still compared when the source of the
  // announcement is not known.
  const auto bu_makineden = [](std::string_view ip) { return ip == "10.0.0.5" || ip == "127.0.0.1" || ip.empty(); };
  struct Durum {
    const char* ad;
    YerelBilgisayar b;
    bool kalir;
  };
  const Durum durumlar[] = {
      {"ayni ad, baska makine", {"10.0.0.9", 0, 5, "kasa-pc"}, true},
      {"ayni ad, bu makinenin adresi", {"10.0.0.5", 0, 5, "KASA-PC"}, false},
      {"ayni ad, geri dongu", {"127.0.0.1", 0, 5, "kasa-pc"}, false},
      {"ayni ad, adres bilinmiyor", {"", 0, 5, "kasa-pc"}, false},
      {"baska makine ama hostun numarasi", {"10.0.0.9", 0, 7, "X"}, false},
      {"baska makine ama dosyadaki numara", {"10.0.0.9", 0, 8, "X"}, false},
  };
  for (const Durum& d : durumlar)
    EXPECT_EQ(bu_bilgisayar_degil(d.b, "Kasa-PC", 7, 8, bu_makineden), d.kalir) << d.ad;
}

// The list reports a click by adding to eylemler and by changing acik and hedef, which live
// outside the frame function so that they carry over from one frame to the next.
TEST(OneriListesi, TiklamaAyniKaredeKapatir) {
  test::BasliksizArayuz a(600, 600);
  const Palet p = palet_yap(false);
  bool acik = true;
  std::string hedef = "kdk";
  std::vector<Eylem> eylemler;
  bool tiklama_karesinde_kapali = false;
  int kare = 0;
  auto ciz = [&] {
    // Öneriler her karede yeniden kurulur (bağlan kutusu gibi).
    const std::vector<Oneri> oneriler{yazilan("kdk"), son("300 006 001", "KAD-KASA-01"), son("2", "b"),
                                      yerel(482915307, "MUHASEBE-01"), yerel(3, "y")};
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // The size before the call tells whether this very frame added an action. Checking only after
    // the run would also accept a list that closes one frame later.
    const std::size_t once = eylemler.size();
    oneri_listesi(400, oneriler, p, OneriListesiDurumu{0, acik, hedef, {}}, eylemler);
    if (eylemler.size() > once && !acik && hedef.empty()) tiklama_karesinde_kapali = true;
    ++kare;
  };
  // One frame is drawn without a click first, so the list has been laid out before the mouse
  // reaches it.
  a.kare(ciz);
  // Yazılan satır 20..76, "Son bağlantılar" başlığı 76..102, ilk son bağlantı 102..158.
  a.tikla(200, 112, ciz);
  // y = 112 falls in 102..158, the second suggestion, so its target "300 006 001" is expected. A
  // size of exactly 1 also rules out a second action from the later frames of the same click.
  ASSERT_EQ(eylemler.size(), 1u);
  EXPECT_EQ(eylemler[0].al<eylemler::HedefeBaglan>()->hedef, "300 006 001");
  EXPECT_TRUE(tiklama_karesinde_kapali);
  EXPECT_FALSE(acik);
  EXPECT_TRUE(hedef.empty());
}

}  // namespace
}  // namespace kestrova::ana

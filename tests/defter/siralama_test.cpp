// Liste sıraları: küçültmeler, kararlılık, şube grupları, etiketler, öneriler, içe aktarma adları
// ve çevrimiçi durum.
#include "kestrova/defter/siralama.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds a record with only the fields the ordering reads; the rest keep their defaults. Without
// further arguments it has no branch, an empty address and the type Kestrova.
KayitGorunumu kayit(std::string id, std::string ad, std::optional<std::string> sube = std::nullopt,
                    std::string adres = "", KayitTuru tur = KayitTuru::Kestrova) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.sube_id = std::move(sube);
  k.icerik.ad = std::move(ad);
  k.icerik.adres = std::move(adres);
  k.icerik.tur = tur;
  return k;
}

std::vector<std::string> idler(const std::vector<const KayitGorunumu*>& l) {
  std::vector<std::string> r;
  for (const auto* k : l) r.push_back(k->id);
  return r;
}

// The pointers aim into the given vector, so it must outlive them and must not grow meanwhile.
// Sorting then moves pointers and leaves the records where they are.
std::vector<const KayitGorunumu*> isaretciler(const std::vector<KayitGorunumu>& l) {
  std::vector<const KayitGorunumu*> r;
  for (const auto& k : l) r.push_back(&k);
  return r;
}

TEST(Siralama, KucukHarfle) {
  // False in both directions means the two names tie, which leaves their order to the stability of
  // the sort.
  EXPECT_FALSE(kucuk_harfle_once_mi("ankara", "Ankara"));
  EXPECT_FALSE(kucuk_harfle_once_mi("Ankara", "ankara"));
  EXPECT_TRUE(kucuk_harfle_once_mi("Ada", "adana"));
  EXPECT_FALSE(kucuk_harfle_once_mi("adana", "Ada"));
  EXPECT_TRUE(kucuk_harfle_once_mi("ankara", "Zonguldak"));
  EXPECT_TRUE(kucuk_harfle_once_mi("Izmir", "İzmir"));  // izmir < i + U+0307 + zmir
  EXPECT_FALSE(kucuk_harfle_once_mi("İzmir", "Izmir"));
  EXPECT_TRUE(kucuk_harfle_once_mi("zeytin", "çam"));   // aksanlı harfler sonra
  const SubeGorunumu adsiz{"1", std::nullopt, std::nullopt, 0}, ankara{"2", "Ankara", std::nullopt, 0};
  // A branch without a name comes before any named one, and compared with itself it is not
  // "before", as std::sort-style comparisons require.
  EXPECT_TRUE(sube_once_mi(adsiz, ankara));
  EXPECT_FALSE(sube_once_mi(ankara, adsiz));
  EXPECT_FALSE(sube_once_mi(adsiz, adsiz));
}

TEST(Siralama, SubelerVeKayitlarKararli) {
  // Ties must keep their input order: k1 stays ahead of k2, and "ankara" ahead of "Ankara" because
  // it was entered first.
  std::vector<SubeGorunumu> subeler = {{"z", "Zeta", std::nullopt, 0}, {"k1", std::nullopt, std::nullopt, 0},
                                       {"a", "ankara", std::nullopt, 0}, {"A", "Ankara", std::nullopt, 0},
                                       {"k2", std::nullopt, std::nullopt, 0}};
  subeleri_sirala(subeler);
  std::vector<std::string> s;
  for (const auto& x : subeler) s.push_back(x.id);
  EXPECT_EQ(s, (std::vector<std::string>{"k1", "k2", "a", "A", "z"}));

  // Lowercased, the names order as ankara (2, 4), izmir (3), i + U+0307 + zmir (1), çorum (6), and
  // the Greek name last (5).
  std::vector<KayitGorunumu> kayitlar = {kayit("1", "İzmir"), kayit("2", "ankara"), kayit("3", "Izmir"),
                                         kayit("4", "Ankara"), kayit("5", "ΟΔΟΣ"), kayit("6", "Çorum")};
  kayitlari_sirala(kayitlar);
  std::vector<std::string> k;
  for (const auto& x : kayitlar) k.push_back(x.id);
  EXPECT_EQ(k, (std::vector<std::string>{"2", "4", "3", "1", "6", "5"}));
}

TEST(Siralama, SatirlarSubeGruplarinda) {
  DefterGorunumu g;
  // Groups follow the position of a branch in this list, not its name. b1 appears twice and its
  // first position counts, so records 4 and 6 lead, then 1 and 5 for b2. Record 3 names a branch
  // that is not listed and joins the branchless record 2 at the end, in input order.
  g.subeler = {{"b1", "Ankara", std::nullopt, 0}, {"b2", "İzmir", std::nullopt, 0}, {"b1", "tekrar", std::nullopt, 0}};
  const std::vector<KayitGorunumu> kayitlar = {kayit("1", "a", "b2"), kayit("2", "b"), kayit("3", "c", "silinmis"),
                                               kayit("4", "d", "b1"), kayit("5", "e", "b2"), kayit("6", "f", "b1")};
  auto satirlar = isaretciler(kayitlar);
  satirlari_subeye_gore_sirala(satirlar, g);
  EXPECT_EQ(idler(satirlar), (std::vector<std::string>{"4", "6", "1", "5", "2", "3"}));
  // Şubesiz görünümde boş şube listesi: sıra değişmez.
  auto ayni = isaretciler(kayitlar);
  satirlari_subeye_gore_sirala(ayni, DefterGorunumu{});
  EXPECT_EQ(idler(ayni), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(Siralama, EtiketlerVeIceAktarmaAdlari) {
  // Sorted by raw bytes with exact duplicates removed: capitals come first, "Kritik" and "kritik"
  // both stay, and "çağrı" goes last because its first byte is above ASCII. Branch names from an
  // import, below, follow the same rule, unlike the case-blind branch order tested earlier.
  std::vector<std::string> etiketler = {"kritik", "ofis", "Kritik", "kritik", "ofis", "çağrı", "Ofis"};
  etiketleri_sirala(etiketler);
  EXPECT_EQ(etiketler, (std::vector<std::string>{"Kritik", "Ofis", "kritik", "ofis", "çağrı"}));
  std::vector<std::string> subeler = {"Merkez", "Şube 2", "Merkez", "ankara", "Ankara"};
  metinleri_sirala(subeler);
  EXPECT_EQ(subeler, (std::vector<std::string>{"Ankara", "Merkez", "ankara", "Şube 2"}));
  std::vector<std::string> bos;
  etiketleri_sirala(bos);
  EXPECT_TRUE(bos.empty());
}

TEST(Siralama, CevrimiciDurumu) {
  CevrimiciBilgisi p;
  p.yerel_numaralar = {111111111};
  p.cevrimici_haritasi = {{222222222, true}, {333333333, false}, {111111111, false}};
  // Spaces and dashes in an address are ignored when it is read as a number. 111111111 is marked
  // offline in the map, but the local list wins. A number missing from the map, an address that is
  // not a number, and the Rdp and Ssh types all give Belirsiz, even where the map has 222222222
  // online.
  const std::vector<std::pair<KayitIcerik, CevrimiciDurumu>> durumlar = {
      {kayit("", "", std::nullopt, "111 111 111").icerik, CevrimiciDurumu::Cevrimici},  // yerel ağ önce
      {kayit("", "", std::nullopt, "222-222-222").icerik, CevrimiciDurumu::Cevrimici},
      {kayit("", "", std::nullopt, "333333333").icerik, CevrimiciDurumu::Cevrimdisi},
      {kayit("", "", std::nullopt, "444444444").icerik, CevrimiciDurumu::Belirsiz},
      {kayit("", "", std::nullopt, "sunucu.local").icerik, CevrimiciDurumu::Belirsiz},
      {kayit("", "", std::nullopt, "222222222", KayitTuru::Rdp).icerik, CevrimiciDurumu::Belirsiz},
      {kayit("", "", std::nullopt, "222222222", KayitTuru::Ssh).icerik, CevrimiciDurumu::Belirsiz},
  };
  for (const auto& [ic, beklenen] : durumlar) EXPECT_EQ(cevrimici_durumu(p, ic), beklenen) << ic.adres;
}

TEST(Siralama, Oneriler) {
  CevrimiciBilgisi p;
  // Gives each name the next number from 100000001 as its address and records its presence under
  // that number, clearing the map on every call so that cases do not mix.
  auto sirala = [&](std::vector<std::pair<std::string, bool>> girdi, std::string_view yazilan) {
    std::vector<KayitGorunumu> kayitlar;
    p.cevrimici_haritasi.clear();
    std::uint32_t numara = 100000000;
    for (auto& [ad, cevrimici] : girdi) {
      kayitlar.push_back(kayit(ad, ad, std::nullopt, std::to_string(++numara)));
      p.cevrimici_haritasi[numara] = cevrimici;
    }
    // Taken only once the vector is complete, since push_back may move the records.
    auto l = isaretciler(kayitlar);
    onerileri_sirala(l, turkce_kucult(yazilan), p);
    return idler(l);
  };
  using V = std::vector<std::string>;
  // Names starting with the query come first, then online before offline, then by name. Antalya
  // and Ankara both match, and Antalya is online; Adana and Manisa only contain "an", so they
  // follow.
  EXPECT_EQ(sirala({{"Manisa", true}, {"Adana", true}, {"Ankara", false}, {"Antalya", true}}, "an"),
            (V{"Antalya", "Ankara", "Adana", "Manisa"}));
  // A matching start outranks presence: offline Ankara beats online Bakan.
  EXPECT_EQ(sirala({{"Bakan", true}, {"Ankara", false}}, "an"), (V{"Ankara", "Bakan"}));
  // The last tie-break compares the names as written, so the capital wins although it was entered
  // second.
  EXPECT_EQ(sirala({{"ankara", false}, {"Ankara", false}}, "an"), (V{"Ankara", "ankara"}));
  EXPECT_EQ(sirala({{"Çorum", false}, {"adana", false}, {"Yalova", false}}, "z"), (V{"Yalova", "adana", "Çorum"}));
  EXPECT_EQ(sirala({{"Istanbul", true}, {"İstanbul", false}}, "ist"), (V{"İstanbul", "Istanbul"}));
  EXPECT_EQ(sirala({{"İstanbul", true}, {"Iğdır", false}}, "ı"), (V{"Iğdır", "İstanbul"}));
  EXPECT_EQ(sirala({{"b", false}, {"a", true}}, ""), (V{"a", "b"}));  // boş sorgu her adın öneki

  // Anahtar alanları.
  KayitIcerik ic = kayit("", "Ankara", std::nullopt, "100000001").icerik;
  p.cevrimici_haritasi = {{100000001, true}};
  // The flags are negative: the first is true when the name does not start with the query, the
  // second when the record is not online. False sorts before true, so good matches rise.
  EXPECT_EQ(oneri_anahtari("an", p, ic), (OneriAnahtari{false, false, "Ankara"}));
  EXPECT_EQ(oneri_anahtari("ank a", p, ic), (OneriAnahtari{true, false, "Ankara"}));
  p.cevrimici_haritasi.clear();
  EXPECT_EQ(oneri_anahtari("", p, ic), (OneriAnahtari{false, true, "Ankara"}));
  // In each pair the later fields favour the other side, so only the earlier field can explain the
  // result.
  EXPECT_TRUE(oneri_once_mi({false, true, "z"}, {true, false, "a"}));
  EXPECT_TRUE(oneri_once_mi({false, false, "z"}, {false, true, "a"}));
  EXPECT_TRUE(oneri_once_mi({false, false, "Z"}, {false, false, "a"}));
  EXPECT_FALSE(oneri_once_mi({false, false, "a"}, {false, false, "a"}));
}

}  // namespace
}  // namespace kestrova

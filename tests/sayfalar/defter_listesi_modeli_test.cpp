// Adres defteri listesinin kararları: görünümlerin listeleri, arama ve etiket süzgeci, gruplama
// ve başlıklar, sayı satırı, klavyeyle seçim, seçimin düzeltilmesi, sütun düzeni, satır metinleri,
// etiket renkleri, son bağlantı ve yıldız.
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"

#include <gtest/gtest.h>

#include "kestrova/sayfalar/arama_modeli.hpp"
#include "tests/ortak/defter_kaydi.hpp"

namespace kestrova::ana {
namespace {

using test::defter_kaydi;

// Şubeler ada göre (kilitli olan önce), kayıtlar ada göre: görünümün kendi sıraları.
class DefterListesi : public testing::Test {
 protected:
  // The tests depend on these positions: kayitlar[0] is isik, kayitlar[2] is ofis and subeler[2]
  // is g1. The record yedek points to a branch id that is not in subeler, while ofis has no branch
  // id; the two cases are told apart in several tests.
  DefterListesi() {
    g.kasa_acik = true;
    g.subeler = {SubeGorunumu{"g2", std::nullopt, Ozel{}, 1}, SubeGorunumu{"g3", "Ankara", std::nullopt, 1},
                 SubeGorunumu{"g1", "Merkez", std::nullopt, 1}};
    g.kayitlar = {
        defter_kaydi("isik", "g1", KayitTuru::Kestrova, "ISIK", "100 000 001", std::nullopt, {"Kritik"}),
        defter_kaydi("kasa7", "g3", KayitTuru::Kestrova, "Kasa 07", "100 000 002", std::nullopt, {"kritik", "Yazıcı"}),
        defter_kaydi("ofis", std::nullopt, KayitTuru::Kestrova, "Ofis", "ofis@firma"),
        defter_kaydi("sunucu", "g1", KayitTuru::Rdp, "Sunucu", "10.0.0.5", 3390),
        defter_kaydi("yedek", "silinmis", KayitTuru::Ssh, "Yedek", "yedek.local"),
    };
    // The spelling differs from the records on purpose of the colour tests: the record's "Yazıcı"
    // has a dotless ı and so does not match "YAZICI" here.
    g.etiketler = {Etiket{"Kritik", Renk::Kirmizi}, Etiket{"YAZICI", Renk::Mor}};
    // Keys are the addresses without their spaces, "100 000 001" becoming 100000001. The address
    // ofis@firma has no entry, which gives that record status 2.
    bilgi.cevrimici_haritasi = {{100000001, true}, {100000002, false}};
  }

  // Builds the model without a cache, so it also serves as the reference for the cached search.
  ListeModeli kur(const Sayfa& s, std::string_view arama = {}, std::optional<std::string> etiket = std::nullopt) {
    return liste_modeli(g, s, arama, etiket, sik, bilgi);
  }
  // Reduces the rows to their ids in list order, so one comparison covers both content and order.
  static std::vector<std::string> kimlikler(const ListeModeli& m) {
    std::vector<std::string> v;
    for (const auto& s : m.satirlar) v.push_back(s.kayit->id);
    return v;
  }

  DefterGorunumu g;
  // The id yok-olan belongs to no record; the favourites view has to pass over it and list just
  // the other two.
  std::set<std::string> sik{"sunucu", "ofis", "yok-olan"};
  CevrimiciBilgisi bilgi;
};

using V = std::vector<std::string>;

TEST_F(DefterListesi, GorunumlerBasliklarVeSiralar) {
  const struct {
    Sayfa sayfa;
    const char* baslik;
    bool gruplu;
    V kimlikler;
  } tablo[] = {
      // Şube sırası: Ankara, Merkez; şubesi olmayan ve şubesi silinmiş olanlar sonda, ad sırasıyla.
      {Sayfa{Sayfa::Tur::TumBilgisayarlar, {}}, "Tüm bilgisayarlar", true, {"kasa7", "isik", "sunucu", "ofis", "yedek"}},
      {Sayfa{Sayfa::Tur::SikKullanilanlar, {}}, "Sık kullanılanlar", true, {"sunucu", "ofis"}},
      // Yalnız durum 1: belirsiz takma adlı kayıt da Uzak Masaüstü de girmez.
      {Sayfa{Sayfa::Tur::Cevrimici, {}}, "Çevrimiçi", true, {"isik"}},
      {Sayfa::sube("g1"), "Merkez", false, {"isik", "sunucu"}},
      {Sayfa{Sayfa::Tur::Subesiz, {}}, "Şubesiz", false, {"ofis"}},
      // Defter görünümü olmayan sayfa tüm bilgisayarlar gibi.
      {Sayfa{Sayfa::Tur::Ayarlar, {}}, "Tüm bilgisayarlar", true, {"kasa7", "isik", "sunucu", "ofis", "yedek"}},
  };
  for (const auto& t : tablo) {
    const ListeModeli m = kur(t.sayfa);
    EXPECT_EQ(m.tur, ListeTuru::Liste);
    EXPECT_EQ(m.baslik, t.baslik);
    EXPECT_EQ(m.gruplu, t.gruplu) << t.baslik;
    EXPECT_EQ(kimlikler(m), t.kimlikler) << t.baslik;
    // basliklar runs parallel to satirlar, ungrouped views included: slot i is the heading above
    // row i, or empty.
    EXPECT_EQ(m.basliklar.size(), m.satirlar.size());
  }
}

TEST_F(DefterListesi, KilitliVeGitmisSube) {
  // g2 is the branch with Ozel set and no name. A page for it gives its own list type instead of
  // an empty list.
  EXPECT_EQ(kur(Sayfa::sube("g2")).tur, ListeTuru::KilitliSube);
  EXPECT_EQ(kur(Sayfa::sube("silinmis")).tur, ListeTuru::SubeYok);
  // The record yedek still carries the id silinmis, yet it is not listed under that page; it
  // appears among the branchless ones in the full view.
  EXPECT_TRUE(kur(Sayfa::sube("silinmis")).satirlar.empty());
}

// Uzak Masaüstü 3390'da, kapısız SSH ve takma adlı ürün kaydı: satır metinleri, noktalar, sayılar.
TEST_F(DefterListesi, SatirMetinleriNoktalarVeSayilar) {
  const ListeModeli m = kur(Sayfa{Sayfa::Tur::TumBilgisayarlar, {}});
  const struct {
    const char* id;
    const char* adres;
    const char* tur;
    // 0 is an entry saying offline, 1 an entry saying online, 2 no known state. Remote desktop and
    // SSH records get 2 here, as does the one with an alias address.
    std::uint8_t durum;
  } beklenen[] = {
      {"kasa7", "100 000 002", "Kestrova", 0},     {"isik", "100 000 001", "Kestrova", 1},
      {"sunucu", "10.0.0.5:3390", "Uzak Masaüstü", 2}, {"ofis", "ofis@firma", "Kestrova", 2},
      {"yedek", "yedek.local", "SSH", 2},
  };
  // Must be fatal: the loop indexes beslenen rows and expected rows with the same i.
  ASSERT_EQ(m.satirlar.size(), std::size(beklenen));
  for (std::size_t i = 0; i < m.satirlar.size(); ++i) {
    const ListeSatiri& s = m.satirlar[i];
    EXPECT_EQ(s.kayit->id, beklenen[i].id);
    EXPECT_EQ(adres_metni(s.kayit->icerik), beklenen[i].adres);
    EXPECT_EQ(tur_etiketi(s.kayit->icerik), beklenen[i].tur);
    EXPECT_EQ(s.durum, beklenen[i].durum) << beklenen[i].id;
  }
  EXPECT_TRUE(ad_soluk(0));
  EXPECT_FALSE(ad_soluk(1));
  EXPECT_FALSE(ad_soluk(2));  // belirsiz durumda ad soluk değil
  EXPECT_EQ(m.sayac, "5 bilgisayar · 1 çevrimiçi");

  // Başlıklar şube kimliği her değiştiğinde; sayılar bütün listeden, durum 2 çevrimiçi sayılmaz.
  ASSERT_TRUE(m.basliklar[0]);
  EXPECT_EQ(m.basliklar[0]->ad, "Ankara");
  EXPECT_EQ(m.basliklar[0]->sayac, "1 bilgisayar · 0 çevrimiçi");
  ASSERT_TRUE(m.basliklar[1]);
  EXPECT_EQ(m.basliklar[1]->ad, "Merkez");
  EXPECT_EQ(m.basliklar[1]->sayac, "2 bilgisayar · 1 çevrimiçi");
  EXPECT_FALSE(m.basliklar[2]);
  ASSERT_TRUE(m.basliklar[3]);
  EXPECT_EQ(m.basliklar[3]->ad, "Şubesiz");
  ASSERT_TRUE(m.basliklar[4]);  // silinmiş şubenin kimliği şubesizlerden farklı
  EXPECT_EQ(m.basliklar[4]->ad, "Şubesiz");
  EXPECT_EQ(m.basliklar[4]->sayac, "1 bilgisayar · 0 çevrimiçi");

  // Gruplanmayan görünümde başlık yok.
  for (const auto& b : kur(Sayfa::sube("g1")).basliklar) EXPECT_FALSE(b);
}

TEST_F(DefterListesi, HepsiSubesizseTekBaslik) {
  // With no ids left, the id does not change after the first row, so yedek no longer gets a second
  // "Şubesiz" heading and the single one counts the whole list.
  for (auto& k : g.kayitlar) k.sube_id.reset();
  const ListeModeli m = kur(Sayfa{Sayfa::Tur::TumBilgisayarlar, {}});
  ASSERT_TRUE(m.basliklar[0]);
  EXPECT_EQ(m.basliklar[0]->ad, "Şubesiz");
  EXPECT_EQ(m.basliklar[0]->sayac, "5 bilgisayar · 1 çevrimiçi");
  for (std::size_t i = 1; i < m.basliklar.size(); ++i) EXPECT_FALSE(m.basliklar[i]);
}

TEST_F(DefterListesi, AramaVeSayac) {
  const Sayfa tum{Sayfa::Tur::TumBilgisayarlar, {}};
  // Matching folds case the Turkish way, so ISIK and ısık meet, and an address is found without
  // its spaces. The counter quotes the query trimmed but in its own case. A query of spaces counts
  // as no search: the full list and the ordinary counter come back.
  const struct {
    const char* arama;
    V kimlikler;
    const char* sayac;
  } tablo[] = {
      {"ısık", {"isik"}, "\"ısık\" için 1 sonuç"},
      {"  ISIK  ", {"isik"}, "\"ISIK\" için 1 sonuç"},
      {"7", {"kasa7"}, "\"7\" için 1 sonuç"},
      {"100000001", {"isik"}, "\"100000001\" için 1 sonuç"},
      // Şube adıyla: adı olmayan, hiç olmayan ve silinmiş şube "Şubesiz".
      {"şubesiz", {"ofis", "yedek"}, "\"şubesiz\" için 2 sonuç"},
      {"merkez", {"isik", "sunucu"}, "\"merkez\" için 2 sonuç"},
      {"yok böyle", {}, "\"yok böyle\" için 0 sonuç"},
      {"   ", {"kasa7", "isik", "sunucu", "ofis", "yedek"}, "5 bilgisayar · 1 çevrimiçi"},
  };
  for (const auto& t : tablo) {
    const ListeModeli m = kur(tum, t.arama);
    EXPECT_EQ(kimlikler(m), t.kimlikler) << t.arama;
    EXPECT_EQ(m.sayac, t.sayac) << t.arama;
  }
}

// Önbellekli arama önbelleksizle aynı sonucu verir; kaydın adı, etiketi ya da şubesinin adı
// değişince eski küçültülmüş metin kullanılmaz.
TEST_F(DefterListesi, AramaOnbellegiEskimez) {
  const Sayfa tum{Sayfa::Tur::TumBilgisayarlar, {}};
  AramaOnbellegi o;
  // The same cache o goes through each call, so lowered text left by an earlier query is there to
  // be misused by a later one.
  auto ara = [&](std::string_view sorgu) { return kimlikler(liste_modeli(g, tum, sorgu, std::nullopt, sik, bilgi, &o)); };
  for (const char* sorgu : {"ısık", "merkez", "şubesiz", "7", "kritik", "10.0"}) {
    EXPECT_EQ(ara(sorgu), kimlikler(kur(tum, sorgu))) << sorgu;
  }
  // Six queries over five records leave five entries: the cache grows with the records, not with
  // the queries.
  EXPECT_EQ(o.boyut(), g.kayitlar.size());
  // The id stays isik while the name changes, so an entry found by id alone would still answer to
  // the old name.
  g.kayitlar[0].icerik.ad = "Kapı";  // ISIK
  EXPECT_EQ(ara("ısık"), V{});
  EXPECT_EQ(ara("kapı"), V{"isik"});
  g.kayitlar[2].icerik.etiketler = {"Yönetim"};  // ofis
  EXPECT_EQ(ara("yönetim"), V{"ofis"});
  // Here no record changes, just the branch they point to. Both records of g1 have to drop the old
  // branch name and answer to the new one.
  g.subeler[2].ad = "Genel Müdürlük";  // g1, eskiden Merkez
  EXPECT_EQ(ara("merkez"), V{});
  EXPECT_EQ(ara("genel"), (V{"isik", "sunucu"}));
  // Görünümden çıkan kayıtların girdileri sınırsız birikmez.
  for (int i = 0; i < 200; ++i) {
    g.kayitlar[0].id = "gecici-" + std::to_string(i);
    ara("kapı");
  }
  EXPECT_LE(o.boyut(), 2 * g.kayitlar.size() + 64 + 1);
}

TEST_F(DefterListesi, EtiketSuzgeciVeCipler) {
  const Sayfa tum{Sayfa::Tur::TumBilgisayarlar, {}};
  // Bayt sırası, harf büyüklüğü ayrı; çipler süzgeçten önceki görünüm listesinden.
  EXPECT_EQ(kur(tum).etiketler, (V{"Kritik", "Yazıcı", "kritik"}));
  const ListeModeli m = kur(tum, {}, std::string("Kritik"));
  // The filter compares tags exactly, so "Kritik" leaves out kasa7, although the colour lookup
  // treats the two spellings as one.
  EXPECT_EQ(kimlikler(m), V{"isik"});
  EXPECT_EQ(m.etiketler, (V{"Kritik", "Yazıcı", "kritik"}));
  EXPECT_EQ(kimlikler(kur(tum, {}, std::string("kritik"))), V{"kasa7"});
  // Seçili etiket görünümde yoksa da süzer.
  EXPECT_TRUE(kur(Sayfa::sube("g1"), {}, std::string("kritik")).satirlar.empty());
  EXPECT_EQ(kur(Sayfa::sube("g1")).etiketler, V{"Kritik"});
  // Aynı etiketi taşıyan kayıtlar tek çip verir.
  for (auto& k : g.kayitlar) k.icerik.etiketler = {"Ortak"};
  EXPECT_EQ(kur(tum).etiketler, V{"Ortak"});

  // A click on the selected chip clears the filter, a click on another replaces it. Spelling
  // counts here as well: with "kritik" selected, "Kritik" is another chip.
  EXPECT_EQ(cipe_tiklandi(std::nullopt, "Kritik"), std::optional<std::string>("Kritik"));
  EXPECT_EQ(cipe_tiklandi(std::string("Kritik"), "Kritik"), std::nullopt);
  EXPECT_EQ(cipe_tiklandi(std::string("kritik"), "Kritik"), std::optional<std::string>("Kritik"));
}

TEST_F(DefterListesi, EtiketRengi) {
  // The lookup ignores case for ASCII letters alone: "yazici" meets "YAZICI", while ı and İ stay
  // different from I. Spaces are not trimmed, and a tag without a definition is grey.
  const struct {
    const char* ad;
    Renk renk;
  } tablo[] = {
      {"Kritik", Renk::Kirmizi}, {"kritik", Renk::Kirmizi}, {"KRİTİK", Renk::Gri},  // İ ASCII değil
      {"yazici", Renk::Mor},     {"Yazıcı", Renk::Gri},     {"Kritik ", Renk::Gri}, {"", Renk::Gri},
  };
  for (const auto& t : tablo) EXPECT_EQ(etiket_rengi_bul(g.etiketler, t.ad), t.renk) << t.ad;
  // İlk eşleşen kazanır.
  g.etiketler.push_back(Etiket{"KRITIK", Renk::Yesil});
  EXPECT_EQ(etiket_rengi_bul(g.etiketler, "kritik"), Renk::Kirmizi);
}

TEST(DefterListesiSatirlari, AdresMetni) {
  // A port is shown when it differs from the default of its own type: 3389 is left out for remote
  // desktop but written for SSH, whose default is 22. A Kestrova record shows the bare address
  // even with a port set.
  const struct {
    KayitTuru tur;
    std::optional<std::uint16_t> port;
    const char* metin;
  } tablo[] = {
      {KayitTuru::Rdp, 3389, "h"},         {KayitTuru::Rdp, 3390, "h:3390"}, {KayitTuru::Rdp, std::nullopt, "h"},
      {KayitTuru::Ssh, 22, "h"},           {KayitTuru::Ssh, 2222, "h:2222"}, {KayitTuru::Ssh, std::nullopt, "h"},
      {KayitTuru::Ssh, 3389, "h:3389"},    {KayitTuru::Kestrova, 7070, "h"},
  };
  for (const auto& t : tablo) {
    KayitIcerik k;
    k.tur = t.tur;
    k.adres = "h";
    k.port = t.port;
    EXPECT_EQ(adres_metni(k), t.metin);
  }
}

TEST(DefterListesiSatirlari, SonBaglantiZamani) {
  KayitIcerik k;
  k.tur = KayitTuru::Rdp;
  k.adres = "10.0.0.5";
  // Time 900 has another type and 800 an address with a trailing space, so both drop out. Of 100,
  // 300 and 200 the largest is wanted, and it stands neither first nor last among them.
  std::vector<SonBaglanti> son = {
      {"10.0.0.5", "a", std::nullopt, 100, KayitTuru::Rdp},  {"10.0.0.5", "a", std::nullopt, 900, KayitTuru::Ssh},
      {"10.0.0.5 ", "a", std::nullopt, 800, KayitTuru::Rdp}, {"10.0.0.5", "a", std::nullopt, 300, KayitTuru::Rdp},
      {"10.0.0.5", "a", std::nullopt, 200, KayitTuru::Rdp},
  };
  EXPECT_EQ(son_baglanti_zamani(son, k), std::optional<std::uint64_t>(300));
  k.adres = "10.0.0.6";
  EXPECT_EQ(son_baglanti_zamani(son, k), std::nullopt);
}

TEST(DefterListesiSatirlari, Yildiz) {
  // A favourite is drawn full whatever the other flags say. Otherwise yildiz decides before satir,
  // so amber wins over grey when both are set.
  const struct {
    bool sik, satir, yildiz;
    YildizCizimi cizim;
  } tablo[] = {
      {true, false, false, YildizCizimi::Dolu},    {true, true, true, YildizCizimi::Dolu},
      {false, false, false, YildizCizimi::Yok},    {false, true, false, YildizCizimi::BosGri},
      {false, false, true, YildizCizimi::BosAmber}, {false, true, true, YildizCizimi::BosAmber},
  };
  for (const auto& t : tablo) EXPECT_EQ(yildiz_cizimi(t.sik, t.satir, t.yildiz), t.cizim);
  EXPECT_STREQ(yildiz_ipucu(true), "Sık kullanılanlardan çıkar");
  EXPECT_STREQ(yildiz_ipucu(false), "Sık kullanılanlara ekle");
  // ImGui tells the items of a window apart by id, so the star needs one that differs from the
  // record's own id and from the other stars.
  EXPECT_NE(yildiz_kimligi("a"), "a");
  EXPECT_NE(yildiz_kimligi("a"), yildiz_kimligi("b"));
}

TEST_F(DefterListesi, KlavyeVeSecimDuzeltme) {
  const ListeModeli m = kur(Sayfa{Sayfa::Tur::TumBilgisayarlar, {}});  // kasa7 isik sunucu ofis yedek
  using S = std::optional<std::string>;
  // The three flags are down, up and Enter. The move comes before Enter: from isik, down with
  // Enter connects to sunucu. With nothing selected, or a selection outside the list, an arrow
  // goes to the first row, while Enter alone with no selection does nothing.
  const struct {
    S once;
    ListeTuslari tuslar;
    S sonra;
    bool baglan;
  } tablo[] = {
      {std::nullopt, {true, false, false}, "kasa7", false},
      {std::nullopt, {false, true, false}, "kasa7", false},
      {"kasa7", {true, false, false}, "isik", false},
      {"yedek", {true, false, false}, "yedek", false},  // sonda kalır
      {"kasa7", {false, true, false}, "kasa7", false},  // başta kalır
      {"sunucu", {true, true, false}, "isik", false},   // ikisi birden: yukarı kazanır
      {"listede-yok", {true, false, false}, "kasa7", false},
      {"isik", {false, false, true}, "isik", true},
      {"isik", {true, false, true}, "sunucu", true},
      {std::nullopt, {false, false, true}, std::nullopt, false},
  };
  for (const auto& t : tablo) {
    S secili = t.once;
    // The variable shares its name with the namespace eylemler; lookup before :: passes over
    // variables, so eylemler::KaydaBaglan below still means the type.
    std::vector<Eylem> eylemler;
    tuslari_isle(m.satirlar, t.tuslar, secili, eylemler);
    EXPECT_EQ(secili, t.sonra) << t.once.value_or("-");
    ASSERT_EQ(eylemler.size(), t.baglan ? 1u : 0u);
    if (t.baglan) {
      ASSERT_TRUE(eylemler[0].al<eylemler::KaydaBaglan>());
      EXPECT_EQ(eylemler[0].al<eylemler::KaydaBaglan>()->kayit_id, *t.sonra);
    }
  }
  // Kareler gibi: önce tuşlar, sonra düzeltme. İlk kare ilk satırı seçer; aşağı, aşağı, yukarı
  // ikinci satırda biter.
  S secili;
  std::vector<Eylem> e;
  // The selection runs from nothing to kasa7, then isik, sunucu and back to isik. The first step
  // has no key pressed, so kasa7 comes from secimi_duzelt.
  for (ListeTuslari t : {ListeTuslari{}, {true, false, false}, {true, false, false}, {false, true, false}}) {
    tuslari_isle(m.satirlar, t, secili, e);
    secimi_duzelt(m.satirlar, secili);
  }
  EXPECT_EQ(secili, S("isik"));

  S s;
  secimi_duzelt(m.satirlar, s);
  EXPECT_EQ(s, S("kasa7"));
  s = "ofis";
  secimi_duzelt(m.satirlar, s);
  EXPECT_EQ(s, S("ofis"));
  s = "silinmis-kayit";
  secimi_duzelt(m.satirlar, s);
  EXPECT_EQ(s, S("kasa7"));
  s = "ofis";
  // An empty list leaves the selection alone, so a search without results does not lose it.
  secimi_duzelt({}, s);
  EXPECT_EQ(s, S("ofis"));
}

TEST(DefterListesiDuzeni, SutunDuzeni) {
  // Tags start 150 after the address in each row. The address starts at 34% of the width for 700
  // and 760 (238 and 258.4); at 400 and 1000 that would be 136 and 340, but 190 and 330 are
  // expected. The x positions are filled in even where the matching flag is false.
  const struct {
    float w;
    float adres;
    bool etiketler;
    float etiket_x;
    bool son;
    float son_x;
  } tablo[] = {
      {400, 190, false, 340, false, 360},
      {700, 238, true, 388, false, 660},
      {760, 258.4f, true, 408.4f, false, 720},
      {1000, 330, true, 480, true, 854},
  };
  for (const auto& t : tablo) {
    const KolonDuzeni d = kolon_duzeni(t.w, true);
    EXPECT_FLOAT_EQ(d.genislik, t.w);
    EXPECT_NEAR(d.adres_x, t.adres, 1e-3) << t.w;
    EXPECT_EQ(d.etiketler_var, t.etiketler) << t.w;
    EXPECT_NEAR(d.etiketler_x, t.etiket_x, 1e-3) << t.w;
    EXPECT_EQ(d.son_baglanti_var, t.son) << t.w;
    EXPECT_NEAR(d.son_baglanti_x, t.son_x, 1e-3) << t.w;
    EXPECT_TRUE(d.gruplu);
  }
  EXPECT_FALSE(kolon_duzeni(500, false).gruplu);
}

}  // namespace
}  // namespace kestrova::ana

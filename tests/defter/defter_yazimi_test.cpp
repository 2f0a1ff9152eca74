// Defterin okunması ve yazımları, geri döngüdeki sınama hesap sunucusuna karşı: okuma hatasında
// önbellek, şube ve kayıt gövdeleri, bağlantı şifresinin hangi kayda gittiği, toplu eklemenin
// şubeleri ve partileri (açık özel şubenin satırları dahil), etiketler ve cihaz yönetimi listesi.
#include "kestrova/defter/defter_yazimi.hpp"

#include <gtest/gtest.h>
#include <fmt/core.h>

#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "tests/ortak/defter_ortami.hpp"

namespace kestrova {
namespace {

using test::HttpIstegi;
using test::HttpYaniti;
using test::istek_govdesi;

constexpr std::string_view YAZIM_SIFRESI = "kasa sifresi 1";

// Leaves labels and the connection password unset; tests that need them fill them in afterwards.
KayitIcerik icerik(std::string ad, std::string adres, KayitTuru tur = KayitTuru::Kestrova) {
  KayitIcerik k;
  k.tur = tur;
  k.ad = std::move(ad);
  k.adres = std::move(adres);
  return k;
}

IceAktarimSatiri satir(std::string sube, std::string ad, std::string adres) {
  return IceAktarimSatiri{std::move(sube), icerik(std::move(ad), std::move(adres))};
}

// Fixture for calls made directly on the client object. Tests usually set up the vault, write
// through the library, then inspect both the recorded requests and the view read back. `defter()`
// keeps its last successful read in `ham`, so whether a test calls `oku()` first decides what the
// client knows.
class DefterYazimi : public test::DefterSinamasi {
 protected:
  // On failure the error is recorded and an empty view is returned, so callers can go on without
  // dereferencing a missing result.
  DefterGorunumu oku() {
    auto g = defteri_yenile(defter());
    EXPECT_TRUE(g) << g.hata().mesaj;
    return g ? *g : DefterGorunumu{};
  }
  // Reads the book before setting the password, then clears the request log. Request counts in the
  // tests therefore start after the vault setup.
  void kasayi_kur() {
    oku();
    auto r = kasa_sifresini_belirle(defter(), YAZIM_SIFRESI);
    ASSERT_TRUE(r) << r.hata().mesaj;
    sunucu().istekleri_temizle();
  }
  // Returns the first record with this name, or null. The pointer refers into `g`, so the view
  // must outlive it and stay unmodified.
  const KayitGorunumu* kayit(const DefterGorunumu& g, std::string_view ad) {
    for (const auto& k : g.kayitlar)
      if (k.icerik.ad == ad) return &k;
    return nullptr;
  }
};

TEST_F(DefterYazimi, OkunamayanDefterOnbellegiBirakir) {
  kasayi_kur();
  // A copy, not a reference, because the failed reads below work on the same client object.
  const Ham once = *defter().ham;
  struct Durum {
    std::string govde, hata;
  };
  // Three different failures: valid JSON with a missing member, valid JSON of the wrong type, and
  // a body that is not JSON at all. Only the last one is a parse error, which is why the position
  // check below leaves it out.
  const Durum durumlar[] = {
      {R"({"kasa":null,"kasaYonetebilir":true,"kayitlar":[]})", "missing field `gruplar`"},
      {"5", "invalid type: integer `5`, expected struct Ham"},
      {"", "Failed to read JSON: "},
  };
  for (const auto& d : durumlar) {
    // Replaces the server's answer in each round, so the client meets a different body with the
    // same cached book.
    sunucu().yol_ekle("GET", "/kestrova/defter", [&](const HttpIstegi&) { return HttpYaniti::json(200, d.govde); });
    auto r = defteri_yenile(defter());
    ASSERT_FALSE(r) << d.govde;
    EXPECT_TRUE(r.hata().mesaj.starts_with(d.hata)) << r.hata().mesaj;
    if (!d.govde.empty()) {
      EXPECT_EQ(r.hata().mesaj.find(" at line "), std::string::npos) << "genel değerden okuma konumsuzdur";
    }
    // The cache must equal the copy taken before the loop, so a failed read neither empties nor
    // partly overwrites it.
    EXPECT_EQ(*defter().ham, once);
  }
}

TEST_F(DefterYazimi, SubeVeKayitGovdeleri) {
  kasayi_kur();
  // The surrounding tab and spaces must be gone from the sealed name; the decrypted blob below is
  // "Depo".
  auto id = sube_kaydet(defter(), std::nullopt, " \tDepo  ");
  ASSERT_TRUE(id) << id.hata().mesaj;
  auto post = sunucu().istekler("POST", "/kestrova/defter/grup");
  ASSERT_EQ(post.size(), 1u);
  json::Deger g = istek_govdesi(post[0]);
  EXPECT_FALSE(g.bul("id")) << "yeni şube kimliksiz";
  EXPECT_EQ(g.bul("keyVersion")->isaretsiz(), 1u);
  // Decrypting the blob with the client's own vault key proves which key sealed it, something the
  // request text alone cannot show.
  const auto kasa = kasa_anahtari_al(defter());
  EXPECT_EQ(json_sifre_coz<GrupIcerik>(kasa->anahtar, g.bul("blob")->metin())->ad, "Depo");

  ASSERT_TRUE(sube_kaydet(defter(), *id, "Ana Depo"));
  post = sunucu().istekler("POST", "/kestrova/defter/grup");
  // The log was not cleared, so the renaming is the second request to the same path. The presence
  // of `id` is what tells it from a creation.
  EXPECT_EQ(json_metin_uyesi(istek_govdesi(post[1]), "id"), *id) << "yeniden adlandırma kimliği gönderir";

  ASSERT_TRUE(kayit_kaydet(defter(), std::nullopt, std::nullopt, icerik("Kasa 1", "123456789")));
  const auto kayit_istegi = sunucu().istekler("POST", "/kestrova/defter/kayit");
  ASSERT_EQ(kayit_istegi.size(), 1u);
  const std::string& metin = kayit_istegi[0].govde;
  // The body is compared as text, so the order of members is fixed too. A record without a branch
  // sends `groupId` as an explicit null and does not leave it out.
  EXPECT_TRUE(metin.starts_with(R"({"blob":")")) << metin;
  EXPECT_TRUE(metin.ends_with(R"(","groupId":null,"keyVersion":1})")) << metin;
  EXPECT_EQ(metin.find("Kasa 1"), std::string::npos);
  EXPECT_EQ(metin.find("123456789"), std::string::npos);

  // The record's id is needed for the update and is taken from the book after a fresh read.
  oku();
  const std::string kid = defter().ham->kayitlar[0].id;
  // Passing an existing id replaces the record: the view still holds one entry, now with the new
  // address and moved into the branch.
  ASSERT_TRUE(kayit_kaydet(defter(), kid, *id, icerik("Kasa 1", "987654321")));
  const DefterGorunumu v = oku();
  ASSERT_EQ(v.kayitlar.size(), 1u);
  EXPECT_EQ(v.kayitlar[0].sube_id, *id);
  EXPECT_EQ(v.kayitlar[0].icerik.adres, "987654321");
  EXPECT_EQ(sube_adi(v, id.deger()), "Ana Depo");

  // Yanıtta `id` yoksa boş kimlik.
  ortam->sunucu().yanit_degistir("POST", "defter/grup", [](HttpYaniti& y) { y.govde = "{}"; });
  auto bos = sube_kaydet(defter(), std::nullopt, "Ofis");
  ASSERT_TRUE(bos) << bos.hata().mesaj;
  EXPECT_EQ(*bos, "");
}

TEST_F(DefterYazimi, BaglantiSifresiHedefinKaydinaYoksaYeniKayda) {
  kasayi_kur();
  auto depo = *sube_kaydet(defter(), std::nullopt, "Depo");
  oku();
  // The label and the branch are there to be lost: saving a password later must leave both as they
  // are.
  KayitIcerik kasa1 = icerik("Kasa 1", "123456789");
  kasa1.etiketler = {"Kritik"};
  ASSERT_TRUE(kayit_kaydet(defter(), std::nullopt, depo, kasa1));
  ASSERT_TRUE(kayit_kaydet(defter(), std::nullopt, std::nullopt, icerik("Ssh", "sunucu.LOCAL", KayitTuru::Ssh)));
  ASSERT_TRUE(kayit_kaydet(defter(), std::nullopt, std::nullopt, icerik("Yerel", " sunucu.LOCAL ")));
  defter().ham.reset();  // önbellek yok: önce okur
  sunucu().istekleri_temizle();

  // "123 456 789" finds the record stored as "123456789", so spaces in a number do not matter. The
  // given name "başka ad" is ignored because the record already has one.
  ASSERT_TRUE(numarayi_kaydet(defter(), "123 456 789", "başka ad", "s1"));
  // With the cache dropped, the first request has to be the read; otherwise the existing record
  // could not be found.
  EXPECT_EQ(sunucu().istekler().front().yol, "/kestrova/defter");
  // Matches " sunucu.LOCAL " despite case and outer spaces. The SSH record with the same host
  // comes earlier in the book and must still be passed over.
  ASSERT_TRUE(numarayi_kaydet(defter(), "Sunucu.local", "", "s2"));
  // No record matches, so one is created. The address is trimmed to "Yeni.Hedef", while the blank
  // name is replaced by the target exactly as typed, spaces included.
  ASSERT_TRUE(numarayi_kaydet(defter(), " Yeni.Hedef ", "  ", "s3"));
  // Here the name is trimmed, but the hyphens in the number are stored as given.
  ASSERT_TRUE(numarayi_kaydet(defter(), "987-654-321", " Görünen Ad ", "s4"));
  const DefterGorunumu g = oku();
  // Three records existed, two calls updated one each and two calls added one each, giving five.
  ASSERT_EQ(g.kayitlar.size(), 5u);
  const KayitGorunumu* k1 = kayit(g, "Kasa 1");
  ASSERT_TRUE(k1);
  EXPECT_EQ(k1->icerik.sifre, "s1");
  EXPECT_EQ(k1->icerik.etiketler, std::vector<std::string>{"Kritik"});
  EXPECT_EQ(k1->sube_id, depo);
  EXPECT_EQ(kayit(g, "Yerel")->icerik.sifre, "s2");
  EXPECT_FALSE(kayit(g, "Ssh")->icerik.sifre.has_value()) << "SSH kaydı eşleşmez";
  const KayitGorunumu* yeni = kayit(g, " Yeni.Hedef ");  // ad boşsa hedef yazıldığı gibi
  ASSERT_TRUE(yeni);
  EXPECT_EQ(yeni->icerik.adres, "Yeni.Hedef");
  EXPECT_EQ(yeni->icerik.sifre, "s3");
  EXPECT_FALSE(yeni->sube_id.has_value());
  const KayitGorunumu* dort = kayit(g, "Görünen Ad");
  ASSERT_TRUE(dort);
  EXPECT_EQ(dort->icerik.adres, "987-654-321");
}

TEST_F(DefterYazimi, TopluEklemePartilerVeSubeler) {
  kasayi_kur();
  std::vector<IceAktarimSatiri> satirlar;
  // 1001 rows are one more than two full batches of 500, which forces a third batch with a single
  // row. Rows 0 to 2 spell the same branch differently in case and spacing; row 3 is empty and the
  // rest contain only spaces, so those have no branch.
  for (int i = 0; i < 1001; ++i) {
    const char* sube = i == 0 ? "Depo" : i == 1 ? "depo" : i == 2 ? " DEPO " : i == 3 ? "" : "  ";
    satirlar.push_back(satir(sube, "Kasa " + std::to_string(i), std::to_string(100000000 + i)));
  }
  auto n = kayitlari_toplu_ekle(defter(), satirlar);
  ASSERT_TRUE(n) << n.hata().mesaj;
  EXPECT_EQ(*n, 1001u);
  EXPECT_EQ(sunucu().istekler("POST", "/kestrova/defter/grup").size(), 1u);
  const auto partiler = sunucu().istekler("POST", "/kestrova/defter/kayitlar");
  ASSERT_EQ(partiler.size(), 3u);
  std::vector<std::size_t> boylar;
  for (const auto& p : partiler) boylar.push_back(istek_govdesi(p).bul("kayitlar")->liste().size());
  EXPECT_EQ(boylar, (std::vector<std::size_t>{500, 500, 1}));
  EXPECT_EQ(sunucu().istekler().back().yol, "/kestrova/defter") << "sonunda yeniden okunur";
  // The searched text ends in a space, which base64 never contains, so sealed data cannot match it
  // by accident.
  for (const auto& i : sunucu().istekler()) EXPECT_EQ(i.govde.find("Kasa "), std::string::npos) << i.yol;

  // Built from the cache that the final read of the import has just refreshed; no extra request is
  // needed.
  const DefterGorunumu g = gorunum_kur(defter());
  ASSERT_EQ(g.subeler.size(), 1u);
  // The spelling of the first row becomes the branch name.
  EXPECT_EQ(g.subeler[0].ad, "Depo");
  for (int i = 0; i < 5; ++i) {
    const KayitGorunumu* k = kayit(g, "Kasa " + std::to_string(i));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->sube_id.has_value(), i < 3) << i;
  }
  // Var olan şube adı (büyük/küçük harf farkıyla) yeni şube kurmaz.
  sunucu().istekleri_temizle();
  // The branch is found by its decrypted name in the book, ignoring case, so only the record
  // itself is sent.
  ASSERT_TRUE(kayitlari_toplu_ekle(defter(), {satir("dEPO", "Ek", "111222333")}));
  EXPECT_TRUE(sunucu().istekler("POST", "/kestrova/defter/grup").empty());
}

TEST_F(DefterYazimi, TopluEklemeHatalari) {
  // Kilitli kasa: satırsız da anahtar gerekir.
  oku();
  // No vault exists yet, and the empty list must still fail: the key is obtained before the rows
  // are looked at.
  auto r = kayitlari_toplu_ekle(defter(), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Adres defteri kasası kurulmadı");
  kasayi_kur();
  // The second computer has not opened the vault, which gives a different message from a vault
  // that was never set up.
  auto b = ortam->bilgisayar_ekle("b");
  {
    // Work on the second computer stays inside this block, since `etkin` must be alive while its
    // client is used.
    auto etkin = ortam->etkin(b);
    (void)defteri_yenile(b.defter);
    r = kayitlari_toplu_ekle(b.defter, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.hata().mesaj, "Adres defterini açmak için kasa şifresini girin");
  }
  sunucu().istekleri_temizle();
  // With an open vault the empty list succeeds. It sends no batch, only the closing read, and
  // returns zero.
  r = kayitlari_toplu_ekle(defter(), {});
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(*r, 0u);
  ASSERT_EQ(sunucu().istekler().size(), 1u);
  EXPECT_EQ(sunucu().istekler()[0].yol, "/kestrova/defter");

  // İkinci parti başarısız: onun hatası; ilk 500 sunucuda kalır.
  std::vector<IceAktarimSatiri> satirlar(700, satir("", "Kasa", "123456789"));
  int sayac = 0;
  // The counter lets the first batch of 500 through and refuses the second one of 200. The caller
  // then gets the server's message and no partial count.
  sunucu().yol_ekle("POST", "/kestrova/defter/kayitlar", [&](const HttpIstegi&) {
    return ++sayac == 1 ? HttpYaniti::json(200, R"({"eklenen":500})") : HttpYaniti::json(409, R"({"message":"Dolu"})");
  });
  r = kayitlari_toplu_ekle(defter(), satirlar);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Dolu");

  // `eklenen` yalnız negatif olmayan tamsayıysa sayılır.
  for (const char* yanit : {R"({"eklenen":-3})", R"({"eklenen":"5"})", R"({"eklenen":5.0})", "{}", "[]"}) {
    // A negative number, a string, a number with a decimal point, a missing member and a body that
    // is not an object are each counted as zero, and the call still succeeds.
    sunucu().yol_ekle("POST", "/kestrova/defter/kayitlar", [&](const HttpIstegi&) { return HttpYaniti::json(200, yanit); });
    r = kayitlari_toplu_ekle(defter(), {satir("", "Kasa", "123456789")});
    ASSERT_TRUE(r) << yanit;
    EXPECT_EQ(*r, 0u) << yanit;
  }
  // Sondaki okumanın hatası toplamın yerine geçer.
  sunucu().yol_ekle("POST", "/kestrova/defter/kayitlar", [&](const HttpIstegi&) { return HttpYaniti::json(200, R"({"eklenen":1})"); });
  // The batch itself is accepted and reports one added record, so the error can only come from the
  // read after it.
  sunucu().ariza_koy("GET", "/kestrova/defter", test::Ariza::MesajMetin);
  r = kayitlari_toplu_ekle(defter(), {satir("", "Kasa", "123456789")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Sınama hatası");
}

TEST_F(DefterYazimi, AcikOzelSubeyeEklenenlerSubeninAnahtariylaAyriPartilerde) {
  kasayi_kur();
  // The creator's client has the branch open from the start, so no separate unlocking is needed
  // before adding to it.
  const std::string arsiv = *ozel_sube_olustur(defter(), "Arşiv", "gizli sube sifresi", {});
  oku();
  std::vector<IceAktarimSatiri> satirlar;
  // Even rows have no branch and odd rows go to the private one, 251 each. Writing "arşiv" in
  // lower case also checks that the existing branch is matched regardless of case.
  for (int i = 0; i < 502; ++i) satirlar.push_back(satir(i % 2 ? "arşiv" : "", fmt::format("K{}", i), "123456789"));
  sunucu().istekleri_temizle();
  auto n = kayitlari_toplu_ekle(defter(), satirlar);
  ASSERT_TRUE(n) << n.hata().mesaj;
  EXPECT_EQ(*n, 502u);
  EXPECT_TRUE(sunucu().istekler("POST", "/kestrova/defter/grup").empty());
  const auto partiler = sunucu().istekler("POST", "/kestrova/defter/kayitlar");
  // The number of batches alone would prove little, because 502 mixed rows would also make two
  // batches, of 500 and 2. The 251 checked for each is what shows the split by key.
  ASSERT_EQ(partiler.size(), 2u) << "251 kasa satırı, 251 şube satırı";
  for (const auto& p : partiler) {
    const json::Deger g = istek_govdesi(p);
    EXPECT_EQ(g.bul("kayitlar")->liste().size(), 251u);
    EXPECT_EQ(g.bul("keyVersion")->isaretsiz(), 1u);
  }
  // The batch for the vault's key goes first, then the one for the branch. Looking at the first
  // row is enough to tell them apart.
  EXPECT_TRUE(istek_govdesi(partiler[0]).bul("kayitlar")->liste()[0].bul("groupId")->null_mu());
  EXPECT_EQ(json_metin_uyesi(istek_govdesi(partiler[1]).bul("kayitlar")->liste()[0], "groupId"), arsiv);

  // Görünüm şubenin kayıtlarını yalnız şubenin anahtarıyla açar: hepsi okunur.
  const DefterGorunumu g = gorunum_kur(defter());
  EXPECT_EQ(g.kayitlar.size(), 502u);
  EXPECT_EQ(g.okunamayan, 0u);
  std::size_t subede = 0;
  // Adds one per match; a record without a branch compares unequal to the id.
  for (const auto& k : g.kayitlar) subede += k.sube_id == arsiv;
  EXPECT_EQ(subede, 251u);
}

TEST_F(DefterYazimi, EtiketlerVeCihazYonetimiListesi) {
  kasayi_kur();
  const std::vector<Etiket> etiketler{{"Ofis", Renk::Mor}, {"Kasa", Renk::Yesil}};
  ASSERT_TRUE(etiketleri_kaydet(defter(), etiketler));
  const auto put = sunucu().istekler("PUT", "/kestrova/defter/meta");
  ASSERT_EQ(put.size(), 1u);
  // The text comparison again fixes the member order, and shows that the key version travels with
  // the sealed labels.
  EXPECT_TRUE(put[0].govde.starts_with(R"({"keyVersion":1,"metaBlob":")")) << put[0].govde;
  EXPECT_EQ(gorunum_kur(defter()).etiketler, etiketler) << "kaydettikten sonra yeniden okundu";

  // Stored with spaces, while the device list below has 123456789 as a number. The import must
  // recognise them as the same machine and leave it out.
  ASSERT_TRUE(kayit_kaydet(defter(), std::nullopt, std::nullopt, icerik("Bilinen", "123 456 789")));
  oku();
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) {
    f.mdm = R"([{"numara":123456789,"ad":"Bilinen"},{"numara":222333444,"ad":"Yeni","lokasyon":"İzmir"},)"
            R"({"numara":"333444555"},{"numara":444555666},7])";
  });
  auto l = mdm_makineleri_al(defter());
  ASSERT_TRUE(l) << l.hata().mesaj;
  // The count covers the five elements of the list, even the bare 7, while only two of them become
  // rows.
  EXPECT_EQ(l->makine_sayisi, 5u);
  ASSERT_EQ(l->satirlar.size(), 2u);
  EXPECT_EQ(l->satirlar[0].sube, "İzmir");
  EXPECT_EQ(l->satirlar[0].kayit.adres, "222333444");
  // The remaining row comes from an element without `lokasyon`, and it is placed in the branch
  // "Varkent".
  EXPECT_EQ(l->satirlar[1].sube, "Varkent");
  // An object in place of the list is not an error; it counts as zero machines.
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) { f.mdm = R"({"makineler":[]})"; });
  l = mdm_makineleri_al(defter());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->makine_sayisi, 0u);
}

}  // namespace
}  // namespace kestrova

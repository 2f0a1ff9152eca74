// Kasa ve özel şube anahtarları, geri döngüdeki sınama hesap sunucusuna karşı: kurulum, açma,
// şifre değişikliği (neyin yeniden mühürlendiği, neyin gönderilmediği), özel şube kurma ve şubeye
// şifre verme, sürümler ve iki bilgisayar.
#include "kestrova/defter/kasa_islemleri.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/kasa.hpp"
#include "tests/ortak/defter_ortami.hpp"

namespace kestrova {
namespace {

using test::HttpIstegi;
using test::HttpYaniti;
using test::istek_govdesi;

// These passwords meet the minimum of 10 characters, so a test that uses them gets past the length
// check.
constexpr std::string_view SIFRE = "kasa sifresi 1";
constexpr std::string_view YENI_SIFRE = "yeni kasa sifresi";
constexpr std::string_view SUBE_SIFRESI = "gizli sube sifresi";

// Returns member names in the order they have in the body, so the comparisons check order as well
// as presence. A body that is not a JSON object gives an empty list.
std::vector<std::string> anahtarlar(const HttpIstegi& i) {
  std::vector<std::string> r;
  auto d = json_deger_oku(i.govde);
  if (d && d->tur() == json::Deger::Tur::Nesne)
    for (const auto& u : d->nesne()) r.push_back(u.anahtar);
  return r;
}

// Collects the ids of the sealed items in a list member, in body order. A missing member gives an
// empty list.
std::vector<std::string> blob_kimlikleri(const json::Deger& d, std::string_view uye) {
  std::vector<std::string> r;
  if (const json::Deger* l = d.bul(uye))
    for (const auto& o : l->liste()) r.push_back(json_metin_uyesi(o, "id"));
  return r;
}

// Tests go through a full round: oku loads the server state into a Defter, an operation sends its
// request and updates the local key store, and gorunum_kur combines the two without a new read.
// Server hooks change stored data or responses where a test needs an unusual state.
class KasaIslemleri : public test::DefterSinamasi {
 protected:

  DefterGorunumu oku(Defter& d) {
    auto g = defteri_yenile(d);
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
    // an empty view is returned.
    EXPECT_TRUE(g) << g.hata().mesaj;
    return g ? *g : DefterGorunumu{};
  }
  void kasayi_kur() {
    // The read has to come first: setting a password on a book that was never read fails with
    // "defter okunmadı".
    oku(defter());
    auto r = kasa_sifresini_belirle(defter(), SIFRE);
    ASSERT_TRUE(r) << r.hata().mesaj;
  }
  KayitIcerik icerik(std::string ad, std::string adres = "123456789") {
    KayitIcerik k;
    k.ad = std::move(ad);
    k.adres = std::move(adres);
    return k;
  }
  // Paylaşılan "Depo" (2 kayıt), "Merkez" (1 kayıt), şubesiz 1 kayıt, özel "Arşiv" (1 kayıt).
  struct Ornek {
    std::string depo, merkez, arsiv;
  };
  Ornek ornek_defter() {
    kasayi_kur();
    Ornek o;
    o.depo = *sube_kaydet(defter(), std::nullopt, "Depo");
    o.merkez = *sube_kaydet(defter(), std::nullopt, "Merkez");
    o.arsiv = *ozel_sube_olustur(defter(), "Arşiv", SUBE_SIFRESI, {"kisi-ayse"});
    // Loads the new branches before records are saved into them. A branch id absent from the
    // loaded book is treated as shared by the key lookup, so a record for "Arşiv" would get the
    // vault key.
    oku(defter());
    EXPECT_TRUE(kayit_kaydet(defter(), std::nullopt, o.depo, icerik("depo-1")));
    EXPECT_TRUE(kayit_kaydet(defter(), std::nullopt, o.depo, icerik("depo-2")));
    EXPECT_TRUE(kayit_kaydet(defter(), std::nullopt, o.merkez, icerik("merkez-1")));
    EXPECT_TRUE(kayit_kaydet(defter(), std::nullopt, std::nullopt, icerik("şubesiz-1")));
    EXPECT_TRUE(kayit_kaydet(defter(), std::nullopt, o.arsiv, icerik("arşiv-1")));
    oku(defter());
    // Clears the setup traffic, so request counts in a test cover its own actions.
    sunucu().istekleri_temizle();
    return o;
  }
  static std::vector<std::string> adlar(const DefterGorunumu& g) {
    std::vector<std::string> r;
    for (const auto& k : g.kayitlar) r.push_back(k.icerik.ad);
    return r;
  }
  // Ids are given by the server, so tests find them by record name; an unknown name gives an empty
  // id.
  std::string kayit_kimligi(const DefterGorunumu& g, std::string_view ad) {
    for (const auto& k : g.kayitlar)
      if (k.icerik.ad == ad) return k.id;
    return {};
  }
};

TEST_F(KasaIslemleri, KurulumYalnizSarilmisAnahtarVeEtiketleriGonderirVeKasaAcikKalir) {
  const DefterGorunumu once = oku(defter());
  EXPECT_FALSE(once.kasa_var);
  // Drops the GET made by oku, so the count of one below belongs to the read that follows the
  // change.
  sunucu().istekleri_temizle();
  ASSERT_TRUE(kasa_sifresini_belirle(defter(), SIFRE));
  const auto put = sunucu().istekler("PUT", "/kestrova/defter/kasa");
  ASSERT_EQ(put.size(), 1u);
  // The password and the unwrapped key are not among the members. A first setup also has no
  // oncekiSurum, gruplar or kayitlar, which a later password change does send.
  EXPECT_EQ(anahtarlar(put[0]), (std::vector<std::string>{"kdf", "metaBlob", "salt", "wrappedKey"}));
  // Gövde sıkışık, anahtarlar bayt sırasıyla, iç içe de.
  EXPECT_TRUE(put[0].govde.starts_with(R"({"kdf":{"m":65536,"p":1,"t":3},"metaBlob":")")) << put[0].govde;
  EXPECT_EQ(sunucu().istekler("GET", "/kestrova/defter").size(), 1u) << "değişiklikten sonra yeniden okunur";

  const DefterGorunumu g = gorunum_kur(defter());
  EXPECT_TRUE(g.kasa_var);
  EXPECT_TRUE(g.kasa_acik);
  // Default tags keep their given order and are not sorted by name.
  EXPECT_EQ(g.etiketler, (std::vector<Etiket>{{"Yazarkasa", Renk::Mavi},
                                              {"Sunucu", Renk::Gri},
                                              {"Kritik", Renk::Kirmizi},
                                              {"Bakımda", Renk::Sari}}));
  EXPECT_EQ(anahtarlari_yukle("firma-1").firma->first, 1);
}

TEST_F(KasaIslemleri, SiraDenetimleri) {
  // Defter okunmadan: kısa şifreden önce "defter okunmadı".
  auto r = kasa_sifresini_belirle(defter(), "kısa");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "defter okunmadı");
  EXPECT_TRUE(sunucu().istekler().empty());
  EXPECT_EQ(kasayi_ac(defter(), SIFRE).hata().mesaj, "Adres defteri kasası kurulmadı");
  // A book that was never read has no branches, so the id is simply not found.
  EXPECT_EQ(sube_kilidini_ac(defter(), "g-1", SIFRE).hata().mesaj, "Şube bulunamadı");
  // `subeyi_ozellestir` önce anahtarı arar: defter yokken kasa aramasının metni.
  EXPECT_EQ(subeyi_ozellestir(defter(), "g-1", SUBE_SIFRESI, {}).hata().mesaj, "Adres defteri kasası kurulmadı");

  oku(defter());
  // Nine characters, one short of the minimum. The check happens before any PUT leaves the
  // machine.
  r = kasa_sifresini_belirle(defter(), "dokuz kar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Kasa şifresi en az 10 karakter olmalı");
  EXPECT_TRUE(sunucu().istekler("PUT", "/kestrova/defter/kasa").empty());
  EXPECT_EQ(ozel_sube_olustur(defter(), "x", "kısa", {}).hata().mesaj, "Kasa şifresi en az 10 karakter olmalı");
}

TEST_F(KasaIslemleri, AcmaVeIkinciBilgisayar) {
  kasayi_kur();
  // The second computer uses the same firm but has its own key store, which is why its first read
  // shows a closed vault.
  auto b = ortam->bilgisayar_ekle("b");
  {
    // Store calls name just the firm, so the active computer decides which store they reach. The
    // block ends before the first computer is used again.
    auto etkin = ortam->etkin(b);
    EXPECT_FALSE(oku(b.defter).kasa_acik);
    // A trailing space makes the password wrong: it is used as typed, without trimming.
    EXPECT_EQ(kasayi_ac(b.defter, std::string(SIFRE) + " ").hata().mesaj, "Kasa şifresi yanlış");
    ASSERT_TRUE(kasayi_ac(b.defter, SIFRE));
    EXPECT_TRUE(gorunum_kur(b.defter).kasa_acik) << "yeni okuma gerekmez";
    // Şifreyi B değiştirir: B açık kalır, A kilitlenir.
    ASSERT_TRUE(kasa_sifresini_belirle(b.defter, YENI_SIFRE));
    EXPECT_TRUE(gorunum_kur(b.defter).kasa_acik);
    EXPECT_EQ(anahtarlari_yukle("firma-1").firma->first, 2);
  }
  DefterGorunumu a = oku(defter());
  EXPECT_FALSE(a.kasa_acik) << "eski sürümle saklı anahtar sayılmaz";
  // Existing content has to be opened with the current key before it can be sealed again, so a
  // computer with an outdated key cannot change the password.
  EXPECT_EQ(kasa_sifresini_belirle(defter(), "baska sifre 123").hata().mesaj,
            "Kasa şifresini değiştirmek için önce kasayı açın");
  EXPECT_EQ(kasayi_ac(defter(), SIFRE).hata().mesaj, "Kasa şifresi yanlış");
  ASSERT_TRUE(kasayi_ac(defter(), YENI_SIFRE));
  EXPECT_TRUE(gorunum_kur(defter()).kasa_acik);
}

TEST_F(KasaIslemleri, DegisiklikOzelSubeleriDisaridaBirakirYetimleriAlir) {
  const Ornek o = ornek_defter();
  ortam->sunucu().degistir("firma-1", [&](test::FirmaDefteri& f) {
    // Silinmiş bir şubenin kaydı (yetim): kasa anahtarıyla mühürlü, yeniden mühürlenir.
    auto kasa = kasa_anahtari_al(defter());
    // Placed directly on the server, sealed with the current vault key but tied to a branch that
    // does not exist.
    f.kayitlar.push_back({"yetim-1", "silinmis", json_sifrele(kasa->anahtar, icerik("yetim"))});
  });
  // The change works from the loaded book, so the orphan must be read first to be included.
  oku(defter());
  sunucu().istekleri_temizle();
  ASSERT_TRUE(kasa_sifresini_belirle(defter(), YENI_SIFRE));
  const auto put = sunucu().istekler("PUT", "/kestrova/defter/kasa");
  ASSERT_EQ(put.size(), 1u);
  // Compared with the first setup, a change also carries the branches and records sealed again and
  // the version it replaces.
  EXPECT_EQ(anahtarlar(put[0]),
            (std::vector<std::string>{"gruplar", "kayitlar", "kdf", "metaBlob", "oncekiSurum", "salt", "wrappedKey"}));
  const json::Deger g = istek_govdesi(put[0]);
  EXPECT_EQ(g.bul("oncekiSurum")->isaretsiz(), 1u);
  EXPECT_EQ(blob_kimlikleri(g, "gruplar"), (std::vector<std::string>{o.depo, o.merkez}));
  // Two from Depo, one from Merkez, one without a branch and the orphan make five. "arşiv-1" is
  // sealed with the key of its own branch, which this change does not touch.
  EXPECT_EQ(blob_kimlikleri(g, "kayitlar").size(), 5u) << "4 kasa kaydı ve yetim; özel şubenin kaydı yok";
  EXPECT_EQ(blob_kimlikleri(g, "kayitlar").back(), "yetim-1");

  const DefterGorunumu sonra = gorunum_kur(defter());
  EXPECT_TRUE(sonra.kasa_acik);
  // "arşiv-1" still opens because the stored branch key and its version are the same as before.
  EXPECT_EQ(adlar(sonra), (std::vector<std::string>{"arşiv-1", "depo-1", "depo-2", "merkez-1", "yetim", "şubesiz-1"}));
  EXPECT_EQ(sonra.etiketler.size(), 4u) << "etiketler taşınır";
  EXPECT_EQ(sube_adi(sonra, o.arsiv), "Arşiv");
}

TEST_F(KasaIslemleri, AcilmayanKayitHicbirSeyGondermezAcilmayanEtiketlerBosListe) {
  ornek_defter();
  // Bozuk bir paylaşılan kayıt: değişiklik açılmanın metniyle durur.
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) {
    // Sealed with a key other than the vault key, so the change cannot open it.
    f.kayitlar.push_back({"bozuk", std::nullopt, json_sifrele(KasaAnahtari{}, KayitIcerik{})});
  });
  oku(defter());
  sunucu().istekleri_temizle();
  auto r = kasa_sifresini_belirle(defter(), YENI_SIFRE);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "açılamadı (şifre yanlış ya da içerik değişmiş)");
  // The change stops as a whole. Skipping the record and going on would leave it sealed with a key
  // that the new vault no longer holds.
  EXPECT_TRUE(sunucu().istekler().empty());

  // Açılmayan etiket mührü: değişiklik boş listeyle (varsayılanlarla değil).
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) {
    std::erase_if(f.kayitlar, [](const test::SunucuKaydi& k) { return k.id == "bozuk"; });
    // Unlike a record, unreadable tags do not stop the change; they are replaced by an empty list.
    f.kasa->meta = "bozuk mühür";
  });
  oku(defter());
  ASSERT_TRUE(kasa_sifresini_belirle(defter(), YENI_SIFRE));
  EXPECT_TRUE(gorunum_kur(defter()).etiketler.empty());
  EXPECT_TRUE(gorunum_kur(defter()).kasa_acik);
}

TEST_F(KasaIslemleri, YanittakiSurumSaklanirKullanilamazsaBeklenmeyenYanit) {
  kasayi_kur();
  // The server moves to version 2 by itself, but the response says 7. The client must save the
  // number from the response, not one it worked out.
  ortam->sunucu().yanit_degistir("PUT", "defter/kasa", [](HttpYaniti& y) { y.govde = R"({"keyVersion":7})"; });
  // The book is changed to say 7 too. Otherwise the saved 7 would not match the vault version read
  // back, and the vault would look closed.
  ortam->sunucu().yanit_degistir("GET", "defter", [](HttpYaniti& y) {
    auto d = json_deger_oku(y.govde);
    d->bul("kasa")->koy("keyVersion", 7);
    y.govde = json_degeri_yaz(*d);
  });
  ASSERT_TRUE(kasa_sifresini_belirle(defter(), YENI_SIFRE));
  EXPECT_EQ(anahtarlari_yukle("firma-1").firma->first, 7);
  EXPECT_TRUE(gorunum_kur(defter()).kasa_acik);
  // An empty function removes the hook, so later reads show the real version again.
  ortam->sunucu().yanit_degistir("GET", "defter", {});

  // Sunucu değişikliği kabul etti ama sürüm vermedi: bu bilgisayar kilitli kalır (belgelenmiş).
  for (const char* yanit : {R"({"keyVersion":3.0})", "{}", R"({"keyVersion":"3"})", R"({"keyVersion":9223372036854775808})"}) {
    oku(defter());
    // The stored version no longer matches the server, so every round has to open the vault again.
    // The same password works each time because the server did apply the previous change.
    ASSERT_TRUE(kasayi_ac(defter(), YENI_SIFRE));
    ortam->sunucu().yanit_degistir("PUT", "defter/kasa", [yanit](HttpYaniti& y) { y.govde = yanit; });
    auto r = kasa_sifresini_belirle(defter(), YENI_SIFRE);
    ASSERT_FALSE(r) << yanit;
    // The four answers are a number with a fraction part, no version, a version as text, and
    // 9223372036854775808, one more than a signed 64-bit integer holds.
    EXPECT_EQ(r.hata().mesaj, "beklenmeyen yanıt");
    EXPECT_FALSE(oku(defter()).kasa_acik) << yanit;
  }
}

TEST_F(KasaIslemleri, OzelSubeKurulurKilidiAcilir) {
  kasayi_kur();
  // The name has spaces and a tab around it; the view below shows "Arşiv", so it is trimmed before
  // sealing.
  auto id = ozel_sube_olustur(defter(), "  Arşiv \t", SUBE_SIFRESI, {"kisi-mehmet", "kisi-ayse"});
  ASSERT_TRUE(id) << id.hata().mesaj;
  const auto post = sunucu().istekler("POST", "/kestrova/defter/grup");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(anahtarlar(post[0]), (std::vector<std::string>{"blob", "keyVersion", "ozel"}));
  const json::Deger g = istek_govdesi(post[0]);
  // For a new private branch the client itself sends version 1, and the same number is saved with
  // its key.
  EXPECT_EQ(g.bul("keyVersion")->isaretsiz(), 1u);
  // People are sent in the order given, not sorted.
  EXPECT_EQ(json_degeri_yaz(*g.bul("ozel")->bul("kisiler")), R"(["kisi-mehmet","kisi-ayse"])");
  const Anahtarlar depo = anahtarlari_yukle("firma-1");
  // The key is saved under the id that the server returned, so the creator can read the branch
  // without entering its password.
  ASSERT_TRUE(depo.gruplar.contains(*id));
  EXPECT_EQ(depo.gruplar.at(*id).first, 1);
  const DefterGorunumu a = oku(defter());
  ASSERT_EQ(a.subeler.size(), 1u);
  EXPECT_EQ(a.subeler[0].ad, "Arşiv");
  EXPECT_TRUE(a.subeler[0].kilit && a.subeler[0].kilit->sahip);

  auto b = ortam->bilgisayar_ekle("b");
  // Stays in force to the end of the test, so the remaining calls use the second computer's key
  // store.
  auto etkin = ortam->etkin(b);
  DefterGorunumu bg = oku(b.defter);
  EXPECT_FALSE(bg.subeler[0].ad.has_value());
  // The lock says for each reader whether they own the branch: true for its creator, false here.
  EXPECT_FALSE(bg.subeler[0].kilit->sahip);
  EXPECT_EQ(sube_kilidini_ac(b.defter, *id, "yanlış şube şifresi").hata().mesaj, "Şube şifresi yanlış");
  ASSERT_TRUE(sube_kilidini_ac(b.defter, *id, SUBE_SIFRESI));
  EXPECT_EQ(gorunum_kur(b.defter).subeler[0].ad, "Arşiv");
  // Bozuk tuz da "Şube şifresi yanlış".
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) { f.gruplar[0].ozel->salt = std::string("!"); });
  // Loads the damaged salt. This computer already stored a working branch key, but unlocking goes
  // by the password and the lock data, so it still fails.
  oku(b.defter);
  EXPECT_EQ(sube_kilidini_ac(b.defter, *id, SUBE_SIFRESI).hata().mesaj, "Şube şifresi yanlış");
}

TEST_F(KasaIslemleri, OzelSubeKasaAnahtariGerektirmezYanitsizKimlikBosKimlikAltinda) {
  oku(defter());  // kasa yok
  // The id is a number, not text, so it reads as empty. Creation still succeeds, and the key is
  // saved under the empty id.
  ortam->sunucu().yanit_degistir("POST", "defter/grup", [](HttpYaniti& y) { y.govde = R"({"id":5})"; });
  auto id = ozel_sube_olustur(defter(), "Arşiv", SUBE_SIFRESI, {});
  ASSERT_TRUE(id) << id.hata().mesaj;
  EXPECT_EQ(*id, "");
  EXPECT_EQ(anahtarlari_yukle("firma-1").gruplar.at("").first, 1);
  // An empty list of people is sent as [], not left out.
  EXPECT_EQ(json_degeri_yaz(*istek_govdesi(sunucu().istekler("POST", "/kestrova/defter/grup")[0]).bul("ozel")->bul("kisiler")),
            "[]");
}

TEST_F(KasaIslemleri, PaylasilanSubeOzellestirilirYalnizKendiKayitlariylaSurumYoksaBirFazlasi) {
  const Ornek o = ornek_defter();
  // Taken before the change to look up the ids of the two Depo records and to compare the names
  // afterwards.
  const DefterGorunumu once = gorunum_kur(defter());
  EXPECT_EQ(sube_kilidini_ac(defter(), o.depo, SUBE_SIFRESI).hata().mesaj, "Bu şube özel değil");
  // Empties the response after the server has handled the request. For a branch, a missing version
  // is taken as the previous one plus one, 1 + 1 = 2; a vault change in the same situation fails
  // with "beklenmeyen yanıt".
  ortam->sunucu().yanit_degistir("PUT", "defter/grup/", [](HttpYaniti& y) { y.govde = "{}"; });
  ASSERT_TRUE(subeyi_ozellestir(defter(), o.depo, SUBE_SIFRESI, {"kisi-ayse"}));
  const auto put = sunucu().istekler("PUT", "/kestrova/defter/grup/" + o.depo + "/kasa");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(anahtarlar(put[0]),
            (std::vector<std::string>{"blob", "kayitlar", "kdf", "kisiler", "oncekiSurum", "salt", "wrappedKey"}));
  const json::Deger g = istek_govdesi(put[0]);
  EXPECT_EQ(g.bul("oncekiSurum")->isaretsiz(), 1u) << "kasanın sürümü";
  // The records of Merkez, the one without a branch and those of Arşiv keep their old seals and
  // are not sent.
  EXPECT_EQ(blob_kimlikleri(g, "kayitlar"),
            (std::vector<std::string>{kayit_kimligi(once, "depo-1"), kayit_kimligi(once, "depo-2")}));
  // Yanıt sürüm vermedi: önceki + 1 (sunucu da 2 verdi).
  EXPECT_EQ(anahtarlari_yukle("firma-1").gruplar.at(o.depo).first, 2);
  const DefterGorunumu sonra = oku(defter());
  EXPECT_EQ(sube_adi(sonra, o.depo), "Depo") << "şubenin içeriği değişmeden yeni anahtarla";
  // The same names in the same order show that the moved records open with the new branch key and
  // the others still open with theirs.
  EXPECT_EQ(adlar(sonra), adlar(once));

  // Başka bilgisayarda kilitli: yeni şifre verilemez.
  auto b = ortam->bilgisayar_ekle("b");
  auto etkin = ortam->etkin(b);
  oku(b.defter);
  // The content has to be opened before it gets a new password, so a locked branch is refused.
  EXPECT_EQ(subeyi_ozellestir(b.defter, o.depo, "baska sube sifresi", {}).hata().mesaj,
            "Bu şube kilitli; şube şifresini girin");
}

TEST_F(KasaIslemleri, OzelSubeyeYeniSifreVeSurumTasmasi) {
  const Ornek o = ornek_defter();
  // A branch that is already private takes the same path, with its own current key in place of the
  // vault key.
  ASSERT_TRUE(subeyi_ozellestir(defter(), o.arsiv, "ikinci sube sifresi", {}));
  EXPECT_EQ(anahtarlari_yukle("firma-1").gruplar.at(o.arsiv).first, 2) << "sunucunun verdiği sürüm";
  EXPECT_EQ(sube_adi(oku(defter()), o.arsiv), "Arşiv");
  EXPECT_EQ(subeyi_ozellestir(defter(), "yok", "ikinci sube sifresi", {}).hata().mesaj, "Şube bulunamadı");

  // Son sürümde yanıtsız değişiklik: +1 taşar, "beklenmeyen yanıt" ve anahtar saklanmaz.
  const auto enbuyuk = std::numeric_limits<std::int64_t>::max();
  ortam->sunucu().degistir("firma-1", [&](test::FirmaDefteri& f) {
    for (auto& g : f.gruplar)
      if (g.id == o.arsiv) g.surum = enbuyuk - 1;
  });
  oku(defter());
  {
    Anahtarlar depo = anahtarlari_yukle("firma-1");
    // The stored version must follow the one set on the server. Otherwise the key would count as
    // outdated, and the next change would fail as locked before reaching the version arithmetic.
    depo.gruplar.at(o.arsiv).first = enbuyuk - 1;
    ASSERT_TRUE(anahtarlari_kaydet("firma-1", depo));
  }
  // Takes the branch from the highest version minus one to the highest, with a normal answer from
  // the server.
  ASSERT_TRUE(subeyi_ozellestir(defter(), o.arsiv, "ucuncu sube sifresi", {}));
  oku(defter());
  EXPECT_EQ(sube_adi(gorunum_kur(defter()), o.arsiv), "Arşiv");
  // Without a version in the response the client has to add one itself, and there is no higher
  // number left.
  ortam->sunucu().yanit_degistir("PUT", "defter/grup/", [](HttpYaniti& y) { y.govde = "{}"; });
  auto r = subeyi_ozellestir(defter(), o.arsiv, "dorduncu sube sifresi", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "beklenmeyen yanıt");
  // The store keeps its previous entry, so the failed change did not overwrite the key.
  EXPECT_EQ(anahtarlari_yukle("firma-1").gruplar.at(o.arsiv).first, enbuyuk);
}

}  // namespace
}  // namespace kestrova

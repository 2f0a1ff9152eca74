// Çözülmüş görünüm ve anahtar aramaları: elle kurulmuş defterler, saklı anahtarların sürümleri,
// kilitli özel şubeler, açılmayan mühürler, sıralar ve şube adı.
#include "kestrova/defter/gorunum.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/ortam_ortak.hpp"

namespace kestrova {
namespace {


// Fills a new key from libsodium's random source, so two calls give unrelated keys and a seal made
// with one does not open with another. Tests rely on this when they seal something with a key that
// nobody stores.
KasaAnahtari rastgele_anahtar() {
  std::array<std::uint8_t, 32> b{};
  randombytes_buf(b.data(), b.size());
  return KasaAnahtari(b);
}

// The key store holds keys as base64 text. 32 bytes become 44 characters, the last of them
// padding, which is why BozukSakliAnahtar can spoil a key by keeping 43.
std::string anahtar_metni(const KasaAnahtari& k) { return base64_yaz(k.baytlar()); }

// Fields not set here keep their defaults, so records made this way differ in name and, if given,
// in address.
KayitIcerik icerik(std::string ad, std::string adres = "123456789") {
  KayitIcerik k;
  k.ad = std::move(ad);
  k.adres = std::move(adres);
  return k;
}

// The lock put on private branches. The view is expected to hand it on unchanged, so tests compare
// against this same object. No test in this fixture derives a key from it; branch keys come from
// the store.
const Ozel KILIT{true, std::vector<std::string>{"kisi-1"}, "tuz", {65536, 3, 1}, "sarili"};

// Works without a server: a test fills defter.ham by hand, puts keys in the store with depoya_koy,
// and then checks what gorunum_kur and the two key lookups make of the pair. The keys are drawn
// anew for each test.
class GorunumTest : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the keys and the Defter and destroyed after them.
  test::VeriOrtami ortam;

  const KasaAnahtari kasa = rastgele_anahtar();
  const KasaAnahtari ozel_anahtar = rastgele_anahtar();
  Defter defter{"cihaz", "jeton", "firma-1", std::nullopt};

  // A shared branch has no lock and its name is sealed with the vault key. The default version 7
  // matches the vault version used in ornek_defter.
  static HamGrup paylasilan(std::string id, std::string ad, const KasaAnahtari& k, std::int64_t surum = 7) {
    return {std::move(id), json_sifrele(k, GrupIcerik{std::move(ad)}), surum, std::nullopt};
  }
  // The version given here is the one a stored branch key must carry to count; compare 3 in
  // KasaAcik with 2 in EskiSurumluAnahtarSayilmaz.
  static HamGrup ozel(std::string id, std::string ad, const KasaAnahtari& k, std::int64_t surum) {
    return {std::move(id), json_sifrele(k, GrupIcerik{std::move(ad)}), surum, KILIT};
  }
  // The sealing key is passed apart from the branch id, so a test can pair a record with a key
  // that does not belong to its branch.
  static HamKayit kayit(std::string id, std::optional<std::string> grup, const KayitIcerik& ic, const KasaAnahtari& k) {
    return {std::move(id), std::move(grup), json_sifrele(k, ic)};
  }
  HamKasa kasa_basligi(std::int64_t surum, std::optional<std::string> meta = std::nullopt) const {
    return {"tuz", {65536, 3, 1}, "sarili", surum, std::move(meta)};
  }
  // Saves under the firm id that the Defter has at the moment of the call, so a test that wants
  // another firm must change firma_id afterwards. A failed ASSERT leaves this helper but does not
  // stop the calling test.
  void depoya_koy(std::optional<SurumluAnahtar> firma, std::map<std::string, SurumluAnahtar> gruplar = {}) {
    Anahtarlar a;
    a.firma = std::move(firma);
    a.gruplar = std::move(gruplar);
    ASSERT_TRUE(anahtarlari_kaydet(defter.firma_id, a));
  }

  // Kasa sürümü 7; paylaşılan "p" (Merkez), özel "o" (Gizli, sürüm 3), kayıtlar her yerde.
  Ham ornek_defter() const {
    // The split matters for the counts below: k1, k2 and k5 are sealed with the vault key, k3 and
    // k4 with the branch key. A closed vault therefore gives 3 unreadable records.
    Ham h;
    h.kasa = kasa_basligi(7, json_sifrele(kasa, Meta{{{"kritik", Renk::Kirmizi}, {"ofis", Renk::Mavi}}}));
    h.kasaYonetebilir = true;
    h.gruplar = {paylasilan("p", "Merkez", kasa), ozel("o", "Gizli", ozel_anahtar, 3)};
    h.kayitlar = {kayit("k1", "p", icerik("merkez-1"), kasa), kayit("k2", std::nullopt, icerik("şubesiz"), kasa),
                  kayit("k3", "o", icerik("gizli-1"), ozel_anahtar), kayit("k4", "o", icerik("gizli-2"), ozel_anahtar),
                  kayit("k5", "silinmis", icerik("yetim"), kasa)};
    return h;
  }

  // Keeps the order of the view, so comparing with its result checks sorting as well as content.
  static std::vector<std::string> kayit_adlari(const DefterGorunumu& g) {
    std::vector<std::string> r;
    for (const auto& k : g.kayitlar) r.push_back(k.icerik.ad);
    return r;
  }
  // Returns a reference into g, so g has to outlive it. For an unknown id it refers to a static
  // object, which stays valid after the call.
  static const SubeGorunumu& sube(const DefterGorunumu& g, std::string_view id) {
    for (const auto& s : g.subeler)
      if (s.id == id) return s;
    static const SubeGorunumu yok{"(yok)", std::nullopt, std::nullopt, 0};
    return yok;
  }
  // Folds success and failure into one string, for example "(sürüm 7)" or the error message, so a
  // single comparison covers both.
  static std::string hata(const Sonuc<BulunanAnahtar>& s) { return s ? "(sürüm " + std::to_string(s->surum) + ")" : s.hata().mesaj; }
};

// With ham empty, a lookup cannot tell whether "o" is private, shared or unknown, so the three
// calls give the same message about the vault.
TEST_F(GorunumTest, DefterOkunmadan) {
  EXPECT_EQ(gorunum_kur(defter), DefterGorunumu{});
  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "Adres defteri kasası kurulmadı");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("o"))), "Adres defteri kasası kurulmadı");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::nullopt)), "Adres defteri kasası kurulmadı");
}

TEST_F(GorunumTest, KasaAcik) {
  defter.ham = ornek_defter();
  // Both stored versions equal those in the book, 7 for the vault and 3 for "o", so both keys
  // count.
  depoya_koy(SurumluAnahtar{7, anahtar_metni(kasa)}, {{"o", {3, anahtar_metni(ozel_anahtar)}}});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_TRUE(g.kasa_var);
  EXPECT_TRUE(g.kasa_yonetebilir);
  EXPECT_TRUE(g.kasa_acik);
  EXPECT_EQ(g.okunamayan, 0u);
  EXPECT_EQ(g.etiketler, (std::vector<Etiket>{{"kritik", Renk::Kirmizi}, {"ofis", Renk::Mavi}}));
  ASSERT_EQ(g.subeler.size(), 2u);
  // The server list has "p" first; the view sorts by name, so "Gizli" comes before "Merkez".
  EXPECT_EQ(g.subeler[0], (SubeGorunumu{"o", "Gizli", KILIT, 3}));
  EXPECT_EQ(g.subeler[1], (SubeGorunumu{"p", "Merkez", std::nullopt, 7}));
  // "şubesiz" comes last because ş lies beyond the ASCII letters in Unicode, hence after "yetim".
  EXPECT_EQ(kayit_adlari(g), (std::vector<std::string>{"gizli-1", "gizli-2", "merkez-1", "yetim", "şubesiz"}));
  // Defterde olmayan şubeye bağlı kayıt kasa anahtarıyla açılır ve şube kimliğini korur.
  EXPECT_EQ(g.kayitlar[3].id, "k5");
  EXPECT_EQ(g.kayitlar[3].sube_id, "silinmis");
  EXPECT_EQ(g.kayitlar[4].sube_id, std::nullopt);

  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "(sürüm 7)");
  EXPECT_EQ(kasa_anahtari_al(defter)->anahtar, kasa);
  auto sube = sube_anahtari_al(defter, std::string("o"));
  ASSERT_TRUE(sube);
  EXPECT_EQ(sube->surum, 3);
  EXPECT_EQ(sube->anahtar, ozel_anahtar);
  // A shared branch, an id missing from the book and no branch at all lead to the same vault key.
  // The middle case matches how k5 is opened.
  for (const std::optional<std::string>& id : {std::optional<std::string>("p"), std::optional<std::string>("yok"),
                                               std::optional<std::string>()}) {
    auto k = sube_anahtari_al(defter, id);
    ASSERT_TRUE(k) << id.value_or("(yok)");
    EXPECT_EQ(k->surum, 7);
    EXPECT_EQ(k->anahtar, kasa);
  }
}

// Kasa 7. sürümde, saklı anahtar 6. sürümde: kasa kapalı, paylaşılan adlar yok, kayıtları
// okunamayan; kilitli özel şube adsız listelenir, kayıtları hiçbir yerde sayılmaz.
TEST_F(GorunumTest, EskiSurumluAnahtarSayilmaz) {
  defter.ham = ornek_defter();
  // The key bytes are the right ones and would open the seals. The version numbers alone, 6
  // against 7 and 2 against 3, make them unusable.
  depoya_koy(SurumluAnahtar{6, anahtar_metni(kasa)}, {{"o", {2, anahtar_metni(ozel_anahtar)}}});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_TRUE(g.kasa_var);
  EXPECT_FALSE(g.kasa_acik);
  EXPECT_TRUE(g.etiketler.empty());
  // İkisi de adsız: sunucunun sırası kalır.
  EXPECT_EQ(g.subeler, (std::vector<SubeGorunumu>{{"p", std::nullopt, std::nullopt, 7}, {"o", std::nullopt, KILIT, 3}}));
  EXPECT_TRUE(g.kayitlar.empty());
  EXPECT_EQ(g.okunamayan, 3u);  // k1, k2, k5; özel şubenin k3 ve k4'ü sayılmaz
  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "Adres defterini açmak için kasa şifresini girin");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("p"))), "Adres defterini açmak için kasa şifresini girin");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("o"))), "Bu şube kilitli; şube şifresini girin");
}

TEST_F(GorunumTest, OzelSubeKasadanBagimsiz) {
  defter.ham = ornek_defter();
  depoya_koy(std::nullopt, {{"o", {3, anahtar_metni(ozel_anahtar)}}});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_FALSE(g.kasa_acik);
  EXPECT_EQ(g.subeler[0].id, "p");  // adsız şube adlılardan önce
  EXPECT_EQ(sube(g, "o").ad, "Gizli");
  EXPECT_EQ(kayit_adlari(g), (std::vector<std::string>{"gizli-1", "gizli-2"}));
  // k1, k2 and k5 again. An open private branch neither adds to this count nor reduces it.
  EXPECT_EQ(g.okunamayan, 3u);
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("o"))), "(sürüm 3)");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("p"))), "Adres defterini açmak için kasa şifresini girin");
}

TEST_F(GorunumTest, KasasizDefter) {
  Ham h = ornek_defter();
  // The store still has a vault key of version 7, but without a vault header there is no version
  // for it to match. The shared name stays closed, and the lookup reports a missing vault instead
  // of asking for a password.
  h.kasa.reset();
  h.kasaYonetebilir = false;
  defter.ham = h;
  depoya_koy(SurumluAnahtar{7, anahtar_metni(kasa)}, {{"o", {3, anahtar_metni(ozel_anahtar)}}});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_FALSE(g.kasa_var);
  EXPECT_FALSE(g.kasa_yonetebilir);
  EXPECT_FALSE(g.kasa_acik);
  EXPECT_EQ(sube(g, "p").ad, std::nullopt);
  // The private branch depends on its own version and key, so removing the vault does not close
  // it.
  EXPECT_EQ(sube(g, "o").ad, "Gizli");
  EXPECT_EQ(kayit_adlari(g), (std::vector<std::string>{"gizli-1", "gizli-2"}));
  EXPECT_EQ(g.okunamayan, 3u);
  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "Adres defteri kasası kurulmadı");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("p"))), "Adres defteri kasası kurulmadı");
}

TEST_F(GorunumTest, AcilmayanMuhurler) {
  Ham h = ornek_defter();
  h.gruplar[0].blob = sifrele(rastgele_anahtar(), "{}");  // paylaşılan şubenin adı açılmaz
  h.kasa->metaBlob = "bozuk";
  // Three ways for a record to fail: k6 is not a seal, k7 is sealed with an unknown key, and k8
  // opens with the vault key but does not hold a record.
  h.kayitlar.push_back({"k6", std::nullopt, "bozuk"});
  h.kayitlar.push_back(kayit("k7", std::nullopt, icerik("başka anahtar"), rastgele_anahtar()));
  h.kayitlar.push_back({"k8", std::nullopt, json_sifrele(kasa, GrupIcerik{"kayıt değil"})});
  defter.ham = h;
  depoya_koy(SurumluAnahtar{7, anahtar_metni(kasa)});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_TRUE(g.kasa_acik);
  EXPECT_TRUE(g.etiketler.empty());
  EXPECT_EQ(sube(g, "p"), (SubeGorunumu{"p", std::nullopt, std::nullopt, 7}));
  // Adı açılmayan paylaşılan şubenin kayıtları yine kasa anahtarıyla açılır.
  EXPECT_EQ(kayit_adlari(g), (std::vector<std::string>{"merkez-1", "yetim", "şubesiz"}));
  // k6, k7 and k8. The store has no key for "o" here, and records of a locked private branch are
  // not counted.
  EXPECT_EQ(g.okunamayan, 3u);
  // metaBlob yoksa da etiket yok, hata yok.
  defter.ham->kasa->metaBlob.reset();
  EXPECT_TRUE(gorunum_kur(defter).etiketler.empty());
}

// 43 karakterlik saklı metin: görünümde yok sayılır, aramalar "anahtar bozuk" der.
TEST_F(GorunumTest, BozukSakliAnahtar) {
  defter.ham = ornek_defter();
  // The versions match, so the fault lies in the key text itself: the vault key lost its padding,
  // and the branch key decodes to 31 bytes instead of 32.
  depoya_koy(SurumluAnahtar{7, anahtar_metni(kasa).substr(0, 43)},
             {{"o", {3, base64_yaz(Baytlar(31, 1))}}});
  const DefterGorunumu g = gorunum_kur(defter);
  EXPECT_FALSE(g.kasa_acik);
  EXPECT_EQ(sube(g, "o").ad, std::nullopt);
  EXPECT_TRUE(g.kayitlar.empty());
  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "anahtar bozuk");
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("o"))), "anahtar bozuk");
  // "p" is shared, so its lookup goes through the vault key and reports the same damage.
  EXPECT_EQ(hata(sube_anahtari_al(defter, std::string("p"))), "anahtar bozuk");
}

TEST_F(GorunumTest, BaskaFirmaninDeposu) {
  defter.ham = ornek_defter();
  depoya_koy(SurumluAnahtar{7, anahtar_metni(kasa)});
  // Changed after saving, so the lookup searches under "firma-2", finds no key and asks for the
  // password although the book is unchanged.
  defter.firma_id = "firma-2";
  EXPECT_FALSE(gorunum_kur(defter).kasa_acik);
  EXPECT_EQ(hata(kasa_anahtari_al(defter)), "Adres defterini açmak için kasa şifresini girin");
}

TEST_F(GorunumTest, SiralarKararli) {
  Ham h;
  h.kasa = kasa_basligi(1);
  h.kasaYonetebilir = false;
  // The private branches are sealed with keys that are not stored, so k1 and k2 have no readable
  // name.
  h.gruplar = {paylasilan("z", "Zeta", kasa, 1), ozel("k1", "Kilitli", rastgele_anahtar(), 1),
               paylasilan("a", "alfa", kasa, 1), paylasilan("b", "Beta", kasa, 1),
               ozel("k2", "Kilitli", rastgele_anahtar(), 1)};
  for (const char* ad : {"ankara", "Zonguldak", "Ankara", "İzmir", "Izmir", "adana"})
    h.kayitlar.push_back(kayit(std::string("id-") + ad, std::nullopt, icerik(ad), kasa));
  defter.ham = h;
  depoya_koy(SurumluAnahtar{1, anahtar_metni(kasa)});
  const DefterGorunumu g = gorunum_kur(defter);
  std::vector<std::string> idler;
  for (const auto& s : g.subeler) idler.push_back(s.id);
  // Nameless branches come first in server order, then the named ones without regard to case:
  // alfa, Beta, Zeta.
  EXPECT_EQ(idler, (std::vector<std::string>{"k1", "k2", "a", "b", "z"}));
  // "ankara" and "Ankara" are equal once case is ignored, so they keep the order in which they
  // arrived. İ lowercases to i plus a combining dot, which sorts after the z of "izmir" but still
  // before "zonguldak".
  EXPECT_EQ(kayit_adlari(g), (std::vector<std::string>{"adana", "ankara", "Ankara", "Izmir", "İzmir", "Zonguldak"}));
}

TEST(SubeAdi, Tablo) {
  DefterGorunumu g;
  // The id "a" appears twice on purpose: the first match wins, giving "Merkez". A branch without a
  // name, an unknown id, a missing id and "A" in the wrong case fall back to "Şubesiz".
  g.subeler = {{"a", "Merkez", std::nullopt, 1}, {"b", std::nullopt, KILIT, 1}, {"a", "İkinci", std::nullopt, 1}};
  const std::vector<std::pair<std::optional<std::string>, std::string>> durumlar = {
      {"a", "Merkez"}, {"b", "Şubesiz"}, {"c", "Şubesiz"}, {std::nullopt, "Şubesiz"}, {"A", "Şubesiz"}};
  for (const auto& [id, ad] : durumlar) EXPECT_EQ(sube_adi(g, id), ad) << id.value_or("(yok)");
}

}  // namespace
}  // namespace kestrova

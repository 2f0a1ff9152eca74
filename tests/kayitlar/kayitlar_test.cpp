// Uygulama kayıtları: anahtarlar, varsayılanlar, bulunma sınıfları, dizi biçimleri, sayım
// biçimleri, yazım stilleri, korunmuş biçimler, ayarların kaydı ve birleşimi.
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json_tanim.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::GeciciDizin;
using test::OrtamDegiskeni;

// Folds a read into one string so that a table can list successes and failures side by side.
// Success gives "(okundu)" and drops the value, so tests that care about the fields read the input
// again.
template <class T>
std::string sonuc(const json::Okunan<T>& s) {
  return s ? "(okundu)" : s.hata().mesaj;
}

// One table row: the input text and what sonuc or ham_sonucu must return for it, either "(okundu)"
// or the exact error message, position included where the reader reports one.
struct Durum {
  std::string girdi;
  std::string beklenen;
};

// Binary mode keeps the bytes as given, and an existing file is truncated. The temporary stream
// closes at the end of the statement, so a read on the next line sees the whole content.
void dosyaya_yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::ofstream(yol, std::ios::binary) << icerik;
}

// An unreadable file yields "(yok)" in place of an error, so a missing file shows up as an
// ordinary text mismatch in the comparison.
std::string dosyayi_oku(const std::filesystem::path& yol) {
  auto m = metin_dosyasi_oku(yol);
  return m ? *m : std::string("(yok)");
}

// Her test kendi ev ve makine klasörüyle: koruma anahtarları oraya yaratılır.
class KorumaliTest : public ::testing::Test {
 protected:
  // Declared before the variables because their values are built from this path; it is also
  // destroyed after them.
  GeciciDizin dizin;
  OrtamDegiskeni ev{"HOME", (dizin.yol() / "ev").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin.yol() / "makine").string()};
  // sudo and pkexec export the calling user's id in these variables. Clearing both keeps the
  // result from depending on how the test binary was started.
  OrtamDegiskeni sudo{"SUDO_UID", std::nullopt};
  OrtamDegiskeni pkexec{"PKEXEC_UID", std::nullopt};
};

// ---- Ayarlar ----

const char* const VARSAYILAN_SIKISIK =
    R"({"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":false,"pano":true,)"
    R"("dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true})";
// The form written to disk: two-space indent, a space after the colon and no newline at the end. A
// changed default or field order has to be carried into this text and the compact one above
// together.
const char* const VARSAYILAN_GIRINTILI =
    "{\n  \"sifre_uzunlugu\": 6,\n  \"oturumdan_sonra_yenile\": true,\n  \"sifre_omru_dk\": 60,\n"
    "  \"onay\": false,\n  \"pano\": true,\n  \"dosya\": true,\n  \"yetki_istenebilir\": true,\n"
    "  \"yerel_ag\": true,\n  \"hesapla_sifresiz\": true\n}";

TEST(Ayarlar, VarsayilanlarinBaytlariIkiBicimde) {
  EXPECT_EQ(ayarlar_yaz(Ayarlar{}), VARSAYILAN_SIKISIK);
  EXPECT_EQ(ayarlar_girintili_yaz(Ayarlar{}), VARSAYILAN_GIRINTILI);
  // The indented text is read back as well, so writer and reader cannot drift apart while both
  // still look right alone.
  auto a = ayarlar_json_oku(VARSAYILAN_GIRINTILI);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, Ayarlar{});
}

TEST(Ayarlar, DosyadanOkuma) {
  GeciciDizin d;
  Ayarlar varsayilan;
  Ayarlar uc;
  uc.sifre_uzunlugu = 3;
  Ayarlar sekiz;
  sekiz.sifre_uzunlugu = 8;
  Ayarlar omur;
  omur.sifre_omru_dk = 4294967295u;
  // Rows fall into two groups. Absent fields keep their defaults, also in the array form, where
  // "[8]" fills just the first field. A wrong type, a repeated key, broken JSON or a tenth element
  // for nine fields discards the whole record. The ten-element row starts with 8 and sets onay to
  // true, so a partial read would be visible.
  const std::vector<std::pair<std::string, Ayarlar>> durumlar = {
      {"{}", varsayilan},
      {"[]", varsayilan},
      {R"({"sifre_uzunlugu":3})", uc},
      {"[8]", sekiz},
      {R"({"sifre_omru_dk":4294967295,"bilinmeyen":{"x":[1]}})", omur},
      // Tek bir kötü değer bütün kaydı varsayılanlara düşürür (onay da).
      {R"({"onay":true,"yerel_ag":null})", varsayilan},
      {R"({"onay":"true"})", varsayilan},
      {"[8,true,60,true,true,true,true,true,true,true]", varsayilan},
      {R"({"onay":true,"onay":true})", varsayilan},
      {"bozuk", varsayilan},
  };
  EXPECT_EQ(ayarlari_oku(d.yol()), varsayilan);  // dosya yok
  for (const auto& [metin, beklenen] : durumlar) {
    dosyaya_yaz(d.yol() / "ayarlar.json", metin);
    EXPECT_EQ(ayarlari_oku(d.yol()), beklenen) << metin;
    EXPECT_EQ(dosyayi_oku(d.yol() / "ayarlar.json"), metin);  // dosyaya dokunulmaz
  }
  // Columns count from 1 and point at the last character consumed. In the first input the key
  // fills columns 2 to 11, the colon 12 and null 13 to 16, hence 16. A value of the wrong kind is
  // "invalid type", while a number outside the range is "invalid value".
  EXPECT_EQ(sonuc(ayarlar_json_oku(R"({"yerel_ag":null})")),
            "invalid type: null, expected a boolean at line 1 column 16");
  EXPECT_EQ(sonuc(ayarlar_json_oku(R"({"sifre_uzunlugu":-1})")),
            "invalid value: integer `-1`, expected usize at line 1 column 20");
}

TEST(Ayarlar, AnahtarTaniyiciTamBaytEslesmesi) {
  // The number is the position of the field in the record, and 9 means not recognised. Near misses
  // differ in case, by a blank, in the last letter, or by a trailing NUL, for which the length 5
  // is given explicitly because a plain literal would stop at the NUL.
  const std::pair<std::string_view, std::size_t> tablo[] = {
      {"sifre_uzunlugu", 0}, {"oturumdan_sonra_yenile", 1}, {"sifre_omru_dk", 2}, {"onay", 3},
      {"pano", 4}, {"dosya", 5}, {"yetki_istenebilir", 6}, {"yerel_ag", 7}, {"hesapla_sifresiz", 8},
      {"Onay", 9}, {" onay", 9}, {"onay ", 9}, {"PANO", 9}, {"dosyа", 9} /* Kiril а */, {"", 9},
      {"yerel_aq", 9}, {"sifre_uzunlugx", 9}, {"tur", 9}, {std::string_view("onay\0", 5), 9}};
  for (const auto& [anahtar, sira] : tablo) {
    EXPECT_EQ(ayarlar_alanini_tani(anahtar), sira) << anahtar;
    // The same bytes go through the second overload, so the text and byte versions cannot disagree
    // on a key.
    const std::span<const std::uint8_t> baytlar(reinterpret_cast<const std::uint8_t*>(anahtar.data()), anahtar.size());
    EXPECT_EQ(ayarlar_alanini_tani(baytlar), sira) << anahtar;
  }
  // Okuyucular tanınmayan anahtarı değeriyle atlar: başka harfle yazılmış `Onay` onayı açmaz.
  auto a = ayarlar_json_oku(R"({"Onay":true,"onay ":true,"dosya":false,"x":[1,{"onay":true}]})");
  // An unknown key is skipped together with its whole value. The onay nested inside "x" must not
  // reach the outer record, which is why the expected result differs from the defaults in dosya
  // alone.
  ASSERT_TRUE(a) << a.hata().mesaj;
  Ayarlar beklenen;
  beklenen.dosya = false;
  EXPECT_EQ(*a, beklenen);
  // Kaydın kendisi olmayan bir değer kaydın adını anar.
  EXPECT_EQ(sonuc(ayarlar_json_oku("5")), "invalid type: integer `5`, expected struct Ayarlar at line 1 column 1");
  // Sıkışık yazım geri okunur.
  Ayarlar b;
  // Four fields are moved off their defaults, so a field lost on the way out or back would make
  // the comparison fail.
  b.sifre_uzunlugu = 10;
  b.onay = true;
  b.yerel_ag = false;
  b.sifre_omru_dk = 0;
  auto c = ayarlar_json_oku(ayarlar_yaz(b));
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, b);
  EXPECT_EQ(ayarlar_yaz(b).find(' '), std::string::npos);
}

TEST(Ayarlar, KayitKirparVeButunYazar) {
  GeciciDizin d;
  // Pairs of given and stored length. Saving clamps to 6 through 12, so 3 and 0 become 6, 20
  // becomes 12, and values inside the range pass unchanged. Reading does not clamp: the file with
  // 3 in the test above comes back as 3.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> durumlar = {{3, 6}, {20, 12}, {9, 9}, {0, 6}, {12, 12}};
  for (auto [verilen, yazilan] : durumlar) {
    Ayarlar a;
    a.sifre_uzunlugu = verilen;
    // Set away from its default to show that the whole record is saved and not just the clamped
    // length.
    a.onay = true;
    ASSERT_TRUE(ayarlari_kaydet(d.yol(), a));
    Ayarlar okunan = ayarlari_oku(d.yol());
    EXPECT_EQ(okunan.sifre_uzunlugu, yazilan) << verilen;
    EXPECT_TRUE(okunan.onay);
  }
  Ayarlar a;
  ASSERT_TRUE(ayarlari_kaydet(d.yol(), a));
  EXPECT_EQ(dosyayi_oku(d.yol() / "ayarlar.json"), VARSAYILAN_GIRINTILI);
  // Geçici dosya kalmaz: klasörde yalnız ayarlar.json.
  std::size_t n = 0;
  // Counts what is left in the folder after six saves. A leftover temporary file would raise the
  // count above 1.
  for (const auto& g : std::filesystem::directory_iterator(d.yol())) {
    (void)g;
    ++n;
  }
  EXPECT_EQ(n, 1u);
  // Saving does not create missing parent folders; it reports failure.
  EXPECT_FALSE(ayarlari_kaydet(d.yol() / "yok" / "yok", a));
}

TEST(Ayarlar, OnayiYalnizYoneticiKapatir) {
  Ayarlar acik;
  acik.onay = true;
  Ayarlar kapali;
  // Arguments are the current settings, the requested ones and whether the caller is an
  // administrator. The result is the refusal text, or nullopt when the change may go ahead.
  // Refusal depends on the direction: turning onay off needs an administrator, whereas turning it
  // on or leaving it on does not.
  EXPECT_EQ(ayar_istegini_denetle(acik, kapali, false), "Bağlanırken onay istemeyi yalnız yönetici kapatabilir");
  EXPECT_EQ(ayar_istegini_denetle(acik, kapali, true), std::nullopt);
  EXPECT_EQ(ayar_istegini_denetle(kapali, acik, false), std::nullopt);
  EXPECT_EQ(ayar_istegini_denetle(acik, acik, false), std::nullopt);
}

TEST(Ayarlar, IlkeIleBirlesim) {
  Ayarlar a;
  MdmAyari ilke;
  ilke.firmaId = "f1";
  {
    // Without a policy the user's settings pass through. The lifetime changes its unit on the way:
    // 60 minutes become 3600 seconds.
    EtkinAyarlar e = ayarlari_birlestir(a, std::nullopt, {});
    EXPECT_FALSE(e.onay);
    EXPECT_TRUE(e.pano && e.dosya && e.yetki_istenebilir && e.yerel_ag && e.hesap_kanitlari);
    EXPECT_EQ(e.sifre_omru_sn, 3600u);
    EXPECT_EQ(e.firma_bileti, std::nullopt);
  }
  {
    MdmAyari i = ilke;
    // A field the policy sets replaces the user's value, here in both directions, and a field it
    // leaves empty, such as dosya, keeps it. Having a firmaId is not enough for company tickets:
    // firma_bileti stays empty until gozetimsiz is true as well.
    i.onay = true;
    i.pano = false;
    EtkinAyarlar e = ayarlari_birlestir(a, i, {});
    EXPECT_TRUE(e.onay);
    EXPECT_FALSE(e.pano);
    EXPECT_TRUE(e.dosya);
    EXPECT_EQ(e.firma_bileti, std::nullopt);
    i.gozetimsiz = true;
    EXPECT_EQ(ayarlari_birlestir(a, i, {}).firma_bileti, "f1");
  }
  {
    // The run mode is applied on top of the settings. Quick support turns onay on although the
    // user has it off, and withdraws elevation and account proofs. Service mode withdraws
    // elevation too, and pano_izinli = false overrides a clipboard setting that is on.
    EtkinAyarlar e = ayarlari_birlestir(a, std::nullopt, {.hizli_destek = true});
    EXPECT_TRUE(e.onay);
    EXPECT_FALSE(e.yetki_istenebilir);
    EXPECT_FALSE(e.hesap_kanitlari);
    EXPECT_FALSE(ayarlari_birlestir(a, std::nullopt, {.hizmet = true}).yetki_istenebilir);
    EXPECT_FALSE(ayarlari_birlestir(a, std::nullopt, {.pano_izinli = false}).pano);
  }
  Ayarlar b;
  b.sifre_omru_dk = 0;
  b.hesapla_sifresiz = false;
  b.dosya = false;
  // The policy here carries nothing but firmaId, so the user's choices decide. A lifetime of 0
  // minutes means no expiry and becomes nullopt; turning it into 0 seconds would make a password
  // expire at once.
  EtkinAyarlar e = ayarlari_birlestir(b, ilke, {});
  EXPECT_EQ(e.sifre_omru_sn, std::nullopt);
  EXPECT_FALSE(e.hesap_kanitlari);
  EXPECT_FALSE(e.dosya);
}

TEST(Mdm, IlkeOkuma) {
  GeciciDizin d;
  EXPECT_EQ(mdm_ayarini_oku(d.yol()), std::nullopt);
  // The flag says whether a policy is found at all. An empty firmaId counts as no policy, just
  // like a missing one or a missing file. In the array form the fifth element is the last one
  // allowed, so the six-element row is refused outright instead of being cut short.
  const std::vector<std::pair<std::string, bool>> durumlar = {
      {R"({"firmaId":""})", false},
      {R"({"onay":true})", false},
      {R"({"firmaId":"f","onay":true})", true},
      {R"(["f",true,false,true,true])", true},
      {R"(["f",true,false,true,true,1])", false},
      {"\"f\"", false},
  };
  for (const auto& [metin, var] : durumlar) {
    dosyaya_yaz(d.yol() / "mdm.json", metin);
    EXPECT_EQ(mdm_ayarini_oku(d.yol()).has_value(), var) << metin;
  }
  // mdm_ayarini_oku reduces these failures to nullopt; the underlying reader still tells them
  // apart.
  EXPECT_EQ(sonuc(mdm_json_oku(R"({"onay":true})")), "missing field `firmaId` at line 1 column 13");
  EXPECT_EQ(sonuc(mdm_json_oku("\"f\"")), "invalid type: string \"f\", expected struct MdmAyari at line 1 column 3");
  EXPECT_EQ(sonuc(mdm_json_oku("[]")), "invalid length 0, expected struct MdmAyari with 5 elements at line 1 column 2");
}

// ---- Devir kayıtları ----

TEST(Devam, OkumaVeYazma) {
  // In the array form the final arayuz may be left out, but kalici has to hold its place with
  // null. The reported length is the position of the first required element that is absent, so two
  // elements give 2. In the object form kalici may simply be missing, as the first row shows.
  const std::vector<Durum> durumlar = {
      {R"({"kimlik":"/k","gecici":"abc","port":7070,"sinama":false,"sentetik":true})", "(okundu)"},
      {R"(["/k","abc",null,7070,false,true])", "(okundu)"},
      {R"(["/k","abc"])", "invalid length 2, expected struct Devam with 7 elements at line 1 column 12"},
      {R"({"kimlik":"/k","gecici":"abc","sinama":false,"sentetik":true})", "missing field `port` at line 1 column 61"},
      {R"({"kimlik":"/k","gecici":"abc","port":65536,"sinama":false,"sentetik":true})",
       "invalid value: integer `65536`, expected u16 at line 1 column 42"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(devam_json_oku(d.girdi)), d.beklenen) << d.girdi;
  auto d = devam_json_oku(durumlar[0].girdi);
  EXPECT_EQ(d->kalici, std::nullopt);
  EXPECT_FALSE(d->arayuz);
  // Writing is complete where reading is lenient: both omitted fields appear in the output, kalici
  // as null and arayuz as false.
  EXPECT_EQ(devam_yaz(*d),
            R"({"kimlik":"/k","gecici":"abc","kalici":null,"port":7070,"sinama":false,"sentetik":true,"arayuz":false})");
}

TEST(Devir, OkumaVeYazma) {
  // Bytes travel as a plain array of numbers, so an element must fit in 8 bits. The 300 further
  // down is refused at column 16, its last digit, and is not reduced modulo 256.
  auto d = devir_json_oku(R"({"kimlik":[1,2,3]})");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Devir{{1, 2, 3}, std::nullopt, std::nullopt, std::nullopt, false}));
  EXPECT_EQ(devir_yaz(*d), R"({"kimlik":[1,2,3],"kalici":null,"numara":null,"takma":null,"guncelleme":false})");
  EXPECT_EQ(sonuc(devir_json_oku(R"({"kimlik":[1,300]})")),
            "invalid value: integer `300`, expected u8 at line 1 column 16");
  EXPECT_EQ(sonuc(devir_json_oku(R"([[1]])")), "invalid length 1, expected struct Devir with 5 elements at line 1 column 5");
}

TEST_F(KorumaliTest, DevamVeDevirDosyalariMakineKapsamindaKorunur) {
  Devam d{"/k", "gizli-sifre", "kalici-sifre", 7070, false, true, true};
  auto yol = dizin.yol() / "devam-abcdef.json";
  // The path through the file: the record is written as JSON, protected, and stored as the bare
  // container. The checks follow it backwards, from the raw bytes without the secret, through
  // korumayi_coz to exactly the text of devam_yaz, and finally through the reader, which uses the
  // file up.
  ASSERT_TRUE(devam_dosyasi_yaz(yol, d));
  std::string ham = dosyayi_oku(yol);
  EXPECT_EQ(ham.find("gizli-sifre"), std::string::npos);
  EXPECT_NE(ham.substr(0, 4), "KSK1");  // ön eksiz kap
  auto kap = dosya_oku(yol);
  auto duz = korumayi_coz(*kap);
  ASSERT_TRUE(duz);
  EXPECT_EQ(std::string(duz->begin(), duz->end()), devam_yaz(d));
  EXPECT_EQ(devam_dosyasi_oku(yol), d);
  EXPECT_FALSE(std::filesystem::exists(yol));  // okuyan siler
  EXPECT_EQ(devam_dosyasi_oku(yol), std::nullopt);
  dosyaya_yaz(yol, devam_yaz(d));  // korunmamış dosya kabul edilmez, yine silinir
  // Deletion does not depend on success. A plain JSON file is refused for lack of protection and
  // is removed all the same, so a handover file gets one attempt.
  EXPECT_EQ(devam_dosyasi_oku(yol), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(yol));

  Devir v{std::vector<std::uint8_t>(32, 7), "k", "123456789", std::nullopt, true};
  auto dv = dizin.yol() / "devir.bin";
  // Unprotects the file by hand and parses the result, which shows that the stored content is the
  // same JSON devir_json_oku accepts.
  ASSERT_TRUE(devir_dosyasi_yaz(dv, v));
  auto vk = korumayi_coz(*dosya_oku(dv));
  ASSERT_TRUE(vk);
  EXPECT_EQ(devir_json_oku(std::string(vk->begin(), vk->end())).deger(), v);
}

// ---- Son bağlantılar ve sürüm ----

TEST(SonBaglanti, OkumaKurallari) {
  // In the array form tur may be left off the end, so four elements pass, while three fail because
  // zaman is required. An omitted tur means Kestrova, checked after the loop. Variant names are
  // matched exactly and the message lists the accepted ones.
  const std::vector<Durum> durumlar = {
      {R"([{"hedef":"a","ad":"A","zaman":5}])", "(okundu)"},
      {R"([["a","A",null,5]])", "(okundu)"},
      {R"([["a","A",null]])", "invalid length 3, expected struct SonBaglanti with 5 elements at line 1 column 15"},
      {R"([{"hedef":"a","ad":"A","numara":4294967296,"zaman":5}])",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 42"},
      {R"([{"hedef":"a","ad":"A","zaman":5,"tur":"Vnc"}])",
       "unknown variant `Vnc`, expected one of `Kestrova`, `Rdp`, `Ssh` at line 1 column 44"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(son_baglantilar_json_oku(d.girdi)), d.beklenen) << d.girdi;
  auto l = son_baglantilar_json_oku(durumlar[0].girdi);
  EXPECT_EQ((*l)[0].tur, KayitTuru::Kestrova);
  EXPECT_EQ((*l)[0].numara, std::nullopt);

  GeciciDizin dz;
  dosyaya_yaz(dz.yol() / "son-baglantilar.json", durumlar[3].girdi);
  EXPECT_TRUE(son_baglantilari_oku(dz.yol()).empty());  // tek kötü girdi bütün listeyi boşaltır
}

TEST(SonBaglanti, YazimVeEkleme) {
  std::vector<SonBaglanti> l;
  // The first and third entries name the same machine with different spelling of hedef; the shared
  // numara makes them one. The later entry replaces the earlier and goes to the front, which
  // leaves two entries with "Yeni" first.
  son_baglanti_ekle(l, {"123 456 789", "Eski", 123456789, 1, KayitTuru::Kestrova});
  son_baglanti_ekle(l, {"sunucu", "Rdp", std::nullopt, 2, KayitTuru::Rdp});
  son_baglanti_ekle(l, {"123456789", "Yeni", 123456789, 3, KayitTuru::Kestrova});
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].ad, "Yeni");
  EXPECT_EQ(l[1].hedef, "sunucu");
  EXPECT_EQ(son_baglantilar_yaz({l[1]}),
            "[\n  {\n    \"hedef\": \"sunucu\",\n    \"ad\": \"Rdp\",\n    \"numara\": null,\n    \"zaman\": 2,\n"
            "    \"tur\": \"Rdp\"\n  }\n]");
  // An empty list is written as two characters, without the line breaks the indented form uses
  // elsewhere.
  EXPECT_EQ(son_baglantilar_yaz({}), "[]");
  // Thirteen additions to a list of two would make 15, but the list is cut to 12 from the old end.
  // That drops both earlier entries and h0, leaving h12 in front and h1 last.
  for (std::uint32_t i = 0; i < 13; ++i) son_baglanti_ekle(l, {fmt::format("h{}", i), "x", std::nullopt, i, KayitTuru::Ssh});
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l.front().hedef, "h12");
  EXPECT_EQ(l.back().hedef, "h1");

  GeciciDizin d;
  ASSERT_TRUE(son_baglantilari_kaydet(d.yol(), l));
  // Equality covers the order too, so newest first has to survive the file.
  EXPECT_EQ(son_baglantilari_oku(d.yol()), l);
}

TEST(Surum, Okuma) {
  // notlar may be absent and becomes an empty string, whereas sha256 is required.
  auto s = surum_json_oku(R"({"surum":"1.2","yapi":5,"boyut":10,"sha256":"ab"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->notlar, "");
  EXPECT_EQ(sonuc(surum_json_oku(R"({"surum":"1.2","yapi":5,"boyut":10})")),
            "missing field `sha256` at line 1 column 35");
}

// ---- Bilet ----

class BiletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library is already initialised, which happens from the second
    // test in the process on. Only a negative result is a failure, hence the comparison with zero.
    ASSERT_EQ(sodium_init() < 0, false);
    // A new key pair for each test means no signature can be stored as a constant; tickets are
    // signed while the test runs.
    crypto_sign_keypair(acik.data(), gizli.data());
    for (auto& b : bakan) b = 0xAB;
    // Builds the lower-case hex text of the 32 bytes 0xAB: 64 letters a, then every second one
    // turned into b. It has to stay in step with bakan, because a ticket carries the text while
    // verification is given the bytes.
    bakan_hex = std::string(64, 'a');
    for (std::size_t i = 0; i < 64; i += 2) bakan_hex[i + 1] = 'b';
  }
  // Signs the exact bytes of the text and returns the 64-byte detached signature in base64. There
  // is no normalisation, so the document must have its final form before it comes here.
  std::string imzala(std::string_view belge) {
    std::array<std::uint8_t, 64> imza{};
    crypto_sign_detached(imza.data(), nullptr, reinterpret_cast<const unsigned char*>(belge.data()), belge.size(),
                         gizli.data());
    return base64_yaz(imza);
  }
  // Builds a ticket of the given kind and time window. ek is pasted in just before the closing
  // brace, so a non-empty value has to start with a comma.
  std::string belge(std::string_view tur, std::string_view verildi, std::string_view gecerli,
                    std::string_view ek = "") {
    return fmt_belge(tur, verildi, gecerli, ek);
  }
  // The viewer's key is left as 64 letters x, since a static function cannot see the fixture's
  // bakan_hex. Whoever uses the text must replace that run before signing.
  static std::string fmt_belge(std::string_view tur, std::string_view verildi, std::string_view gecerli,
                               std::string_view ek) {
    std::string s = R"({"tur":")" + std::string(tur) + R"(","firmaId":"f1","firma":"Firma","kullanici":{"ad":"Ayşe","eposta":"a@b"},)";
    s += R"("bakan":")" + std::string(64, 'x') + R"(","hedef":123456789,"verildi":")" + std::string(verildi) +
         R"(","gecerli":")" + std::string(gecerli) + "\"" + std::string(ek) + "}";
    return s;
  }
  // Fills in the viewer's key, signs unless a signature is passed in, and verifies against the
  // fixture's keys and number 123456789, the same as hedef in the template. The replacement comes
  // before signing because the signature covers those bytes. A ticket changed by a test is
  // therefore signed afresh, and a refusal comes from its content and not from a stale signature.
  std::optional<BiletSonucu> dogrula(const std::string& b, const BiletTuru& t, std::int64_t simdi,
                                     std::optional<std::string> imza = std::nullopt) {
    std::string belge_ = b;
    // "x" yerine izleyicinin anahtarı
    auto p = belge_.find(std::string(64, 'x'));
    if (p != std::string::npos) belge_.replace(p, 64, bakan_hex);
    return bilet_dogrula(belge_, imza ? *imza : imzala(belge_), acik, bakan, t, 123456789, simdi);
  }
  std::array<std::uint8_t, 32> acik{};
  std::array<std::uint8_t, 64> gizli{};
  std::array<std::uint8_t, 32> bakan{};
  std::string bakan_hex;
};

TEST(Bilet, OkumaKurallari) {
  const std::string tam =
      R"({"tur":"bilet","firmaId":"f","firma":"F","kullanici":{"ad":"A","eposta":"e"},"bakan":"b","hedef":1,)"
      R"("verildi":"v","gecerli":"g"})";
  // In the object form the order is free and the unknown key gelecek is skipped, but a repeated
  // key is refused as soon as its name is read: column 20 is the end of the second "bakan". The
  // array form needs the first eight of 14 elements, so seven report length 7. Numbers and strings
  // are not converted into each other, as the hedef and verildi rows show.
  const std::vector<Durum> durumlar = {
      {tam, "(okundu)"},
      {R"({"gecerli":"g","verildi":"v","hedef":1,"bakan":"b","kullanici":["A","e"],"firma":"F","firmaId":"f","tur":"bilet","gelecek":[1]})", "(okundu)"},
      {R"({"bakan":"b","bakan":"c"})", "duplicate field `bakan` at line 1 column 20"},
      {R"(["bilet","f","F",["A","e"],"b",1,"v","g"])", "(okundu)"},
      {R"(["bilet","f","F",["A","e"],"b",1,"v"])", "invalid length 7, expected struct Bilet with 14 elements at line 1 column 37"},
      {R"(["bilet","f","F",["A"],"b",1,"v","g"])", "invalid length 1, expected struct Kullanici with 2 elements at line 1 column 22"},
      {R"(["bilet","f","F",["A","e"],"b",4294967295,"v","g"])", "(okundu)"},
      {R"(["bilet","f","F",["A","e"],"b",4294967296,"v","g"])", "invalid value: integer `4294967296`, expected u32 at line 1 column 41"},
      {R"(["bilet","f","F",["A","e"],"b",1,5,"g"])", "invalid type: integer `5`, expected a string at line 1 column 34"},
      {R"(["bilet","f","F",["A","e"],"b","1","v","g"])", "invalid type: string \"1\", expected u32 at line 1 column 34"},
      {tam + " x", "trailing characters at line 1 column " + std::to_string(tam.size() + 2)},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(bilet_json_oku(d.girdi)), d.beklenen) << d.girdi;
  auto b = bilet_json_oku(tam);
  EXPECT_FALSE(b->sor);
  EXPECT_EQ(b->izin, std::nullopt);
  EXPECT_EQ(b->hedefAcik, std::nullopt);
  // When several fields are missing, the first in declaration order is named, so messages stay
  // predictable.
  EXPECT_EQ(sonuc(bilet_json_oku(R"({"tur":"bilet"})")), "missing field `firmaId` at line 1 column 15");
}

TEST(Bilet, HizliMi) {
  // Answers a yes or no question without an error channel: wrong case, a list in place of a
  // string, the array form and trailing text after valid JSON all come out as false.
  EXPECT_TRUE(bilet_hizli_mi(R"({"x":1,"tur":"hizli"})"));
  EXPECT_FALSE(bilet_hizli_mi(R"({"tur":"Hizli"})"));
  EXPECT_FALSE(bilet_hizli_mi(R"({"tur":["hizli"]})"));
  EXPECT_FALSE(bilet_hizli_mi(R"(["hizli"])"));
  EXPECT_FALSE(bilet_hizli_mi(R"({"tur":"hizli"} x)"));
}

TEST(Bilet, ZamanCozme) {
  // Results are seconds since 1970 in UTC. Fractions are cut and not rounded, and a missing Z is
  // accepted, but an offset such as +03:00 is refused, not ignored. Parts are added up without
  // calendar limits: day 32 is 31 days after the first, and 86400 seconds add one more, giving 32
  // * 86400. An hour of -1 gives -3600. A year too large for 64 bits gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> durumlar = {
      {"1970-01-01T00:00:00Z", 0},
      {"2025-03-01T08:15:00Z", 1740816900},
      {"2025-03-01T08:15:00.999Z", 1740816900},
      {"2025-03-01T08:15:00", 1740816900},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"1969-12-31T23:59:59Z", -1},
      {"+2025-03-01T08:15:00Z", 1740816900},
      {"2025-03-01T08:15:00+03:00", std::nullopt},
      {"2025-03-01 08:15:00", std::nullopt},
      {"2025-03T08:15:00", std::nullopt},
      {"2025-03-01T08:15", std::nullopt},
      {"2025-03-0xT08:15:00", std::nullopt},
      {"9999999999999999999-01-01T00:00:00", std::nullopt},
      {"2024-03-01T12:30:45Z", 1709296245},
      {"2024-03-01T12:30:45.999ZZ", 1709296245},
      // Üçüncü ayraçtan sonrası yok sayılır; değerler takvim aralığıyla sınırlı değildir.
      {"2024-03-01-99T12:30:45:99Z", 1709296245},
      {"1970-01-32T00:00:86400Z", 32 * 86400},
      {"1970-01-01T-1:00:00", -3600},
      {"2024-03-T12:30:45Z", std::nullopt},
      {"2024-03-01T12:30:Z", std::nullopt},
  };
  for (const auto& [m, b] : durumlar) EXPECT_EQ(zaman_coz(m), b) << m;
}

TEST_F(BiletTest, ZamanPencereleriSinirlarda) {
  // The instant of bas, so offsets can be read straight off the calls. The cases come in pairs,
  // the last accepted second and the first refused one, to catch a strict comparison swapped for
  // an inclusive one.
  const std::int64_t t0 = 1740816900;  // 2025-03-01T08:15:00Z
  const std::string bas = "2025-03-01T08:15:00Z";
  const std::string on = "2025-03-01T08:25:00Z";     // +600
  const std::string onbir = "2025-03-01T08:25:01Z";  // +601
  BiletTuru firma = BiletFirma{"f1"};
  // verildi <= şimdi + 300
  EXPECT_TRUE(dogrula(belge("bilet", bas, on), firma, t0 - 300));
  // Issued at t0 with a clock of t0 - 301, the tolerance reaches t0 - 1, one second short.
  EXPECT_FALSE(dogrula(belge("bilet", bas, on), firma, t0 - 301));
  // gecerli - verildi <= 600
  EXPECT_TRUE(dogrula(belge("bilet", bas, on), firma, t0));
  // The window runs from t0 to t0 + 601, one second over the allowed 600, although the clock
  // stands inside it.
  EXPECT_FALSE(dogrula(belge("bilet", bas, onbir), firma, t0));
  // şimdi <= gecerli + 300
  EXPECT_TRUE(dogrula(belge("bilet", bas, on), firma, t0 + 900));
  // The ticket ends at t0 + 600 and the tolerance adds 300, so t0 + 900 still passes and t0 + 901
  // does not.
  EXPECT_FALSE(dogrula(belge("bilet", bas, on), firma, t0 + 901));
  // gecerli verildiden önce olabilir
  EXPECT_TRUE(dogrula(belge("bilet", "2025-03-01T08:16:40Z", bas), firma, t0));
  // Taşan aritmetik reddeder.
  EXPECT_FALSE(dogrula(belge("bilet", bas, on), firma, std::numeric_limits<std::int64_t>::max()));
  // Years at the edge of what 64-bit seconds can express. Whichever step cannot represent its
  // result, reading the time or taking the difference, the ticket has to be refused and must not
  // wrap into a valid window.
  EXPECT_FALSE(dogrula(belge("bilet", "-292277026596-01-01T00:00:00Z", "292277026596-01-01T00:00:00Z"), firma, t0));
  EXPECT_FALSE(dogrula(belge("bilet", "bozuk", on), firma, t0));
}

TEST_F(BiletTest, ImzaVeTurKurallari) {
  const std::int64_t t0 = 1740816900;
  const std::string bas = "2025-03-01T08:15:00Z", son = "2025-03-01T08:20:00Z";
  // The ticket is completed and signed by hand here, because dogrula would sign each altered text
  // again and hide the change. One signature is then held against many documents.
  std::string b = belge("bilet", bas, son);
  auto p = b.find(std::string(64, 'x'));
  b.replace(p, 64, bakan_hex);
  const std::string imza = imzala(b);
  BiletTuru firma = BiletFirma{"f1"};
  EXPECT_TRUE(bilet_dogrula(b, imza, acik, bakan, firma, 123456789, t0));
  // Belgede tek bayt (boşluk bile) değişirse imza tutmaz.
  for (std::size_t i : {std::size_t{0}, b.size() / 2, b.size() - 1}) {
    std::string c = b;
    // Flips the lowest bit of one byte at the start, in the middle and at the end, so coverage of
    // the whole text is sampled.
    c[i] ^= 1;
    EXPECT_FALSE(bilet_dogrula(c, imza, acik, bakan, firma, 123456789, t0)) << i;
  }
  EXPECT_FALSE(bilet_dogrula(b + " ", imza, acik, bakan, firma, 123456789, t0));
  // İmza metni: dolgusuz, 63 ve 65 bayt, kanonik olmayan kuyruk reddedilir.
  std::string dolgusuz = imza;
  while (!dolgusuz.empty() && dolgusuz.back() == '=') dolgusuz.pop_back();
  // 64 bytes make 88 base64 characters ending in two padding signs. Without them the same bytes
  // could still be recovered, yet the text is refused, which leaves a signature a single accepted
  // spelling.
  EXPECT_FALSE(bilet_dogrula(b, dolgusuz, acik, bakan, firma, 123456789, t0));
  auto ham = base64_oku(imza);
  // Starts from the real signature, so these two differ from it by length alone: one byte fewer,
  // and one zero byte more.
  Baytlar kisa(ham->begin(), ham->end() - 1), uzun(*ham);
  uzun.push_back(0);
  EXPECT_FALSE(bilet_dogrula(b, base64_yaz(kisa), acik, bakan, firma, 123456789, t0));
  EXPECT_FALSE(bilet_dogrula(b, base64_yaz(uzun), acik, bakan, firma, 123456789, t0));
  std::string kuyruk = imza;
  // Position size - 3 is the last character before the padding. It carries two bits of the final
  // byte and four that must be zero. An A becomes B, which sets one of the unused bits; another
  // letter becomes A, which changes the byte itself or leaves the signature's own value. Refusal
  // is expected in both cases.
  kuyruk[kuyruk.size() - 3] = kuyruk[kuyruk.size() - 3] == 'A' ? 'B' : 'A';  // son anlamlı karakterin kuyruk bitleri
  EXPECT_FALSE(bilet_dogrula(b, kuyruk, acik, bakan, firma, 123456789, t0));
  // Başka numara, başka firma, büyük harf tür, büyük harf bakan.
  EXPECT_FALSE(bilet_dogrula(b, imza, acik, bakan, firma, 123456788, t0));
  EXPECT_FALSE(bilet_dogrula(b, imza, acik, bakan, BiletFirma{"f2"}, 123456789, t0));
  EXPECT_FALSE(dogrula(belge("Bilet", bas, son), firma, t0));
  std::string buyuk = belge("bilet", bas, son);
  buyuk.replace(buyuk.find(std::string(64, 'x')), 64, std::string(64, 'x'));
  std::string bh = bakan_hex;
  // The key text is made upper case and the ticket signed again afterwards, so the signature
  // matches and the case of bakan is what gets it refused.
  for (char& c : bh) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  buyuk.replace(buyuk.find(std::string(64, 'x')), 64, bh);
  EXPECT_FALSE(bilet_dogrula(buyuk, imzala(buyuk), acik, bakan, firma, 123456789, t0));

  // Şirket bileti görünen adı; izin ve sor şirket biletinde etkisiz.
  auto r = dogrula(belge("bilet", bas, son, R"(,"izin":"izleme","sor":true)"), firma, t0);
  // A company ticket ignores izin and sor even when they are present and correctly signed, and it
  // returns no viewer key. The display name joins the user's name and the company's.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gorunen_ad, "Ayşe (Firma)");
  EXPECT_FALSE(r->yalniz_izleme);
  EXPECT_FALSE(r->sor);
  EXPECT_EQ(r->bakan, std::nullopt);
  // Hızlı destek.
  EXPECT_TRUE(dogrula(belge("hizli", bas, son, R"(,"hizli":"K1")"), BiletHizli{"K1"}, t0));
  // A quick support ticket must carry the very code that is expected. A different code and an
  // absent one are refused alike.
  EXPECT_FALSE(dogrula(belge("hizli", bas, son, R"(,"hizli":"K2")"), BiletHizli{"K1"}, t0));
  EXPECT_FALSE(dogrula(belge("hizli", bas, son), BiletHizli{"K1"}, t0));
}

TEST_F(BiletTest, KisiselBiletler) {
  const std::int64_t t0 = 1740816900;
  const std::string bas = "2025-03-01T08:15:00Z", son = "2025-03-01T08:20:00Z";
  // The expected device key as text. It is compared with hedefAcik for the kisisel2 kind below.
  const std::string bu(64, 'c');
  BiletTuru k = BiletKisisel{"f1", bu};
  auto r = dogrula(belge("kisisel", bas, son), k, t0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gorunen_ad, "Ayşe (kendi hesabınız)");
  // View-only is what a personal ticket grants when izin is absent. Unlike a company ticket, it
  // hands the viewer's key back to the caller in bakan.
  EXPECT_TRUE(r->yalniz_izleme);
  EXPECT_EQ(r->paylasim_id, std::nullopt);
  EXPECT_EQ(r->bakan, bakan);
  struct IzinDurumu {
    std::string ek;
    bool yalniz_izleme;
  };
  // Full control needs the exact word "tam". An unknown spelling or null does not invalidate the
  // ticket; it falls back to view-only, so a mistake can only narrow the permission.
  for (const auto& d : std::vector<IzinDurumu>{{R"(,"izin":"tam")", false}, {R"(,"izin":"Tam")", true},
                                               {R"(,"izin":"izleme")", true}, {R"(,"izin":null)", true}}) {
    auto s = dogrula(belge("kisisel", bas, son, d.ek), k, t0);
    ASSERT_TRUE(s) << d.ek;
    EXPECT_EQ(s->yalniz_izleme, d.yalniz_izleme) << d.ek;
  }
  // With paylasan present, the display name shows who shared the device, and the share's id and
  // sor reach the result. The nonsense hedefAcik is harmless because the kisisel kind does not
  // look at it.
  auto p = dogrula(belge("kisisel", bas, son, R"(,"paylasan":"Veli","paylasimId":"p9","sor":true,"hedefAcik":"zz")"), k, t0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->gorunen_ad, "Ayşe (paylaşan: Veli)");
  EXPECT_EQ(p->paylasim_id, "p9");
  EXPECT_TRUE(p->sor);
  // kisisel2: hedefAcik harf duyarsız eşit olmalı; kisisel'de bakılmaz.
  EXPECT_TRUE(dogrula(belge("kisisel2", bas, son, R"(,"hedefAcik":")" + std::string(64, 'C') + "\""), k, t0));
  // kisisel2 ties the ticket to one device key. 64 letters C match the expected c, while d or a
  // missing field is refused.
  EXPECT_FALSE(dogrula(belge("kisisel2", bas, son, R"(,"hedefAcik":")" + std::string(64, 'd') + "\""), k, t0));
  EXPECT_FALSE(dogrula(belge("kisisel2", bas, son), k, t0));
  EXPECT_FALSE(dogrula(belge("bilet", bas, son), k, t0));
  EXPECT_FALSE(dogrula(belge("kisisel", bas, son), BiletKisisel{"f2", bu}, t0));
}

// Beklenen firma kimliği boşken firmaId'si "" olan şirket ve kişisel biletler de reddedilir.
TEST_F(BiletTest, BosFirmaKimligiHicbirBiletiKabulEtmez) {
  const std::int64_t t0 = 1740816900;
  const std::string bas = "2025-03-01T08:15:00Z", son = "2025-03-01T08:20:00Z";
  // Swaps the 14 characters of "firmaId":"f1" for an empty id. This happens before dogrula signs,
  // so the ticket keeps a valid signature and the refusals below come from the company rule.
  auto bos_firmali = [&](std::string_view tur) {
    std::string b = belge(tur, bas, son);
    b.replace(b.find(R"("firmaId":"f1")"), 14, R"("firmaId":"")");
    return b;
  };
  // Here both sides are empty and a plain comparison would call them equal. An unconfigured
  // company id must not act as a match, so emptiness has to be refused separately.
  EXPECT_FALSE(dogrula(bos_firmali("bilet"), BiletFirma{""}, t0));
  EXPECT_FALSE(dogrula(bos_firmali("kisisel"), BiletKisisel{"", std::string(64, 'c')}, t0));
  // Aynı biletler dolu bir beklentiyle de tutmaz; dolu firmayla dolu bilet geçer.
  EXPECT_FALSE(dogrula(bos_firmali("bilet"), BiletFirma{"f1"}, t0));
  EXPECT_TRUE(dogrula(belge("bilet", bas, son), BiletFirma{"f1"}, t0));
  // Hızlı destek biletinde firma beklenmez: boş firmaId'li hızlı bilet koduyla geçer.
  EXPECT_TRUE(dogrula(bos_firmali("hizli").insert(1, R"("hizli":"K1",)"), BiletHizli{"K1"}, t0));
  // Şirket beklentisiyle "hizli" türü, bütün öteki alanlar tutsa da reddedilir.
  EXPECT_FALSE(dogrula(belge("hizli", bas, son, R"(,"hizli":"K1")"), BiletFirma{"f1"}, t0));
}

// İmza katı Ed25519 kuralıyla denetlenir: kanonik olmayan S, küçük dereceli R ya da anahtar reddedilir.
TEST_F(BiletTest, KatiEd25519) {
  const std::int64_t t0 = 1740816900;
  std::string b = belge("bilet", "2025-03-01T08:15:00Z", "2025-03-01T08:20:00Z");
  b.replace(b.find(std::string(64, 'x')), 64, bakan_hex);
  // The decoded signature has R in the first 32 bytes and S in the last 32. The unchanged one is
  // verified first, as a control for the altered ones.
  auto imza = *base64_oku(imzala(b));
  ASSERT_TRUE(bilet_dogrula(b, base64_yaz(imza), acik, bakan, BiletFirma{"f1"}, 123456789, t0));
  // S + L (grup derecesi): aynı nokta, kanonik olmayan skaler.
  static constexpr std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  Baytlar buyuk_s = imza;
  // Adds L to S byte by byte, lowest byte first, with elde carrying over. For example 0xff + 0xed
  // is 0x1ec: 0xec is stored and 1 moves on. S is below L, about 2^252, so the sum fits into 32
  // bytes and no carry is left at the end.
  unsigned elde = 0;
  for (int i = 0; i < 32; ++i) {
    elde += buyuk_s[32 + i] + L[i];
    buyuk_s[32 + i] = static_cast<std::uint8_t>(elde);
    elde >>= 8;
  }
  EXPECT_FALSE(bilet_dogrula(b, base64_yaz(buyuk_s), acik, bakan, BiletFirma{"f1"}, 123456789, t0));
  // Birim nokta anahtar ve R, S = 0: kofaktörsüz denklemi her belge için sağlar, katı kural reddeder.
  std::array<std::uint8_t, 32> birim{1};
  // The first half is R, whose low byte is set to 1 to encode the identity point; the second half
  // stays zero as S. With the identity as the key too, both sides of the equation vanish whatever
  // the document hash is.
  Baytlar sahte(64, 0);
  sahte[0] = 1;
  EXPECT_FALSE(bilet_dogrula(b, base64_yaz(sahte), birim, bakan, BiletFirma{"f1"}, 123456789, t0));
}

// ---- Hesap bağları ----

TEST(KisiselKimlik, OkumaVeYazma) {
  // An empty windowsKullanici is left out of the output entirely, where devam_yaz would write
  // null. The reader accepts either form and gives nullopt.
  KisiselKimlik k{"f", "c", "j", std::nullopt};
  EXPECT_EQ(kisisel_kimlik_yaz(k), R"({"firmaId":"f","cihaz":"c","jeton":"j"})");
  k.windowsKullanici = "S-1-5-21-1";
  EXPECT_EQ(kisisel_kimlik_yaz(k), R"({"firmaId":"f","cihaz":"c","jeton":"j","windowsKullanici":"S-1-5-21-1"})");
  const std::vector<Durum> durumlar = {
      {R"({"firmaId":"f","cihaz":"c","jeton":"j","windowsKullanici":null})", "(okundu)"},
      {R"({"firmaId":"f","cihaz":"c"})", "missing field `jeton` at line 1 column 27"},
      {R"(["f","c","j"])", "(okundu)"},
      {R"(["f","c"])", "invalid length 2, expected struct KisiselKimlik with 4 elements at line 1 column 9"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(kisisel_kimlik_json_oku(d.girdi)), d.beklenen) << d.girdi;
  EXPECT_EQ(kisisel_kimlik_json_oku(durumlar[0].girdi)->windowsKullanici, std::nullopt);
  EXPECT_EQ(uzak_bag_yaz({"f", "c", "j", "s", "p"}), R"({"firmaId":"f","cihaz":"c","jeton":"j","sahip":"s","parmak":"p"})");
  // sahip and parmak are both required here, so four elements are too few, while KisiselKimlik may
  // drop its last one.
  EXPECT_EQ(sonuc(uzak_bag_json_oku(R"(["f","c","j","s"])")),
            "invalid length 4, expected struct UzakBag with 5 elements at line 1 column 17");
}

TEST_F(KorumaliTest, JetonKorunarakSaklanir) {
  auto yol = dizin.yol() / "kisisel.json";
  KisiselKimlik k{"f", "c", "gizli-jeton-degeri", "S-1"};
  ASSERT_TRUE(kisisel_kimlik_dosyasi_yaz(yol, k));
  // The file stays readable JSON and just the token inside is protected. The plain reader
  // therefore parses it and sees "dp1:" followed by base64, and kisisel_kimlik_dosyasi_oku is the
  // step that turns this back into the token.
  std::string ham = dosyayi_oku(yol);
  EXPECT_EQ(ham.find("gizli-jeton-degeri"), std::string::npos);
  auto dosyadaki = kisisel_kimlik_json_oku(ham);
  ASSERT_TRUE(dosyadaki);
  EXPECT_EQ(dosyadaki->jeton.substr(0, 4), "dp1:");
  EXPECT_TRUE(base64_oku(dosyadaki->jeton.substr(4)));
  EXPECT_EQ(kisisel_kimlik_dosyasi_oku(yol), k);
  // "dp1:" olmayan jeton olduğu gibi kullanılır.
  dosyaya_yaz(yol, R"({"firmaId":"f","cihaz":"c","jeton":"duz"})");
  EXPECT_EQ(kisisel_kimlik_dosyasi_oku(yol)->jeton, "duz");
  // Çözülemeyen "dp1:" bütün kaydı kullanılmaz kılar.
  dosyaya_yaz(yol, R"({"firmaId":"f","cihaz":"c","jeton":"dp1:QUJD"})");
  // No partial result: handing the undecodable text on as if it were the token would look like a
  // valid login, so the record is dropped as a whole.
  EXPECT_EQ(kisisel_kimlik_dosyasi_oku(yol), std::nullopt);

  auto bag = dizin.yol() / "uzak-bag.json";
  UzakBag u{"f", "c", std::string(30, 'j'), "Sahip", std::string(64, '0')};
  ASSERT_TRUE(uzak_bag_dosyasi_yaz(bag, u));
  EXPECT_EQ(dosyayi_oku(bag).find(std::string(30, 'j')), std::string::npos);
  EXPECT_EQ(uzak_bag_dosyasi_oku(bag), u);
}

TEST(KisiselKimlik, KorumaOlmazsaHicbirSeyYazilmaz) {
  GeciciDizin d;
  // Anahtar klasörü yaratılamayan bir ev: koruma başarısız olur.
  dosyaya_yaz(d.yol() / "dosya", "x");
  // HOME lies beneath a regular file, so creating a folder there fails even for root, whom
  // permission bits would not stop. The other two variables are cleared so that they cannot supply
  // a usable place.
  OrtamDegiskeni ev{"HOME", (d.yol() / "dosya" / "ev").string()};
  OrtamDegiskeni xdg{"XDG_DATA_HOME", std::nullopt};
  OrtamDegiskeni lad{"LOCALAPPDATA", std::nullopt};
  auto yol = d.yol() / "kisisel.json";
  // Tries the protection first. If it still works, the premise of the test does not hold and it is
  // skipped and not reported as failed.
  if (yerel_sifrele("x")) GTEST_SKIP() << "koruma bu ortamda başarısız kılınamadı";
  // Failure to protect must stop the write: there is no fallback to storing the token in plain
  // text, and not even an empty file remains.
  EXPECT_FALSE(kisisel_kimlik_dosyasi_yaz(yol, {"f", "c", "j", std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(yol));
}

// ---- Adres defteri içerikleri ----

TEST(KayitIcerik, OkumaYazma) {
  // Three fields are enough for reading, while the writer puts out all eight, with null or an
  // empty list for the rest. The three-element array gives the same record.
  auto k = kayit_icerigi_json_oku(R"({"tur":"Kestrova","ad":"A","adres":"123456789"})");
  ASSERT_TRUE(k);
  EXPECT_EQ(kayit_icerigi_yaz(*k),
            R"({"tur":"Kestrova","ad":"A","adres":"123456789","port":null,"kullanici":null,"etiketler":[],"sifre":null,"not":null})");
  EXPECT_EQ(kayit_icerigi_json_oku(R"(["Kestrova","A","123456789"])").deger(), *k);
  // The kind may be a string or an object with a single null member, and a second member is
  // refused. etiketler may be absent but not null, unlike port. Ports end at 65535. A ninth array
  // element is reported as trailing characters, unlike too few elements, which name the record and
  // its size.
  const std::vector<Durum> durumlar = {
      {R"(["Kestrova","A"])", "invalid length 2, expected struct KayitIcerik with 8 elements at line 1 column 16"},
      {R"(["Kestrova","A","a",1,"u",[],"s","n",9])", "trailing characters at line 1 column 38"},
      {R"({"tur":"Rdp","ad":"A","adres":"a","port":65535})", "(okundu)"},
      {R"({"tur":"Rdp","ad":"A","adres":"a","port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 46"},
      {R"({"tur":"Rdp","ad":"A","adres":"a","port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 43"},
      {R"({"tur":"rdp","ad":"A","adres":"a"})", "unknown variant `rdp`, expected one of `Kestrova`, `Rdp`, `Ssh` at line 1 column 12"},
      {R"({"tur":{"Rdp":null},"ad":"A","adres":"a"})", "(okundu)"},
      {R"({"tur":{"Rdp":null,"x":1},"ad":"A","adres":"a"})", "expected value at line 1 column 19"},
      {R"({"tur":{"Rdp":null)", "EOF while parsing an object at line 1 column 18"},
      {R"({"tur":null,"ad":"A","adres":"a"})", "expected value at line 1 column 8"},
      {R"({"tur":["Rdp"],"ad":"A","adres":"a"})", "expected value at line 1 column 8"},
      {R"({"x":1})", "missing field `tur` at line 1 column 7"},
      {R"({"tur":"Ssh","ad":"A","adres":"a","etiketler":null})", "invalid type: null, expected a sequence at line 1 column 50"},
      {R"({"tur":"Ssh","ad":null,"adres":"a"})", "invalid type: null, expected a string at line 1 column 22"},
      {R"({"tur":"Ssh","ad":"A","ad":"B","adres":"a"})", "duplicate field `ad` at line 1 column 26"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(kayit_icerigi_json_oku(d.girdi)), d.beklenen) << d.girdi;
  // Chosen to strain the escaping: quotes, a newline, a tab, a control character and letters
  // outside ASCII, with every optional field filled.
  KayitIcerik tam{KayitTuru::Ssh, "Ad \"tırnak\"\n", "şube", 22, "kök", {"ğ", "\x01"}, "ş", "not\t"};
  EXPECT_EQ(kayit_icerigi_json_oku(kayit_icerigi_yaz(tam)).deger(), tam);
}

TEST(KayitIcerik, GrupEtiketMeta) {
  EXPECT_EQ(sonuc(grup_icerigi_json_oku(R"(["Merkez"])")), "(okundu)");
  EXPECT_EQ(sonuc(grup_icerigi_json_oku("[]")), "invalid length 0, expected struct GrupIcerik with 1 element at line 1 column 2");
  EXPECT_EQ(sonuc(etiket_json_oku(R"({"ad":"x"})")), "missing field `renk` at line 1 column 10");
  EXPECT_EQ(sonuc(etiket_json_oku("{}")), "missing field `ad` at line 1 column 2");
  EXPECT_EQ(sonuc(meta_json_oku("{}")), "missing field `etiketler` at line 1 column 2");
  auto m = meta_json_oku(R"({"etiketler":[]})");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->etiketler.empty());
  // Colours are stored by name, not by number, so the names are part of the stored format and the
  // round trip depends on them.
  Meta dort{{{"Önemli", Renk::Mavi}, {"b", Renk::Gri}, {"c", Renk::Kirmizi}, {"d", Renk::Sari}}};
  EXPECT_EQ(meta_yaz(dort),
            R"({"etiketler":[{"ad":"Önemli","renk":"Mavi"},{"ad":"b","renk":"Gri"},{"ad":"c","renk":"Kirmizi"},{"ad":"d","renk":"Sari"}]})");
  EXPECT_EQ(meta_json_oku(meta_yaz(dort)).deger(), dort);
  EXPECT_EQ(grup_icerigi_yaz({"a"}), R"({"ad":"a"})");
  EXPECT_EQ(sonuc(renk_oku(R"("Mor")")), "(okundu)");
  EXPECT_EQ(sonuc(renk_oku(R"("Pembe")")),
            "unknown variant `Pembe`, expected one of `Mavi`, `Yesil`, `Sari`, `Kirmizi`, `Mor`, `Gri` at line 1 column 7");
  // The object form with a null member works when a kind is read on its own as well.
  EXPECT_EQ(kayit_turu_oku(R"({"Ssh":null})").deger(), KayitTuru::Ssh);
}

TEST(KayitIcerik, UcAlanVeVarsayilanlar) {
  const KayitIcerik yalniz_uc{KayitTuru::Ssh, "A", "a", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
  // Absent, null and cut short are three ways of saying the same thing, and the four spellings
  // must give one equal record. On a failed read deger_yoksa supplies an empty record, which
  // differs from the expected one, so the check fails with the input printed.
  for (std::string_view metin : {R"({"tur":"Ssh","ad":"A","adres":"a"})", R"(["Ssh","A","a"])",
                                 R"(["Ssh","A","a",null,null,[],null,null])",
                                 R"({"tur":"Ssh","ad":"A","adres":"a","port":null,"kullanici":null,"sifre":null,"not":null})"})
    EXPECT_EQ(kayit_icerigi_json_oku(metin).deger_yoksa(KayitIcerik{}), yalniz_uc) << metin;
  EXPECT_EQ(kayit_icerigi_json_oku(kayit_icerigi_yaz(yalniz_uc)).deger_yoksa(KayitIcerik{}), yalniz_uc);
  EXPECT_EQ(kayit_icerigi_yaz({KayitTuru::Rdp, "R", "r", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt}),
            R"({"tur":"Rdp","ad":"R","adres":"r","port":null,"kullanici":null,"etiketler":[],"sifre":null,"not":null})");
  EXPECT_EQ(sonuc(kayit_icerigi_json_oku(R"(["Ssh","A"])")),
            "invalid length 2, expected struct KayitIcerik with 8 elements at line 1 column 11");
  EXPECT_EQ(sonuc(kayit_icerigi_json_oku(R"({"tur":"Ssh","ad":"A","adres":"a","etiketler":[1]})")),
            "invalid type: integer `1`, expected a string at line 1 column 48");
  // The member of the object form has to be null, since the kind carries no data.
  EXPECT_EQ(sonuc(kayit_turu_oku(R"({"Rdp":1})")), "invalid type: integer `1`, expected unit at line 1 column 8");
  EXPECT_EQ(sonuc(kayit_turu_oku("5")), "expected value at line 1 column 1");
  EXPECT_EQ(sonuc(renk_oku(R"({"Mavi":null})")), "(okundu)");
}

// Metinden okuyucu da değer ağacından okuyucu da bulunan değeri aynı sözlerle anlatır.
TEST(KayitIcerik, BulunanDegerTanimlariTekTablo) {
  // Integers are recognised up to 18446744073709551615. One below the 64-bit minimum is already
  // treated as floating point, and 2.0 stays floating point although it is whole. Integers outside
  // u32 are an invalid value, the other rows an invalid type.
  const std::vector<std::pair<std::string, std::string>> degerler = {
      {"null", "invalid type: null"},
      {"true", "invalid type: boolean `true`"},
      {"false", "invalid type: boolean `false`"},
      {"-5", "invalid value: integer `-5`"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`"},
      {"1.5", "invalid type: floating point `1.5`"},
      {"2.0", "invalid type: floating point `2.0`"},
      {"1e20", "invalid type: floating point `1e20`"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e18`"},
      {R"("a\"b\n")", R"(invalid type: string "a\"b\n")"},
      {"[1,[2]]", "invalid type: sequence"},
      {R"({"a":{}})", "invalid type: map"},
  };
  for (const auto& [json, tanim] : degerler) {
    // Wraps the value as the first field of Kdf, which is a u32. The two readers then meet the
    // same value, one in the parsed tree and one in the text, and neither gets as far as missing
    // the other fields.
    const std::string metin = R"({"m":)" + json + "}";
    const std::string beklenen = tanim + ", expected u32";
    auto agac = json_deger_oku(metin);
    ASSERT_TRUE(agac) << metin;
    auto a = degerden_kdf_oku(std::move(*agac));
    EXPECT_EQ(a ? "(okundu)" : a.hata().mesaj, beklenen) << json;
    // The text reader adds the position. The value ends just before the closing brace, hence size
    // - 1: {"m":null} has ten characters and null ends at column 9.
    EXPECT_EQ(sonuc(json::oku<Kdf>(metin)), beklenen + " at line 1 column " + std::to_string(metin.size() - 1))
        << json;
  }
}

// ---- Ham kayıtlar ----

std::string ham_sonucu(std::string_view metin) {
  // Goes in two steps, text to value tree and tree to record. Errors come from the second step,
  // which no longer knows lines and columns, so the messages carry none. The input has to be valid
  // JSON, since the tree is used right after the check.
  auto d = json_deger_oku(metin);
  EXPECT_TRUE(d) << metin;
  auto h = degerden_ham_oku(std::move(*d));
  return h ? "(okundu)" : h.hata().mesaj;
}

TEST(Ham, DegerAgacindan) {
  const std::string kayit = R"("kayitlar":[{"id":"k","blob":"b"}])";
  // kasa and groupId may be absent or null. In the array form the order is kasa, kasaYonetebilir,
  // gruplar, kayitlar. Four elements for the three of Kdf give "expected fewer elements in array",
  // where the text readers speak of trailing characters. 2.0 is not taken as a whole number.
  const std::vector<Durum> durumlar = {
      {R"({"kasaYonetebilir":true,"gruplar":[],)" + kayit + "}", "(okundu)"},
      {R"({"kasa":null,"kasaYonetebilir":true,"gruplar":[],)" + kayit + "}", "(okundu)"},
      {R"({"gruplar":[],"kayitlar":[]})", "missing field `kasaYonetebilir`"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[{"id":"k","groupId":null,"blob":"b"}]})", "(okundu)"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[{"id":"k"}]})", "missing field `blob`"},
      {R"({"kasaYonetebilir":true,"gruplar":[{"id":"g","blob":"b","keyVersion":1,"ozel":{"sahip":true,"salt":"s","kdf":[1,2,3],"wrappedKey":"w"}}],"kayitlar":[]})", "(okundu)"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[],"kasa":{"salt":"s","kdf":[1,2],"wrappedKey":"w","keyVersion":1}})",
       "invalid length 2, expected struct Kdf with 3 elements"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[],"kasa":{"salt":"s","kdf":[1,2,3,4],"wrappedKey":"w","keyVersion":1}})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[],"kasa":{"salt":"s","kdf":{"m":4294967296,"t":1,"p":1},"wrappedKey":"w","keyVersion":1}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[],"kasa":{"salt":"s","kdf":[1,2,3],"wrappedKey":"w","keyVersion":2.0}})",
       "invalid type: floating point `2.0`, expected i64"},
      {R"({"kasaYonetebilir":"evet","gruplar":[],"kayitlar":[]})", "invalid type: string \"evet\", expected a boolean"},
      {R"([null,true,[],[]])", "(okundu)"},
      {R"([null,true,[]])", "invalid length 3, expected struct Ham with 4 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct Ham"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(ham_sonucu(d.girdi), d.beklenen) << d.girdi;
  auto d = json_deger_oku(R"({"kasaYonetebilir":false,"gruplar":[{"id":"g","blob":"b","keyVersion":-3,"yeni":1}],)"
                          R"("kayitlar":[{"id":"k","groupId":"g","blob":"B"}],"kasa":{"salt":"s","kdf":{"m":65536,"t":3,"p":1},"wrappedKey":"w","keyVersion":7,"metaBlob":"mb"}})");
  auto h = degerden_ham_oku(std::move(*d));
  ASSERT_TRUE(h) << h.hata().mesaj;
  EXPECT_EQ(h->kasa->kdf, (Kdf{65536, 3, 1}));
  EXPECT_EQ(h->kasa->metaBlob, "mb");
  EXPECT_EQ(h->gruplar[0].keyVersion, -3);
  EXPECT_EQ(h->gruplar[0].ozel, std::nullopt);
  EXPECT_EQ(h->kayitlar[0].groupId, "g");
  // The tree writes its members in key order, so p comes before t although Kdf lists m, t, p.
  EXPECT_EQ(json_degeri_yaz(kdf_degeri({65536, 3, 1})), R"({"m":65536,"p":1,"t":3})");
}

// Ham kayıtların değer kuralı: sonraki tekrar kalır, üyeler anahtar sırasıyla, eksikler alan
// sırasıyla, sayım metinleri, konum yok.
TEST(Ham, KenarDurumlari) {
  const std::string bos = R"("gruplar":[],"kayitlar":[])";
  const std::string kdf = R"("kdf":{"m":65536,"t":3,"p":1})";
  // These three builders place a fragment inside an otherwise complete record, so the message
  // under test comes from the fragment and not from its surroundings.
  auto kasali = [&](const std::string& kasa) { return R"({"kasaYonetebilir":true,)" + bos + R"(,"kasa":)" + kasa + "}"; };
  auto kayitli = [&](const std::string& k) { return R"({"kasaYonetebilir":true,"gruplar":[],"kayitlar":[)" + k + "]}"; };
  auto gruplu = [&](const std::string& g) { return R"({"kasaYonetebilir":true,"kayitlar":[],"gruplar":[)" + g + "]}"; };
  // Repeated keys behave differently here than in the text readers: the tree keeps the later one,
  // so "x" followed by true passes and the reverse fails. Members are then visited in key order,
  // which makes gruplar with its 2 fail before kasaYonetebilir and kayitlar. An optional last
  // element still needs its place in an array, as the kasa rows with four and five elements show.
  const std::vector<Durum> durumlar = {
      {R"({"kasa":null,"kasaYonetebilir":false,)" + bos + "}", "(okundu)"},
      {R"({"kasaYonetebilir":false,)" + bos + "}", "(okundu)"},
      {R"({"kasaYonetebilir":null,)" + bos + "}", "invalid type: null, expected a boolean"},
      {R"({"KasaYonetebilir":true,)" + bos + "}", "missing field `kasaYonetebilir`"},
      {R"({"kayitlar":[]})", "missing field `kasaYonetebilir`"},
      {R"({"kasaYonetebilir":true})", "missing field `gruplar`"},
      {R"({"a":{"b":[1,{"c":null}]},"z":1.5,"kasaYonetebilir":true,"yeni":[1],)" + bos + "}", "(okundu)"},
      {R"({"kasaYonetebilir":"x","kasaYonetebilir":true,)" + bos + "}", "(okundu)"},
      {R"({"kasaYonetebilir":true,"kasaYonetebilir":"a\"b",)" + bos + "}",
       R"(invalid type: string "a\"b", expected a boolean)"},
      // İki hatalı üyeden anahtarı önce sıralanan bildirilir; eksik alandan önce.
      {R"({"kayitlar":3,"kasaYonetebilir":1,"gruplar":2})", "invalid type: integer `2`, expected a sequence"},
      {R"({"kayitlar":5})", "invalid type: integer `5`, expected a sequence"},
      {kasali("{}"), "missing field `salt`"},
      {kasali(R"({"salt":"s",)" + kdf + R"(,"wrappedKey":"w","keyVersion":-1})"), "(okundu)"},
      {kasali(R"({"salt":"s",)" + kdf + R"(,"wrappedKey":"w","keyVersion":9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {kasali(R"({"salt":"s","kdf":{"m":-1,"t":3,"p":1},"wrappedKey":"w","keyVersion":1})"),
       "invalid value: integer `-1`, expected u32"},
      {kasali(R"({"salt":"s","kdf":{"m":1,"t":3},"wrappedKey":"w","keyVersion":1})"), "missing field `p`"},
      {kasali(R"({"salt":"s","kdf":"x","wrappedKey":"w","keyVersion":1})"),
       R"(invalid type: string "x", expected struct Kdf)"},
      {kasali(R"(["s",[1,2,3],"w",1])"), "invalid length 4, expected struct HamKasa with 5 elements"},
      {kasali(R"(["s",[1,2,3],"w",1,null])"), "(okundu)"},
      {kasali("5"), "invalid type: integer `5`, expected struct HamKasa"},
      {kayitli(R"(["k",null,"b"])"), "(okundu)"},
      {kayitli(R"(["k","b"])"), "invalid length 2, expected struct HamKayit with 3 elements"},
      {kayitli(R"(["k",null,"b",1])"), "invalid length 4, expected fewer elements in array"},
      {kayitli(R"({"id":"k","groupId":5,"blob":"b"})"), "invalid type: integer `5`, expected a string"},
      {kayitli("true"), "invalid type: boolean `true`, expected struct HamKayit"},
      {gruplu(R"({"id":"g","keyVersion":1})"), "missing field `blob`"},
      {gruplu(R"({"id":"g","blob":"b","keyVersion":1,"ozel":null})"), "(okundu)"},
      {gruplu(R"(["g","b",1,[true,null,"s",[8,1,1],"w"]])"), "(okundu)"},
      {gruplu(R"(["g","b",1,[true,null,"s",[8,1,1]]])"), "invalid length 4, expected struct Ozel with 5 elements"},
      {gruplu(R"({"id":"g","blob":"b","keyVersion":1,"ozel":{"sahip":true,"kisiler":[1],"salt":"s",)" + kdf +
                  R"(,"wrappedKey":"w"}})"),
       "invalid type: integer `1`, expected a string"},
      {gruplu(R"(["g","b",1])"), "invalid length 3, expected struct HamGrup with 4 elements"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(ham_sonucu(d.girdi), d.beklenen) << d.girdi;

  auto oku = [](std::string_view metin) { return degerden_ham_oku(json_deger_oku(metin).deger()).deger(); };
  EXPECT_TRUE(oku(R"({"kasaYonetebilir":"x","kasaYonetebilir":true,)" + bos + "}").kasaYonetebilir);
  // Builds a group whose private part contains the given kisiler text, which has to bring its own
  // trailing comma or be empty.
  auto ozelli = [&](const std::string& kisiler) {
    return oku(gruplu(R"({"id":"g","blob":"b","keyVersion":1,"ozel":{"sahip":false,)" + kisiler +
                      R"("salt":"s",)" + kdf + R"(,"wrappedKey":"w"}})"))
        .gruplar.at(0)
        .ozel.value();
  };
  EXPECT_EQ(ozelli("").kisiler, std::nullopt);
  EXPECT_EQ(ozelli(R"("kisiler":null,)").kisiler, std::nullopt);
  // An empty list is kept apart from no list: absent and null give nullopt, [] gives a list
  // without members. Code that merges the two would lose that difference.
  EXPECT_EQ(ozelli(R"("kisiler":[],)").kisiler, std::vector<std::string>{});
  EXPECT_EQ(ozelli(R"("kisiler":["a","b"],)").kisiler, (std::vector<std::string>{"a", "b"}));
  const Ham h = oku(kasali(R"({"salt":"s",)" + kdf + R"(,"wrappedKey":"w","keyVersion":-1})"));
  EXPECT_EQ(h.kasa->keyVersion, -1);
  EXPECT_EQ(h.kasa->metaBlob, std::nullopt);
  EXPECT_EQ(h.kasa->kdf, (Kdf{65536, 3, 1}));
}

TEST(Ham, ParcaOkuyuculari) {
  auto d = [](std::string_view m) { return json_deger_oku(m).deger(); };
  // sonuc accepts just json::Okunan, so a generic lambda does the same folding for whatever result
  // type these readers return.
  auto metin = [](const auto& s) { return s ? std::string("(okundu)") : s.hata().mesaj; };
  EXPECT_EQ(degerden_u32_oku(d("4294967295")).deger_yoksa(0), 4294967295u);
  EXPECT_EQ(metin(degerden_u32_oku(d("4294967296"))), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(metin(degerden_u32_oku(d("-1"))), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(metin(degerden_u32_oku(d("1.0"))), "invalid type: floating point `1.0`, expected u32");
  // Notation decides the type: 1e2 equals 100 but counts as floating point, and the message prints
  // it as 100.0.
  EXPECT_EQ(metin(degerden_u32_oku(d("1e2"))), "invalid type: floating point `100.0`, expected u32");
  EXPECT_EQ(metin(degerden_u32_oku(d(R"("5")"))), R"(invalid type: string "5", expected u32)");
  // The lowest 64-bit value is accepted, while 9223372036854775808, one above the highest, is
  // refused in the next check.
  EXPECT_EQ(degerden_tamsayi_oku(d("-9223372036854775808")).deger_yoksa(0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(metin(degerden_tamsayi_oku(d("9223372036854775808"))),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(metin(degerden_tamsayi_oku(d("null"))), "invalid type: null, expected i64");
  EXPECT_EQ(degerden_kdf_oku(d("[1,2,3]")).deger_yoksa(Kdf{}), (Kdf{1, 2, 3}));
  EXPECT_EQ(metin(degerden_kdf_oku(d(R"({"m":1,"p":3})"))), "missing field `t`");
  EXPECT_EQ(metin(degerden_ozel_oku(d("[]"))), "invalid length 0, expected struct Ozel with 5 elements");
  EXPECT_EQ(metin(degerden_hamgrup_oku(d("{}"))), "missing field `id`");
  EXPECT_EQ(metin(degerden_hamkayit_oku(d(R"({"id":"k","blob":"b"})"))), "(okundu)");
  EXPECT_EQ(metin(degerden_hamkasa_oku(d("null"))), "invalid type: null, expected struct HamKasa");
}

// ---- Anahtarlar ----

TEST(Anahtarlar, OkumaKurallari) {
  // The empty array reports length 1 and not 0: firma_id at position 0 may be absent, and firma at
  // position 1 is the first element that may not. A group's value is a pair of exactly two,
  // version then key. The row with "kisa" shows that reading does not judge the key text.
  const std::vector<Durum> durumlar = {
      {R"({"gruplar":{}})", "(okundu)"},
      {"{}", "missing field `gruplar` at line 1 column 2"},
      {"[]", "invalid length 1, expected struct Anahtarlar with 3 elements at line 1 column 2"},
      {R"(["f",null])", "invalid length 2, expected struct Anahtarlar with 3 elements at line 1 column 10"},
      {R"(["f",null,{}])", "(okundu)"},
      {R"({"gruplar":null})", "invalid type: null, expected a map at line 1 column 15"},
      {R"({"gruplar":{"g":null}})", "invalid type: null, expected a tuple of size 2 at line 1 column 20"},
      {R"({"gruplar":{"g":[1]}})", "invalid length 1, expected a tuple of size 2 at line 1 column 19"},
      {R"({"gruplar":{"g":[1,"k",2]}})", "trailing characters at line 1 column 24"},
      {R"({"gruplar":{"g":[1.5,"k"]}})", "invalid type: floating point `1.5`, expected i64 at line 1 column 20"},
      {R"({"gruplar":{"g":[9223372036854775808,"k"]}})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 36"},
      {R"({"firma":[1,"kisa"],"gruplar":{}})", "(okundu)"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sonuc(anahtarlar_json_oku(d.girdi)), d.beklenen) << d.girdi;
  auto t = anahtarlar_json_oku(R"({"gruplar":{"g":[1,"a"],"g":[2,"b"]}})");
  ASSERT_TRUE(t);
  // Group names are map keys and not record fields, so a repeated one is no error and the later
  // pair wins.
  EXPECT_EQ(t->gruplar.at("g"), (SurumluAnahtar{2, "b"}));
  Anahtarlar a;
  // Inserted in reverse to show that the output is ordered by name, which gives equal contents the
  // same bytes.
  a.gruplar["b"] = {-1, "x"};
  a.gruplar["a"] = {std::numeric_limits<std::int64_t>::max(), "y"};
  EXPECT_EQ(anahtarlar_yaz(a), R"({"firma_id":null,"firma":null,"gruplar":{"a":[9223372036854775807,"y"],"b":[-1,"x"]}})");
  EXPECT_EQ(anahtarlar_json_oku(anahtarlar_yaz(a)).deger(), a);
  Anahtarlar anahtarsiz;
  anahtarsiz.firma_id = "f";
  EXPECT_EQ(anahtarlar_yaz(anahtarsiz), R"({"firma_id":"f","firma":null,"gruplar":{}})");
  anahtarsiz.firma = SurumluAnahtar{-2, "k"};
  EXPECT_EQ(anahtarlar_yaz(anahtarsiz), R"({"firma_id":"f","firma":[-2,"k"],"gruplar":{}})");
}

TEST_F(KorumaliTest, AnahtarDosyasiKullaniciKapsamindaOneksiz) {
  Anahtarlar a;
  a.firma_id = "f";
  a.firma = SurumluAnahtar{3, std::string(43, 'A') + "="};
  auto yol = dizin.yol() / "defter-anahtarlari.bin";
  ASSERT_TRUE(anahtarlar_dosyasi_yaz(yol, a));
  auto kap = dosya_oku(yol);
  ASSERT_TRUE(kap);
  // The protected container is stored without the KSK1 prefix, and unprotecting it gives exactly
  // the text of anahtarlar_yaz.
  EXPECT_NE(std::string(kap->begin(), kap->begin() + 4), "KSK1");
  auto duz = korumayi_coz(*kap);
  ASSERT_TRUE(duz);
  EXPECT_EQ(std::string(duz->begin(), duz->end()), anahtarlar_yaz(a));
  EXPECT_EQ(anahtarlar_dosyasi_oku(yol), a);
  dosyaya_yaz(yol, anahtarlar_yaz(a));  // korunmamış dosya okunmaz
  // Valid JSON without protection counts as unreadable; the reader does not fall back to the plain
  // text.
  EXPECT_EQ(anahtarlar_dosyasi_oku(yol), std::nullopt);
}

// ---- Paylaşım ----

TEST(Paylasim, OkumaKurallari) {
  // No field is required at the top level, so the empty object and the empty array both give the
  // default record.
  for (std::string_view bos : {"{}", "[]"}) {
    auto b = bilgisayarlarim_oku(bos);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, Bilgisayarlarim{});
  }
  auto b = bilgisayarlarim_oku(R"({"paylasabilir":true,"kendi":[{"numara":1,"ad":"A"}],"paylasilanlar":[["p","1","A","V","tam"]]})");
  // One wrong element, a string where a number belongs, fails the entire reply; the valid entries
  // around it are not kept.
  EXPECT_EQ(sonuc(b), "invalid type: string \"1\", expected u32 at line 1 column 78");
  b = bilgisayarlarim_oku(R"({"paylasabilir":true,"kendi":[{"numara":1,"ad":"A"}],"paylasilanlar":[["p",1,"A","V","tam"]]})");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kendi[0], (KendiPc{1, "A", false, 0, false}));
  EXPECT_EQ(b->paylasilanlar[0].bitis, std::nullopt);
  // ["i","e"] reports length 3 although two elements are given: ad at position 2 may be absent,
  // and durum at position 3 is the first one required. Null is accepted for ad and sureDk but not
  // for sor, which has a default when absent yet must be a boolean when present.
  const std::vector<Durum> kisiler = {
      {R"([{"id":"i","eposta":"e","durum":"etkin","izin":"tam"}])", "(okundu)"},
      {R"([{"id":"i","eposta":"e","ad":null,"durum":"etkin","izin":"tam","sureDk":null}])", "(okundu)"},
      {R"([{"id":"i","eposta":"e","izin":"tam"}])", "missing field `durum` at line 1 column 37"},
      {R"([{"id":"i","eposta":"e","durum":"d","izin":"x","sureDk":-5}])", "invalid value: integer `-5`, expected u32 at line 1 column 58"},
      {R"([{"id":"i","eposta":"e","durum":"d","izin":"x","sor":null}])", "invalid type: null, expected a boolean at line 1 column 57"},
      {R"([["i","e"]])", "invalid length 3, expected struct Kisi with 8 elements at line 1 column 10"},
      {R"([["i","e",null,"d","izleme"]])", "(okundu)"},
      {R"({})", "invalid type: map, expected a sequence at line 1 column 2"},
  };
  for (const auto& d : kisiler) EXPECT_EQ(sonuc(kisi_listesi_oku(d.girdi)), d.beklenen) << d.girdi;
  auto k = kisi_listesi_oku(R"([{"id":"i","eposta":"e","durum":"d","izin":"x","sureDk":1440,"bitis":"2030-01-31T21:30:00Z"}])");
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)[0].sureDk, 1440u);
  // The end time is kept as text here and is not converted to seconds.
  EXPECT_EQ((*k)[0].bitis, "2030-01-31T21:30:00Z");
  EXPECT_EQ((*k)[0].ad, std::nullopt);
  EXPECT_EQ(sonuc(bilgisayarlarim_oku(R"({"paylasilanlar":[["p",1,"A","V"]]})")),
            "invalid length 4, expected struct PaylasilanPc with 7 elements at line 1 column 33");
}

// ---- Sıralama ve metin yardımcıları ----

TEST(Metin, TurkceKucultme) {
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"IŞIK", "ışık"}, {"İzmir", "izmir"}, {"ÇAĞRI", "çağrı"}, {"Istanbul", "ıstanbul"},
      {"ΟΔΟΣ", "οδος"},  // sözcük sonu sigma
      {"", ""},
      // Yalnız ASCII (ICU'suz yol): aynı sonuç.
      {"KDK-KASA-01 Ofis", "kdk-kasa-01 ofis"}, {"IRMAK", "\xC4\xB1rmak"}, {"a@B.c:7070", "a@b.c:7070"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& [g, b] : durumlar) EXPECT_EQ(turkce_kucult(g), b) << g;
  EXPECT_NE(std::string_view(turkce_kucult("ΟΔΟΣ")), "οδοσ");
  // Works letter by letter and returns one for one, so positions in the result match those in the
  // input. The price is that rules depending on neighbours do not apply, and a final sigma stays
  // σ.
  EXPECT_EQ(turkce_harfleri_kucult(U"İSTANBUL"), U"istanbul");
  EXPECT_EQ(turkce_harfleri_kucult(U"Ünye"), U"ünye");
  EXPECT_EQ(turkce_harfleri_kucult(U"ΟΔΟΣ"), U"οδοσ");  // bağlam kuralı yok
  // Three bytes in UTF-8: one for i and two for the combining dot above. The Turkish variant below
  // gives a single letter instead.
  EXPECT_EQ(kucult("İ").size(), 3u);                       // tam eşleme: i + birleşen nokta
  EXPECT_EQ(turkce_harfleri_kucult(U"İ").size(), 1u);
  // This is what a prefix search sees: typing "ist" finds İstanbul, while Istanbul begins with ı
  // and is not found.
  EXPECT_TRUE(std::string_view(turkce_kucult("İstanbul")).starts_with("ist"));
  EXPECT_FALSE(std::string_view(turkce_kucult("Istanbul")).starts_with("ist"));
}

TEST(Metin, Utf8OnarimiVeUnicodeKirpma) {
  // A sequence that starts correctly and breaks off becomes one replacement character; bytes that
  // cannot form a sequence are replaced one by one, so the surrogate gives three. The literals are
  // split because a hex escape takes in as many hex digits as follow: written together, the b
  // after \xFE would become part of the number.
  const std::vector<std::pair<std::string, std::string>> onarim = {
      {"düz", "düz"},
      {"a\xFE" "b", "a\uFFFD" "b"},
      {"\xE2\x82" "A", "\uFFFD" "A"},        // yarım kalan üç baytlık dizi tek U+FFFD
      {"\xF0\x9F\x98", "\uFFFD"},            // metnin sonunda yarım dört baytlık dizi
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // vekil: ikinci bayt aralık dışı
      {"\xC0\xAF", "\uFFFD\uFFFD"},          // fazla uzun
      {"\x80\x80", "\uFFFD\uFFFD"},
  };
  for (const auto& [g, b] : onarim) EXPECT_EQ(utf8_onar(g), b) << g;
  // Trimming covers Unicode blanks such as U+00A0, U+3000 and U+2029, not just ASCII ones, and
  // leaves blanks inside the text alone. The invalid byte in the fifth row stays, since trimming
  // does not repair.
  const std::vector<std::pair<std::string, std::string>> kirpma = {
      {"  a b \t", "a b"}, {"\u00a0\u3000ad\u2029", "ad"}, {"", ""}, {" \n ", ""}, {"\xFE ", "\xFE"}, {"ş", "ş"},
  };
  for (const auto& [g, b] : kirpma) EXPECT_EQ(unicode_bosluk_kirp(g), b) << g;
}

TEST(Metin, DosyaAdiTemizleme) {
  // Replacement goes by character, not by byte: ş has two bytes and the emoji four, yet each
  // becomes one underscore. Dots, hyphens, ASCII letters and digits stay, so both slashes vanish
  // while the two dots between them remain.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"192.168.1.20", "192.168.1.20"}, {"sunucu-01", "sunucu-01"}, {"sunucu:3390", "sunucu_3390"},
      {"şube 1", "_ube_1"},             {"", ""},                   {"a/..\\b😀", "a_.._b_"},
  };
  for (const auto& [g, b] : durumlar) EXPECT_EQ(dosya_adi_temizle(g), b) << g;
}

TEST(Metin, TopluKayitOgeleri) {
  std::vector<IceAktarimSatiri> satirlar = {
      {" \tMerkez\u00a0", {KayitTuru::Kestrova, "A", "1", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt}},
      {"Yok", {KayitTuru::Rdp, "B", "2", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt}},
      {"", {KayitTuru::Ssh, "C", "3", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt}},
  };
  // Branches are keyed by their lower-case names. The name in the first row is trimmed, the
  // non-breaking space included, and lowered before the lookup, so it finds g1.
  std::map<std::string, std::string> subeler{{"merkez", "g1"}};
  // In place of encryption the function just puts angle brackets around the text. The blob
  // therefore shows the JSON that was handed over, and that it was handed over once.
  auto ogeler = toplu_kayitlari_hazirla(satirlar, subeler, [](std::string_view j) { return fmt::format("<{}>", j); });
  ASSERT_EQ(ogeler.size(), 3u);
  EXPECT_EQ(json_degeri_yaz(ogeler[0]),
            R"({"blob":"<{\"tur\":\"Kestrova\",\"ad\":\"A\",\"adres\":\"1\",\"port\":null,\"kullanici\":null,\"etiketler\":[],\"sifre\":null,\"not\":null}>","groupId":"g1"})");
  // A branch that is not in the map and an empty one both leave groupId as null; the row itself is
  // kept.
  EXPECT_TRUE(ogeler[1].bul("groupId")->null_mu());
  EXPECT_TRUE(ogeler[2].bul("groupId")->null_mu());
}

// Beklemeden kilit: tutuluyorsa yok (hata değil), bırakılınca alınır; açılamayan yol hatadır.
TEST(DosyaKilidi, BossaAl) {
  GeciciDizin d;
  const auto yol = d.yol() / "tepsi.kilit";
  // The result has two layers. The outer one reports whether the lock file could be used at all,
  // the inner one whether the lock was obtained, so both are checked before the lock is relied on.
  auto ilk = DosyaKilidi::bossa_al(yol);
  ASSERT_TRUE(ilk);
  ASSERT_TRUE(ilk->has_value());
  {
    // The second attempt comes from the same process and is still refused, so the lock belongs to
    // its holder object and not to the process.
    auto ikinci = DosyaKilidi::bossa_al(yol);
    ASSERT_TRUE(ikinci);
    EXPECT_FALSE(ikinci->has_value());
  }
  // Emptying the optional destroys the lock object, and that releases the lock for the third
  // attempt.
  ilk->reset();
  auto ucuncu = DosyaKilidi::bossa_al(yol);
  ASSERT_TRUE(ucuncu);
  EXPECT_TRUE(ucuncu->has_value());
  EXPECT_FALSE(DosyaKilidi::bossa_al(d.yol() / "yok" / "tepsi.kilit"));
}

}  // namespace
}  // namespace kestrova

// CSV ve cihaz yönetimi içe aktarımı: ayraç, başlıklar, tırnaklar, satır hataları, hücre kuralları,
// dosya okuma (bozuk UTF-8, bayt sırası işaretleri) ve makine satırları.
#include "kestrova/defter/ice_aktarim.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/ortak/test_ortak.hpp"

namespace kestrova {

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// type and outside the unnamed one. There it would not be found, and failures would print without
// the readable form.
void PrintTo(const IceAktarimSatiri& s, std::ostream* o) {
  *o << "{" << s.sube << " | " << kayit_icerigi_yaz(s.kayit) << "}";
}

namespace {

// Gives the row count or the error message as one string, so a table can list good and bad inputs
// side by side.
std::string sonuc(const Sonuc<std::vector<IceAktarimSatiri>>& s) {
  return s ? std::to_string(s->size()) + " satır" : s.hata().mesaj;
}

// The last two fields of the record stay empty in every expected row. Rows are compared whole, so
// an importer that began to fill them would fail these tests.
IceAktarimSatiri satir(std::string sube, KayitTuru tur, std::string ad, std::string adres,
                       std::optional<std::uint16_t> port = std::nullopt,
                       std::optional<std::string> kullanici = std::nullopt, std::vector<std::string> etiketler = {}) {
  return {std::move(sube), {tur, std::move(ad), std::move(adres), port, std::move(kullanici), std::move(etiketler),
                            std::nullopt, std::nullopt}};
}

TEST(Csv, AyracVeBasliklar) {
  // On a tie the comma wins: "ad;adres,port" splits into "ad;adres" and "port", and neither is a
  // required column. Header case is ignored by lowercasing, but "İSİM" does not become "isim",
  // because each İ leaves a combining dot behind.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"ad;adres;port\nA;1;22\n", "1 satır"},           // ';' çok
      {"ad;adres,port\nA;1,22\n", "eksik"},             // birer tane: ','
      {"ad adres\nA 1\n", "eksik"},                     // hiçbiri: ','
      {"ad,adres\r\nA,1\r\n", "1 satır"},
      {"ad;adres\r\nA;1", "1 satır"},
      {"Name,ADDRESS\nA,1\n", "1 satır"},
      {"\" Bilgisayar \" , Numara \nA,1\n", "1 satır"},  // başlıklar kırpılır (tırnak içi de)
      {" \"ad\",adres\nA,1\n", "eksik"},  // alanın başında olmayan tırnak olduğu gibi kalır
      {"İsim,adres\nA,1\n", "eksik"},                   // İ → i + U+0307
      {"İSİM;Adres\nA;1\n", "eksik"},
      {"isim,ip\nA,1\n", "1 satır"},
      {"ad,adres\n", "0 satır"},
      {"ad,adres", "0 satır"},
      {"", "eksik"},
      {"\n", "eksik"},
  };
  for (const auto& [metin, beklenen] : durumlar) {
    // "eksik" is shorthand in the table for the long missing-columns message; other expectations
    // are compared as written.
    const std::string b = beklenen == "eksik" ? std::string(CSV_SUTUNLARI_EKSIK) : beklenen;
    EXPECT_EQ(sonuc(csv_ice_aktar(metin)), b) << metin;
  }
  // Pins the wording itself. The loop above compares against the constant and would follow a
  // change to its text unnoticed.
  EXPECT_EQ(CSV_SUTUNLARI_EKSIK, "CSV'de en az \"ad\" ve \"adres\" (ya da \"numara\") sütunları olmalı");
}

TEST(Csv, SutunlarVeHucreler) {
  // The header has "ad" twice and an unknown "not". The first "ad" column supplies the name, so
  // the "x" at the end of Sunucu 2 is ignored, and the unknown column has no effect. Rows may be
  // shorter than the header; absent cells count as empty.
  const std::string metin =
      "ad;adres;ŞUBE;tür;port;kullanıcı;etiketler;ad;not\n"
      "  Sunucu 1 ;;Merkez;rdp;22;;;ikinci;x\n"          // adres boş: atlanır
      "Sunucu 2;10.0.0.2;Merkez;Uzak Masaüstü;+3389;yönetici;a | b//c;x\n"
      "\"Sunucu; 3\";\" 123 456 789 \";;vnc;0;;kritik\n"
      "Sunucu 4;s4;Depo;SSH;65535\n"
      "Sunucu 5;s5;;RDP;65536\n"
      "Sunucu 6;s6;;ssh;-1\n"
      "Sunucu 7;s7;;;22a\n"
      "Sunucu 8;s8;;;\" 8080 \"\n"
      "\n"                                               // boş satır: adsız, atlanır
      ";s9\n";
  auto r = csv_ice_aktar(metin);
  ASSERT_TRUE(r) << r.hata().mesaj;
  // Ten records give seven rows: Sunucu 1 has no address, and the last two have no name. A bad
  // port does not drop its row; 65536, -1 and 22a just leave the port empty, while +3389, 0 and a
  // padded 8080 are accepted. An empty or unknown type such as vnc becomes Kestrova. "a | b//c"
  // splits at both signs, trims the parts and drops the empty one.
  const std::vector<IceAktarimSatiri> beklenen = {
      satir("Merkez", KayitTuru::Rdp, "Sunucu 2", "10.0.0.2", 3389, "yönetici", {"a", "b", "c"}),
      satir("", KayitTuru::Kestrova, "Sunucu; 3", "123 456 789", 0, std::nullopt, {"kritik"}),
      satir("Depo", KayitTuru::Ssh, "Sunucu 4", "s4", 65535),
      satir("", KayitTuru::Rdp, "Sunucu 5", "s5"),
      satir("", KayitTuru::Ssh, "Sunucu 6", "s6"),
      satir("", KayitTuru::Kestrova, "Sunucu 7", "s7"),
      satir("", KayitTuru::Kestrova, "Sunucu 8", "s8", 8080),
  };
  EXPECT_EQ(*r, beklenen);
}

TEST(Csv, Tirnaklar) {
  // Doubled quotes stand for one quote, and a separator or line break inside quotes belongs to the
  // field. The second record has an empty quoted name and is skipped, so two rows remain.
  auto r = csv_ice_aktar("ad,adres,etiketler\n\"A \"\"1\"\"\",\"a,b\",\"x\ny\"\r\n\"\",boş ad\n\"B\",\"\"\"\"\n");
  ASSERT_TRUE(r) << r.hata().mesaj;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].kayit.ad, "A \"1\"");
  EXPECT_EQ((*r)[0].kayit.adres, "a,b");
  // A line break does not separate tags, so this is one tag.
  EXPECT_EQ((*r)[0].kayit.etiketler, (std::vector<std::string>{"x\ny"}));
  EXPECT_EQ((*r)[1].kayit.adres, "\"");
  // Tırnaksız alandaki tırnak olduğu gibi kalır; kapanış tırnağından sonrası alana eklenir.
  auto t = csv_ice_aktar("ad,adres\n5\" disk,1\n\"A\"B ,\"2\" \n");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 2u);
  EXPECT_EQ((*t)[0].kayit.ad, "5\" disk");
  // "B " is appended to the quoted A and the outer space is trimmed, giving AB.
  EXPECT_EQ((*t)[1].kayit.ad, "AB");
  EXPECT_EQ((*t)[1].kayit.adres, "2");
}

TEST(Csv, OkunamayanKayitlar) {
  // In the last case ",atlanan" and the two-line A record come before the broken one, so its
  // number is 2 + 2 = 4, although it starts on the fifth line of the text.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      // Başlığın hatası satır numarasız.
      {"\"ad,adres\n", "tırnaklı alan kapanmadan metin bitti"},
      // Sonraki kayıtlarda sayı + 2 (atlananlar da sayılır; çok satırlı alan bir kayıttır).
      {"ad,adres\nA,1\n", "1 satır"},
      {"ad,adres\n,atlanan\nA,\"1\n2\"\nB,\"3\n", "4. satır: tırnaklı alan kapanmadan metin bitti"},
  };
  for (const auto& [metin, beklenen] : durumlar) EXPECT_EQ(sonuc(csv_ice_aktar(metin)), beklenen) << metin;
}

// yaz reuses one path and overwrites it, so a test can run through several contents in turn.
class CsvDosyaTest : public ::testing::Test {
 protected:
  test::GeciciDizin dizin;
  std::filesystem::path yaz(std::string_view icerik) {
    const auto yol = dizin.yol() / "liste.csv";
    // Binary mode keeps line endings and invalid bytes as given. The stream is a temporary, so it
    // is closed, and its data written out, before the path is returned.
    std::ofstream(yol, std::ios::binary) << icerik;
    return yol;
  }
};

TEST_F(CsvDosyaTest, BaytSirasiIsaretleriVeBozukUtf8) {
  const std::string bom = "\xEF\xBB\xBF";
  auto d = csv_dosyasini_oku(yaz(bom + bom + bom + "Ad;Adres;GRUP\nKasa;123456789;Merkez\n"));
  EXPECT_EQ(d.hata, std::nullopt);
  EXPECT_EQ(d.yol, (dizin.yol() / "liste.csv").string());
  // Three byte order marks in a row are removed; if one stayed, the first header would not match
  // "ad". GRUP is accepted as a name for the branch column.
  EXPECT_EQ(d.satirlar, (std::vector<IceAktarimSatiri>{satir("Merkez", KayitTuru::Kestrova, "Kasa", "123456789")}));
  // Baştaki olmayan işaret ve tek baytlı kod sayfasındaki "şube" (ş → U+FFFD) eşleşmez.
  d = csv_dosyasini_oku(yaz("ad;adres;\xFE" "ube\nA\xFD;1;X\n"));
  EXPECT_EQ(d.hata, std::nullopt);
  // The damaged header matches no column, so the value X is lost and the branch stays empty. The
  // bad byte in the name becomes U+FFFD, and the row is kept.
  EXPECT_EQ(d.satirlar, (std::vector<IceAktarimSatiri>{satir("", KayitTuru::Kestrova, "A\uFFFD", "1")}));
  d = csv_dosyasini_oku(yaz("İSİM;Adres\nA;1\n"));
  EXPECT_EQ(d.hata, std::string(CSV_SUTUNLARI_EKSIK));
  EXPECT_TRUE(d.satirlar.empty());
  // Okunamayan satır: satır yok.
  d = csv_dosyasini_oku(yaz("ad,adres\nA,1\n\"B,2\n"));
  EXPECT_EQ(d.hata, "3. satır: tırnaklı alan kapanmadan metin bitti");
  // The good row A is dropped as well: a file with an unreadable record yields an error and no
  // partial list.
  EXPECT_TRUE(d.satirlar.empty());
  d = csv_dosyasini_oku(dizin.yol() / "yok.csv");
  ASSERT_TRUE(d.hata);
  // This part of the message comes from the operating system, so the test searches for it instead
  // of comparing the whole text.
  EXPECT_NE(d.hata->find("No such file"), std::string::npos) << *d.hata;
}

TEST_F(CsvDosyaTest, DisaAktarilmisListe) {
  auto d = csv_dosyasini_oku(yaz("Bilgisayar,IP,Branch,Tags\r\n"
                                 "Muhasebe PC,192.168.1.20,İstanbul,ofis/kritik|yedek\r\n"
                                 "Depo,192.168.1.30,,\r\n"));
  EXPECT_EQ(d.hata, std::nullopt);
  // Both tag separators can occur in one cell, and the empty branch and tag cells become an empty
  // name and an empty list.
  EXPECT_EQ(d.satirlar, (std::vector<IceAktarimSatiri>{
                            satir("İstanbul", KayitTuru::Kestrova, "Muhasebe PC", "192.168.1.20", std::nullopt,
                                  std::nullopt, {"ofis", "kritik", "yedek"}),
                            satir("", KayitTuru::Kestrova, "Depo", "192.168.1.30"),
                        }));
}

TEST(Mdm, MakineSatirlari) {
  // The one number already known; the first case uses it and must give no row even though its data
  // is valid.
  const std::set<std::uint32_t> bilinen = {123456789};
  // An empty beklenen means that the machine is left out of the import.
  struct Durum {
    std::string makine;
    std::optional<IceAktarimSatiri> beklenen;
  };
  // "Varkent" replaces a location that is absent, null or not text, but an empty text is kept as
  // it is. A missing name is allowed here, unlike in CSV. The number must be written as a JSON
  // integer that fits 32 bits: 1e3 is refused although it equals 1000, and 4294967296123 is
  // refused because cutting it to 32 bits would give 123.
  const std::vector<Durum> durumlar = {
      {R"({"numara":123456789,"lokasyon":"Merkez","ad":"A"})", std::nullopt},
      {R"({"numara":987654321,"lokasyon":"Merkez","ad":"A","x":[1]})",
       satir("Merkez", KayitTuru::Kestrova, "A", "987654321")},
      {R"({"numara":987654321,"ad":"A"})", satir("Varkent", KayitTuru::Kestrova, "A", "987654321")},
      {R"({"numara":987654321,"lokasyon":null,"ad":"A"})", satir("Varkent", KayitTuru::Kestrova, "A", "987654321")},
      {R"({"numara":987654321,"lokasyon":5})", satir("Varkent", KayitTuru::Kestrova, "", "987654321")},
      {R"({"numara":987654321,"lokasyon":""})", satir("", KayitTuru::Kestrova, "", "987654321")},
      {R"({"numara":5})", satir("Varkent", KayitTuru::Kestrova, "", "5")},
      {R"({"numara":4294967295})", satir("Varkent", KayitTuru::Kestrova, "", "4294967295")},
      {R"({"numara":4294967296})", std::nullopt},  // alt 32 bit başka bir bilgisayar olurdu
      {R"({"numara":4294967296123})", std::nullopt},
      {R"({"numara":"987654321"})", std::nullopt},
      {R"({"numara":-5})", std::nullopt},
      {R"({"numara":1.5})", std::nullopt},
      {R"({"numara":1e3})", std::nullopt},
      {R"({"ad":"A"})", std::nullopt},
      {R"([987654321])", std::nullopt},
      {R"(987654321)", std::nullopt},
  };
  for (const auto& d : durumlar) {
    auto deger = json_deger_oku(d.makine);
    ASSERT_TRUE(deger) << d.makine;
    EXPECT_EQ(mdm_satiri(bilinen, *deger), d.beklenen) << d.makine;
  }
}

}  // namespace
}  // namespace kestrova

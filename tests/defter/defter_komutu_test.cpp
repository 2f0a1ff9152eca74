// `kestrova defter` ayrı süreçlerde, aynı firmanın iki bilgisayarı olarak iki veri klasörüyle ve
// geri döngüdeki sınama hesap sunucusuyla: giriş, kasa kurma ve açma, CSV içe aktarımı, kasa
// şifresinin başka bilgisayarda değişmesi, özel şube, takma ad; listenin biçimi.
#include "kestrova/defter/defter_komutu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/uc_birim.hpp"
#include "tests/sunucular/defter_yollari.hpp"

namespace kestrova {
namespace {

using test::HesapOrtami;
using test::ProgramSonucu;

// The inner words "kasa şifresi" are also what the terminal test looks for on the screen. Both
// passwords are longer than the ten characters that `--kasa-kur` demands.
constexpr std::string_view KASA_SIFRESI = "  kasa şifresi 1 ";  // baştaki ve sondaki boşluklar şifrenin parçası
constexpr std::string_view YENI_SIFRE = "yeni kasa sifresi";

// Fixture around one account server and up to two simulated computers, named by a letter. The
// program runs as a separate process and keeps its state only in the data folder and on the
// server, so a later command sees what an earlier one left there. `surec_ici` opens the same data
// folder inside the test process, for steps these tests take through the library.
class DefterKomutu : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here with `ortam` still null, and the test body then does not run.
  // Turning two-step login off lets `giris` finish with the password as its only input.
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    ortam->sunucu.modeli_degistir([](test::HesapModeli& m) {
      m.kullanicilar["ayse@ornek.com"].iki_adim = test::HesapModeli::IkiAdim::Yok;
    });
  }
  // Bilgisayarın ortamı: kendi veri klasörü; ev ve ortak klasör (güven dosyası) ortak.
  std::vector<std::string> bilgisayar(char ad) const {
    // Starts from the shared environment and rewrites only the LOCALAPPDATA entry: 'a' gets the
    // folder "veri", while 'b' gets "veri-b". Tests that build paths to the data files by hand
    // rely on these two names.
    std::vector<std::string> o = ortam->ortam();
    for (auto& s : o)
      if (s.starts_with("LOCALAPPDATA="))
        s = "LOCALAPPDATA=" + (ad == 'a' ? ortam->dizin / "veri" : ortam->dizin / fmt::format("veri-{}", ad)).string();
    return o;
  }
  ProgramSonucu calistir(char b, const std::vector<std::string>& sozcukler, const std::string& girdi = "") {
    return test::program_calistir(test::program_yolu(), sozcukler, bilgisayar(b), girdi);
  }
  // Taken by value because "defter" is inserted at the front. Callers therefore pass only what
  // follows it, and `secenekler[0]` is the second word of the command line.
  ProgramSonucu defter(char b, std::vector<std::string> secenekler = {}, const std::string& girdi = "") {
    secenekler.insert(secenekler.begin(), "defter");
    return calistir(b, secenekler, girdi);
  }
  // ASSERT in a helper returns only from the helper, so a failed login is reported here while the
  // calling test goes on.
  void giris(char b) {
    const auto r = calistir(b, {"giris", "ayse@ornek.com"}, "gizli parola\n");
    ASSERT_EQ(r.kod, 0) << r.hata;
  }
  // Süreç içinde bilgisayarın klasörüyle çalışan istemci (girişin yazdığı kayıttan).
  struct SurecIci {
    // Declared before `defter` so that the variable is set up first and destroyed last, covering
    // the client's whole lifetime.
    test::OrtamDegiskeni yerel;
    Defter defter;
  };
  // `giris(b)` must have run before this, because the identity is read from that computer's
  // folder. The returned object has to stay alive while the client is in use.
  std::unique_ptr<SurecIci> surec_ici(char b) {
    std::string yerel;
    for (const auto& s : bilgisayar(b))
      if (s.starts_with("LOCALAPPDATA=")) yerel = s.substr(13);
    // The variable is set before `veri_klasoru()` is called below, so the identity comes from this
    // computer's folder. The 13 cut off above is the length of "LOCALAPPDATA=".
    auto p = std::unique_ptr<SurecIci>(new SurecIci{test::OrtamDegiskeni("LOCALAPPDATA", yerel), {}});
    auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
    EXPECT_TRUE(kimlik);
    auto d = defter_ac(kimlik->acik);
    EXPECT_TRUE(d.has_value());
    p->defter = *d;
    // Fills `defter.ham`, which callers read directly, for instance to take the id of the last
    // branch.
    EXPECT_TRUE(defteri_yenile(p->defter));
    return p;
  }
  std::unique_ptr<HesapOrtami> ortam;
};

// The missing login is detected locally, without a single request. The table that follows needs a
// logged-in computer with no vault, so it must run before a vault is set up.
TEST_F(DefterKomutu, GirissizVeSecenekHatalari) {
  auto r = defter('a');
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Önce giriş yapın: kestrova giris <e-posta>\n");
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
  giris('a');
  struct Durum {
    std::vector<std::string> secenekler;
    std::string cikti, hata;
  };
  // Each row gets the same short input "kısa". Only `--kasa-kur` complains about its length;
  // `--kasa-ac` reports the missing vault instead. An option that is misspelled in case, or is not
  // the second word, falls back to the plain listing. A row with both texts empty expects a
  // failure whose wording is not fixed here.
  const Durum durumlar[] = {
      {{"--ad"}, "", "Hata: ad gerekli\n"},
      {{"--csv"}, "", "Hata: dosya gerekli\n"},
      {{"--AD", "x"}, "Kasa: kurulmadı\n", ""},  // yalnız ikinci sözcük, tam olarak
      {{"listele", "--ad", "x"}, "Kasa: kurulmadı\n", ""},
      {{"--csv", (ortam->dizin / "yok.csv").string()}, "", ""},
      {{"--kasa-kur"}, "", "Hata: Kasa şifresi en az 10 karakter olmalı\n"},
      {{"--kasa-ac"}, "", "Hata: Adres defteri kasası kurulmadı\n"},
  };
  for (const auto& d : durumlar) {
    const auto s = defter('a', d.secenekler, "kısa\n");
    EXPECT_EQ(s.cikti, d.cikti) << d.secenekler[0];
    // Only the row with the nonexistent CSV file lands here, so just the "Hata: " prefix and the
    // exit code are checked.
    if (d.hata.empty() && d.cikti.empty()) {
      EXPECT_EQ(s.kod, 1);
      EXPECT_TRUE(s.hata.starts_with("Hata: ")) << s.hata;
    } else {
      EXPECT_EQ(s.hata, d.hata) << d.secenekler[0];
      EXPECT_EQ(s.kod, d.hata.empty() ? 0 : 1);
    }
  }
  // Defter okunamıyorsa hiçbir seçenek yürümez.
  ortam->sunucu.ariza_koy("GET", "/kestrova/defter", test::Ariza::MesajMetin);
  // Clearing makes the final count cover this command alone. One request means it stopped at the
  // failed read and never sent a vault, although the password is long enough.
  ortam->sunucu.istekleri_temizle();
  r = defter('a', {"--kasa-kur"}, std::string(KASA_SIFRESI) + "\n");
  EXPECT_EQ(r.hata, "Hata: Sınama hatası\n");
  EXPECT_EQ(ortam->sunucu.istekler().size(), 1u);
}

// Uçbirimde yazılan kasa şifresi ekranda görünmez ve boşluklarıyla okunur: öbür bilgisayar kasayı
// borudan aynı şifreyle açar.
TEST_F(DefterKomutu, UcBirimdeKasaSifresiYankilanmaz) {
  giris('a');
  giris('b');
  test::UcBirimdekiProgram p(test::program_yolu(), {"defter", "--kasa-kur"}, bilgisayar('a'));
  ASSERT_TRUE(p.basladi());
  // Typing must wait until the program has turned echo off; text written earlier would be echoed
  // by the terminal itself and fail the screen check below.
  ASSERT_TRUE(p.yanki_kapanmasini_bekle()) << p.ekran();
  p.yaz(std::string(KASA_SIFRESI) + "\n");
  EXPECT_EQ(p.bitmesini_bekle(), 0) << p.ekran();
  // Proves that screen output was really captured, so that the absence of the password below means
  // something.
  EXPECT_NE(p.ekran().find("Kasa kuruldu"), std::string::npos) << p.ekran();
  EXPECT_EQ(p.ekran().find("kasa şifresi"), std::string::npos) << p.ekran();
  const auto r = defter('b', {"--kasa-ac"}, std::string(KASA_SIFRESI) + "\n");
  EXPECT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Kasa açıldı\n");
}

TEST_F(DefterKomutu, IkiBilgisayarKasaCsvSifreDegisikligiVeOzelSube) {
  giris('a');
  giris('b');

  // A kasayı kurar (şifre borudan, boşluklarıyla); B'de kilitli.
  auto r = defter('a', {"--kasa-kur"}, std::string(KASA_SIFRESI) + "\n");
  ASSERT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Kasa kuruldu\n");
  EXPECT_EQ(defter('a').cikti, "Kasa: açık\n");
  EXPECT_EQ(defter('b').cikti, "Kasa: kilitli\n");
  // One extra space before the line ending must make the password wrong. Together with the next
  // attempt this shows that "\r\n" is dropped from the input but spaces are not.
  r = defter('b', {"--kasa-ac"}, std::string(KASA_SIFRESI) + " \r\n");
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Kasa şifresi yanlış\n");
  r = defter('b', {"--kasa-ac"}, std::string(KASA_SIFRESI) + "\r\n");
  ASSERT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Kasa açıldı\n");
  EXPECT_EQ(defter('b').cikti, "Kasa: açık\n");

  // A 1 200 satırlık CSV'yi içe aktarır: iki şube, 500/500/200'lük partiler.
  const auto csv = ortam->dizin / "liste.csv";
  // Plain texts that must not appear in any request body of the import: names and addresses here,
  // branch names and a label further down.
  std::vector<std::string> duz;
  {
    std::ofstream f(csv, std::ios::binary);
    f << "ad;adres;şube;etiketler\n";
    // The four values rotate, giving 300 rows each. "Depo" and "DEPO" differ only in case and
    // share one branch, hence 600 records there, 300 in İzmir and 300 without a branch. The first
    // spelling is the one listed.
    const char* subeler[] = {"Depo", "DEPO", "İzmir", ""};
    for (int i = 0; i < 1200; ++i) {
      const std::string ad = fmt::format("Makine-{:04}", i);
      // Addresses are predictable for the checks on the listing: row 2 gets 300000014 and row 3
      // gets 300000021.
      const std::string adres = std::to_string(300000000 + i * 7);
      f << ad << ';' << adres << ';' << subeler[i % 4] << ";Kritik|Gizli-Etiket\n";
      duz.push_back(ad);
      duz.push_back(adres);
    }
  }
  // The counts and the plain text search below must see only the requests of the import.
  ortam->sunucu.istekleri_temizle();
  r = defter('a', {"--csv", csv.string()});
  ASSERT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "1200 kayıt eklendi\n");
  // Three distinct spellings produce two branches, and the empty value creates none.
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/kestrova/defter/grup").size(), 2u);
  std::vector<std::size_t> boylar;
  for (const auto& p : ortam->sunucu.istekler("POST", "/kestrova/defter/kayitlar"))
    boylar.push_back(json_deger_oku(p.govde)->bul("kayitlar")->liste().size());
  EXPECT_EQ(boylar, (std::vector<std::size_t>{500, 500, 200}));
  duz.insert(duz.end(), {"Depo", "DEPO", "İzmir", "Gizli-Etiket"});
  // Mühürlü gövdeler base64'tür: yalnız base64 harflerinden oluşan kısa bir ad ("Depo") orada
  // rastlantıyla da geçebilir; düz metin olarak sızan bir ad JSON metni olarak tırnaklı görünür.
  const auto aranan = [](const std::string& m) {
    // "Depo" is short and made only of base64 letters, so it is searched with quotes.
    // "Makine-0002" has a hyphen and "300000014" has nine characters, so both are searched bare.
    // The `unsigned char` parameter matters because `isalnum` is undefined for negative values,
    // which the UTF-8 bytes of "İzmir" could be.
    const bool base64_harfli = std::all_of(m.begin(), m.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '+' || c == '/';
    });
    return base64_harfli && m.size() < 8 ? "\"" + m + "\"" : m;
  };
  // ASSERT stops at the first leak; with 2404 texts tried per request, EXPECT could flood the
  // output.
  for (const auto& i : ortam->sunucu.istekler())
    for (const auto& m : duz)
      ASSERT_EQ(i.govde.find(aranan(m)), std::string::npos) << i.yol << " düz metin taşıyor: " << m;

  // B has only the opened vault and the server's data, so readable rows show that A's import can
  // be decrypted elsewhere. Row 2 falls on "İzmir" and row 3 on the empty branch; the "|" in the
  // CSV cell separates two labels.
  const std::string liste = defter('b').cikti;
  EXPECT_TRUE(liste.starts_with("Kasa: açık\n[Depo] 600 kayıt\n[İzmir] 300 kayıt\n")) << liste.substr(0, 200);
  EXPECT_NE(liste.find("\n  KS Makine-0002 300000014 İzmir [\"Kritik\", \"Gizli-Etiket\"]\n"), std::string::npos);
  EXPECT_NE(liste.find("\n  KS Makine-0003 300000021 Şubesiz [\"Kritik\", \"Gizli-Etiket\"]\n"), std::string::npos);

  // B kasa şifresini değiştirir: A'nın sonraki listesi kilitli.
  r = defter('b', {"--kasa-kur"}, std::string(YENI_SIFRE) + "\n");
  ASSERT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Kasa kuruldu\n");
  EXPECT_TRUE(defter('b').cikti.starts_with("Kasa: açık\n[Depo] 600 kayıt\n"));
  // Compared as a whole: A still sees that two branches exist, but gets no names, no counts and no
  // record lines.
  EXPECT_EQ(defter('a').cikti, "Kasa: kilitli\n[kilitli şube] 0 kayıt\n[kilitli şube] 0 kayıt\n");

  // A'da kurulan özel şube B'de kendi şifresi verilene dek kilitli.
  {
    // A's vault is still locked at this point, and creating a private branch succeeds
    // nevertheless. The inner block ends the in-process client before the program runs again.
    auto a = surec_ici('a');
    ASSERT_TRUE(ozel_sube_olustur(a->defter, "Gizli", "gizli sube sifresi", {"kisi-ayse"}));
  }
  const std::string kilitli = defter('b').cikti;
  EXPECT_NE(kilitli.find("\n[kilitli şube, özel] 0 kayıt\n"), std::string::npos) << kilitli.substr(0, 200);
  {
    auto b = surec_ici('b');
    // Relies on the server returning groups in creation order, so the private branch is the last
    // one.
    ASSERT_TRUE(sube_kilidini_ac(b->defter, b->defter.ham->gruplar.back().id, "gizli sube sifresi"));
  }
  // This is a new process, so the unlocking done above must have been kept on computer B. "Gizli"
  // was created last yet is listed between "Depo" and "İzmir".
  const std::string acik = defter('b').cikti;
  EXPECT_TRUE(acik.starts_with("Kasa: açık\n[Depo] 600 kayıt\n[Gizli, özel] 0 kayıt\n[İzmir] 300 kayıt\n"))
      << acik.substr(0, 200);
}

TEST_F(DefterKomutu, TakmaAdSunucununDondurduguGibiYazilir) {
  giris('a');
  // Computer a's file, built by hand; the refusal check at the end uses it again.
  const auto yol = ortam->dizin / "veri" / "Kestrova" / "takma-ad.txt";
  // numara.txt yoksa kimlikten hesaplanan numara.
  auto r = defter('a', {"--ad", "Destek@Firma "});
  ASSERT_EQ(r.kod, 0) << r.hata;
  // The reply differs from the input in case and in the trailing space, so output and file must
  // come from the normalised name. The file holds exactly that name, with no newline.
  EXPECT_EQ(r.cikti, "Takma ad: destek@firma\n");
  EXPECT_EQ(*metin_dosyasi_oku(yol), "destek@firma");
  auto kayit = ortam->sunucu.defter().takma_ad("destek@firma");
  ASSERT_TRUE(kayit.has_value());
  {
    // Points the test process at a's folder, so that the expected number and device text are
    // computed from the identity the program used.
    test::OrtamDegiskeni yerel("LOCALAPPDATA", (ortam->dizin / "veri").string());
    auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
    ASSERT_TRUE(kimlik);
    EXPECT_EQ(kayit->numara, numara_hesapla(kimlik->acik));
    EXPECT_EQ(kayit->cihaz, onaltilik_yaz(kimlik->acik));
  }
  // numara.txt varsa onunki; sunucunun firma kısmını eklediği ad olduğu gibi yazılır.
  std::ofstream(ortam->dizin / "veri" / "Kestrova" / "numara.txt") << " 555000111\n";
  // The number file was written with a leading space and a newline, and both are tolerated when it
  // is read.
  r = defter('a', {"--ad", "  servis"});
  ASSERT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Takma ad: servis@firma-1\n");
  EXPECT_EQ(*metin_dosyasi_oku(yol), "servis@firma-1");
  EXPECT_EQ(ortam->sunucu.defter().takma_ad("servis@firma-1")->numara, 555000111u);
  // The request carries "servis" without its leading spaces and without a firm part. The trimming
  // is thus done by the client and "@firma-1" is added by the server.
  EXPECT_EQ(json_deger_oku(ortam->sunucu.istekler("POST", "/kestrova/ad").back().govde)->bul("ad")->metin(), "servis");

  // Reddedilen ad dosyaya dokunmaz.
  giris('b');
  // Computer a already holds this name. After the refusal a's file is unchanged, and b's file is
  // not created at all.
  r = defter('b', {"--ad", "servis@firma-1"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Bu takma ad başka bir bilgisayarda\n");
  EXPECT_EQ(*metin_dosyasi_oku(yol), "servis@firma-1");
  EXPECT_FALSE(std::filesystem::exists(ortam->dizin / "veri-b" / "Kestrova" / "takma-ad.txt"));
}

TEST_F(DefterKomutu, CsvHatalariHicbirSeyEklemez) {
  giris('a');
  // With an open vault in place, a missing vault cannot be the cause of the failures below.
  ASSERT_EQ(defter('a', {"--kasa-kur"}, std::string(KASA_SIFRESI) + "\n").kod, 0);
  struct Durum {
    std::string icerik, hata;
  };
  const Durum durumlar[] = {
      {"isim;yer\nA;1\n", "Hata: CSV'de en az \"ad\" ve \"adres\" (ya da \"numara\") sütunları olmalı\n"},
      {"ad,adres\nA,123456789\n\"kapanmayan,1\n", "Hata: 3. satır: "},
      {"\xEF\xBB\xBF" "ad,adres\nA,123456789\n", "Hata: CSV'de en az"},  // bayt sırası işareti atılmaz
      {"ad,adres\nA\xFF,123456789\n", "geçerli UTF-8 metin değil"},
  };
  for (const auto& d : durumlar) {
    const auto csv = ortam->dizin / "bozuk.csv";
    // The temporary stream is closed at the end of the statement, so the program reads a complete
    // file. Binary mode keeps the bytes as written.
    std::ofstream(csv, std::ios::binary | std::ios::trunc) << d.icerik;
    ortam->sunucu.istekleri_temizle();
    const auto r = defter('a', {"--csv", csv.string()});
    EXPECT_EQ(r.kod, 1) << d.icerik;
    EXPECT_NE(r.hata.find(d.hata), std::string::npos) << r.hata;
    EXPECT_TRUE(ortam->sunucu.istekler("POST", "/kestrova/defter/kayitlar").empty()) << d.icerik;
  }
}

// Builds the view by hand, so the format is checked without a server or a vault.
TEST(DefterListesi, Bicim) {
  const Ozel kilit{true, std::nullopt, "tuz", {65536, 3, 1}, "sarili"};
  DefterGorunumu g;
  g.kasa_var = true;
  g.kasa_acik = true;
  // The first branch has a lock and a name, so it is shown as private and open. The second has
  // neither, and a missing name alone makes it "kilitli şube".
  g.subeler = {{"o", "Merkez", kilit, 1}, {"p", std::nullopt, std::nullopt, 1}};
  KayitIcerik rdp;
  rdp.tur = KayitTuru::Rdp;
  rdp.ad = "Sunucu";
  rdp.adres = "10.0.0.5";
  rdp.etiketler = {"Kritik", "Sunucu \"A\""};
  // `tur` is left at its default, which the listing prints as KS.
  KayitIcerik ks;
  ks.ad = "Kasa 1";
  ks.adres = "123 456 789";
  KayitIcerik ssh;
  ssh.tur = KayitTuru::Ssh;
  ssh.ad = "Yedek";
  ssh.adres = "yedek.local";
  // Record 4 counts towards the nameless branch but prints "Şubesiz", and record 5 points to a
  // branch that is not in the view and prints the same. Records 1 and 2 share their content and
  // are both listed.
  g.kayitlar = {{"1", "o", ks}, {"2", "o", ks}, {"3", std::nullopt, rdp}, {"4", "p", ssh}, {"5", "silinmis", ks}};
  EXPECT_EQ(defter_listesi(g),
            "Kasa: açık\n"
            "[Merkez, özel] 2 kayıt\n"
            "[kilitli şube] 1 kayıt\n"
            "  KS Kasa 1 123 456 789 Merkez []\n"
            "  KS Kasa 1 123 456 789 Merkez []\n"
            "  RDP Sunucu 10.0.0.5 Şubesiz [\"Kritik\", \"Sunucu \\\"A\\\"\"]\n"
            "  SSH Yedek yedek.local Şubesiz []\n"
            "  KS Kasa 1 123 456 789 Şubesiz []\n");
  EXPECT_EQ(defter_listesi(DefterGorunumu{}), "Kasa: kurulmadı\n");
  // `kasa_var` stays true, which is what separates "kilitli" from the "kurulmadı" of an empty
  // view.
  g.kasa_acik = false;
  EXPECT_TRUE(defter_listesi(g).starts_with("Kasa: kilitli\n"));
}

}  // namespace
}  // namespace kestrova

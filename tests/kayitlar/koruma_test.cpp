/*
 * Runs the protection layer against real files and checks what opens, what is refused and where
 * the keys end up. Most tests share a fixture that points the home and machine folders into a
 * temporary directory, so the first call to protect something creates fresh keys there. Data then
 * goes through the in-memory calls, the file calls or the text form and is read back, often after
 * the environment, the key's location or the bytes have been changed. The last fixture test
 * repeats this across two accounts and needs the right to create one.
 */
#include "kestrova/kayitlar/koruma.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::GeciciDizin;
using test::OrtamDegiskeni;

Baytlar baytlar(std::string_view s) { return Baytlar(s.begin(), s.end()); }

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// read sees the full content. Opening it this way also truncates, which lets one path be reused
// for several contents.
void dosyaya_yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::ofstream(yol, std::ios::binary) << icerik;
}

// Her test kendi ev klasörü ve makine klasörüyle çalışır: anahtarlar oraya yaratılır.
class KorumaTest : public ::testing::Test {
 protected:
  // Has to stay the first member: members are initialised in declaration order and the paths below
  // are built from it. It is also destroyed last, after the variables that point into it.
  GeciciDizin dizin;
  OrtamDegiskeni ev{"HOME", (dizin.yol() / "ev").string()};
  // With no value for the two XDG variables, the tests can expect the fallback paths under the
  // home folder, such as ev/.config, whatever the calling shell had set.
  OrtamDegiskeni xdg{"XDG_DATA_HOME", std::nullopt};
  OrtamDegiskeni xdg_yap{"XDG_CONFIG_HOME", std::nullopt};
  OrtamDegiskeni makine{"ProgramData", (dizin.yol() / "makine").string()};
  // These two variables make a process act for another user, as HesaplarArasi shows. Clearing them
  // keeps a test run started through sudo from picking the invoking user's key.
  OrtamDegiskeni sudo{"SUDO_UID", std::nullopt};
  OrtamDegiskeni pkexec{"PKEXEC_UID", std::nullopt};
};

TEST_F(KorumaTest, IkiKapsamdaGidipGelir) {
  const Baytlar duz = baytlar("gizli değer \x00\x01 sonu");
  auto k = koru(duz);
  ASSERT_TRUE(k.tamam()) << k.hata().zincir();
  auto m = makine_icin_koru(duz);
  ASSERT_TRUE(m.tamam()) << m.hata().zincir();
  EXPECT_NE(*k, *m);
  // The same call opens both kinds of container; the caller does not say which scope was used.
  EXPECT_EQ(*korumayi_coz(*k), duz);
  EXPECT_EQ(*korumayi_coz(*m), duz);
  // Aynı değerin iki kabı farklıdır (rastgele nonce).
  EXPECT_NE(*koru(duz), *k);
  // Boş veri de korunur.
  auto bos = koru({});
  ASSERT_TRUE(bos.tamam());
  EXPECT_TRUE(korumayi_coz(*bos)->empty());
}

TEST_F(KorumaTest, AnahtarDosyalariDarIzinlerleYaratilir) {
  ASSERT_TRUE(koru(baytlar("x")).tamam());
  ASSERT_TRUE(makine_icin_koru(baytlar("x")).tamam());
  // Permissions are checked after both protect calls because those calls create the key files and
  // their folders.
  struct stat st {};
  ASSERT_EQ(::stat((dizin.yol() / "ev/.config/Kestrova/koruma-anahtari.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dizin.yol() / "ev/.config/Kestrova").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((dizin.yol() / "makine/Kestrova/anahtar/makine-anahtari.bin").c_str(), &st), 0);
  // The machine key is readable by all accounts, since any of them may need to open a machine
  // container, while the user key above is limited to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((dizin.yol() / "makine/Kestrova/anahtar").c_str(), &st), 0);
  // The mask is 07777 here so that the sticky bit is compared too. With 01777 any account can add
  // a file to the folder, but cannot delete or rename one that belongs to somebody else.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
}

// Kullanıcı anahtarı koruduğu verinin yanında değil, yapılandırma yerindedir (XDG_CONFIG_HOME, yoksa
// ~/.config): veri klasörünün başka bir eve kopyası anahtarsızdır, içindeki kaplar açılmaz.
TEST_F(KorumaTest, AnahtarVeriKlasorununDisinda) {
  // The places are relative to the temporary root of each pass, and an empty optional leaves that
  // variable without a value. The last field is where the key must appear, relative to the same
  // root.
  struct Durum {
    const char* ad;
    std::optional<std::string> veri_yeri, yapilandirma_yeri;
    const char* anahtar;
  };
  const Durum durumlar[] = {
      {"öntanımlılar", std::nullopt, std::nullopt, "ev/.config/Kestrova/koruma-anahtari.bin"},
      {"XDG yerleri", "xdg-veri", "xdg-yap", "xdg-yap/Kestrova/koruma-anahtari.bin"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    GeciciDizin kok;
    OrtamDegiskeni ev_{"HOME", (kok.yol() / "ev").string()};
    OrtamDegiskeni veri_yeri{"XDG_DATA_HOME", d.veri_yeri ? std::optional((kok.yol() / *d.veri_yeri).string()) : std::nullopt};
    OrtamDegiskeni yap_yeri{"XDG_CONFIG_HOME",
                            d.yapilandirma_yeri ? std::optional((kok.yol() / *d.yapilandirma_yeri).string()) : std::nullopt};
    OrtamDegiskeni yerel{"LOCALAPPDATA", std::nullopt};
    const auto veri = veri_klasoru();
    // Writing the first protected file also creates the user key, so the existence check and the
    // scan of the data folder must come after it.
    ASSERT_TRUE(korumali_dosya_yaz(veri / "kimlik.bin", baytlar("sır")).tamam());
    EXPECT_TRUE(std::filesystem::exists(kok.yol() / d.anahtar));
    for (const auto& g : std::filesystem::recursive_directory_iterator(veri))
      EXPECT_NE(g.path().filename(), "koruma-anahtari.bin") << g.path();
    // Veri klasörünün kopyası başka bir evde: kap açılmaz.
    const auto kopya = kok.yol() / "baska-ev" / ".local" / "share" / "Kestrova";
    // Only the parent is created, because the recursive copy makes the last folder itself but not
    // the missing ones above it.
    std::filesystem::create_directories(kopya.parent_path());
    std::filesystem::copy(veri, kopya, std::filesystem::copy_options::recursive);
    OrtamDegiskeni baska{"HOME", (kok.yol() / "baska-ev").string()};
    OrtamDegiskeni baska_veri{"XDG_DATA_HOME", std::nullopt};
    OrtamDegiskeni baska_yap{"XDG_CONFIG_HOME", std::nullopt};
    // Shows that the copy sits exactly where the program looks under the new home, so the refusal
    // below comes from the key and not from a wrong path.
    EXPECT_EQ(veri_klasoru(), kopya);
    EXPECT_FALSE(korumali_dosya_oku(kopya / "kimlik.bin").has_value());
  }
}

// Eski sürümün veri yerinde bıraktığı anahtar ilk kullanımda yapılandırma yerine taşınır; onunla
// korunmuş her şey açılmaya devam eder.
TEST_F(KorumaTest, EskiYerdekiAnahtarTasinir) {
  const auto yeni = dizin.yol() / "ev/.config/Kestrova/koruma-anahtari.bin";
  const auto eski = dizin.yol() / "ev/.local/share/Kestrova/koruma-anahtari.bin";
  // The key is first created in the new place and then moved back, which gives a valid key in the
  // old layout along with a container that depends on it.
  auto k = koru(baytlar("eski sırlar"));
  ASSERT_TRUE(k.tamam());
  // Eski sürümün düzeni: anahtar veri yerinde.
  std::filesystem::create_directories(eski.parent_path());
  std::filesystem::rename(yeni, eski);
  ASSERT_FALSE(std::filesystem::exists(yeni));
  // Opening alone is enough to trigger the move; nothing new has to be protected first. A failure
  // turns into empty bytes, which differ from the expected text, so the test reports it instead of
  // dereferencing an error.
  EXPECT_EQ(korumayi_coz(*k).deger_yoksa(Baytlar{}), baytlar("eski sırlar"));
  EXPECT_TRUE(std::filesystem::exists(yeni));
  EXPECT_FALSE(std::filesystem::exists(eski));
  struct stat st {};
  ASSERT_EQ(::stat(yeni.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Taşınmış anahtarla yeni kaplar da eskiyle birlikte açılır.
  auto k2 = koru(baytlar("yeni"));
  ASSERT_TRUE(k2.tamam());
  // Opening the old container again after a new one was made shows that the key was carried over
  // and not replaced.
  EXPECT_EQ(korumayi_coz(*k).deger_yoksa(Baytlar{}), baytlar("eski sırlar"));
  EXPECT_EQ(korumayi_coz(*k2).deger_yoksa(Baytlar{}), baytlar("yeni"));
}

TEST_F(KorumaTest, BozukVeYabanciKaplarAcilmaz) {
  auto k = koru(baytlar("değer"));
  ASSERT_TRUE(k.tamam());
  for (std::size_t i = 0; i < k->size(); ++i) {
    Baytlar bozuk = *k;
    // Flips the lowest bit of one byte per pass, so 0x41 would become 0x40. As each offset gets
    // its turn, a byte that the check ignored would show up with its index.
    bozuk[i] ^= 0x01;
    EXPECT_FALSE(korumayi_coz(bozuk).tamam()) << "bayt " << i;
  }
  EXPECT_FALSE(korumayi_coz(Baytlar(k->begin(), k->end() - 1)).tamam());
  EXPECT_FALSE(korumayi_coz({}).tamam());
  // Başka bir ev klasörü = başka bir kullanıcı anahtarı.
  OrtamDegiskeni baska{"HOME", (dizin.yol() / "baska").string()};
  EXPECT_FALSE(korumayi_coz(*k).tamam());
  // Makine kapsamı evden bağımsızdır.
  auto m = makine_icin_koru(baytlar("m"));
  ASSERT_TRUE(m.tamam());
  EXPECT_TRUE(korumayi_coz(*m).tamam());
}

TEST_F(KorumaTest, KorumaliDosya) {
  const auto yol = dizin.yol() / "kimlik.bin";
  const Baytlar tohum(32, 0x5a);
  ASSERT_TRUE(korumali_dosya_yaz(yol, tohum).tamam());
  auto ham = dosya_oku(yol);
  ASSERT_TRUE(ham.tamam());
  // Guards the next line, which reads four bytes from the start.
  ASSERT_GE(ham->size(), 4u);
  EXPECT_EQ(std::string(ham->begin(), ham->begin() + 4), "KSK1");
  struct stat st {};
  ASSERT_EQ(::stat(yol.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto oku = korumali_dosya_oku(yol);
  ASSERT_TRUE(oku.has_value());
  EXPECT_FALSE(oku->duz);
  EXPECT_EQ(oku->baytlar, tohum);

  // The field var says whether a result is expected at all, and duz whether the content counts as
  // unprotected. Where var is false there is no result, so duz is not compared. The deciding point
  // is the four-byte prefix: "KSK" is one byte short and comes back as plain data, while "KSK1"
  // alone is taken for a container and refused.
  struct Durum {
    const char* ad;
    std::string icerik;
    bool var;
    bool duz;
  };
  const Durum durumlar[] = {
      {"32 düz bayt", std::string(32, 'a'), true, true},
      {"3 bayt", "KSK", true, true},
      {"boş dosya", "", true, true},
      {"yalnız ön ek", "KSK1", false, false},
      {"ön ek ve çöp", "KSK1çöp veri burada ve biraz daha uzun olsun diye", false, false},
  };
  for (const auto& d : durumlar) {
    dosyaya_yaz(yol, d.icerik);
    auto r = korumali_dosya_oku(yol);
    ASSERT_EQ(r.has_value(), d.var) << d.ad;
    if (r) {
      EXPECT_EQ(r->duz, d.duz) << d.ad;
      EXPECT_EQ(r->baytlar, baytlar(d.icerik)) << d.ad;
    }
  }
  // A missing file gives no value, unlike the empty file above, which gives an empty plain result.
  EXPECT_FALSE(korumali_dosya_oku(dizin.yol() / "yok.bin").has_value());
}

TEST_F(KorumaTest, YerelSifre) {
  auto s = yerel_sifrele("jeton-ğüşiöç");
  ASSERT_TRUE(s.tamam());
  EXPECT_TRUE(s->starts_with("dp1:"));
  // The four characters of "dp1:" are taken off first; what remains is padded Base64, whose length
  // is a multiple of four.
  EXPECT_EQ((s->size() - 4) % 4, 0u);
  EXPECT_EQ(yerel_coz(*s), std::optional<std::string>("jeton-ğüşiöç"));
  // Text without the prefix passes through unchanged, even when empty. Once the prefix is there, a
  // body that cannot be opened gives no value and is not handed back as text.
  EXPECT_EQ(yerel_coz("abc"), std::optional<std::string>("abc"));
  EXPECT_EQ(yerel_coz(""), std::optional<std::string>(""));
  EXPECT_EQ(yerel_coz("dp1:"), std::nullopt);
  EXPECT_EQ(yerel_coz("dp1:!!!!"), std::nullopt);
  // Dropping the last character leaves a body of 4n-1 characters, which is not valid padded
  // Base64.
  EXPECT_EQ(yerel_coz(s->substr(0, s->size() - 1)), std::nullopt);
  // Koruma kabı olarak açılan ama UTF-8 olmayan içerik.
  auto k = koru(baytlar("\xff\xfe"));
  ASSERT_TRUE(k.tamam());
  // The text is assembled by hand so that the container itself is valid and the refusal can only
  // come from the decoded bytes.
  EXPECT_EQ(yerel_coz("dp1:" + base64_yaz(*k)), std::nullopt);
}

TEST(Base64, KanonikDolgulu) {
  EXPECT_EQ(base64_yaz(baytlar("")), "");
  EXPECT_EQ(base64_yaz(baytlar("f")), "Zg==");
  EXPECT_EQ(base64_yaz(baytlar("fo")), "Zm8=");
  EXPECT_EQ(base64_yaz(baytlar("foo")), "Zm9v");
  EXPECT_EQ(base64_oku("Zm8="), baytlar("fo"));
  EXPECT_EQ(base64_oku(""), Baytlar{});
  // Each entry breaks one form of strictness: missing or excess padding, whitespace, or the URL
  // alphabet. "Zm9=" is the subtle one: "fo" fills 16 bits, so the third character carries two
  // spare bits. They are 00 in "8" (60, 111100) but 01 in "9" (61, 111101), so a lenient decoder
  // would accept two spellings of the same bytes.
  for (const char* kotu : {"Zm8", "Zm9=", "Zg", "Zg=", "Z===", "Zm 8=", "Zm8=\n", "Zm-_"})
    EXPECT_EQ(base64_oku(kotu), std::nullopt) << kotu;
}

// Başka bir hesabın kabı açılmaz; yönetici olarak (sudo / pkexec ile) yeniden çalışan süreç
// onu isteyen kullanıcının kabını açar.
TEST_F(KorumaTest, HesaplarArasi) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (kök değil ya da useradd yok)";
  const auto kullanici_dosyasi = kullanici.ev() / "sir.bin";
  const auto makine_dosyasi = kullanici.ev() / "makine.bin";
  // Makine klasörünü kök önce yaratsın (kurulumda olduğu gibi).
  ASSERT_TRUE(makine_icin_koru(baytlar("ilk")).tamam());
  // The callback reports through its return code: 1, 2 and 3 name the step that failed and 0 means
  // all of them worked.
  ASSERT_EQ(test::kullanici_olarak_surecte(kullanici,
                                           [&] {
                                             if (!korumali_dosya_yaz(kullanici_dosyasi, baytlar("kullanıcının sırrı")))
                                               return 1;
                                             auto m = makine_icin_koru(baytlar("herkese"));
                                             if (!m) return 2;
                                             if (!dosya_atomik_yaz(makine_dosyasi, *m, 0644)) return 3;
                                             return 0;
                                           }),
            0);
  // Kök kendi adına: kullanıcının kabını açamaz; makine kabını açar.
  EXPECT_FALSE(korumali_dosya_oku(kullanici_dosyasi).has_value());
  auto m = dosya_oku(makine_dosyasi);
  ASSERT_TRUE(m.tamam());
  EXPECT_EQ(korumayi_coz(*m).deger_yoksa(Baytlar{}), baytlar("herkese"));
  // Kullanıcının yükselttiği süreç: onun kabını açar.
  for (const char* degisken : {"SUDO_UID", "PKEXEC_UID"}) {
    OrtamDegiskeni yukseltilmis{degisken, std::to_string(kullanici.uid())};
    auto r = korumali_dosya_oku(kullanici_dosyasi);
    ASSERT_TRUE(r.has_value()) << degisken;
    EXPECT_EQ(r->baytlar, baytlar("kullanıcının sırrı"));
    // Ve onun adına koruduğunu kullanıcı açabilir.
    auto k = koru(baytlar("kök yazdı"));
    ASSERT_TRUE(k.tamam());
    // Mode 0644 lets the user read a file written by root; otherwise the later check would stop at
    // reading and never reach the container.
    ASSERT_TRUE(dosya_atomik_yaz(kullanici.ev() / "kokten.bin", *k, 0644).tamam());
  }
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici,
                                           [&] {
                                             auto b = dosya_oku(kullanici.ev() / "kokten.bin");
                                             if (!b) return 1;
                                             auto d = korumayi_coz(*b);
                                             return d && *d == baytlar("kök yazdı") ? 0 : 2;
                                           }),
            0);
  // Kökün kendi kabını kullanıcı açamaz.
  auto kok = koru(baytlar("kökün"));
  ASSERT_TRUE(kok.tamam());
  ASSERT_TRUE(dosya_atomik_yaz(kullanici.ev() / "kokun.bin", *kok, 0644).tamam());
  // Here 0 stands for a refusal: 1 means the file could not be read and 2 that the container
  // opened. An unreadable file therefore cannot pass as a refused container.
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici,
                                           [&] {
                                             auto b = dosya_oku(kullanici.ev() / "kokun.bin");
                                             if (!b) return 1;
                                             return korumayi_coz(*b).tamam() ? 2 : 0;
                                           }),
            0);
}

}  // namespace
}  // namespace kestrova

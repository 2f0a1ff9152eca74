/*
 * These tests drive the code that picks per-user and shared folders, stores the number, identity,
 * password and policy files in them, and computes the fast digest. Folder choice is steered
 * through environment variables, so the fixture points them into a temporary directory and each
 * test overrides a few more for the length of a scope. The other shared state is the process-wide
 * file mode, which the fixture puts back after each test. Cases that need a second account skip
 * when none can be used, and file contents are checked as raw bytes as well as through the
 * loaders.
 */
#include "kestrova/kayitlar/veri_dosyalari.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>
#include <thread>

#include <fmt/format.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::GeciciDizin;
using test::OrtamDegiskeni;

using test::yaz;

// A failed read becomes the text "<yok>", so a comparison fails with a readable value and a
// missing file stays distinct from an empty one.
std::string oku(const std::filesystem::path& yol) {
  auto r = metin_dosyasi_oku(yol);
  return r ? *r : std::string("<yok>");
}

// Bütün klasörler ve anahtarlar testin kendi klasöründe.
class VeriTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers below call dizin.yol(), and members are built in
  // declaration order and destroyed in reverse, so the directory outlives the variables that point
  // into it.
  GeciciDizin dizin;
  OrtamDegiskeni ev{"HOME", (dizin.yol() / "ev").string()};
  OrtamDegiskeni yerel{"LOCALAPPDATA", (dizin.yol() / "yerel").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin.yol() / "makine").string()};
  // std::nullopt removes the variable, so a value from the developer's own shell cannot leak in.
  // An empty string is a different case: the variable exists but is empty.
  OrtamDegiskeni ortak{"KESTROVA_ORTAK", std::nullopt};
  // Cleared because identity loading consults it; a test run started through sudo would otherwise
  // act for another account.
  OrtamDegiskeni sudo{"SUDO_UID", std::nullopt};
  std::filesystem::path veri() const { return dizin.yol() / "yerel" / "Kestrova"; }
  // Called for its side effect: asking for the path also creates the folder, which the tests then
  // write into.
  void SetUp() override { (void)veri_klasoru(); }
  // The mode outlives a fixture object. Left at Oturum or Hizli, it would make later tests look
  // for files such as numara-oturum.txt instead of numara.txt.
  void TearDown() override { dosya_kipini_ayarla(DosyaKipi::Asil); }
};

TEST_F(VeriTest, Klasorler) {
  EXPECT_EQ(veri_klasoru(), veri());
  struct stat st {};
  ASSERT_EQ(::stat(veri().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ortak_klasor(), dizin.yol() / "makine" / "Kestrova");
  EXPECT_EQ(hizmet_veri_klasoru(), dizin.yol() / "makine" / "Kestrova" / "hizmet");
  {
    OrtamDegiskeni o{"KESTROVA_ORTAK", (dizin.yol() / "ortak").string()};
    EXPECT_EQ(ortak_klasor(), dizin.yol() / "ortak");
    OrtamDegiskeni bos{"KESTROVA_ORTAK", ""};
    // An empty KESTROVA_ORTAK is taken literally and gives an empty path with no "Kestrova" added,
    // whereas an empty PUBLIC below falls back to /var/tmp.
    EXPECT_EQ(ortak_klasor(), std::filesystem::path(""));
    // Geçersiz UTF-8 değer yok sayılır.
    OrtamDegiskeni bozuk{"KESTROVA_ORTAK", "\xff"};
    EXPECT_EQ(ortak_klasor(), dizin.yol() / "makine" / "Kestrova");
  }
  {
    OrtamDegiskeni yok{"ProgramData", std::nullopt};
    EXPECT_EQ(ortak_klasor(), std::filesystem::path("/var/lib/Kestrova"));
  }
  {
    OrtamDegiskeni p{"PUBLIC", (dizin.yol() / "genel").string()};
    EXPECT_EQ(genel_klasor(), dizin.yol() / "genel" / "Kestrova");
    OrtamDegiskeni bos{"PUBLIC", ""};
    EXPECT_EQ(genel_klasor(), std::filesystem::path("/var/tmp/Kestrova"));
  }
  {
    OrtamDegiskeni u{"USERPROFILE", std::nullopt};
    OrtamDegiskeni c{"XDG_CONFIG_HOME", std::nullopt};
    EXPECT_EQ(indirilenler_klasoru(), dizin.yol() / "ev" / "Downloads" / "Kestrova");
    OrtamDegiskeni p{"USERPROFILE", "/profil"};
    // USERPROFILE takes precedence over HOME: HOME is still set to the test's own folder here, yet
    // the result is under /profil.
    EXPECT_EQ(indirilenler_klasoru(), std::filesystem::path("/profil/Downloads/Kestrova"));
  }
  {
    // LOCALAPPDATA yoksa XDG yeri (çalışma klasörü değil).
    OrtamDegiskeni y{"LOCALAPPDATA", std::nullopt};
    OrtamDegiskeni x{"XDG_DATA_HOME", std::nullopt};
    EXPECT_EQ(veri_klasoru(), dizin.yol() / "ev" / ".local" / "share" / "Kestrova");
    // Declared in the same scope as x, so it overrides the removal above until the closing brace;
    // the two declarations test the fallback first and the explicit value second.
    OrtamDegiskeni x2{"XDG_DATA_HOME", (dizin.yol() / "xdg").string()};
    EXPECT_EQ(veri_klasoru(), dizin.yol() / "xdg" / "Kestrova");
  }
}

// İndirilenler klasörü masaüstünün seçtiği XDG indirilenler klasörüdür (user-dirs.dirs); geçersiz
// ya da kapatılmış bir değer ~/Downloads'a düşer.
TEST_F(VeriTest, XdgIndirilenlerKlasoru) {
  // USERPROFILE would move the base folder away from HOME, so it has to be absent for the expected
  // paths under ev to hold.
  OrtamDegiskeni u{"USERPROFILE", std::nullopt};
  OrtamDegiskeni c{"XDG_CONFIG_HOME", std::nullopt};
  const auto ev = dizin.yol() / "ev";
  const auto dosya = ev / ".config" / "user-dirs.dirs";
  struct Durum {
    const char* icerik;
    std::filesystem::path beklenen;
  };
  // A usable value is quoted and is either an absolute path or a path below $HOME. With two
  // assignments, $HOME/a then $HOME/b, the result is ev/b. A value equal to $HOME itself, with or
  // without a trailing slash, means the folder is switched off, so ev/Downloads is expected.
  const std::vector<Durum> durumlar = {
      {"# xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n",
       ev / "İndirilenler"},
      {"XDG_DOWNLOAD_DIR=\"/veri/indir\"\n", "/veri/indir"},
      {"  XDG_DOWNLOAD_DIR=\"$HOME/a\"\r\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", ev / "b"},  // son atama
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", ev / "Downloads"},                     // kapatılmış
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ev / "Downloads"},
      {"XDG_DOWNLOAD_DIR=$HOME/tirnaksiz\n", ev / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"goreli/yol\"\n", ev / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/\"\n", ev / "Downloads"},
      {"", ev / "Downloads"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.icerik);
    yaz(dosya, d.icerik);
    // The file is rewritten before each call, so this also requires the function to read it
    // afresh; a result cached from the first row would fail on the second.
    EXPECT_EQ(indirilenler_klasoru(), d.beklenen / "Kestrova");
  }
  // XDG_CONFIG_HOME verilmişse dosya oradadır.
  OrtamDegiskeni c2{"XDG_CONFIG_HOME", (dizin.yol() / "yapilandirma").string()};
  yaz(dizin.yol() / "yapilandirma" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
  // Only the location of the settings file moves with XDG_CONFIG_HOME. $HOME inside it still
  // expands to ev.
  EXPECT_EQ(indirilenler_klasoru(), ev / "Descargas" / "Kestrova");
}

TEST_F(VeriTest, GeciciKlasorKullaniciyaOzel) {
  OrtamDegiskeni r{"XDG_RUNTIME_DIR", (dizin.yol() / "calisma").string()};
  const auto k = gecici_klasor();
  EXPECT_EQ(k, dizin.yol() / "calisma" / "Kestrova");
  // gecici_klasor only names the folder; this call creates it. Running it again on an existing
  // folder is allowed and repairs the mode, as the second call shows.
  ASSERT_TRUE(ozel_klasor_hazirla(k).tamam());
  struct stat st {};
  ASSERT_EQ(::stat(k.c_str(), &st), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so a stray special bit fails
  // the check too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Gevşek kip düzeltilir.
  ::chmod(k.c_str(), 0777);
  ASSERT_TRUE(ozel_klasor_hazirla(k).tamam());
  ASSERT_EQ(::stat(k.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Sembolik bağ kabul edilmez.
  std::filesystem::create_symlink(k, dizin.yol() / "bag");
  // The link leads to k, which was accepted a moment ago, so the refusal can only come from the
  // path being a link.
  EXPECT_FALSE(ozel_klasor_hazirla(dizin.yol() / "bag").tamam());
  OrtamDegiskeni yok{"XDG_RUNTIME_DIR", std::nullopt};
  // The effective uid in the name keeps accounts that share one temporary folder apart. Only the
  // last component is compared because the parent depends on the machine.
  EXPECT_EQ(gecici_klasor().filename().string(), "Kestrova-" + std::to_string(geteuid()));
}

// Giving a directory to another account needs root, hence the skip when the helper account is not
// available. The folder must be refused even for root, which could otherwise use it without any
// permission error.
TEST_F(VeriTest, GeciciKlasorBaskasininsaReddedilir) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı";
  const auto k = dizin.yol() / "el-konmus";
  std::filesystem::create_directory(k);
  ASSERT_EQ(::chown(k.c_str(), kullanici.uid(), kullanici.gid()), 0);
  auto r = ozel_klasor_hazirla(k);
  ASSERT_FALSE(r.tamam());
  EXPECT_NE(r.hata().mesaj.find("başka bir hesaba ait"), std::string::npos);
}

// XDG_RUNTIME_DIR yokken geçici klasör paylaşılan geçici klasördedir; o adı başka bir hesap önceden
// almışsa (klasör, bağ ya da kırık bağ olarak) kullanıcının kendi önbellek klasöründe özel bir
// klasör kullanılır: dosya alma ve pano başkasının koyduğu bir adla kapanmaz, başkasının klasörüne
// de yazılmaz.
TEST_F(VeriTest, GeciciKlasorunAdiAlinmissaOzelKlasor) {
  const auto saldirgan = test::baska_hesap();
  if (!saldirgan) GTEST_SKIP() << "kök ve nobody hesabı gerekir";
  const auto tmp = dizin.yol() / "tmp";
  // The folder gets mode 01777 like a usual shared temporary folder, and the test root gets 0755,
  // so that the other account can reach it and create names inside.
  std::filesystem::create_directories(tmp);
  ::chmod(tmp.c_str(), 01777);
  ::chmod(dizin.yol().c_str(), 0755);
  OrtamDegiskeni t{"TMPDIR", tmp.string()};
  OrtamDegiskeni r{"XDG_RUNTIME_DIR", std::nullopt};
  OrtamDegiskeni c{"XDG_CACHE_HOME", std::nullopt};
  const auto paylasilan = tmp / ("Kestrova-" + std::to_string(geteuid()));
  const auto ozel = dizin.yol() / "ev" / ".cache" / "Kestrova" / "gecici";
  const auto hedef = dizin.yol() / "hedef";
  std::filesystem::create_directories(hedef);
  // Nothing holds the shared name yet, so it is the first choice. The answer depends on what is on
  // disk at the time of the call, which is why it is asked again in each case below.
  EXPECT_EQ(gecici_klasor(), paylasilan);
  struct Durum {
    const char* ad;
    std::function<int()> koy;
  };
  const Durum durumlar[] = {
      {"başkasının klasörü", [&] { return ::mkdir(paylasilan.c_str(), 0777); }},
      {"bağ", [&] { return ::symlink(hedef.c_str(), paylasilan.c_str()); }},
      {"kırık bağ", [&] { return ::symlink((tmp / "yok").c_str(), paylasilan.c_str()); }},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The entry is created under the other account so that it, not this process, is the owner. Any
    // result of koy other than 0 becomes 1, and the test stops there instead of checking a setup
    // that never happened.
    ASSERT_EQ(test::baska_hesap_olarak(*saldirgan, [&] { return d.koy() == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(gecici_klasor(), ozel);
    ASSERT_TRUE(ozel_klasor_hazirla(gecici_klasor()).tamam());
    struct stat st {};
    ASSERT_EQ(::stat(ozel.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Removes the link itself, not its target, and frees the name; the next case could not create
    // its entry otherwise.
    std::filesystem::remove(paylasilan);
  }
  EXPECT_TRUE(std::filesystem::is_empty(hedef));
  // symlink_status does not follow links, so anything at all created under the broken link's
  // target name would be noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "yok")));
  // Kendi klasörü kaldıkça o kullanılır.
  ASSERT_TRUE(ozel_klasor_hazirla(paylasilan).tamam());
  // The path is the same one that was passed over in the loop. What changed is the owner: a folder
  // belonging to this account makes the shared name usable again.
  EXPECT_EQ(gecici_klasor(), paylasilan);
}

// Hizmetin paylaşılan klasörü bu hesabındır, herkes girebilir, yalnız o yazabilir. Adını başka bir
// hesap almışsa (klasör, bağ, kırık bağ) onun koyduğu kenara alınır, klasör yeniden kurulur: bağın
// gösterdiği yere bir şey yazılmaz, bir hesap klasörü herkese kapatamaz. Bu hesabın kendi koyduğu bağ
// kenara alınmaz: kullanılmaz ve neden Türkçe söylenir.
TEST_F(VeriTest, PaylasilanKlasorBaskasininsaKenaraAlinir) {
  const auto saldirgan = test::baska_hesap();
  if (!saldirgan) GTEST_SKIP() << "kök ve nobody hesabı gerekir";
  const auto ortak = dizin.yol() / "ortak";
  std::filesystem::create_directories(ortak);
  ::chmod(ortak.c_str(), 01777);
  ::chmod(dizin.yol().c_str(), 0755);
  const auto k = ortak / "Kestrova";
  ASSERT_TRUE(paylasilan_klasor_hazirla(k).tamam());
  struct stat st {};
  ASSERT_EQ(::lstat(k.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, geteuid());
  std::filesystem::remove(k);
  const auto hedef = dizin.yol() / "hedef";
  std::filesystem::create_directories(hedef);
  // Collects what was moved aside by its name prefix. It scans the folder on each call, so the
  // count reflects the current case only if the previous one cleaned up.
  auto kenardakiler = [&] {
    std::vector<std::filesystem::path> v;
    for (const auto& g : std::filesystem::directory_iterator(ortak))
      if (g.path().filename().string().starts_with("Kestrova.yabanci-")) v.push_back(g.path());
    return v;
  };
  struct Durum {
    const char* ad;
    std::function<int()> koy;
  };
  // In the last row a failed open yields -1, and close(-1) also fails, so the single return value
  // covers both calls.
  const Durum durumlar[] = {
      {"başkasının klasörü", [&] { return ::mkdir(k.c_str(), 0777); }},
      {"bağ", [&] { return ::symlink(hedef.c_str(), k.c_str()); }},
      {"kırık bağ", [&] { return ::symlink((ortak / "yok").c_str(), k.c_str()); }},
      {"dosya", [&] { return ::close(::open(k.c_str(), O_CREAT | O_WRONLY, 0666)); }},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    ASSERT_EQ(test::baska_hesap_olarak(*saldirgan, [&] { return d.koy() == 0 ? 0 : 1; }), 0);
    auto r = paylasilan_klasor_hazirla(k);
    ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
    // lstat is essential: stat would follow a link left in place and report the target directory,
    // and the directory check would pass wrongly.
    ASSERT_EQ(::lstat(k.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const auto kenarda = kenardakiler();
    ASSERT_EQ(kenarda.size(), 1u);
    ASSERT_EQ(::lstat(kenarda[0].c_str(), &st), 0);
    // The entry still belongs to the other account, which shows that it was renamed as it stood
    // and not copied or created anew.
    EXPECT_EQ(st.st_uid, saldirgan->uid);
    // Both entries have to go: the next case needs the name k free and expects exactly one entry
    // set aside.
    std::filesystem::remove(kenarda[0]);
    std::filesystem::remove(k);
  }
  EXPECT_TRUE(std::filesystem::is_empty(hedef));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ortak / "yok")));
  // Bu hesabın kendi bağı: izlenmez, kenara alınmaz, klasör kullanılmaz.
  ASSERT_EQ(::symlink(hedef.c_str(), k.c_str()), 0);
  // The link is the same as in the second row above; only its owner differs. That alone turns a
  // successful replacement into an error that leaves the link where it is.
  auto r = paylasilan_klasor_hazirla(k);
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, fmt::format("{} bir klasör değil (bağ ya da dosya); kullanılmadı", k.string()));
  EXPECT_TRUE(kenardakiler().empty());
  EXPECT_TRUE(std::filesystem::is_empty(hedef));
}

TEST_F(VeriTest, NumaraDosyasi) {
  struct Durum {
    const char* icerik;
    std::optional<std::uint32_t> numara;
  };
  // Surrounding white space and one leading plus are accepted, while any other stray character
  // rejects the whole text, so "1 2" gives nothing and not 1. The limit is 32 bits: 4294967295 is
  // the largest value, and 4294967296 is rejected instead of wrapping to 0.
  const Durum durumlar[] = {
      {"123456789\n", 123456789u}, {"+123456789", 123456789u}, {"  42 \r\n", 42u}, {"-1", {}},
      {"12a4", {}},                {"", {}},                   {"+", {}},        {"4294967296", {}},
      {"4294967295", 4294967295u}, {"1 2", {}},
  };
  for (const auto& d : durumlar) {
    yaz(veri() / "numara.txt", d.icerik);
    EXPECT_EQ(numara_oku(), d.numara) << d.icerik;
  }
  std::filesystem::remove(veri() / "numara.txt");
  EXPECT_EQ(numara_oku(), std::nullopt);
  // Kipe göre dosya adları.
  dosya_kipini_ayarla(DosyaKipi::Oturum);
  EXPECT_EQ(numara_yolu().filename(), "numara-oturum.txt");
  EXPECT_EQ(kimlik_yolu().filename(), "kimlik-oturum.bin");
  dosya_kipini_ayarla(DosyaKipi::Hizli);
  EXPECT_EQ(numara_yolu().filename(), "numara-hizli.txt");
  EXPECT_EQ(kimlik_yolu().filename(), "kimlik-hizli.bin");
  // Checked while the mode is still Hizli, so these two names are shown not to take a mode suffix.
  EXPECT_EQ(takma_ad_yolu(), veri() / "takma-ad.txt");
  EXPECT_EQ(gorunen_ad_yolu(), veri() / "gorunen-ad.txt");
}

TEST_F(VeriTest, NumaraYazYalnizAsilKipte) {
  OrtamDegiskeni o{"KESTROVA_ORTAK", (dizin.yol() / "ortak" / "alt").string()};
  dosya_kipini_ayarla(DosyaKipi::Oturum);
  numara_yaz(111222333);
  // Even the folder must be absent: in this mode the call has to stop before it creates any
  // directory, not merely before it writes the file.
  EXPECT_FALSE(std::filesystem::exists(dizin.yol() / "ortak"));
  dosya_kipini_ayarla(DosyaKipi::Hizli);
  numara_yaz(111222333);
  EXPECT_FALSE(std::filesystem::exists(dizin.yol() / "ortak"));
  dosya_kipini_ayarla(DosyaKipi::Asil);
  numara_yaz(111222333);
  EXPECT_EQ(oku(dizin.yol() / "ortak" / "alt" / "numara.txt"), "111222333");
  // A shorter number follows a longer one on purpose. Overwriting without truncation would leave
  // "711222333" in the file.
  numara_yaz(7);
  EXPECT_EQ(oku(dizin.yol() / "ortak" / "alt" / "numara.txt"), "7");
}

// Ortak klasör sürecin umask'ından bağımsız olarak 0755 yaratılır: umask 000 ile başka bir hesap
// klasöre yazıp numara dosyasını değiştiremez; sıkı bir umask da onu okunamaz yapmaz.
TEST_F(VeriTest, OrtakKlasorunKipiUmasktanBagimsiz) {
  // These are the two extremes. Under 077 a plain mkdir with 0755 would end up as 0700, so the
  // mode has to be set regardless of the mask.
  for (const mode_t maske : {mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(maske);
    const auto kok = dizin.yol() / fmt::format("ortak-{:o}", maske);
    OrtamDegiskeni o{"KESTROVA_ORTAK", (kok / "alt").string()};
    // The mask belongs to the whole process, so it is changed only around the one call under test
    // and then restored.
    const mode_t eski = ::umask(maske);
    numara_yaz(42);
    ::umask(eski);
    // Both levels were missing before the call, so the intermediate folder needs the same mode as
    // the last one; otherwise other accounts could not pass through it.
    for (const auto& k : {kok, kok / "alt"}) {
      struct stat st {};
      ASSERT_EQ(::stat(k.c_str(), &st), 0) << k;
      EXPECT_EQ(st.st_mode & 07777, 0755u) << k;
    }
    EXPECT_EQ(oku(kok / "alt" / "numara.txt"), "42");
  }
}

TEST_F(VeriTest, KimlikYaratilirVeKorunur) {
  const auto yol = veri() / "kimlik.bin";
  auto k = kimlik_yukle(yol);
  ASSERT_TRUE(k.tamam()) << (k.tamam() ? "" : k.hata().zincir());
  auto ham = oku(yol);
  EXPECT_TRUE(ham.starts_with("KSK1"));
  auto tekrar = kimlik_yukle(yol);
  ASSERT_TRUE(tekrar.tamam());
  EXPECT_EQ(tekrar->tohum, k->tohum);
  EXPECT_EQ(tekrar->acik, k->acik);
  // numara_bul: numara dosyası yoksa kimlikten türetilir.
  EXPECT_EQ(numara_bul(), anahtardan_numara(k->acik));
  yaz(veri() / "numara.txt", "555666777");
  // The number file wins over the identity. The identity on disk has not changed, yet the result
  // moves from the derived number to 555666777.
  EXPECT_EQ(numara_bul(), 555666777u);
}

TEST_F(VeriTest, DuzKimlikKorumaliYenidenYazilir) {
  const auto yol = veri() / "kimlik.bin";
  std::string tohum(32, '\0');
  for (int i = 0; i < 32; ++i) tohum[static_cast<std::size_t>(i)] = static_cast<char>(i);
  // The file holds exactly the 32 seed bytes with no header. Loading accepts this form, keeps the
  // seed, and replaces the file with the protected form marked KSK1.
  yaz(yol, tohum);
  auto k = kimlik_yukle(yol);
  ASSERT_TRUE(k.tamam());
  EXPECT_EQ(std::string(k->tohum.begin(), k->tohum.end()), tohum);
  EXPECT_TRUE(oku(yol).starts_with("KSK1"));
  auto tekrar = korumali_dosya_oku(yol);
  ASSERT_TRUE(tekrar.has_value());
  EXPECT_FALSE(tekrar->duz);
  // RFC 8032 1. sınama vektörünün tohumu ve açık anahtarı; numarası kuralın verdiği değer.
  const std::string rfc_tohum =
      "\x9d\x61\xb1\x9d\xef\xfd\x5a\x60\xba\x84\x4a\xf4\x92\xec\x2c\xc4\x44\x49\xc5\x69\x7b\x32\x69\x19\x70\x3b\xac"
      "\x03\x1c\xae\x7f\x60";
  yaz(yol, rfc_tohum);
  auto rfc = kimlik_yukle(yol);
  ASSERT_TRUE(rfc.tamam());
  const std::uint8_t rfc_acik[32] = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                     0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                     0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
  EXPECT_TRUE(std::equal(rfc->acik.begin(), rfc->acik.end(), rfc_acik));
  // Numara: SHA-256("kestrova-numara:" ‖ açık anahtar) ilk 8 baytı, büyük sonlu, mod 900000000 + 100000000.
  std::string girdi = "kestrova-numara:";
  girdi.append(reinterpret_cast<const char*>(rfc_acik), 32);
  unsigned char ozet[32];
  crypto_hash_sha256(ozet, reinterpret_cast<const unsigned char*>(girdi.data()), girdi.size());
  std::uint64_t ilk = 0;
  for (int i = 0; i < 8; ++i) ilk = (ilk << 8) | ozet[i];
  // The loop shifts the first digest byte into the highest position. The remainder lies between 0
  // and 899999999, so the number lies between 100000000 and 999999999 and has nine digits for any
  // key.
  EXPECT_EQ(anahtardan_numara(rfc->acik), ilk % 900000000u + 100000000u);
}

TEST_F(VeriTest, YanlisBoyluKimlikYedeklenipDegistirilir) {
  const auto yol = veri() / "kimlik.bin";
  // One byte short of a seed and without the KSK1 mark, so the content is neither accepted form.
  // It is replaced, but only after the old bytes are kept in a .bozuk file beside it.
  yaz(yol, std::string(31, 'x'));
  auto k = kimlik_yukle(yol);
  ASSERT_TRUE(k.tamam());
  EXPECT_TRUE(oku(yol).starts_with("KSK1"));
  int yedek = 0;
  for (const auto& g : std::filesystem::directory_iterator(veri())) {
    const auto ad = g.path().filename().string();
    if (ad.starts_with("kimlik.bin.") && ad.ends_with(".bozuk")) {
      ++yedek;
      EXPECT_EQ(oku(g.path()), std::string(31, 'x'));
    }
  }
  EXPECT_EQ(yedek, 1);
}

TEST_F(VeriTest, AcilamayanKimlikAsalaUzerineYazilmaz) {
  const auto yol = veri() / "kimlik.bin";
  // Başka bir hesap için korunmuş bir dosya: başka bir ev klasörüyle yazılır.
  {
    // Protection depends on HOME, so a file written in this scope cannot be opened after it. The
    // payload has the right length for a seed, which leaves the protection as the only cause of
    // failure.
    OrtamDegiskeni baska{"HOME", (dizin.yol() / "baska-ev").string()};
    ASSERT_TRUE(korumali_dosya_yaz(yol, Baytlar(32, 7)).tamam());
  }
  const std::string once = oku(yol);
  auto k = kimlik_yukle(yol);
  ASSERT_FALSE(k.tamam());
  EXPECT_NE(k.hata().mesaj.find("yeni kimlik üretilmedi"), std::string::npos);
  EXPECT_EQ(oku(yol), once);
  // With neither a number file nor a readable identity there is no number; one derived from a
  // fresh identity would silently change who this machine is.
  EXPECT_EQ(numara_bul(), std::nullopt);
}

TEST_F(VeriTest, AyniAndaYaratanlarAyniKimligiGorur) {
  const auto yol = veri() / "kimlik.bin";
  constexpr int N = 6;
  // Sized before the threads start, and each thread writes only its own slot, so no lock is
  // needed.
  std::vector<std::array<std::uint8_t, 32>> acik(N);
  std::vector<std::thread> isler;
  for (int i = 0; i < N; ++i) {
    isler.emplace_back([&, i] {
      auto k = kimlik_yukle(yol);
      if (k) acik[static_cast<std::size_t>(i)] = k->acik;
    });
  }
  for (auto& t : isler) t.join();
  for (int i = 1; i < N; ++i) EXPECT_EQ(acik[static_cast<std::size_t>(i)], acik[0]);
  auto son = kimlik_yukle(yol);
  ASSERT_TRUE(son.tamam());
  // Failed loads leave zeros in the slots, and six failures would still compare equal. Requiring a
  // successful load with the same key rules that out.
  EXPECT_EQ(son->acik, acik[0]);
}

TEST_F(VeriTest, KaliciSifre) {
  EXPECT_EQ(kalici_sifre_yolu(), veri() / "kalici-sifre.bin");
  EXPECT_EQ(kalici_sifreyi_oku(), std::nullopt);
  // Yoksa silmek de başarılı.
  EXPECT_TRUE(kalici_sifreyi_yaz(std::nullopt).tamam());
  // 8 karakter, 8 bayttan uzun: kabul; 7 karakter: ret ve eskisi yerinde.
  ASSERT_TRUE(kalici_sifreyi_yaz(std::string("şifreğüç")).tamam());
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("şifreğüç"));
  // Seven characters but fourteen bytes in UTF-8: a check that counted bytes would let it through.
  auto kisa = kalici_sifreyi_yaz(std::string("ğğğğğğğ"));
  ASSERT_FALSE(kisa.tamam());
  EXPECT_EQ(kisa.hata().mesaj, "Kalıcı şifre en az 8 karakter olmalı");
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("şifreğüç"));
  // Çıplak kap: ön ek yok, dosyada düz şifre yok, yalnız sahibine açık.
  const std::string ham = oku(kalici_sifre_yolu());
  EXPECT_FALSE(ham.starts_with("KSK1"));
  EXPECT_EQ(ham.find("şifre"), std::string::npos);
  auto kap = dosya_oku(kalici_sifre_yolu());
  ASSERT_TRUE(kap.tamam());
  const std::string beklenen = "şifreğüç";
  // The file is the protected container from its first byte, so it can be decoded directly. The
  // empty fallback turns a failed decode into a mismatch instead of an access to a missing value.
  EXPECT_EQ(korumayi_coz(*kap).deger_yoksa(Baytlar{}), Baytlar(beklenen.begin(), beklenen.end()));
  struct stat st {};
  ASSERT_EQ(::stat(kalici_sifre_yolu().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Başka hesabın kabı ya da bozuk dosya: yok.
  {
    OrtamDegiskeni baska{"HOME", (dizin.yol() / "baska-ev").string()};
    EXPECT_EQ(kalici_sifreyi_oku(), std::nullopt);
  }
  yaz(kalici_sifre_yolu(), "düz metin");
  // Plain text is not adopted as a password, unlike the plain 32-byte seed that identity loading
  // converts.
  EXPECT_EQ(kalici_sifreyi_oku(), std::nullopt);
  ASSERT_TRUE(kalici_sifreyi_yaz(std::nullopt).tamam());
  EXPECT_FALSE(std::filesystem::exists(kalici_sifre_yolu()));
}

// Yönetici olarak yeniden çalışan süreç (sudo/pkexec) isteyen kullanıcının kimliğini açar.
TEST_F(VeriTest, YukseltilmisSurecKullanicininKimliginiAcar) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı";
  const auto yol = kullanici.ev() / "kimlik.bin";
  std::array<std::uint8_t, 32> acik{};
  // The user's own process creates the identity, so the file is protected for that account. Only
  // an exit code comes back; the public key is read later in this process.
  ASSERT_EQ(test::kullanici_olarak_surecte(kullanici,
                                           [&] {
                                             auto k = kimlik_yukle(yol);
                                             return k ? 0 : 1;
                                           }),
            0);
  // Kök kendi adına açamaz ve dosyaya dokunmaz.
  const std::string once = oku(yol);
  EXPECT_FALSE(kimlik_yukle(yol).tamam());
  EXPECT_EQ(oku(yol), once);
  OrtamDegiskeni pk{"PKEXEC_UID", std::to_string(kullanici.uid())};
  auto k = kimlik_yukle(yol);
  ASSERT_TRUE(k.tamam()) << (k.tamam() ? "" : k.hata().mesaj);
  acik = k->acik;
  EXPECT_EQ(oku(yol), once);
  // Removed so that the next load can succeed only through SUDO_UID; both routes must give the
  // same key.
  OrtamDegiskeni pk2{"PKEXEC_UID", std::nullopt};
  OrtamDegiskeni su{"SUDO_UID", std::to_string(kullanici.uid())};
  auto k2 = kimlik_yukle(yol);
  ASSERT_TRUE(k2.tamam());
  EXPECT_EQ(k2->acik, acik);
}

TEST_F(VeriTest, GorunenAdVeBilgisayarAdi) {
  OrtamDegiskeni c{"COMPUTERNAME", "MASA-1"};
  EXPECT_EQ(gorunen_ad_bul(), "MASA-1");
  std::string uzun;
  for (int i = 0; i < 100; ++i) uzun += "ğ";
  yaz(gorunen_ad_yolu(), "  " + uzun + "\n");
  std::string ilk60;
  for (int i = 0; i < 60; ++i) ilk60 += "ğ";
  // The limit counts characters, not bytes: 100 letters of two bytes each are cut to 60 letters,
  // which is 120 bytes. White space is trimmed before the cut, or the two leading spaces would use
  // up part of it.
  EXPECT_EQ(gorunen_ad_bul(), ilk60);
  yaz(gorunen_ad_yolu(), "   \n");
  // A file with only white space counts as no name, so the computer name is used.
  EXPECT_EQ(gorunen_ad_bul(), "MASA-1");
  yaz(gorunen_ad_yolu(), " Ayşe'nin bilgisayarı ");
  EXPECT_EQ(gorunen_ad_bul(), "Ayşe'nin bilgisayarı");
  {
    OrtamDegiskeni bos{"COMPUTERNAME", ""};
    EXPECT_EQ(bilgisayar_adi(), "");
  }
  {
    OrtamDegiskeni yok{"COMPUTERNAME", std::nullopt};
    OrtamDegiskeni h{"HOSTNAME", "konak"};
    EXPECT_EQ(bilgisayar_adi(), "konak");
    OrtamDegiskeni hy{"HOSTNAME", std::nullopt};
    // With both variables gone the name depends on the machine, so only its form is checked: not
    // empty and without a domain part.
    EXPECT_FALSE(bilgisayar_adi().empty());
    EXPECT_EQ(bilgisayar_adi().find('.'), std::string::npos);
  }
}

TEST_F(VeriTest, SunucuAdresi) {
  OrtamDegiskeni e{"KESTROVA_SUNUCU", std::nullopt};
  using S = std::vector<std::string>;
  // --sunucu-yok wins even when it comes after a given address.
  EXPECT_EQ(sunucu_adresi_bul(S{"--sunucu", "a", "--sunucu-yok"}), std::nullopt);
  EXPECT_EQ(sunucu_adresi_bul(S{"host", "--sunucu", "a:1", "--sunucu", "b"}), std::optional<std::string>("a:1"));
  // An explicit empty address is a present value, distinct from std::nullopt, and is not replaced
  // by the built-in one.
  EXPECT_EQ(sunucu_adresi_bul(S{"--sunucu", ""}), std::optional<std::string>(""));
  EXPECT_EQ(sunucu_adresi_bul(S{"--sunucu"}), std::optional<std::string>(std::string(YERLESIK_SUNUCU)));
  OrtamDegiskeni e2{"KESTROVA_SUNUCU", "ortam.example:9"};
  // A flag without a value takes the environment variable first and the built-in address only when
  // the variable is absent.
  EXPECT_EQ(sunucu_adresi_bul(S{"--sunucu"}), std::optional<std::string>("ortam.example:9"));
  EXPECT_EQ(sunucu_adresi_bul(S{}), std::optional<std::string>("ortam.example:9"));
  OrtamDegiskeni e3{"KESTROVA_SUNUCU", ""};
  EXPECT_EQ(sunucu_adresi_bul(S{}), std::optional<std::string>(""));
}

TEST_F(VeriTest, IlkeDosyasiYalnizYoneticininse) {
  const auto klasor = dizin.yol() / "ortak";
  OrtamDegiskeni o{"KESTROVA_ORTAK", klasor.string()};
  std::filesystem::create_directories(klasor);
  ::chmod(klasor.c_str(), 0755);
  EXPECT_EQ(mdm_metni_oku(), std::nullopt);
  yaz(klasor / "mdm.json", "{\"firmaId\":\"f\"}");
  ::chmod((klasor / "mdm.json").c_str(), 0644);
  // Ownership by root can only be produced when running as root, so the remaining checks are
  // skipped for other accounts.
  if (geteuid() != 0) GTEST_SKIP() << "kök olmadan denetlenemez";
  EXPECT_EQ(mdm_metni_oku(), std::optional<std::string>("{\"firmaId\":\"f\"}"));
  ::chmod((klasor / "mdm.json").c_str(), 0666);
  EXPECT_EQ(mdm_metni_oku(), std::nullopt);
  ::chmod((klasor / "mdm.json").c_str(), 0644);
  ::chmod(klasor.c_str(), 0777);
  // The file's own mode is fine again here. A folder that anyone can write to is enough to reject
  // it, since others could swap the file; with the sticky bit, set next, they cannot rename or
  // delete it, and it is accepted.
  EXPECT_EQ(mdm_metni_oku(), std::nullopt);
  ::chmod(klasor.c_str(), 01777);
  EXPECT_EQ(mdm_metni_oku(), std::optional<std::string>("{\"firmaId\":\"f\"}"));
  ::chmod(klasor.c_str(), 0755);
  test::GeciciKullanici kullanici(dizin.yol());
  // Returns without a skip because the mode checks above have already run and should count as a
  // pass.
  if (!kullanici.hazir()) return;
  ASSERT_EQ(::chown((klasor / "mdm.json").c_str(), kullanici.uid(), kullanici.gid()), 0);
  EXPECT_EQ(mdm_metni_oku(), std::nullopt);
}

TEST(HizliOzet, SipHash) {
  // Genel SipHash, c=2 d=4 ile libsodium'un SipHash-2-4'üne eşit olmalı.
  unsigned char anahtar[16];
  for (int i = 0; i < 16; ++i) anahtar[i] = static_cast<unsigned char>(i);
  std::uint64_t k0 = 0, k1 = 0;
  // Builds both halves as little-endian words by starting from the last byte: anahtar[0] ends up
  // lowest, so k0 is 0x0706050403020100.
  for (int i = 7; i >= 0; --i) {
    k0 = (k0 << 8) | anahtar[i];
    k1 = (k1 << 8) | anahtar[8 + i];
  }
  std::vector<std::uint8_t> veri;
  // The input grows by one byte per round after the check, so n is also its length. Lengths 0 to
  // 69 cover each possible remainder after the 8-byte blocks, several times over.
  for (int n = 0; n < 70; ++n) {
    unsigned char beklenen[8];
    crypto_shorthash_siphash24(beklenen, veri.data(), veri.size(), anahtar);
    std::uint64_t b = 0;
    for (int i = 7; i >= 0; --i) b = (b << 8) | beklenen[i];
    EXPECT_EQ(siphash(2, 4, k0, k1, veri), b) << n;
    veri.push_back(static_cast<std::uint8_t>(n * 7 + 1));
  }
}

TEST(HizliOzet, BeslenenAkis) {
  // Appends eight bytes, lowest first: 640 is 0x280 and becomes 80 02 followed by six zero bytes.
  auto le = [](std::vector<std::uint8_t>& v, std::uint64_t x) {
    for (int k = 0; k < 8; ++k) v.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
  };
  // Boş blok: yalnız üç tamsayı.
  std::vector<std::uint8_t> akis;
  le(akis, 640);
  le(akis, 480);
  le(akis, 0);
  EXPECT_EQ(hizli_ozet(640, 480, {}), siphash(1, 3, 0, 0, akis));
  // 5000 bayt: 0 ve 4099. baytlar, sonra son 4096 bayt tersten.
  std::vector<std::uint8_t> blok(5000);
  for (std::size_t i = 0; i < blok.size(); ++i) blok[i] = static_cast<std::uint8_t>(i * 31 + 7);
  akis.clear();
  le(akis, 1);
  le(akis, 2);
  le(akis, 5000);
  akis.push_back(blok[0]);
  akis.push_back(blok[4099]);
  // Runs from index 4999 down to 904. Byte 4099 therefore enters the stream twice, once from the
  // line above and once here.
  for (std::size_t k = 0; k < 4096; ++k) akis.push_back(blok[4999 - k]);
  EXPECT_EQ(hizli_ozet(1, 2, blok), siphash(1, 3, 0, 0, akis));
  // Örneklenmeyen bir baytın değişmesi özeti değiştirmez; örneklenenin değişmesi değiştirir.
  auto degisik = blok;
  // Index 1 is neither 0 nor 4099 and lies below 904, where the tail begins, so the digest never
  // sees it. Equal digests thus do not prove equal blocks.
  degisik[1] ^= 1;
  EXPECT_EQ(hizli_ozet(1, 2, degisik), hizli_ozet(1, 2, blok));
  degisik = blok;
  degisik[4099] ^= 1;
  EXPECT_NE(hizli_ozet(1, 2, degisik), hizli_ozet(1, 2, blok));
  // Swapping the two leading numbers changes the digest although the block is the same, so their
  // order is part of the input.
  EXPECT_NE(hizli_ozet(2, 1, blok), hizli_ozet(1, 2, blok));
}

}  // namespace
}  // namespace kestrova

/*
 * Exercises a settings store that keeps the values of two roots in text files, together with the
 * login autostart entry that stands beside it. The fixture points the environment variables for
 * both roots into a fresh temporary directory, so a test body starts from an empty store and needs
 * no cleanup of its own. Bodies write through the value functions and read back through them, or
 * append raw lines to the backing file to imitate damage. The autostart test also moves HOME,
 * because the entry lives under the user's configuration directory, and the last test checks the
 * quoting of the program path alone.
 */
#include "kestrova/kayitlar/kayit_defteri.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <fmt/core.h>

#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/masaustu_girdisi_linux.hpp"
#include "kestrova/kayitlar/otomatik_baslatma_platform.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::OrtamDegiskeni;

class KayitTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two variables below build their values from dizin.yol(), and
  // members are constructed in declaration order. Destruction runs in reverse, so the variables go
  // before the directory does.
  test::GeciciDizin dizin;
  OrtamDegiskeni yerel{"LOCALAPPDATA", (dizin.yol() / "yerel").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin.yol() / "makine").string()};
};

constexpr auto K = KayitKoku::GecerliKullanici;
constexpr auto M = KayitKoku::YerelMakine;

// Elle bozulmuş bir depo: 32 bite sığmayan, işaretli ya da sonunda fazlası olan bir sayı başka bir
// sayı olarak okunmaz (yok sayılır); düzgün satırlar okunur.
TEST_F(KayitTest, BozukSayilarOkunmaz) {
  (void)anahtar_ac(M, "A");
  // Append mode keeps what anahtar_ac has already put in the file. The stream is a temporary, so
  // it is flushed and closed at the end of this statement, before the first read. A row is key,
  // name, type and value separated by tabs; 4294967295 is the largest 32-bit value and 4294967296
  // is one past it.
  std::ofstream(kayit_dosyasi(M), std::ios::app) << "A\tiyi\tdword\t4294967295\n"
                                                  << "A\ttasan\tdword\t4294967296\n"
                                                  << "A\teksi\tdword\t-1\n"
                                                  << "A\tfazla\tdword\t12x\n"
                                                  << "A\tbosluk\tdword\t 7\n"
                                                  << "A\tbos\tdword\t\n";
  EXPECT_EQ(deger_oku(M, "A", std::string("iyi")), std::optional<KayitDegeri>(std::uint32_t{4294967295u}));
  // A lenient parser would turn these rows into plausible numbers: 4294967296 wraps to 0, -1
  // becomes 4294967295 and 12x becomes 12. The expected nullopt is the same answer a missing value
  // gives.
  for (const char* ad : {"tasan", "eksi", "fazla", "bosluk", "bos"}) EXPECT_EQ(deger_oku(M, "A", std::string(ad)), std::nullopt) << ad;
}

TEST_F(KayitTest, DegerlerYazilirOkunurSilinir) {
  const std::string a = "Software\\Classes\\kestrova";
  EXPECT_FALSE(deger_var_mi(K, a, "URL Protocol"));
  // An empty string is a stored value, so existence and emptiness have to be told apart.
  ASSERT_TRUE(metin_degeri_yaz(K, a, "URL Protocol", "").tamam());
  EXPECT_TRUE(deger_var_mi(K, a, "URL Protocol"));
  EXPECT_EQ(deger_oku(K, a, std::string("URL Protocol")), std::optional<KayitDegeri>(std::string()));
  // With nullopt as the name, the unnamed value of the key is written. Tab, newline and backslash
  // would break a tab-separated line if stored raw, so the text has to come back unchanged.
  ASSERT_TRUE(metin_degeri_yaz(K, a, std::nullopt, "URL:Kestrova\tsekme\nsatır\\").tamam());
  EXPECT_EQ(deger_oku(K, a, std::nullopt), std::optional<KayitDegeri>(std::string("URL:Kestrova\tsekme\nsatır\\")));
  ASSERT_TRUE(dword_yaz(M, "SOFTWARE\\Policies", "SoftwareSASGeneration", 3).tamam());
  EXPECT_EQ(deger_oku(M, "software\\policies", std::string("softwaresasgeneration")),
            std::optional<KayitDegeri>(std::uint32_t{3}));
  // Kökler birbirinden ayrıdır.
  EXPECT_FALSE(deger_var_mi(K, "SOFTWARE\\Policies", "SoftwareSASGeneration"));
  // Büyük/küçük harf ayırmadan.
  EXPECT_TRUE(deger_var_mi(K, "software\\CLASSES\\Kestrova", "url protocol"));
  ASSERT_TRUE(deger_sil(K, a, "url PROTOCOL").tamam());
  EXPECT_FALSE(deger_var_mi(K, a, "URL Protocol"));
  // Deleting a value that is already gone reports failure, unlike switching autostart off twice,
  // which succeeds.
  EXPECT_FALSE(deger_sil(K, a, "URL Protocol").tamam());
  auto acik = anahtar_ac(K, "Software\\Bos");
  ASSERT_TRUE(acik.tamam());
  EXPECT_EQ(acik->alt_anahtar, "Software\\Bos");
  EXPECT_TRUE(std::filesystem::exists(kayit_dosyasi(K)));
  EXPECT_EQ(kayit_dosyasi(M), dizin.yol() / "makine" / "Kestrova" / "kayit-defteri.txt");
}

TEST_F(KayitTest, AyniAndaYazanlarinHepsiKalir) {
  std::vector<std::thread> isler;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop variable changes while the threads run.
    // Names cannot collide: thread 3 writes d30 to d34 and thread 4 starts at d40.
    isler.emplace_back([i] {
      for (int j = 0; j < 5; ++j)
        (void)dword_yaz(K, "Yarisma", fmt::format("d{}", i * 10 + j), static_cast<std::uint32_t>(i * 10 + j));
    });
  }
  // Reading starts after the last writer has finished. A writer that saved a stale copy of the
  // file would drop another thread's rows, and one of the 40 lookups below would then fail.
  for (auto& t : isler) t.join();
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(deger_oku(K, "Yarisma", fmt::format("d{}", i * 10 + j)),
                std::optional<KayitDegeri>(static_cast<std::uint32_t>(i * 10 + j)));
}

// Kendiliğinden başlatma masaüstünün oturum açılınca okuduğu XDG autostart girdisidir
// ($XDG_CONFIG_HOME/autostart, öntanımlı ~/.config/autostart): açmak onu çalışan programın tırnaklı
// yolu ve --arka ile yazar, kapatmak siler. Eski sürümün kimsenin okumadığı Run değeri de gider.
TEST_F(KayitTest, OtomatikBaslatmaOturumGirdisidir) {
  const auto ev = dizin.yol() / "ev";
  OrtamDegiskeni home{"HOME", ev.string()};
  OrtamDegiskeni xdg{"XDG_CONFIG_HOME", std::nullopt};
  // Plants the old Run value first, so the next check shows that it does not count as autostart
  // being on, and a later one that switching on removes it.
  ASSERT_TRUE(metin_degeri_yaz(K, OTOMATIK_BASLATMA_ANAHTARI, std::string("Kestrova"), "\"/eski\" --arka").tamam());
  EXPECT_FALSE(otomatik_baslatma_acik_mi());
  const auto girdi = ev / ".config" / "autostart" / "kestrova.desktop";
  EXPECT_EQ(platform::otomatik_baslatma_girdisi_yolu(), girdi);
  ASSERT_TRUE(otomatik_baslatmayi_ayarla(true).tamam());
  EXPECT_TRUE(otomatik_baslatma_acik_mi());
  auto program = calisan_program_yolu();
  ASSERT_TRUE(program.tamam());
  const auto metin = metin_dosyasi_oku(girdi);
  ASSERT_TRUE(metin.tamam());
  EXPECT_EQ(*metin, fmt::format("[Desktop Entry]\nType=Application\nName=Kestrova\nComment=Oturum açınca Kestrova "
                                "küçültülmüş başlar ve bağlantı kabul eder.\nExec=\"{}\" --arka\nTerminal=false\n",
                                program->string()));
  EXPECT_FALSE(deger_var_mi(K, OTOMATIK_BASLATMA_ANAHTARI, "Kestrova"));
  // Masaüstünün ayarlarından kapatılmış girdi (Hidden=true) açık sayılmaz.
  ASSERT_TRUE(dosya_atomik_yaz(girdi, *metin + "Hidden=true\n").tamam());
  EXPECT_FALSE(otomatik_baslatma_acik_mi());
  // Switching on over an entry marked hidden has to rewrite it; finding the file present is not
  // enough.
  ASSERT_TRUE(otomatik_baslatmayi_ayarla(true).tamam());
  EXPECT_TRUE(otomatik_baslatma_acik_mi());
  ASSERT_TRUE(otomatik_baslatmayi_ayarla(false).tamam());
  EXPECT_FALSE(otomatik_baslatma_acik_mi());
  EXPECT_FALSE(std::filesystem::exists(girdi));
  // Kapalıyken kapatmak da başarıdır.
  EXPECT_TRUE(otomatik_baslatmayi_ayarla(false).tamam());
  // XDG_CONFIG_HOME verilmişse girdi oradadır.
  OrtamDegiskeni xdg2{"XDG_CONFIG_HOME", (dizin.yol() / "yapilandirma").string()};
  ASSERT_TRUE(otomatik_baslatmayi_ayarla(true).tamam());
  EXPECT_TRUE(std::filesystem::exists(dizin.yol() / "yapilandirma" / "autostart" / "kestrova.desktop"));
  EXPECT_FALSE(std::filesystem::exists(girdi));
}

// Exec değerindeki argüman masaüstü girdisinin kurallarıyla: tırnak içinde ", `, $, \ kaçışlı, %
// iki kez; sonra dosyanın metin kaçışı (\ iki kez).
TEST(MasaustuGirdisi, ExecArgumani) {
  // Two layers of escaping add up. One backslash in the path becomes two inside the quotes and
  // four in the file, which this C++ literal spells as eight. A quote gets one backslash from the
  // first layer, doubled by the second. A newline is touched by the second layer alone and ends as
  // a single backslash and n.
  const std::pair<std::string_view, std::string_view> durumlar[] = {
      {"/opt/Kestrova/kestrova", "\"/opt/Kestrova/kestrova\""},
      {"/home/ali/Uzak Masaüstü/kestrova", "\"/home/ali/Uzak Masaüstü/kestrova\""},
      {"/tmp/a\"b`c$d", "\"/tmp/a\\\\\"b\\\\`c\\\\$d\""},
      {"/tmp/ters\\bolu", "\"/tmp/ters\\\\\\\\bolu\""},
      {"/tmp/%100", "\"/tmp/%%100\""},
      {"/tmp/satir\nsonu", "\"/tmp/satir\\nsonu\""},
  };
  for (const auto& [yol, beklenen] : durumlar) EXPECT_EQ(platform::exec_argumani(yol), beklenen) << yol;
}

}  // namespace
}  // namespace kestrova

// Uzak Masaüstü, SSH ve görüntüleyici açıcıları, sınamanın kurduğu PATH'teki kaydedici
// betiklerle: başlatılan programın argümanları ve bağlantı dosyasının baytları; satır sonu, seçenek
// ya da boşluk taşıyan adreslerin reddi; dosyanın izinleri ve hedefteki bir bağın izlenmemesi.
#include "kestrova/arayuz/baslaticilar.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

// Runs the launchers rdp_ac, ssh_ac and goruntuleyici_ac without starting real programs. The
// fixture points PATH at a temporary bin folder, where a test installs shell scripts under the
// names of the expected programs. A launched script writes its arguments, and the content of an
// argument that is a file, back into the temporary folder. A test therefore installs the script
// first, then calls the launcher, then waits in argumanlar, and after that reads the copied file.
// The rejection tests check the returned error and that no script left a record.
class Baslaticilar : public ::testing::Test {
 protected:
  // Both variables are built from dizin_, so dizin_ has to be constructed before them. The
  // initializer list does not decide that, the declaration order at the end of the class does.
  Baslaticilar()
      : yol_("PATH", (dizin_ / "bin").string()), calisma_("XDG_RUNTIME_DIR", (dizin_ / "calisma").string()) {
    std::filesystem::create_directories(dizin_ / "bin");
    std::filesystem::create_directories(dizin_ / "calisma");
    ::chmod((dizin_ / "calisma").c_str(), 0700);
  }
  // Argümanlarını (satır başına bir) ve ilk argümanın içeriğini (varsa) kaydeden betik.
  void kaydedici(const std::string& ad) {
    const auto yol = dizin_ / "bin" / ad;
    // The script moves the argument list to its final name as its last step, so once the .arg file
    // exists the list and the file copy are both complete. cat and mv are called by full path
    // because PATH holds just the test's bin folder. Each argument that is a regular file
    // overwrites the copy, so with several files the last one remains; with none, no copy is made.
    // The temporary stream closes at the end of this statement, before the script can be run.
    std::ofstream(yol) << "#!/bin/sh\n"
                       << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dizin_ / (ad + ".arg.gecici")).string()
                       << "'\n"
                       << "for a in \"$@\"; do [ -f \"$a\" ] && /bin/cat \"$a\" > '" << (dizin_ / (ad + ".dosya")).string()
                       << "'; done\n"
                       << "/bin/mv '" << (dizin_ / (ad + ".arg.gecici")).string() << "' '" << (dizin_ / (ad + ".arg")).string()
                       << "'\n";
    std::filesystem::permissions(yol, std::filesystem::perms::owner_all);
  }
  // Kaydedicinin yazdığı argümanlar (betik bitene dek beklenir).
  std::vector<std::string> argumanlar(const std::string& ad) {
    const auto yol = dizin_ / (ad + ".arg");
    // A timeout is recorded as a failure but does not stop the test. The stream below then fails
    // to open and the result is an empty list. An argument that itself contains a line break would
    // come back as two entries.
    EXPECT_TRUE(kestrova::test::bekle([&] { return std::filesystem::exists(yol); }, 20s)) << ad;
    std::vector<std::string> a;
    std::ifstream g(yol);
    for (std::string s; std::getline(g, s);) a.push_back(s);
    return a;
  }
  // Call it after argumanlar for the same name, since that wait is what guarantees a finished
  // copy. A missing copy gives an empty string, which then differs from the expected bytes.
  std::string kaydedilen_dosya(const std::string& ad) {
    auto b = dosya_oku(dizin_ / (ad + ".dosya"));
    return b ? std::string(b->begin(), b->end()) : std::string();
  }
  // Keep dizin_ above yol_ and calisma_: members are constructed in this order and destroyed in
  // reverse, so the folder object outlives the variables that point into it.
  kestrova::test::VeriOrtami veri_;
  kestrova::test::GeciciDizin dizin_;
  kestrova::test::OrtamDegiskeni yol_, calisma_;
};

TEST_F(Baslaticilar, UzakMasaustuDosyasiVeArgumanlari) {
  // Both clients are installed, so finding the record under xfreerdp also proves that it is
  // preferred to remmina.
  kaydedici("xfreerdp");
  kaydedici("remmina");
  ASSERT_TRUE(rdp_ac("10.0.0.5", 3391, std::string("ayse")).tamam());
  const auto dosya = gecici_klasor() / "kestrova-10.0.0.5.rdp";
  EXPECT_EQ(argumanlar("xfreerdp"), std::vector<std::string>{dosya.string()});
  // Port 3391 is not the default, so it is joined to the address. The user name adds a fifth line
  // after the four fixed ones, and every line, the last included, ends in CRLF.
  const std::string beklenen =
      "full address:s:10.0.0.5:3391\r\nprompt for credentials:i:1\r\nscreen mode id:i:1\r\nsmart sizing:i:1\r\n"
      "username:s:ayse\r\n";
  EXPECT_EQ(kaydedilen_dosya("xfreerdp"), beklenen);
  // Kullanıcıya özel klasör, yalnız sahibinin okuyabildiği dosya.
  struct stat st {};
  ASSERT_EQ(::stat(dosya.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(gecici_klasor().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Kayıt deposuna küçültüldüğünde bildirimi bastıran değer.
  const auto d = deger_oku(KayitKoku::GecerliKullanici, "Software\\Microsoft\\Terminal Server Client",
                           "RemoteDesktop_SuppressWhenMinimized");
  ASSERT_TRUE(d);
  EXPECT_EQ(std::get<std::uint32_t>(*d), 2u);
}

TEST_F(Baslaticilar, UzakMasaustuDosyaninBicimi) {
  // satir is the expected number of lines. The default port 3389 is left out of the address just
  // like a missing port, while 3390 is appended. An empty user name counts as none, so the count
  // stays at 4 instead of 5. An address that already holds a backslash and a colon passes through
  // unchanged.
  const struct {
    const char* adres;
    std::optional<std::uint16_t> port;
    std::optional<std::string> kullanici;
    const char* ilk_satir;
    std::size_t satir;
  } tablo[] = {{"10.0.0.5", 3389, std::nullopt, "full address:s:10.0.0.5", 4},
               {"10.0.0.5", std::nullopt, std::string(""), "full address:s:10.0.0.5", 4},
               {"10.0.0.5", 3390, std::string("u"), "full address:s:10.0.0.5:3390", 5},
               {"sunucu\\paylasim:1", std::nullopt, std::nullopt, "full address:s:sunucu\\paylasim:1", 4}};
  for (const auto& d : tablo) {
    const std::string m = rdp_icerigi(d.adres, d.port, d.kullanici);
    EXPECT_TRUE(m.starts_with(std::string(d.ilk_satir) + "\r\n")) << m;
    std::size_t crlf = 0;
    // Stepping by 2 moves past the pair just found; the loop ends when find returns npos.
    for (std::size_t i = 0; (i = m.find("\r\n", i)) != std::string::npos; i += 2) ++crlf;
    EXPECT_EQ(crlf, d.satir) << d.adres;
    // The first line feed must directly follow a carriage return, so a bare line feed at the start
    // of the content would be noticed here.
    EXPECT_EQ(m.find('\n'), m.find("\r\n") + 1);
  }
  EXPECT_EQ(rdp_dosya_adi("10.0.0.5"), "kestrova-10.0.0.5.rdp");
  // The colon, the backslash and the ş each become one underscore. The ş takes two bytes in UTF-8,
  // so replacement goes by character and not by byte.
  EXPECT_EQ(rdp_dosya_adi("a:b\\cş"), "kestrova-a_b_c_.rdp");
}

TEST_F(Baslaticilar, UzakMasaustuRemminaVeBulunamayan) {
  // Without xfreerdp on PATH the launcher falls back to remmina, which gets the file after a "-c"
  // argument.
  kaydedici("remmina");
  ASSERT_TRUE(rdp_ac("pc.lan", std::nullopt, std::nullopt).tamam());
  EXPECT_EQ(argumanlar("remmina"),
            (std::vector<std::string>{"-c", (gecici_klasor() / "kestrova-pc.lan.rdp").string()}));
  // Now neither client can be found, so the next call has to fail at the launch step, after the
  // file has been prepared.
  std::filesystem::remove(dizin_ / "bin" / "remmina");
  const Bos r = rdp_ac("pc2.lan", std::nullopt, std::nullopt);
  ASSERT_FALSE(r.tamam());
  EXPECT_TRUE(r.hata().mesaj.starts_with("Uzak Masaüstü açılamadı: ")) << r.hata().mesaj;
  // Dosya yine yazılmıştır.
  EXPECT_TRUE(std::filesystem::exists(gecici_klasor() / "kestrova-pc2.lan.rdp"));
}

TEST_F(Baslaticilar, UzakMasaustuSatirEkleyenAdresReddedilir) {
  kaydedici("xfreerdp");
  // A line break in the address or the user name would add a setting of its own to the file. The
  // other rows cover DEL, the Unicode line separator U+2028 (e2 80 a8) and an embedded NUL. The
  // NUL row gives its length, 8 + 1 + 1 = 10, because construction from a plain literal would stop
  // at the NUL.
  const struct {
    std::string adres;
    std::optional<std::string> kullanici;
  } tablo[] = {{"10.0.0.5\r\nusername:s:kotu", std::nullopt},
               {"10.0.0.5", std::string("u\nalternate shell:s:cmd")},
               {"10.0.0.5\x7f", std::nullopt},
               {"10.0.0.5\xe2\x80\xa8x", std::nullopt},
               {std::string("10.0.0.5\0x", 10), std::nullopt}};
  for (const auto& d : tablo) {
    const Bos r = rdp_ac(d.adres, std::nullopt, d.kullanici);
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().mesaj, "Adres geçersiz");
  }
  // The folder may be absent or exist empty; either way the refusal came before a connection file
  // was written.
  EXPECT_FALSE(std::filesystem::exists(gecici_klasor()) && !std::filesystem::is_empty(gecici_klasor()));
  EXPECT_FALSE(std::filesystem::exists(dizin_ / "xfreerdp.arg"));
}

TEST_F(Baslaticilar, UzakMasaustuDosyasiBagiIzlemez) {
  kaydedici("xfreerdp");
  // The folder is prepared ahead of the call so that the link can already sit at the exact path
  // rdp_ac is going to write.
  ASSERT_TRUE(ozel_klasor_hazirla(gecici_klasor()).tamam());
  const auto kurban = dizin_ / "kurban.txt";
  std::ofstream(kurban) << "dokunulmamali";
  const auto yol = gecici_klasor() / "kestrova-10.0.0.7.rdp";
  std::filesystem::create_symlink(kurban, yol);
  ASSERT_TRUE(rdp_ac("10.0.0.7", std::nullopt, std::nullopt).tamam());
  (void)argumanlar("xfreerdp");
  // The link itself must have been replaced. Together with the unchanged bytes of kurban.txt
  // below, this shows that the write did not go through it.
  EXPECT_FALSE(std::filesystem::is_symlink(yol));
  auto b = dosya_oku(kurban);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::string(b->begin(), b->end()), "dokunulmamali");
}

TEST_F(Baslaticilar, SshArgumanlari) {
  // With both terminals installed, the record under x-terminal-emulator shows that it is tried
  // before xterm.
  kaydedici("x-terminal-emulator");
  kaydedici("xterm");
  ASSERT_TRUE(ssh_ac("sunucu.lan", 2222, std::string("ayse")).tamam());
  EXPECT_EQ(argumanlar("x-terminal-emulator"),
            (std::vector<std::string>{"-T", "Kestrova SSH", "-e", "ssh", "-p", "2222", "ayse@sunucu.lan"}));
  // Uçbirim yoksa xterm; kapı verilmezse 22; adresteki kullanıcı kaydınkinden üstündür.
  std::filesystem::remove(dizin_ / "bin" / "x-terminal-emulator");
  ASSERT_TRUE(ssh_ac("kok@10.0.0.9", std::nullopt, std::string("ayse")).tamam());
  EXPECT_EQ(argumanlar("xterm"), (std::vector<std::string>{"-T", "Kestrova SSH", "-e", "ssh", "-p", "22", "kok@10.0.0.9"}));
  std::filesystem::remove(dizin_ / "bin" / "xterm");
  const Bos r = ssh_ac("10.0.0.9", std::nullopt, std::nullopt);
  ASSERT_FALSE(r.tamam());
  EXPECT_TRUE(r.hata().mesaj.starts_with("SSH açılamadı: ")) << r.hata().mesaj;
}

TEST_F(Baslaticilar, SshReddedilenHedefler) {
  kaydedici("x-terminal-emulator");
  // The rows cover a leading dash in the address, in the user name and after the "@", where ssh
  // could read an option, then whitespace, shell characters, a quote and the empty address. In the
  // no-break space row the literal is split before "b", because b is a hex digit and would
  // otherwise be taken into the \xa0 escape.
  const struct {
    std::string adres;
    std::optional<std::string> kullanici;
  } tablo[] = {{"-oProxyCommand=x", std::nullopt},
               {"sunucu", std::string("u v")},
               {"sunucu", std::string("-oProxyCommand=x")},
               {"u@-oProxyCommand=x", std::nullopt},
               {"sunucu\r\n", std::nullopt},
               {"a;b", std::nullopt},
               {"a$b", std::nullopt},
               {"a\tb", std::nullopt},
               {"a\xc2\xa0" "b", std::nullopt},  // bölünmez boşluk
               {"a'b", std::nullopt},
               {"", std::nullopt}};
  for (const auto& d : tablo) {
    const Bos r = ssh_ac(d.adres, 22, d.kullanici);
    ASSERT_FALSE(r.tamam()) << d.adres;
    EXPECT_EQ(r.hata().mesaj, "Adres geçersiz") << d.adres;
  }
  EXPECT_FALSE(std::filesystem::exists(dizin_ / "x-terminal-emulator.arg"));
  // Adres "@" içeriyorsa kaydın boşluklu kullanıcısı hedefe girmez.
  EXPECT_EQ(ssh_hedefi("kok@sunucu", std::string("u v")).deger(), "kok@sunucu");
}

TEST_F(Baslaticilar, GoruntuleyiciSecenekGibiHedefiReddeder) {
  const auto kanal = std::make_shared<SonucKanali>();
  const Bos r = goruntuleyici_ac(kestrova::test::program_yolu(), 1, "-x@y", "gizli", kanal, nullptr);
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "Adres geçersiz");
  // The refusal is reported through the return value alone; nothing is put in the result channel.
  EXPECT_FALSE(kanal->hemen_al());
}

}  // namespace
}  // namespace kestrova::ana

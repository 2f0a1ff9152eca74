/*
 * Checks how commands are run with administrator rights, how an address is opened, how the
 * installed copy is found and restarted, and how long the answer about the service is kept. The
 * system's helpers are replaced by small shell scripts that `betik` writes into a temporary
 * directory, which PATH or ProgramFiles then points to. Programs that are started without waiting
 * report back through a file, so the tests poll for that file with a time limit. The directory is
 * declared before the variable that holds its path, because the path has to exist first.
 */
#include "kestrova/hizmet/yetki.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::OrtamDegiskeni;

// Replaces an existing file, which lets a test swap the behaviour of a helper between two calls.
// The stream is closed before `chmod`, and Linux refuses to execute a file that is still open for
// writing.
void betik(const std::filesystem::path& yol, const std::string& govde) {
  std::ofstream(yol) << "#!/bin/sh\n" << govde << "\n";
  ::chmod(yol.c_str(), 0755);
}

// Başlatılan sürecin dosyaya yazdığı ilk tam satır (satır sonu gelene dek, en çok 5 s beklenir).
std::string ilk_satiri_bekle(const std::filesystem::path& dosya) {
  std::string icerik;
  (void)test::bekle(
      [&] {
        icerik = metin_dosyasi_oku(dosya).deger_yoksa("");
        return icerik.find('\n') != std::string::npos;
      },
      5s);
  // If the wait ran out without a line end, `find` gives npos and the whole partial text is
  // returned; a missing file gives an empty string. The caller's comparison then fails and shows
  // what arrived.
  return icerik.substr(0, icerik.find('\n'));
}

TEST(Yetki, YoneticiMi) { EXPECT_EQ(yonetici_mi(), geteuid() == 0); }

TEST(Yetki, YoneticiDogrudanCalistirir) {
  auto r = yukseltme::bekle("/bin/sh", {"-c", "exit 3"}, true);
  ASSERT_TRUE(r.tamam());
  EXPECT_EQ(*r, 3);
  test::GeciciDizin dizin;
  const auto dosya = dizin.yol() / "basladi";
  // With `sh -c`, the word after the command text becomes `$0` and the next one `$1`, hence the
  // extra "sh" before the path.
  ASSERT_TRUE(yukseltme::baslat("/bin/sh", {"-c", "echo $0 > \"$1\"", "sh", dosya.string()}, true).tamam());
  EXPECT_TRUE(test::bekle([&] { return std::filesystem::exists(dosya); }, 5s));
}

// Yönetici olmayan sürecin yolları, PATH'e konan sahte pkexec ve sudo ile.
class YukseltmeTest : public ::testing::Test {
 protected:
  test::GeciciDizin dizin;
  // PATH holds nothing but the temporary directory, so a real pkexec or sudo on the machine cannot
  // be picked up.
  OrtamDegiskeni yol{"PATH", dizin.yol().string()};
};

TEST_F(YukseltmeTest, AracYoksa) {
  auto b = yukseltme::bekle("/bin/true", {}, false);
  ASSERT_FALSE(b.tamam());
  EXPECT_EQ(b.hata().mesaj, "pkexec ya da sudo bulunamadı");
  auto y = yukseltme::baslat("/bin/true", {}, false);
  ASSERT_FALSE(y.tamam());
  // `baslat` puts its own prefix before the reason, while `bekle` reports the bare reason.
  EXPECT_EQ(y.hata().mesaj, "Yönetici olarak başlatılamadı: pkexec ya da sudo bulunamadı");
}

TEST_F(YukseltmeTest, KullaniciReddederse) {
  // pkexec exits with 126 when the dialog is dismissed and 127 when authorization fails, so both
  // must be read as a refusal and not as the exit code of the target.
  for (const char* kod : {"126", "127"}) {
    betik(dizin.yol() / "pkexec", std::string("exit ") + kod);
    auto b = yukseltme::bekle("/bin/true", {}, false);
    ASSERT_FALSE(b.tamam());
    EXPECT_EQ(b.hata().mesaj, "Yönetici izni verilmedi");
    auto y = yukseltme::baslat("/bin/true", {}, false);
    ASSERT_FALSE(y.tamam());
    EXPECT_EQ(y.hata().mesaj, "Kullanıcı yönetici iznini vermedi");
  }
  // Parola isteyen sudo ve soracak bir pkexec yok: izin verilmemiş sayılır.
  std::filesystem::remove(dizin.yol() / "pkexec");
  betik(dizin.yol() / "sudo", "echo 'sudo: a password is required' >&2; exit 1");
  auto b = yukseltme::bekle("/bin/true", {}, false);
  ASSERT_FALSE(b.tamam());
  EXPECT_EQ(b.hata().mesaj, "Yönetici izni verilmedi");
}

TEST_F(YukseltmeTest, PkexecIzinVerirse) {
  // İzin verilince pkexec hedef programı kendi yerine çalıştırır.
  betik(dizin.yol() / "pkexec", "exec \"$@\"");
  // Because the script replaces itself with the target, the target's exit code 3 becomes pkexec's
  // own. It is neither 126 nor 127, so it is handed back as a result.
  auto b = yukseltme::bekle("/bin/sh", {"-c", "exit 3"}, false);
  ASSERT_TRUE(b.tamam()) << (b.tamam() ? "" : b.hata().mesaj);
  EXPECT_EQ(*b, 3);
  const auto dosya = dizin.yol() / "basladi";
  auto y = yukseltme::baslat("/bin/sh", {"-c", "sleep 0.2; echo x > \"$1\"", "sh", dosya.string()}, false);
  ASSERT_TRUE(y.tamam()) << (y.tamam() ? "" : y.hata().mesaj);
  EXPECT_TRUE(test::bekle([&] { return std::filesystem::exists(dosya); }, 5s));
  // Hedef hemen biterse de (süreç adı değişmeden) izin verilmiş sayılır.
  ASSERT_TRUE(yukseltme::baslat("/bin/true", {}, false).tamam());
}

TEST_F(YukseltmeTest, ParolasizSudo) {
  // Accepts two forms: `sudo -n true`, the probe, ends with 0, and `sudo -n -- program …` runs the
  // program. Anything else ends with 9. As pkexec would refuse with 126, the final 4 can only have
  // come through sudo.
  betik(dizin.yol() / "sudo", "[ \"$1\" = -n ] || exit 9; shift; [ \"$1\" = true ] && exit 0; [ \"$1\" = -- ] || exit 9; shift; exec \"$@\"");
  betik(dizin.yol() / "pkexec", "exit 126");
  auto b = yukseltme::bekle("/bin/sh", {"-c", "exit 4"}, false);
  ASSERT_TRUE(b.tamam());
  EXPECT_EQ(*b, 4);
}

TEST_F(YukseltmeTest, VarsayilanlaAc) {
  auto r = varsayilanla_ac("https://ornek.example/");
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "Tarayıcı açılamadı: xdg-open bulunamadı");
  const auto dosya = dizin.yol() / "acildi";
  betik(dizin.yol() / "xdg-open", "echo \"$1\" > " + dosya.string());
  // The space and the semicolon must arrive inside one argument; splitting the address or passing
  // it through a shell would change the line that is read back.
  ASSERT_TRUE(varsayilanla_ac("https://ornek.example/a b;c").tamam());
  EXPECT_EQ(ilk_satiri_bekle(dosya), "https://ornek.example/a b;c");
}

TEST(Yetki, KuruluProgram) {
  {
    OrtamDegiskeni p{"ProgramFiles", std::nullopt};
    EXPECT_EQ(kurulu_program_yolu(), std::filesystem::path("/opt/Kestrova/kestrova"));
    // An empty variable counts as unset, otherwise the path would become relative.
    OrtamDegiskeni bos{"ProgramFiles", ""};
    EXPECT_EQ(kurulu_program_yolu(), std::filesystem::path("/opt/Kestrova/kestrova"));
  }
  test::GeciciDizin dizin;
  OrtamDegiskeni p{"ProgramFiles", dizin.yol().string()};
  EXPECT_EQ(kurulu_program_yolu(), dizin.yol() / "Kestrova" / "kestrova");
  EXPECT_EQ(kurulu_program_varsa(), std::nullopt);
  std::filesystem::create_directories(dizin.yol() / "Kestrova");
  // An empty file without execute permission is enough here: what is checked is that the file
  // exists, not that it can run.
  std::ofstream(dizin.yol() / "Kestrova" / "kestrova") << "";
  EXPECT_EQ(kurulu_program_varsa(), std::optional<std::filesystem::path>(dizin.yol() / "Kestrova" / "kestrova"));
}

// Yeniden başlatılan programın ilk satırı ("<ad> <argüman sayısı>:<ilk argüman>"); süreç
// bittiği için çatallanmış bir çocukta.
std::string yeniden_baslayan(const std::filesystem::path& dosya, std::optional<std::filesystem::path> program) {
  const pid_t cocuk = ::fork();
  // `yeniden_baslat` ends the process that calls it, so the call is made in the child and the
  // parent expects a normal exit with code 0.
  if (cocuk == 0) yeniden_baslat(program);
  int durum = 0;
  EXPECT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
  EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0);
  std::string satir = ilk_satiri_bekle(dosya);
  // Without this the next call could read the line left by the previous program.
  std::filesystem::remove(dosya);
  return satir;
}

TEST(Yetki, YenidenBaslatKuruluProgramiBaslatir) {
  test::GeciciDizin dizin;
  const auto dosya = dizin.yol() / "baslatildi";
  std::filesystem::create_directories(dizin.yol() / "Kestrova");
  betik(dizin.yol() / "Kestrova" / "kestrova", "echo \"kurulu $#:$1\" > " + dosya.string());
  betik(dizin.yol() / "yeni", "echo \"yeni $#:$1\" > " + dosya.string());
  OrtamDegiskeni p{"ProgramFiles", dizin.yol().string()};
  EXPECT_EQ(yeniden_baslayan(dosya, std::nullopt), "kurulu 1:--yeniden");
  // Güncellemenin yerine koyduğu dosya verilir: kurulu program da çalışan dosya da değil, o başlar.
  EXPECT_EQ(yeniden_baslayan(dosya, dizin.yol() / "yeni"), "yeni 1:--yeniden");
}

TEST(Yetki, HizmetSorusuIkiSaniyeSaklanir) {
  std::chrono::steady_clock::time_point simdi{};
  int sorgu = 0;
  bool cevap = true;
  // Both the clock and the query are passed in, so no real waiting is needed. The first call asks
  // at 0 s; at 1 s the stored true is returned although the answer has changed; at 3 s the stored
  // answer is too old and the second query returns false.
  HizmetSorusu soru([&] { return simdi; }, [&] {
    ++sorgu;
    return cevap;
  });
  EXPECT_TRUE(soru.sor());
  simdi += 1s;
  cevap = false;
  EXPECT_TRUE(soru.sor());
  EXPECT_EQ(sorgu, 1);
  simdi += 2s;
  EXPECT_FALSE(soru.sor());
  EXPECT_EQ(sorgu, 2);
  // Saat geri giderse saklanan cevap kalır.
  simdi -= 10s;
  cevap = true;
  EXPECT_FALSE(soru.sor());
  EXPECT_EQ(sorgu, 2);
}

}  // namespace
}  // namespace kestrova

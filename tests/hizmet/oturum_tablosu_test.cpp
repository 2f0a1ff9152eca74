/*
 * Checks how the session table, a text listing the console and the login sessions, is parsed and
 * what is decided from it: the session a host serves, the session of an account or of this
 * process, and the environment a host gets. Most tests pass text straight to oturum_tablosu_coz
 * and query the result. Those on the TabloDosyasi fixture use the real file and the process
 * environment, because oturum_tablosunu_oku falls back to a default table built from environment
 * variables when the file is absent or not accepted.
 */
#include "kestrova/hizmet/oturum_tablosu.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::OrtamDegiskeni;

TEST(OturumTablosu, Cozum) {
  // Only sessions 3, 5 and 8 survive. The largest 32-bit number, signed numbers and a line with a
  // field short are dropped, while extra blanks, tabs and a trailing carriage return are
  // tolerated.
  const auto t = oturum_tablosu_coz(
      "# yorum\n"
      "konsol 3\n"
      "konsol 9\n"  // ikincisi sayılmaz
      "oturum 3 etkin ayse :0\n"
      "oturum 5 kopuk - -\r\n"
      "oturum 3 etkin mehmet :1\n"  // aynı kimlik: ilki geçerli
      "oturum 4294967295 etkin x -\n"
      "oturum -1 etkin x -\n"
      "oturum +6 etkin x -\n"
      "oturum 7 etkin eksik\n"
      "bilinmeyen satir\n"
      "\toturum   8   bagli   zeynep   :2  \n");
  EXPECT_EQ(t.konsol, 3u);
  ASSERT_EQ(t.oturumlar.size(), 3u);
  EXPECT_EQ(t.oturumlar[0], (OturumBilgisi{3, true, "ayse", ":0", std::nullopt}));
  // A dash becomes an empty user name but a missing display. Both kopuk here and bagli below leave
  // the session inactive.
  EXPECT_EQ(t.oturumlar[1], (OturumBilgisi{5, false, "", std::nullopt, std::nullopt}));
  EXPECT_EQ(t.oturumlar[2], (OturumBilgisi{8, false, "zeynep", ":2", std::nullopt}));
  EXPECT_EQ(oturum_tablosu_coz("").konsol, OTURUM_YOK);
}

struct SecimDurumu {
  const char* ad;
  const char* tablo;
  std::uint32_t beklenen;
};

TEST(OturumTablosu, HostOturumuSecimi) {
  // Expected order: the console session if it has a user, else the lowest-numbered active session
  // with one, else the console number, else OTURUM_YOK. In the second row the console has no user,
  // so 3 beats 4 although it is listed later.
  const SecimDurumu durumlar[] = {
      {"konsolda kullanıcı", "konsol 1\noturum 1 etkin ayse :0\noturum 2 etkin mehmet :1\n", 1},
      {"konsol giriş ekranında", "konsol 1\noturum 1 etkin - :0\noturum 4 etkin mehmet :1\noturum 3 etkin zeynep -\n", 3},
      {"konsol yok, iki etkin oturum", "oturum 3 etkin ayse -\noturum 2 etkin mehmet -\n", 2},
      {"etkin olmayan ve sıfır atlanır", "konsol 1\noturum 0 etkin ayse -\noturum 2 kopuk mehmet -\n", 1},
      {"boşluk adı kullanıcı değil", "konsol 7\noturum 7 etkin - -\n", 7},
      {"hiç kullanıcı yok", "konsol 1\n", 1},
      {"hiç oturum yok", "", OTURUM_YOK},
      {"konsol oturumu tabloda değil", "konsol 5\noturum 6 etkin ayse -\n", 6},
  };
  for (const auto& d : durumlar) EXPECT_EQ(host_oturumu_sec(oturum_tablosu_coz(d.tablo)), d.beklenen) << d.ad;
}

TEST(OturumTablosu, KullaniciVarMi) {
  const auto t = oturum_tablosu_coz("oturum 1 etkin ayse -\noturum 2 etkin - -\n");
  EXPECT_TRUE(oturumda_kullanici_var_mi(t, 1));
  EXPECT_FALSE(oturumda_kullanici_var_mi(t, 2));
  EXPECT_FALSE(oturumda_kullanici_var_mi(t, 3));
}

TEST(OturumTablosu, HesabinOturumu) {
  // "root" 0, "nobody" 65534 numaralı hesaplardır.
  const auto t = oturum_tablosu_coz("konsol 4\noturum 4 etkin nobody -\noturum 2 etkin root -\noturum 1 kopuk root -\n"
                                    "oturum 6 kopuk 65534 -\n");
  EXPECT_EQ(hesabin_oturumu(t, 65534), 4u);  // konsol önce
  EXPECT_EQ(hesabin_oturumu(t, 0), 2u);      // etkin olan, kopuktan önce
  EXPECT_EQ(hesabin_oturumu(oturum_tablosu_coz("oturum 9 kopuk root -\n"), 0), 9u);
  EXPECT_EQ(hesabin_oturumu(t, 4242), OTURUM_YOK);
}

class TabloDosyasi : public ::testing::Test {
 protected:
  // Sets the mode with chmod after writing, so the umask cannot alter the permissions the reader
  // checks.
  void yaz(const std::string& metin, mode_t kip = 0644) {
    std::filesystem::create_directories(oturum_tablosu_yolu().parent_path());
    std::ofstream(oturum_tablosu_yolu()) << metin;
    ::chmod(oturum_tablosu_yolu().c_str(), kip);
  }
  test::GeciciDizin dizin;
  OrtamDegiskeni makine{"ProgramData", dizin.yol().string()};
  OrtamDegiskeni kullanici{"KESTROVA_OTURUM_KULLANICISI", "nobody"};
  OrtamDegiskeni ekran{"DISPLAY", ":77"};
  // Cleared so that a session number inherited from the caller of the tests cannot decide
  // surecin_oturumu.
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::nullopt};
};

TEST_F(TabloDosyasi, YoksaOrtamdanKonsolOturumu) {
  const auto t = oturum_tablosunu_oku();
  EXPECT_EQ(t.konsol, VARSAYILAN_KONSOL_OTURUMU);
  ASSERT_EQ(t.oturumlar.size(), 1u);
  EXPECT_EQ(t.oturumlar[0], (OturumBilgisi{1, true, "nobody", ":77", std::nullopt}));
  EXPECT_EQ(host_oturumu_sec(), 1u);
  // Tek konsol oturumu: bu süreç hangi hesapla çalışırsa çalışsın (kullanıcısı bilinmeyen ya da
  // başka bir hesap) oturumu hizmetin seçtiğidir; kökün süreçleri de o oturumdadır.
  EXPECT_TRUE(t.tek_konsol);
  EXPECT_EQ(surecin_oturumu(), 1u);
  EXPECT_EQ(hesabin_oturumu(t, 0), 1u);
  EXPECT_EQ(hesabin_oturumu(t, 4242), OTURUM_YOK);
  // The same content parsed from text is not marked tek_konsol, so root gets no session there,
  // while the default table above gave it session 1.
  EXPECT_FALSE(oturum_tablosu_coz("konsol 1\noturum 1 etkin nobody :77\n").tek_konsol);
  EXPECT_EQ(hesabin_oturumu(oturum_tablosu_coz("konsol 1\noturum 1 etkin nobody :77\n"), 0), OTURUM_YOK);
  OrtamDegiskeni k{"KESTROVA_OTURUM_KULLANICISI", "root"};  // kök oturum kullanıcısı sayılmaz
  OrtamDegiskeni e{"DISPLAY", std::nullopt};
  EXPECT_EQ(oturum_tablosunu_oku().oturumlar[0], (OturumBilgisi{1, true, "", std::nullopt, std::nullopt}));
}

TEST_F(TabloDosyasi, YalnizKokunYazabildigiTabloyaGuvenilir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  yaz("konsol 3\noturum 3 etkin root :5\n");
  EXPECT_EQ(oturum_tablosunu_oku().konsol, 3u);
  EXPECT_EQ(surecin_oturumu(), 3u);
  {
    OrtamDegiskeni o{"KESTROVA_OTURUM", "12"};
    EXPECT_EQ(surecin_oturumu(), 12u);
  }
  // Herkesin yazabildiği tablo yok sayılır.
  ::chmod(oturum_tablosu_yolu().c_str(), 0666);
  EXPECT_EQ(oturum_tablosunu_oku(), varsayilan_oturum_tablosu());
  // Sembolik bağ izlenmez.
  std::filesystem::remove(oturum_tablosu_yolu());
  // The moved file keeps its content, owner and mode, so the link alone is what makes the reader
  // fall back.
  yaz("konsol 3\n");
  std::filesystem::rename(oturum_tablosu_yolu(), dizin / "asil.txt");
  std::filesystem::create_symlink(dizin / "asil.txt", oturum_tablosu_yolu());
  EXPECT_EQ(oturum_tablosunu_oku(), varsayilan_oturum_tablosu());
  // Tabloda yoksa bu sürecin oturumu 0.
  std::filesystem::remove(oturum_tablosu_yolu());
  // The link had to go first, as ofstream would have followed it. This process runs as root and
  // the table lists only nobody, hence 0.
  yaz("konsol 3\noturum 3 etkin nobody :5\n");
  EXPECT_EQ(surecin_oturumu(), 0u);
}

TEST(OturumTablosu, HostunOrtami) {
  const std::vector<std::string> taban = {"PATH=/bin", "DISPLAY=:9", "XAUTHORITY=/x", "KESTROVA_OTURUM=1",
                                          "KESTROVA_OTURUM_KULLANICISI=eski", "HOME=/root"};
  const OturumBilgisi bilgi{4, true, " nobody ", ":3", std::nullopt};
  // Inherited session variables are dropped before the new ones are appended, so the old
  // XAUTHORITY vanishes even though this session has no cookie of its own. The user name is
  // trimmed, and order matters because whole vectors are compared.
  EXPECT_EQ(oturum_ortami(taban, 4, &bilgi),
            (std::vector<std::string>{"PATH=/bin", "HOME=/root", "KESTROVA_OTURUM=4", "DISPLAY=:3",
                                      "KESTROVA_OTURUM_KULLANICISI=nobody"}));
  const OturumBilgisi giris{1, true, "", std::nullopt, std::nullopt};
  // With no user and no display neither variable is set, and the inherited :9 and eski must not
  // leak through.
  EXPECT_EQ(oturum_ortami(taban, 1, &giris), (std::vector<std::string>{"PATH=/bin", "HOME=/root", "KESTROVA_OTURUM=1"}));
  // Oturumun kendi yetki çerezi (logind oturumunun önderinden) giriş ekranında da verilir.
  const OturumBilgisi karsilama{7, true, "", ":4", "/run/dm/:4"};
  EXPECT_EQ(oturum_ortami(taban, 7, &karsilama),
            (std::vector<std::string>{"PATH=/bin", "HOME=/root", "KESTROVA_OTURUM=7", "DISPLAY=:4",
                                      "XAUTHORITY=/run/dm/:4"}));
}

}  // namespace
}  // namespace kestrova

/*
 * Runs the program as a separate process with the giris command against a local account server and
 * judges it from outside: exit code, both output streams, the requests the server received and the
 * record left on disk. Each child gets its environment from ortam, so runs inside one test talk to
 * the same server and meet the state that earlier runs left there. Input is given as ready text,
 * or typed into a terminal where echo matters. The last test calls the version line function
 * directly, with no process.
 */
#include "kestrova/hesap/hesap_komutlari.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/uc_birim.hpp"

namespace kestrova {
namespace {

using test::HesapOrtami;
using test::HttpIstegi;

class GirisKomutu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp with ortam still null; the test body does not run then, so the tests
    // can use the pointer unchecked.
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
  }
  // Ölü bir kapıdaki vekille: program vekili kullanmaz.
  test::ProgramSonucu giris(const std::string& girdi) {
    std::vector<std::string> o = ortam->ortam();
    // The whole entry is compared, so bare names are dropped here and entries of the form
    // name=value are not.
    std::erase_if(o, [](const std::string& s) { return s == "https_proxy" || s == "HTTPS_PROXY"; });
    o.push_back("https_proxy=http://127.0.0.1:9");
    o.push_back("HTTPS_PROXY=http://127.0.0.1:9");
    return test::program_calistir(test::program_yolu(), {"giris", "ayse@ornek.com"}, o, girdi);
  }
  // Keeps the order of arrival, so an exact comparison also catches an extra, missing or swapped
  // call.
  std::vector<std::string> yollar() const {
    std::vector<std::string> r;
    for (const auto& i : ortam->sunucu.istekler()) r.push_back(i.yol);
    return r;
  }
  std::unique_ptr<HesapOrtami> ortam;
};

TEST_F(GirisKomutu, KurulumKoduVeKayit) {
  // The command trims the password line: the server sees "gizli parola" without the outer spaces.
  // The setup code 12-34 56 arrives as 123456.
  const auto r = giris("  gizli parola \n12-34 56\n");
  EXPECT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.hata, "");
  EXPECT_EQ(r.cikti,
            "İki aşamalı doğrulamayı kurun. Doğrulayıcıya ekleyin:\n"
            "  otpauth://totp/Kestrova:ayse@ornek.com?secret=JBFHX9CSUMMI2IFV&issuer=Kestrova\n"
            "  (elle: JBFHX9CSUMMI2IFV)\n"
            "Doğrulayıcıdaki kod:\n");
  // Fatal because the checks below index up to l[4].
  ASSERT_EQ(yollar(), (std::vector<std::string>{"/auth/login", "/auth/totp/setup", "/auth/totp/confirm",
                                                 "/kestrova/cihaz", "/auth/logout"}));
  const auto l = ortam->sunucu.istekler();
  EXPECT_EQ(l[0].govde, R"({"email":"ayse@ornek.com","password":"gizli parola"})");
  EXPECT_NE(l[2].govde.find(R"("code":"123456")"), std::string::npos) << l[2].govde;
  const auto bearer = l[3].baslik("Authorization");
  ASSERT_TRUE(bearer && bearer->starts_with("Bearer "));
  // Logout must carry the same access token as the device registration, since it closes the
  // session this login opened.
  EXPECT_EQ(l[4].baslik("Authorization"), bearer);

  const auto kayit = metin_dosyasi_oku(ortam->veri() / "cihaz-kaydi.json");
  ASSERT_TRUE(kayit.tamam()) << kayit.hata().mesaj;
  EXPECT_TRUE(kayit->starts_with(R"({"firmaId":"firma-1","jeton":"dp1:)")) << *kayit;
  EXPECT_EQ(kayit->find("cihaz-jetonu-"), std::string::npos);
  EXPECT_EQ(r.cikti.find("cihaz-jetonu-"), std::string::npos);
  EXPECT_EQ(r.cikti.find("erisim-"), std::string::npos);

  // Kurulu hesap: kod istenir; kod satırı kırpılır.
  ortam->sunucu.istekleri_temizle();
  const auto ikinci = giris("gizli parola\n 123456 \n");
  EXPECT_EQ(ikinci.kod, 0) << ikinci.hata;
  EXPECT_EQ(ikinci.cikti, "Doğrulama kodu:\n");
  // The first run confirmed the setup on the server, so a single /auth/totp call replaces the
  // setup and confirm pair.
  EXPECT_EQ(yollar(), (std::vector<std::string>{"/auth/login", "/auth/totp", "/kestrova/cihaz", "/auth/logout"}));

  const auto yanlis = giris("gizli parola\n000000\n");
  EXPECT_EQ(yanlis.kod, 1);
  EXPECT_EQ(yanlis.hata, "Hata: Doğrulama kodu yanlış\n");
}

// Parola uçbirimde yazılırken ekranda görünmez; ardından okunan doğrulama kodu görünür (yankı
// yalnız parola okunurken kapalıdır ve sonra geri gelir).
TEST_F(GirisKomutu, UcBirimdeParolaYankilanmaz) {
  std::vector<std::string> o = ortam->ortam();
  o.push_back("https_proxy=http://127.0.0.1:9");
  o.push_back("HTTPS_PROXY=http://127.0.0.1:9");
  test::UcBirimdekiProgram p(test::program_yolu(), {"giris", "ayse@ornek.com"}, o);
  ASSERT_TRUE(p.basladi());
  // Typing must wait until echo is off; earlier input would be shown by the terminal itself and
  // the search for the password below would find it.
  ASSERT_TRUE(p.yanki_kapanmasini_bekle()) << p.ekran();
  p.yaz("gizli parola\n");
  ASSERT_TRUE(p.ekranda_bekle("Doğrulayıcıdaki kod:")) << p.ekran();
  EXPECT_TRUE(p.yanki_acik());
  p.yaz("123456\n");
  EXPECT_EQ(p.bitmesini_bekle(), 0) << p.ekran();
  EXPECT_EQ(p.ekran().find("gizli parola"), std::string::npos) << p.ekran();
  // The program does not print the code, so finding it on the screen proves that echo really came
  // back.
  EXPECT_NE(p.ekran().find("123456"), std::string::npos) << p.ekran();
  const auto l = ortam->sunucu.istekler();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0].govde, R"({"email":"ayse@ornek.com","password":"gizli parola"})");
}

TEST_F(GirisKomutu, Hatalar) {
  struct Durum {
    std::string girdi;
    std::string hata;
  };
  const Durum durumlar[] = {
      {"", "Hata: standart girdi kapandı\n"},
      {"yanlış\n", "Hata: E-posta ya da şifre yanlış\n"},
      {"gizli parola\n", "Hata: standart girdi kapandı\n"},  // kod satırı yok
  };
  for (const auto& d : durumlar) {
    const auto r = giris(d.girdi);
    EXPECT_EQ(r.kod, 1) << d.girdi;
    EXPECT_EQ(r.hata, d.hata) << d.girdi;
  }
  std::filesystem::remove(ortam->ortak() / "sunucu-guveni.json");
  const auto r = giris("gizli parola\n");
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.cikti, "");
  EXPECT_EQ(r.hata, "Hata: Kestrova sunucusuna ulaşılamadı\n");
  // Covers all the runs above: none of the failed logins may leave a record behind.
  EXPECT_FALSE(std::filesystem::exists(ortam->veri() / "cihaz-kaydi.json"));
}

TEST(SurumBilgisi, Satir) {
  // Build 1794833200 comes from the Surum given here, while 1794833193 is the program's own build.
  // The digest and the last field do not appear in the line.
  EXPECT_EQ(surum_bilgisi_satiri(Surum{"0.2.0 beta", 1794833200, 123456, std::string(64, 'a'), "n"}),
            "imza geçerli · sunucuda 0.2.0 beta yapı 1794833200 · 123456 bayt · bu program yapı 1794833193");
}

}  // namespace
}  // namespace kestrova

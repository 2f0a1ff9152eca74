/*
 * Calls the account functions inside the test process against a local account server and checks
 * the requests sent, the values or messages returned and the device record on disk. A login either
 * completes at once or returns a step holding a ticket, which the test hands to totp_onayla or
 * totp_dogrula. Both routes then register the device with the user's access token, store the
 * record and log the user out. Within a test, a replaced server answer stays in force until it is
 * replaced again, and the request log grows until it is cleared, so the order of steps matters.
 */
#include "kestrova/hesap/hesap.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/core.h>

#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "tests/ortak/hesap_ortami.hpp"

namespace kestrova {
namespace {

using test::HesapModeli;
using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;

// Joins method and path, so one comparison checks both along with the order of the calls.
std::vector<std::string> yollar(const std::vector<HttpIstegi>& l) {
  std::vector<std::string> r;
  for (const auto& i : l) r.push_back(i.yontem + " " + i.yol);
  return r;
}

// A body that is not JSON is recorded as a failure but does not stop the test; the caller goes on
// with an empty value.
json::Deger govde(const HttpIstegi& i) {
  auto d = json_deger_oku(i.govde);
  EXPECT_TRUE(d.tamam()) << i.govde;
  return d ? *d : json::Deger();
}

class HesapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    // Fills the key with 0, 1, 2 and so on, so the device identity is the same in each run and
    // differs from that of an all-zero key.
    for (std::size_t i = 0; i < baglam.acik.size(); ++i) baglam.acik[i] = static_cast<std::uint8_t>(i);
  }
  // Giriş yanıtının yerine bu gövde döner.
  void giris_yaniti(std::string g) {
    // The handler runs after this function has returned, so it holds its own copy of the answer.
    HttpYaniti y = HttpYaniti::json(200, std::move(g));
    ortam->sunucu.yol_ekle("POST", "/auth/login", [y](const HttpIstegi&) { return y; });
  }
  // Success becomes a fixed text, so comparing with an expected message fails readably instead of
  // asking a successful result for its error.
  std::string hata(const Bos& b) { return b ? std::string("(başarılı)") : b.hata().mesaj; }
  template <class T>
  std::string hata(const Sonuc<T>& s) {
    return s ? std::string("(başarılı)") : s.hata().mesaj;
  }

  std::unique_ptr<HesapOrtami> ortam;
  // Key, name and number, which registration sends as cihaz, ad and numara. SetUp fills in the
  // key.
  KayitBaglami baglam{{}, "masa-1", 123456789};
};

TEST_F(HesapTest, KurulumlaGirisCihazKaydiVeOturumKapatma) {
  // The address is given with outer blanks and a tab; the login body checked below shows it
  // trimmed.
  auto s = giris_yap("  ayse@ornek.com\t", "gizli parola", baglam);
  ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
  const auto* k = std::get_if<KurulumGerekli>(&*s);
  ASSERT_TRUE(k);
  EXPECT_FALSE(k->mfaTicket.empty());
  EXPECT_EQ(k->secret, "JBFHX9CSUMMI2IFV");
  EXPECT_EQ(k->otpauthUrl, "otpauth://totp/Kestrova:ayse@ornek.com?secret=JBFHX9CSUMMI2IFV&issuer=Kestrova");
  // The password alone must not store anything; the record appears only after the second step.
  EXPECT_FALSE(std::filesystem::exists(cihaz_kaydi_yolu()));

  // Confirming a setup drops separators inside the code, so 12-34 56 is sent as 123456. The later
  // code step, totp_dogrula, only trims the ends.
  auto g = totp_onayla(k->mfaTicket, "12-34 56", baglam);
  ASSERT_TRUE(g.tamam()) << g.hata().mesaj;
  EXPECT_EQ(g->kayit.firmaId, "firma-1");
  ASSERT_TRUE(g->kayit.jeton);
  // Girişin yanıtındaki kullanıcı kayıtla saklanır (hesap düğmesi ve menüsü onu gösterir).
  EXPECT_EQ(g->kayit.kullanici, std::optional<CihazKullanicisi>(CihazKullanicisi{"Ayşe Yılmaz", "ayse@ornek.com"}));

  const auto l = ortam->sunucu.istekler();
  ASSERT_EQ(yollar(l), (std::vector<std::string>{"POST /auth/login", "POST /auth/totp/setup", "POST /auth/totp/confirm",
                                                  "POST /kestrova/cihaz", "POST /auth/logout"}));
  EXPECT_EQ(l[0].govde, R"({"email":"ayse@ornek.com","password":"gizli parola"})");
  // The ticket from the login answer ties the steps together: the same value goes out in the setup
  // and confirm bodies. Doubled braces are fmt's escape for a single one.
  EXPECT_EQ(l[1].govde, fmt::format(R"({{"mfaTicket":"{}"}})", k->mfaTicket));
  EXPECT_EQ(l[2].govde, fmt::format(R"({{"code":"123456","mfaTicket":"{}"}})", k->mfaTicket));
  // Kayıt ve oturum kapatma kullanıcının erişim jetonuyla; cihaz başlıkları hiçbir adımda yok.
  const auto erisim = l[3].baslik("Authorization");
  ASSERT_TRUE(erisim && erisim->starts_with("Bearer erisim-")) << erisim.value_or("");
  EXPECT_EQ(l[4].baslik("Authorization"), erisim);
  EXPECT_TRUE(json_metin_uyesi(govde(l[4]), "refreshToken").starts_with("yenileme-"));
  EXPECT_EQ(l[3].govde, fmt::format(R"({{"ad":"masa-1","cihaz":"{}","numara":123456789}})", cihaz_kimligi(baglam.acik)));
  for (const auto& i : l) EXPECT_FALSE(i.baslik("X-Kestrova-Jeton")) << i.yol;
  // The first three calls come before an access token exists, so they must carry no Authorization
  // header.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(l[i].baslik("Authorization")) << l[i].yol;

  // Dosyada jeton korunmuş biçimde; okunan kayıt sunucunun verdiği jetonu taşır.
  auto metin = metin_dosyasi_oku(cihaz_kaydi_yolu());
  ASSERT_TRUE(metin.tamam());
  EXPECT_TRUE(metin->starts_with(R"({"firmaId":"firma-1","jeton":"dp1:)")) << *metin;
  EXPECT_EQ(metin->find(*g->kayit.jeton), std::string::npos);
  EXPECT_EQ(metin->find("erisim-"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(cihaz_kaydi_yolu().c_str(), &st), 0);
  // The mask also takes in the setuid, setgid and sticky bits, so the mode must be exactly 0600:
  // readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Reading undoes the protection: the record equals the one returned by the login, plain token
  // included.
  EXPECT_EQ(cihaz_kaydini_oku(), std::optional<CihazKaydi>(g->kayit));
  auto b = cihaz_basliklari(baglam.acik);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->cihaz, cihaz_kimligi(baglam.acik));
  EXPECT_EQ(b->jeton, *g->kayit.jeton);

  // Hesap artık kurulu: sonraki giriş kodu ister; kırpılmış kod iç boşluğuyla gider.
  ortam->sunucu.istekleri_temizle();
  auto s2 = giris_yap("ayse@ornek.com", "gizli parola", KayitBaglami{baglam.acik, "masa-1", std::nullopt});
  ASSERT_TRUE(s2.tamam());
  const auto* kod = std::get_if<KodGerekli>(&*s2);
  ASSERT_TRUE(kod);
  // Only the outer blanks go, so "123 456" is sent and refused. The ticket outlives the wrong code
  // and is used again below.
  EXPECT_EQ(hata(totp_dogrula(kod->mfaTicket, " 123 456 ", baglam)), "Doğrulama kodu yanlış");
  EXPECT_EQ(json_metin_uyesi(govde(ortam->sunucu.istekler("POST", "/auth/totp").at(0)), "code"), "123 456");
  auto g2 = totp_dogrula(kod->mfaTicket, "\t123456 ", KayitBaglami{baglam.acik, "masa-1", std::nullopt});
  ASSERT_TRUE(g2.tamam()) << g2.hata().mesaj;
  // The refused attempt never reached registration, so at(0) belongs to the second one. Its
  // context has no number, which is sent as null, not left out.
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/kestrova/cihaz").at(0).govde,
            fmt::format(R"({{"ad":"masa-1","cihaz":"{}","numara":null}})", cihaz_kimligi(baglam.acik)));
}

TEST_F(HesapTest, ParolaOlduguGibiGider) {
  // This user has no second step, so giris_yap returns GirisYapildi directly. The stored password
  // has outer spaces, and the same word without them is refused below; trimming here would lock
  // such users out.
  ortam->sunucu.modeli_degistir([](HesapModeli& m) { m.kullanicilar["ali@ornek.com"] = {" boşluklu ", HesapModeli::IkiAdim::Yok}; });
  auto s = giris_yap("ali@ornek.com", " boşluklu ", baglam);
  ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
  EXPECT_TRUE(std::holds_alternative<GirisYapildi>(*s));
  EXPECT_EQ(hata(giris_yap("ali@ornek.com", "boşluklu", baglam)), "E-posta ya da şifre yanlış");
}

TEST_F(HesapTest, GirisYanitlari) {
  struct Durum {
    const char* yanit;
    const char* hata;  // başarıdaysa nullptr
  };
  // The status is compared case-sensitively, and a missing, unknown or non-text one counts as a
  // failed login. With "success" the access token must also be text. The token "sahte" passes that
  // check and is refused only when registration uses it.
  const Durum durumlar[] = {
      {R"({"status":"SUCCESS","accessToken":"a"})", "Giriş yapılamadı"},
      {R"({"status":"bilinmez"})", "Giriş yapılamadı"},
      {R"({"status":1})", "Giriş yapılamadı"},
      {R"({"mfaTicket":"x"})", "Giriş yapılamadı"},
      {R"(["success"])", "Giriş yapılamadı"},
      {R"({"status":"success"})", "Giriş yanıtı beklenmedik"},
      {R"({"status":"success","accessToken":7})", "Giriş yanıtı beklenmedik"},
      {R"({"status":"success","accessToken":"sahte"})", "Yetkisiz"},  // kayıt adımı reddeder
      {"değil json", nullptr},
  };
  for (const auto& d : durumlar) {
    giris_yaniti(d.yanit);
    auto s = giris_yap("ayse@ornek.com", "p", baglam);
    ASSERT_FALSE(s.tamam()) << d.yanit;
    // For input that is not JSON only the start of the message is fixed; the rest comes from the
    // parser.
    if (d.hata) EXPECT_EQ(s.hata().mesaj, d.hata) << d.yanit;
    else EXPECT_TRUE(s.hata().mesaj.starts_with("Failed to read JSON: ")) << s.hata().mesaj;
  }
  // No row gets as far as a stored record, so neither a logout nor a file may exist after the
  // whole table.
  EXPECT_TRUE(ortam->sunucu.istekler("POST", "/auth/logout").empty());
  EXPECT_FALSE(std::filesystem::exists(cihaz_kaydi_yolu()));

  // mfaTicket'sız needs_totp: boş biletle kod adımı; sunucu yine kod isterse kod kabul edilmemiştir.
  giris_yaniti(R"({"status":"needs_totp"})");
  auto s = giris_yap("ayse@ornek.com", "p", baglam);
  ASSERT_TRUE(s.tamam());
  ASSERT_TRUE(std::holds_alternative<KodGerekli>(*s));
  EXPECT_EQ(std::get<KodGerekli>(*s).mfaTicket, "");
  HttpYaniti yine = HttpYaniti::json(200, R"({"status":"needs_totp","mfaTicket":"b"})");
  ortam->sunucu.yol_ekle("POST", "/auth/totp", [yine](const HttpIstegi&) { return yine; });
  EXPECT_EQ(hata(totp_dogrula("", "1", baglam)), "Doğrulama kodu kabul edilmedi");
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/auth/totp").back().govde, R"({"code":"1","mfaTicket":""})");

  // Kurulum yanıtında sır yoksa boş.
  giris_yaniti(R"({"status":"needs_totp_setup","mfaTicket":"m"})");
  // A secret of the wrong type counts as missing, like the absent address; the login still reaches
  // the setup step with both texts empty.
  ortam->sunucu.yol_ekle("POST", "/auth/totp/setup", [](const HttpIstegi&) { return HttpYaniti::json(200, R"({"secret":5})"); });
  s = giris_yap("ayse@ornek.com", "p", baglam);
  ASSERT_TRUE(s.tamam());
  const auto& k = std::get<KurulumGerekli>(*s);
  EXPECT_EQ(k.mfaTicket, "m");
  EXPECT_EQ(k.secret, "");
  EXPECT_EQ(k.otpauthUrl, "");
}

TEST_F(HesapTest, YenilemeJetonuYoksaOturumKapatilmaz) {
  // Logout sends the refresh token in its body. When the server gives none, the call is skipped
  // and the login still succeeds.
  ortam->sunucu.modeli_degistir([](HesapModeli& m) {
    m.kullanicilar["ayse@ornek.com"].iki_adim = HesapModeli::IkiAdim::Yok;
    m.yenileme_jetonu = false;
  });
  auto s = giris_yap("ayse@ornek.com", "gizli parola", baglam);
  ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
  EXPECT_TRUE(std::holds_alternative<GirisYapildi>(*s));
  EXPECT_EQ(yollar(ortam->sunucu.istekler()), (std::vector<std::string>{"POST /auth/login", "POST /kestrova/cihaz"}));
}

TEST_F(HesapTest, KayitAdimininYanitlari) {
  // Without a second step a single giris_yap call runs through to registration, the step under
  // test.
  ortam->sunucu.modeli_degistir([](HesapModeli& m) { m.kullanicilar["ayse@ornek.com"].iki_adim = HesapModeli::IkiAdim::Yok; });
  struct Durum {
    HttpYaniti yanit;
    std::string hata;
    bool oturum_kapatilir;  // kaydın yanıtı JSON okunduysa
  };
  // An error status gives the server's own message, or the status number when the body is HTML. A
  // JSON answer with status 200 still fails if firmaId is not text or jeton is missing or empty;
  // the session is then closed, but no record is written.
  const Durum durumlar[] = {
      {HttpYaniti::json(403, R"({"message":"Firma dolu"})"), "Firma dolu", false},
      {test::ariza_yaniti(test::Ariza::Html502), "sunucu 502 döndü", false},
      {test::ariza_yaniti(test::Ariza::JsonDegil200), "Failed to read JSON: ", false},
      {HttpYaniti::json(200, R"({"firmaId":"f"})"), "Sunucu yanıtı beklenmedik", true},
      {HttpYaniti::json(200, R"({"firmaId":1,"jeton":"j"})"), "Sunucu yanıtı beklenmedik", true},
      {HttpYaniti::json(200, R"({"firmaId":"f","jeton":""})"), "Sunucu yanıtı beklenmedik", true},
  };
  for (const auto& d : durumlar) {
    // Clears the log so that the logout count below belongs to this row alone.
    ortam->sunucu.istekleri_temizle();
    ortam->sunucu.yol_ekle("POST", "/kestrova/cihaz", [y = d.yanit](const HttpIstegi&) { return y; });
    auto s = giris_yap("ayse@ornek.com", "gizli parola", baglam);
    ASSERT_FALSE(s.tamam()) << d.hata;
    EXPECT_TRUE(s.hata().mesaj.starts_with(d.hata)) << s.hata().mesaj;
    EXPECT_EQ(ortam->sunucu.istekler("POST", "/auth/logout").size(), d.oturum_kapatilir ? 1u : 0u) << d.hata;
    EXPECT_FALSE(std::filesystem::exists(cihaz_kaydi_yolu())) << d.hata;
  }
}

TEST_F(HesapTest, SunucuyaUlasilamazsa) {
  // Without the trust file both login and account opening fail with the same message as an
  // unreachable server.
  std::filesystem::remove(ortam->ortak() / "sunucu-guveni.json");
  EXPECT_EQ(hata(giris_yap("ayse@ornek.com", "gizli parola", baglam)), "Kestrova sunucusuna ulaşılamadı");
  EXPECT_EQ(hata(hesap_ac("a", "b")), "Kestrova sunucusuna ulaşılamadı");
}

TEST_F(HesapTest, HesapAcmaGovdeyiOkumaz) {
  // Trimming covers more than ASCII blanks: the no-break space after the name is removed too,
  // while the space inside it stays.
  EXPECT_TRUE(hesap_ac("  Ayşe Yılmaz \u00a0", "\tayse@ornek.com\n").tamam());
  ASSERT_EQ(ortam->sunucu.istekler("POST", "/kestrova/kayit").size(), 1u);
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/kestrova/kayit")[0].govde, R"({"ad":"Ayşe Yılmaz","eposta":"ayse@ornek.com"})");
  // A success status is enough, so a body that is not JSON does no harm. The failure answer after
  // it is read, since its text becomes the message.
  ortam->sunucu.ariza_koy("POST", "/kestrova/kayit", test::Ariza::JsonDegil200);
  EXPECT_TRUE(hesap_ac("a", "b").tamam());
  ortam->sunucu.ariza_koy("POST", "/kestrova/kayit", test::Ariza::MesajDizi);
  EXPECT_EQ(hata(hesap_ac("a", "b")), "Birinci");
}

TEST_F(HesapTest, CihazKaydiDosyasi) {
  // Jetonsuz ya da jetonu açılamayan kayıt başlık vermez.
  ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"f", std::nullopt}).tamam());
  EXPECT_EQ(cihaz_kaydini_oku(), std::optional<CihazKaydi>(CihazKaydi{"f", std::nullopt}));
  EXPECT_FALSE(cihaz_basliklari(baglam.acik));
  ASSERT_TRUE(dosya_atomik_yaz(cihaz_kaydi_yolu(), std::string_view(R"({"firmaId":"f","jeton":"dp1:AAAA"})")).tamam());
  EXPECT_FALSE(cihaz_basliklari(baglam.acik));
  // Empty or cut-off text, a missing or null firmaId and a non-object all read as no record, just
  // like the missing file below. No error is reported to the caller.
  for (const char* bozuk : {"", "{", R"({"jeton":"x"})", R"({"firmaId":null})", "[]"}) {
    ASSERT_TRUE(dosya_atomik_yaz(cihaz_kaydi_yolu(), std::string_view(bozuk)).tamam());
    EXPECT_FALSE(cihaz_kaydini_oku()) << bozuk;
  }
  std::filesystem::remove(cihaz_kaydi_yolu());
  EXPECT_FALSE(cihaz_kaydini_oku());
  EXPECT_FALSE(cihaz_basliklari(baglam.acik));
  // Kullanıcı kaydı: yazılıp okunur; eski biçim (kullanıcısız) ve bozuk kullanıcı alanı kullanıcısız okunur.
  const CihazKaydi tam{"f", std::string("j"), CihazKullanicisi{"Ayşe Yılmaz", "ayse@ornek.com"}};
  ASSERT_TRUE(cihaz_kaydini_yaz(tam).tamam());
  EXPECT_EQ(cihaz_kaydini_oku(), std::optional<CihazKaydi>(tam));
  // A user field that is not an object, or one with an empty name and a numeric address, is
  // dropped on its own; firmaId survives and the record stays usable.
  for (const char* eski : {R"({"firmaId":"f"})", R"({"firmaId":"f","kullanici":"x"})",
                           R"({"firmaId":"f","kullanici":{"ad":"","eposta":5}})"}) {
    ASSERT_TRUE(dosya_atomik_yaz(cihaz_kaydi_yolu(), std::string_view(eski)).tamam());
    EXPECT_EQ(cihaz_kaydini_oku(), std::optional<CihazKaydi>(CihazKaydi{"f", std::nullopt})) << eski;
  }
}

}  // namespace
}  // namespace kestrova

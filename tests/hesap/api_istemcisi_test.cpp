/*
 * Drives the JSON over HTTPS client against a local test server that records what reaches it, so a
 * test can check both the returned result and the bytes that were sent. Calls through
 * api_json_cagir take their base address from KESTROVA_API, while the timeout and size tests build
 * an ApiIstemcisi with tighter settings and hand it a full address. The fixture has to create
 * ortam first, because the server, its routes and the trust file hang on it. Transport-level
 * refusals are expected to end in one shared text, SUNUCUYA_ULASILAMADI.
 */
#include "kestrova/hesap/api_istemcisi.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/ortak/hesap_ortami.hpp"

namespace kestrova {
namespace {

using test::Ariza;
using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;
using test::OrtamDegiskeni;

class ApiIstemcisiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp with ortam still null. GoogleTest then leaves the test body out,
    // which is why the tests use ortam without checking it.
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    ortam->sunucu.yol_ekle("GET", "/kestrova/yanki", [](const HttpIstegi&) {
      return HttpYaniti::json(200, R"({"tamam":true})");
    });
  }
  Sonuc<json::Deger> cagir(std::string_view yol) { return api_json_cagir("GET", yol, {}, std::nullopt); }

  std::unique_ptr<HesapOrtami> ortam;
};

// A set variable is returned untouched, even when it is empty or ends in a slash. Only a missing
// value or one that is not valid UTF-8, such as the \xff byte here, gives way to the built-in
// address.
TEST(ApiAdresi, OrtamOlduguGibiYoksaYerlesik) {
  {
    OrtamDegiskeni a("KESTROVA_API", "https://ornek.test/api/");
    EXPECT_EQ(api_adresi(), "https://ornek.test/api/");
  }
  {
    OrtamDegiskeni a("KESTROVA_API", "");
    EXPECT_EQ(api_adresi(), "");
  }
  {
    OrtamDegiskeni a("KESTROVA_API", std::string("https://\xff/api"));
    EXPECT_EQ(api_adresi(), YERLESIK_API_ADRESI);
  }
  OrtamDegiskeni a("KESTROVA_API", std::nullopt);
  EXPECT_EQ(api_adresi(), YERLESIK_API_ADRESI);
  EXPECT_TRUE(api_adresi().starts_with("https://") && api_adresi().ends_with("/api"));
}

// The body goes out without spaces and with its keys sorted at both levels: password is added
// first but email is sent first, and a comes before z inside ic. The null member is kept and the
// blanks around the password survive.
TEST_F(ApiIstemcisiTest, GovdeSikisikVeSiraliBasliklarOlduguGibi) {
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("password", " a b ");
  govde.koy("email", "x@y");
  json::Deger ic = json::Deger::bos_nesne();
  ic.koy("z", 1);
  ic.koy("a", nullptr);
  govde.koy("ic", ic);
  ortam->sunucu.yol_ekle("POST", "/kestrova/yanki", [](const HttpIstegi&) { return HttpYaniti::json(200, "{}"); });
  auto r = api_json_cagir("POST", "/kestrova/yanki", {{"X-Kestrova-Cihaz", "ab"}, {"X-Kestrova-Jeton", "j"}}, govde);
  ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
  auto gelen = ortam->sunucu.istekler("POST", "/kestrova/yanki");
  ASSERT_EQ(gelen.size(), 1u);
  EXPECT_EQ(gelen[0].govde, R"({"email":"x@y","ic":{"a":null,"z":1},"password":" a b "})");
  EXPECT_EQ(gelen[0].baslik("Content-Type"), "application/json");
  EXPECT_EQ(gelen[0].baslik("X-Kestrova-Cihaz"), "ab");
  EXPECT_EQ(gelen[0].baslik("X-Kestrova-Jeton"), "j");
  EXPECT_FALSE(gelen[0].baslik("Expect"));

  // Gövdesiz çağrı: gövde de Content-Type da yok (POST ve DELETE dahil).
  for (const char* yontem : {"GET", "POST", "DELETE"}) {
    ortam->sunucu.istekleri_temizle();
    ortam->sunucu.yol_ekle(yontem, "/kestrova/bos", [](const HttpIstegi&) { return HttpYaniti::json(200, "[]"); });
    auto b = api_json_cagir(yontem, "/kestrova/bos", {}, std::nullopt);
    ASSERT_TRUE(b.tamam()) << yontem << ": " << b.hata().mesaj;
    auto g = ortam->sunucu.istekler(yontem, "/kestrova/bos");
    ASSERT_EQ(g.size(), 1u) << yontem;
    EXPECT_FALSE(g[0].baslik("Content-Type")) << yontem;
    EXPECT_TRUE(g[0].govde.empty()) << yontem;
  }
}

TEST_F(ApiIstemcisiTest, TabanVeYolOlduguGibiBirlesir) {
  // Base and path are joined by plain concatenation. A base ending in "/api/" plus
  // "/kestrova/yanki" gives "/api//kestrova/yanki", so the route needs the double slash too;
  // routes are registered without the "/api" part.
  ortam->sunucu.yol_ekle("GET", "//kestrova/yanki", [](const HttpIstegi&) { return HttpYaniti::json(200, "1"); });
  OrtamDegiskeni a("KESTROVA_API", ortam->sunucu.taban() + "/");
  auto r = cagir("/kestrova/yanki");
  ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
  ASSERT_EQ(ortam->sunucu.istekler().size(), 1u);
  EXPECT_EQ(ortam->sunucu.istekler()[0].hedef, "/api//kestrova/yanki");
}

TEST_F(ApiIstemcisiTest, HataMetinleri) {
  struct Durum {
    Ariza ariza;
    const char* metin;
  };
  const Durum durumlar[] = {
      {Ariza::MesajMetin, "Sınama hatası"},
      {Ariza::MesajDizi, "Birinci"},
      {Ariza::MesajSayi, "sunucu 409 döndü"},
      {Ariza::Html502, "sunucu 502 döndü"},
  };
  for (const auto& d : durumlar) {
    // The loop reuses one path, so each registration has to replace the handler of the round
    // before.
    ortam->sunucu.ariza_koy("GET", "/kestrova/ariza", d.ariza);
    auto r = cagir("/kestrova/ariza");
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().mesaj, d.metin);
  }
  // `message` gövdesinin öteki biçimleri.
  struct Govde {
    int durum;
    const char* govde;
    const char* metin;
  };
  // The error text is `message` when it is a string, even an empty one, or the first element when
  // it is an array starting with a string. [1,"iki"] falls back to the status text, because later
  // elements are not searched. A body that is no object, has no such field or is empty falls back
  // as well, for example to "sunucu 503 döndü".
  const Govde govdeler[] = {
      {400, R"({"message":""})", ""},
      {400, R"({"message":[]})", "sunucu 400 döndü"},
      {400, R"({"message":[1,"iki"]})", "sunucu 400 döndü"},
      {400, R"({"message":["bir","iki"],"error":"x"})", "bir"},
      {503, R"(["message"])", "sunucu 503 döndü"},
      {401, R"({"mesaj":"yok"})", "sunucu 401 döndü"},
      {500, "", "sunucu 500 döndü"},
  };
  for (const auto& g : govdeler) {
    HttpYaniti y = HttpYaniti::json(g.durum, g.govde);
    ortam->sunucu.yol_ekle("GET", "/kestrova/ariza", [y](const HttpIstegi&) { return y; });
    auto r = cagir("/kestrova/ariza");
    ASSERT_FALSE(r.tamam()) << g.govde;
    EXPECT_EQ(r.hata().mesaj, g.metin) << g.govde;
  }
}

TEST_F(ApiIstemcisiTest, JsonOlmayanBasariliYanit) {
  for (Ariza a : {Ariza::JsonDegil200, Ariza::BosGovde}) {
    ortam->sunucu.ariza_koy("GET", "/kestrova/ariza", a);
    auto r = cagir("/kestrova/ariza");
    ASSERT_FALSE(r.tamam());
    EXPECT_TRUE(r.hata().mesaj.starts_with("Failed to read JSON: ")) << r.hata().mesaj;
    // The parser's position is part of the message, and it is there for an empty body too.
    EXPECT_NE(r.hata().mesaj.find(" at line 1 column "), std::string::npos) << r.hata().mesaj;
    // Gövdesini okumayan çağrı için başarıdır.
    EXPECT_TRUE(api_cagir("GET", "/kestrova/ariza", {}, std::nullopt).tamam());
  }
}

TEST_F(ApiIstemcisiTest, YanitIcIceEnCok127Duzey) {
  // dizi(3) gives "[[[]]]", so n is exactly the nesting depth. 127 levels parse and 128 do not,
  // although the text is only 256 bytes long: the limit is on depth, not on size.
  auto dizi = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  HttpYaniti y127 = HttpYaniti::json(200, dizi(127));
  HttpYaniti y128 = HttpYaniti::json(200, dizi(128));
  ortam->sunucu.yol_ekle("GET", "/kestrova/127", [y127](const HttpIstegi&) { return y127; });
  ortam->sunucu.yol_ekle("GET", "/kestrova/128", [y128](const HttpIstegi&) { return y128; });
  EXPECT_TRUE(cagir("/kestrova/127").tamam());
  auto r = cagir("/kestrova/128");
  ASSERT_FALSE(r.tamam());
  EXPECT_TRUE(r.hata().mesaj.starts_with("Failed to read JSON: recursion limit exceeded")) << r.hata().mesaj;
}

TEST_F(ApiIstemcisiTest, SureDolunca) {
  IstemciAyari ayar;
  ayar.toplam_sure = std::chrono::milliseconds(400);
  // Hiç yanıt yok: taşıma hatası.
  ortam->sunucu.ariza_koy("GET", "/kestrova/ariza", Ariza::Duraklama);
  ApiIstemcisi istemci(ayar);
  const auto bas = std::chrono::steady_clock::now();
  ApiYaniti y = istemci.gonder(Istek{"GET", ortam->sunucu.taban() + "/kestrova/ariza", {}, std::nullopt});
  // The client has to give up on its own 400 ms budget. The five second bound leaves room for a
  // slow machine and still fails if the call waits without a limit.
  EXPECT_LT(std::chrono::steady_clock::now() - bas, std::chrono::seconds(5));
  EXPECT_EQ(y.tur, ApiYaniti::Tur::Ulasilamadi);
  EXPECT_EQ(sunucu_hata_metni(y), SUNUCUYA_ULASILAMADI);

  // Başlıklar geldi, gövde durdu: başarı, ama gövdeyi okuyan süre metnini alır.
  ortam->sunucu.ariza_koy("GET", "/kestrova/ariza", Ariza::GovdeDuraklamasi);
  ApiIstemcisi ikinci(ayar);
  y = ikinci.gonder(Istek{"GET", ortam->sunucu.taban() + "/kestrova/ariza", {}, std::nullopt});
  EXPECT_EQ(y.tur, ApiYaniti::Tur::Basari);
  auto j = yanit_json_oku(y);
  ASSERT_FALSE(j.tamam());
  EXPECT_EQ(j.hata().mesaj, "yanıt okunurken süre doldu");
}

TEST_F(ApiIstemcisiTest, GovdeSiniriBellegiKorur) {
  // With its two quotes the body is 5002 bytes against a limit of 4096. Passing the limit leaves
  // tur at Basari, because the status had already arrived; the problem is kept in govde_hatasi and
  // surfaces when yanit_json_oku reads the body.
  HttpYaniti buyuk = HttpYaniti::json(200, "\"" + std::string(5000, 'a') + "\"");
  ortam->sunucu.yol_ekle("GET", "/kestrova/buyuk", [buyuk](const HttpIstegi&) { return buyuk; });
  IstemciAyari ayar;
  ayar.govde_siniri = 4096;
  ApiIstemcisi istemci(ayar);
  ApiYaniti y = istemci.gonder(Istek{"GET", ortam->sunucu.taban() + "/kestrova/buyuk", {}, std::nullopt});
  EXPECT_EQ(y.tur, ApiYaniti::Tur::Basari);
  EXPECT_LE(y.govde.size(), 4096u);
  ASSERT_TRUE(y.govde_hatasi);
  EXPECT_FALSE(yanit_json_oku(y).tamam());
}

TEST_F(ApiIstemcisiTest, YonlendirmeYalnizAyniKokene) {
  // Aynı köken: izlenir, başlıklar gider; 303 POST'u gövdesiz GET yapar, 307 olduğu gibi tekrarlar.
  auto yonlendir = [&](int durum, std::string hedef) {
    HttpYaniti y;
    y.durum = durum;
    y.basliklar = {{"Location", std::move(hedef)}};
    return y;
  };
  // A Location without a host is resolved from the server root, so it has to carry the "/api"
  // prefix that yol_ekle leaves out.
  ortam->sunucu.yol_ekle("POST", "/kestrova/eski", [&, y = yonlendir(307, "/api/kestrova/yeni")](const HttpIstegi&) { return y; });
  ortam->sunucu.yol_ekle("POST", "/kestrova/yeni", [](const HttpIstegi&) { return HttpYaniti::json(200, "{}"); });
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("a", 1);
  ASSERT_TRUE(api_json_cagir("POST", "/kestrova/eski", {{"X-Kestrova-Jeton", "gizli"}}, govde).tamam());
  auto yeni = ortam->sunucu.istekler("POST", "/kestrova/yeni");
  ASSERT_EQ(yeni.size(), 1u);
  EXPECT_EQ(yeni[0].govde, R"({"a":1})");
  EXPECT_EQ(yeni[0].baslik("X-Kestrova-Jeton"), "gizli");

  ortam->sunucu.yol_ekle("POST", "/kestrova/gor",
                         [&, y = yonlendir(303, ortam->sunucu.taban() + "/kestrova/yanki")](const HttpIstegi&) { return y; });
  auto r = api_json_cagir("POST", "/kestrova/gor", {}, govde);
  ASSERT_TRUE(r.tamam()) << r.hata().mesaj;
  auto yanki = ortam->sunucu.istekler("GET", "/kestrova/yanki");
  ASSERT_EQ(yanki.size(), 1u);
  EXPECT_TRUE(yanki[0].govde.empty());

  // Başka köken (aynı makinede başka bir kapı, başka bir ad): hiç istek gitmez, taşıma hatasıdır.
  test::GeciciDizin baska_dizin;
  test::HesapSunucusu baska(baska_dizin.yol());
  // The first hop must succeed here, so trust points at the root of ortam->sunucu. Otherwise the
  // same error text could come from the certificate and prove nothing about the redirect.
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu());
  // Each target differs from the base in one part of the origin: the port, the host name, then the
  // scheme. The token header must not follow to any of them.
  for (const std::string& hedef :
       {baska.taban() + "/kestrova/yanki", "https://localhost:" + std::to_string(ortam->sunucu.port()) + "/api/kestrova/yanki",
        "http://127.0.0.1:" + std::to_string(ortam->sunucu.port()) + "/api/kestrova/yanki"}) {
    ortam->sunucu.ariza_koy("GET", "/kestrova/disari", Ariza::YabanciYonlendirme, hedef);
    // The count below covers all recorded requests, so earlier ones have to go. The one that
    // remains is the request that was answered with the redirect.
    ortam->sunucu.istekleri_temizle();
    auto d = api_json_cagir("GET", "/kestrova/disari", {{"X-Kestrova-Jeton", "gizli"}}, std::nullopt);
    ASSERT_FALSE(d.tamam()) << hedef;
    EXPECT_EQ(d.hata().mesaj, SUNUCUYA_ULASILAMADI) << hedef;
    EXPECT_EQ(ortam->sunucu.istekler().size(), 1u) << hedef;
  }
  EXPECT_TRUE(baska.istekler().empty());
}

TEST_F(ApiIstemcisiTest, YalnizHttpsVeGuvenilenKok) {
  // http tabanı.
  {
    OrtamDegiskeni a("KESTROVA_API", "http://127.0.0.1:" + std::to_string(ortam->sunucu.port()) + "/api");
    auto r = cagir("/kestrova/yanki");
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().mesaj, SUNUCUYA_ULASILAMADI);
  }
  // This success is the control: the same call works before trust is changed, so the failures
  // below come from the change.
  ASSERT_TRUE(cagir("/kestrova/yanki").tamam());
  // Güven dosyası yok: sunucunun kökü sistemin deposunda değildir.
  std::filesystem::remove(ortam->ortak() / "sunucu-guveni.json");
  // Trust is changed between calls inside one process and the outcome follows at once, so a client
  // that kept the trusted root from an earlier call would break this test.
  EXPECT_EQ(cagir("/kestrova/yanki").hata().mesaj, SUNUCUYA_ULASILAMADI);
  // Başka bir sunucunun kökü.
  test::GeciciDizin baska_dizin;
  test::HesapSunucusu baska(baska_dizin.yol());
  test::guven_dosyasi_yaz(ortam->ortak(), baska.ca_yolu());
  EXPECT_EQ(cagir("/kestrova/yanki").hata().mesaj, SUNUCUYA_ULASILAMADI);
  // Herkesin yazabildiği bir güven dosyası ya da kök dosyası yok sayılır.
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu());
  ASSERT_TRUE(cagir("/kestrova/yanki").tamam());
  ::chmod((ortam->ortak() / "sunucu-guveni.json").c_str(), 0666);
  EXPECT_EQ(cagir("/kestrova/yanki").hata().mesaj, SUNUCUYA_ULASILAMADI);
  ::chmod((ortam->ortak() / "sunucu-guveni.json").c_str(), 0644);
  ::chmod(ortam->sunucu.ca_yolu().c_str(), 0666);
  // The trust file is back to 0644 at this point, so this failure comes from the mode of the root
  // certificate file alone. Both files are checked, and restoring both modes makes the call work
  // again.
  EXPECT_EQ(cagir("/kestrova/yanki").hata().mesaj, SUNUCUYA_ULASILAMADI);
  ::chmod(ortam->sunucu.ca_yolu().c_str(), 0644);
  EXPECT_TRUE(cagir("/kestrova/yanki").tamam());
}

TEST_F(ApiIstemcisiTest, VekilKullanilmaz) {
  // Ölü bir kapıdaki vekil: istemci doğrudan bağlanır.
  OrtamDegiskeni v1("https_proxy", "http://127.0.0.1:9");
  OrtamDegiskeni v2("HTTPS_PROXY", "http://127.0.0.1:9");
  OrtamDegiskeni v3("all_proxy", "http://127.0.0.1:9");
  auto r = cagir("/kestrova/yanki");
  EXPECT_TRUE(r.tamam()) << r.hata().mesaj;
}

TEST_F(ApiIstemcisiTest, BasliktaSatirSonuGonderilmez) {
  // Written out as it stands, this value would end its own line and add an X-Sizinti header. The
  // whole call is refused before anything is sent, instead of the value being trimmed, and the
  // empty request list shows it.
  auto r = api_json_cagir("GET", "/kestrova/yanki", {{"X-Kestrova-Jeton", "a\r\nX-Sizinti: 1"}}, std::nullopt);
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, SUNUCUYA_ULASILAMADI);
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
}

}  // namespace
}  // namespace kestrova

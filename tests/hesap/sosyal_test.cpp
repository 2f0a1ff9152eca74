/*
 * Checks sign-in through a browser, from building the address to exchanging the returned code.
 * sosyal_giris_baslat yields an address, a verifier and an open loopback listener; that bundle is
 * moved into sosyal_giris_bekle on a second thread, while the test thread plays the browser with a
 * raw socket or with libcurl. The wait answers the browser with a page and hands its outcome back
 * through a future, so both sides are checked. An atomic flag shared by the two threads ends the
 * wait early. The query, escaping and address helpers are also tested alone, without a listener.
 */
#include "kestrova/hesap/sosyal.hpp"

#include <gtest/gtest.h>

#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "tests/ortak/hesap_ortami.hpp"

namespace kestrova {
namespace {

using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;
using test::OrtamDegiskeni;
using namespace std::chrono_literals;

// Tarayıcının yerine: dinleyiciye ham bir istek gönderir, bağlantı kapanana dek yanıtı okur.
std::string ham_istek(std::uint16_t kapi, std::string_view istek) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kapi);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    // A recognisable text in place of a reply: the cancel test uses it to see that the listener
    // has closed.
    return "(bağlanılamadı)";
  }
  (void)!::send(fd, istek.data(), istek.size(), MSG_NOSIGNAL);
  // Reading goes on until the peer closes the connection, with no time limit here. A listener that
  // answered but kept the connection open would hang the test.
  std::string yanit;
  char tampon[4096];
  ssize_t n;
  while ((n = ::recv(fd, tampon, sizeof tampon, 0)) > 0) yanit.append(tampon, static_cast<std::size_t>(n));
  ::close(fd);
  return yanit;
}

std::string get(std::uint16_t kapi, std::string_view hedef) {
  return ham_istek(kapi, fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", hedef));
}

// Gerçek bir tarayıcı gibi: adresi açar, yönlendirmeleri (http'ye de) izler, son sayfayı döndürür.
std::string tarayicida_ac(const std::string& adres, const std::filesystem::path& kok) {
  CURL* h = curl_easy_init();
  std::string sayfa;
  curl_easy_setopt(h, CURLOPT_URL, adres.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, kok.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // The chain starts at the HTTPS account server and ends at the plain HTTP listener on loopback,
  // so redirects have to be followed across schemes.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
  // The unary plus turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning anything but the byte count received makes libcurl abort the
  // transfer.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t b, std::size_t n, void* k) {
    static_cast<std::string*>(k)->append(p, b * n);
    return b * n;
  });
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sayfa);
  const CURLcode r = curl_easy_perform(h);
  curl_easy_cleanup(h);
  return r == CURLE_OK ? sayfa : fmt::format("(tarayıcı: {})", curl_easy_strerror(r));
}

// Stops right before the length, because the tests append the size of the body they actually
// received.
constexpr std::string_view SAYFA_BASLIGI =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
constexpr std::string_view BULUNAMADI = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

TEST(Sosyal, SorguDegeri) {
  struct Durum {
    const char* sorgu;
    const char* anahtar;
    std::optional<std::string> deger;
  };
  // The first matching key wins, the name must match in full, and a key without "=" counts as
  // absent while "kod=" is present but empty. Only the first "=" splits, so a=b=c gives b=c.
  const Durum durumlar[] = {
      {"kod=abc&hata=x", "kod", "abc"},
      {"kod=abc&hata=x", "hata", "x"},
      {"hata=Hesap+bulunamad%C4%B1", "hata", "Hesap bulunamadı"},
      {"kod=", "kod", ""},
      {"kodx=1&kod=2", "kod", "2"},
      {"kod=1&kod=2", "kod", "1"},
      {"kod", "kod", std::nullopt},
      {"", "kod", std::nullopt},
      {"hata=x", "kod", std::nullopt},
      {"a=%", "a", "%"},
      {"a=%4", "a", "%4"},
      {"a=%zz1", "a", "%zz1"},
      {"a=%41%4a%4A", "a", "AJJ"},
      {"a=%+F", "a", "\x0f"},
      {"a=%%41", "a", "%A"},
      {"a=%FF", "a", "\xef\xbf\xbd"},
      {"a=%3Cb%3E", "a", "<b>"},
      {"a=b=c", "a", "b=c"},
  };
  // Broken escapes stay as written: in %%41 the first percent sign is kept and %41 becomes A. In
  // %+F the plus is taken as a number's sign, giving byte 15, so escapes are decoded before plus
  // turns into a space. Bytes that are not valid UTF-8, such as %FF, become U+FFFD.
  for (const auto& d : durumlar) EXPECT_EQ(sorgu_degeri(d.sorgu, d.anahtar), d.deger) << d.sorgu << " " << d.anahtar;
}

TEST(Sosyal, HtmlKacis) {
  // The ampersand is escaped even when it already starts an entity, so &amp; becomes &amp;amp; and
  // the page shows exactly the original text.
  EXPECT_EQ(html_kacis(R"(<a href="x">&amp;</a> 'ş')"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt; 'ş'");
}

TEST(Sosyal, AdresVeDogrulayici) {
  OrtamDegiskeni api("KESTROVA_API", "https://ornek.test/api");
  auto [adres, dogrulayici] = sosyal_giris_adresi("google", "uygulama:53124");
  // 32 bytes are 256 bits, and at 6 bits per character unpadded base64url needs 43 characters.
  EXPECT_EQ(dogrulayici.size(), 43u);
  EXPECT_EQ(dogrulayici.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // The digest is taken over the verifier's text, not over the bytes that text encodes; the cc
  // parameter must be computed the same way.
  const Bayt32 ozet = sha256_ozeti(dogrulayici);
  char cc[64];
  sodium_bin2base64(cc, sizeof cc, ozet.data(), ozet.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  EXPECT_EQ(adres, fmt::format("https://ornek.test/api/auth/sosyal/google/baslat?koken=uygulama%3A53124&cc={}", cc));
  EXPECT_NE(sosyal_giris_adresi("google", "uygulama:1").second, dogrulayici);
}

// SetUp leaves sosyal_giris_bekle running on another thread, and each test then acts as the
// browser or sets the flag. The thread uses iptal, baglam and ayar of the fixture, so it must have
// finished before they are destroyed.
class SosyalBekleme : public ::testing::Test {
 protected:
  void SetUp() override {
    auto g = sosyal_giris_baslat("google");
    ASSERT_TRUE(g.tamam()) << g.hata().mesaj;
    kapi = g->dinleyici.kapi();
    // The address has to name the port this listener really got, or the browser would be sent back
    // to the wrong place.
    EXPECT_NE(g->adres.find(fmt::format("koken=uygulama%3A{}&cc=", kapi)), std::string::npos) << g->adres;
    dogrulayici = g->dogrulayici;
    // Keeps the silent-client case short. It must be set before the thread starts, since nothing
    // guards ayar afterwards.
    ayar.okuma = 300ms;
    sonuc = std::async(std::launch::async, [this, g = std::move(*g)]() mutable {
      return sosyal_giris_bekle(std::move(g), iptal, baglam, ayar);
    });
  }
  void TearDown() override {
    iptal = true;
    // The future is invalid if SetUp failed early or if bitis already took the result, and waiting
    // on an invalid future is undefined.
    if (sonuc.valid()) sonuc.wait();
  }
  // Bekleyiş bittiyse sonucu.
  Sonuc<GirisSonucu> bitis() {
    EXPECT_EQ(sonuc.wait_for(10s), std::future_status::ready);
    return sonuc.get();
  }

  std::uint16_t kapi = 0;
  std::string dogrulayici;
  std::atomic<bool> iptal{false};
  KayitBaglami baglam;
  SosyalBeklemeAyari ayar;
  std::future<Sonuc<GirisSonucu>> sonuc;
};

TEST_F(SosyalBekleme, BaskaYolBeklemeyiBitirmezHataKacisliGosterilir) {
  EXPECT_EQ(get(kapi, "/favicon.ico"), BULUNAMADI);
  // The right path without kod or hata is treated like a foreign path and does not end the wait.
  EXPECT_EQ(get(kapi, "/kestrova-giris"), BULUNAMADI);
  // Okunamayan (hiç bir şey göndermeyen) bir istemci de 404 alır.
  EXPECT_EQ(ham_istek(kapi, ""), BULUNAMADI);
  // Three requests have been answered by now and the wait must still be running.
  EXPECT_EQ(sonuc.wait_for(0ms), std::future_status::timeout);

  const std::string yanit = get(kapi, "/kestrova-giris?hata=%3Cb%3Ex%3C%2Fb%3E");
  ASSERT_TRUE(yanit.starts_with(SAYFA_BASLIGI)) << yanit;
  const auto govde_yeri = yanit.find("\r\n\r\n");
  ASSERT_NE(govde_yeri, std::string::npos);
  const std::string govde = yanit.substr(govde_yeri + 4);
  // Content-Length must equal the body's size in bytes; a character count would be too small
  // because the page holds Turkish letters.
  EXPECT_EQ(yanit.substr(0, govde_yeri + 4),
            fmt::format("{}{}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n", SAYFA_BASLIGI, govde.size()));
  EXPECT_NE(govde.find("<h1>Giriş tamamlanamadı</h1><p>&lt;b&gt;x&lt;/b&gt;</p>"), std::string::npos) << govde;
  EXPECT_EQ(govde.find("<b>x"), std::string::npos);
  EXPECT_NE(govde.find("#C9281C1F"), std::string::npos);
  EXPECT_NE(govde.find("M7 7l10 10M17 7L7 17"), std::string::npos);
  EXPECT_TRUE(govde.starts_with("<!doctype html><html lang=\"tr\">"));
  auto s = bitis();
  ASSERT_FALSE(s.tamam());
  // Escaping belongs to the page only. The caller receives the decoded text, here <b>x</b>.
  EXPECT_EQ(s.hata().mesaj, "<b>x</b>");
}

TEST_F(SosyalBekleme, BosKodIptalSayilir) {
  // A POST with the same target is handled as well, and an empty kod counts as cancelled, not as a
  // code to exchange.
  const std::string yanit = ham_istek(kapi, "POST /kestrova-giris?kod= HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(yanit.find("<h1>Giriş iptal edildi</h1><p>Kestrova uygulamasına dönüp yeniden deneyebilirsiniz.</p>"),
            std::string::npos)
      << yanit;
  auto s = bitis();
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().mesaj, "");
}

TEST_F(SosyalBekleme, IptalBayragi) {
  // No client is connected at this point, so the wait has to notice the flag by itself while idle.
  iptal = true;
  auto s = bitis();
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().mesaj, "");
  // Dinleyici kapandı.
  EXPECT_EQ(get(kapi, "/favicon.ico"), "(bağlanılamadı)");
}

TEST(SosyalSure, TamamlanmazsaBiter) {
  auto g = sosyal_giris_baslat("apple");
  ASSERT_TRUE(g.tamam());
  std::atomic<bool> iptal{false};
  // Sahte saat: her soruda 100 s ilerler.
  SosyalBeklemeAyari ayar;
  // Held by shared_ptr so that copies of the clock function advance the same time. With 100 s per
  // call the limit is passed after a few calls instead of minutes of real waiting.
  auto an = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  ayar.saat = [an] { return *an += 100s; };
  auto s = sosyal_giris_bekle(std::move(*g), iptal, KayitBaglami{}, ayar);
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().mesaj, "Tarayıcıda giriş tamamlanmadı; yeniden deneyin");
}

class SosyalSunucuyla : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
  }
  std::unique_ptr<HesapOrtami> ortam;
};

TEST_F(SosyalSunucuyla, TarayicidanKodGelirTakasEdilir) {
  auto g = sosyal_giris_baslat("google");
  ASSERT_TRUE(g.tamam());
  // Copied first because g is moved into the thread below.
  const std::string adres = g->adres;
  std::atomic<bool> iptal{false};
  KayitBaglami baglam{{}, "masa", std::nullopt};
  baglam.acik[0] = 7;
  // The wait must run in parallel: tarayicida_ac returns only after the listener has answered the
  // final redirect.
  auto sonuc = std::async(std::launch::async, [&, g = std::move(*g)]() mutable {
    return sosyal_giris_bekle(std::move(g), iptal, baglam);
  });
  const std::string sayfa = tarayicida_ac(adres, ortam->sunucu.ca_yolu());
  EXPECT_NE(sayfa.find("<h1>Giriş yapıldı</h1><p>Kestrova uygulamasına dönebilirsiniz; bu sekmeyi kapatabilirsiniz.</p>"),
            std::string::npos)
      << sayfa;
  EXPECT_NE(sayfa.find("#0A8F5E"), std::string::npos);
  ASSERT_EQ(sonuc.wait_for(20s), std::future_status::ready);
  auto s = sonuc.get();
  ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
  ASSERT_TRUE(std::holds_alternative<GirisYapildi>(*s));
  EXPECT_EQ(std::get<GirisYapildi>(*s).kayit.firmaId, "firma-1");
  // The device record was also written to disk, not just returned.
  EXPECT_TRUE(cihaz_kaydini_oku());
  // Takas doğrulayıcıyı taşıdı (sunucu S256 özetini denetledi); cihaz başlığı gitmedi.
  auto takas = ortam->sunucu.istekler("POST", "/auth/sosyal/takas");
  ASSERT_EQ(takas.size(), 1u);
  EXPECT_FALSE(takas[0].baslik("X-Kestrova-Cihaz"));
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/kestrova/cihaz").size(), 1u);
}

TEST_F(SosyalSunucuyla, KodHatadanOnceGelir) {
  // Takas yanıtı iki adım isterse giriş tamamlanamaz; istenen kod takasa gider.
  HttpYaniti iki_adim = HttpYaniti::json(200, R"({"status":"needs_totp","mfaTicket":"m"})");
  ortam->sunucu.yol_ekle("POST", "/auth/sosyal/takas", [iki_adim](const HttpIstegi&) { return iki_adim; });
  auto g = sosyal_giris_baslat("google");
  ASSERT_TRUE(g.tamam());
  const std::uint16_t kapi = g->dinleyici.kapi();
  const std::string dogrulayici = g->dogrulayici;
  std::atomic<bool> iptal{false};
  auto sonuc = std::async(std::launch::async, [&, g = std::move(*g)]() mutable {
    return sosyal_giris_bekle(std::move(g), iptal, KayitBaglami{});
  });
  // With both parameters present kod wins. The page is the success page although the exchange then
  // ends in an error, which reaches only the caller's result.
  const std::string yanit = get(kapi, "/kestrova-giris?kod=abc&hata=x");
  EXPECT_NE(yanit.find("<h1>Giriş yapıldı</h1>"), std::string::npos) << yanit;
  ASSERT_EQ(sonuc.wait_for(20s), std::future_status::ready);
  auto s = sonuc.get();
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().mesaj, "Giriş tamamlanamadı");
  auto takas = ortam->sunucu.istekler("POST", "/auth/sosyal/takas");
  ASSERT_EQ(takas.size(), 1u);
  // The body carries the verifier itself, not its digest, so the server can compute the digest and
  // compare it with cc.
  EXPECT_EQ(takas[0].govde, fmt::format(R"({{"dogrulayici":"{}","kod":"abc"}})", dogrulayici));
  // Sunucu reddederse onun metni.
  ortam->sunucu.ariza_koy("POST", "/auth/sosyal/takas", test::Ariza::MesajMetin);
  EXPECT_EQ(sosyal_kodu_takas_et("k", "d", KayitBaglami{}).hata().mesaj, "Sınama hatası");
}

}  // namespace
}  // namespace kestrova

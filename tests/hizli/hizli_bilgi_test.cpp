// Hızlı destek kaydının alınışı, sınamaların HTTPS hesap sunucusuyla: denemeler (taşıma hatasında
// üç deneme, 2 s arayla; 400 ve üstünde hemen vazgeçme), JSON olmayan gövde, `ad`/`metin`/
// `yalnizFirma`/`logo` kuralları, karakterle kesme, logonun boyut ve piksel sınırları.
#include "kestrova/hizli/hizli_bilgi.hpp"

#include <gtest/gtest.h>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/hesap_ortami.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::Ariza;
using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;

// The two paths below repeat this code. They have to change together, or the routes registered for
// the tests would no longer be the ones requested.
const char* const KOD = "ABCD2345";
const char* const YOL = "/kestrova/hizli/ABCD2345";
const char* const LOGO_YOLU = "/kestrova/hizli/ABCD2345/logo";

// Every byte, alpha included, gets the same value. Such a picture compresses to very little, which
// lets LogoKurallari build a file with huge dimensions and few bytes. The size_t factor keeps the
// product out of 32-bit arithmetic.
std::string png_metni(std::uint32_t w, std::uint32_t h, std::uint8_t ton = 90) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, ton);
  const auto png = *png_kodla(w, h, rgba);
  return std::string(png.begin(), png.end());
}

HttpYaniti png_yaniti(std::string govde) {
  HttpYaniti y;
  y.durum = 200;
  y.basliklar = {{"Content-Type", "image/png"}};
  y.govde = std::move(govde);
  return y;
}

class HizliBilgiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
  }
  // The body and status are captured by value because the server calls the handler later, when the
  // caller's string may be gone. Calling this again for the same path puts the new answer in
  // force.
  void kayit(std::string govde, int durum = 200) {
    ortam->sunucu.yol_ekle("GET", YOL, [govde, durum](const HttpIstegi&) { return HttpYaniti::json(durum, govde); });
  }
  void logo(std::string govde) {
    ortam->sunucu.yol_ekle("GET", LOGO_YOLU, [govde](const HttpIstegi&) { return png_yaniti(govde); });
  }
  // The sleep is replaced by one that just records the requested time. Retries therefore run
  // without delay, and beklemeler shows how many pauses there were and how long.
  std::optional<HizliBilgi> al() {
    HizliAlmaCevresi c;
    c.uyu = [this](std::chrono::milliseconds s) { beklemeler.push_back(s); };
    return hizli_bilgi_al(KOD, c);
  }
  std::size_t istek_sayisi(const char* yol) { return ortam->sunucu.istekler("GET", yol).size(); }

  std::unique_ptr<HesapOrtami> ortam;
  std::vector<std::chrono::milliseconds> beklemeler;
};

TEST_F(HizliBilgiTest, KayitVeLogo) {
  kayit(R"({"ad":"Örnek Ltd","metin":"Destek ekibimiz bağlanacak","yalnizFirma":false,"logo":true})");
  logo(png_metni(200, 100));
  const auto b = al();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kod, KOD);
  EXPECT_EQ(b->ad, "Örnek Ltd");
  EXPECT_EQ(b->metin, "Destek ekibimiz bağlanacak");
  EXPECT_FALSE(b->yalniz_firma);
  ASSERT_TRUE(b->logo);
  EXPECT_EQ(b->logo->genislik, 200u);
  EXPECT_EQ(b->logo->yukseklik, 100u);
  // Four bytes per pixel: 200 × 100 × 4 = 80000.
  EXPECT_EQ(b->logo->rgba.size(), 200u * 100 * 4);
  EXPECT_EQ(istek_sayisi(YOL), 1u);
  EXPECT_EQ(istek_sayisi(LOGO_YOLU), 1u);
  EXPECT_TRUE(beklemeler.empty());
}

TEST_F(HizliBilgiTest, DurumKoduVeBozukGovdeVazgecer) {
  for (int durum : {404, 400, 500}) {
    // Starts the count afresh, so the 1 below belongs to this status alone.
    ortam->sunucu.istekleri_temizle();
    kayit(R"({"ad":"x"})", durum);
    EXPECT_FALSE(al()) << durum;
    EXPECT_EQ(istek_sayisi(YOL), 1u) << durum;  // ikinci deneme yok
  }
  ortam->sunucu.ariza_koy("GET", YOL, Ariza::JsonDegil200);
  EXPECT_FALSE(al());
  ortam->sunucu.ariza_koy("GET", YOL, Ariza::BosGovde);
  EXPECT_FALSE(al());
  // Covers all the cases above: an answer that arrives, however useless, is final, and no pause
  // for a further attempt was requested.
  EXPECT_TRUE(beklemeler.empty());
}

TEST_F(HizliBilgiTest, UlasilamayanSunucuUcDeneme) {
  // Kapalı bir kapı: her deneme taşıma hatası; iki kez 2 s beklenir, sonra vazgeçilir.
  test::OrtamDegiskeni api("KESTROVA_API", "https://127.0.0.1:1/api");
  EXPECT_FALSE(al());
  // Two pauses lie between three attempts; none follows the last one.
  EXPECT_EQ(beklemeler, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));
}

TEST_F(HizliBilgiTest, AdMetinVeYalnizFirmaKurallari) {
  // ad without a value means the whole record must be refused, in which case the other fields of
  // the row are not looked at.
  struct Durum {
    const char* govde;
    std::optional<std::string> ad;
    std::optional<std::string> metin;
    bool yalniz_firma;
  };
  const std::string uzun_ad(75, 'a');
  std::string turkce;
  // Each group is 4 characters but 7 bytes, since three of its letters take two bytes. The limit
  // of 60 characters is 15 groups, or 105 bytes, which is the substr(0, 15 * 7) in the table.
  for (int i = 0; i < 40; ++i) turkce += "ğüşi";
  const std::string uzun_metin(200, 'm');
  const std::string g1 = R"({"ad":")" + uzun_ad + R"(","metin":")" + uzun_metin + R"("})";
  const std::string g2 = R"({"ad":")" + turkce + R"(","yalnizFirma":"false"})";
  // The rows keep bare pointers into g1 and g2, so those strings must outlive the table.
  // yalniz_firma stays true when the field is missing, is the number 0 or is the text "false";
  // just the JSON value false turns it off. A metin that is not text is dropped without refusing
  // the record.
  const Durum durumlar[] = {
      {R"({"ad":"Firma","yalnizFirma":true})", "Firma", std::nullopt, true},
      {R"({"ad":"Firma"})", "Firma", std::nullopt, true},
      {R"({"ad":"Firma","metin":5,"yalnizFirma":0})", "Firma", std::nullopt, true},
      {g1.c_str(), std::string(60, 'a'), std::string(160, 'm'), true},
      {g2.c_str(), turkce.substr(0, 15 * 7), std::nullopt, true},
      {R"({"ad":42})", std::nullopt, std::nullopt, true},
      {R"({"metin":"x"})", std::nullopt, std::nullopt, true},
      {R"([1,2])", std::nullopt, std::nullopt, true},
  };
  for (const auto& d : durumlar) {
    kayit(d.govde);
    const auto b = al();
    ASSERT_EQ(b.has_value(), d.ad.has_value()) << d.govde;
    if (!b) continue;
    EXPECT_EQ(b->ad, *d.ad) << d.govde;
    EXPECT_EQ(b->metin, d.metin) << d.govde;
    EXPECT_EQ(b->yalniz_firma, d.yalniz_firma) << d.govde;
    EXPECT_FALSE(b->logo);
  }
  // Türkçe ad harflerle kesilir: 60 karakter, geçerli UTF-8.
  kayit(R"({"ad":")" + turkce + R"("})");
  const auto b = al();
  ASSERT_TRUE(b);
  EXPECT_EQ(utf8_coz(b->ad).size(), 60u);
  EXPECT_TRUE(gecerli_utf8(b->ad));
}

TEST_F(HizliBilgiTest, LogoKurallari) {
  // A valid picture is on offer throughout the first loop, so a missing logo there can only be due
  // to the flag in the record.
  logo(png_metni(64, 64));
  // Yalnız JSON true logo ister.
  for (const char* g : {R"({"ad":"F","logo":"true"})", R"({"ad":"F","logo":1})", R"({"ad":"F"})"}) {
    ortam->sunucu.istekleri_temizle();
    kayit(g);
    const auto b = al();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->logo);
    EXPECT_EQ(istek_sayisi(LOGO_YOLU), 0u) << g;
  }
  // Ad metin değilse vazgeçilir; logo yine de istenmiş olabilir.
  ortam->sunucu.istekleri_temizle();
  kayit(R"({"ad":null,"logo":true})");
  EXPECT_FALSE(al());
  // The logo is fetched before the name is judged, so a refused record can still cost this second
  // request.
  EXPECT_EQ(istek_sayisi(LOGO_YOLU), 1u);

  kayit(R"({"ad":"F","logo":true})");
  // Logo yanıtı 404: logo yok, yeniden istenmez.
  ortam->sunucu.istekleri_temizle();
  ortam->sunucu.yol_ekle("GET", LOGO_YOLU, [](const HttpIstegi&) { return HttpYaniti::json(404, "{}"); });
  auto b = al();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->logo);
  EXPECT_EQ(istek_sayisi(LOGO_YOLU), 1u);
  // Çözülmeyen gövde.
  logo("bir resim değil");
  b = al();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->logo);
  // 524288 baytı aşan gövde orada kesilir; kesik resim çözülmez.
  std::vector<std::uint8_t> gurultu(512 * 512 * 4);
  std::uint32_t t = 12345;
  // A fixed seed gives the same noise on every run, and noise hardly compresses: the 1048576 raw
  // bytes stay above the 524288 limit as a PNG, which the assertion below confirms.
  for (auto& b8 : gurultu) b8 = static_cast<std::uint8_t>((t = t * 1103515245u + 12345u) >> 24);
  const auto gp = *png_kodla(512, 512, gurultu);
  ASSERT_GT(gp.size(), LOGO_BAYT_SINIRI);
  ASSERT_TRUE(png_coz(gp, LOGO_PIKSEL_SINIRI));  // bütünü çözülürdü
  logo(std::string(gp.begin(), gp.end()));
  b = al();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->logo);
  // Küçük bir dosyanın bildirdiği çok büyük resim (2048 × 1024 tek renk) çözülmez.
  const std::string dev = png_metni(2048, 1024, 0);
  // Rules out the byte limit as the reason. The picture has 2048 × 1024 = 2097152 pixels, twice
  // the 1024 × 1024 = 1048576 that the last case accepts.
  ASSERT_LT(dev.size(), LOGO_BAYT_SINIRI);
  logo(dev);
  b = al();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->logo);
  // Sınırın içindeki (1024 × 1024) çözülür.
  logo(png_metni(1024, 1024, 0));
  b = al();
  ASSERT_TRUE(b && b->logo);
  EXPECT_EQ(b->logo->genislik, 1024u);
}

// Exercises the parsing alone, with no server or logo involved. An empty metin is kept as an empty
// text and is not turned into "no text", and a record without a logo field does not ask for one.
TEST(HizliBilgiCoz, YanittanKayit) {
  auto d = json_deger_oku(R"({"ad":"ışık","metin":"","yalnizFirma":false})");
  ASSERT_TRUE(d);
  const auto b = hizli_bilgi_coz("KOD23456", *d, std::nullopt);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ad, "ışık");
  EXPECT_EQ(b->metin, "");
  EXPECT_FALSE(b->yalniz_firma);
  EXPECT_FALSE(logo_istendi(*d));
  auto l = json_deger_oku(R"({"logo":true})");
  EXPECT_TRUE(logo_istendi(*l));
}

}  // namespace
}  // namespace kestrova

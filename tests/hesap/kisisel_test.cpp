// Kişisel kimlik ve bağlantı biletleri: bilet isteği, kişisel bilet doğrulaması (güven dosyasının
// sınama anahtarıyla), paylaşım geçerliliği, kimliğin dosyası ve önbelleği. Sınama hesap sunucusu
// gerçek HTTPS konuşur.
#include "kestrova/hesap/kisisel.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"

namespace kestrova {
namespace {

using test::BagModeli;
using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;

class KisiselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    yollar = std::make_unique<test::BagYollari>(ortam->sunucu);
    for (std::size_t i = 0; i < acik.size(); ++i) acik[i] = static_cast<std::uint8_t>(i + 1);
    kisisel_onbellegi_bosalt();
  }
  void TearDown() override { kisisel_onbellegi_bosalt(); }

  std::unique_ptr<HesapOrtami> ortam;
  std::unique_ptr<test::BagYollari> yollar;
  Bayt32 acik{};
  CihazKaydi kayit{"firma-1", std::string("cihaz-jetonu-1")};
};

TEST_F(KisiselTest, BiletAlmaCagriKurallari) {
  // Kayıt yok ya da jetonsuz: hiç çağrı yapılmaz.
  EXPECT_EQ(bilet_al(acik, std::nullopt, 5), std::nullopt);
  EXPECT_EQ(bilet_al(acik, CihazKaydi{"firma-1", std::nullopt}, 5), std::nullopt);
  EXPECT_TRUE(ortam->sunucu.istekler().empty());

  auto z = bilet_al(acik, kayit, 123456789);
  ASSERT_TRUE(z);
  auto istekler = ortam->sunucu.istekler("POST", "/kestrova/bilet");
  ASSERT_EQ(istekler.size(), 1u);
  EXPECT_EQ(istekler[0].govde, R"({"numara":123456789})");
  EXPECT_EQ(istekler[0].baslik("X-Kestrova-Cihaz"), onaltilik_yaz(acik));
  EXPECT_EQ(istekler[0].baslik("X-Kestrova-Jeton"), "cihaz-jetonu-1");
  EXPECT_FALSE(bilet_hizli_mi(z->belge));

  // Zarfın her bozukluğu sessizce yoktur.
  const std::vector<HttpYaniti> bozuklar = {
      HttpYaniti::json(200, R"({"belge":"b"})"),        HttpYaniti::json(200, R"({"belge":"b","imza":5})"),
      HttpYaniti::json(200, R"(["b","i"])"),            HttpYaniti::json(200, "<html>"),
      HttpYaniti::json(500, R"({"belge":"b","imza":"i"})"), HttpYaniti::json(403, R"({"message":"yok"})"),
  };
  for (const auto& y : bozuklar) {
    ortam->sunucu.yol_ekle("POST", "/kestrova/bilet", [y](const HttpIstegi&) { return y; });
    EXPECT_EQ(bilet_al(acik, kayit, 1), std::nullopt) << y.govde;
  }
  ortam->sunucu.yol_ekle("POST", "/kestrova/bilet",
                         [](const HttpIstegi&) { return HttpYaniti::json(200, R"({"belge":"b","imza":"i","x":1})"); });
  EXPECT_EQ(bilet_al(acik, kayit, 1), (BiletZarfi{"b", "i"}));
  {
    test::OrtamDegiskeni kapali("KESTROVA_API", "https://127.0.0.1:9/api");
    EXPECT_EQ(bilet_al(acik, kayit, 1), std::nullopt);
  }
}

// Sunucunun verdiği kişisel bilet, güven dosyasındaki bilet anahtarıyla doğrulanır; başka bir
// bilgisayara, başka firmaya ya da başka izleyiciye geçmez.
TEST_F(KisiselTest, SunucununKisiselBiletiDogrulanir) {
  AnahtarCifti izleyici = AnahtarCifti::uret();
  Bayt32 izleyici_acik = izleyici.acik();
  auto z = bilet_al(izleyici_acik, kayit, 123456789);
  ASSERT_TRUE(z);
  auto r = kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-1", acik, 123456789);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gorunen_ad, "Ayşe (paylaşan: Veli)");
  EXPECT_FALSE(r->yalniz_izleme);
  EXPECT_EQ(r->paylasim_id, "pay-1");
  EXPECT_EQ(r->bakan, izleyici_acik);
  EXPECT_FALSE(kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-1", acik, 123456788));
  EXPECT_FALSE(kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-2", acik, 123456789));
  EXPECT_FALSE(kisisel_bileti_dogrula(z->belge, z->imza, acik, "firma-1", acik, 123456789));

  // kisisel2: hedefin anahtarı büyük harfle de tutar; başka anahtarla tutmaz.
  std::string buyuk = onaltilik_yaz(acik);
  for (char& c : buyuk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  yollar->degistir([&](BagModeli& m) {
    m.bilet_turu = "kisisel2";
    m.bilet_eki = R"(,"hedefAcik":")" + buyuk + "\"";
  });
  z = bilet_al(izleyici_acik, kayit, 123456789);
  ASSERT_TRUE(z);
  r = kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-1", acik, 123456789);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gorunen_ad, "Ayşe (kendi hesabınız)");
  EXPECT_TRUE(r->yalniz_izleme);
  Bayt32 baska = acik;
  baska[0] ^= 1;
  EXPECT_FALSE(kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-1", baska, 123456789));

  // Güven dosyasında anahtar bozuksa hiçbir kişisel bilet geçmez.
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu(), std::nullopt, std::string(64, 'z'));
  EXPECT_FALSE(kisisel_bileti_dogrula(z->belge, z->imza, izleyici_acik, "firma-1", acik, 123456789));
}

TEST_F(KisiselTest, GecerlilikYanitlari) {
  const PaylasimSorgusu sorgu{std::string("pay-9"), acik};
  struct Durum {
    int durum;
    std::string govde;
    Gecerlilik beklenen;
  } durumlar[] = {
      {200, R"({"gecerli":true})", Gecerlilik::Gecerli},
      {200, R"({"gecerli":false,"x":1})", Gecerlilik::Gecersiz},
      {200, R"({"gecerli":"true"})", Gecerlilik::Belirsiz},
      {200, R"({"baska":true})", Gecerlilik::Belirsiz},
      {200, R"([true])", Gecerlilik::Belirsiz},
      {200, "<html>", Gecerlilik::Belirsiz},
      {401, R"({"message":"yok"})", Gecerlilik::Gecersiz},
      {403, R"({"gecerli":true})", Gecerlilik::Gecersiz},
      {404, "{}", Gecerlilik::Belirsiz},
      {500, R"({"gecerli":false})", Gecerlilik::Belirsiz},
  };
  for (const auto& d : durumlar) {
    yollar->degistir([&](BagModeli& m) {
      m.gecerli_durumu = d.durum;
      m.gecerli_govdesi = d.govde;
    });
    EXPECT_EQ(kisisel_gecerli_mi(std::string(64, 'a'), "jeton", sorgu), d.beklenen) << d.durum << " " << d.govde;
  }
  auto istekler = ortam->sunucu.istekler("POST", "/kestrova/kisisel-gecerli");
  ASSERT_FALSE(istekler.empty());
  EXPECT_EQ(istekler.back().govde, R"({"bakan":")" + onaltilik_yaz(acik) + R"(","paylasimId":"pay-9"})");
  EXPECT_EQ(istekler.back().baslik("X-Kestrova-Jeton"), "jeton");
  (void)kisisel_gecerli_mi(std::string(64, 'a'), "jeton", PaylasimSorgusu{std::nullopt, acik});
  EXPECT_EQ(ortam->sunucu.istekler().back().govde, R"({"bakan":")" + onaltilik_yaz(acik) + R"(","paylasimId":null})");
  test::OrtamDegiskeni kapali("KESTROVA_API", "https://127.0.0.1:9/api");
  EXPECT_EQ(kisisel_gecerli_mi(std::string(64, 'a'), "jeton", sorgu), Gecerlilik::Belirsiz);
}

TEST_F(KisiselTest, KimlikDosyasiVeOnbellek) {
  // Dosya ve kayıt yok: yok. Yokun kaydı sessizce başarır.
  EXPECT_EQ(kisisel_kimlik_yukle(acik), std::nullopt);
  kisisel_kimlik_kaydet(std::nullopt);
  EXPECT_EQ(kisisel_kimlik_yukle(acik), std::nullopt);

  // Kayıttan türetilen kimlik önbelleğe girmez: kayıt değişince sonuç da değişir.
  ASSERT_TRUE(cihaz_kaydini_yaz(kayit));
  EXPECT_EQ(kisisel_kimlik_yukle(acik), (KisiselKimlik{"firma-1", onaltilik_yaz(acik), "cihaz-jetonu-1", std::nullopt}));
  ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"firma-2", std::string("j2")}));
  EXPECT_EQ(kisisel_kimlik_yukle(acik)->firmaId, "firma-2");
  EXPECT_EQ(kisisel_kimlik_yap(CihazKaydi{"f", std::nullopt}, acik), std::nullopt);

  // Kaydedilen kimlik: sıkışık, anahtar sırasıyla, satır sonsuz, jeton korumalı, 0600.
  const KisiselKimlik k{"firma-3", onaltilik_yaz(acik), "duz-jeton", std::string("0")};
  kisisel_kimlik_kaydet(k);
  auto ham = metin_dosyasi_oku(kisisel_yolu());
  ASSERT_TRUE(ham);
  EXPECT_TRUE(ham->starts_with(R"({"firmaId":"firma-3","cihaz":")")) << *ham;
  EXPECT_NE(ham->find(R"(","jeton":"dp1:)"), std::string::npos);
  EXPECT_TRUE(ham->ends_with(R"(","windowsKullanici":"0"})"));
  EXPECT_EQ(ham->find("duz-jeton"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(kisisel_yolu().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(kisisel_kimlik_yukle(acik), k);

  // Önbellekten okunur: dosya silinse de (başka bir süreç değil, bu süreç yazdı) kimlik durur.
  std::filesystem::remove(kisisel_yolu());
  EXPECT_EQ(kisisel_kimlik_yukle(acik), k);
  // Önbellek boşken dosyadan okunur ve önbelleğe girer.
  kisisel_kimlik_kaydet(k);
  kisisel_onbellegi_bosalt();
  EXPECT_EQ(kisisel_kimlik_yukle(acik), k);

  // Yokun kaydı dosyayı siler ve önbelleği boşaltır: sıradaki okuma kayda düşer.
  kisisel_kimlik_kaydet(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(kisisel_yolu()));
  EXPECT_EQ(kisisel_kimlik_yukle(acik)->firmaId, "firma-2");
}

// Jetonu çözülemeyen (bozuk ya da başka bir hesabın korumasıyla yazılmış) bir dosya kimlik vermez
// ve kayda da düşülmez; kimlik olarak okunmayan bir dosya ise kayda düşer.
TEST_F(KisiselTest, CozulemeyenJetonKayitKullanmaz) {
  ASSERT_TRUE(cihaz_kaydini_yaz(kayit));
  ASSERT_TRUE(dosya_atomik_yaz(kisisel_yolu(),
                               R"({"firmaId":"f","cihaz":"c","jeton":"dp1:AAECAwQFBgcICQoLDA0ODxAREhM="})", 0600));
  EXPECT_EQ(kisisel_kimlik_yukle(acik), std::nullopt);
  ASSERT_TRUE(dosya_atomik_yaz(kisisel_yolu(), R"({"firmaId":"f","cihaz":"c"})", 0600));
  EXPECT_EQ(kisisel_kimlik_yukle(acik)->firmaId, "firma-1");
}

}  // namespace
}  // namespace kestrova

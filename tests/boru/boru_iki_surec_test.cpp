// Yerel kanal gerçek süreçlerle: kökün başlattığı `kestrova host --hizmet --sentetik --sunucu-yok`
// (oturum 5, oturum tablosunda bir sınama hesabı), ham kanal istemcileri (tepsi ve sıradan istemci),
// gerçek bir `kestrova sina` ve `kestrova hizmet durum`.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::HamBoru;
using test::OrtamDegiskeni;
using test::satir_turu;
using test::tur_bekle;

constexpr std::uint32_t OTURUM = 5;

class IkiSurec : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
    if (!kullanici.hazir()) GTEST_SKIP() << "sınama hesabı yaratılamadı";
    ::chmod(dizin.yol().c_str(), 0755);
    std::filesystem::create_directories(urun_makine_klasoru());
    std::ofstream(urun_makine_klasoru() / "oturumlar.txt") << "konsol 5\noturum 5 etkin " << kullanici.ad() << " -\n";
    ::chmod((urun_makine_klasoru() / "oturumlar.txt").c_str(), 0644);
  }

  void hostu_baslat() {
    host.emplace(test::program_yolu(), std::vector<std::string>{"host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
    for (int i = 0; i < 600 && !HamBoru::baglan(OTURUM); ++i) std::this_thread::sleep_for(50ms);
  }

  HamBoru istemci() {
    auto b = HamBoru::baglan(OTURUM, kullanici.uid());
    EXPECT_TRUE(b);
    return std::move(*b);
  }
  std::string host_gunlugu() { return metin_dosyasi_oku(hizmet_veri_klasoru() / "host.log").deger_yoksa(""); }

  test::GeciciDizin dizin;
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  OrtamDegiskeni veri{"LOCALAPPDATA", (dizin / "veri").string()};
  OrtamDegiskeni ev{"HOME", (dizin / "ev").string()};
  OrtamDegiskeni genel{"PUBLIC", (dizin / "genel").string()};
  OrtamDegiskeni boru{"KESTROVA_BORU_KLASORU", (dizin / "boru").string()};
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::to_string(OTURUM)};
  OrtamDegiskeni olay{"KESTROVA_OLAY_ONEKI", "sinama-boru-" + std::to_string(::getpid()) + "-"};
  OrtamDegiskeni ekran{"DISPLAY", std::nullopt};
  OrtamDegiskeni oturum_kullanicisi{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni kesif{"KESTROVA_KESIF_DINLEME", "127.0.0.1:0"};
  test::GeciciKullanici kullanici{dizin.yol()};
  std::optional<test::CalisanProgram> host;
};

TEST_F(IkiSurec, TepsiGelenBaglantiyiReddeder) {
  Ayarlar a;
  a.onay = true;
  ASSERT_TRUE(ayarlari_kaydet(a));
  hostu_baslat();
  auto tepsi = istemci();
  auto ilk = tepsi.satir(10s);
  ASSERT_TRUE(ilk);
  auto durum = sunucudan_json_oku(*ilk);
  ASSERT_TRUE(durum && std::holds_alternative<Durum>(*durum)) << *ilk;
  const Durum d = std::get<Durum>(*durum);
  ASSERT_TRUE(d.ayarlar && d.ayarlar->onay);
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"Tepsi"})"));
  auto oteki = istemci();
  ASSERT_TRUE(oteki.satir(10s));
  std::this_thread::sleep_for(300ms);  // Tepsi işlensin

  test::CalisanProgram sina(test::program_yolu(), {"sina", "127.0.0.1:" + std::to_string(d.port), "--sifre", d.gecici,
                                                   "--betik", "yok", "--sunucu-yok", "--cikti", (dizin / "sina.ppm").string()},
                            {"KESTROVA_YEREL_YOK=1"});
  auto iste = tur_bekle(tepsi, "OnayIste", 60s);
  ASSERT_TRUE(iste) << host_gunlugu();
  auto istek = sunucudan_json_oku(*iste);
  ASSERT_TRUE(istek);
  const auto kimlik = std::get<sunucudan::OnayIste>(*istek).kimlik;
  EXPECT_EQ(kimlik, 1u);
  // Tepsi olmayan istemci isteği görmez, yanıtı sayılmaz.
  ASSERT_TRUE(oteki.yaz(R"({"tur":"OnayYanit","kimlik":1,"izin":true})"));
  EXPECT_FALSE(tur_bekle(oteki, "OnayIste", 1s));
  EXPECT_FALSE(tur_bekle(oteki, "Tamam", 500ms));
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"OnayYanit","kimlik":1,"izin":false})"));
  EXPECT_TRUE(tur_bekle(tepsi, "Tamam", 20s));
  const auto kod = sina.bitmesini_bekle(60s);
  ASSERT_TRUE(kod);
  EXPECT_EQ(*kod, 1);
  EXPECT_NE(sina.hata().find("Bilgisayardaki kullanıcı bağlantıyı reddetti"), std::string::npos) << sina.hata();
  EXPECT_FALSE(tur_bekle(tepsi, "OnayIptal", 500ms));  // yanıtlanan istek geri çekilmez
}

// Yerel kullanıcı hostun boşta kalma süresinden (15 s) sonra yanıt verir ya da hiç vermez: bekleyen
// iki taraf da bağlantıyı canlı tutar. Gerçek görüntüleyici (`baglan`, Xvfb'de): 25 s'de gelen
// izin oturumu açar; yanıtsız istek hostun sınırında görüntüleyiciye "yanıt vermedi" gerekçesiyle
// ulaşır.
TEST_F(IkiSurec, OnayBeklemesiBostaKalmaSuresiniAsar) {
  test::XSunucusu x("640x480x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
  Ayarlar a;
  a.onay = true;
  ASSERT_TRUE(ayarlari_kaydet(a));
  hostu_baslat();
  auto tepsi = istemci();
  ASSERT_TRUE(tepsi.satir(10s));
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"Tepsi"})"));
  std::this_thread::sleep_for(300ms);  // Tepsi işlensin

  struct Vaka {
    const char* ad;
    std::optional<std::chrono::seconds> yanit;  // yok: yanıt hiç gelmez
  };
  const Vaka vakalar[] = {{"25 s'de izin", 25s}, {"yanıtsız", std::nullopt}};
  std::size_t biten = 0;
  for (const auto& c : vakalar) {
    SCOPED_TRACE(c.ad);
    // Şifre her oturumdan sonra yenilenir: güncel durum yeni bir istemcinin ilk satırıdır.
    auto gozcu = istemci();
    auto ilk = gozcu.satir(10s);
    ASSERT_TRUE(ilk);
    auto durum = sunucudan_json_oku(*ilk);
    ASSERT_TRUE(durum && std::holds_alternative<Durum>(*durum)) << *ilk;
    const Durum d = std::get<Durum>(*durum);
    test::CalisanProgram izleyici(test::program_yolu(),
                                  {"baglan", "127.0.0.1:" + std::to_string(d.port), "--sifre", d.gecici},
                                  {"DISPLAY=" + x.gosterge(), "KESTROVA_YEREL_YOK=1"});
    auto iste = tur_bekle(tepsi, "OnayIste", 60s);
    ASSERT_TRUE(iste) << izleyici.hata() << host_gunlugu();
    const auto kimlik = std::get<sunucudan::OnayIste>(*sunucudan_json_oku(*iste)).kimlik;
    if (c.yanit) {
      // Kullanıcının düşündüğü süre (beklenen bir koşul değil, sınanan gecikme).
      std::this_thread::sleep_for(*c.yanit);
      ASSERT_TRUE(tepsi.yaz(fmt::format(R"({{"tur":"OnayYanit","kimlik":{},"izin":true}})", kimlik)));
      EXPECT_TRUE(izleyici.bekle(
          [&] {
            for (const auto& satir : izleyici.satirlar())
              if (satir.starts_with("@baglandi ")) return true;
            return false;
          },
          60s))
          << izleyici.hata() << host_gunlugu();
      izleyici.sonlandir();
    } else {
      const auto kod = izleyici.bitmesini_bekle(90s);
      ASSERT_TRUE(kod) << izleyici.hata();
      EXPECT_NE(izleyici.hata().find("Bağlantı bitti: Bilgisayardaki kullanıcı yanıt vermedi (ya da ekran başında "
                                     "oturum açmış kimse yok)"),
                std::string::npos)
          << izleyici.hata() << host_gunlugu();
    }
    // Sonraki istek meşgul bir hostu bulmasın: bu bağlantı bitmiş olmalı.
    ++biten;
    ASSERT_TRUE(test::bekle(
        [&] {
          const auto g = host_gunlugu();
          std::size_t n = 0;
          for (auto i = g.find("Bağlantı bitti"); i != std::string::npos; i = g.find("Bağlantı bitti", i + 1)) ++n;
          return n >= biten;
        },
        30s))
        << host_gunlugu();
  }
}

TEST_F(IkiSurec, HizmetDurumKomutu) {
  hostu_baslat();
  // Kök istemci kendi oturumunda kanal bulamaz; yönetici olduğundan hizmetin hostunun oturumunu dener.
  OrtamDegiskeni kendi{"KESTROVA_OTURUM", "9"};
  auto r = test::program_calistir(test::program_yolu(), {"hizmet", "durum"});
  EXPECT_EQ(r.kod, 0) << r.hata;
  EXPECT_TRUE(r.cikti.starts_with("Hizmet bağlı · numara ")) << r.cikti;
  EXPECT_NE(r.cikti.find(" · kalıcı şifre yok\n"), std::string::npos) << r.cikti;
  EXPECT_EQ(r.cikti.find("İnternet: "), std::string::npos);  // sunucusuz host: bağı bilinmiyor
  auto pano = test::program_calistir(test::program_yolu(), {"hizmet", "durum", "x", "--pano"});
  EXPECT_EQ(pano.kod, 0) << pano.hata;
  EXPECT_NE(pano.cikti.find("Hizmetin panosu:\npano açılamadı: ekran yok (DISPLAY tanımlı değil)\nmetin: Err("),
            std::string::npos)
      << pano.cikti;
  // Oturumun kullanıcısı oturum tablosundandır (ortamda kullanıcı ve ekran yok): pano dosyaları onun
  // adına okunur (ekransız oturumda liste boştur).
  EXPECT_TRUE(pano.cikti.ends_with("kullanıcı adına: Some(\"[]\\n\")\n")) << pano.cikti;
  auto buyuk = test::program_calistir(test::program_yolu(), {"hizmet", "durum", "--PANO"});
  EXPECT_EQ(buyuk.cikti.find("Hizmetin panosu:"), std::string::npos);
}

TEST_F(IkiSurec, SahibiHizmetOlmayanKanalaDurumBaglanmaz) {
  test::SahteBoruSunucusu sahte(9, 65534, R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", false);
  auto r = test::program_calistir(test::program_yolu(), {"hizmet", "durum"}, {"KESTROVA_OTURUM=9"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.cikti, "");
  EXPECT_EQ(r.hata, "Kestrova kanalının sahibi hizmet değil; kullanılmadı\nHata: Bu oturumda hizmete bağlanılamadı (kurulu: false)\n");
  auto y = test::program_calistir(test::program_yolu(), {"hizmet", "yenile"}, {"KESTROVA_OTURUM=9"});
  EXPECT_EQ(y.kod, 1);
  EXPECT_EQ(y.hata, "Kestrova kanalının sahibi hizmet değil; kullanılmadı\nHata: Bu oturumda hizmete bağlanılamadı\n");
}

TEST_F(IkiSurec, YenileReddedilenAyarlardaDaSatiriniYazar) {
  hostu_baslat();
  // Ayar dosyası yazılamıyor (yerinde bir klasör var): host kaydedemez ve "Hata" yanıtlar; yenile
  // yanıtı beklemez, satırını yazar ve başarıyla biter. Host yenilenmez, çalışmayı sürdürür.
  std::filesystem::create_directories(veri_klasoru() / "ayarlar.json" / "engel");
  auto r = test::program_calistir(test::program_yolu(), {"hizmet", "yenile"});
  EXPECT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Hizmet yeniden başlatılıyor\n");
  EXPECT_EQ(r.hata, "");
  EXPECT_FALSE(host->bitmesini_bekle(1s));
}

}  // namespace
}  // namespace kestrova

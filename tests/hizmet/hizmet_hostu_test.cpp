// Başlayamayan hizmet hostu gerçek süreçlerle: X ekranı olmayan ya da kimlik dosyası okunamayan
// `kestrova host --hizmet` nedenini host.log'a yazar ve 1 koduyla biter (çıkarken iş parçacıklarını
// beklemez); hizmet biten hostu beklemesinden sonra yeniden başlatır. Ekranı olmayan oturuma
// (metin konsolu, ekransız açılış) hizmet host başlatmaz ve nedenini bir kez yazar.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

using test::kac_kez;

struct BaslamaHatasi {
  std::string ad;
  std::vector<std::string> ortam;
  bool bozuk_kimlik = false;
  std::string neden;
};

TEST(HizmetHostu, BaslatilamayanHostNedeniniYazipKodlaBiter) {
  const std::vector<BaslamaHatasi> durumlar = {
      {"X ekranı yok", {"DISPLAY", "KESTROVA_SENTETIK"}, false, "Hata: X ekranına bağlanılamadı"},
      {"kimlik okunamıyor", {"KESTROVA_SENTETIK=1"}, true, "Hata: Kimlik dosyası açılamadı"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto kimlik = veri_klasoru() / "kimlik.bin";
    std::error_code hk;
    std::filesystem::remove(kimlik, hk);
    if (d.bozuk_kimlik) {
      ASSERT_TRUE(dosya_atomik_yaz(kimlik, "KSK1 başka bir makinenin kabı", 0600));
    }
    const auto gunluk = hizmet_veri_klasoru() / "host.log";
    std::filesystem::remove(gunluk, hk);
    test::CalisanProgram host(test::program_yolu(), {"host", "--hizmet", "--sunucu-yok", "--port", "0"}, d.ortam);
    // Hizmet biten hostu görüp yeniden başlatabilsin diye süreç biter; asılı kalmaz.
    const auto kod = host.bitmesini_bekle(60s);
    ASSERT_TRUE(kod.has_value()) << "host bitmedi: " << metin_dosyasi_oku(gunluk).deger_yoksa("");
    EXPECT_EQ(*kod, 1);
    EXPECT_NE(metin_dosyasi_oku(gunluk).deger_yoksa("").find(d.neden), std::string::npos)
        << metin_dosyasi_oku(gunluk).deger_yoksa("");
  }
}

TEST(HizmetHostu, BaslatilamayanHostBeklemeyleYenidenBaslar) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::HizmetMakinesi m;
  // Oturumun ekranı var ama X sunucusu yok: her host X ekranına bağlanamadan biter.
  m.oturumlar("konsol 1\noturum 1 etkin - :9876\n");
  test::OrtamDegiskeni birim{"KESTROVA_HIZMET_SURE_BIRIMI", "50"};
  ASSERT_EQ(m.calistir({"hizmet", "kur"}).kod, 0) << m.gunluk();
  EXPECT_TRUE(test::kosul_bekle([&] { return kac_kez(m.gunluk(), " host süreci bitti\n") >= 3; }, 60s)) << m.gunluk();
  EXPECT_GE(kac_kez(m.gunluk(), " host oturum 1 için başlatıldı\n"), 3u);
  EXPECT_NE(m.host_gunlugu().find("Hata: X ekranına bağlanılamadı"), std::string::npos) << m.host_gunlugu();
  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
}

// Ekranı olmayan konsol oturumu (metin konsolunda oturum açmış bir kullanıcı): host başlatılmaz,
// neden bir kez yazılır. Geçen turlar Ctrl+Alt+Del olayıyla sayılır (hizmet her turda olayı bir
// kez alır ve bunu yazar).
TEST(HizmetHostu, EkransizOturumaHostBaslatilmaz) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::HizmetMakinesi m;
  test::GeciciKullanici a(m.dizin.yol());
  ASSERT_TRUE(a.hazir());
  m.oturumlar("konsol 1\noturum 1 etkin " + a.ad() + " -\n");
  ASSERT_EQ(m.calistir({"hizmet", "kur"}).kod, 0) << m.gunluk();
  const std::string neden = " oturum 1 için X ekranı yok; host başlatılmıyor\n";
  ASSERT_TRUE(test::kosul_bekle([&] { return m.gunluk().find(neden) != std::string::npos; }, 30s)) << m.gunluk();
  auto sas = AdliOlay::ac(SAS_OLAYI);
  ASSERT_TRUE(sas);
  for (std::size_t tur = 1; tur <= 5; ++tur) {
    sas->kur();
    ASSERT_TRUE(test::kosul_bekle([&] { return kac_kez(m.gunluk(), "Ctrl+Alt+Del gönderildi") == tur; }, 10s)) << m.gunluk();
  }
  EXPECT_EQ(kac_kez(m.gunluk(), neden), 1u) << m.gunluk();
  EXPECT_EQ(m.gunluk().find("host oturum"), std::string::npos) << m.gunluk();
  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
}

}  // namespace
}  // namespace kestrova

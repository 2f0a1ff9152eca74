// Hizmetin kimliği onu kimin başlattığına bağlı değildir: hizmet yöneticisi hizmeti sistem
// hesabının ortamıyla başlatır (ev klasörü sistem hesabının profili), hizmet ve hostu hep aynı
// kimliği, numarayı ve kalıcı şifreyi okur: açılıştaki gibi başka bir HOME ve XDG klasörleriyle,
// bir kullanıcının kabuğundan `sudo` ile ya da hiç HOME'suz (`env -i`) başlatılsa da. Eski sürümün,
// hizmeti başlatanın ev klasörüne yazdığı veri bir kez kopyalanır, hiçbir şey kaybolmaz.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "kestrova/hizmet/eski_veri.hpp"
#include "kestrova/hizmet/hizmet_calisma.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/kurulum.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::OrtamDegiskeni;

const std::string KIMLIK_KALICI = "tek-kimlik-kalici-27";

struct Baslatan {
  std::string ad;
  std::vector<std::string> ortam;  // hizmet yöneticisini başlatanın ortamına eklenenler/silinenler
};

// Kimlik sınamalarının makinesi: hizmetin makinesi, bir kullanıcı, deneme görüntüsü, konsolunda
// kimsenin oturum açmadığı tek oturum; sınama yarıda kalsa da kurulum kaldırılır.
struct KimlikMakinesi {
  KimlikMakinesi() { m.oturumlar("konsol 1\noturum 1 etkin - -\n"); }
  test::HizmetMakinesi m;
  test::GeciciKullanici u{m.dizin.yol()};
  OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};
};

TEST(HizmetKimligi, BaslataninOrtamiNumarayiVeKaliciSifreyiDegistirmez) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  KimlikMakinesi km;
  auto& m = km.m;
  auto& u = km.u;
  ASSERT_TRUE(u.hazir());
  auto hostun_durumu = [&]() -> std::optional<Durum> {
    std::optional<Durum> d;
    if (!test::kosul_bekle([&] { return (d = m.hostun_durumu(1)).has_value(); }, 60s)) return std::nullopt;
    return d;
  };

  ASSERT_EQ(m.calistir({"hizmet", "kur"}, {"HOME=" + (m.dizin / "ev-kurulum").string()}).kod, 0) << m.gunluk();
  auto ilk = hostun_durumu();
  ASSERT_TRUE(ilk) << m.gunluk();
  {
    auto b = test::HamBoru::baglan(1);
    ASSERT_TRUE(b && b->satir(5s));
    ASSERT_TRUE(b->yaz(fmt::format(R"({{"tur":"Kalici","sifre":"{}"}})", KIMLIK_KALICI)));
    ASSERT_TRUE(test::kosul_bekle([&] { auto d = m.hostun_durumu(1); return d && d->kalici_var; }, 10s));
  }

  const std::vector<Baslatan> baslatanlar = {
      {"açılış, başka HOME ve XDG klasörleriyle",
       {"HOME=" + (m.dizin / "ev-acilis").string(), "XDG_DATA_HOME=" + (m.dizin / "xdg-veri").string(),
        "XDG_CONFIG_HOME=" + (m.dizin / "xdg-ayar").string()}},
      {"kullanıcının kabuğundan sudo",
       {"HOME=" + u.ev().string(), "SUDO_UID=" + std::to_string(u.uid()), "SUDO_USER=" + u.ad(),
        "LOCALAPPDATA=" + (m.dizin / "yerel").string()}},
      {"env -i: HOME ve kullanıcı yok", {"HOME", "USER", "LOGNAME"}},
  };
  for (const auto& b : baslatanlar) {
    SCOPED_TRACE(b.ad);
    // Hizmet durur, yöneticisi çıkar; açılıştaki gibi `hizmet-yoneticisi` kendiliğinden başlayan
    // hizmeti başlatır.
    {
      auto y = HizmetYoneticisi::baglan(false);
      ASSERT_TRUE(y);
      auto h = y->ac(HIZMET_ADI);
      ASSERT_TRUE(h);
      hizmeti_durdur_bekle(*h);
      ASSERT_TRUE(test::kosul_bekle([&] { return m.yoneticiler().empty() && !m.hostun_durumu(1); }, 30s));
    }
    ASSERT_EQ(m.calistir({"hizmet-yoneticisi"}, b.ortam).kod, 0);
    auto d = hostun_durumu();
    ASSERT_TRUE(d) << m.gunluk();
    ASSERT_EQ(d->numara, ilk->numara);
    ASSERT_TRUE(d->kalici_var);
  }
  // Başlatanların klasörlerine hizmetin verisi yazılmadı; veri sistem hesabının profilinde.
  for (const auto& yer : {m.dizin / "ev-acilis" / ".local" / "share" / "Kestrova", m.dizin / "xdg-veri" / "Kestrova",
                          m.dizin / "yerel" / "Kestrova", u.ev() / ".local" / "share" / "Kestrova"})
    EXPECT_FALSE(std::filesystem::exists(yer / "kimlik.bin")) << yer;
  EXPECT_TRUE(std::filesystem::exists(m.hizmetin_verisi() / "kimlik.bin"));
  struct stat st {};
  ASSERT_EQ(::stat(sistem_profili_klasoru().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Eski sürümün hizmeti veriyi onu başlatanın (kökün) veri klasöründe, koruma anahtarını onun
// yapılandırma klasöründe tutuyordu. Hizmet o yeri yöneticiden öğrenir, kimliği, kalıcı şifreyi,
// numarayı, takma adı ve ayarları bir kez sistem hesabının profiline kopyalar; korunmuş dosyalar
// orada açılır. Eski yer kökün kendi penceresinin de veri klasörüdür: oradan hiçbir şey gitmez
// (önceden taşınıyordu: kök olarak açılan pencerenin teması, bağlantı şeması, tepsi yeri "Kur"dan
// sonra kayboluyordu). Profilin kendi kimliği olduktan sonra eski yerdeki yeni bir veri kopyalanmaz.
TEST(HizmetKimligi, EskiSurumunVerisiBirKezTasinir) {
  test::GeciciDizin dizin;
  OrtamDegiskeni makine{"ProgramData", (dizin / "pd").string()};
  std::filesystem::create_directories(hizmet_veri_klasoru());  // hizmetin günlüğü
  const Baytlar anahtar(32, 0x5a);
  Ayarlar ayarlar;
  ayarlar.onay = true;
  ayarlar.sifre_uzunlugu = 9;
  std::vector<std::string> degiskenler;
  {
    OrtamDegiskeni ev{"HOME", (dizin / "kokun-evi").string()};
    ASSERT_TRUE(korumali_dosya_yaz(veri_klasoru() / "kimlik.bin", anahtar));
    ASSERT_TRUE(kalici_sifreyi_yaz(std::string("eski-kalici-sifre")));
    ASSERT_TRUE(dosya_atomik_yaz(numara_yolu(), "123456789"));
    ASSERT_TRUE(dosya_atomik_yaz(takma_ad_yolu(), "ofis@firma"));
    ASSERT_TRUE(ayarlari_kaydet(ayarlar));
    ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "tema.txt", "koyu"));
    degiskenler = eski_veri_degiskenleri();
  }
  // Hizmetin ortamı: yöneticinin bildirdiği eski yer ve sistem hesabının profili.
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortam;
  for (const auto& d : degiskenler) {
    const auto e = d.find('=');
    ortam.push_back(std::make_unique<OrtamDegiskeni>(d.substr(0, e), d.substr(e + 1)));
  }
  test::SistemHesabiGibi sistem;
  const EskiVeriYeri eski = eski_veri_yerini_al();
  EXPECT_EQ(eski.veri, dizin / "kokun-evi" / ".local" / "share" / "Kestrova");
  EXPECT_FALSE(std::getenv(std::string(ESKI_VERI_DEGISKENI).c_str()));  // hostun ortamına geçmez
  const auto eski_kimlik = dosya_oku(eski.veri / "kimlik.bin");
  ASSERT_TRUE(eski_kimlik);
  eski_veriyi_tasi(eski);
  auto kimlik = korumali_dosya_oku(veri_klasoru() / "kimlik.bin");
  ASSERT_TRUE(kimlik);
  EXPECT_EQ(kimlik->baytlar, anahtar);
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("eski-kalici-sifre"));
  EXPECT_EQ(numara_oku(), std::optional<std::uint32_t>(123456789));
  EXPECT_EQ(metin_dosyasi_oku(takma_ad_yolu()).deger_yoksa(""), "ofis@firma");
  EXPECT_EQ(ayarlari_oku(), ayarlar);
  // Eski yer kökün kendi veri klasörüdür: kök olarak açılan pencere onu kullanmaya devam eder,
  // hiçbir dosyası (kimliği, teması) gitmez.
  const auto kalan_kimlik = dosya_oku(eski.veri / "kimlik.bin");
  ASSERT_TRUE(kalan_kimlik);
  EXPECT_EQ(*kalan_kimlik, *eski_kimlik);
  EXPECT_EQ(metin_dosyasi_oku(eski.veri / "tema.txt").deger_yoksa(""), "koyu");
  EXPECT_EQ(metin_dosyasi_oku(veri_klasoru() / "tema.txt").deger_yoksa(""), "koyu");
  EXPECT_NE(metin_dosyasi_oku(hizmet_veri_klasoru() / "hizmet.log").deger_yoksa("").find(" eski hizmet verisi kopyalandı"),
            std::string::npos);

  // Bir kez: eski yerde yeniden bir kimlik belirse de profilin kimliği kalır.
  ASSERT_TRUE(dosya_atomik_yaz(eski.veri / "kimlik.bin", std::string(32, 'b'), 0600));
  eski_veriyi_tasi(eski);
  EXPECT_EQ(korumali_dosya_oku(veri_klasoru() / "kimlik.bin")->baytlar, anahtar);
  EXPECT_TRUE(std::filesystem::exists(eski.veri / "kimlik.bin"));
}

// Gözetimsiz erişim kuruluyken konsoldaki yönetici kalıcı şifreyi README'deki gibi
// (`echo … | sudo kestrova host --kalici-sifre-belirle -`) hizmetin hostuna verir: host onu hemen
// kullanır, hizmetin verisine yazar ve yeniden başlayınca da okur; kısa şifreyi hostun kendi
// metniyle reddeder; `--kalici-sifre-sil` siler. Önceden şifre komutu çalıştıranın (ya da sudo'nun
// kullanıcısının) kendi klasörüne yazılıyor, "Kalıcı şifre kaydedildi" dense de hizmetin hostu onu
// hiç okumuyordu.
TEST(HizmetKimligi, KaliciSifreKomutuHizmetinHostunaGider) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  KimlikMakinesi km;
  auto& m = km.m;
  auto& u = km.u;
  ASSERT_TRUE(u.hazir());
  ASSERT_EQ(m.calistir({"hizmet", "kur"}).kod, 0) << m.gunluk();
  ASSERT_TRUE(test::kosul_bekle([&] { return m.hostun_durumu(1).has_value(); }, 60s)) << m.gunluk();
  const std::vector<std::string> sudo = {"SUDO_UID=" + std::to_string(u.uid()), "SUDO_USER=" + u.ad()};
  auto belirle = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", "-"}, sudo,
                                        KIMLIK_KALICI + "\n");
  ASSERT_EQ(belirle.kod, 0) << belirle.hata;
  EXPECT_EQ(belirle.cikti, "Kalıcı şifre kaydedildi\n");
  auto d = m.hostun_durumu(1);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->kalici_var);
  EXPECT_TRUE(std::filesystem::exists(m.hizmetin_verisi() / "kalici-sifre.bin"));
  EXPECT_FALSE(std::filesystem::exists(u.ev() / ".local" / "share" / "Kestrova" / "kalici-sifre.bin"));
  auto kisa = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", "-"}, {}, "kisa\n");
  EXPECT_EQ(kisa.kod, 1);
  EXPECT_EQ(kisa.hata, "Hata: Kalıcı şifre en az 8 karakter olmalı\n");
  auto sil = m.calistir({"host", "--kalici-sifre-sil"});
  ASSERT_EQ(sil.kod, 0) << sil.hata;
  d = m.hostun_durumu(1);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->kalici_var);
  EXPECT_FALSE(std::filesystem::exists(m.hizmetin_verisi() / "kalici-sifre.bin"));
}

}  // namespace
}  // namespace kestrova

// `kestrova baglan` bir takma ada, ayrı süreçlerle ve geri döngüde: host sinyal sunucusuna
// kaydolur, `defter --ad` onun takma adını hesap sunucusunda alır, görüntüleyici (Xvfb'de) takma adı
// hesap sunucusunda çözüp sinyal sunucusu üzerinden bağlanır; sabitlenmiş anahtar çözülen anahtardan
// farklıysa yalnız kimlik değişikliği uyarısıyla biter.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/core.h>
#include <unistd.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/sunucular/defter_yollari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using test::CalisanProgram;

// Returns what follows the prefix on the first matching line, so later repeats are ignored. A line
// equal to the prefix gives an empty string, while nullopt means that no line matched.
std::optional<std::string> alan(const std::vector<std::string>& satirlar, std::string_view onek) {
  for (const auto& s : satirlar)
    if (s.starts_with(onek)) return s.substr(onek.size());
  return std::nullopt;
}

bool baglandi_mi(const std::vector<std::string>& satirlar, std::uint32_t numara) {
  // The trailing space in the pattern ends the number: 12 matches "@baglandi 12 " but not
  // "@baglandi 123 ".
  for (const auto& s : satirlar)
    if (s.starts_with(fmt::format("@baglandi {} ", numara))) return true;
  return false;
}

TEST(BaglanTakmaAd, TakmaAdlaBaglanirAnahtarDegisinceUyarir) {
  if (!test::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
  test::XSunucusu x("1280x720x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
  test::HesapOrtami hesap;
  // The `giris` run below gets one line of input, the password, so the account must not ask for a
  // second step.
  hesap.sunucu.modeli_degistir(
      [](test::HesapModeli& m) { m.kullanicilar["ayse@ornek.com"].iki_adim = test::HesapModeli::IkiAdim::Yok; });
  // Sunucu hostun anahtarından türeyen numarayı verir: `defter --ad` da onu hesaplar.
  test::SinyalSunucusu sinyal;

  // A: host ve defter; B: görüntüleyici. Yerel ağ keşfi kapalı: yol sunucudan geçer.
  auto ortam = [&](const std::string& veri) {
    std::vector<std::string> o = hesap.ortam();
    // Host and viewer need separate data folders, since the viewer's pinned keys are later read
    // from and changed in veri-b. A list without this entry would stay as it is.
    for (auto& s : o)
      if (s.starts_with("LOCALAPPDATA=")) s = "LOCALAPPDATA=" + (hesap.dizin / veri).string();
    o.push_back("KESTROVA_SUNUCU=" + sinyal.adres());
    o.push_back("KESTROVA_YEREL_YOK=1");
    o.push_back("KESTROVA_KESIF_DINLEME=127.0.0.1:0");
    // The process id is that of the test, so a and b share one prefix while a parallel test run
    // gets another.
    o.push_back(fmt::format("KESTROVA_OLAY_ONEKI=sinama-{}-", ::getpid()));
    o.push_back("PUBLIC=" + (hesap.dizin / "genel").string());
    o.push_back("KESTROVA_SENTETIK");
    return o;
  };
  std::vector<std::string> a = ortam("veri");
  a.push_back("DISPLAY");
  std::vector<std::string> b = ortam("veri-b");
  b.push_back("DISPLAY=" + x.gosterge());

  CalisanProgram host(test::program_yolu(), {"host", "--sentetik", "--port", "0"}, a);
  ASSERT_TRUE(host.satiri_bekle("Bağlantı bekleniyor…")) << host.hata();
  // The lines are searched once, without waiting, so this has to follow the wait above.
  const auto sifre = alan(host.satirlar(), "  Şifre  : ");
  ASSERT_TRUE(sifre.has_value());
  const auto numara_metni = alan(host.satirlar(), "  Numara : ");
  ASSERT_TRUE(numara_metni.has_value());
  const std::uint32_t numara = numara_coz(*numara_metni).value_or(0);
  bool kayitli = false;
  // The assignment in the condition keeps the last answer for the assertion. 600 tries with 50 ms
  // between them give registration about 30 seconds.
  for (int i = 0; i < 600 && !(kayitli = sinyal.kayitli_mi(numara)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(kayitli) << host.hata();

  auto giris = test::program_calistir(test::program_yolu(), {"giris", "ayse@ornek.com"}, a, "gizli parola\n");
  ASSERT_EQ(giris.kod, 0) << giris.hata;
  // The name is given with capitals and a trailing space; the output and the stored record must
  // both use the trimmed lower-case form.
  auto ad = test::program_calistir(test::program_yolu(), {"defter", "--ad", "Destek@Firma "}, a);
  ASSERT_EQ(ad.kod, 0) << ad.hata;
  EXPECT_EQ(ad.cikti, "Takma ad: destek@firma\n");
  const auto kayit = hesap.sunucu.defter().takma_ad("destek@firma");
  ASSERT_TRUE(kayit.has_value());
  EXPECT_EQ(kayit->numara, numara);

  // B kayıtsızdır: çözme cihaz başlıksız ve girişsiz çalışır.
  {
    // The enclosing block ends this viewer before the second one starts on the same data folder.
    CalisanProgram izleyici(test::program_yolu(), {"baglan", "Destek@Firma", "--sifre", *sifre}, b);
    // "@yol" anahtar sabitlendikten sonra yazılır.
    ASSERT_TRUE(izleyici.bekle([&] { return alan(izleyici.satirlar(), "@yol ").has_value(); }, std::chrono::seconds(60)))
        << izleyici.hata();
    EXPECT_TRUE(baglandi_mi(izleyici.satirlar(), numara));
    izleyici.sonlandir();
  }
  const auto cozme = hesap.sunucu.istekler("GET", "/kestrova/ad/destek@firma");
  ASSERT_FALSE(cozme.empty());
  EXPECT_FALSE(cozme[0].baslik("X-Kestrova-Cihaz").has_value());
  const auto bilinenler = hesap.dizin / "veri-b" / "Kestrova" / std::string(BILINENLER_DOSYASI);
  // The pin is looked up under the lower-case name although the viewer was started with
  // "Destek@Firma".
  auto sabit = bilinen_anahtar_bul(bilinenler, "destek@firma");
  ASSERT_TRUE(sabit.has_value()) << "bağlantıdan sonra hostun anahtarı sabitlenir";
  EXPECT_EQ(onaltilik_yaz(*sabit), kayit->cihaz);

  // Sabitlenmiş anahtar başka: bağlanmaz, kimlik değişikliği uyarısıyla biter.
  SabitAnahtar baska = *sabit;
  // Flipping all bits of one byte gives a different key whatever it held, for example 0x3A becomes
  // 0xC5.
  baska[0] ^= 0xFF;
  ASSERT_TRUE(bilinen_anahtar_kaydet(bilinenler, "destek@firma", baska));
  // The first connection may already have printed "Bağlandı", so only lines from this index on
  // count against the second attempt.
  const std::size_t host_satirlari = host.satirlar().size();
  CalisanProgram izleyici(test::program_yolu(), {"baglan", "destek@firma", "--sifre", *sifre}, b);
  const auto kod = izleyici.bitmesini_bekle(std::chrono::seconds(60));
  // An empty value means the viewer was still running after 60 seconds; which exit code it ended
  // with is not checked.
  ASSERT_TRUE(kod.has_value()) << izleyici.hata();
  EXPECT_FALSE(baglandi_mi(izleyici.satirlar(), numara));
  EXPECT_NE(izleyici.hata().find("Bağlantı bitti: destek@firma bilgisayarının kimliği değişti."), std::string::npos)
      << izleyici.hata();
  for (std::size_t i = host_satirlari; i < host.satirlar().size(); ++i)
    EXPECT_FALSE(host.satirlar()[i].starts_with("Bağlandı")) << host.satirlar()[i];
}

}  // namespace
}  // namespace kestrova

// Gözetimsiz erişimin yolculuğu gerçek süreçlerle, kökte, kendi ağ ad alanında ve kendi Xvfb'sinde:
// `hizmet kur` → hizmetin hostu oturum 1'de (kullanıcısı sınamanın hesabı) çalışır, tepsiyi o
// hesapla başlatır; kanaldan kalıcı şifre ve onaylı ayarlar verilir (host ayarla kapanır, hizmet
// ilk beklemeden sonra aynı numarayla yenisini başlatır); kalıcı şifreyle bağlanan görüntüleyici
// (kestrova sina) tepsinin istemindeki "İzin ver"e gerçek bir tıklamayla bağlanır. 7070'i yalnız
// host tutar, tepsi hostun soketlerini, borularını ve günlüğünü almaz. `hizmet kaldir` ve `kaldir` sonunda
// programın hiçbir süreci kalmaz, 7070 boşalır; hizmetin verisi kalır.
#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/core.h>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"
#include "tests/ortak/x_sunucusu.hpp"

#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

const char* const ONAYLI_AYARLAR =
    R"({"tur":"Ayarlar","ayarlar":{"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":true,)"
    R"("pano":true,"dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})";
const std::string KALICI = "kalici-sifre-2718";

TEST(GozetimsizYolculuk, KurKaliciSifreTepsidenOnayVeKaldirma) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::XSunucusu x{"1280x800x24"};
  ASSERT_TRUE(x.hazir());
  ASSERT_EQ(test::komut_calistir({"env", "DISPLAY=" + x.gosterge(), "xhost", "+"}).durum, 0);
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  test::HizmetMakinesi m;
  test::GeciciKullanici a(m.dizin.yol());
  ASSERT_TRUE(a.hazir());
  m.oturumlar("konsol 1\noturum 1 etkin " + a.ad() + " " + x.gosterge() + "\n");

  auto kur = m.calistir({"hizmet", "kur"});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  std::optional<Durum> ilk;
  ASSERT_TRUE(test::kosul_bekle([&] { return (ilk = m.hostun_durumu(1)).has_value(); })) << m.gunluk();
  const auto host = *m.hostun_sureci(1);

  // Kalıcı şifre ve onay: ayar değişince host kapanır, hizmet ilk beklemeden sonra yenisini başlatır.
  {
    auto b = test::HamBoru::baglan(1);
    ASSERT_TRUE(b && b->satir(5s));
    ASSERT_TRUE(b->yaz(fmt::format(R"({{"tur":"Kalici","sifre":"{}"}})", KALICI)));
    ASSERT_TRUE(test::kosul_bekle([&] { auto d2 = m.hostun_durumu(1); return d2 && d2->kalici_var; }, 10s));
    ASSERT_TRUE(b->yaz(ONAYLI_AYARLAR));
  }
  const auto ayar_zamani = SabitSaat::now();
  ASSERT_TRUE(test::kosul_bekle([&] { return ::kill(static_cast<pid_t>(host), 0) != 0; }, 10s));
  std::optional<std::uint32_t> yeni_host;
  ASSERT_TRUE(test::kosul_bekle([&] {
    yeni_host = m.hostun_sureci(1);
    return yeni_host && *yeni_host != host;
  }, 30s)) << m.gunluk();
  const auto geri_donus = SabitSaat::now() - ayar_zamani;
  EXPECT_LT(geri_donus, 10s);  // 0,6 s kapanış + ilk bekleme (yaklaşık 4 s)
  auto sonra = m.hostun_durumu(1);
  ASSERT_TRUE(sonra);
  EXPECT_EQ(sonra->numara, ilk->numara);
  EXPECT_TRUE(sonra->kalici_var);
  ASSERT_TRUE(sonra->ayarlar && sonra->ayarlar->onay);

  // Tepsi, oturumun hesabıyla; hostun 7070 soketini ve borularını tutmaz.
  std::optional<std::uint64_t> serit;
  std::vector<pid_t> tepsiler;
  ASSERT_TRUE(test::kosul_bekle([&] { return !(tepsiler = test::program_surecleri(m.kurulu(), "tepsi")).empty(); }, 30s))
      << m.host_gunlugu();
  EXPECT_EQ(tepsiler.size(), 1u);
  // Tepsinin çıktısı hostun host.log'u değildir; bekçi ilk turunu kanal dinlerken yaptı.
  const auto tepsi_uclari = test::tanimlayicilar(tepsiler[0]);
  for (int fd : {1, 2}) EXPECT_EQ(tepsi_uclari.count(fd) ? tepsi_uclari.at(fd) : "", "/dev/null") << fd;
  EXPECT_EQ(m.host_gunlugu().find("Kestrova hizmetine bağlanılamadı"), std::string::npos) << m.host_gunlugu();
  EXPECT_EQ(test::udp_kapisi_sahipleri(7070), std::vector<pid_t>{static_cast<pid_t>(*yeni_host)});
  EXPECT_EQ(test::paylasilan_nesneler(test::tanimlayicilar(static_cast<pid_t>(*yeni_host)),
                                      test::tanimlayicilar(tepsiler[0]), {0, 1, 2}),
            std::vector<std::string>{});

  // Kalıcı şifreyle bağlanan görüntüleyici: tepsi istemi açar, "İzin ver"e gerçek tıklama.
  test::CalisanProgram sina(test::program_yolu(),
                            {"sina", "127.0.0.1:7070", "--sifre", KALICI, "--cikti", (m.dizin / "sina.ppm").string()});
  test::PencereYeri istem;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        serit = test::agactaki_sinifli_pencere(d, "Kestrova tepsi");
        if (!serit) return false;
        istem = test::pencere_yeri(d, *serit);
        return istem.gorunur && istem.w == 520 && istem.h == 226;
      },
      30s))
      << sina.hata() << m.host_gunlugu();
  std::optional<test::RenkKutusu> izin;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        izin = test::renk_kutusu(test::pencere_resmi(d, *serit), palet_yap(true).vurgu, 80);
        return izin && izin->sag - izin->sol + 1 >= 86;
      },
      10s));
  test::ciktiya_yaz(test::pencere_resmi(d, *serit), "gozetimsiz-onay.png");
  test::tikla(d, istem.x + izin->orta_x(), istem.y + izin->orta_y());
  EXPECT_TRUE(sina.satiri_bekle("Karşı taraf hizmet olarak çalışıyor", 20s)) << sina.hata();
  sina.sonlandir();

  // Kaldırma: hiçbir süreç kalmaz, 7070 boşalır; hizmetin verisi kalır.
  auto kaldir = m.calistir({"hizmet", "kaldir"});
  EXPECT_EQ(kaldir.kod, 0) << kaldir.hata;
  auto program_kaldir = m.calistir({"kaldir"});
  EXPECT_EQ(program_kaldir.kod, 0) << program_kaldir.hata;
  EXPECT_TRUE(test::kosul_bekle([&] { return test::program_surecleri(m.kurulu()).empty(); }, 15s));
  EXPECT_TRUE(test::kosul_bekle([&] { return test::udp_kapisi_sahipleri(7070).empty(); }, 5s));
  EXPECT_FALSE(std::filesystem::exists(m.kurulu()));
  EXPECT_TRUE(std::filesystem::exists(m.hizmet_klasoru()));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace kestrova

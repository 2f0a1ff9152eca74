// "Kur" yolculuğu gerçek süreçlerle, kökte, kendi ağ ad alanında: pencere (bu süreçte, kendi
// hostu 0.0.0.0:7070'de) hizmeti pencerenin yaptığı gibi kurar (`kestrova hizmet kur --veri
// <pencerenin verisi>`, bu sürecin çocuğu). Kurulum süresince ve sonrasında 7070'i pencereden başka
// kimse tutmaz (hizmet yöneticisi, hizmet ve kur süreci pencerenin soketini devralmaz); pencere
// yeniden başlamak üzere kapanınca birkaç saniye içinde 7070'i yalnız hizmetin hostu tutar, numarası
// pencereninkidir ("Numaranız değişmez") ve host.log'da hata yoktur.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(KurYolculugu, PencereninNumarasiHizmetinHostundaKalir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::HizmetMakinesi m;
  test::OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};
  m.oturumlar("konsol 1\noturum 1 etkin - -\n");

  // Pencere kendi hostuyla, çatallanmış bir süreçte (yeniden başlarken süreci biter): numarasını
  // ve Kur'un sonucunu bildirir, sınamanın işaretiyle çıkar.
  int bildiri[2], isaret[2];
  ASSERT_EQ(::pipe2(bildiri, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(isaret, O_CLOEXEC), 0);
  const pid_t pencere = ::fork();
  if (pencere == 0) {
    ana::UygulamaCevresi c = ana::varsayilan_cevre();
    c.dis = std::make_shared<ana::test::SahteDisIslemler>();
    c.hizmet_kurulu_mu = [] { return false; };
    c.hizmet_bu_oturumda_mi = [] { return false; };
    c.ag_gorevleri = false;
    c.program = test::program_yolu();
    ana::AcilisSecenekleri a;
    a.host.sentetik = true;
    auto u = ana::Uygulama::kur(nullptr, a, std::move(c));
    if (!u || !(*u)->host_durumu || !(*u)->kendi_numarasi) ::_exit(3);
    std::string satir = std::to_string(*(*u)->kendi_numarasi) + "\n";
    (void)!::write(bildiri[1], satir.data(), satir.size());
    // Kur: pencerenin çocuğu olarak, pencerenin veri klasörüyle.
    auto kod = yonetici_olarak_bekle(test::program_yolu(), {"hizmet", "kur", "--veri", veri_klasoru().string()});
    satir = std::to_string(kod ? *kod : -1) + "\n";
    (void)!::write(bildiri[1], satir.data(), satir.size());
    char c1;
    (void)!::read(isaret[0], &c1, 1);
    ::_exit(0);
  }
  ::close(bildiri[1]);
  ::close(isaret[0]);
  auto satir_oku = [&]() -> std::string {
    std::string s;
    char ch;
    while (::read(bildiri[0], &ch, 1) == 1 && ch != '\n') s.push_back(ch);
    return s;
  };
  const std::string numara_metni = satir_oku();
  ASSERT_FALSE(numara_metni.empty()) << "pencere kurulamadı";
  const auto numara = static_cast<std::uint32_t>(std::stoul(numara_metni));
  // Pencere tam bu sırada Kur'u çatallıyor olabilir: sahipler çocuğun exec'inden sonra okunur.
  EXPECT_EQ(test::udp_kapisi_sahipleri(7070), std::vector<pid_t>{pencere});
  ASSERT_EQ(satir_oku(), "0") << m.gunluk();
  ASSERT_TRUE(test::kosul_bekle([&] { return m.gunluk().find("host oturum 1 için başlatıldı") != std::string::npos; }, 30s))
      << m.gunluk();
  // Pencere açıkken 7070'i yalnız o tutar: hizmetin hostu kapının boşalmasını bekler; kur süreci,
  // hizmet yöneticisi ve hizmet pencerenin soketini devralmadı.
  std::vector<pid_t> sahipler;
  EXPECT_TRUE(test::hep_tutar([&] { return (sahipler = test::udp_kapisi_sahipleri(7070)) == std::vector<pid_t>{pencere}; }, 1s))
      << ::testing::PrintToString(sahipler) << " (pencere " << pencere << ")";

  // Pencere yeniden başlamak üzere biter: hizmetin hostu kapıyı alır, numara aynıdır.
  const auto kapanis = std::chrono::steady_clock::now();
  ASSERT_EQ(::write(isaret[1], "x", 1), 1);
  int d = 0;
  ASSERT_EQ(::waitpid(pencere, &d, 0), pencere);
  EXPECT_TRUE(WIFEXITED(d) && WEXITSTATUS(d) == 0);
  ::close(isaret[1]);
  ::close(bildiri[0]);
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.hostun_sureci(1)).has_value(); }, 15s)) << m.host_gunlugu();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{static_cast<pid_t>(*host)}; }, 15s))
      << m.host_gunlugu();
  EXPECT_LT(std::chrono::steady_clock::now() - kapanis, 5s);
  auto durum = m.hostun_durumu(1);
  ASSERT_TRUE(durum);
  EXPECT_EQ(durum->numara, numara);
  EXPECT_EQ(durum->port, 7070);
  EXPECT_EQ(m.host_gunlugu().find("Hata"), std::string::npos) << m.host_gunlugu();
  EXPECT_EQ(m.host_gunlugu().find("Address already in use"), std::string::npos) << m.host_gunlugu();
  EXPECT_EQ(m.gunluk().find("host süreci bitti"), std::string::npos) << m.gunluk();

  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
}

}  // namespace
}  // namespace kestrova

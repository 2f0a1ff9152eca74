// Gözetimsiz erişimin kaos sınaması gerçek süreçlerle, kökte, kendi ağ ad alanında ve kendi
// Xvfb'sinde: hizmet ağacının süreçleri (hizmet yöneticisi, hizmet, host, tepsi) rastgele anlarda
// SIGKILL ile öldürülür, arada oturum değişir (konsol iki kullanıcının oturumu arasında gidip
// gelir). Her seferinde bilgisayar, beklemelerden sonra, aynı numarayla ve kalıcı şifreyle bir
// görüntüleyiciye yeniden yanıt verir; hiçbir şey asılı kalmaz (adlı olaylar ölen süreçlere
// dayanır, yöneticisi giden hizmet onu yeniden başlatır, hizmeti ölen host onunla biter).
//
// Süre için hizmetin beklemeleri kısaltılır: hostun yeniden başlatma beklemesi 20 ms'lik birimle
// (80 ms … 1,2 s), hizmetin kendi yeniden başlatılışı 100/100/300 ms (hizmetin hata eylemleri).
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <sstream>

#include <poll.h>
#include <sys/syscall.h>

#include <fmt/core.h>

#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kurulum.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

constexpr int KAOS_TURU = 50;
const std::string KAOS_KALICI = "kaos-kalici-31415";

enum class KaosEylemi { Host, Hizmet, Yonetici, Tepsi, Oturum };
constexpr const char* KAOS_EYLEM_ADI[] = {"host", "hizmet", "yönetici", "tepsi", "oturum değişimi"};

// Sürecin üst süreci (/proc/<pid>/stat'ın dördüncü alanı); okunamazsa 0.
pid_t ust_surec(pid_t pid) {
  const auto s = metin_dosyasi_oku(fmt::format("/proc/{}/stat", pid)).deger_yoksa("");
  const auto k = s.rfind(')');
  if (k == std::string::npos) return 0;
  std::istringstream a(s.substr(k + 2));
  std::string hal;
  long ust = 0;
  a >> hal >> ust;
  return static_cast<pid_t>(ust);
}

// `hedef`i öldürür; `sonra_bitecekler` (hedefin ölümüyle birlikte bitmesi gereken süreçler) de
// bitene dek bekler (bitmiş ama toplanmamış olması yeter). Hepsi bittiyse true.
bool oldur_ve_bekle(pid_t hedef, const std::vector<pid_t>& sonra_bitecekler) {
  std::vector<int> tutamaclar;
  for (pid_t p : sonra_bitecekler) {
    const int t = static_cast<int>(::syscall(SYS_pidfd_open, p, 0));
    if (t >= 0) tutamaclar.push_back(t);
  }
  ::kill(hedef, SIGKILL);
  bool hepsi = true;
  const auto son = SabitSaat::now() + 60s;
  for (int t : tutamaclar) {
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - SabitSaat::now()).count();
    pollfd p{t, POLLIN, 0};
    hepsi = hepsi && kalan > 0 && ::poll(&p, 1, static_cast<int>(kalan)) > 0;
    ::close(t);
  }
  return hepsi;
}

class Kaos {
 public:
  Kaos(test::HizmetMakinesi& m, const std::string& ekran, const std::string& a, const std::string& b)
      : m_(m), ekran_(ekran), a_(a), b_(b) {}

  void tabloyu_yaz() {
    m_.oturumlar(fmt::format("konsol {}\noturum 1 etkin {} {}\noturum 2 etkin {} {}\n", konsol_, a_, ekran_, b_, ekran_));
  }
  void oturumu_degistir() {
    konsol_ = konsol_ == 1 ? 2 : 1;
    tabloyu_yaz();
  }
  std::uint32_t konsol() const { return konsol_; }

  // Konsol oturumunun hostu bir görüntüleyiciye kalıcı şifreyle yanıt veriyorsa numarası.
  std::optional<std::uint32_t> yanit_veren_numara() {
    auto d = m_.hostun_durumu(konsol_);
    if (!d) return std::nullopt;
    test::IzleyiciAyari ayar;
    ayar.kapi = 7070;
    ayar.sifre = KAOS_KALICI;
    test::TestIzleyicisi iz(ayar);
    const bool kabul = iz.kabulu_bekle(10s).has_value();
    iz.bitir();
    if (!kabul) return std::nullopt;
    return d->numara;
  }

  // Eylemin öldüreceği süreç; yoksa yok.
  std::optional<pid_t> surec(KaosEylemi e) const {
    std::vector<pid_t> v;
    switch (e) {
      case KaosEylemi::Host: v = test::program_surecleri(m_.kurulu(), "--hizmet"); break;
      case KaosEylemi::Hizmet: v = test::program_surecleri(m_.kurulu(), "hizmet"); break;
      case KaosEylemi::Yonetici: v = m_.yoneticiler(); break;
      case KaosEylemi::Tepsi: v = test::program_surecleri(m_.kurulu(), "tepsi"); break;
      case KaosEylemi::Oturum: break;
    }
    if (v.empty()) return std::nullopt;
    return v.front();
  }

 private:
  test::HizmetMakinesi& m_;
  std::string ekran_, a_, b_;
  std::uint32_t konsol_ = 1;
};

TEST(HizmetKaosu, OlenSureclerVeOturumDegisimleriBilgisayariErisilmezBirakmaz) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::XSunucusu x{"1024x768x24"};
  ASSERT_TRUE(x.hazir());
  ASSERT_EQ(test::komut_calistir({"env", "DISPLAY=" + x.gosterge(), "xhost", "+"}).durum, 0);
  test::HizmetMakinesi m;
  test::GeciciKullanici a(m.dizin.yol()), b(m.dizin.yol());
  ASSERT_TRUE(a.hazir() && b.hazir());
  // Hostlar deneme görüntüsüyle (tepsiler gerçek X ekranında); beklemeler kısaltılmış.
  test::OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};
  test::OrtamDegiskeni birim{"KESTROVA_HIZMET_SURE_BIRIMI", "20"};
  Kaos k(m, x.gosterge(), a.ad(), b.ad());
  k.tabloyu_yaz();

  ASSERT_EQ(m.calistir({"hizmet", "kur"}).kod, 0) << m.gunluk();
  {
    // Hizmetin kendi yeniden başlatılışı da kısaltılır: yönetici kaydı yeniden okusun diye hizmet
    // durdurulup yeniden başlatılır.
    test::OrtamDegiskeni yonetici{"KESTROVA_HIZMET_YONETICISI", test::program_yolu()};
    auto y = HizmetYoneticisi::baglan(true);
    ASSERT_TRUE(y);
    auto h = y->ac(HIZMET_ADI);
    ASSERT_TRUE(h);
    hizmeti_durdur_bekle(*h);
    ASSERT_TRUE(test::kosul_bekle([&] { return m.yoneticiler().empty(); }, 30s));
    ASSERT_TRUE(h->hata_eylemleri_yaz({{EYLEM_YENIDEN_BASLAT, 100}, {EYLEM_YENIDEN_BASLAT, 100}, {EYLEM_YENIDEN_BASLAT, 300}}, 86400));
    auto r = h->baslat();
    ASSERT_TRUE(r) << r.hata().mesaj << "\n" << m.gunluk();
  }
  ASSERT_TRUE(test::kosul_bekle([&] { return m.hostun_durumu(1).has_value(); }, 60s)) << m.gunluk();
  {
    auto boru = test::HamBoru::baglan(1);
    ASSERT_TRUE(boru && boru->satir(5s));
    ASSERT_TRUE(boru->yaz(fmt::format(R"({{"tur":"Kalici","sifre":"{}"}})", KAOS_KALICI)));
    ASSERT_TRUE(test::kosul_bekle([&] { auto d = m.hostun_durumu(1); return d && d->kalici_var; }, 10s));
  }
  std::optional<std::uint32_t> numara;
  ASSERT_TRUE(test::kosul_bekle([&] { return (numara = k.yanit_veren_numara()).has_value(); }, 60s)) << m.gunluk();

  const unsigned tohum = std::random_device{}();
  std::mt19937 r(tohum);
  std::map<int, std::vector<double>> sureler;
  const auto bas = SabitSaat::now();
  for (int tur = 0; tur < KAOS_TURU; ++tur) {
    auto e = static_cast<KaosEylemi>(r() % 5);
    // Hizmetin turuna, hostun ve tepsinin açılışına göre rastgele bir an.
    std::this_thread::sleep_for(std::chrono::milliseconds(r() % 400));
    std::optional<pid_t> hedef;
    if (e != KaosEylemi::Oturum && !(hedef = k.surec(e))) {
      e = KaosEylemi::Host;  // tepsi henüz yoksa host
      hedef = k.surec(e);
    }
    const auto an = SabitSaat::now();
    if (e == KaosEylemi::Oturum) {
      k.oturumu_degistir();
    } else {
      ASSERT_TRUE(hedef) << "tur " << tur << ": " << KAOS_EYLEM_ADI[static_cast<int>(e)] << " süreci yok\n" << m.gunluk();
      // Onunla bitecekler: hizmetin hostu (hizmet ölünce), yöneticinin hizmeti ve onun hostu
      // (yöneticisi giden hizmet hostunu bitirip yöneticiyi yeniden başlatınca biter). Bilgisayar
      // ancak bunlardan sonra "yeniden" yanıt verir.
      std::vector<pid_t> bitecekler{*hedef};
      for (pid_t h : test::program_surecleri(m.kurulu(), "--hizmet")) {
        const pid_t hizmet = ust_surec(h);
        if ((e == KaosEylemi::Hizmet && hizmet == *hedef) || (e == KaosEylemi::Yonetici && ust_surec(hizmet) == *hedef)) {
          bitecekler.push_back(h);
          bitecekler.push_back(hizmet);
        }
      }
      ASSERT_TRUE(oldur_ve_bekle(*hedef, bitecekler)) << "tur " << tur << " (" << KAOS_EYLEM_ADI[static_cast<int>(e)]
                                                      << "): ölenle bitmesi gerekenler bitmedi\n" << m.gunluk();
    }
    std::optional<std::uint32_t> yeni;
    ASSERT_TRUE(test::kosul_bekle([&] { return (yeni = k.yanit_veren_numara()).has_value(); }, 60s))
        << "tur " << tur << " (" << KAOS_EYLEM_ADI[static_cast<int>(e)] << ", tohum " << tohum << "): bilgisayar yanıt vermiyor\n"
        << m.gunluk() << m.host_gunlugu();
    EXPECT_EQ(*yeni, *numara) << "tur " << tur;
    sureler[static_cast<int>(e)].push_back(std::chrono::duration<double>(SabitSaat::now() - an).count());
  }
  const double toplam = std::chrono::duration<double>(SabitSaat::now() - bas).count();
  std::string ozet;
  for (const auto& [e, v] : sureler)
    ozet += fmt::format(" {} {}× (en çok {:.2f} s)", KAOS_EYLEM_ADI[e], v.size(), *std::max_element(v.begin(), v.end()));
  std::printf("kaos: %d tur %.1f s, tohum %u:%s\n", KAOS_TURU, toplam, tohum, ozet.c_str());

  // Sonunda ağaçta her süreçten bir tane; kaldırma hiçbir şey bırakmaz.
  EXPECT_EQ(test::program_surecleri(m.kurulu(), "--hizmet").size(), 1u);
  EXPECT_EQ(test::program_surecleri(m.kurulu(), "hizmet").size(), 1u);
  EXPECT_EQ(m.yoneticiler().size(), 1u);
  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
  EXPECT_TRUE(test::kosul_bekle([&] { return test::program_surecleri(m.kurulu()).empty(); }, 15s));
  EXPECT_TRUE(m.yoneticiler().empty());
}

}  // namespace
}  // namespace kestrova

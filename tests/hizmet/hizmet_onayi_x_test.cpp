// Hizmet kipinde bağlantı onayı, kullanıcının gördüğü gibi, oturum tablosu ve logind olmayan bir
// masaüstünde (tek konsol oturumu; X sunucusunu kök çalıştırıyor, oturumun kullanıcısı bilinmiyor;
// pencere kökün): hizmet kurulu, onay açık. Hizmetin tepsi bekçisi bilinmeyen kullanıcı için tepsi
// başlatamaz; tepsiyi pencere başlatır. Pencerenin ve tepsinin her hâlinde bir görüntüleyici
// (kestrova sina) hizmetin hostuna bağlanır; istem tepsinin penceresinde görünür ve "İzin ver"e
// gerçek bir tıklamayla görüntüleyici bağlanır. Tepsi menüsünden kapatılınca soracak tepsi kalmaz:
// ret hemen gelir.
#include <gtest/gtest.h>

#include <signal.h>

#include "kestrova/arayuz/tema.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/hizmet_masaustu.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

// Pencerenin ve tepsinin hâli, bağlantı gelmeden önce.
enum class Hal : std::uint8_t { PencereAcik, PencereKucultulmus, PencereKapatildi, TepsiYenidenBasladi, SistemTepsisiGec };

struct OnayHali {
  Hal hal;
  const char* ad;
};

void PrintTo(const OnayHali& h, std::ostream* o) { *o << h.ad; }

class HizmetOnayi : public ::testing::TestWithParam<OnayHali> {};

std::unique_ptr<test::CalisanProgram> goruntuleyici(test::HizmetMasaustu& m) {
  const auto durum = m.m.hostun_durumu(1);
  if (!durum) return nullptr;
  return std::make_unique<test::CalisanProgram>(
      test::program_yolu(), std::vector<std::string>{"sina", "127.0.0.1:7070", "--sifre", durum->gecici, "--cikti",
                                                     (m.m.dizin / "sina.ppm").string()});
}

// İstem görünür olana dek bekler ve "İzin ver"e tıklar; görüntüleyici bağlanmalı.
void izin_ver_ve_baglan(test::HizmetMasaustu& m, test::CalisanProgram& sina, const std::string& resim) {
  auto istem = m.istem_bekle(30s);
  ASSERT_TRUE(istem) << sina.hata() << m.m.host_gunlugu();
  std::optional<test::RenkKutusu> izin;
  CozulmusResim r;
  ASSERT_TRUE(test::bekle(
      [&] {
        r = test::pencere_resmi(m.d, istem->pencere);
        izin = test::renk_kutusu(r, palet_yap(true).vurgu, 80);
        return izin && izin->sag - izin->sol + 1 >= 86;
      },
      10s));
  test::ciktiya_yaz(r, resim);
  test::tikla(m.d, istem->yer.x + izin->orta_x(), istem->yer.y + izin->orta_y());
  EXPECT_TRUE(sina.satir_basini_bekle("Bağlandı:", 20s))
      << sina.hata();
  // Görüntüleyici son kareyi yazıp oturumu kendisi bitirir.
  EXPECT_EQ(sina.bitmesini_bekle(30s), std::optional<int>(0)) << sina.hata();
}

// Tepsinin simgesine sağ tıklama ve açılan menünün son öğesi ("Kapat").
void tepsiyi_menuden_kapat(test::HizmetMasaustu& m, const test::SahteTepsiYoneticisi& y) {
  test::tikla(m.d, y.kap_x() + 16, y.kap_y() + 16, 3);
  // Menü, simgenin açılır pencerelerinden (ipucu da öyledir) yüksek olanıdır.
  std::uint64_t menu = 0;
  test::PencereYeri yer;
  ASSERT_TRUE(test::bekle(
      [&] {
        for (auto w : test::acilir_pencereler(m.d, "Kestrova")) {
          const test::PencereYeri y = test::pencere_yeri(m.d, w);
          if (y.h < 100) continue;
          menu = w;
          yer = y;
        }
        return menu != 0;
      },
      10s))
      << "tepsinin menüsü açılmadı";
  test::ciktiya_yaz(test::pencere_resmi(m.d, menu), "hizmet-onayi-tepsi-menusu.png");
  // Öğeler yukarıdan: "Kestrova'i aç", çizgi, numara, "Bağlantıyı kes", çizgi, "Kapat" (26 ve 9 nokta).
  test::tikla(m.d, yer.x + yer.w / 2, yer.y + 4 + 26 + 9 + 26 + 26 + 9 + 13);
}

TEST_P(HizmetOnayi, IstemTepsidenGelir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_VE_BAGLAMA_ALANINDA();
  ASSERT_TRUE(test::logindi_gizle());
  test::HizmetMasaustu m(test::HizmetMasaustu::Tur::TekKonsol);
  ASSERT_TRUE(m.hazir());
  const Hal hal = GetParam().hal;
  std::optional<test::SahteTepsiYoneticisi> sistem_tepsisi;
  if (hal != Hal::SistemTepsisiGec) sistem_tepsisi.emplace(m.x.gosterge());
  // Küçültülen pencereyi bir pencere yöneticisi gizler.
  std::unique_ptr<test::CalisanProgram> pencere_yoneticisi;
  if (hal == Hal::PencereKucultulmus)
    pencere_yoneticisi = std::make_unique<test::CalisanProgram>(
        "openbox", std::vector<std::string>{"--sm-disable"}, std::vector<std::string>{"DISPLAY=" + m.x.gosterge()});
  ASSERT_TRUE(m.kur());
  ASSERT_TRUE(m.onayi_ac());

  std::unique_ptr<test::CalisanProgram> pencere;
  std::unique_ptr<test::CalisanProgram> tepsi;
  std::size_t yerlesen = 1;  // tepsi hazır olunca yerleşmiş simge sayısı
  switch (hal) {
    case Hal::PencereAcik:
    case Hal::SistemTepsisiGec:
      pencere = m.kurulu_kopyayi_ac();
      ASSERT_TRUE(m.ana_pencere_bekle(60s)) << pencere->hata();
      break;
    case Hal::PencereKucultulmus: {
      pencere = m.kurulu_kopyayi_ac({"--arka"});
      std::optional<std::uint64_t> w;
      ASSERT_TRUE(test::bekle([&] { return (w = test::sinifli_pencere(m.d, "Kestrova", false)).has_value(); }, 60s));
      EXPECT_TRUE(test::bekle([&] { return !test::pencere_yeri(m.d, *w).gorunur; }, 20s));
      break;
    }
    case Hal::PencereKapatildi: {
      pencere = m.kurulu_kopyayi_ac();
      auto w = m.ana_pencere_bekle(60s);
      ASSERT_TRUE(w) << pencere->hata();
      test::kapatma_iletisi_gonder(m.d, *w);
      EXPECT_EQ(pencere->bitmesini_bekle(30s), std::optional<int>(0)) << pencere->hata();
      break;
    }
    case Hal::TepsiYenidenBasladi: {
      pencere = m.kurulu_kopyayi_ac();
      ASSERT_TRUE(m.ana_pencere_bekle(60s)) << pencere->hata();
      std::vector<pid_t> eski;
      ASSERT_TRUE(test::bekle([&] { return (eski = m.tepsiler()).size() == 1; }, 30s));
      ASSERT_TRUE(test::bekle([&] { return !sistem_tepsisi->yerlesenler().empty(); }, 30s));
      yerlesen = sistem_tepsisi->yerlesenler().size() + 1;
      ::kill(eski[0], SIGKILL);
      // Eski tepsinin kilidi dosyaları kapanınca bırakılır; tutulurken başlayan tepsi "başkası
      // var" deyip hemen çıkar.
      ASSERT_TRUE(test::bekle([&] { return test::surec_kapandi(eski[0]); }, 10s));
      ASSERT_TRUE(m.tepsiler().empty());
      tepsi = m.kurulu_kopyayi_ac({"tepsi"});
      break;
    }
  }
  ASSERT_TRUE(test::bekle([&] { return m.tepsiler().size() == 1; }, 30s)) << m.m.host_gunlugu();
  if (hal == Hal::SistemTepsisiGec) {
    // Tepsi bildirim alanı yokken başladı: simgesinin penceresi alanı bekler. Alan şimdi belirir ve
    // simge ona yerleşir.
    ASSERT_TRUE(test::bekle([&] { return test::sinifli_pencere(m.d, "Kestrova bildirim simgesi", false).has_value(); },
                            30s));
    sistem_tepsisi.emplace(m.x.gosterge());
  }
  // Simge yerleşti: tepsi penceresini kurdu, kendini hostta tanıttı.
  ASSERT_TRUE(test::bekle([&] { return sistem_tepsisi->yerlesenler().size() >= yerlesen; }, 30s))
      << [&] {
           // Testin başlattığı tepsi bittiyse çıkış kodu ve hata çıktısı yardımcı olur.
           std::string s = std::to_string(m.tepsiler().size()) + " tepsi\n";
           if (tepsi) {
             const auto kod = tepsi->bitmesini_bekle(0s);
             s += "tepsi " + (kod ? "bitti (" + std::to_string(*kod) + ")" : std::string("çalışıyor")) + ": " +
                  tepsi->hata() + "\n";
           }
           return s + m.m.host_gunlugu();
         }();

  auto sina = goruntuleyici(m);
  ASSERT_TRUE(sina);
  izin_ver_ve_baglan(m, *sina, std::string("hizmet-onayi-") + GetParam().ad + ".png");

  if (hal != Hal::PencereKapatildi) return;
  // Tepsi menüsünden kapatılır; soracak tepsi kalmaz: yeni bağlantı hemen (onayın 30 s'lik
  // sınırından ve görüntüleyicinin 10 s'lik bağlanma sınırından çok önce) reddedilir.
  tepsiyi_menuden_kapat(m, *sistem_tepsisi);
  ASSERT_TRUE(test::bekle([&] { return m.tepsiler().empty(); }, 10s)) << m.tepsiler().size() << " tepsi";
  ASSERT_TRUE(test::bekle(
      [&] {
        const auto d = m.m.hostun_durumu(1);
        return d && !d->bagli;
      },
      20s))
      << m.m.host_gunlugu();
  const auto an = Saat::now();
  auto ikinci = goruntuleyici(m);
  ASSERT_TRUE(ikinci);
  EXPECT_TRUE(ikinci->bitmesini_bekle(30s)) << ikinci->hata();
  const auto sure = Saat::now() - an;
  std::string cikti = ikinci->hata();
  for (const auto& satir : ikinci->satirlar()) cikti += satir + "\n";
  EXPECT_NE(cikti.find("Bilgisayardaki kullanıcı yanıt vermedi"), std::string::npos) << cikti;
  EXPECT_LT(sure, 8s);
  std::printf("soracak tepsi yok → ret: %.2f s\n", std::chrono::duration<double>(sure).count());
}

INSTANTIATE_TEST_SUITE_P(Haller, HizmetOnayi,
                         ::testing::Values(OnayHali{Hal::PencereAcik, "PencereAcik"},
                                           OnayHali{Hal::PencereKucultulmus, "PencereKucultulmus"},
                                           OnayHali{Hal::PencereKapatildi, "PencereKapatildi"},
                                           OnayHali{Hal::TepsiYenidenBasladi, "TepsiYenidenBasladi"},
                                           OnayHali{Hal::SistemTepsisiGec, "SistemTepsisiGec"}),
                         [](const auto& i) { return std::string(i.param.ad); });

}  // namespace
}  // namespace kestrova

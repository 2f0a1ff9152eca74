// Hizmet kipinde bağlantı onayı, kullanıcının gördüğü gibi: hizmet kurulu, onay açık, oturum 1'de
// geçici bir kullanıcı kendi Xvfb'sinde. Pencerenin ve tepsinin her hâlinde bir görüntüleyici
// (kestrova sina) hizmetin hostuna bağlanır; istem tepsinin penceresinde görünür, "İzin ver"e gerçek
// bir tıklamayla görüntüleyici bağlanır. Soracak tepsi yoksa ret hemen gelir.
#include <gtest/gtest.h>

#include <signal.h>

#include "kestrova/arayuz/tema.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/hizmet_masaustu.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"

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

class HizmetOnayi : public ::testing::TestWithParam<OnayHali> {};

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
  EXPECT_TRUE(sina.bekle(
      [&] {
        for (const auto& s : sina.satirlar())
          if (s.starts_with("Bağlandı:")) return true;
        return false;
      },
      20s))
      << sina.hata();
}

TEST_P(HizmetOnayi, IstemTepsidenGelir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::HizmetMasaustu m(std::getenv("KOK_DENE") != nullptr);
  ASSERT_TRUE(m.hazir());
  const Hal hal = GetParam().hal;
  std::optional<test::SahteTepsiYoneticisi> sistem_tepsisi;
  if (hal != Hal::SistemTepsisiGec) sistem_tepsisi.emplace(m.x.gosterge());
  ASSERT_TRUE(m.kur());
  ASSERT_TRUE(m.onayi_ac());
  ASSERT_TRUE(test::bekle([&] { return m.tepsiler().size() == 1; }, 30s)) << m.m.host_gunlugu();

  std::unique_ptr<test::CalisanProgram> pencere;
  switch (hal) {
    case Hal::PencereAcik:
      pencere = m.pencere_ac();
      ASSERT_TRUE(m.ana_pencere_bekle(60s)) << pencere->hata();
      break;
    case Hal::PencereKucultulmus:
      pencere = m.pencere_ac({"--arka"});
      break;
    case Hal::PencereKapatildi: {
      pencere = m.pencere_ac();
      auto w = m.ana_pencere_bekle(60s);
      ASSERT_TRUE(w) << pencere->hata();
      test::kapatma_iletisi_gonder(m.d, *w);
      EXPECT_EQ(pencere->bitmesini_bekle(30s), std::optional<int>(0)) << pencere->hata();
      break;
    }
    case Hal::TepsiYenidenBasladi: {
      const auto eski = m.tepsiler();
      ::kill(eski[0], SIGKILL);
      ASSERT_TRUE(test::bekle(
          [&] {
            const auto t = m.tepsiler();
            return t.size() == 1 && t[0] != eski[0];
          },
          30s));
      break;
    }
    case Hal::SistemTepsisiGec:
      sistem_tepsisi.emplace(m.x.gosterge());
      ASSERT_TRUE(test::bekle([&] { return !sistem_tepsisi->yerlesenler().empty(); }, 20s));
      break;
  }
  const auto durum = m.m.hostun_durumu(1);
  ASSERT_TRUE(durum);
  test::CalisanProgram sina(test::program_yolu(), {"sina", "127.0.0.1:7070", "--sifre", durum->gecici, "--cikti",
                                                   (m.m.dizin / "sina.ppm").string()});
  izin_ver_ve_baglan(m, sina, std::string("hizmet-onayi-") + GetParam().ad + ".png");
  sina.sonlandir();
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

// Görüntüleyici bir tuş basılıyken giderse (pencere kapatılır ya da süreç ölür) hostta hiçbir tuş
// basılı kalmaz: oturum bitince host, oturumun bastığı tuşları bırakır. Host ve görüntüleyici kendi
// Xvfb ekranlarında; tuşlar görüntüleyicinin penceresine XTest ile basılır, hostun klavyesinin
// durumu hostun ekranından okunur.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/klavye_tuslari.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// X başlıkları en sonda: `None` gibi makroları başka başlıklarla çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Ekranda şimdi basılı olan tuş kodları.
std::vector<unsigned> basili_tuslar(Display* d) {
  char harita[32] = {};
  XQueryKeymap(d, harita);
  std::vector<unsigned> r;
  for (unsigned kc = 0; kc < 256; ++kc)
    if (harita[kc / 8] & (1 << (kc % 8))) r.push_back(kc);
  return r;
}

enum class Gidis { Kapatma, Olum };

struct GidisDurumu {
  const char* ad;
  Gidis gidis;
};

void PrintTo(const GidisDurumu& g, std::ostream* o) { *o << g.ad; }

class BasiliTuslar : public testing::TestWithParam<GidisDurumu> {};

TEST_P(BasiliTuslar, GoruntuleyiciGidinceHosttaTusBasiliKalmaz) {
  test::XSunucusu hx("800x600x24");
  test::XSunucusu vx("1280x800x24");
  ASSERT_TRUE(hx.hazir() && vx.hazir()) << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  test::AyriHost host(dizin.yol() / "h", hx.gosterge());
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  ASSERT_TRUE(test::duzen_kur(hx.gosterge(), {"tr"}));
  ASSERT_TRUE(test::duzen_kur(vx.gosterge(), {"tr"}));
  Display* h = XOpenDisplay(hx.gosterge().c_str());
  ASSERT_NE(h, nullptr);
  test::TusBasici klavye(vx.gosterge());
  ASSERT_TRUE(klavye.hazir());

  auto ortam = test::AyriHost::ortam_kur(dizin.yol() / "v", vx.gosterge(),
                                         {"LANG=C.UTF-8", "LC_ALL", "XMODIFIERS", "KESTROVA_YEREL_YOK=1"});
  test::CalisanProgram izleyici(test::program_yolu(),
                                {"baglan", fmt::format("127.0.0.1:{}", host.kapi()), "--sifre", host.sifre(),
                                 "--sunucu-yok"},
                                ortam);
  const std::optional<std::string> pencere = test::bagli_izleyici_penceresi(izleyici, vx.gosterge(), 120s);
  ASSERT_TRUE(pencere) << izleyici.hata() << host.gunluk();
  ASSERT_TRUE(klavye.odakla(std::stoul(*pencere)));

  // Ctrl ve Shift basılı, hostta da basılı görünene dek.
  const unsigned ctrl = klavye.ad_kodu("LCTL"), shift = klavye.ad_kodu("LFSH");
  ASSERT_NE(ctrl, 0u);
  ASSERT_NE(shift, 0u);
  klavye.bas(ctrl, true);
  klavye.bas(shift, true);
  klavye.esitle();
  ASSERT_TRUE(test::bekle([&] { return basili_tuslar(h).size() == 2; }, 60s)) << host.gunluk();

  if (GetParam().gidis == Gidis::Kapatma) {
    test::kapatma_iletisi_gonder(klavye.ekran(), std::stoul(*pencere));
  } else {
    izleyici.sinyal_gonder(SIGKILL);
  }
  EXPECT_TRUE(izleyici.bitmesini_bekle(60s).has_value());
  // Oturum bittiğinde (host yeni şifre yazar) hiçbir tuş basılı değildir.
  EXPECT_TRUE(host.program().satir_basini_bekle("Yeni şifre: ", 120s)) << host.gunluk();
  EXPECT_TRUE(test::bekle([&] { return basili_tuslar(h).empty(); }, 30s))
      << "hostta basılı kalan tuşlar: " << basili_tuslar(h).size();
  klavye.bas(shift, false);
  klavye.bas(ctrl, false);
  XCloseDisplay(h);
}

const GidisDurumu GIDISLER[] = {{"kapatma", Gidis::Kapatma}, {"olum", Gidis::Olum}};

INSTANTIATE_TEST_SUITE_P(Gidisler, BasiliTuslar, testing::ValuesIn(GIDISLER),
                         [](const testing::TestParamInfo<GidisDurumu>& i) { return std::string(i.param.ad); });

}  // namespace
}  // namespace kestrova

// Ana pencerenin "Bu ağda" listesi gerçek süreçlerle: pencere (Xvfb'de, openbox altında) testin
// ağ ad alanında, başka bir host komşu ad alanında; iki ad alanı öntanımlı yolu olmayan tek bir
// yerel ağdır ve aynı bilgisayar adını taşır (aynı makinedeki iki ad alanı). Açılıştaki tarama
// komşu host başlamadan biter ("0 Kestrova"); host başlayınca Geçmiş › "Yeniden tara" onu listeler.
// Resimler ciktilar/ altına.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kestrova/arayuz/tema.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ag_kurulumu.hpp"
#include "tests/ortak/ana_pencere_x.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

bool renk_mi(const CozulmusResim& r, std::uint32_t x, std::uint32_t y, RenkRgba c) {
  const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + x) * 4];
  return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

// Sayfadaki (üst çubuğun altındaki) başarı renkli noktaların satırları: "Bu ağda" listesinde her
// çevrimiçi bilgisayarın bir noktası vardır.
std::size_t liste_satiri_sayisi(const CozulmusResim& r, const Palet& p) {
  std::set<std::uint32_t> satirlar;
  for (std::uint32_t y = 100; y < r.yukseklik; ++y)
    for (std::uint32_t x = 0; x < r.genislik; ++x)
      if (renk_mi(r, x, y, p.basari)) satirlar.insert(y / 20);
  // Bir nokta iki 20'lik dilime taşabilir: bitişik dilimler tek satırdır.
  std::size_t sayi = 0;
  std::optional<std::uint32_t> onceki;
  for (auto s : satirlar) {
    if (!onceki || s > *onceki + 1) ++sayi;
    onceki = s;
  }
  return sayi;
}

std::string numara_satiri(const test::CalisanProgram& host) {
  for (const auto& s : host.satirlar())
    if (s.starts_with("  Numara : ")) return s.substr(11);
  return {};
}

TEST(YerelTaramaX, YenidenTaraKomsuAdAlanindakiHostuListeler) {
  KESTROVA_AG_ALANINDA();
  test::KomsuAgAlani komsu;
  ASSERT_TRUE(komsu.hazir()) << komsu.hata();
  test::XEkrani ekran;
  Display* d = ekran.d;
  ASSERT_NE(d, nullptr) << "Xvfb başlatılamadı";
  if (test::komut_calistir({"sh", "-c", "command -v openbox"}).durum != 0) GTEST_SKIP() << "openbox yok";
  test::GeciciDizin dizin;
  std::filesystem::create_directories(dizin / "openbox");
  test::CalisanProgram wm("openbox", {"--sm-disable"},
                          {"DISPLAY=" + ekran.x.gosterge(), "HOME=" + (dizin / "openbox").string()});
  ASSERT_TRUE(test::bekle([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, DefaultRootWindow(d), &a) && (a.all_event_masks & SubstructureRedirectMask);
  }, 20s)) << wm.hata();

  test::CalisanProgram pencere(test::program_yolu(), {"--sunucu-yok", "--sentetik", "--port", "0"},
                               {"DISPLAY=" + ekran.x.gosterge()});
  std::optional<std::uint64_t> w;
  test::PencereYeri yer;
  CozulmusResim resim;
  const Palet p = palet_yap(false);
  // Pencere openbox'ın çerçevesindedir (kökün çocuğu değil).
  auto pencereyi_bul = [&] {
    if (!(w = test::gorunur_pencere("Kestrova"))) return false;
    yer = test::pencere_yeri(d, *w);
    return yer.gorunur && yer.w >= 1000;
  };
  ASSERT_TRUE(test::bekle(pencereyi_bul, 60s)) << pencere.hata();

  // Geçmiş sekmesi (üçüncü etiket).
  std::vector<int> sekmeler;
  ASSERT_TRUE(test::bekle([&] {
    resim = test::pencere_resmi(d, *w);
    return (sekmeler = test::sekme_ortalari(resim)).size() == 4;
  }, 30s)) << "sekmeler: " << sekmeler.size();
  test::tikla(d, yer.x + sekmeler[2], yer.y + test::SEKME_Y);
  // Açılıştaki tarama bitince "Yeniden tara" düğmesi (kenar renginde çerçeve) görünür; liste boş.
  std::optional<test::RenkKutusu> dugme;
  ASSERT_TRUE(test::bekle([&] {
    resim = test::pencere_resmi(d, *w);
    dugme = test::renk_kutusu(resim, p.kenar, 100);
    return dugme && dugme->sag - dugme->sol > 40 && dugme->sol > static_cast<int>(resim.genislik) / 2;
  }, 30s)) << pencere.hata();
  EXPECT_EQ(liste_satiri_sayisi(resim, p), 0u);
  test::ciktiya_yaz(resim, "yerel-tarama-1-bos.png");

  // Komşu ad alanında başka bir host: kendi verisi ve kanal klasörüyle (pencere onun kanalına değil,
  // kendi hostuna bağlıdır), aynı bilgisayar adıyla.
  for (const char* k : {"b-veri", "b-boru", "b-calisma"}) std::filesystem::create_directories(dizin / k);
  ::chmod((dizin / "b-calisma").c_str(), 0700);
  test::CalisanProgram host("nsenter", komsu.komut(test::program_yolu(), {"host", "--sentetik", "--sunucu-yok", "--port", "0"}),
                            {"LOCALAPPDATA=" + (dizin / "b-veri").string(), "KESTROVA_BORU_KLASORU=" + (dizin / "b-boru").string(),
                             "XDG_RUNTIME_DIR=" + (dizin / "b-calisma").string(), "DISPLAY"});
  ASSERT_TRUE(host.satiri_bekle("Bağlantı bekleniyor…")) << host.hata();
  ASSERT_FALSE(numara_satiri(host).empty());

  test::tikla(d, yer.x + dugme->orta_x(), yer.y + dugme->orta_y());
  ASSERT_TRUE(test::bekle([&] {
    resim = test::pencere_resmi(d, *w);
    return liste_satiri_sayisi(resim, p) == 1;
  }, 30s)) << "liste dolmadı\n" << pencere.hata();
  test::ciktiya_yaz(resim, "yerel-tarama-2-komsu-host.png");
  host.sonlandir();
  pencere.sonlandir();
}

}  // namespace
}  // namespace kestrova

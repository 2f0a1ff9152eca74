// Tepsi penceresi kendi Xvfb'sinde, sahte bir host bağlantısıyla ve simge kaydedicisiyle: açılışta
// gizli; görüntüleyici bağlanınca üst kenarda 46 noktalık şerit, ipucu ve etkin "Bağlantıyı kes";
// kırmızı kareye gerçek bir tıklama tek bir `Kes`; onay isteği ortada 520 × 226'lık istem, gerçek
// bir "Reddet" tıklaması `OnayYanit` (izin yok) ve şeridin dönüşü; sürükleme konum dosyasını yazar;
// görüntüleyici gidince gizlenir; kanal kopunca çıkılır. Resimler ciktilar/ altına.
#include "kestrova/tepsi/tepsi.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <thread>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_tepsi_baglantisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

using SahteBaglanti = test::SahteTepsiBaglantisi;

// Tepsi penceresinin sürücüsü: pencerenin tutamağı, istenen ekran görüntüsü, kapatma.
struct Surucu {
  std::atomic<std::uint64_t> tutamak{0};
  std::atomic<bool> bitir{false};
  std::mutex kilit;
  std::optional<std::filesystem::path> goruntu;
  std::atomic<int> goruntu_sayaci{0};
};

class TepsiPenceresiX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    x.ortama_yaz();
    d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  test::PencereYeri geometri() { return test::pencere_yeri(d, surucu.tutamak.load()); }
  void fare(int px, int py) { test::fare_tasi(d, px, py); }
  void tus(bool bas) { test::fare_tusu(d, 1, bas); }
  void tikla(int px, int py) { test::tikla(d, px, py); }
  std::optional<CozulmusResim> goruntu_al(const char* ad) {
    const auto klasor = std::filesystem::current_path() / "ciktilar";
    std::filesystem::create_directories(klasor);
    const auto yol = klasor / ad;
    std::filesystem::remove(yol);
    const int once = surucu.goruntu_sayaci;
    {
      std::lock_guard k(surucu.kilit);
      surucu.goruntu = yol;
    }
    hucre->yenile();
    if (!test::bekle([&] { return surucu.goruntu_sayaci > once && std::filesystem::exists(yol); })) return std::nullopt;
    auto b = dosya_oku(yol);
    if (!b) return std::nullopt;
    return png_coz(*b, 4096ull * 4096);
  }
  void host_degistir(const std::function<void(HostGoruntusu&)>& f) {
    {
      std::lock_guard k(ortak->kilit);
      f(ortak->host);
    }
    hucre->yenile();
  }
  std::vector<TepsiIstegi> gonderilen() {
    std::lock_guard k(ortak->kilit);
    return ortak->gonderilen;
  }
  std::optional<json::Deger> simge_durumu() {
    auto m = metin_dosyasi_oku(dizin / "simge.json");
    if (!m) return std::nullopt;
    auto d = json_deger_oku(*m);
    if (!d) return std::nullopt;
    return *d;
  }

  test::XSunucusu x{"1280x800x24"};
  Display* d = nullptr;
  test::GeciciDizin dizin;
  test::OrtamDegiskeni veri{"LOCALAPPDATA", dizin.yol().string()};
  test::OrtamDegiskeni kayit{"KESTROVA_SIMGE_KAYDI", (dizin / "simge.json").string()};
  std::shared_ptr<SahteBaglanti::Ortak> ortak = std::make_shared<SahteBaglanti::Ortak>();
  std::shared_ptr<TepsiKuyrugu> olaylar = std::make_shared<TepsiKuyrugu>();
  std::shared_ptr<PencereHucresi> hucre = std::make_shared<PencereHucresi>();
  Surucu surucu;
  std::atomic<int> cikis{-1};
  std::atomic<int> ana_pencere{0};
};

TEST_F(TepsiPenceresiX, SeritOnayVeKopma) {
  ortak->host.numara = 123456789;
  TepsiPenceresiGirdisi g;
  g.olaylar = olaylar;
  g.hucre = hucre;
  g.baglanti = std::make_unique<SahteBaglanti>(ortak);
  g.cevre.cik = [&](int kod) {
    cikis = kod;
    surucu.bitir = true;
  };
  g.cevre.ana_pencereyi_baslat = [&] { ++ana_pencere; };
  const PencereKurucu ic = tepsi_penceresi_kurucusu(std::move(g));
  // Pencere açılmadan konan olay ilk karede işlenir.
  ASSERT_TRUE(olaylar->gonder(TepsiOlayi{SimgeOlayi{}}));

  std::jthread surus([&] {
    // Sürüş nasıl biterse bitsin pencere de kapanır.
    struct Bitir {
      Surucu& s;
      ~Bitir() { s.bitir = true; }
    } bitir{surucu};
    // Açılışta gizli; ipucu numarayı gösterir; sol tık (bırakma) ana pencereyi açtı.
    ASSERT_TRUE(test::bekle([&] { return surucu.tutamak != 0; }));
    ASSERT_TRUE(test::bekle([&] {
      auto s = simge_durumu();
      return s && s->bul("ipucu")->metin() == "Kestrova · 123 456 789";
    }));
    EXPECT_FALSE(geometri().gorunur);
    EXPECT_EQ(ana_pencere, 1);

    // Görüntüleyici bağlandı.
    host_degistir([](HostGoruntusu& h) { h.bagli = std::pair{std::string("MUHASEBE-PC"), 111222333u}; });
    // Boy ve yer iki ayrı istektir: ikisi de oturana dek beklenir. Genişlik içerikten (logo, ad, saat,
    // kesme düğmesi), en az 220; yer ortada.
    test::PencereYeri serit;
    EXPECT_TRUE(test::bekle(
        [&] {
          serit = geometri();
          return serit.gorunur && serit.h == 46 && serit.y == 0 && std::abs(serit.x - (1280 - serit.w) / 2) <= 1;
        },
        10s))
        << serit.x << "," << serit.y << " " << serit.w << "x" << serit.h;
    ASSERT_TRUE(serit.gorunur && serit.h == 46);
    EXPECT_GT(serit.w, 220);
    ASSERT_TRUE(test::bekle([&] {
      auto s = simge_durumu();
      return s && s->bul("ipucu")->metin() == "Kestrova · MUHASEBE-PC bağlı";
    }));
    {
      const auto s = *simge_durumu();
      const auto& menu = s.bul("menu")->liste();
      EXPECT_EQ(menu[3].bul("metin")->metin(), "Bağlantıyı kes");
      EXPECT_TRUE(menu[3].bul("etkin")->mantiksal());
      EXPECT_EQ(menu[2].bul("metin")->metin(), "Numara: 123 456 789");
      // Noktalı simge: (24, 24) #2F5BEA.
      EXPECT_EQ(s.bul("resim")->metin().substr((24 * 32 + 24) * 8, 8), "2f5beaff");
    }
    auto r = goruntu_al("tepsi-serit.png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->genislik, static_cast<std::uint32_t>(serit.w));
    EXPECT_EQ(r->yukseklik, 46u);

    // Kırmızı kareye gerçek tıklama: tek bir Kes.
    tikla(serit.x + serit.w - 27, serit.y + 23);
    ASSERT_TRUE(test::bekle([&] { return !gonderilen().empty(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(gonderilen(), (std::vector<TepsiIstegi>{tepsi_istekleri::Kes{}}));

    // Süren aktarım şeridi genişletir (x yerinde kalır); %100'de hap kalkar.
    host_degistir([](HostGoruntusu& h) { h.alinan = {"rapor-2024.pdf", 42, 100}; });
    ASSERT_TRUE(test::bekle([&] { return geometri().w > serit.w + 100; }));
    EXPECT_EQ(geometri().x, serit.x);
    ASSERT_TRUE(goruntu_al("tepsi-serit-aktarim.png"));
    host_degistir([](HostGoruntusu& h) { h.alinan.biten = 100; });
    ASSERT_TRUE(test::bekle([&] { return geometri().w == serit.w; }));

    // Onay isteği: ortada 520 × 226.
    ASSERT_TRUE(olaylar->gonder(TepsiOlayi{TepsiOlayi::OnayIstegi{"Ayşe Yılmaz", 7, 444555666}}));
    hucre->yenile();
    test::PencereYeri istem;
    ASSERT_TRUE(test::bekle(
        [&] {
          istem = geometri();
          return istem.gorunur && istem.w == 520 && istem.h == 226 && istem.x == (1280 - 520) / 2 &&
                 istem.y == (800 - 226) / 2;
        },
        10s))
        << istem.x << "," << istem.y << " " << istem.w << "x" << istem.h;
    r = goruntu_al("tepsi-onay.png");
    ASSERT_TRUE(r);
    // "İzin ver" düğmesi: avatarın altındaki vurgu renkli bölge; "Reddet" 8 sağında, 88 genişlikte.
    const auto izin = test::renk_kutusu(*r, palet_yap(true).vurgu, 80);
    ASSERT_TRUE(izin);
    EXPECT_GE(izin->sag - izin->sol + 1, 86);
    tikla(istem.x + izin->sag + 8 + 44, istem.y + izin->orta_y());
    ASSERT_TRUE(test::bekle([&] { return gonderilen().size() == 2; }));
    EXPECT_EQ(gonderilen()[1], (TepsiIstegi{tepsi_istekleri::OnayYanit{7, false}}));
    // Şerit hatırlanan yerine döner.
    ASSERT_TRUE(test::bekle([&] {
      const test::PencereYeri gg = geometri();
      return gg.gorunur && gg.h == 46 && gg.x == serit.x;
    }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(gonderilen().size(), 2u);

    // Sürükleme: en sağa çekilip bırakılınca konum 1.0000.
    serit = geometri();
    fare(serit.x + 40, serit.y + 20);
    tus(true);
    for (int i = 1; i <= 8; ++i) fare(serit.x + 40 + i * 150, serit.y + 20);
    tus(false);
    ASSERT_TRUE(test::bekle([&] {
      auto m = metin_dosyasi_oku(dizin / "Kestrova" / "serit-konum.txt");
      return m && *m == "1.0000";
    }));
    EXPECT_EQ(geometri().x, 1280 - geometri().w);

    // Görüntüleyici gitti: gizli.
    host_degistir([](HostGoruntusu& h) { h.bagli.reset(); });
    ASSERT_TRUE(test::bekle([&] { return !geometri().gorunur; }));

    // Kanal koptu: 0 koduyla çıkış.
    host_degistir([](HostGoruntusu& h) { h.koptu = true; });
    ASSERT_TRUE(test::bekle([&] { return cikis == 0; }));
  });

  Bos r = pencereyi_calistir(tepsi_pencere_secenekleri(), test::kancali_kurucu(ic, [&](Pencere& p) {
                               if (auto t = p.yerel_tutamak()) surucu.tutamak = *t;
                               std::lock_guard k(surucu.kilit);
                               if (surucu.goruntu) {
                                 p.ekran_goruntusu_al(*surucu.goruntu);
                                 surucu.goruntu.reset();
                                 ++surucu.goruntu_sayaci;
                               }
                               if (surucu.bitir) p.kapat();
                             }));
  surucu.bitir = true;
  surus.join();
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(cikis, 0);
}

}  // namespace
}  // namespace kestrova

// Bağlantı isteği gerçek süreçlerle, Xvfb'de: kendi hostunu çalıştıran bir pencere (`--sunucu-yok
// --sentetik`, onay açık, kalıcı şifre) ve başka bir süreçte `kestrova sina`. Pencere soranı adıyla
// ve geri sayımla gösterir; "İzin ver"e gerçek bir tıklama oturumu açar, kırmızı şerit izleyiciyi ve
// süresini gösterir, "Bağlantıyı kes" oturumu bitirir; "Vazgeç" reddeder; tıklanmayan istek
// bağlantı açmaz ve pencere kendiliğinden kapanır. Resimler ciktilar/ altına.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr const char* SIFRE = "kalici-sifre-42";

class BaglantiIstegiX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    d_ = XOpenDisplay(x_.gosterge().c_str());
    ASSERT_NE(d_, nullptr);
    Ayarlar a;
    a.onay = true;
    ASSERT_TRUE(ayarlari_kaydet(a));
    ASSERT_TRUE(kalici_sifreyi_yaz(std::string(SIFRE)));
    std::ofstream(veri_klasoru() / "tema.txt") << "koyu";
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  std::vector<std::string> ortam() const {
    return {"DISPLAY=" + x_.gosterge(), "XDG_RUNTIME_DIR=" + (dizin_ / "calisma").string(), "KESTROVA_YEREL_YOK=1",
            "KESTROVA_KESIF_DINLEME=127.0.0.1:0", "KESTROVA_ORNEK", "KESTROVA_SUNUCU"};
  }
  CozulmusResim resim() { return test::pencere_resmi(d_, *w_); }
  // Arka plan karardı mı (kipli pencere açık): içerik alanının sol alt köşesi zeminin siyahla
  // karartılmış hali (ne zeminin kendisi ne de henüz çizilmemiş pencerenin siyahı).
  bool karartildi() {
    const CozulmusResim r = resim();
    const std::size_t i = (static_cast<std::size_t>(r.yukseklik - 5) * r.genislik + 5) * 4;
    const RenkRgba z = palet_.zemin;
    return r.rgba[i + 2] < z.b && r.rgba[i + 2] > z.b / 3;
  }
  // Gelen oturum şeridi: üst çubuğun altında tehlike renginde bir bant.
  bool serit_var() {
    auto k = test::renk_kutusu(resim(), palet_.tehlike, static_cast<int>(ana::UST_CUBUK_YUKSEKLIGI) + 1);
    return k && k->sag - k->sol > 600;
  }
  void tikla(int x, int y) {
    const test::PencereYeri yer = test::pencere_yeri(d_, *w_);
    test::tikla(d_, yer.x + x, yer.y + y);
  }
  // Bekleyen isteğin "İzin ver" düğmesi (kipli pencerede vurgu renginde tek bölge).
  std::optional<test::RenkKutusu> izin_dugmesi() {
    std::optional<test::RenkKutusu> k;
    // Düğme pencerenin ortasındaki kipli pencerede (bağlan sayfasının vurgu renkli düğmesi sol üstte
    // ve kararmış).
    auto ortada = [&](const test::RenkKutusu& b) {
      const CozulmusResim r = resim();
      return std::abs(b.orta_x() - static_cast<int>(r.genislik) / 2) < 300 &&
             std::abs(b.orta_y() - static_cast<int>(r.yukseklik) / 2) < 200;
    };
    if (!test::bekle([&] { return karartildi() && (k = test::renk_kutusu(resim(), palet_.vurgu)) && ortada(*k); }, 60s))
      return std::nullopt;
    return k;
  }
  test::ProgramSonucu sina(const std::string& hedef, const std::filesystem::path& cikti) {
    return test::program_calistir(test::program_yolu(),
                                  {"sina", hedef, "--sifre", SIFRE, "--betik", "notepad", "--cikti", cikti.string()},
                                  {"KESTROVA_YEREL_YOK=1", "KESTROVA_SUNUCU"});
  }

  test::XSunucusu x_{"1280x800x24"};
  test::VeriOrtami veri_;
  test::GeciciDizin dizin_;
  Display* d_ = nullptr;
  std::optional<std::uint64_t> w_;
  Palet palet_ = palet_yap(true);
};

TEST_F(BaglantiIstegiX, IzinKesVazgecVeSureDolar) {
  std::filesystem::create_directories(dizin_ / "calisma");
  const int kapi = 47000 + ::getpid() % 1000;
  test::CalisanProgram pencere(test::program_yolu(), {"--sunucu-yok", "--sentetik", "--port", std::to_string(kapi)},
                               ortam());
  ASSERT_TRUE(test::bekle([&] { return (w_ = test::sinifli_pencere(d_, "Kestrova")).has_value(); }, 60s))
      << pencere.hata();
  const std::string hedef = "127.0.0.1:" + std::to_string(kapi);

  // 1. İzin ver: oturum açılır, kırmızı şerit; "Bağlantıyı kes" bitirir.
  test::ProgramSonucu s1;
  std::jthread t1([&] { s1 = sina(hedef, dizin_ / "bir.ppm"); });
  auto izin = izin_dugmesi();
  ASSERT_TRUE(izin) << "istek penceresi çıkmadı";
  test::ciktiya_yaz(resim(), "baglanti-istegi.png");
  std::this_thread::sleep_for(1100ms);  // geri sayım ilerler
  test::ciktiya_yaz(resim(), "baglanti-istegi-2s.png");
  tikla(izin->orta_x(), izin->orta_y());
  if (!test::bekle([&] { return serit_var(); }, 30s)) {
    test::ciktiya_yaz(resim(), "baglanti-istegi-hata.png");
    t1.join();
    FAIL() << "oturum şeridi çıkmadı; sina: " << s1.kod << " " << s1.cikti << s1.hata;
  }
  std::this_thread::sleep_for(1500ms);  // süre ilerler
  const CozulmusResim oturum = resim();
  test::ciktiya_yaz(oturum, "baglanti-istegi-oturum.png");
  // "Bağlantıyı kes" şeridin sağ ucunda (20 pt iç kenar).
  const auto serit = test::renk_kutusu(oturum, palet_.tehlike, static_cast<int>(ana::UST_CUBUK_YUKSEKLIGI) + 1);
  ASSERT_TRUE(serit);
  tikla(serit->sag - 20 - 40, serit->orta_y());
  // Görüntüleyicinin betiği ~12 s sürer: şerit birkaç saniyede gidiyorsa oturumu kesme bitirdi.
  ASSERT_TRUE(test::bekle([&] { return !serit_var(); }, 5s)) << "oturum bitmedi";
  t1.join();

  // 2. Vazgeç: istek reddedilir, sina bağlanamaz.
  test::ProgramSonucu s2;
  std::jthread t2([&] { s2 = sina(hedef, dizin_ / "iki.ppm"); });
  izin = izin_dugmesi();
  ASSERT_TRUE(izin) << "ikinci istek penceresi çıkmadı";
  // "Vazgeç" "İzin ver"in 8 pt solunda.
  tikla(izin->sol - 8 - 25, izin->orta_y());
  t2.join();
  EXPECT_NE(s2.kod, 0) << s2.cikti << s2.hata;
  EXPECT_FALSE(std::filesystem::exists(dizin_ / "iki.ppm"));
  EXPECT_FALSE(serit_var());

  // 3. Tıklanmayan istek: bağlantı açılmaz, pencere kendiliğinden kapanır. (Görüntüleyicinin el
  // sıkışma sınırı hostun 30 s'sinden önce dolar ve isteği geri çektirir; pencerenin 30 s'de
  // yanıtsız kapanışı başsız sınamada.)
  const auto t0 = std::chrono::steady_clock::now();
  test::ProgramSonucu s3;
  std::jthread t3([&] { s3 = sina(hedef, dizin_ / "uc.ppm"); });
  ASSERT_TRUE(izin_dugmesi()) << "üçüncü istek penceresi çıkmadı";
  t3.join();
  const auto gecen = std::chrono::steady_clock::now() - t0;
  EXPECT_NE(s3.kod, 0) << s3.cikti << s3.hata;
  EXPECT_GE(gecen, 10s) << s3.cikti << s3.hata;
  EXPECT_FALSE(std::filesystem::exists(dizin_ / "uc.ppm"));
  EXPECT_TRUE(test::bekle([&] { return !karartildi(); }, 10s));
  test::ciktiya_yaz(resim(), "baglanti-istegi-sonra.png");
  pencere.sonlandir();
}

}  // namespace
}  // namespace kestrova

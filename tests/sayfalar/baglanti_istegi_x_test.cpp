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
  bool karartildi() { return karartildi(resim()); }
  bool karartildi(const CozulmusResim& r) const {
    const std::size_t i = (static_cast<std::size_t>(r.yukseklik - 5) * r.genislik + 5) * 4;
    const RenkRgba z = palet_.zemin;
    return r.rgba[i + 2] < z.b && r.rgba[i + 2] > z.b / 3;
  }
  // Pencere ilk karelerini çizdi: içerik alanının sol alt köşesi zeminin kendisi.
  bool zemin_cizildi() {
    const CozulmusResim r = resim();
    const std::size_t i = (static_cast<std::size_t>(r.yukseklik - 5) * r.genislik + 5) * 4;
    const RenkRgba z = palet_.zemin;
    return std::abs(r.rgba[i] - z.r) <= 2 && std::abs(r.rgba[i + 1] - z.g) <= 2 && std::abs(r.rgba[i + 2] - z.b) <= 2;
  }
  // Gelen oturum şeridi: üst çubuğun altında tehlike renginde bir bant.
  bool serit_var() { return serit_kutusu(ust_bant()).has_value(); }
  std::optional<test::RenkKutusu> serit_kutusu(const CozulmusResim& r) const {
    auto k = test::renk_kutusu(r, palet_.tehlike, static_cast<int>(ana::UST_CUBUK_YUKSEKLIGI) + 1);
    if (!k || k->sag - k->sol <= 600) return std::nullopt;
    return k;
  }
  // Pencerenin üst bandı (üst çubuk ve altındaki şerit; yerleri pencereninkiyle aynı): şerit
  // aranırken bütün pencereyi okumak yüklü makinede saniyeler sürer, oturum ise kısadır.
  CozulmusResim ust_bant() {
    const test::PencereYeri yer = test::pencere_yeri(d_, *w_);
    return test::ekran_resmi(d_, yer.x, yer.y, yer.w, std::min(yer.h, 200));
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
    auto ortada = [&](const CozulmusResim& r, const test::RenkKutusu& b) {
      return std::abs(b.orta_x() - static_cast<int>(r.genislik) / 2) < 300 &&
             std::abs(b.orta_y() - static_cast<int>(r.yukseklik) / 2) < 200;
    };
    // Her yoklamada tek resim: yüklü makinede her biri zaman alır, istek yanıtını bekler.
    if (!test::bekle(
            [&] {
              const CozulmusResim r = resim();
              return karartildi(r) && (k = test::renk_kutusu(r, palet_.vurgu)) && ortada(r, *k);
            },
            60s))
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
  // İstek pencere ilk karelerini çizdikten sonra gelir: kullanıcının 30 s'lik yanıt süresi yüklü
  // makinede pencerenin açılışına gitmesin.
  ASSERT_TRUE(test::bekle([&] { return zemin_cizildi(); }, 60s)) << pencere.hata();

  // 1. İzin ver: oturum açılır, kırmızı şerit; "Bağlantıyı kes" bitirir.
  test::ProgramSonucu s1;
  const auto istek_basi = std::chrono::steady_clock::now();
  auto istekten_beri = [&] {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - istek_basi).count()) + " ms";
  };
  std::jthread t1([&] { s1 = sina(hedef, dizin_ / "bir.ppm"); });
  auto izin = izin_dugmesi();
  const std::string goruldu = istekten_beri();
  ASSERT_TRUE(izin) << "istek penceresi çıkmadı";
  // Resimler tıklamalardan sonra yazılır: yüklü makinede bir PNG'yi yazmak saniyeler sürer, isteğin
  // yanıt süresinden ve oturumun süresinden yemesin.
  const CozulmusResim istek = resim();
  CozulmusResim istek_sonra;
  // Geri sayım ilerler.
  EXPECT_TRUE(test::bekle(
      [&] {
        istek_sonra = resim();
        return istek_sonra.rgba != istek.rgba;
      },
      5s));
  const std::string tiklandi = istekten_beri();
  tikla(izin->orta_x(), izin->orta_y());
  std::printf("istek %s sonra görüldü, %s sonra tıklandı\n", goruldu.c_str(), tiklandi.c_str());
  CozulmusResim oturum_basi;
  if (!test::bekle([&] { return serit_kutusu(oturum_basi = ust_bant()).has_value(); }, 30s)) {
    test::ciktiya_yaz(resim(), "baglanti-istegi-hata.png");
    t1.join();
    FAIL() << "oturum şeridi çıkmadı (istek " << goruldu << " sonra görüldü, " << tiklandi << " sonra tıklandı); sina: " << s1.kod << " " << s1.cikti << s1.hata;
  }
  // Süre ilerler: şerit duruyor, saati değişti.
  CozulmusResim oturum = oturum_basi;
  EXPECT_TRUE(test::bekle(
      [&] {
        oturum = ust_bant();
        return serit_kutusu(oturum) && oturum.rgba != oturum_basi.rgba;
      },
      5s));
  // "Bağlantıyı kes" şeridin sağ ucunda (20 pt iç kenar).
  const auto serit = serit_kutusu(oturum);
  ASSERT_TRUE(serit) << "oturum " << istekten_beri() << " sonra şeritsiz";
  const CozulmusResim oturum_resmi = resim();
  tikla(serit->sag - 20 - 40, serit->orta_y());
  const bool bitti = test::bekle([&] { return !serit_var(); }, 30s);
  if (!bitti) test::ciktiya_yaz(resim(), "baglanti-istegi-kesilmedi.png");
  t1.join();
  ASSERT_TRUE(bitti) << "oturum bitmedi";
  // Oturumu betiğin sonu değil kesme bitirdi: görüntüleyici oturumun karşıdan kesildiğini bildirir.
  EXPECT_NE(s1.kod, 0) << s1.cikti << s1.hata;
  EXPECT_NE((s1.cikti + s1.hata).find("Bağlantı karşı taraftan kesildi"), std::string::npos) << s1.cikti << s1.hata;
  test::ciktiya_yaz(istek, "baglanti-istegi.png");
  test::ciktiya_yaz(istek_sonra, "baglanti-istegi-2s.png");
  test::ciktiya_yaz(oturum_resmi, "baglanti-istegi-oturum.png");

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

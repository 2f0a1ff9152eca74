// Linux'un metinleri gerçek pencerede, Xvfb'de evilwm altında: Bağlan sayfasının kurulum şeridi,
// gözetimsiz erişim penceresi, Ayarlar › Gelen bağlantılar, Başlangıç ve Görünüm. Gözetimsiz erişim
// penceresinin kalıcı şifre hatırlatması kalıcı şifre yokken görünür, varken görünmez (pencere o
// satır kadar kısalır). Resimler ciktilar/ altına; metinlerin kendisi platform tablosundan gelir
// (PlatformMetinleri sınaması).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kestrova/arayuz/tema.hpp"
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

// Ayarlar sayfasının sol sütununda bölüm satırlarının aralığı.
constexpr int BOLUM_ARALIGI = 52;

class LinuxMetinleriX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(d_, nullptr) << "Xvfb başlatılamadı";
    if (test::komut_calistir({"sh", "-c", "command -v evilwm"}).durum != 0) GTEST_SKIP() << "evilwm yok (betikler/kur.sh)";
    // Xvfb'nin yerleşik yazı tipi: evilwm kendi öntanımlısını bulamazsa açılmaz.
    wm_ = std::make_unique<test::CalisanProgram>("evilwm", std::vector<std::string>{"-fn", "fixed"},
                                                 std::vector<std::string>{"DISPLAY=" + ekran_.x.gosterge()});
    ASSERT_TRUE(test::bekle([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(d_, DefaultRootWindow(d_), &a) && (a.all_event_masks & SubstructureRedirectMask);
    }, 20s)) << wm_->hata();
  }
  void TearDown() override {
    pencere_.reset();
    wm_.reset();
  }

  // Pencereyi açar, görünmesini ve Bağlan sayfasının kurulum şeridini ("Kur", başarı renginde)
  // bekler.
  void ac() {
    pencere_ = std::make_unique<test::CalisanProgram>(
        test::program_yolu(), std::vector<std::string>{"--sunucu-yok", "--sentetik", "--port", "0"},
        std::vector<std::string>{"DISPLAY=" + ekran_.x.gosterge(), "KESTROVA_YEREL_YOK=1", "KESTROVA_KESIF_DINLEME=127.0.0.1:0"});
    ASSERT_TRUE(test::bekle([&] {
      if (!(w_ = test::gorunur_pencere("Kestrova"))) return false;
      yer_ = test::pencere_yeri(d_, *w_);
      if (!yer_.gorunur || yer_.w < 1000) return false;
      resim_ = test::pencere_resmi(d_, *w_);
      kur_ = test::bolgede_renk_kutusu(resim_, p_.basari, yer_.w / 2, 200, yer_.w, 400);
      return kur_ && kur_->sag - kur_->sol > 40;
    }, 60s)) << pencere_->hata();
  }
  // Gözetimsiz erişim penceresini şeridin "Kur"uyla açar; pencerenin (zemini karartılmış sayfanın
  // üstündeki beyaz yüzey) kutusu.
  test::RenkKutusu gozetimsiz_penceresi(const std::string& resim_adi) {
    test::tikla(d_, yer_.x + kur_->orta_x(), yer_.y + kur_->orta_y());
    std::optional<test::RenkKutusu> k;
    EXPECT_TRUE(test::bekle([&] {
      resim_ = test::pencere_resmi(d_, *w_);
      // Sayfa karardıysa sol kenarın zemini artık beyaz değildir.
      if (test::piksel(resim_, 8, yer_.h / 2) == p_.zemin) return false;
      k = test::bolgede_renk_kutusu(resim_, p_.yuzey, 0, 80, yer_.w, yer_.h);
      return k && k->sag - k->sol > 300;
    }, 30s)) << pencere_->hata();
    test::ciktiya_yaz(resim_, resim_adi);
    return k.value_or(test::RenkKutusu{});
  }

  test::XEkrani ekran_;
  Display* d_ = ekran_.d;
  std::unique_ptr<test::CalisanProgram> wm_, pencere_;
  std::optional<std::uint64_t> w_;
  test::PencereYeri yer_;
  CozulmusResim resim_;
  std::optional<test::RenkKutusu> kur_;
  const Palet p_ = palet_yap(false);
};

TEST_F(LinuxMetinleriX, SeritGozetimsizErisimVeAyarlar) {
  ASSERT_NO_FATAL_FAILURE(ac());
  test::ciktiya_yaz(resim_, "linux-metinleri-1-baglan-seridi.png");
  const test::RenkKutusu kalicisiz = gozetimsiz_penceresi("linux-metinleri-2-gozetimsiz-kalici-yok.png");

  // Esc pencereyi kapatır; sayfa yeniden aydınlanır.
  test::komut_calistir({"xdotool", "key", "Escape"});
  ASSERT_TRUE(test::bekle([&] {
    resim_ = test::pencere_resmi(d_, *w_);
    return test::piksel(resim_, 8, yer_.h / 2) == p_.zemin;
  }, 20s));

  // Ayarlar (dördüncü sekme); seçili bölümün satırı vurgu zemininde.
  const auto sekmeler = test::sekme_ortalari(resim_);
  ASSERT_EQ(sekmeler.size(), 4u);
  test::tikla(d_, yer_.x + sekmeler[3], yer_.y + test::SEKME_Y);
  std::optional<test::RenkKutusu> secili;
  ASSERT_TRUE(test::bekle([&] {
    resim_ = test::pencere_resmi(d_, *w_);
    secili = test::bolgede_renk_kutusu(resim_, p_.vurgu_zemin, 0, 80, yer_.w / 3, yer_.h);
    return secili && secili->alt - secili->ust > 30;
  }, 20s));
  const int ilk_y = secili->orta_y();
  // Gelen bağlantılar (yönetici izni isteğinin açıklaması), Başlangıç, Görünüm.
  for (const auto& [sira, ad] : {std::pair{1, "linux-metinleri-3-gelen.png"}, std::pair{2, "linux-metinleri-4-baslangic.png"},
                                 std::pair{4, "linux-metinleri-5-gorunum.png"}}) {
    SCOPED_TRACE(ad);
    const int y = ilk_y + sira * BOLUM_ARALIGI;
    test::tikla(d_, yer_.x + secili->orta_x(), yer_.y + y);
    ASSERT_TRUE(test::bekle([&] {
      resim_ = test::pencere_resmi(d_, *w_);
      const auto k = test::bolgede_renk_kutusu(resim_, p_.vurgu_zemin, 0, 80, yer_.w / 3, yer_.h);
      return k && std::abs(k->orta_y() - y) <= 4;
    }, 20s));
    test::ciktiya_yaz(resim_, ad);
  }
  pencere_.reset();

  // Kalıcı şifre belirlenince hatırlatma gitmez: pencere o satır kadar kısalır.
  const auto belirle = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", "linux-metin-7"},
                                              {"DISPLAY"});
  ASSERT_EQ(belirle.kod, 0) << belirle.hata;
  ASSERT_NO_FATAL_FAILURE(ac());
  const test::RenkKutusu kalicili = gozetimsiz_penceresi("linux-metinleri-6-gozetimsiz-kalici-var.png");
  EXPECT_EQ(kalicili.sag - kalicili.sol, kalicisiz.sag - kalicisiz.sol);
  EXPECT_LT(kalicili.alt - kalicili.ust, kalicisiz.alt - kalicisiz.ust - 20);
}

}  // namespace
}  // namespace kestrova

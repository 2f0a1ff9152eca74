// Adres defteri sayfası gerçek programda, Xvfb'de, örnek defterle: iki görünümde 1280 × 800 (ayrıntı
// sütunuyla) ve 900 × 700 (ayrıntı sütunsuz), kilitli kasa kartı ve kilitli özel şubenin sayfası.
// Resimler bakılmak üzere test çıktısına yazılır.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "kestrova/arayuz/tema.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

RenkRgba opak_piksel(const CozulmusResim& r, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], 255};
}

// Verilen renkte, yatayda en uzun kesintisiz piksel dizisi (x aralığında).
int en_uzun_dizi(const CozulmusResim& r, RenkRgba renk, int x0, int x1) {
  int en = 0;
  for (int y = 0; y < static_cast<int>(r.yukseklik); ++y) {
    int dizi = 0;
    for (int x = x0; x < x1; ++x) {
      dizi = opak_piksel(r, x, y) == renk ? dizi + 1 : 0;
      en = std::max(en, dizi);
    }
  }
  return en;
}

class DefterSayfasiX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.hazir());
    d_ = XOpenDisplay(x_.gosterge().c_str());
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }

  // Örnek kipte programı açar, pencereyi verilen boyuta getirir ve resmini alır. Yeniden boyutlanan
  // pencerenin yeni boyda ne zaman çizildiği dışarıdan görünmez: resim, `hazir` onu kabul edene
  // dek (en çok 20 s) yeniden alınır; son alınan döner, denetimleri çağıran yapar.
  std::optional<CozulmusResim> resim(const std::string& ornek, const std::string& tema, int w, int h,
                                     const std::string& ad,
                                     const std::function<bool(const CozulmusResim&)>& hazir) {
    test::GeciciDizin ev;
    const std::string yerel = (ev / "yerel").string();
    std::filesystem::create_directories(yerel);
    test::CalisanProgram p(test::program_yolu(), {"--sunucu-yok", "--port", "0"},
                           {"DISPLAY=" + x_.gosterge(), "HOME=" + ev.yol().string(), "LOCALAPPDATA=" + yerel,
                            "XDG_RUNTIME_DIR=" + ev.yol().string(), "KESTROVA_ORNEK=" + ornek,
                            "KESTROVA_TEMA=" + tema, "KESTROVA_YEREL_YOK=1", "KESTROVA_SUNUCU"});
    std::optional<std::uint64_t> pencere;
    if (!test::bekle([&] { return (pencere = test::sinifli_pencere(d_, "Kestrova")).has_value(); }, 60s)) {
      ADD_FAILURE() << "pencere açılmadı: " << p.hata();
      return std::nullopt;
    }
    XResizeWindow(d_, static_cast<::Window>(*pencere), static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(d_, False);
    const bool oldu = test::bekle(
        [&] {
          const auto y = test::pencere_yeri(d_, *pencere);
          return y.w == w && y.h == h;
        },
        20s);
    EXPECT_TRUE(oldu) << ad;
    CozulmusResim r;
    test::bekle(
        [&] {
          r = test::pencere_resmi(d_, *pencere);
          if (static_cast<int>(r.genislik) == w && static_cast<int>(r.yukseklik) == h && hazir(r)) return true;
          std::this_thread::sleep_for(100ms);
          return false;
        },
        20s);
    test::ciktiya_yaz(r, ad);
    p.sonlandir();
    return r;
  }

  test::XSunucusu x_{"1400x900x24"};
  Display* d_ = nullptr;
};

TEST_F(DefterSayfasiX, IkiGorunumdeIkiBoyut) {
  for (const char* tema : {"acik", "koyu"}) {
    const Palet p = palet_yap(std::string(tema) == "koyu");
    for (const auto& boyut : {std::pair{1280, 800}, std::pair{900, 700}}) {
      const int w = boyut.first, h = boyut.second;
      SCOPED_TRACE(std::string(tema) + " " + std::to_string(w));
      // Ayrıntı sütununun "Bağlan"ı (vurgu dolgulu, sütun genişliğinde) yalnız geniş pencerede.
      const auto bagla = [&](const CozulmusResim& r) { return en_uzun_dizi(r, p.vurgu, w - 340, w); };
      const bool genis = w >= 1060 + 44;
      // Yan sütunun bu bilgisayar kartı: açık görünümde beyaz, koyuda kart rengi.
      const auto kart = [&](const CozulmusResim& r) {
        return en_uzun_dizi(r, p.koyu ? p.yuzey : onaltilik(0xFFFFFF), 22, 266);
      };
      const auto r = resim("defter", tema, w, h, "defter_sayfasi_" + std::string(tema) + "_" + std::to_string(w) + ".png",
                           [&](const CozulmusResim& r) { return kart(r) > 150 && (genis ? bagla(r) > 200 : bagla(r) < 100); });
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(static_cast<int>(r->genislik), w);
      if (genis) {
        EXPECT_GT(bagla(*r), 200);
      } else {
        EXPECT_LT(bagla(*r), 100);
      }
      EXPECT_GT(kart(*r), 150);
    }
  }
}

TEST_F(DefterSayfasiX, KilitliKasaVeKilitliSube) {
  for (const char* tema : {"acik", "koyu"}) {
    const Palet p = palet_yap(std::string(tema) == "koyu");
    SCOPED_TRACE(tema);
    // Kartın kenarı: 560 genişliğinde, köşeleri 16 yuvarlak; dolgusu kart rengi.
    const auto kenar = [&](const CozulmusResim& r) { return en_uzun_dizi(r, p.kenar, 0, 1280); };
    const auto dolgu = [&](const CozulmusResim& r) { return en_uzun_dizi(r, p.yuzey, 360, 920); };
    auto r = resim("defter kilitli", tema, 1280, 800, std::string("defter_kilitli_kasa_") + tema + ".png",
                   [&](const CozulmusResim& r) { return kenar(r) > 500 && kenar(r) < 560 && dolgu(r) > 400; });
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(kenar(*r), 500);
    EXPECT_LT(kenar(*r), 560);
    EXPECT_GT(dolgu(*r), 400);
    // Kilitli özel şubenin sayfası: şifre kutusu ortada, seçili bilgisayarın "Bağlan"ı ayrıntıda.
    const auto bagla = [&](const CozulmusResim& r) { return en_uzun_dizi(r, p.vurgu, 1280 - 340, 1280); };
    r = resim("defter ozel", tema, 1280, 800, std::string("defter_kilitli_sube_") + tema + ".png",
              [&](const CozulmusResim& r) { return bagla(r) > 200; });
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(bagla(*r), 200);
  }
}

// Hesabın kendi ve paylaşılan bilgisayarlarıyla yan sütun (seçim yok: ayrıntıda yer tutucu).
TEST_F(DefterSayfasiX, KendiVePaylasilanBilgisayarlar) {
  for (const char* tema : {"acik", "koyu"}) {
    SCOPED_TRACE(tema);
    // "izleme" hapı yan sütunda, hap rengiyle.
    const Palet p = palet_yap(std::string(tema) == "koyu");
    const auto hap = [&](const CozulmusResim& r) { return en_uzun_dizi(r, p.koyu ? p.yuzey_ic : p.yuzey_ust, 150, 266); };
    const auto r = resim("paylasim", tema, 1280, 800, std::string("defter_bilgisayarlarim_") + tema + ".png",
                         [&](const CozulmusResim& r) { return hap(r) > 30; });
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(hap(*r), 30);
  }
}

}  // namespace
}  // namespace kestrova

// Geçmiş sayfası gerçek bir pencerede, Xvfb'de, iki görünümde: örnek durum "gecmis" (üç son
// bağlantı, biri Uzak Masaüstü; ağda iki bilgisayar). Resimler ciktilar/ altına; ağdaki iki satırın
// yeşil çevrimiçi noktaları ve sütunun ortalanmışlığı resimden denetlenir.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

std::optional<CozulmusResim> ornek_resmi(const test::XSunucusu& x, const std::string& tema, const std::string& ad) {
  test::GeciciDizin ev;
  const auto resim = ev / "arayuz.png";
  std::filesystem::create_directories(ev / "yerel");
  test::CalisanProgram p(test::program_yolu(), {"--sunucu-yok", "--port", "47331"},
                         {"DISPLAY=" + x.gosterge(), "HOME=" + ev.yol().string(), "LOCALAPPDATA=" + (ev / "yerel").string(),
                          "XDG_RUNTIME_DIR=" + ev.yol().string(), "KESTROVA_ORNEK=gecmis", "KESTROVA_TEMA=" + tema,
                          "KESTROVA_ARAYUZ_KAYDET=" + resim.string(), "KESTROVA_YEREL_YOK=1", "KESTROVA_SUNUCU"});
  const bool yazildi = p.bekle([&] {
    std::error_code hk;
    return std::filesystem::file_size(resim, hk) > 0 && !hk;
  });
  if (!yazildi) {
    ADD_FAILURE() << "resim yazılmadı: " << p.hata();
    return std::nullopt;
  }
  p.sonlandir();
  std::ifstream f(resim, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::copy_file(resim, test::test_cikti_yolu(ad), std::filesystem::copy_options::overwrite_existing);
  return png_coz(png, 4096u * 4096u);
}

TEST(GecmisSayfasiX, IkiGorunumde) {
  test::XSunucusu x("1280x800x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  for (const auto& [tema, koyu] : {std::pair{"acik", false}, std::pair{"koyu", true}}) {
    SCOPED_TRACE(tema);
    const auto r = ornek_resmi(x, tema, std::string("gecmis-") + tema + ".png");
    ASSERT_TRUE(r);
    const Palet p = palet_yap(koyu);
    // Başarı renginde pikseller: yalnız ağdaki iki satırın noktaları (üst çubuğun "Hazır" noktası
    // dışında, y > 58); ayrık iki y öbeği ve ikisi de aynı x'te.
    std::set<int> satirlar;
    int en_sol = 1 << 20, en_sag = -1;
    for (std::uint32_t y = 60; y < r->yukseklik; ++y) {
      for (std::uint32_t xx = 0; xx < r->genislik; ++xx) {
        const std::size_t i = (static_cast<std::size_t>(y) * r->genislik + xx) * 4;
        if (r->rgba[i] == p.basari.r && r->rgba[i + 1] == p.basari.g && r->rgba[i + 2] == p.basari.b) {
          satirlar.insert(static_cast<int>(y) / 20);
          en_sol = std::min(en_sol, static_cast<int>(xx));
          en_sag = std::max(en_sag, static_cast<int>(xx));
        }
      }
    }
    EXPECT_EQ(satirlar.size(), 2u);
    // Noktalar (4 yarıçaplı) aynı x'te; sütun 860 geniş ve ortalı: merkezleri sütunun solundan 12 pt
    // içeride.
    ASSERT_GE(en_sag, 0);
    EXPECT_LE(en_sag - en_sol, 9);
    const float sol = (static_cast<float>(r->genislik) - 860) / 2;
    EXPECT_NEAR((en_sol + en_sag) / 2.0, sol + 12, 1.5);
  }
}

}  // namespace
}  // namespace kestrova

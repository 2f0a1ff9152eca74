// Örnek kipteki ana pencere, gerçek program olarak Xvfb'de: `KESTROVA_ARAYUZ_KAYDET` resminde
// üst çubuğun renkleri (açık ve koyu satır) ve etkin sekme "Adres defteri". Resimler bakılmak
// üzere test çıktısına da kopyalanır.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

// Runs the program once with its own temporary home and data directories, waits for the picture it
// writes, and returns it decoded. If no picture arrives, the failure is recorded along with the
// program's error output and the result is nullopt.
std::optional<CozulmusResim> ornek_resmi(const test::XSunucusu& x, const std::string& ornek, const std::string& tema,
                                         const std::string& ad) {
  test::GeciciDizin ev;
  const auto resim = ev / "arayuz.png";
  const std::string yerel = (ev / "yerel").string();
  std::filesystem::create_directories(yerel);
  test::CalisanProgram p(test::program_yolu(), {"--sunucu-yok", "--port", "47321"},
                         {"DISPLAY=" + x.gosterge(), "HOME=" + ev.yol().string(), "LOCALAPPDATA=" + yerel,
                          "XDG_RUNTIME_DIR=" + ev.yol().string(), "KESTROVA_ORNEK=" + ornek, "KESTROVA_TEMA=" + tema,
                          "KESTROVA_ARAYUZ_KAYDET=" + resim.string(), "KESTROVA_SUNUCU"});
  const bool yazildi = p.bekle([&] {
    std::error_code hk;
    // With an error code, file_size does not throw for a missing file but returns the largest
    // value, which is above 0. The !hk part is what keeps the wait going until the file exists.
    return std::filesystem::file_size(resim, hk) > 0 && !hk;
  });
  if (!yazildi) {
    ADD_FAILURE() << "resim yazılmadı: " << p.hata();
    return std::nullopt;
  }
  p.sonlandir();
  std::ifstream f(resim, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The copy is made here because the original goes away with the temporary directory when the
  // function returns.
  std::filesystem::copy_file(resim, test::test_cikti_yolu(ad), std::filesystem::copy_options::overwrite_existing);
  return png_coz(png, 4096u * 4096u);
}

using test::piksel;

// Sekmelerin ekrandaki yerleri (programın yazılarıyla ölçülür).
SekmeYerlesimi sekmeler(float pencere_genisligi) {
  // Text can be measured only inside a running ImGui frame, so a headless one is opened for it.
  // The layout is centred on the window: a width of 1600 puts the centre at x = 800.
  test::BasliksizArayuz a;
  std::array<float, 4> w{};
  a.kare([&] {
    for (std::size_t i = 0; i < 4; ++i) w[i] = yazi_olcusu(orantili_yazi(13), SEKMELER[i]).x;
  });
  return sekme_yerlesimi(w, Nokta{pencere_genisligi / 2, UST_CUBUK_YUKSEKLIGI / 2});
}

TEST(OrnekPencere, DefterSekmesiIkiGorunumde) {
  test::XSunucusu x("1600x1000x24");
  ASSERT_TRUE(x.hazir());
  struct Durum {
    const char* tema;
    bool koyu;
  };
  // One X server serves both themes, and the program is started anew for each.
  for (const Durum d : {Durum{"acik", false}, Durum{"koyu", true}}) {
    SCOPED_TRACE(d.tema);
    const auto r = ornek_resmi(x, "defter", d.tema, std::string("ornek_defter_") + d.tema + ".png");
    ASSERT_TRUE(r.has_value());
    // Keeps the fixed sample points below well inside the picture.
    ASSERT_GT(r->genislik, 900u);
    const Palet p = palet_yap(d.koyu);
    const SekmeYerlesimi y = sekmeler(static_cast<float>(r->genislik));
    // Çubuğun zemini, alt kenarda tam genişlikte ayırıcı.
    EXPECT_EQ(piksel(*r, 300, 8), p.zemin);
    EXPECT_EQ(piksel(*r, 2, 57), p.cizgi);
    // Together with x = 2 this shows that the line reaches both edges of the window.
    EXPECT_EQ(piksel(*r, static_cast<int>(r->genislik) - 2, 57), p.cizgi);
    // Şerit: açıkta `yuzey_ic`, koyuda `yuzey`; etkin sekme (Adres defteri) açıkta beyaz, koyuda `yuzey_ic`.
    const RenkRgba serit = d.koyu ? p.yuzey : p.yuzey_ic;
    const RenkRgba etkin = d.koyu ? p.yuzey_ic : onaltilik(0xFFFFFF);
    // Samples lie a few pixels inside each tab's left edge. The neighbours on both sides must have
    // the strip's colour, so the test also fails if the wrong tab is highlighted.
    EXPECT_EQ(piksel(*r, static_cast<int>(y.sekmeler[0].ust.x) + 4, 29), serit);
    EXPECT_EQ(piksel(*r, static_cast<int>(y.sekmeler[1].ust.x) + 6, 29), etkin);
    EXPECT_EQ(piksel(*r, static_cast<int>(y.sekmeler[2].ust.x) + 4, 29), serit);
  }
}

}  // namespace
}  // namespace kestrova::ana

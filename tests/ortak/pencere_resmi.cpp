/*
 * Draws a caller's function in a real themed window for a fixed number of frames, saves one frame
 * as a PNG and hands back the decoded image.
 */
#include "tests/ortak/pencere_resmi.hpp"

#include <gtest/gtest.h>

#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/pencere_surucusu.hpp"

namespace kestrova::test {

std::optional<CozulmusResim> pencere_resmi(const PencereSecenekleri& s, bool koyu,
                                           const std::function<void(Pencere&)>& kare,
                                           const std::filesystem::path& yol) {
  // An old image at this path is removed first, so a run that saves nothing yields no picture
  // instead of the previous one.
  std::filesystem::remove(yol);
  const Bos r = pencereyi_calistir(s, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p, koyu ? TemaTercihi::Koyu : TemaTercihi::Acik);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>([&](Pencere& pc) {
      kare(pc);
      pc.sonraki_kare(std::chrono::milliseconds(0));
      if (pc.kare_sayaci() == 20) pc.ekran_goruntusu_al(yol);
      if (pc.kare_sayaci() == 22) pc.kapat();
    }));
  });
  EXPECT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  // The limit handed to the decoder is 4096 * 4096 = 16,777,216.
  return png_coz(*b, 4096ull * 4096);
}

}  // namespace kestrova::test

/*
 * Checks that byte slices join in order with empty ones adding nothing, and that 16-bit text units
 * decode to UTF-8.
 */
#include <gtest/gtest.h>

#include "cekirdek/tel/baytlar.hpp"

namespace kestrova {
namespace {

TEST(BaytlariBirlestir, DuzArdArdaEkler) {
  const std::uint8_t ab[] = {0x61, 0x62}, cd[] = {0x63, 0x64};
  auto r = baytlari_birlestir({BaytDilimi(ab), BaytDilimi(), BaytDilimi(cd)});
  EXPECT_EQ(r, (std::vector<std::uint8_t>{0x61, 0x62, 0x63, 0x64}));
  EXPECT_TRUE(baytlari_birlestir(std::span<const BaytDilimi>()).empty());
  auto e = baytlari_birlestir({metin_baytlari("kestrova-numara:"), BaytDilimi(ab)});
  // 16 text bytes plus 2 from ab; no terminating zero is counted.
  EXPECT_EQ(e.size(), 18u);
  EXPECT_EQ(e[0], 'k');
  EXPECT_EQ(e[17], 0x62);
}

TEST(GenisMetniCoz, Tablo) {
  struct Durum {
    std::vector<std::uint16_t> birimler;
    std::string beklenen;
  };
  // A valid surrogate pair becomes one four-byte character; a lone half becomes U+FFFD (EF BF BD)
  // and decoding goes on with the next unit.
  const Durum durumlar[] = {
      {{0x0041, 0xD83D, 0xDE00}, "A\xF0\x9F\x98\x80"},
      {{0xDC00}, "\xEF\xBF\xBD"},
      {{0xD800, 0x0041}, "\xEF\xBF\xBD" "A"},
      {{0x0041, 0xD800}, "A\xEF\xBF\xBD"},
      {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {{0x0000, 0x0131, 0x015F}, std::string("\0", 1) + "ış"},
      {{0x20AC, 0xFFFF, 0xDBFF, 0xDFFF}, "€\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {{}, ""},
  };
  for (const auto& d : durumlar) {
    std::string m = "ön:";
    // Decoding appends, so the prefix must survive.
    genis_metni_coz(d.birimler, m);
    EXPECT_EQ(m, "ön:" + d.beklenen);
  }
}

}  // namespace
}  // namespace kestrova

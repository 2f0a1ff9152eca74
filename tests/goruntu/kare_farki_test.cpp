/*
 * Runs kopyayla_tasi over small cell traces and compares the resulting cell list, including a
 * trace that is already full.
 */
#include "cekirdek/goruntu/kare_farki.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova {
namespace {

// Bir kopyadan sonra izin değişen sayacağı hücreler: kaynağında kalan değişmiş yerlerin hedefteki
// karşılıkları eklenir, eskiler kalır (320 × 256 resim, 5 × 4 hücre).
TEST(KopyaylaTasi, KaynaktakiDegisenlerHedefeEklenir) {
  struct Durum {
    const char* ad;
    std::vector<std::uint32_t> once;
    Kopya kopya;
    std::vector<std::uint32_t> sonra;
  };
  // A copy is source x, y, width, height, then target x, y. In the third row cell 17 covers y 192
  // to 256; ten lines up it covers 182 to 246, touching cells 12 and 17.
  const Durum durumlar[] = {
      {"hücre sınırında yukarı", {6}, {64, 64, 256, 192, 64, 0}, {1, 6}},
      {"kaynağın dışındaki değişmez", {0, 4}, {64, 64, 192, 192, 64, 0}, {0, 4}},
      {"10 satır yukarı: iki hücre satırına düşer", {17}, {0, 10, 320, 246, 0, 0}, {12, 17}},
      {"kaynağa kısmen giren hücre, sağa kayma", {5}, {32, 32, 100, 100, 200, 120}, {5, 13, 18}},
      {"sıfır boylu kopya", {6}, {0, 0, 0, 0, 0, 0}, {6}},
  };
  for (const Durum& d : durumlar) {
    HucreIzi iz;
    iz.boyutla(320, 256);
    iz.temizle();
    for (std::uint32_t h : d.once) iz.hucre_ekle(h);
    kopyayla_tasi(iz, d.kopya);
    EXPECT_EQ(iz.hucreler(), d.sonra) << d.ad;
  }
  HucreIzi tam;
  // Without temizle the trace still counts as full, and a copy must keep it so.
  tam.boyutla(320, 256);
  kopyayla_tasi(tam, {0, 10, 320, 246, 0, 0});
  EXPECT_TRUE(tam.tam());
}

}  // namespace
}  // namespace kestrova

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cekirdek/tel/bellek.hpp"

namespace kestrova {
namespace {

// Büyük tampon boyutlama, resize/assign ile aynı sonucu verir: eski içerik kalır, yenisi sıfırdır.
TEST(BuyukTampon, ResizeVeAssignIleAyni) {
  constexpr std::size_t BUYUK = BUYUK_TAMPON_ESIGI / sizeof(std::uint32_t) + 123;
  struct Durum {
    std::size_t once, sonra;
  };
  for (const Durum d : {Durum{0, BUYUK}, Durum{1000, BUYUK}, Durum{BUYUK, 10}, Durum{10, 20}, Durum{BUYUK, 2 * BUYUK}}) {
    std::vector<std::uint32_t> a(d.once), b(d.once);
    for (std::size_t i = 0; i < d.once; ++i) a[i] = b[i] = static_cast<std::uint32_t>(i * 2654435761u);
    a.resize(d.sonra);
    buyuk_boyutla(b, d.sonra);
    EXPECT_EQ(a, b) << d.once << " → " << d.sonra;

    a.assign(d.sonra, 7u);
    buyuk_doldur(b, d.sonra, 7u);
    EXPECT_EQ(a, b) << d.once << " → " << d.sonra;
  }
}

}  // namespace
}  // namespace kestrova

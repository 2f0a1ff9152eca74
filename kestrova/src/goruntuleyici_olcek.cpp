// Uzak resmi pencereye sığdıran ölçekleyici: küçültürken alan ortalaması, büyütürken doğrusal
// ara değer; 14 bitlik sabit noktalı ağırlıklarla iki ayrık geçiş, satırlar işçilere bölünür.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cekirdek/isciler.hpp"
#include "goruntuleyici_olcek.hpp"

namespace kestrova {

namespace {

struct Agirlik {
  uint32_t baslangic = 0;
  uint32_t adet = 0;
  uint32_t a[64]{};  // en çok 64 dokunuş; daha büyük oranlarda alan ortalaması seyreltilir
};

// Builds one weight set per target pixel along one axis, for n source and N target pixels. The
// weights of a set add up to 16384, which stands for 1.0, so an even colour keeps its value.
std::vector<Agirlik> agirliklar(uint32_t n, uint32_t N) {
  std::vector<Agirlik> t(N);
  const double q = static_cast<double>(n) / N;
  for (uint32_t i = 0; i < N; ++i) {
    Agirlik& w = t[i];
    if (q <= 1) {
      // Pixel centres are aligned, hence the two halves. For n 2, N 4 and i 1, x is 0.25, giving
      // weights 12288 and 4096 on pixels 0 and 1. At i 0, x would be -0.25 and is clamped to the
      // edge.
      double x = q * (i + 0.5) - 0.5;
      x = std::clamp(x, 0.0, static_cast<double>(n - 1));
      const auto b = static_cast<uint32_t>(std::floor(x));
      const auto f = static_cast<uint32_t>(std::lround((x - b) * 16384));
      w.baslangic = b;
      if (b + 1 <= n - 1 && f != 0) {
        w.adet = 2;
        w.a[0] = 16384 - f;
        w.a[1] = f;
      } else {
        w.adet = 1;
        w.a[0] = 16384;
      }
      continue;
    }
    const double s0 = i * q, s1 = std::min((i + 1) * q, static_cast<double>(n));
    auto j = static_cast<uint32_t>(std::floor(s0));
    auto e = std::min(static_cast<uint32_t>(std::ceil(s1)), n);
    if (e <= j) continue;
    // Çok büyük küçültmelerde (64 kaynağı aşan) eşit aralıklı 64 örnek alınır.
    const uint32_t adim = (e - j + 63) / 64;
    double toplam = 0;
    double c[64];
    uint32_t k = 0;
    for (uint32_t x = j; x < e && k < 64; x += adim, ++k) {
      // With step 1 the weight is the part of source pixel x that lies within s0 to s1. For n 3, N
      // 2 and i 0 that range is 0 to 1.5, so the shares 1 and 0.5 become 10923 and 5461.
      c[k] = adim == 1 ? std::max(0.0, std::min(s1, x + 1.0) - std::max(s0, static_cast<double>(x))) : 1.0;
      toplam += c[k];
    }
    w.baslangic = j;
    w.adet = k;
    uint32_t top = 0, en_buyuk = 0;
    for (uint32_t x = 0; x < k; ++x) {
      w.a[x] = static_cast<uint32_t>(std::lround(c[x] / toplam * 16384));
      top += w.a[x];
      if (w.a[x] >= w.a[en_buyuk]) en_buyuk = x;
    }
    // Rounding can miss 16384: three equal shares give 5461 each, 16383 in total. The largest
    // weight absorbs the difference, where it shows least. If top is too large, the unsigned
    // subtraction wraps and the addition wraps back, so the weight still drops by the right
    // amount.
    w.a[en_buyuk] += 16384 - top;
  }
  return t;
}

// Stride aralik lets one loop serve both passes: 1 walks along a row, the row width walks down a
// column. A channel sum peaks at 255 * 16384, well inside 32 bits; adding 8192 before the shift
// rounds to nearest. The top byte of the result is 0.
inline uint32_t cekirdek(const uint32_t* p, std::size_t aralik, const Agirlik& w, uint32_t adim) {
  uint32_t r = 0, g = 0, b = 0;
  for (uint32_t k = 0; k < w.adet; ++k) {
    const uint32_t v = p[(static_cast<std::size_t>(w.baslangic) + k * adim) * aralik];
    r += w.a[k] * ((v >> 16) & 0xFF);
    g += w.a[k] * ((v >> 8) & 0xFF);
    b += w.a[k] * (v & 0xFF);
  }
  r = std::min<uint32_t>(255, (r + 8192) >> 14);
  g = std::min<uint32_t>(255, (g + 8192) >> 14);
  b = std::min<uint32_t>(255, (b + 8192) >> 14);
  return (r << 16) | (g << 8) | b;
}

// Agirlik does not store its sampling step, so it is recomputed here. The formula must stay equal
// to the one in agirliklar, or weights would be applied to the wrong pixels. A span of 100 sources
// gives step 2 and 50 samples.
uint32_t adim_hesapla(uint32_t n, uint32_t N, uint32_t i) {
  const double q = static_cast<double>(n) / N;
  if (q <= 1) return 1;
  const auto j = static_cast<uint32_t>(std::floor(i * q));
  const auto e = std::min(static_cast<uint32_t>(std::ceil(std::min((i + 1) * q, static_cast<double>(n)))), n);
  return e > j ? (e - j + 63) / 64 : 1;
}

}  // namespace

std::vector<uint32_t> resmi_olcekle(const uint32_t* kaynak, uint32_t w, uint32_t h, uint32_t W, uint32_t H) {
  std::vector<uint32_t> sonuc(static_cast<std::size_t>(W) * H, 0);
  if (w == 0 || h == 0 || W == 0 || H == 0) return sonuc;
  if (w == W && h == H) {
    std::copy(kaynak, kaynak + static_cast<std::size_t>(w) * h, sonuc.begin());
    return sonuc;
  }
  const auto yatay = agirliklar(w, W), dikey = agirliklar(h, H);
  std::vector<uint32_t> yatay_adim(W), dikey_adim(H);
  for (uint32_t i = 0; i < W; ++i) yatay_adim[i] = adim_hesapla(w, W, i);
  for (uint32_t i = 0; i < H; ++i) dikey_adim[i] = adim_hesapla(h, H, i);
  std::vector<uint32_t> ara(static_cast<std::size_t>(W) * h);
  const unsigned isci = std::min(8u, mantiksal_islemci_sayisi());

  const auto parcala = [&](uint32_t satirlar, auto&& is) {
    // Chunks hold at least 16 rows: 100 rows on 8 workers give 7 chunks, the last with 4 rows.
    const uint32_t parca_boyu = std::max<uint32_t>(16, (satirlar + isci - 1) / isci);
    const std::size_t parca = (satirlar + parca_boyu - 1) / parca_boyu;
    paralel_calistir(isci, parca, [&](std::size_t p) {
      const auto bas = static_cast<uint32_t>(p * parca_boyu);
      const uint32_t son = std::min(satirlar, bas + parca_boyu);
      for (uint32_t r = bas; r < son; ++r) is(r);
    });
  };
  parcala(h, [&](uint32_t r) {
    const uint32_t* satir = kaynak + static_cast<std::size_t>(r) * w;
    uint32_t* hedef = ara.data() + static_cast<std::size_t>(r) * W;
    for (uint32_t x = 0; x < W; ++x) hedef[x] = cekirdek(satir, 1, yatay[x], yatay_adim[x]);
  });
  // Reads columns across all rows of ara, so the horizontal pass must be complete before this
  // starts.
  parcala(H, [&](uint32_t y) {
    uint32_t* hedef = sonuc.data() + static_cast<std::size_t>(y) * W;
    for (uint32_t x = 0; x < W; ++x) hedef[x] = cekirdek(ara.data() + x, W, dikey[y], dikey_adim[y]);
  });
  return sonuc;
}

}  // namespace kestrova

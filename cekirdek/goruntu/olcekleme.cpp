#include "cekirdek/goruntu/olcekleme.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

namespace {

constexpr std::uint32_t kBir = 16384;  // 1,0, 14 kesir biti

std::uint32_t sabit_noktaya(double c) {
  const double r = std::round(c * kBir);  // yarımlar sıfırdan uzağa
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

inline std::uint32_t kanal_sinirla(std::uint32_t s) { return std::min<std::uint32_t>(255, (s + 8192) >> 14); }

// Ağırlıkların üç düşük bayta uygulanması; `adim` kaynak pikselleri arasındaki uzaklık.
inline std::uint32_t cekirdek_uygula(const std::uint32_t* p, std::size_t adim,
                                     const std::uint32_t* a, std::size_t n) {
  std::uint32_t s0 = 0, s1 = 0, s2 = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t v = p[k * adim];
    s0 += a[k] * (v & 0xFF);
    s1 += a[k] * ((v >> 8) & 0xFF);
    s2 += a[k] * ((v >> 16) & 0xFF);
  }
  return kanal_sinirla(s0) | (kanal_sinirla(s1) << 8) | (kanal_sinirla(s2) << 16);
}

// R satırlık bir geçişi en az 16 satırlık parçalara bölüp işçilerde çalıştırır.
template <class F>
void satirlara_bol(unsigned isci, std::size_t R, F&& is) {
  if (R == 0) return;
  isci = std::max(1u, isci);
  const std::size_t parca_boyu = std::max<std::size_t>(16, (R + isci - 1) / isci);
  const std::size_t parca = (R + parca_boyu - 1) / parca_boyu;
  paralel_calistir(isci, parca, [&](std::size_t i) {
    const std::size_t bas = i * parca_boyu;
    is(bas, std::min(R, bas + parca_boyu));
  });
}

}  // namespace

unsigned olcekleme_isci_sayisi() { return std::clamp(mantiksal_islemci_sayisi(), 1u, 8u); }
unsigned donusum_isci_sayisi() { return std::clamp(mantiksal_islemci_sayisi(), 1u, 4u); }

std::vector<AgirlikSatiri> agirliklari_hesapla(double q, std::size_t n, std::size_t N) {
  std::vector<AgirlikSatiri> tablo(N);
  if (n == 0) return tablo;
  const double son = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < N; ++i) {
    AgirlikSatiri& s = tablo[i];
    if (q <= 1.0) {
      const double t = std::clamp(q * (static_cast<double>(i) + 0.5) - 0.5, 0.0, son);
      const double b = std::floor(t);
      const std::uint32_t f = sabit_noktaya(t - b);
      s.baslangic = static_cast<std::size_t>(b);
      if (s.baslangic + 1 <= n - 1 && f != 0) {
        s.agirliklar = {kBir - f, f};
      } else {
        s.agirliklar = {kBir};
      }
      continue;
    }
    const double s0 = static_cast<double>(i) * q;
    const double s1 = std::min(static_cast<double>(i + 1) * q, static_cast<double>(n));
    // Kayan nokta sınırlarda kaynak dışına taşmasın.
    const std::size_t j = std::min(static_cast<std::size_t>(std::floor(s0)), n);
    const std::size_t e = std::min(static_cast<std::size_t>(std::ceil(s1)), n);
    s.baslangic = j;
    if (e <= j) continue;
    std::vector<double> c(e - j);
    double toplam = 0;
    for (std::size_t k = j; k < e; ++k) {
      const double kd = static_cast<double>(k);
      c[k - j] = std::max(0.0, std::min(s1, kd + 1) - std::max(s0, kd));
      toplam += c[k - j];
    }
    s.agirliklar.resize(c.size());
    std::uint32_t atoplam = 0;
    std::size_t en_buyuk = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
      s.agirliklar[k] = sabit_noktaya(toplam > 0 ? c[k] / toplam : 0.0);
      atoplam += s.agirliklar[k];
      if (s.agirliklar[k] >= s.agirliklar[en_buyuk]) en_buyuk = k;
    }
    s.agirliklar[en_buyuk] += kBir - atoplam;  // 2^32 kipinde
  }
  return tablo;
}

std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H) {
  return olcekle(kaynak, w, h, W, H, olcekleme_isci_sayisi());
}

std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H,
                                   unsigned isci) {
  const std::size_t sw = w, sh = h, tw = W, th = H;
  if (sw == 0 || sh == 0 || tw == 0 || th == 0 || kaynak.size() < sw * sh) {
    return std::vector<std::uint32_t>(tw * th, 0);
  }
  if (sw == tw && sh == th) return {kaynak.begin(), kaynak.begin() + sw * sh};
  const auto yatay = agirliklari_hesapla(static_cast<double>(w) / W, sw, tw);
  const auto dikey = agirliklari_hesapla(static_cast<double>(h) / H, sh, th);

  std::vector<std::uint32_t> ara(tw * sh, 0);
  satirlara_bol(isci, sh, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = bas; r < son; ++r) {
      const std::uint32_t* satir = kaynak.data() + r * sw;
      std::uint32_t* hedef = ara.data() + r * tw;
      for (std::size_t X = 0; X < tw; ++X) {
        const auto& t = yatay[X];
        hedef[X] = t.agirliklar.empty()
                       ? 0
                       : cekirdek_uygula(satir + t.baslangic, 1, t.agirliklar.data(),
                                         t.agirliklar.size());
      }
    }
  });

  std::vector<std::uint32_t> sonuc(tw * th, 0);
  satirlara_bol(isci, th, [&](std::size_t bas, std::size_t son) {
    for (std::size_t Y = bas; Y < son; ++Y) {
      const auto& t = dikey[Y];
      std::uint32_t* hedef = sonuc.data() + Y * tw;
      if (t.agirliklar.empty()) continue;
      const std::uint32_t* ust = ara.data() + t.baslangic * tw;
      for (std::size_t X = 0; X < tw; ++X) {
        hedef[X] = cekirdek_uygula(ust + X, tw, t.agirliklar.data(), t.agirliklar.size());
      }
    }
  });
  return sonuc;
}

namespace {
std::uint32_t hedef_kenar(std::uint32_t kenar, float carpan) {
  const float u = static_cast<float>(kenar) * carpan;
  std::uint32_t v;
  if (!(u > 0.0f)) {
    v = 0;  // negatif ve NaN
  } else if (u >= 4294967295.0f) {
    v = std::numeric_limits<std::uint32_t>::max();
  } else {
    v = static_cast<std::uint32_t>(u);
  }
  return std::max<std::uint32_t>(v, 16) & ~1u;
}
}  // namespace

Kare kareyi_olcekle(const Kare& kare, float carpan) {
  const std::uint32_t W = hedef_kenar(kare.genislik, carpan);
  const std::uint32_t H = hedef_kenar(kare.yukseklik, carpan);
  if (W == kare.genislik && H == kare.yukseklik) return kare;
  const auto pikseller = bgra_pikselleri(kare.veri);
  const auto olcekli = olcekle(pikseller, kare.genislik, kare.yukseklik, W, H);
  Kare k;
  k.genislik = W;
  k.yukseklik = H;
  k.veri.resize(olcekli.size() * 4);
  for (std::size_t i = 0; i < olcekli.size(); ++i) {
    const std::uint32_t p = olcekli[i] | 0xFF000000u;
    k.veri[i * 4 + 0] = static_cast<std::uint8_t>(p);
    k.veri[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    k.veri[i * 4 + 2] = static_cast<std::uint8_t>(p >> 16);
    k.veri[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  return k;
}

std::vector<std::uint32_t> bgra_pikselleri(std::span<const std::uint8_t> b) {
  std::vector<std::uint32_t> p(b.size() / 4);
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = std::uint32_t(b[i * 4]) | (std::uint32_t(b[i * 4 + 1]) << 8) |
           (std::uint32_t(b[i * 4 + 2]) << 16) | (std::uint32_t(b[i * 4 + 3]) << 24);
  }
  return p;
}

std::vector<std::uint32_t> rgb_pikselleri(std::span<const std::uint8_t> b) {
  std::vector<std::uint32_t> p(b.size() / 3);
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = (std::uint32_t(b[i * 3]) << 16) | (std::uint32_t(b[i * 3 + 1]) << 8) |
           std::uint32_t(b[i * 3 + 2]);
  }
  return p;
}

void bgra_renkleri(std::span<const std::uint8_t> b, std::span<std::uint32_t> cikti) {
  const std::size_t n = std::min(b.size() / 4, cikti.size());
  for (std::size_t i = 0; i < n; ++i) {
    cikti[i] = std::uint32_t(b[i * 4]) | (std::uint32_t(b[i * 4 + 1]) << 8) |
               (std::uint32_t(b[i * 4 + 2]) << 16);
  }
}

std::vector<std::uint8_t> rgb_baytlari(std::span<const std::uint32_t> p) {
  std::vector<std::uint8_t> b(p.size() * 3);
  for (std::size_t i = 0; i < p.size(); ++i) {
    b[i * 3] = static_cast<std::uint8_t>(p[i] >> 16);
    b[i * 3 + 1] = static_cast<std::uint8_t>(p[i] >> 8);
    b[i * 3 + 2] = static_cast<std::uint8_t>(p[i]);
  }
  return b;
}

void nv12_cevir(const Kare& kare, std::vector<std::uint8_t>& tampon) {
  const std::size_t w = kare.genislik, h = kare.yukseklik;
  tampon.resize(w * h * 3 / 2, 0);
  if (kare.veri.size() < w * h * 4) return;
  const std::uint8_t* s = kare.veri.data();
  std::uint8_t* Y = tampon.data();
  // Satır çiftlerini dönüşüm işçilerine böl: her çift kendi Y satırlarını ve UV satırını yazar.
  const std::size_t ciftler = (h + 1) / 2;
  satirlara_bol(donusum_isci_sayisi(), ciftler, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = bas; r < son; ++r) {
      for (std::size_t y = 2 * r; y < std::min(h, 2 * r + 2); ++y) {
        const std::uint8_t* p = s + y * w * 4;
        std::uint8_t* yo = Y + y * w;
        for (std::size_t x = 0; x < w; ++x) {
          const int B = p[x * 4], G = p[x * 4 + 1], R = p[x * 4 + 2];
          yo[x] = static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
        }
      }
      if (w < 2 || r >= h / 2) continue;
      const std::uint8_t* a = s + 2 * r * w * 4;
      const std::uint8_t* b = a + w * 4;
      std::uint8_t* uv = Y + w * h + r * w;
      for (std::size_t c = 0; c < w / 2; ++c) {
        const std::size_t i = c * 8;
        const int Bm = (a[i] + a[i + 4] + b[i] + b[i + 4]) >> 2;
        const int Gm = (a[i + 1] + a[i + 5] + b[i + 1] + b[i + 5]) >> 2;
        const int Rm = (a[i + 2] + a[i + 6] + b[i + 2] + b[i + 6]) >> 2;
        uv[2 * c] = static_cast<std::uint8_t>(128 + ((112 * Bm - 38 * Rm - 74 * Gm + 128) >> 8));
        uv[2 * c + 1] = static_cast<std::uint8_t>(128 + ((112 * Rm - 18 * Bm - 94 * Gm + 128) >> 8));
      }
    }
  });
}

void bgra_i420_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w32, std::uint32_t h32,
                     I420Resim& o) {
  const std::size_t w = w32, h = h32;
  const std::size_t W = (w + 1) & ~std::size_t{1}, H = (h + 1) & ~std::size_t{1};
  o.genislik = static_cast<std::uint32_t>(W);
  o.yukseklik = static_cast<std::uint32_t>(H);
  o.y.resize(W * H);
  o.u.resize(W / 2 * (H / 2));
  o.v.resize(W / 2 * (H / 2));
  if (w == 0 || h == 0 || baytlar.size() < w * h * 4) {
    std::fill(o.y.begin(), o.y.end(), 16);
    std::fill(o.u.begin(), o.u.end(), 128);
    std::fill(o.v.begin(), o.v.end(), 128);
    return;
  }
  const std::uint8_t* s = baytlar.data();
  satirlara_bol(donusum_isci_sayisi(), H / 2, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = bas; r < son; ++r) {
      // Doldurma: kaynakta olmayan satır ve sütun sondakini tekrarlar.
      const std::uint8_t* a = s + std::min(2 * r, h - 1) * w * 4;
      const std::uint8_t* b = s + std::min(2 * r + 1, h - 1) * w * 4;
      std::uint8_t* ya = o.y.data() + 2 * r * W;
      std::uint8_t* yb = ya + W;
      std::uint8_t* uo = o.u.data() + r * (W / 2);
      std::uint8_t* vo = o.v.data() + r * (W / 2);
      for (std::size_t c = 0; c < W / 2; ++c) {
        const std::size_t i0 = std::min(2 * c, w - 1) * 4, i1 = std::min(2 * c + 1, w - 1) * 4;
        int Bs = 0, Gs = 0, Rs = 0;
        auto luma = [&](const std::uint8_t* p, std::uint8_t* y) {
          const int B = p[0], G = p[1], R = p[2];
          Bs += B;
          Gs += G;
          Rs += R;
          *y = static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B) >> 8) + 16);
        };
        luma(a + i0, ya + 2 * c);
        luma(a + i1, ya + 2 * c + 1);
        luma(b + i0, yb + 2 * c);
        luma(b + i1, yb + 2 * c + 1);
        const int Bm = (Bs + 2) >> 2, Gm = (Gs + 2) >> 2, Rm = (Rs + 2) >> 2;
        uo[c] = static_cast<std::uint8_t>(((-38 * Rm - 74 * Gm + 112 * Bm) >> 8) + 128);
        vo[c] = static_cast<std::uint8_t>(((112 * Rm - 94 * Gm - 18 * Bm) >> 8) + 128);
      }
    }
  });
}

I420Resim bgra_i420_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w,
                          std::uint32_t h) {
  I420Resim o;
  bgra_i420_cevir(baytlar, w, h, o);
  return o;
}

void yuv_rgb_cevir(const std::uint8_t* Y, std::size_t y_adim, const std::uint8_t* U,
                   const std::uint8_t* V, std::size_t uv_adim, std::uint32_t w32,
                   std::uint32_t h32, std::vector<std::uint8_t>& rgb) {
  const std::size_t w = w32, h = h32;
  rgb.resize(w * h * 3, 0);
  auto sinirla = [](float f) -> std::uint8_t {
    return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 255.0f));
  };
  satirlara_bol(donusum_isci_sayisi(), h, [&](std::size_t bas, std::size_t son) {
    for (std::size_t y = bas; y < son; ++y) {
      const std::uint8_t* ys = Y + y * y_adim;
      const std::uint8_t* us = U + (y / 2) * uv_adim;
      const std::uint8_t* vs = V + (y / 2) * uv_adim;
      std::uint8_t* o = rgb.data() + y * w * 3;
      for (std::size_t x = 0; x < w; ++x) {
        const float yy = (static_cast<float>(ys[x]) - 16.0f) * 1.1643835f;
        const float u = static_cast<float>(us[x / 2]) - 128.0f;
        const float v = static_cast<float>(vs[x / 2]) - 128.0f;
        o[x * 3] = sinirla(yy + 1.5960267f * v);
        o[x * 3 + 1] = sinirla(yy - 0.39176223f * u - 0.81296754f * v);
        o[x * 3 + 2] = sinirla(yy + 2.017232f * u);
      }
    }
  });
}

}  // namespace kestrova

// Karo kipi testleri ve ölçümleri için tekrarlanabilir örnek ekranlar (yalnız başlık).
//
// - metin sayfası: beyaz zemin üstünde 20 piksellik satırlarda yalancı rastgele "harfler"; sayfa
//   koordinatında tanımlı olduğundan kaydırılmış hali aynı sayfanın başka satırlarıdır;
// - gürültü: yumuşak renk geçişi üstünde rastgele oynama (video benzeri, JPEG'in kazandığı içerik);
// - terminal: yumuşatılmış kenarlı harfler ve blok imleçle harf harf yazılan metin;
// - BGRA dönüşümü: yakalama kaynağının verdiği bayt düzeni.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::ornek {

inline uint64_t karistir(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// Sayfa satırı Y, sütun x'teki piksel (0x00RRGGBB). `tohum` sayfayı değiştirir; `yazilan` satırı
// `yazilan_satir` olan satırın sonuna eklenen harf sayısıdır (yazma benzetimi).
inline uint32_t sayfa_pikseli(uint32_t x, uint32_t Y, uint64_t tohum, uint32_t yazilan_satir = ~0u,
                              uint32_t yazilan = 0) {
  constexpr uint32_t beyaz = 0x00FFFFFF;
  const uint32_t satir = Y / 20, ic = Y % 20;
  if (ic < 3 || ic >= 17) return beyaz;
  const uint32_t harf = x / 8, hx = x % 8, hy = ic - 3;
  // Satır uzunluğu: satıra göre değişir; yazılan satır `yazilan` harf daha uzundur.
  uint32_t uzunluk = 230 + static_cast<uint32_t>(karistir(tohum * 7919 + satir) % 40);
  if (satir == yazilan_satir) uzunluk = 10 + yazilan;
  if (harf >= uzunluk || hx == 7) return beyaz;
  const uint64_t kod = karistir(tohum ^ (uint64_t{satir} << 20) ^ harf);
  if (kod % 7 == 0) return beyaz;  // boşluk
  const uint64_t bitler = karistir(kod);
  const bool dolu = (bitler >> ((hy * 7 + hx) % 64)) & 1;
  if (!dolu) return beyaz;
  return (kod % 5 == 0) ? 0x001A4FB0 : 0x00202020;  // bağlantı mavisi ya da koyu gri
}

// Sayfanın `ust` satırından başlayan genislik × yukseklik görünümü.
inline std::vector<uint32_t> metin_ekrani(uint32_t genislik, uint32_t yukseklik, uint32_t ust = 0,
                                          uint64_t tohum = 1, uint32_t yazilan_satir = ~0u, uint32_t yazilan = 0) {
  std::vector<uint32_t> p(std::size_t{genislik} * yukseklik);
  for (uint32_t y = 0; y < yukseklik; ++y) {
    for (uint32_t x = 0; x < genislik; ++x) {
      p[std::size_t{y} * genislik + x] = sayfa_pikseli(x, y + ust, tohum, yazilan_satir, yazilan);
    }
  }
  return p;
}

// Video benzeri içerik: kaydırılan renk geçişi üstünde ±12 gürültü.
inline std::vector<uint32_t> gurultu_ekrani(uint32_t genislik, uint32_t yukseklik, uint64_t tohum) {
  std::vector<uint32_t> p(std::size_t{genislik} * yukseklik);
  uint64_t s = karistir(tohum + 1);
  for (uint32_t y = 0; y < yukseklik; ++y) {
    for (uint32_t x = 0; x < genislik; ++x) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const auto oyna = [&](uint32_t v, int kaydir) {
        const int d = static_cast<int>((s >> kaydir) % 25) - 12;
        const int r = static_cast<int>(v & 255) + d;
        return static_cast<uint32_t>(r < 0 ? 0 : r > 255 ? 255 : r);
      };
      const uint32_t r = oyna((x + tohum * 5) * 255 / (genislik + 1), 20);
      const uint32_t g = oyna((y + tohum * 3) * 255 / (yukseklik + 1), 30);
      const uint32_t b = oyna(static_cast<uint32_t>((x + y + tohum) & 255), 40);
      p[std::size_t{y} * genislik + x] = (r << 16) | (g << 8) | b;
    }
  }
  return p;
}

// Bir dikdörtgeni başka bir resimden kopyalar (pencere gibi bölgeler kurmak için).
inline void bolge_koy(std::vector<uint32_t>& hedef, uint32_t genislik, const std::vector<uint32_t>& kaynak,
                      uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  for (uint32_t r = y; r < y + h; ++r) {
    for (uint32_t c = x; c < x + w; ++c) hedef[std::size_t{r} * genislik + c] = kaynak[std::size_t{r} * genislik + c];
  }
}

// xterm benzeri bir terminal: mavi masaüstü üstünde beyaz alan, 10 × 19 hücrelerde yumuşatılmış
// kenarlı koyu gri harfler (8 × 8 alt örneklemeyle 65'e dek gri tonu) ve metnin sonunda blok imleç.
struct Terminal {
  uint32_t g = 0, y = 0;    // ekran
  uint32_t x0 = 0, y0 = 0;  // ilk hücrenin sol üstü
  uint32_t sutunlar = 0, satirlar = 0;
  static constexpr uint32_t hw = 10, hh = 19;
  static constexpr uint32_t zemin = 0x002E5A88, beyaz = 0x00FFFFFF, yazi = 0x001A1A1A;

  static uint32_t karisim(uint32_t a, uint32_t b, uint32_t kapsama) {  // kapsama 0..64
    uint32_t s = 0;
    for (int k = 0; k < 24; k += 8) {
      const uint32_t ca = (a >> k) & 255, cb = (b >> k) & 255;
      s |= ((ca * (64 - kapsama) + cb * kapsama + 32) / 64) << k;
    }
    return s;
  }
  // Harfin 5 × 7 bit deseni 8 × 15 piksele ölçeklenir; her piksel 64 alt örneğin kaçının dolu
  // olduğuna göre boyanır.
  static void harf_ciz(std::vector<uint32_t>& p, uint32_t G, uint32_t x, uint32_t y, char c) {
    if (c == ' ') return;
    const uint64_t desen = karistir(static_cast<uint64_t>(static_cast<unsigned char>(c)) * 977 + 5);
    for (uint32_t py = 0; py < 15; ++py) {
      for (uint32_t px = 0; px < 8; ++px) {
        uint32_t dolu = 0;
        for (uint32_t sy = 0; sy < 8; ++sy) {
          for (uint32_t sx = 0; sx < 8; ++sx) {
            const uint32_t bx = (px * 8 + sx) * 5 / 64, by = (py * 8 + sy) * 7 / 120;
            dolu += (desen >> (by * 5 + bx)) & 1;
          }
        }
        uint32_t& hedef = p[std::size_t{y + 2 + py} * G + x + 1 + px];
        hedef = karisim(beyaz, yazi, dolu);
      }
    }
  }
  std::vector<uint32_t> ekran(const std::string& metin) const {
    std::vector<uint32_t> p(std::size_t{g} * y, zemin);
    for (uint32_t r = y0; r < y0 + satirlar * hh; ++r) {
      std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * g + x0), sutunlar * hw, beyaz);
    }
    uint32_t s = 0, r = 0;
    for (char c : metin) {
      if (c == '\n' || s == sutunlar) {
        s = 0;
        ++r;
        if (c == '\n') continue;
      }
      harf_ciz(p, g, x0 + s * hw, y0 + r * hh, c);
      ++s;
    }
    if (s == sutunlar) s = 0, ++r;
    for (uint32_t yy = 0; yy < hh; ++yy) {
      std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(std::size_t{y0 + r * hh + yy} * g + x0 + s * hw), hw,
                  yazi);
    }
    return p;
  }
};

// 0x00RRGGBB -> BGRA baytları (alfa 255), yakalama kaynağının verdiği düzen.
inline std::vector<uint8_t> bgra(const std::vector<uint32_t>& p) {
  std::vector<uint8_t> b(p.size() * 4);
  for (std::size_t i = 0; i < p.size(); ++i) {
    b[4 * i] = static_cast<uint8_t>(p[i]);
    b[4 * i + 1] = static_cast<uint8_t>(p[i] >> 8);
    b[4 * i + 2] = static_cast<uint8_t>(p[i] >> 16);
    b[4 * i + 3] = 255;
  }
  return b;
}

}  // namespace kestrova::ornek

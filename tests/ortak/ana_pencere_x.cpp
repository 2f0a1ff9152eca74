/*
 * Opens a private X display for a test, finds a program's window on it through xdotool, and
 * locates the tab labels by scanning a captured image for dark pixels.
 */
#include "tests/ortak/ana_pencere_x.hpp"

#include <X11/Xlib.h>

namespace kestrova::test {

XEkrani::XEkrani(const std::string& boyut) : x(boyut) {
  if (!x.hazir()) return;
  x.ortama_yaz();
  d = XOpenDisplay(x.gosterge().c_str());
}

XEkrani::~XEkrani() {
  if (d) XCloseDisplay(d);
}

std::optional<std::uint64_t> gorunur_pencere(const std::string& sinif) {
  // The anchors demand the whole class name, so a longer name containing it does not match.
  const auto s = komut_calistir({"xdotool", "search", "--onlyvisible", "--class", "^" + sinif + "$"});
  if (s.durum != 0 || s.cikti.empty()) return std::nullopt;
  try {
    // xdotool prints one id per line; the first is taken.
    return std::stoull(s.cikti.substr(0, s.cikti.find('\n')));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<int> sekme_ortalari(const CozulmusResim& r) {
  // Etiketlerin mürekkebi (koyu pikseller) çubuğun ortasındaki bantta; iki etiket arasındaki boşluk
  // 12 pikselden geniştir, bir etiketin sözcükleri arasındaki daha dardır.
  std::vector<bool> murekkep(r.genislik, false);
  // With SEKME_Y at 29 this covers rows 22 to 35, and in a 1280 pixel wide image columns 320 to
  // 959.
  for (std::uint32_t y = SEKME_Y - 7; y < SEKME_Y + 7 && y < r.yukseklik; ++y)
    for (std::uint32_t x = r.genislik / 4; x < r.genislik * 3 / 4; ++x) {
      const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + x) * 4];
      if (p[0] < 170 && p[1] < 170 && p[2] < 190) murekkep[x] = true;
    }
  std::vector<int> ortalar;
  int bas = -1, son = -1;
  for (int x = 0; x <= static_cast<int>(r.genislik); ++x) {
    const bool m = x < static_cast<int>(r.genislik) && murekkep[static_cast<std::size_t>(x)];
    if (m) {
      if (bas < 0) bas = x;
      son = x;
    } else if (bas >= 0 && x - son > 12) {
      // Ink from 400 to 440 closes at column 453, the first more than 12 past it, and gives 420.
      ortalar.push_back((bas + son) / 2);
      bas = -1;
    }
  }
  return ortalar;
}

}  // namespace kestrova::test

/*
 * Holds the ImGui-free decisions behind the small views: which empty list text applies, the
 * sign-in title, and the spinner's outline for a given time.
 */
#include "kestrova/arayuz/kucuk_gorunumler_modeli.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

std::string_view liste_bos_metni(std::string_view arama) {
  // A search made only of whitespace counts as no search.
  return unicode_bosluk_kirp(arama).empty() ? GORUNUM_BOS : ARAMA_ESLESMEDI;
}

std::string tarayici_giris_basligi(std::string_view saglayici) {
  std::string m(saglayici);
  m += " ile giriş";
  return m;
}

Sekiller donen_cark_sekilleri(Nokta merkez, float boy, RenkRgba renk, double zaman) {
  constexpr int ADIM = 24;
  constexpr double YAY = 1.5 * std::numbers::pi;  // 270°
  // For `boy` 18 the line is 2 thick and the radius is 9 - 1 = 8, so the stroke's outer edge stays
  // within the diameter.
  const float kalinlik = std::max(boy / 9, 1.5f);
  const float r = boy / 2 - kalinlik / 2;
  // Only the fraction of the second matters: 12.25 gives a quarter turn, 90°.
  const double bas = std::fmod(zaman, 1.0) * 2 * std::numbers::pi;
  Sekil s{Sekil::Tur::Cizgi, {}, 0, kalinlik, renk};
  // Both ends are included, so 24 steps of 11.25° need 25 points.
  for (int i = 0; i <= ADIM; ++i) {
    const double a = bas + YAY * i / ADIM;
    s.noktalar.push_back(Nokta{merkez.x + r * static_cast<float>(std::cos(a)), merkez.y + r * static_cast<float>(std::sin(a))});
  }
  return Sekiller{std::move(s)};
}

}  // namespace kestrova

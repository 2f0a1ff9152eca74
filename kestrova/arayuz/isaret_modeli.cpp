/*
 * Computes the mark's geometry and the timing of its light as plain values. The design points are
 * built once, then placed on the screen for a given centre and size; the frame decision turns
 * elapsed seconds into a phase, a light position and a redraw delay. The shape list joins the two:
 * light positions, given as fractions of the path, become arc lengths between which pieces of the
 * polyline are cut out and drawn as lines of their own.
 */
#include "kestrova/arayuz/isaret_modeli.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrova/arayuz/arayuz_ic.hpp"

namespace kestrova {

namespace {

constexpr int BEZIER_ADIMI = 16;
constexpr int YAY_ADIMI = 24;

Nokta bezier(Nokta a, Nokta b, Nokta c, Nokta d, float t) {
  const float u = 1 - t;
  const float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
  return Nokta{k0 * a.x + k1 * b.x + k2 * c.x + k3 * d.x, k0 * a.y + k1 * b.y + k2 * c.y + k3 * d.y};
}

template <std::size_t N>
void bezier_ekle(std::array<Nokta, N>& dizi, std::size_t& i, Nokta a, Nokta b, Nokta c, Nokta d) {
  // Starts at k = 1 because the segment's first point is already in the array as the end of the
  // previous one; starting at 0 would duplicate it and break the point count.
  for (int k = 1; k <= BEZIER_ADIMI; ++k) dizi[i++] = bezier(a, b, c, d, static_cast<float>(k) / BEZIER_ADIMI);
}

// Merkez çevresinde, −90°'den başlayıp yön × 180° · k/24 açılarında 13 yarıçaplı yay.
template <std::size_t N>
void yay_ekle(std::array<Nokta, N>& dizi, std::size_t& i, Nokta merkez, float yon) {
  for (int k = 1; k <= YAY_ADIMI; ++k) {
    const double aci = (-90.0 + yon * 180.0 * k / YAY_ADIMI) * std::numbers::pi / 180.0;
    dizi[i++] = Nokta{merkez.x + 13.0f * static_cast<float>(std::cos(aci)),
                      merkez.y + 13.0f * static_cast<float>(std::sin(aci))};
  }
}

std::array<Nokta, ISARET_NOKTA_SAYISI> noktalari_kur() {
  // The segments below fix the count: 1 + 16 + 24 + 16 + 16 + 24 + 16 = 113. A step count changed
  // above must be matched in ISARET_NOKTA_SAYISI.
  std::array<Nokta, ISARET_NOKTA_SAYISI> d{};
  std::size_t i = 0;
  d[i++] = Nokta{32, 32};
  bezier_ekle(d, i, {32, 32}, {27, 24}, {23, 19}, {17, 19});
  yay_ekle(d, i, {17, 32}, -1);
  bezier_ekle(d, i, {17, 45}, {23, 45}, {27, 40}, {32, 32});
  bezier_ekle(d, i, {32, 32}, {37, 24}, {41, 19}, {47, 19});
  yay_ekle(d, i, {47, 32}, 1);
  bezier_ekle(d, i, {47, 45}, {45.3f, 45}, {43.8f, 44.7f}, {42.6f, 44.1f});
  return d;
}

float uzaklik(Nokta a, Nokta b) { return std::hypot(b.x - a.x, b.y - a.y); }

Nokta ara(Nokta a, Nokta b, float t) { return Nokta{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

const std::array<Nokta, ISARET_NOKTA_SAYISI>& isaret_tasarim_noktalari() {
  static const std::array<Nokta, ISARET_NOKTA_SAYISI> noktalar = noktalari_kur();
  return noktalar;
}

std::vector<Nokta> isaret_noktalari(Nokta merkez, float boy) {
  const float birim = boy / 60.0f;
  std::vector<Nokta> v;
  v.reserve(ISARET_NOKTA_SAYISI);
  for (const Nokta& p : isaret_tasarim_noktalari()) {
    v.push_back(Nokta{merkez.x + (p.x - 32) * birim, merkez.y + (p.y - 32) * birim});
  }
  return v;
}

float yol_uzunlugu(std::span<const Nokta> n) {
  float l = 0;
  for (std::size_t i = 1; i < n.size(); ++i) l += uzaklik(n[i - 1], n[i]);
  return l;
}

// Example: points at x = 0, 10, 20 with bas 5 and son 15 give x = 5, then 10 from the first
// segment (15 clamped to its end) and 15 from the second.
std::vector<Nokta> yol_parcasi(std::span<const Nokta> n, float bas, float son) {
  std::vector<Nokta> parca;
  float s = 0;
  bool ilk = true;
  for (std::size_t i = 1; i < n.size(); ++i) {
    const Nokta a = n[i - 1], b = n[i];
    const float boy = uzaklik(a, b);
    const float s0 = s, s1 = s + boy;
    s = s1;
    if (s1 < bas || s0 > son) continue;
    // A zero-length segment would divide by zero, so it takes the fixed ratio instead.
    auto oran = [&](float yer, float bos) { return boy > 0 ? std::clamp((yer - s0) / boy, 0.0f, 1.0f) : bos; };
    if (ilk) {
      parca.push_back(ara(a, b, oran(bas, 0)));
      ilk = false;
    }
    parca.push_back(ara(a, b, oran(son, 1)));
  }
  return parca;
}

IsaretKaresi isaret_karesi(double gecen, bool hizli) {
  IsaretKaresi k;
  k.donem = hizli ? ISARET_HIZLI_DONEM : ISARET_DONEMI;
  // The caller keeps the start as a float, so rounding can make the elapsed time slightly
  // negative; the clamp keeps the phase at 0 or above.
  k.faz = std::fmod(std::max(gecen, 0.0), k.donem);
  // With the fast period the light time equals the whole period, so this holds in every fast
  // frame.
  k.isik = k.faz < ISARET_ISIK_SURESI;
  if (k.isik) {
    const double yari = ISARET_ISIK_SURESI / 2;
    // Rises from 0 to 1 and falls back, then the cosine eases it: phase 0.85 gives x = 0.5 and
    // position 0.43, phase 1.7 gives 1 and 0.86.
    const double x = k.faz < yari ? k.faz / yari : 2 - k.faz / yari;
    k.bas_konumu = ISARET_YOL * static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
    k.yenile = std::chrono::milliseconds(0);
  } else {
    const double bekle = std::max(k.donem - k.faz, 0.05);
    // At phase 4.4 the wait is 6 s; the small subtraction keeps floating-point noise from turning
    // 6000 ms into 6001.
    k.yenile = std::chrono::milliseconds(static_cast<long long>(std::ceil(bekle * 1000 - 1e-6)));
  }
  return k;
}

RenkRgba oncarpimli(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return RenkRgba{0, 0, 0, 0};
  auto duz = [&](std::uint8_t c) { return renk_kanali(c * 255.0f / a); };
  return RenkRgba{duz(r), duz(g), duz(b), a};
}

Sekiller cizgi_sekilleri(std::span<const Nokta> noktalar, float genislik, RenkRgba renk) {
  Sekiller s;
  if (noktalar.size() < 2) return s;
  const float r = genislik / 2;
  s.push_back(Sekil{Sekil::Tur::DoluDaire, {noktalar.front()}, r, 0, renk});
  s.push_back(Sekil{Sekil::Tur::DoluDaire, {noktalar.back()}, r, 0, renk});
  if (genislik > 0) {
    s.push_back(Sekil{Sekil::Tur::Cizgi, std::vector<Nokta>(noktalar.begin(), noktalar.end()), 0, genislik, renk});
  }
  return s;
}

Sekiller isaret_sekilleri(Nokta merkez, float boy, RenkRgba taban, const IsaretKaresi& kare) {
  const std::vector<Nokta> n = isaret_noktalari(merkez, boy);
  const float l = yol_uzunlugu(n);
  const float kalinlik = isaret_kalinligi(boy);
  Sekiller s = cizgi_sekilleri(n, kalinlik, kare.isik ? carp(taban, 0.55f) : taban);
  if (!kare.isik) return s;
  const float q = kare.bas_konumu * l;
  // At its farthest q is 0.86 of the path, so e lands on the path's end.
  const float e = q + ISARET_BAS * l;
  auto ekle = [&](float bas, float son, float genislik, RenkRgba renk) {
    Sekiller k = cizgi_sekilleri(yol_parcasi(n, bas, son), genislik, renk);
    s.insert(s.end(), std::make_move_iterator(k.begin()), std::make_move_iterator(k.end()));
  };
  ekle(q, e, kalinlik * 2.6f, oncarpimli(25, 30, 38, 38));                        // mavi hale
  ekle(std::max(0.0f, q - ISARET_KUYRUK * l), e, kalinlik, oncarpimli(90, 90, 90, 90));  // kuyruk
  ekle(q, e, kalinlik, onaltilik(0xFFFFFF));                                        // baş
  return s;
}

Nokta isaret_alani(float boy) { return Nokta{boy, boy * 32 / 56}; }
float isaret_kalinligi(float boy) { return boy * 6 / 60; }

}  // namespace kestrova

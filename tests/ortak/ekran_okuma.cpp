/*
 * Reads monospaced text back from a screenshot and finds the bounds of an exact colour. For text,
 * it locates the rough top left of the ink, then tries nearby origins and compares each letter
 * cell with the glyphs of the font atlas. The origin and letters with the smallest squared
 * difference win. The colour search is a plain scan of the pixels.
 */
#include "tests/ortak/ekran_okuma.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::test {

namespace {

// Bir pikselin yazı rengine doğru kaplaması (0 zemin, 1 yazı).
float kaplama(const CozulmusResim& r, int x, int y, RenkRgba yazi, RenkRgba zemin) {
  // Pixels outside the image count as background, which lets the origin search run past the edges.
  if (x < 0 || y < 0 || x >= static_cast<int>(r.genislik) || y >= static_cast<int>(r.yukseklik)) return 0;
  const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4];
  const float dr = yazi.r - zemin.r, dg = yazi.g - zemin.g, db = yazi.b - zemin.b;
  const float n = dr * dr + dg * dg + db * db;
  if (n == 0) return 0;
  // Projects the pixel onto the line from background to text colour. With white on black, grey 128
  // gives 97920 / 195075, about 0.5. The result is not clamped, so other colours may fall below 0
  // or above 1.
  return ((p[0] - zemin.r) * dr + (p[1] - zemin.g) * dg + (p[2] - zemin.b) * db) / n;
}

struct Atlas {
  ImGuiContext* baglam = nullptr;
  // Points into the font atlas of baglam, so it is valid only until the destructor destroys the
  // context.
  unsigned char* alfa = nullptr;
  int w = 0, h = 0;
  Atlas() {
    baglam = ImGui::CreateContext();
    yazilari_kur(ImGui::GetIO());
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&alfa, &w, &h);
  }
  ~Atlas() { ImGui::DestroyContext(baglam); }
  // Doğrusal süzgeçle örnek (atlastaki boyundan başka bir boyda çizilen yazının dokusu böyle okunur).
  float dogrusal_ornek(float u, float v) const {
    // Texel centres lie at half positions. If u * w is 10.5, fx is 10 and texel 10 is used alone;
    // at 11, texels 10 and 11 count half each.
    const float fx = u * static_cast<float>(w) - 0.5f, fy = v * static_cast<float>(h) - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    auto a = [&](int x, int y) { return alfa[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)] / 255.0f; };
    return (a(x0, y0) * (1 - ax) + a(x0 + 1, y0) * ax) * (1 - ay) + (a(x0, y0 + 1) * (1 - ax) + a(x0 + 1, y0 + 1) * ax) * ay;
  }
  float ornek(float u, float v) const {
    // The clamp matters at the far edge: u of 1 would otherwise give column w.
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(w)), 0, w - 1);
    const int y = std::clamp(static_cast<int>(v * static_cast<float>(h)), 0, h - 1);
    return alfa[y * w + x] / 255.0f;
  }
};

// Piksel zeminle yazı arasındaki doğruya yakın mı (yumuşatılmış bir yazı pikseli öyledir; başka
// renkteki bir yazınınki değildir).
bool iz_mi(const CozulmusResim& r, int x, int y, RenkRgba yazi, RenkRgba zemin) {
  const float t = kaplama(r, x, y, yazi, zemin);
  if (t < 0.5f) return false;
  const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4];
  // The ideal blend for this coverage. With white on black, yellow (255, 255, 0) has coverage 0.67
  // and should be about (170, 170, 170); it is some 208 away, far over the limit of 12, so it is
  // rejected.
  const float ur = zemin.r + t * (yazi.r - zemin.r), ug = zemin.g + t * (yazi.g - zemin.g),
              ub = zemin.b + t * (yazi.b - zemin.b);
  return std::hypot(p[0] - ur, p[1] - ug, p[2] - ub) < 12.0f;
}

}  // namespace

std::string esaralikli_metni_oku(const CozulmusResim& ekran, const EkranMetni& m) {
  // İzin kabaca sol üstü.
  int sol = std::numeric_limits<int>::max(), ust = std::numeric_limits<int>::max();
  for (int y = m.y; y < m.y + m.yukseklik; ++y)
    for (int x = m.x; x < m.x + m.genislik; ++x)
      if (iz_mi(ekran, x, y, m.yazi, m.zemin)) {
        // The left and top edges may come from different pixels, so the corner itself need not
        // contain ink.
        sol = std::min(sol, x);
        ust = std::min(ust, y);
      }
  if (sol == std::numeric_limits<int>::max()) return {};

  Atlas atlas;
  const Yazi yazi = esaralikli_yazi(m.boy);
  const ImFont* f = yazi.font;
  // Atlasta istenen boy yoksa en yakın boydaki yazı ölçeklenerek çizilir.
  const float olcek = f->FontSize > 0 ? m.boy / f->FontSize : 1.0f;
  const bool olcekli = std::fabs(olcek - 1.0f) > 1e-3f;
  // One advance serves for all letters, which holds only for a monospaced font.
  const float ilerleme = f->FindGlyph(U'a')->AdvanceX * olcek;
  const std::u32string adaylar = utf8_coz(m.alfabe);

  // Harf yerinin kökeni (satırın sol üstü) aranır: ilk harfin solundaki boşluk ve yazının üst payı
  // bilinmediğinden kayma aralığı geniştir; hata en küçük olan (kök, harfler) seçilir.
  std::string en_iyi;
  double en_iyi_hata = std::numeric_limits<double>::max();
  // For a size of 16 this tries 19 vertical and 7 horizontal shifts, 133 origins in all.
  for (int dy = -static_cast<int>(m.boy); dy <= 2; ++dy) {
    for (int dx = -4; dx <= 2; ++dx) {
      const int ox = sol + dx, oy = ust + dy;
      double toplam = 0;
      std::u32string okunan;
      for (std::size_t i = 0; i < m.adet; ++i) {
        // Rounding the full offset keeps errors from adding up: with an advance of 7.4, letter 5
        // starts at 37, not at 5 * 7 = 35.
        const int hx = ox + static_cast<int>(std::lround(static_cast<float>(i) * ilerleme));
        double en_az = std::numeric_limits<double>::max();
        char32_t secilen = 0;
        for (char32_t c : adaylar) {
          const ImFontGlyph* g = f->FindGlyphNoFallback(static_cast<ImWchar>(c));
          // If no candidate has a glyph, the total never drops below the starting maximum and the
          // result stays empty.
          if (!g) continue;
          double hata = 0;
          for (int y = 0; y < static_cast<int>(m.boy) + 4; ++y) {
            for (int x = 0; x < static_cast<int>(std::ceil(ilerleme)); ++x) {
              // Outside the glyph's box the expected coverage stays 0, so ink there counts against
              // the candidate.
              float beklenen = 0;
              const float gx = static_cast<float>(x) + 0.5f, gy = static_cast<float>(y) + 0.5f;
              const float x0 = g->X0 * olcek, x1 = g->X1 * olcek, y0 = g->Y0 * olcek, y1 = g->Y1 * olcek;
              if (gx >= x0 && gx < x1 && gy >= y0 && gy < y1) {
                const float u = g->U0 + (g->U1 - g->U0) * (gx - x0) / (x1 - x0);
                const float v = g->V0 + (g->V1 - g->V0) * (gy - y0) / (y1 - y0);
                // At the atlas size the nearest texel is enough; scaled text was smoothed when
                // drawn and needs the same filter here.
                beklenen = olcekli ? atlas.dogrusal_ornek(u, v) : atlas.ornek(u, v);
              }
              const float d = kaplama(ekran, hx + x, oy + y, m.yazi, m.zemin) - beklenen;
              hata += d * d;
            }
          }
          if (hata < en_az) {
            en_az = hata;
            secilen = c;
          }
        }
        toplam += en_az;
        okunan.push_back(secilen);
      }
      // The strict comparison keeps the first origin when two fit equally well.
      if (toplam < en_iyi_hata) {
        en_iyi_hata = toplam;
        en_iyi = utf8_yaz(okunan);
      }
    }
  }
  return en_iyi;
}

std::optional<RenkKutusu> bolgede_renk_kutusu(const CozulmusResim& r, RenkRgba renk, int x0, int y0, int x1, int y1) {
  // The box starts inside out so that the first match sets all four sides; a sag still at -1 means
  // no match. x1 and y1 are exclusive, but the returned sides are inclusive: matches at columns 3
  // and 7 give sol 3 and sag 7.
  RenkKutusu k{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1};
  x1 = std::min(x1, static_cast<int>(r.genislik));
  y1 = std::min(y1, static_cast<int>(r.yukseklik));
  for (int y = std::max(0, y0); y < y1; ++y)
    for (int x = std::max(0, x0); x < x1; ++x) {
      const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4];
      // The match is exact and ignores alpha, so smoothed edge pixels of another shade are left
      // out.
      if (p[0] != renk.r || p[1] != renk.g || p[2] != renk.b) continue;
      k.sol = std::min(k.sol, x);
      k.sag = std::max(k.sag, x);
      k.ust = std::min(k.ust, y);
      k.alt = std::max(k.alt, y);
    }
  if (k.sag < 0) return std::nullopt;
  return k;
}

std::optional<RenkKutusu> renk_kutusu(const CozulmusResim& r, RenkRgba renk, int ust_sinir) {
  return bolgede_renk_kutusu(r, renk, 0, ust_sinir, static_cast<int>(r.genislik), static_cast<int>(r.yukseklik));
}

}  // namespace kestrova::test

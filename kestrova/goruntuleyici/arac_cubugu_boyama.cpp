// İlkel çizim işlemleri: yuvarlak dörtgen, daire, FreeType ile metin ölçme ve çizme, kısaltma.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/core.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "kestrova/goruntuleyici/arac_cubugu_platform.hpp"

namespace kestrova {

// Holds the FreeType handles and the bytes they read. A face opened from memory keeps pointing
// into those bytes, so `sahip` has to outlive `yuz`.
struct YaziTipi::Ic {
  FT_Library kitaplik = nullptr;
  FT_Face yuz = nullptr;
  std::vector<unsigned char> sahip;  // sistem yazı tipi okunduysa baytları burada yaşar
  // Glif çizimi için yeniden kullanılan kaplama tamponu.
  std::vector<unsigned char> kaplama;
};

YaziTipi::YaziTipi(std::unique_ptr<Ic> ic) : ic_(std::move(ic)) {}

// The face goes before the library that owns it. Both are released in the destructor body, while
// `ic_` still exists, so the bytes in `sahip` are there until FreeType has let go of them.
YaziTipi::~YaziTipi() {
  if (ic_->yuz) FT_Done_Face(ic_->yuz);
  if (ic_->kitaplik) FT_Done_FreeType(ic_->kitaplik);
}

// Opens a face over `veri` without copying it: the bytes must stay in place for as long as the
// returned object lives. Returns nullptr when FreeType cannot start or the font is unusable.
std::unique_ptr<YaziTipi> YaziTipi::ac(std::span<const unsigned char> veri) {
  auto ic = std::make_unique<Ic>();
  if (FT_Init_FreeType(&ic->kitaplik) != 0) return nullptr;
  // The order matters: `yuz` is only read once the face has opened. The last test guarantees a
  // positive ascent-to-descent height, which `olcek_katsayisi` divides by.
  if (veri.empty() ||
      FT_New_Memory_Face(ic->kitaplik, veri.data(), static_cast<FT_Long>(veri.size()), 0, &ic->yuz) != 0 ||
      !FT_IS_SCALABLE(ic->yuz) || ic->yuz->ascender - ic->yuz->descender <= 0) {
    // `Ic` has no destructor of its own, so a failed open must release the handles here by hand.
    if (ic->yuz) FT_Done_Face(ic->yuz);
    FT_Done_FreeType(ic->kitaplik);
    return nullptr;
  }
  return std::unique_ptr<YaziTipi>(new YaziTipi(std::move(ic)));
}

int YaziTipi::yukselis() const { return ic_->yuz->ascender; }
int YaziTipi::inis() const { return ic_->yuz->descender; }

uint32_t YaziTipi::glif(char32_t karakter) const {
  return FT_Get_Char_Index(ic_->yuz, static_cast<FT_ULong>(karakter));
}

// Unscaled advance in font units; callers multiply by the factor from `olcek_katsayisi`. A failed
// lookup counts as zero width.
double YaziTipi::ilerleme(uint32_t glif) const {
  FT_Fixed v = 0;
  if (FT_Get_Advance(ic_->yuz, glif, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &v) != 0) return 0;
  return static_cast<double>(v);
}

double YaziTipi::aralik(uint32_t onceki, uint32_t glif) const {
  if (!FT_HAS_KERNING(ic_->yuz)) return 0;
  FT_Vector v{0, 0};
  if (FT_Get_Kerning(ic_->yuz, onceki, glif, FT_KERNING_UNSCALED, &v) != 0) return 0;
  return static_cast<double>(v.x);
}

namespace {

// Tries the system font first and falls back to the embedded one, both when no system font is
// offered and when its bytes do not open. The result is never null, since a failure of the
// embedded font aborts the process.
std::shared_ptr<YaziTipi> yazi_tipini_ac() {
  if (auto veri = sistem_yazi_tipi_oku()) {
    auto sahip = std::move(*veri);
    auto yazi = YaziTipi::ac(sahip);
    if (yazi) {
      yazi->ic().sahip = std::move(sahip);  // vektörün tamponu taşınınca yerinde kalır
      return yazi;
    }
  }
  auto yazi = YaziTipi::ac(gomulu_yazi_tipi());
  if (!yazi) {
    std::fputs("gömülü yazı\n", stderr);
    std::abort();
  }
  return yazi;
}

// Pixels per font unit, with `boy` covering ascent to descent. With ascender 800, descender -200
// and `boy` 20 the factor is 20 / 1000 = 0.02, so an advance of 500 units is 10 pixels.
double olcek_katsayisi(const YaziTipi& yazi, float boy) {
  return static_cast<double>(boy) / static_cast<double>(yazi.yukselis() - yazi.inis());
}

}  // namespace

std::shared_ptr<YaziTipi> yazi_tipi_yukle() { return yazi_tipini_ac(); }

// Opened on the first call and shared from then on; `call_once` keeps simultaneous first calls
// from opening it twice. `yazi_tipi_yukle` instead opens a separate object on each call.
std::shared_ptr<YaziTipi> ortak_yazi_tipi() {
  static std::once_flag bayrak;
  static std::shared_ptr<YaziTipi> ortak;
  std::call_once(bayrak, [] { ortak = yazi_tipini_ac(); });
  return ortak;
}

// --- UTF-8 ---

std::string uc_noktali_son(std::u32string_view k, std::size_t bas) {
  // `substr` throws when the start lies past the end, hence the clamp on `bas`.
  return "…" + utf8_yaz(k.substr(std::min(bas, k.size())));
}

std::string uc_noktali_bas(std::u32string_view k, std::size_t n) {
  return utf8_yaz(k.substr(0, std::min(n, k.size()))) + "…";
}

// --- Şekiller ---

void yuvarlak_dortgen_doldur(Yuzey& yuzey, double x, double y, double w, double h, uint32_t renk_,
                             double yaricap) {
  if (!yuzey.pikseller || yuzey.genislik == 0 || yuzey.yukseklik == 0) return;
  // Written as a negated comparison so that NaN sizes are turned away too.
  if (!(w > 0) || !(h > 0)) return;
  const auto sinirla = [](double v, double ust) {
    // truncate, ardından [0, ust] aralığına: aralık dışındaki ve NaN değerler kenarda kalır
    if (!(v > 0)) return int64_t{0};
    if (v >= ust) return static_cast<int64_t>(ust);
    return static_cast<int64_t>(v);
  };
  const double W = yuzey.genislik, H = yuzey.yukseklik;
  // Ends are exclusive and fractions are cut off: `y` 2.6 with `h` 3 covers rows 2 to 4, because
  // 5.6 becomes 5.
  const int64_t sat0 = sinirla(std::max(y, 0.0), H), sat1 = sinirla(y + h, H);
  const int64_t sut0 = sinirla(std::max(x, 0.0), W), sut1 = sinirla(x + w, W);
  if (sat0 >= sat1 || sut0 >= sut1) return;
  for (int64_t i = sat0; i < sat1; ++i) {
    uint32_t* satir = yuzey.pikseller + static_cast<std::size_t>(i) * yuzey.genislik;
    // Distance from the centre of this pixel row to the nearer horizontal edge. Once it reaches
    // the radius the row is clear of the corners and can be filled in one go.
    const double dy = std::min(i + 0.5 - y, y + h - i - 0.5);
    if (yaricap <= dy) {
      std::fill(satir + sut0, satir + sut1, renk_);
      continue;
    }
    for (int64_t j = sut0; j < sut1; ++j) {
      const double dx = std::min(j + 0.5 - x, x + w - j - 0.5);
      // Only pixels inside a corner square are tested against the corner's circle. With radius 4,
      // `dx` = `dy` = 0.5 gives hypot(3.5, 3.5) ≈ 4.95 and is skipped, while 1.5 and 1.5 give
      // about 3.54 and are painted.
      if (dx < yaricap && std::hypot(yaricap - dx, yaricap - dy) > yaricap) continue;
      satir[j] = renk_;
    }
  }
}

// Paints the pixels whose centre lies within `r` of the centre point, with hard edges. The scanned
// box may be a pixel too large, as the distance test decides: for centre 5, 5 and `r` 2, pixel 3,
// 3 gives 2.25 + 2.25 = 4.5 > 4 and stays untouched.
void daire_doldur(Yuzey& yuzey, double cx, double cy, double r, uint32_t renk_) {
  if (!yuzey.pikseller || !(r > 0)) return;
  const int64_t sat0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(cy - r)));
  const int64_t sat1 = std::min<int64_t>(yuzey.yukseklik, static_cast<int64_t>(std::ceil(cy + r)) + 1);
  const int64_t sut0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(cx - r)));
  const int64_t sut1 = std::min<int64_t>(yuzey.genislik, static_cast<int64_t>(std::ceil(cx + r)) + 1);
  for (int64_t i = sat0; i < sat1; ++i) {
    for (int64_t j = sut0; j < sut1; ++j) {
      const double dx = j + 0.5 - cx, dy = i + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) yuzey.pikseller[static_cast<std::size_t>(i) * yuzey.genislik + j] = renk_;
    }
  }
}

// --- Metin ---

double metin_genisligi(const YaziTipi& yazi, float boy, std::string_view metin) {
  if (metin.empty()) return 0;
  const double k = olcek_katsayisi(yazi, boy);
  double toplam = 0;
  uint32_t onceki = 0;
  // A separate flag is needed because glyph index 0 is itself valid (the missing-character glyph)
  // and cannot mean "no previous glyph".
  bool ilk = true;
  for (char32_t c : utf8_coz(metin)) {
    const uint32_t g = yazi.glif(c);
    // Must add up exactly as `metin_ciz` moves its pen, or measured and drawn widths drift apart.
    // With factor 0.02, advances 500 and 600 and kerning -50 give 10 - 1 + 12 = 21 pixels.
    if (!ilk) toplam += yazi.aralik(onceki, g) * k;
    toplam += yazi.ilerleme(g) * k;
    onceki = g;
    ilk = false;
  }
  return toplam;
}

namespace {

// Tek glifin anahattını ölçekleyip kutuya yerleştirir, kaplamasını hesaplar ve yüzeye karıştırır.
void glif_boya(Yuzey& yuzey, const YaziTipi& yazi, uint32_t glif, double k, double kalem, double taban,
               uint32_t renk_) {
  // Although `yazi` is const, drawing changes shared state: the face's glyph slot and `kaplama`.
  // Two threads must not draw with the same object at once.
  YaziTipi::Ic& ic = yazi.ic();
  FT_Face yuz = ic.yuz;
  if (FT_Load_Glyph(yuz, glif, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot yuva = yuz->glyph;
  // Glyphs without points, such as a space, paint nothing; `metin_ciz` still advances the pen for
  // them.
  if (yuva->format != FT_GLYPH_FORMAT_OUTLINE || yuva->outline.n_points == 0) return;
  FT_Outline& anahat = yuva->outline;
  FT_BBox kutu;
  FT_Outline_Get_CBox(&anahat, &kutu);  // yazı tipi birimi (ölçeksiz yüklendi)

  // Whole and fractional parts are split so that the box is rounded outwards around the true
  // position. With `taban` 30.5, `yMax` 700, `yMin` -200 and factor 0.02, `ust` is 30 +
  // floor(-13.5) = 16 and `alt` is 30 + ceil(4.5) = 35.
  const double kalem_tam = std::trunc(kalem), kalem_kesir = kalem - kalem_tam;
  const double by = std::trunc(taban), fy = taban - by;
  const int64_t sol = static_cast<int64_t>(kalem_tam + std::floor(kalem_kesir + kutu.xMin * k));
  const int64_t sag = static_cast<int64_t>(kalem_tam + std::ceil(kutu.xMax * k + kalem_kesir));
  const int64_t ust = static_cast<int64_t>(by + std::floor(fy - kutu.yMax * k));
  const int64_t alt = static_cast<int64_t>(by + std::ceil(fy - kutu.yMin * k));
  const int64_t gw = sag - sol, gh = alt - ust;
  // Empty boxes have nothing to render; the upper limit keeps the coverage buffer within 4096 ×
  // 4096 bytes.
  if (gw <= 0 || gh <= 0 || gw > 4096 || gh > 4096) return;
  // Kutu yüzeyin tamamen dışındaysa hiç rasterleştirme.
  if (sag <= 0 || alt <= 0 || sol >= static_cast<int64_t>(yuzey.genislik) ||
      ust >= static_cast<int64_t>(yuzey.yukseklik))
    return;

  // Noktaları kutunun piksel düzlemine taşı (26.6 sabit nokta; FreeType'ın y ekseni yukarı bakar).
  const double ox = kalem - static_cast<double>(sol);
  // Height of the baseline above the bottom of the box. In the example above it is 19 - (30.5 -
  // 16) = 4.5, so the points run from 0.5 to 18.5 within 19 rows.
  const double oy = static_cast<double>(gh) - (taban - static_cast<double>(ust));
  // Overwrites the outline in the glyph slot, so it must be loaded afresh before each drawing.
  for (int i = 0; i < anahat.n_points; ++i) {
    FT_Vector& p = anahat.points[i];
    p.x = static_cast<FT_Pos>(std::lround((ox + p.x * k) * 64.0));
    p.y = static_cast<FT_Pos>(std::lround((oy + p.y * k) * 64.0));
  }
  const std::size_t boyut = static_cast<std::size_t>(gw * gh);
  // Cleared for every glyph, since the rasteriser writes only where the outline has coverage.
  ic.kaplama.assign(boyut, 0);
  FT_Bitmap hedef;
  std::memset(&hedef, 0, sizeof(hedef));
  hedef.rows = static_cast<unsigned>(gh);
  hedef.width = static_cast<unsigned>(gw);
  // A positive pitch stores the top row first, so row 0 of `kaplama` belongs to surface row `ust`.
  hedef.pitch = static_cast<int>(gw);
  hedef.buffer = ic.kaplama.data();
  hedef.num_grays = 256;
  hedef.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params parametre;
  std::memset(&parametre, 0, sizeof(parametre));
  parametre.target = &hedef;
  parametre.source = &anahat;
  parametre.flags = FT_RASTER_FLAG_AA;
  if (FT_Outline_Render(ic.kitaplik, &anahat, &parametre) != 0) return;

  const uint32_t kr = (renk_ >> 16) & 0xFF, kg = (renk_ >> 8) & 0xFF, kb = renk_ & 0xFF;
  // Clips the box to the surface: with `ust` -3 the first three coverage rows are skipped.
  const int64_t r0 = std::max<int64_t>(0, -ust), r1 = std::min<int64_t>(gh, yuzey.yukseklik - ust);
  const int64_t c0 = std::max<int64_t>(0, -sol), c1 = std::min<int64_t>(gw, yuzey.genislik - sol);
  for (int64_t r = r0; r < r1; ++r) {
    const unsigned char* kap = ic.kaplama.data() + r * gw;
    uint32_t* satir = yuzey.pikseller + static_cast<std::size_t>(ust + r) * yuzey.genislik + sol;
    for (int64_t c = c0; c < c1; ++c) {
      const uint32_t a = kap[c];
      if (a == 0) continue;
      uint32_t& p = satir[c];
      if (a == 255) {
        p = renk_ & 0xFFFFFF;
        continue;
      }
      const uint32_t ters = 255 - a;
      const uint32_t eski_r = (p >> 16) & 0xFF, eski_g = (p >> 8) & 0xFF, eski_b = p & 0xFF;
      // Weighted mean by coverage; the weights add up to 255. New 200 over old 100 with coverage
      // 51 gives (10200 + 20400) / 255 = 120.
      const uint32_t yr = (kr * a + eski_r * ters) / 255;
      const uint32_t yg = (kg * a + eski_g * ters) / 255;
      const uint32_t yb = (kb * a + eski_b * ters) / 255;
      p = (yr << 16) | (yg << 8) | yb;
    }
  }
}

}  // namespace

// `y` is the vertical middle of the line, `x` its left edge. Returns the width advanced; without a
// pixel buffer it only measures.
double metin_ciz(Yuzey& yuzey, const YaziTipi& yazi, float boy, double x, double y, std::string_view metin,
                 uint32_t renk_) {
  if (metin.empty()) return 0;
  const double k = olcek_katsayisi(yazi, boy);
  // With ascender 800, descender -200 and factor 0.02 the baseline lies at `y` + 6, so the line
  // spans `y` - 10 to `y` + 10.
  const double taban = y + (yazi.yukselis() + yazi.inis()) * k / 2.0;
  const std::u32string karakterler = utf8_coz(metin);
  double kalem = x;
  uint32_t onceki = 0;
  for (std::size_t i = 0; i < karakterler.size(); ++i) {
    const uint32_t g = yazi.glif(karakterler[i]);
    if (i > 0) kalem += yazi.aralik(onceki, g) * k;
    if (yuzey.pikseller) glif_boya(yuzey, yazi, g, k, kalem, taban, renk_);
    kalem += yazi.ilerleme(g) * k;
    onceki = g;
  }
  return kalem - x;
}

// Keeps the end of the text and drops characters from the front, measuring again with the ellipsis
// each time. It stops at the last four characters even if they are still too wide.
std::string basi_kisalt(std::string_view metin, const YaziTipi& yazi, double en_cok, float boy) {
  if (metin_genisligi(yazi, boy, metin) <= en_cok) return std::string(metin);
  const std::u32string k = utf8_coz(metin);
  std::size_t bas = 0;
  while (k.size() - bas > 4 && metin_genisligi(yazi, boy, uc_noktali_son(k, bas)) > en_cok) ++bas;
  return uc_noktali_son(k, bas);
}

// Keeps the start of the text. Texts of up to three characters come back unchanged whatever their
// width, and shortening never goes below three.
std::string sonu_kisalt(std::string_view metin, const YaziTipi& yazi, double en_cok, float boy) {
  const std::u32string k = utf8_coz(metin);
  if (k.size() <= 3 || metin_genisligi(yazi, boy, metin) <= en_cok) return std::string(metin);
  std::size_t n = k.size() - 1;
  while (n > 3 && metin_genisligi(yazi, boy, uc_noktali_bas(k, n)) > en_cok) --n;
  return uc_noktali_bas(k, n);
}

// Units step by 1024, with one decimal below 100: 1536 gives "1,5 KB" and 157286400 gives "150
// MB".
std::string boyut_metni(uint64_t n) {
  double v;
  const char* birim;
  if (n < (uint64_t{1} << 20)) {
    v = static_cast<double>(n) / 1024.0;
    birim = "KB";
  } else if (n < (uint64_t{1} << 30)) {
    v = static_cast<double>(n) / static_cast<double>(uint64_t{1} << 20);
    birim = "MB";
  } else {
    v = static_cast<double>(n) / static_cast<double>(uint64_t{1} << 30);
    birim = "GB";
  }
  std::string sayi = v < 100 ? fmt::format("{:.1f}", v) : fmt::format("{:.0f}", v);
  // `fmt` writes a point here whatever the locale, so the decimal comma is put in by hand.
  std::replace(sayi.begin(), sayi.end(), '.', ',');
  return sayi + " " + birim;
}

}  // namespace kestrova

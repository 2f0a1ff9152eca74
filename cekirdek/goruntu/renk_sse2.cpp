// Renk dönüşümlerinin SSE2 satır çekirdekleri (bkz. renk_ic.hpp). Tamsayı yolları skaler
// formüllerin aynı tam sayı işlemleridir: BGRA pikselinden B ile R'yi (0x00FF00FF maskesi) ve G ile
// A'yı (16 bit sağa kaydırma) 16 bitlik çiftler olarak alır, katsayıları `_mm_madd_epi16` ile 32 bitte
// toplar, sonra skaler koddaki gibi kaydırır. YUV → RGB yolu aynı 32 bit kayan nokta işlemlerini
// aynı sırayla yapar (çarpma ve toplama birleştirilmez, bkz. CMakeLists.txt).
#include "cekirdek/goruntu/renk_ic.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// MSVC does not define `__SSE2__` for x64, although SSE2 is always present there, hence the second
// test.
#define KESTROVA_RENK_SSE2 1
#endif

namespace kestrova::renk_ic {

#ifdef KESTROVA_RENK_SSE2

namespace {

inline __m128i yukle(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void yaz(std::uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// 32 bitlik her bölmede alt 16 bit `alt`, üst 16 bit `ust` (madd katsayısı çifti).
inline __m128i cift(int alt, int ust) {
  // The mask on `alt` keeps the sign bits of a negative low coefficient out of the half that
  // belongs to `ust`. cift(112, -38) gives 0xFFDA0070, which madd reads as 112 below and -38
  // above.
  return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(ust) << 16) | (static_cast<std::uint32_t>(alt) & 0xFFFFu)));
}

// Dört BGRA pikselinin 16 bitlik (B, R) ve (G, A) çiftleri.
inline __m128i mavi_kirmizi(__m128i p) { return _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF)); }
inline __m128i yesil_alfa(__m128i p) { return _mm_srli_epi16(p, 8); }

// Dört pikselin 66R + 129G + 25B + `ek` toplamı >> 8 (32 bit bölmelerde).
inline __m128i luma4(__m128i p, __m128i ek) {
  // The coefficients add up to 220, so white reaches 255 × 220 = 56100, and 56100 >> 8 = 219. The
  // second pair gives alpha a weight of 0, so A cannot affect the brightness.
  const __m128i s = _mm_add_epi32(_mm_madd_epi16(mavi_kirmizi(p), cift(25, 66)), _mm_madd_epi16(yesil_alfa(p), cift(129, 0)));
  return _mm_srli_epi32(_mm_add_epi32(s, ek), 8);
}

// 16 pikselin Y baytları: yukarıdaki toplam + 16.
inline __m128i luma16(const __m128i p[4], __m128i ek) {
  const __m128i on_alti = _mm_set1_epi16(16);
  // The sums lie in 0…219, so neither pack clips and the added 16 gives bytes in 16…235.
  const __m128i a = _mm_add_epi16(_mm_packs_epi32(luma4(p[0], ek), luma4(p[1], ek)), on_alti);
  const __m128i b = _mm_add_epi16(_mm_packs_epi32(luma4(p[2], ek), luma4(p[3], ek)), on_alti);
  return _mm_packus_epi16(a, b);
}

// İki satırın aynı sütunlardaki 4 + 4 pikseli (x: 0–3, y: 4–7, 16 bitlik çiftler iki satırın
// toplamı) yan yana piksellerin toplamına: dört blok, her biri bir 32 bit bölmede.
inline __m128i blok_toplami(__m128i x, __m128i y) {
  const __m128 xf = _mm_castsi128_ps(x), yf = _mm_castsi128_ps(y);
  // The float casts change no bits; they are there because `_mm_shuffle_ps` can pick 32-bit lanes
  // from two registers. The first shuffle gathers pixels 0, 2, 4, 6 and the second 1, 3, 5, 7, so
  // the sum holds 0+1, 2+3, 4+5 and 6+7.
  return _mm_add_epi16(_mm_castps_si128(_mm_shuffle_ps(xf, yf, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(xf, yf, _MM_SHUFFLE(3, 1, 3, 1))));
}

// 16 + 16 pikselin 8 bloğunun (B, R) ve (G, A) toplamları: [0] ilk dört blok, [1] sonraki dört.
struct BlokToplamlari {
  __m128i br[2], ga[2];
};

inline BlokToplamlari blok_toplamlari(const __m128i ust[4], const __m128i alt[4]) {
  BlokToplamlari t;
  for (int i = 0; i < 2; ++i) {
    // Four bytes add up to at most 1020, so 16-bit lanes hold a block sum with room for later
    // rounding. For i = 1, registers 2 and 3 (pixels 8–15) become blocks 4–7.
    const __m128i br0 = _mm_add_epi16(mavi_kirmizi(ust[2 * i]), mavi_kirmizi(alt[2 * i]));
    const __m128i br1 = _mm_add_epi16(mavi_kirmizi(ust[2 * i + 1]), mavi_kirmizi(alt[2 * i + 1]));
    const __m128i ga0 = _mm_add_epi16(yesil_alfa(ust[2 * i]), yesil_alfa(alt[2 * i]));
    const __m128i ga1 = _mm_add_epi16(yesil_alfa(ust[2 * i + 1]), yesil_alfa(alt[2 * i + 1]));
    t.br[i] = blok_toplami(br0, br1);
    t.ga[i] = blok_toplami(ga0, ga1);
  }
  return t;
}

// Ortalamalar (16 bitlik çiftler) üstünde a·B + b·R + g·G (32 bit).
inline __m128i renk_toplami(__m128i br, __m128i ga, int kb, int kr, int kg) {
  return _mm_add_epi32(_mm_madd_epi16(br, cift(kb, kr)), _mm_madd_epi16(ga, cift(kg, 0)));
}

inline void satir_yukle(const std::uint8_t* p, __m128i r[4]) {
  for (int i = 0; i < 4; ++i) r[i] = yukle(p + 16 * i);
}

// Dört pikselin kayan nokta Y'si: (Y − 16) × 1,1643835.
inline __m128 luma_f(__m128i y32) {
  // A Y below 16 gives a negative value that is not clamped here; kanal4 limits the result once
  // the chroma part is added. Y = 126 gives 110 × 1.1643835 ≈ 128.08, hence grey 128 when U and V
  // are both 128.
  return _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(y32), _mm_set1_ps(16.0f)), _mm_set1_ps(1.1643835f));
}

// 0 … 255'e sınırlayıp keser.
inline __m128i kanal4(__m128 f) {
  // Clamping comes before truncation: -3.2 becomes 0, 254.9 becomes 254 and 300 becomes 255. The
  // callers shift and OR the channels together, which needs each lane to use only its low byte.
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// 16 pikselin R, G, B kanalları (32 bit bölmelerde, dörder piksel).
struct Rgb16 {
  __m128i r[4], g[4], b[4];
};

inline Rgb16 yuv_rgb16(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v) {
  const __m128i sifir = _mm_setzero_si128();
  const __m128i yb = yukle(y);
  const __m128i y_alt = _mm_unpacklo_epi8(yb, sifir), y_ust = _mm_unpackhi_epi8(yb, sifir);
  const __m128 yy[4] = {luma_f(_mm_unpacklo_epi16(y_alt, sifir)), luma_f(_mm_unpackhi_epi16(y_alt, sifir)),
                        luma_f(_mm_unpacklo_epi16(y_ust, sifir)), luma_f(_mm_unpackhi_epi16(y_ust, sifir))};
  const __m128i u16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), sifir);
  const __m128i v16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), sifir);
  const __m128 yuz_yirmi_sekiz = _mm_set1_ps(128.0f);
  Rgb16 s;
  for (int h = 0; h < 2; ++h) {
    const __m128i u32 = h == 0 ? _mm_unpacklo_epi16(u16, sifir) : _mm_unpackhi_epi16(u16, sifir);
    const __m128i v32 = h == 0 ? _mm_unpacklo_epi16(v16, sifir) : _mm_unpackhi_epi16(v16, sifir);
    const __m128 uf = _mm_sub_ps(_mm_cvtepi32_ps(u32), yuz_yirmi_sekiz);
    const __m128 vf = _mm_sub_ps(_mm_cvtepi32_ps(v32), yuz_yirmi_sekiz);
    // Renk örneği başına çarpımlar bir kez; her biri iki piksele yayılır.
    const __m128 rv = _mm_mul_ps(_mm_set1_ps(1.5960267f), vf);
    const __m128 gu = _mm_mul_ps(_mm_set1_ps(0.39176223f), uf);
    const __m128 gv = _mm_mul_ps(_mm_set1_ps(0.81296754f), vf);
    const __m128 bu = _mm_mul_ps(_mm_set1_ps(2.017232f), uf);
    for (int q = 0; q < 2; ++q) {
      // `i` is the group of four pixels: h = 1, q = 0 gives i = 2, pixels 8–11, which use chroma
      // samples 4 and 5. Unpacking a register with itself repeats each sample, giving 4, 4, 5, 5.
      const int i = 2 * h + q;
      const __m128 rv2 = q == 0 ? _mm_unpacklo_ps(rv, rv) : _mm_unpackhi_ps(rv, rv);
      const __m128 gu2 = q == 0 ? _mm_unpacklo_ps(gu, gu) : _mm_unpackhi_ps(gu, gu);
      const __m128 gv2 = q == 0 ? _mm_unpacklo_ps(gv, gv) : _mm_unpackhi_ps(gv, gv);
      const __m128 bu2 = q == 0 ? _mm_unpacklo_ps(bu, bu) : _mm_unpackhi_ps(bu, bu);
      s.r[i] = kanal4(_mm_add_ps(yy[i], rv2));
      // The two subtractions stay separate; subtracting gu2 + gv2 at once could round differently
      // and move a truncated channel by one.
      s.g[i] = kanal4(_mm_sub_ps(_mm_sub_ps(yy[i], gu2), gv2));
      s.b[i] = kanal4(_mm_add_ps(yy[i], bu2));
    }
  }
  return s;
}

// Dört 32 bitlik pikselin alt üç baytı yan yana: 12 bayt, üstteki 4 bayt sıfır.
inline __m128i uc_bayta(__m128i p) {
  const __m128i alt = _mm_and_si128(p, _mm_set1_epi64x(0x0000000000FFFFFFll));
  // In each 64-bit half the upper pixel's bytes 4–6 move down to 3–5, right after the lower
  // pixel's bytes 0–2. The masks drop the fourth byte of both pixels.
  const __m128i ust = _mm_and_si128(_mm_srli_epi64(p, 8), _mm_set1_epi64x(0x0000FFFFFF000000ll));
  const __m128i c = _mm_or_si128(alt, ust);  // her 64 bitte 6 bayt
  // The lower half's 6 bytes stay in place and the upper half's 6 go to bytes 6–11. The zeros left
  // above them let the caller join pieces with OR.
  return _mm_or_si128(_mm_move_epi64(c), _mm_slli_si128(_mm_srli_si128(c, 8), 6));
}

}  // namespace

// `n` counts 2 × 2 blocks, not pixels: each takes 8 bytes from both rows and yields two Y bytes
// per row, one U and one V. The return value is the number of blocks written, a multiple of 8; for
// n = 21 it is 16, and blocks 16–20 are left to do.
std::size_t i420_bloklari(const std::uint8_t* ust, const std::uint8_t* alt, std::size_t n, std::uint8_t* ya,
                          std::uint8_t* yb, std::uint8_t* u, std::uint8_t* v) {
  const __m128i sifir = _mm_setzero_si128(), iki = _mm_set1_epi16(2), yuz_yirmi_sekiz = _mm_set1_epi16(128);
  std::size_t c = 0;
  for (; c + 8 <= n; c += 8) {
    __m128i a[4], b[4];
    satir_yukle(ust + c * 8, a);
    satir_yukle(alt + c * 8, b);
    yaz(ya + 2 * c, luma16(a, sifir));
    yaz(yb + 2 * c, luma16(b, sifir));
    const BlokToplamlari t = blok_toplamlari(a, b);
    __m128i uu[2], vv[2];
    for (int i = 0; i < 2; ++i) {
      // Adding 2 rounds the average of four: a sum of 6 gives 2 instead of 1. The largest case,
      // (1020 + 2) >> 2 = 255, still fits a byte.
      const __m128i br = _mm_srli_epi16(_mm_add_epi16(t.br[i], iki), 2);
      const __m128i ga = _mm_srli_epi16(_mm_add_epi16(t.ga[i], iki), 2);
      // Chroma sums can be negative, so the shift must be arithmetic. Each set of weights adds up
      // to 0, so grey ends at 128. The extremes ±28560 become 111 and -112, hence bytes in 16…239.
      uu[i] = _mm_srai_epi32(renk_toplami(br, ga, 112, -38, -74), 8);
      vv[i] = _mm_srai_epi32(renk_toplami(br, ga, -18, 112, -94), 8);
    }
    const __m128i u16 = _mm_add_epi16(_mm_packs_epi32(uu[0], uu[1]), yuz_yirmi_sekiz);
    const __m128i v16 = _mm_add_epi16(_mm_packs_epi32(vv[0], vv[1]), yuz_yirmi_sekiz);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + c), _mm_packus_epi16(u16, u16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + c), _mm_packus_epi16(v16, v16));
  }
  return c;
}

// `n` counts the pixels of a single row here. The 128 in `ek` is half of 256 and rounds the sum
// before the shift: 200 becomes 1, not 0 as in i420_bloklari.
std::size_t nv12_luma(const std::uint8_t* p, std::size_t n, std::uint8_t* y) {
  const __m128i ek = _mm_set1_epi32(128);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i a[4];
    satir_yukle(p + x * 4, a);
    yaz(y + x, luma16(a, ek));
  }
  return x;
}

std::size_t nv12_bloklari(const std::uint8_t* ust, const std::uint8_t* alt, std::size_t n, std::uint8_t* ya,
                          std::uint8_t* yb, std::uint8_t* uv) {
  const __m128i ek = _mm_set1_epi32(128);
  std::size_t c = 0;
  for (; c + 8 <= n; c += 8) {
    __m128i a[4], b[4];
    satir_yukle(ust + c * 8, a);
    satir_yukle(alt + c * 8, b);
    yaz(ya + 2 * c, luma16(a, ek));
    yaz(yb + 2 * c, luma16(b, ek));
    const BlokToplamlari t = blok_toplamlari(a, b);
    __m128i cikti[2];
    for (int i = 0; i < 2; ++i) {
      // The average is truncated here: a block sum of 3 gives 0, while i420_bloklari gives 1.
      // Sharing one averaging step would change output bytes.
      const __m128i br = _mm_srli_epi16(t.br[i], 2);
      const __m128i ga = _mm_srli_epi16(t.ga[i], 2);
      // `ek` serves twice: before the shift as half of 256 for rounding, after it as the chroma
      // offset of 128. The results lie in 16…240, so the upper half of each lane is empty and `vv`
      // can be ORed into it.
      const __m128i uu = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(renk_toplami(br, ga, 112, -38, -74), ek), 8), ek);
      const __m128i vv = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(renk_toplami(br, ga, -18, 112, -94), ek), 8), ek);
      cikti[i] = _mm_or_si128(uu, _mm_slli_epi32(vv, 16));  // 16 bitlik (U, V) çiftleri
    }
    yaz(uv + 2 * c, _mm_packus_epi16(cikti[0], cikti[1]));
  }
  return c;
}

std::size_t yuv_rgb_baytlari(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::size_t n,
                             std::uint8_t* rgb) {
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const Rgb16 s = yuv_rgb16(y + x, u + x / 2, v + x / 2);
    __m128i t[4];
    for (int i = 0; i < 4; ++i)
      t[i] = uc_bayta(_mm_or_si128(_mm_or_si128(s.r[i], _mm_slli_epi32(s.g[i], 8)), _mm_slli_epi32(s.b[i], 16)));
    std::uint8_t* o = rgb + x * 3;
    // Four 12-byte pieces fill three 16-byte stores as 12 + 4, 8 + 8 and 4 + 12. The bytes one
    // shift cuts off from t[1] or t[2] open the next store, and exactly 48 bytes are written.
    yaz(o, _mm_or_si128(t[0], _mm_slli_si128(t[1], 12)));
    yaz(o + 16, _mm_or_si128(_mm_srli_si128(t[1], 4), _mm_slli_si128(t[2], 8)));
    yaz(o + 32, _mm_or_si128(_mm_srli_si128(t[2], 8), _mm_slli_si128(t[3], 4)));
  }
  return x;
}

std::size_t yuv_rgb_piksel(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::size_t n,
                           std::uint32_t* o) {
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const Rgb16 s = yuv_rgb16(y + x, u + x / 2, v + x / 2);
    for (int i = 0; i < 4; ++i) {
      // R goes to bits 16–23 and B to 0–7, the opposite of the byte order in yuv_rgb_baytlari; the
      // top byte stays 0.
      const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(s.r[i], 16), _mm_slli_epi32(s.g[i], 8)), s.b[i]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x + 4 * static_cast<std::size_t>(i)), p);
    }
  }
  return x;
}

namespace {

// Bir çıktının K dokunuşunun kanal toplamları: 32 bitlik bölmelerde B, G, R toplamı ve 0. Dokunuşlar
// ikişer ikişer: iki pikselin 16 bitlik kanalları yan yana dizilir, ağırlık çiftiyle `madd` edilir
// (dördüncü bölmenin ağırlığı 0).
template <std::size_t K>
inline __m128i dokunus_toplami(const std::uint32_t* p, const std::uint32_t* a) {
  // Weights are fixed point with 14 fraction bits, so 16384 means 1. `madd` reads them as signed
  // 16-bit values, so each must be at most 32767.
  const __m128i sifir = _mm_setzero_si128();
  const __m128i alfasiz = _mm_set_epi32(0, -1, -1, -1);
  __m128i t = sifir;
  std::size_t k = 0;
  for (; k + 2 <= K; k += 2) {
    const __m128i iki = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), sifir);
    // The lanes become B0 B1 G0 G1 R0 R1 A0 A1, so one madd with (a[k], a[k + 1]) yields a 32-bit
    // sum per channel.
    const __m128i dizili = _mm_unpacklo_epi16(iki, _mm_srli_si128(iki, 8));
    const __m128i w = _mm_and_si128(_mm_set1_epi32(static_cast<int>(a[k] | (a[k + 1] << 16))), alfasiz);
    t = _mm_add_epi32(t, _mm_madd_epi16(dizili, w));
  }
  // For odd K the last pixel is loaded alone, so nothing after the last tap is read.
  if (k < K) {
    const __m128i bir = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[k])), sifir);
    const __m128i dizili = _mm_unpacklo_epi16(bir, sifir);
    const __m128i w = _mm_and_si128(_mm_set1_epi32(static_cast<int>(a[k])), alfasiz);
    t = _mm_add_epi32(t, _mm_madd_epi16(dizili, w));
  }
  // 8192 is half of 16384. One tap of weight 16384 on a channel of 200 gives (3276800 + 8192) >>
  // 14 = 200, unchanged.
  return _mm_srli_epi32(_mm_add_epi32(t, _mm_set1_epi32(8192)), 14);
}

template <std::size_t K>
std::size_t yatay_olcek_k(const std::uint32_t* satir, const std::uint32_t* bas, const std::uint32_t* agirlik,
                          std::size_t n, std::uint32_t* cikti) {
  std::size_t X = 0;
  for (; X + 4 <= n; X += 4) {
    // Each output pixel has K consecutive weights and its own first source column in `bas`. For K
    // = 3 and X = 4 the four outputs use weights 12–14, 15–17, 18–20 and 21–23.
    const std::uint32_t* a = agirlik + X * K;
    const __m128i t0 = dokunus_toplami<K>(satir + bas[X], a);
    const __m128i t1 = dokunus_toplami<K>(satir + bas[X + 1], a + K);
    const __m128i t2 = dokunus_toplami<K>(satir + bas[X + 2], a + 2 * K);
    const __m128i t3 = dokunus_toplami<K>(satir + bas[X + 3], a + 3 * K);
    // Toplamlar negatif değil: işaretli paketleme 32767'de, işaretsiz 255'te kırpar.
    const __m128i p = _mm_packus_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cikti + X), p);
  }
  return X;
}

// Dikey geçişte iki satırın aynı sütundaki pikselleri: alt ve üst baytları yan yana dizilmiş 16 bitlik
// kanal çiftleri (`madd` ağırlık çiftiyle kanal başına iki dokunuşun toplamını verir).
inline void dikey_cift_ekle(__m128i a, __m128i b, __m128i w, __m128i (&t)[4]) {
  const __m128i sifir = _mm_setzero_si128();
  // Interleaving puts the same channel of both rows side by side, and widening then leaves one
  // pixel in each of t[0]…t[3]. Alpha is summed as well; dikey_olcek masks it out at the end.
  const __m128i alt = _mm_unpacklo_epi8(a, b), ust = _mm_unpackhi_epi8(a, b);
  t[0] = _mm_add_epi32(t[0], _mm_madd_epi16(_mm_unpacklo_epi8(alt, sifir), w));
  t[1] = _mm_add_epi32(t[1], _mm_madd_epi16(_mm_unpackhi_epi8(alt, sifir), w));
  t[2] = _mm_add_epi32(t[2], _mm_madd_epi16(_mm_unpacklo_epi8(ust, sifir), w));
  t[3] = _mm_add_epi32(t[3], _mm_madd_epi16(_mm_unpackhi_epi8(ust, sifir), w));
}

}  // namespace

std::size_t dikey_olcek(const std::uint32_t* ust, std::size_t adim, const std::uint32_t* agirlik, std::size_t n,
                        std::size_t m, std::uint32_t* cikti) {
  // The two limits keep the signed 32-bit sums from overflowing: 256 × 32767 × 255 + 8192 =
  // 2139037952, below 2147483648.
  if (n == 0 || n > 256) return 0;
  // madd would read 32768 as -32768, so such a weight is refused before any pixel is written.
  for (std::size_t k = 0; k < n; ++k)
    if (agirlik[k] > 32767) return 0;
  const __m128i yuvarla = _mm_set1_epi32(8192);
  const __m128i renk = _mm_set1_epi32(0x00FFFFFF);
  std::size_t x = 0;
  for (; x + 4 <= m; x += 4) {
    __m128i t[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
      // `adim` is counted in pixels, not bytes, because the pointer steps over 32-bit words.
      const std::uint32_t* p = ust + k * adim + x;
      dikey_cift_ekle(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + adim)), cift(static_cast<int>(agirlik[k]), static_cast<int>(agirlik[k + 1])), t);
    }
    // An odd last row is paired with zeros, so no row after the n-th is read.
    if (k < n) {
      const std::uint32_t* p = ust + k * adim + x;
      dikey_cift_ekle(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128(), cift(static_cast<int>(agirlik[k]), 0), t);
    }
    // Values 10 and 11 with weights of 8192 each give (172032 + 8192) >> 14 = 11.
    for (__m128i& v : t) v = _mm_srli_epi32(_mm_add_epi32(v, yuvarla), 14);
    // Toplamlar negatif değil: işaretli paketleme 32767'de, işaretsiz 255'te kırpar.
    const __m128i p = _mm_packus_epi16(_mm_packs_epi32(t[0], t[1]), _mm_packs_epi32(t[2], t[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cikti + x), _mm_and_si128(p, renk));
  }
  return x;
}

std::size_t yatay_olcek(const std::uint32_t* satir, const std::uint32_t* bas, const std::uint32_t* agirlik,
                        std::size_t K, std::size_t n, std::uint32_t* cikti) {
  // Turns K into a compile-time constant so that the tap loop has a fixed length. Any other K, 0
  // included, writes nothing and returns 0.
  switch (K) {
    case 1: return yatay_olcek_k<1>(satir, bas, agirlik, n, cikti);
    case 2: return yatay_olcek_k<2>(satir, bas, agirlik, n, cikti);
    case 3: return yatay_olcek_k<3>(satir, bas, agirlik, n, cikti);
    case 4: return yatay_olcek_k<4>(satir, bas, agirlik, n, cikti);
    default: return 0;
  }
}

namespace {

// Dört farkın (32 bitlik bölmelerde) K bit kaydırılmış baytı, 16 bayt yan yana.
template <int K>
inline __m128i kanal16(const __m128i d[4]) {
  const __m128i bayt = _mm_set1_epi32(0xFF);
  const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(d[0], K), bayt), _mm_and_si128(_mm_srli_epi32(d[1], K), bayt));
  const __m128i b = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(d[2], K), bayt), _mm_and_si128(_mm_srli_epi32(d[3], K), bayt));
  return _mm_packus_epi16(a, b);
}

}  // namespace

// Subtracts the left neighbour from each pixel, byte by byte modulo 256, and splits the result
// into planes; the alpha difference is dropped. With a blue of 12 in `onceki` and pixels of 10 and
// 7, the blue plane gets 254 and 253. After a return value x, the next left neighbour is p[x - 1],
// or `onceki` if x is 0.
std::size_t fark_planlari(const std::uint32_t* p, std::size_t n, std::uint32_t onceki, std::uint8_t* b,
                          std::uint8_t* g, std::uint8_t* r) {
  // `sol`un 0. bölmesi bir önceki dörtlüğün son pikseli (ilk dörtlükte öngörü), öbürleri sıfır.
  __m128i sol = _mm_cvtsi32_si128(static_cast<int>(onceki));
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i d[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 4 * static_cast<std::size_t>(i)));
      // The 4-byte shift moves each pixel into the next lane, and `sol` fills the freed lane 0.
      d[i] = _mm_sub_epi8(c, _mm_or_si128(_mm_slli_si128(c, 4), sol));
      // Taken from `c`, not from `d[i]`, because differences are formed against source pixels.
      sol = _mm_srli_si128(c, 12);
    }
    yaz(b + x, kanal16<0>(d));
    yaz(g + x, kanal16<8>(d));
    yaz(r + x, kanal16<16>(d));
  }
  return x;
}


#else

// Without SSE2 these versions report 0 elements done, the same answer the kernels give for a row
// too short for one round.
std::size_t fark_planlari(const std::uint32_t*, std::size_t, std::uint32_t, std::uint8_t*, std::uint8_t*,
                          std::uint8_t*) {
  return 0;
}

std::size_t dikey_olcek(const std::uint32_t*, std::size_t, const std::uint32_t*, std::size_t, std::size_t,
                        std::uint32_t*) {
  return 0;
}

std::size_t yatay_olcek(const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::size_t, std::size_t,
                        std::uint32_t*) {
  return 0;
}

std::size_t i420_bloklari(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*,
                          std::uint8_t*, std::uint8_t*) {
  return 0;
}
std::size_t nv12_luma(const std::uint8_t*, std::size_t, std::uint8_t*) { return 0; }
std::size_t nv12_bloklari(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*,
                          std::uint8_t*) {
  return 0;
}
std::size_t yuv_rgb_baytlari(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t,
                             std::uint8_t*) {
  return 0;
}
std::size_t yuv_rgb_piksel(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t,
                           std::uint32_t*) {
  return 0;
}

#endif

}  // namespace kestrova::renk_ic

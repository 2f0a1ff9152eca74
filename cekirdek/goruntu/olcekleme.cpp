/*
 * Resizes 32-bit pixel images with fixed-point weights and converts between BGRA, RGB, NV12, I420
 * and planar YUV. Scaling builds one weight table per axis, runs a horizontal pass into an
 * intermediate image and then a vertical pass over it; the same tables map a changed source
 * rectangle to the outputs that must be redone. KareKucultucu builds on this by keeping pixels,
 * tables and result between frames. Region conversions expect buffers already sized by the full
 * conversion. Rows are shared among workers, and renk_ic kernels do a leading part whose length
 * they return, with scalar loops finishing the rest.
 */
#include "cekirdek/goruntu/olcekleme.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "cekirdek/goruntu/renk_ic.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

namespace {

constexpr std::uint32_t kBir = 16384;  // 1,0, 14 kesir biti

// Turns a weight into 14-bit fixed point, so 0.5 becomes 8192. The negated test also sends NaN to
// 0, and the upper bound keeps the cast within range.
std::uint32_t sabit_noktaya(double c) {
  const double r = std::round(c * kBir);  // yarımlar sıfırdan uzağa
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// Adding 8192, half of kBir, rounds to nearest before the shift. With weights totalling 16384 a
// channel sum reaches at most 255 × 16384 = 4177920, so 32-bit sums do not wrap.
inline std::uint32_t kanal_sinirla(std::uint32_t s) { return std::min<std::uint32_t>(255, (s + 8192) >> 14); }

// Ağırlıkların üç düşük bayta uygulanması; `adim` kaynak pikselleri arasındaki uzaklık.
inline std::uint32_t cekirdek_uygula(const std::uint32_t* p, std::size_t adim,
                                     const std::uint32_t* a, std::size_t n) {
  // The top byte is not summed, so results carry 0 there; the code that writes BGRA bytes sets it
  // to 255 later.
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
  // Ceiling division spreads the rows, and the minimum of 16 avoids tiny chunks: 40 rows with 8
  // workers give 5, raised to 16, hence three chunks [0, 16), [16, 32) and [32, 40).
  const std::size_t parca_boyu = std::max<std::size_t>(16, (R + isci - 1) / isci);
  const std::size_t parca = (R + parca_boyu - 1) / parca_boyu;
  // Chunks may run at the same time, so the callback must write only to rows within its half-open
  // range.
  paralel_calistir(isci, parca, [&](std::size_t i) {
    const std::size_t bas = i * parca_boyu;
    is(bas, std::min(R, bas + parca_boyu));
  });
}

}  // namespace

// With 16 logical processors this gives 8 and the conversion count below gives 4; a reported 0
// still yields one worker.
unsigned olcekleme_isci_sayisi() { return std::clamp(mantiksal_islemci_sayisi(), 1u, 8u); }
unsigned donusum_isci_sayisi() { return std::clamp(mantiksal_islemci_sayisi(), 1u, 4u); }

// Computes, per output position i, the first source index and the weights from there on; q is
// source size over output size. Enlarging interpolates between two neighbours, shrinking averages
// by covered area. Nonempty rows total kBir, which keeps flat colours unchanged. With n = 0 the
// rows have no weights, and the vertical pass draws such rows as zero.
std::vector<AgirlikSatiri> agirliklari_hesapla(double q, std::size_t n, std::size_t N) {
  std::vector<AgirlikSatiri> tablo(N);
  if (n == 0) return tablo;
  const double son = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < N; ++i) {
    AgirlikSatiri& s = tablo[i];
    if (q <= 1.0) {
      // Pixel centres are aligned and then clamped to the source. For n = 2, N = 4, q = 0.5 the
      // positions are 0, 0.25, 0.75 and 1, giving weights {16384}, {12288, 4096}, {4096, 12288}
      // and {16384}.
      const double t = std::clamp(q * (static_cast<double>(i) + 0.5) - 0.5, 0.0, son);
      const double b = std::floor(t);
      const std::uint32_t f = sabit_noktaya(t - b);
      s.baslangic = static_cast<std::size_t>(b);
      // A second weight is stored when it is nonzero and its pixel exists, so no row reaches past
      // the last source index.
      if (s.baslangic + 1 <= n - 1 && f != 0) {
        s.agirliklar = {kBir - f, f};
      } else {
        s.agirliklar = {kBir};
      }
      continue;
    }
    // Output i covers the source interval [s0, s1). For n = 5, N = 2, q = 2.5, output 0 covers [0,
    // 2.5) and touches pixels 0 to 2 with lengths 1, 1 and 0.5.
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
      // Using >= selects the last of equal largest weights, which decides where the rounding
      // correction lands and thus the exact output.
      if (s.agirliklar[k] >= s.agirliklar[en_buyuk]) en_buyuk = k;
    }
    // Makes the row total exactly kBir. In the 5 to 2 example the rounded weights 6554, 6554 and
    // 3277 total 16385; unsigned wraparound takes 1 from the second, leaving 6554, 6553 and 3277.
    s.agirliklar[en_buyuk] += kBir - atoplam;  // 2^32 kipinde
  }
  return tablo;
}

OlcekTablosu olcek_tablosu(std::uint32_t w, std::uint32_t h, std::uint32_t W, std::uint32_t H) {
  OlcekTablosu t;
  t.w = w;
  t.h = h;
  t.W = W;
  t.H = H;
  // Sizes are stored even when no weights are built; callers recognise the equal-size and
  // zero-size cases from them.
  if (w == 0 || h == 0 || W == 0 || H == 0 || (w == W && h == H)) return t;
  t.yatay = agirliklari_hesapla(static_cast<double>(w) / W, w, W);
  t.dikey = agirliklari_hesapla(static_cast<double>(h) / H, h, H);
  return t;
}

namespace {

// Bir eksende [a, b) kaynak aralığına dokunan çıktıların aralığı. Dokunuşların başı ve sonu çıktı
// dizinine göre azalmaz; bu yüzden aralık bitişiktir.
std::pair<std::size_t, std::size_t> dokunan_ciktilar(const std::vector<AgirlikSatiri>& t, std::size_t a,
                                                     std::size_t b) {
  // The scan looks for the first output ending after a, then goes on while starts stay below b.
  // With 5 source pixels and 2 outputs, touching 0 to 2 and 2 to 4, source range [2, 3) returns
  // {0, 2} and [3, 4) returns {1, 2}.
  const auto son = [](const AgirlikSatiri& s) { return s.baslangic + s.agirliklar.size(); };
  std::size_t i = 0;
  while (i < t.size() && (t[i].agirliklar.empty() || son(t[i]) <= a)) ++i;
  std::size_t j = i;
  while (j < t.size() && (t[j].agirliklar.empty() || t[j].baslangic < b)) ++j;
  // Sondaki boş dokunuşlar (yalnız hiç kaynağı olmayan çıktılar) alanı büyütmesin.
  while (j > i && t[j - 1].agirliklar.empty()) --j;
  return {i, j};
}

// Yatay geçişin [X0, X1) çıktılarının dokunuşları, düz dizilerde: her çıktıya aynı sayıda (K)
// dokunuş; eksik dokunuşların ağırlığı 0'dır ve başlangıç, K dokunuşun hepsi kaynak satırının içinde
// kalacak biçimde sola kaydırılır (0 ağırlık toplama bir şey katmaz; dokunuşu olmayan çıktının bütün
// ağırlıkları 0'dır, sonucu da 0). Çağrı başına bir kez kurulur; her satırda tablo vektörleri
// dolaşılmaz, dokunuş döngüsü de sabit uzunlukta açılır.
struct YatayDokunuslar {
  std::size_t K = 1;
  bool kisa = true;  // bütün ağırlıklar 16 bitlik işaretli sayıya sığar (SSE2 çekirdeği)
  std::vector<std::uint32_t> bas;
  std::vector<std::uint32_t> agirlik;  // çıktı başına K
};

const YatayDokunuslar& yatay_dokunuslar(const std::vector<AgirlikSatiri>& t, std::size_t X0, std::size_t X1) {
  // Reused per thread to save allocations. The next call on the same thread overwrites it, so the
  // caller must have finished with the returned reference by then.
  thread_local YatayDokunuslar d;
  // K becomes the longest weight row and kaynak_sonu the furthest source end, both taken over X0
  // to X1.
  std::size_t K = 1, kaynak_sonu = 0;
  for (std::size_t X = X0; X < X1; ++X) {
    K = std::max(K, t[X].agirliklar.size());
    kaynak_sonu = std::max(kaynak_sonu, t[X].baslangic + t[X].agirliklar.size());
  }
  d.K = K;
  d.bas.assign(X1 - X0, 0);
  d.agirlik.assign((X1 - X0) * K, 0);
  for (std::size_t X = X0; X < X1; ++X) {
    const AgirlikSatiri& a = t[X];
    if (a.agirliklar.empty()) continue;
    // Dokunuşların hepsi kaynakta: bir satırın dokunuşları kaynak içindedir, en uzunu K'dır.
    const std::size_t b = std::min(a.baslangic, kaynak_sonu >= K ? kaynak_sonu - K : 0);
    // In the 2 to 4 enlargement K and kaynak_sonu are both 2, so output 3, with one weight on
    // pixel 1, moves to start 0 and stores {0, 16384}. Reading K pixels from there stays inside
    // the row.
    d.bas[X - X0] = static_cast<std::uint32_t>(b);
    std::copy(a.agirliklar.begin(), a.agirliklar.end(), d.agirlik.begin() + static_cast<std::ptrdiff_t>((X - X0) * K + (a.baslangic - b)));
  }
  d.kisa = std::all_of(d.agirlik.begin(), d.agirlik.end(), [](std::uint32_t a) { return a <= 32767; });
  return d;
}

// K is a compile-time constant here, so the inner loop has a fixed length. The vector kernel
// returns how many outputs it wrote from the left; the scalar loop resumes at that index, with the
// weight pointer moved K entries per finished output.
template <std::size_t K>
void yatay_satir_k(const std::uint32_t* satir, const YatayDokunuslar& d, std::uint32_t* cikti) {
  const std::size_t n = d.bas.size();
  const std::size_t ilk = d.kisa ? renk_ic::yatay_olcek(satir, d.bas.data(), d.agirlik.data(), K, n, cikti) : 0;
  const std::uint32_t* a = d.agirlik.data() + ilk * K;
  for (std::size_t X = ilk; X < n; ++X, a += K) {
    const std::uint32_t* p = satir + d.bas[X];
    std::uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t k = 0; k < K; ++k) {
      const std::uint32_t v = p[k];
      s0 += a[k] * (v & 0xFF);
      s1 += a[k] * ((v >> 8) & 0xFF);
      s2 += a[k] * ((v >> 16) & 0xFF);
    }
    cikti[X] = kanal_sinirla(s0) | (kanal_sinirla(s1) << 8) | (kanal_sinirla(s2) << 16);
  }
}

// Rows with up to four weights take a fixed-length version, which covers enlarging (at most two)
// and moderate shrinking; 5 to 2, for instance, needs K = 3. Longer rows use the general loop.
void yatay_satir(const std::uint32_t* satir, const YatayDokunuslar& d, std::uint32_t* cikti) {
  switch (d.K) {
    case 1: return yatay_satir_k<1>(satir, d, cikti);
    case 2: return yatay_satir_k<2>(satir, d, cikti);
    case 3: return yatay_satir_k<3>(satir, d, cikti);
    case 4: return yatay_satir_k<4>(satir, d, cikti);
    default: break;
  }
  const std::size_t K = d.K;
  for (std::size_t X = 0; X < d.bas.size(); ++X) {
    cikti[X] = cekirdek_uygula(satir + d.bas[X], 1, d.agirlik.data() + X * K, K);
  }
}

// Dikey geçişin bir çıktı satırının aw pikseli: n ara satırın (satırlar arası `adim` piksel)
// ağırlıklı toplamı. Ağırlıklar bütün satır için
// aynıdır; toplamlar sütun parçalarında biriktirilir (sütunlar boyunca vektörlenir).
void dikey_satir(const std::uint32_t* ust, std::size_t adim, std::size_t aw, const std::uint32_t* a, std::size_t n,
                 std::uint32_t* cikti) {
  // Three sums per column live on the stack, 3 × 256 × 4 = 3072 bytes. If the kernel handled
  // nothing, 600 columns are processed as 256, 256 and 88.
  constexpr std::size_t PARCA = 256;
  std::uint32_t s0[PARCA], s1[PARCA], s2[PARCA];
  // Dörderli sığan sütunlar SSE2 çekirdeğinde (aynı tam sayı işlemleri); kalanlar bu döngüde.
  for (std::size_t x = renk_ic::dikey_olcek(ust, adim, a, n, aw, cikti); x < aw; x += PARCA) {
    const std::size_t m = std::min(PARCA, aw - x);
    std::fill_n(s0, m, 0u);
    std::fill_n(s1, m, 0u);
    std::fill_n(s2, m, 0u);
    // ust already points at the first contributing row, so weight k belongs to the row k strides
    // below it.
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t* v = ust + k * adim + x;
      const std::uint32_t w = a[k];
      for (std::size_t j = 0; j < m; ++j) {
        s0[j] += w * (v[j] & 0xFF);
        s1[j] += w * ((v[j] >> 8) & 0xFF);
        s2[j] += w * ((v[j] >> 16) & 0xFF);
      }
    }
    for (std::size_t j = 0; j < m; ++j) {
      cikti[x + j] = kanal_sinirla(s0[j]) | (kanal_sinirla(s1[j]) << 8) | (kanal_sinirla(s2[j]) << 16);
    }
  }
}

}  // namespace

// Maps a changed source rectangle to the output rectangle whose pixels read from it, by finding
// the touched range on each axis separately. Parts outside the source are clipped, and an empty
// result means that nothing has to be redrawn. With 5×5 to 2×2, the single source pixel (3, 3)
// maps to {1, 1, 1, 1}.
KareAlani etkilenen_alan(const OlcekTablosu& t, KareAlani a) {
  if (t.W == 0 || t.H == 0) return {};
  const std::uint32_t x1 = std::min(t.w, a.x + a.genislik), y1 = std::min(t.h, a.y + a.yukseklik);
  if (a.x >= x1 || a.y >= y1) return {};
  if (t.w == t.W && t.h == t.H) return {a.x, a.y, x1 - a.x, y1 - a.y};
  if (t.yatay.empty() || t.dikey.empty()) return {0, 0, t.W, t.H};  // sınır durumu: hepsi sıfır
  const auto [X0, X1] = dokunan_ciktilar(t.yatay, a.x, x1);
  const auto [Y0, Y1] = dokunan_ciktilar(t.dikey, a.y, y1);
  if (X0 >= X1 || Y0 >= Y1) return {};
  return {static_cast<std::uint32_t>(X0), static_cast<std::uint32_t>(Y0), static_cast<std::uint32_t>(X1 - X0),
          static_cast<std::uint32_t>(Y1 - Y0)};
}

// Recomputes just the alan part of hedef, which has the full output layout; pixels outside it keep
// their values. Partial and full updates go through the same weights and the same pass order. A
// hedef smaller than W × H is left untouched.
void olcekle_bolge(std::span<const std::uint32_t> kaynak, const OlcekTablosu& t, std::span<std::uint32_t> hedef,
                   KareAlani alan, unsigned isci) {
  const std::size_t sw = t.w, sh = t.h, tw = t.W, th = t.H;
  if (hedef.size() < tw * th) return;
  // Widened to size_t before adding, so a position plus a width beyond 32 bits does not wrap
  // before clipping.
  const std::size_t X0 = std::min<std::size_t>(alan.x, tw), X1 = std::min<std::size_t>(std::size_t{alan.x} + alan.genislik, tw);
  const std::size_t Y0 = std::min<std::size_t>(alan.y, th), Y1 = std::min<std::size_t>(std::size_t{alan.y} + alan.yukseklik, th);
  if (X0 >= X1 || Y0 >= Y1) return;
  if (sw == 0 || sh == 0 || kaynak.size() < sw * sh) {
    // Missing or short source data paints the requested area with zero instead of being read.
    for (std::size_t Y = Y0; Y < Y1; ++Y) std::fill_n(hedef.data() + Y * tw + X0, X1 - X0, 0u);
    return;
  }
  if (sw == tw && sh == th) {
    for (std::size_t Y = Y0; Y < Y1; ++Y) std::copy_n(kaynak.data() + Y * sw + X0, X1 - X0, hedef.data() + Y * tw + X0);
    return;
  }
  // Dikey geçişin okuyacağı kaynak satırları ve onların yatay geçişi (yalnız X0..X1 sütunları).
  std::size_t r0 = sh, r1 = 0;
  // r0 starts at sh and r1 at 0, so the range stays inverted when no requested row has weights,
  // and the horizontal pass is then skipped.
  for (std::size_t Y = Y0; Y < Y1; ++Y) {
    const auto& d = t.dikey[Y];
    if (d.agirliklar.empty()) continue;
    r0 = std::min(r0, d.baslangic);
    r1 = std::max(r1, d.baslangic + d.agirliklar.size());
  }
  const std::size_t aw = X1 - X0;
  // Ara resim çağrılar arasında yeniden kullanılır (her çizimde yeni bellek ayırıp sıfırlamamak için).
  // (İşçiler bu iş parçacığının belleğini işaretçiyle kullanır: thread_local adı işçide başkasıdır.)
  thread_local std::vector<std::uint32_t> ara_bellegi;
  // The buffer grows when needed and holds aw × (r1 − r0) pixels without gaps: its row r is source
  // row r0 + r, and its column 0 is output column X0.
  if (ara_bellegi.size() < (r1 > r0 ? aw * (r1 - r0) : 0)) buyuk_boyutla(ara_bellegi, aw * (r1 - r0));
  std::uint32_t* const ara = ara_bellegi.data();
  if (r1 > r0) {
    const YatayDokunuslar& yd = yatay_dokunuslar(t.yatay, X0, X1);
    satirlara_bol(isci, r1 - r0, [&](std::size_t bas, std::size_t son) {
      for (std::size_t r = bas; r < son; ++r) yatay_satir(kaynak.data() + (r0 + r) * sw, yd, ara + r * aw);
    });
  }
  // Kept apart from the horizontal pass, since one output row may read intermediate rows produced
  // by different chunks.
  satirlara_bol(isci, Y1 - Y0, [&](std::size_t bas, std::size_t son) {
    for (std::size_t Y = Y0 + bas; Y < Y0 + son; ++Y) {
      const auto& d = t.dikey[Y];
      std::uint32_t* h = hedef.data() + Y * tw + X0;
      if (d.agirliklar.empty()) {
        std::fill_n(h, aw, 0u);
        continue;
      }
      // The table counts rows from the top of the source, the buffer from r0. If just output row 1
      // of a 5 to 2 reduction is requested, r0 and baslangic are both 2, so reading starts at
      // buffer row 0.
      dikey_satir(ara + (d.baslangic - r0) * aw, aw, aw, d.agirliklar.data(), d.agirliklar.size(), h);
    }
  });
}

// True when weights are really needed and both tables are complete. Equal and zero sizes give
// false, so yatay_gecis and dikey_gecis do nothing for them and their caller has to cover those
// cases, as olcekle_bolge does for itself.
bool iki_gecisli(const OlcekTablosu& t) {
  return t.w != 0 && t.h != 0 && t.W != 0 && t.H != 0 && !(t.w == t.W && t.h == t.H) && t.yatay.size() == t.W &&
         t.dikey.size() == t.H;
}

// Finds the outputs that read at least one pixel of source columns [x0, x1). An empty range, or a
// table without weights as with equal sizes, gives {0, 0}.
std::pair<std::uint32_t, std::uint32_t> yatay_dokunan_ciktilar(const OlcekTablosu& t, std::uint32_t x0,
                                                               std::uint32_t x1) {
  x1 = std::min(x1, t.w);
  if (x0 >= x1 || t.yatay.empty()) return {0, 0};
  const auto [X0, X1] = dokunan_ciktilar(t.yatay, x0, x1);
  return {static_cast<std::uint32_t>(X0), static_cast<std::uint32_t>(X1)};
}

// Stricter than yatay_dokunan_ciktilar: the outputs found read nothing outside [x0, x1). In the 5
// to 2 case [2, 5) gives {1, 2}, though both outputs touch it; [1, 4) contains neither and gives
// the empty range {2, 2}.
std::pair<std::uint32_t, std::uint32_t> yatay_icerideki_ciktilar(const OlcekTablosu& t, std::uint32_t x0,
                                                                 std::uint32_t x1) {
  x1 = std::min(x1, t.w);
  std::size_t i = 0;
  const auto icinde = [&](const AgirlikSatiri& a) {
    return !a.agirliklar.empty() && a.baslangic >= x0 && a.baslangic + a.agirliklar.size() <= x1;
  };
  while (i < t.yatay.size() && !icinde(t.yatay[i])) ++i;
  std::size_t j = i;
  while (j < t.yatay.size() && icinde(t.yatay[j])) ++j;
  return {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
}

// The first half of the scaling as a separate step, for source rows [y0, y1) and output columns
// [X0, X1). Unlike the packed buffer in olcekle_bolge, ara is a full W × h image, so row r starts
// at r × W and separate calls can fill separate parts.
void yatay_gecis(std::span<const std::uint32_t> kaynak, const OlcekTablosu& t, std::span<std::uint32_t> ara,
                 std::uint32_t y0, std::uint32_t y1, std::uint32_t X0, std::uint32_t X1, unsigned isci) {
  if (!iki_gecisli(t) || kaynak.size() < std::size_t{t.w} * t.h || ara.size() < std::size_t{t.W} * t.h) return;
  y1 = std::min(y1, t.h);
  X1 = std::min(X1, t.W);
  if (y0 >= y1 || X0 >= X1) return;
  const YatayDokunuslar& yd = yatay_dokunuslar(t.yatay, X0, X1);
  // (İşçiler bu iş parçacığının dokunuş dizilerini başvuruyla kullanır.)
  satirlara_bol(isci, y1 - y0, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = y0 + bas; r < y0 + son; ++r)
      yatay_satir(kaynak.data() + r * t.w, yd, ara.data() + r * t.W + X0);
  });
}

// The second half: alan is in output coordinates, and the intermediate pixels it needs must have
// been filled by yatay_gecis beforehand. Buffer sizes are checked here, but not whether those rows
// are current.
void dikey_gecis(std::span<const std::uint32_t> ara, const OlcekTablosu& t, std::span<std::uint32_t> hedef,
                 KareAlani alan, unsigned isci) {
  if (!iki_gecisli(t) || ara.size() < std::size_t{t.W} * t.h || hedef.size() < std::size_t{t.W} * t.H) return;
  const std::size_t tw = t.W;
  const std::size_t X0 = std::min<std::size_t>(alan.x, tw), X1 = std::min<std::size_t>(std::size_t{alan.x} + alan.genislik, tw);
  const std::size_t Y0 = std::min<std::size_t>(alan.y, t.H), Y1 = std::min<std::size_t>(std::size_t{alan.y} + alan.yukseklik, t.H);
  if (X0 >= X1 || Y0 >= Y1) return;
  const std::size_t aw = X1 - X0;
  satirlara_bol(isci, Y1 - Y0, [&](std::size_t bas, std::size_t son) {
    for (std::size_t Y = Y0 + bas; Y < Y0 + son; ++Y) {
      const auto& d = t.dikey[Y];
      std::uint32_t* h = hedef.data() + Y * tw + X0;
      if (d.agirliklar.empty()) {
        std::fill_n(h, aw, 0u);
        continue;
      }
      // The stride tw differs from the processed width aw, because ara keeps full rows.
      dikey_satir(ara.data() + d.baslangic * tw + X0, tw, aw, d.agirliklar.data(), d.agirliklar.size(), h);
    }
  });
}

std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H) {
  return olcekle(kaynak, w, h, W, H, olcekleme_isci_sayisi());
}

// Scales the whole output as one rectangle over a zeroed image, so a source shorter than w × h
// returns zeros in the requested size.
std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H,
                                   unsigned isci) {
  std::vector<std::uint32_t> sonuc(std::size_t{W} * H, 0);
  olcekle_bolge(kaynak, olcek_tablosu(w, h, W, H), sonuc, KareAlani{0, 0, W, H}, isci);
  return sonuc;
}

namespace {
// Truncates, raises to at least 16 and clears the low bit, so edges come out even: 1366 × 0.5 =
// 683 becomes 682, and 20 × 0.5 = 10 becomes 16.
std::uint32_t hedef_kenar(std::uint32_t kenar, float carpan) {
  const float u = static_cast<float>(kenar) * carpan;
  std::uint32_t v;
  if (!(u > 0.0f)) {
    v = 0;  // negatif ve NaN
  } else if (u >= 4294967295.0f) {
    // The float constant above rounds to 2^32, so a value that reaches the cast below fits in 32
    // bits.
    v = std::numeric_limits<std::uint32_t>::max();
  } else {
    v = static_cast<std::uint32_t>(u);
  }
  return std::max<std::uint32_t>(v, 16) & ~1u;
}
}  // namespace

// Returns an unchanged copy when both adjusted edges equal the input. A factor of 1 on an odd
// width such as 1365 still scales, to 1364.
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
    // Scaling leaves the top byte 0, so it is set to 255 before the bytes are written in B, G, R,
    // A order.
    const std::uint32_t p = olcekli[i] | 0xFF000000u;
    k.veri[i * 4 + 0] = static_cast<std::uint8_t>(p);
    k.veri[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    k.veri[i * 4 + 2] = static_cast<std::uint8_t>(p >> 16);
    k.veri[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  return k;
}

namespace {

// Piksel dikdörtgenini BGRA baytlarından (küçük endian 32 bit) piksellere alır ya da geri yazar;
// geri yazarken üst bayt 255 (opak).
void alani_piksellere(const Kare& k, std::vector<std::uint32_t>& p, const KareAlani& a) {
  for (std::uint32_t y = a.y; y < a.y + a.yukseklik; ++y)
    std::memcpy(p.data() + std::size_t{y} * k.genislik + a.x, k.veri.data() + (std::size_t{y} * k.genislik + a.x) * 4,
                std::size_t{a.genislik} * 4);
}

// genislik is the row length of both images, in pixels. The rectangle must already lie within
// them, since no clipping happens here.
void alani_baytlara(const std::vector<std::uint32_t>& p, std::uint32_t genislik, Kare& k, const KareAlani& a) {
  for (std::uint32_t y = a.y; y < a.y + a.yukseklik; ++y) {
    const std::uint32_t* s = p.data() + std::size_t{y} * genislik + a.x;
    std::uint8_t* h = k.veri.data() + (std::size_t{y} * genislik + a.x) * 4;
    for (std::uint32_t x = 0; x < a.genislik; ++x) {
      const std::uint32_t v = s[x] | 0xFF000000u;
      std::memcpy(h + std::size_t{x} * 4, &v, 4);
    }
  }
}

}  // namespace

// Keeps the last source pixels, weight table and result, and takes one of three paths: equal size
// copies the frame, a continued sequence with known changes updates the affected rectangles, and
// otherwise everything is rebuilt. The returned reference points to sonuc_, which the next call
// overwrites.
const Kare& KareKucultucu::kucult(const Kare& kaynak, float carpan) {
  const std::uint32_t w = kaynak.genislik, h = kaynak.yukseklik;
  const std::uint32_t W = hedef_kenar(w, carpan), H = hedef_kenar(h, carpan);
  // Continuing needs the same factor, known changes since kaynak_surumu_, matching table sizes and
  // a complete byte buffer; one mismatch makes the kept pixels unusable as a base.
  const bool surer = carpan == carpan_ && degisim_bilinir(kaynak, kaynak_surumu_, w, h) && tablo_.w == w &&
                     tablo_.h == h && tablo_.W == W && tablo_.H == H && kaynak.veri.size() == std::size_t{w} * h * 4;
  // Read before sonuc_ is assigned, because the equal-size branch copies the source's own version
  // over it; the output counts its versions separately.
  const std::uint64_t surum = sonuc_.surum + 1;
  if (W == w && H == h) {
    sonuc_ = kaynak;  // kareyi_olcekle: aynı boyda kopya
    sonuc_.degisen_tam = true;
    // kaynak_ and hedef_ are not refreshed on this path, so the table is dropped rather than left
    // describing outdated pixels.
    tablo_ = OlcekTablosu{};
  } else if (!surer) {
    carpan_ = carpan;
    tablo_ = olcek_tablosu(w, h, W, H);
    kaynak_ = bgra_pikselleri(kaynak.veri);
    hedef_.assign(std::size_t{W} * H, 0);
    olcekle_bolge(kaynak_, tablo_, hedef_, KareAlani{0, 0, W, H}, olcekleme_isci_sayisi());
    sonuc_.genislik = W;
    sonuc_.yukseklik = H;
    sonuc_.veri.resize(std::size_t{W} * H * 4);
    alani_baytlara(hedef_, W, sonuc_, KareAlani{0, 0, W, H});
    sonuc_.degisen_tam = true;
    sonuc_.degisen.clear();
  } else {
    sonuc_.degisen.clear();
    // The changed source areas are all loaded before any scaling, because an output near one
    // rectangle may also read pixels from another.
    for (const KareAlani& a : kaynak.degisen) {
      // Clips without unsigned underflow: with w = 100, x = 90 and width 20 leave 10, and x = 120
      // leaves 0.
      const KareAlani k{a.x, a.y, std::min(a.genislik, w - std::min(a.x, w)), std::min(a.yukseklik, h - std::min(a.y, h))};
      if (k.genislik == 0 || k.yukseklik == 0) continue;
      alani_piksellere(kaynak, kaynak_, k);
    }
    for (const KareAlani& a : kaynak.degisen) {
      const KareAlani e = etkilenen_alan(tablo_, a);
      if (e.genislik == 0 || e.yukseklik == 0) continue;
      // Areas below 65536 output pixels, such as anything smaller than 256 × 256, use a single
      // worker.
      olcekle_bolge(kaynak_, tablo_, hedef_, e, uint64_t{e.genislik} * e.yukseklik >= 65536 ? olcekleme_isci_sayisi() : 1u);
      alani_baytlara(hedef_, W, sonuc_, e);
      // Recorded in output coordinates. Neighbouring source rectangles can give overlapping
      // entries, since one output pixel may touch both.
      sonuc_.degisen.push_back(e);
    }
    sonuc_.degisen_tam = false;
  }
  sonuc_.surum = surum;
  kaynak_surumu_ = kaynak.surum;
  return sonuc_;
}

// Hex bytes 10, 20, 30, FF become 0xFF302010. The fourth byte is kept, and up to three trailing
// bytes that form no whole pixel are ignored.
std::vector<std::uint32_t> bgra_pikselleri(std::span<const std::uint8_t> b) {
  std::vector<std::uint32_t> p(b.size() / 4);
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = std::uint32_t(b[i * 4]) | (std::uint32_t(b[i * 4 + 1]) << 8) |
           (std::uint32_t(b[i * 4 + 2]) << 16) | (std::uint32_t(b[i * 4 + 3]) << 24);
  }
  return p;
}

// Red comes first here, so hex bytes 10, 20, 30 become 0x00102030; rgb_baytlari reverses this.
std::vector<std::uint32_t> rgb_pikselleri(std::span<const std::uint8_t> b) {
  std::vector<std::uint32_t> p(b.size() / 3);
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = (std::uint32_t(b[i * 3]) << 16) | (std::uint32_t(b[i * 3 + 1]) << 8) |
           std::uint32_t(b[i * 3 + 2]);
  }
  return p;
}

void bgra_renkleri(std::span<const std::uint8_t> b, std::span<std::uint32_t> cikti) {
  static_assert(std::endian::native == std::endian::little, "BGRA pikseli tek 32 bit sözcük olarak okunur");
  // The shorter side sets the count, so entries of cikti beyond the available pixels keep their
  // old values.
  const std::size_t n = std::min(b.size() / 4, cikti.size());
  const std::uint8_t* k = b.data();
  std::uint32_t* c = cikti.data();
  // Küçük sonlu makinede B, G, R, A baytları 0xAARRGGBB sözcüğüdür: dolgu baytını silmek yeter.
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, k + i * 4, 4);
    c[i] = v & 0x00FFFFFFu;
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

namespace {

// 2 × 2 blokların [r0, r1) × [c0, c1) aralığı (blok koordinatları), verilen boyuttaki bir resimde.
struct BlokAraligi {
  std::size_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
};

// Rounds the start down and the end up to whole 2 × 2 blocks, because chroma is shared within a
// block: columns 3 and 4 give blocks [1, 3), that is pixels 2 to 5. Clamping both ends keeps r0 ≤
// r1 and c0 ≤ c1, so later subtractions do not wrap.
BlokAraligi bloklar(const KareAlani& a, std::size_t satir_bloklari, std::size_t sutun_bloklari) {
  BlokAraligi b;
  b.r0 = std::min<std::size_t>(a.y / 2, satir_bloklari);
  b.r1 = std::min<std::size_t>((std::size_t{a.y} + a.yukseklik + 1) / 2, satir_bloklari);
  b.c0 = std::min<std::size_t>(a.x / 2, sutun_bloklari);
  b.c1 = std::min<std::size_t>((std::size_t{a.x} + a.genislik + 1) / 2, sutun_bloklari);
  return b;
}

// Rounds by adding 128, whereas i420_luma truncates: R = G = B = 1 gives 17 here and 16 there, so
// the two are not interchangeable.
inline std::uint8_t nv12_luma(int B, int G, int R) {
  return static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
}

inline std::uint8_t i420_luma(int B, int G, int R) {
  return static_cast<std::uint8_t>(((66 * R + 129 * G + 25 * B) >> 8) + 16);
}

// Bir blok aralığını işçilere böler (küçük aralıklar bu iş parçacığında).
template <class F>
void blok_satirlarina_bol(const BlokAraligi& b, F&& is) {
  // Splitting by block rows keeps two luma rows and their chroma row with one worker. The
  // threshold of 16384 blocks equals 65536 pixels.
  const std::size_t alan = (b.r1 - b.r0) * (b.c1 - b.c0);
  const unsigned isci = alan >= 16384 ? donusum_isci_sayisi() : 1u;
  satirlara_bol(isci, b.r1 - b.r0, [&](std::size_t bas, std::size_t son) { is(b.r0 + bas, b.r0 + son); });
}

}  // namespace

void nv12_cevir(const Kare& kare, std::vector<std::uint8_t>& tampon) {
  const std::size_t w = kare.genislik, h = kare.yukseklik;
  // The size must be set first, as nv12_bolge_cevir returns without writing when it differs.
  tampon.resize(w * h * 3 / 2, 0);
  nv12_bolge_cevir(kare, tampon, KareAlani{0, 0, kare.genislik, kare.yukseklik});
}

// Luma is written for the pixels of the covered blocks, chroma just for complete 2 × 2 blocks; an
// odd last column or row gets no UV sample. A short frame or a buffer of another size leaves the
// buffer unchanged.
void nv12_bolge_cevir(const Kare& kare, std::vector<std::uint8_t>& tampon, KareAlani alan) {
  const std::size_t w = kare.genislik, h = kare.yukseklik;
  if (kare.veri.size() < w * h * 4 || tampon.size() != w * h * 3 / 2) return;
  const std::uint8_t* s = kare.veri.data();
  std::uint8_t* Y = tampon.data();
  // Satır çiftleri: her çift kendi Y satırlarını ve (varsa) UV satırını yazar.
  const BlokAraligi b = bloklar(alan, (h + 1) / 2, (w + 1) / 2);
  blok_satirlarina_bol(b, [&](std::size_t bas, std::size_t son) {
    const std::size_t x0 = b.c0 * 2, x1 = std::min(w, b.c1 * 2);
    const std::size_t renk_son = std::min(b.c1, w / 2);
    for (std::size_t r = bas; r < son; ++r) {
      // Satır çifti tamsa baştaki bloklar iki Y satırı ve UV'leriyle tek geçişte; kalanı aşağıda.
      std::size_t k = 0;
      if (w >= 2 && r < h / 2 && b.c0 < renk_son) {
        const std::size_t i = 2 * r * w + x0;
        // The kernel reports how many blocks it finished as k; the luma loop below resumes at
        // pixel x0 + 2k and the chroma loop at block c0 + k.
        k = renk_ic::nv12_bloklari(s + i * 4, s + (i + w) * 4, renk_son - b.c0, Y + i, Y + i + w, Y + w * h + r * w + x0);
      }
      for (std::size_t y = 2 * r; y < std::min(h, 2 * r + 2); ++y) {
        const std::uint8_t* __restrict p = s + y * w * 4;
        std::uint8_t* __restrict yo = Y + y * w;
        std::size_t x = x0 + 2 * k;
        if (x < x1) x += renk_ic::nv12_luma(p + x * 4, x1 - x, yo + x);
        for (; x < x1; ++x) yo[x] = nv12_luma(p[x * 4], p[x * 4 + 1], p[x * 4 + 2]);
      }
      if (w < 2 || r >= h / 2) continue;
      const std::uint8_t* __restrict a = s + 2 * r * w * 4;
      const std::uint8_t* __restrict c2 = a + w * 4;
      std::uint8_t* __restrict uv = Y + w * h + r * w;
      for (std::size_t c = b.c0 + k; c < renk_son; ++c) {
        const std::size_t i = c * 8;
        // The mean is truncated: 10, 11, 11 and 11 total 43 and give 10, while the I420 code adds
        // 2 first and gives 11.
        const int Bm = (a[i] + a[i + 4] + c2[i] + c2[i + 4]) >> 2;
        const int Gm = (a[i + 1] + a[i + 5] + c2[i + 1] + c2[i + 5]) >> 2;
        const int Rm = (a[i + 2] + a[i + 6] + c2[i + 2] + c2[i + 6]) >> 2;
        // The coefficients cancel for grey, so equal channels give 128. Negative sums rely on the
        // arithmetic right shift.
        uv[2 * c] = static_cast<std::uint8_t>(128 + ((112 * Bm - 38 * Rm - 74 * Gm + 128) >> 8));
        uv[2 * c + 1] = static_cast<std::uint8_t>(128 + ((112 * Rm - 18 * Bm - 94 * Gm + 128) >> 8));
      }
    }
  });
}

void bgra_i420_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w32, std::uint32_t h32,
                     I420Resim& o) {
  const std::size_t w = w32, h = h32;
  // Odd edges are rounded up: a 3 × 3 input gives a 4 × 4 luma plane and 2 × 2 chroma planes.
  const std::size_t W = (w + 1) & ~std::size_t{1}, H = (h + 1) & ~std::size_t{1};
  o.genislik = static_cast<std::uint32_t>(W);
  o.yukseklik = static_cast<std::uint32_t>(H);
  o.y.resize(W * H);
  o.u.resize(W / 2 * (H / 2));
  o.v.resize(W / 2 * (H / 2));
  if (w == 0 || h == 0 || baytlar.size() < w * h * 4) {
    // Unusable input yields planes of the computed size filled with limited-range black, not
    // leftovers from an earlier frame.
    std::fill(o.y.begin(), o.y.end(), 16);
    std::fill(o.u.begin(), o.u.end(), 128);
    std::fill(o.v.begin(), o.v.end(), 128);
    return;
  }
  bgra_i420_bolge_cevir(baytlar, w32, h32, o, KareAlani{0, 0, w32, h32});
}

void bgra_i420_bolge_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w32, std::uint32_t h32, I420Resim& o,
                           KareAlani alan) {
  const std::size_t w = w32, h = h32;
  const std::size_t W = (w + 1) & ~std::size_t{1}, H = (h + 1) & ~std::size_t{1};
  // The planes must already have the padded sizes that a full conversion of the same w × h sets;
  // on a mismatch the call returns without writing.
  if (w == 0 || h == 0 || baytlar.size() < w * h * 4 || o.genislik != W || o.yukseklik != H ||
      o.y.size() != W * H || o.u.size() != W / 2 * (H / 2) || o.v.size() != W / 2 * (H / 2))
    return;
  const std::uint8_t* s = baytlar.data();
  const BlokAraligi b = bloklar(alan, H / 2, W / 2);
  blok_satirlarina_bol(b, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = bas; r < son; ++r) {
      // Doldurma: kaynakta olmayan satır ve sütun sondakini tekrarlar.
      const std::uint8_t* __restrict a = s + std::min(2 * r, h - 1) * w * 4;
      const std::uint8_t* __restrict c2 = s + std::min(2 * r + 1, h - 1) * w * 4;
      std::uint8_t* __restrict ya = o.y.data() + 2 * r * W;
      std::uint8_t* __restrict yb = ya + W;
      std::uint8_t* __restrict uo = o.u.data() + r * (W / 2);
      std::uint8_t* __restrict vo = o.v.data() + r * (W / 2);
      // Doldurma gerektirmeyen bloklar (2c + 1 < w) düz bir döngüde, kenar bloğu ayrıca.
      const std::size_t ic_son = std::min(b.c1, w / 2);
      std::size_t c = b.c0;
      // c moves on by the number of blocks the kernel finished, and the scalar loop continues from
      // there.
      if (c < ic_son) c += renk_ic::i420_bloklari(a + c * 8, c2 + c * 8, ic_son - c, ya + 2 * c, yb + 2 * c, uo + c, vo + c);
      for (; c < ic_son; ++c) {
        const std::uint8_t* p = a + c * 8;
        const std::uint8_t* q = c2 + c * 8;
        ya[2 * c] = i420_luma(p[0], p[1], p[2]);
        ya[2 * c + 1] = i420_luma(p[4], p[5], p[6]);
        yb[2 * c] = i420_luma(q[0], q[1], q[2]);
        yb[2 * c + 1] = i420_luma(q[4], q[5], q[6]);
        const int Bm = (p[0] + p[4] + q[0] + q[4] + 2) >> 2;
        const int Gm = (p[1] + p[5] + q[1] + q[5] + 2) >> 2;
        const int Rm = (p[2] + p[6] + q[2] + q[6] + 2) >> 2;
        // No 128 is added before the shift, unlike the NV12 path, so results can differ by one:
        // pure red gives V = (28560 >> 8) + 128 = 239 here and 240 there.
        uo[c] = static_cast<std::uint8_t>(((-38 * Rm - 74 * Gm + 112 * Bm) >> 8) + 128);
        vo[c] = static_cast<std::uint8_t>(((112 * Rm - 94 * Gm - 18 * Bm) >> 8) + 128);
      }
      for (std::size_t c = std::max(b.c0, ic_son); c < b.c1; ++c) {
        // With w = 5, block 2 has i0 and i1 both at column 4, so that pixel is written twice and
        // counted twice in the mean. The loop runs at most once per block row.
        const std::size_t i0 = std::min(2 * c, w - 1) * 4, i1 = std::min(2 * c + 1, w - 1) * 4;
        const std::uint8_t *p0 = a + i0, *p1 = a + i1, *q0 = c2 + i0, *q1 = c2 + i1;
        ya[2 * c] = i420_luma(p0[0], p0[1], p0[2]);
        ya[2 * c + 1] = i420_luma(p1[0], p1[1], p1[2]);
        yb[2 * c] = i420_luma(q0[0], q0[1], q0[2]);
        yb[2 * c + 1] = i420_luma(q1[0], q1[1], q1[2]);
        const int Bm = (p0[0] + p1[0] + q0[0] + q1[0] + 2) >> 2;
        const int Gm = (p0[1] + p1[1] + q0[1] + q1[1] + 2) >> 2;
        const int Rm = (p0[2] + p1[2] + q0[2] + q1[2] + 2) >> 2;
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

// Converts planar data, with separate strides for luma and chroma, to packed R, G, B bytes. One U
// and V sample serves a 2 × 2 pixel group, hence the halved indexes; for odd sizes the chroma
// planes need (w + 1) / 2 samples and (h + 1) / 2 rows.
void yuv_rgb_cevir(const std::uint8_t* Y, std::size_t y_adim, const std::uint8_t* U,
                   const std::uint8_t* V, std::size_t uv_adim, std::uint32_t w32,
                   std::uint32_t h32, std::vector<std::uint8_t>& rgb) {
  const std::size_t w = w32, h = h32;
  rgb.resize(w * h * 3, 0);
  auto sinirla = [](float f) -> std::uint8_t {
    // Clamping precedes the cast, which then truncates: Y 100 with U and V at 128 gives 97.8,
    // stored as 97.
    return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 255.0f));
  };
  satirlara_bol(donusum_isci_sayisi(), h, [&](std::size_t bas, std::size_t son) {
    for (std::size_t y = bas; y < son; ++y) {
      const std::uint8_t* ys = Y + y * y_adim;
      const std::uint8_t* us = U + (y / 2) * uv_adim;
      const std::uint8_t* vs = V + (y / 2) * uv_adim;
      std::uint8_t* o = rgb.data() + y * w * 3;
      for (std::size_t x = renk_ic::yuv_rgb_baytlari(ys, us, vs, w, o); x < w; ++x) {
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

namespace {

// YUV → RGB, tanımdaki 32 bit kayan nokta işlemleriyle, aynı sırada: y' = (Y − 16) × 1,1643835;
// R = y' + 1,5960267 × (V − 128); G = (y' − 0,39176223 × (U − 128)) − 0,81296754 × (V − 128);
// B = y' + 2,017232 × (U − 128); her biri 0 … 255'e sınırlanıp kesilir.
inline std::uint32_t kanal(float f) {
  const float s = f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f);
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(s));
}

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7; the top byte stays 0.
inline std::uint32_t yuv_piksel(float yy, float u, float v) {
  return (kanal(yy + 1.5960267f * v) << 16) | (kanal(yy - 0.39176223f * u - 0.81296754f * v) << 8) |
         kanal(yy + 2.017232f * u);
}

inline float luma(std::uint8_t y) { return (static_cast<float>(y) - 16.0f) * 1.1643835f; }

// Bir satırın [x0, x1) parçası. Renk örneği başına iki piksel: döngü renk örnekleri üstünde yürür
// (derleyici vektörleştirir); tek başlangıç ve bitiş pikseli ayrıca.
void yuv_satiri(const std::uint8_t* __restrict ys, const std::uint8_t* __restrict us, const std::uint8_t* __restrict vs,
                std::size_t x0, std::size_t x1, std::uint32_t* __restrict o) {
  if (x0 >= x1) return;
  // An odd start is the right half of a chroma pair, so it is done alone. For [3, 9) that is pixel
  // 3 here, pixels 4 to 7 as pairs, and pixel 8 at the end.
  if (x0 % 2) {
    o[x0] = yuv_piksel(luma(ys[x0]), static_cast<float>(us[x0 / 2]) - 128.0f, static_cast<float>(vs[x0 / 2]) - 128.0f);
    ++x0;
  }
  const std::size_t c0 = x0 / 2, c1 = x1 / 2;
  std::size_t c = c0;
  // The kernel counts pixels, two per chroma sample, hence the division.
  if (c < c1) c += renk_ic::yuv_rgb_piksel(ys + 2 * c, us + c, vs + c, 2 * (c1 - c), o + 2 * c) / 2;
  for (; c < c1; ++c) {
    const float u = static_cast<float>(us[c]) - 128.0f, v = static_cast<float>(vs[c]) - 128.0f;
    o[2 * c] = yuv_piksel(luma(ys[2 * c]), u, v);
    o[2 * c + 1] = yuv_piksel(luma(ys[2 * c + 1]), u, v);
  }
  if (x1 % 2 && x1 - 1 >= x0) {
    const std::size_t x = x1 - 1;
    o[x] = yuv_piksel(luma(ys[x]), static_cast<float>(us[x / 2]) - 128.0f, static_cast<float>(vs[x / 2]) - 128.0f);
  }
}

}  // namespace

// Planes and output are both indexed by absolute picture coordinates, so cikti must point to pixel
// (0, 0) of the whole image, not to the corner of alan. The rectangle is not clipped; it must lie
// within the planes and the output.
void yuv_piksellere(const std::uint8_t* Y, std::size_t y_adim, const std::uint8_t* U, const std::uint8_t* V,
                    std::size_t uv_adim, KareAlani alan, std::uint32_t* cikti, std::size_t cikti_adimi) {
  const std::size_t x0 = alan.x, x1 = std::size_t{alan.x} + alan.genislik;
  const std::size_t n = x1 - x0;
  if (n == 0 || alan.yukseklik == 0) return;
  const std::size_t alan_boyu = n * alan.yukseklik;
  const unsigned isci = alan_boyu >= 65536 ? donusum_isci_sayisi() : 1u;
  satirlara_bol(isci, alan.yukseklik, [&](std::size_t bas, std::size_t son) {
    for (std::size_t r = bas; r < son; ++r) {
      const std::size_t y = alan.y + r;
      // Two workers may read the same chroma row when a chunk begins on an odd line; they write
      // different output rows, so the split need not follow row pairs.
      yuv_satiri(Y + y * y_adim, U + (y / 2) * uv_adim, V + (y / 2) * uv_adim, x0, x1, cikti + y * cikti_adimi);
    }
  });
}


}  // namespace kestrova

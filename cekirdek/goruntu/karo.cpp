/*
 * Compresses a picture as 64 × 64 tiles and writes such updates back onto a canvas. On the
 * encoding side, karo_sinifla chooses a form for one tile, KaroKodlayici gathers tiles and
 * payloads, and bitir hands over the finished update. On the applying side,
 * karo_guncellemesini_uygula resizes the canvas, runs the copies and passes the tiles to
 * karolari_uygula, which checks, decodes and then writes. Both sides must agree on tile order,
 * because a payload's place in the shared zstd block is not stored but recounted from the tile
 * list. Library contexts and scratch buffers are kept per thread.
 */
#include "cekirdek/goruntu/karo.hpp"

#include <turbojpeg.h>
#include <zstd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cekirdek/goruntu/renk_ic.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

// Pikseller JPEG kitaplığına 0x00RRGGBB sözcükleri olarak, bellekte B, G, R, X sırasıyla verilir.
static_assert(std::endian::native == std::endian::little, "karo kodlayıcısı küçük-sonlu bellek bekler");

namespace {

using Duz = KaroIcerigi::Duz;
using Palet = KaroIcerigi::Palet;
using Kayipsiz = KaroIcerigi::Kayipsiz;
using Jpeg = KaroIcerigi::Jpeg;
// Keeps blue, green and red and clears the top byte, so that a colour has one form whichever tile
// kind it came from.
constexpr uint32_t renk_maskesi = 0x00FFFFFF;

// --- İş parçacığına özgü kitaplık bağlamları -------------------------------------------------

struct ZstdBaglamlari {
  ZSTD_CCtx* tahmin = nullptr;  // tek seferlik boyut tahmini
  ZSTD_DCtx* cozucu = nullptr;
  std::vector<ZSTD_CCtx*> akis_havuzu;  // KaroKodlayici akışları için boşta bekleyenler
  // The zstd free functions accept null, so contexts that were never created need no check here.
  ~ZstdBaglamlari() {
    ZSTD_freeCCtx(tahmin);
    ZSTD_freeDCtx(cozucu);
    for (ZSTD_CCtx* c : akis_havuzu) ZSTD_freeCCtx(c);
  }
};
// Each thread builds its own set on first use and frees it when the thread ends. Worker jobs must
// call this from inside the job: a context taken outside would be shared by several threads at
// once, which zstd does not allow.
ZstdBaglamlari& zstd_baglamlari() {
  thread_local ZstdBaglamlari b;
  return b;
}

struct JpegBaglamlari {
  tjhandle kodlayici = nullptr;
  tjhandle cozucu = nullptr;
  std::vector<unsigned char> cikti;  // kodlayıcının yeniden kullanılan çıktı belleği
  // Unlike the zstd functions, tjDestroy reports a null handle as an error, so a handle is
  // destroyed only if it was created.
  ~JpegBaglamlari() {
    if (kodlayici) tjDestroy(kodlayici);
    if (cozucu) tjDestroy(cozucu);
  }
};
JpegBaglamlari& jpeg_baglamlari() {
  thread_local JpegBaglamlari b;
  return b;
}

// Tek seferlik zstd (seviye 1) boyu; başarısızsa girdi boyu.
std::size_t zstd_tahmini(const uint8_t* veri, std::size_t n, std::vector<uint8_t>& bellek) {
  auto& b = zstd_baglamlari();
  if (!b.tahmin) b.tahmin = ZSTD_createCCtx();
  if (!b.tahmin) return n;
  // Bellek yalnız büyür: planların ve paletin tahminleri art arda gelir, küçülüp yeniden büyüyen
  // bellek her karoda bir de sıfırlanırdı (sınırdan büyük çıktı yeri sonucu değiştirmez).
  if (const std::size_t sinir = ZSTD_compressBound(n); bellek.size() < sinir) bellek.resize(sinir);
  // Level 1 is also the level that karo_kodlayici_kur gives the stream, which keeps the estimate
  // comparable with the real output. On an error the input size is returned, so the data simply
  // counts as incompressible.
  std::size_t r = ZSTD_compressCCtx(b.tahmin, bellek.data(), bellek.size(), veri, n, 1);
  return ZSTD_isError(r) ? n : r;
}

// Smallest index width among 1, 2, 4 and 8 bits that can number the colours: 2 colours need 1 bit,
// 3 or 4 need 2, 5 to 16 need 4, and 17 to 256 need 8. Since these widths divide 8, an index never
// straddles two bytes.
uint8_t palet_biti(uint32_t renk_sayisi) {
  if (renk_sayisi < 3) return 1;
  if (renk_sayisi < 5) return 2;
  if (renk_sayisi < 17) return 4;
  return 8;
}

// Three bytes per colour, then the packed indices rounded up to a whole byte. With 5 colours at 4
// bits over 4096 pixels this is 15 + 2048 = 2063 bytes. The encoder sizes its payload with this
// and the applier advances its offset with it, so both change together.
std::size_t palet_yuk_boyu(uint32_t renk_sayisi, uint32_t bit, uint64_t piksel) {
  return 3 * std::size_t{renk_sayisi} + static_cast<std::size_t>((piksel * bit + 7) / 8);
}

// Piksel (x, y) -> kanal planları (mavi, yeşil, kırmızı), her bayt öngörüden farkı. Satır satır tek
// geçiş: satırın ilk pikselinin öngörüsü üstteki piksel (ilk satırda 0), sonrakilerinki soldaki.
void kayipsiz_planlari(std::span<const uint32_t> p, uint32_t w, uint32_t h, uint8_t* cikti) {
  const std::size_t n = std::size_t{w} * h;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* satir = p.data() + std::size_t{y} * w;
    uint8_t* b = cikti + std::size_t{y} * w;
    uint8_t* g = b + n;
    uint8_t* r = g + n;
    // For rows after the first, the index reaches back one full row to the pixel directly above.
    // karoyu_yaz rebuilds with the same rule; changing the prediction on one side only would
    // corrupt lossless tiles.
    const uint32_t ongoru = y == 0 ? 0 : satir[-static_cast<std::ptrdiff_t>(w)];
    // The helper returns how many leading pixels it has handled; the loop below finishes the row
    // from that column, taking the pixel to its left as the prediction, or the row's own
    // prediction if nothing was handled.
    std::size_t x = renk_ic::fark_planlari(satir, w, ongoru, b, g, r);
    uint32_t onceki = x == 0 ? ongoru : satir[x - 1];
    for (; x < w; ++x) {
      const uint32_t v = satir[x];
      // Differences wrap modulo 256 and the decoder adds modulo 256, so nothing is lost: going
      // from 250 to 4 stores 10, and 250 + 10 wraps back to 4. Bits of higher channels left over
      // from the shifts below fall away in the cast to a byte.
      b[x] = static_cast<uint8_t>(v - onceki);
      g[x] = static_cast<uint8_t>((v >> 8) - (onceki >> 8));
      r[x] = static_cast<uint8_t>((v >> 16) - (onceki >> 16));
      onceki = v;
    }
  }
}

// p[j..n) içinde `c`ye eşit baştaki dizinin sonu; uzun diziler (düz zemin) dörder piksel karşılaştırılır.
inline std::size_t esit_dizi_sonu(const uint32_t* p, std::size_t j, std::size_t n, uint32_t c) {
#ifdef __SSE2__
  const __m128i cc = _mm_set1_epi32(static_cast<int>(c));
  for (; j + 4 <= n; j += 4) {
    const int farkli = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), cc)) ^ 0xFFFF;
    // The mask has four bits per pixel, set where the pixel differs from the colour. If the first
    // two pixels match and the third does not, the lowest set bit is 8, and 8 / 4 = 2 is the
    // offset of the first different pixel.
    if (farkli != 0) return j + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(farkli))) / 4;
  }
#endif
  while (j < n && p[j] == c) ++j;
  return j;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

KaroDikdortgeni karo_dikdortgeni(uint32_t sutun, uint32_t satir, uint32_t ekran_genisligi,
                                 uint32_t ekran_yuksekligi) {
  // Tiles in the last column and row are cut to the screen: at width 100, column 1 starts at 64
  // and is 36 wide. Column 2 would start at 128, so its width becomes 0 rather than a wrapped
  // subtraction.
  KaroDikdortgeni d;
  d.x = sutun * karo_kenari;
  d.y = satir * karo_kenari;
  d.genislik = d.x < ekran_genisligi ? std::min(karo_kenari, ekran_genisligi - d.x) : 0;
  d.yukseklik = d.y < ekran_yuksekligi ? std::min(karo_kenari, ekran_yuksekligi - d.y) : 0;
  return d;
}

Tuval tuval_yap(uint32_t genislik, uint32_t yukseklik) {
  Tuval t;
  buyuk_doldur(t.pikseller, std::size_t{genislik} * yukseklik, uint32_t{0});
  t.genislik = genislik;
  t.yukseklik = yukseklik;
  return t;
}

// Changes the canvas size while keeping the old picture as a nearest-pixel scaled version. If the
// old canvas is empty or its pixel count does not match its stated size, the new one stays zero.
// The same size leaves the pixels untouched.
void tuvali_boyutla(Tuval& tuval, uint32_t genislik, uint32_t yukseklik) {
  if (tuval.genislik == genislik && tuval.yukseklik == yukseklik) return;
  std::vector<uint32_t> yeni;
  buyuk_doldur(yeni, std::size_t{genislik} * yukseklik, uint32_t{0});
  const uint64_t eg = tuval.genislik, ey = tuval.yukseklik;
  if (eg > 0 && ey > 0 && genislik > 0 && yukseklik > 0 && tuval.pikseller.size() == eg * ey) {
    std::vector<uint32_t> sutunlar(genislik);
    // The source column is the same for each row, so it is computed once. Growing from 4 to 8
    // columns, column 5 reads old column 5 × 4 / 8 = 2. The product is 64 bits wide and the result
    // stays below the old width.
    for (uint32_t x = 0; x < genislik; ++x) sutunlar[x] = static_cast<uint32_t>(x * eg / genislik);
    for (uint32_t y = 0; y < yukseklik; ++y) {
      const uint32_t* kaynak = tuval.pikseller.data() + (y * ey / yukseklik) * eg;
      uint32_t* hedef = yeni.data() + std::size_t{y} * genislik;
      for (uint32_t x = 0; x < genislik; ++x) hedef[x] = kaynak[sutunlar[x]];
    }
  }
  tuval.pikseller = std::move(yeni);
  tuval.genislik = genislik;
  tuval.yukseklik = yukseklik;
}

Bos kopya_uygula(Tuval& tuval, const Kopya& k) {
  const uint64_t g = tuval.genislik, y = tuval.yukseklik;
  // The sums are made in 64 bits so that a large start plus a size cannot wrap around and pass the
  // check. Bounds are checked before the empty case, so an empty copy placed outside the screen is
  // still refused.
  if (uint64_t{k.kaynak_x} + k.genislik > g || uint64_t{k.kaynak_y} + k.yukseklik > y ||
      uint64_t{k.hedef_x} + k.genislik > g || uint64_t{k.hedef_y} + k.yukseklik > y) {
    return Hata("kopya ekran dışında");
  }
  if (k.genislik == 0 || k.yukseklik == 0) return {};
  uint32_t* p = tuval.pikseller.data();
  const std::size_t bayt = std::size_t{k.genislik} * sizeof(uint32_t);
  auto satir_tasi = [&](uint32_t i) {
    std::memmove(p + (k.hedef_y + i) * g + k.hedef_x, p + (k.kaynak_y + i) * g + k.kaynak_x, bayt);
  };
  // When the area moves down, rows are copied from the bottom up, otherwise from the top down, so
  // a source row is read before it is overwritten. Moving 3 rows from row 0 to row 1 copies them
  // in the order 2, 1, 0. Overlap within a single row, as in a sideways scroll, is handled by
  // memmove.
  if (k.kaynak_y < k.hedef_y) {
    for (uint32_t i = k.yukseklik; i-- > 0;) satir_tasi(i);
  } else {
    for (uint32_t i = 0; i < k.yukseklik; ++i) satir_tasi(i);
  }
  return {};
}

// Compares one tile of the canvas with the same place in a full frame, row by row. A frame with
// another pixel count is never equal, while a tile wholly outside the screen has no pixels to
// compare and counts as equal.
bool karo_ayni_mi(const Tuval& tuval, std::span<const uint32_t> kare, uint32_t sutun, uint32_t satir) {
  const KaroDikdortgeni d = karo_dikdortgeni(sutun, satir, tuval.genislik, tuval.yukseklik);
  const std::size_t g = tuval.genislik;
  if (kare.size() != tuval.pikseller.size()) return false;
  for (uint32_t r = 0; r < d.yukseklik; ++r) {
    const std::size_t bas = (d.y + r) * g + d.x;
    if (std::memcmp(tuval.pikseller.data() + bas, kare.data() + bas, d.genislik * sizeof(uint32_t)) != 0) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {

// Tek JPEG, iş parçacığının yeniden kullanılan çıktı belleğine; bir sonraki kodlamaya dek geçerli.
// Başarısızsa boş.
std::span<const uint8_t> jpeg_bellege_kodla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h,
                                            int kalite) {
  if (w == 0 || h == 0 || pikseller.size() < std::size_t{w} * h) return {};
  auto& b = jpeg_baglamlari();
  if (!b.kodlayici) b.kodlayici = tjInitCompress();
  if (!b.kodlayici) return {};
  // From quality 90 up, colour is kept at full resolution (4:4:4); below that it is halved in both
  // directions (4:2:0). The buffer bound in the next step depends on this choice, so it has to be
  // made first.
  const int ornekleme = kalite >= 90 ? TJSAMP_444 : TJSAMP_420;
  const unsigned long sinir = tjBufSize(static_cast<int>(w), static_cast<int>(h), ornekleme);
  // TJFLAG_NOREALLOC forbids the library from growing the output, so the buffer must already hold
  // the worst case for this size and sampling. It is never shrunk, and later tiles on the thread
  // reuse it.
  if (b.cikti.size() < sinir) b.cikti.resize(sinir);
  unsigned char* cikti = b.cikti.data();
  unsigned long boy = 0;
  const int r = tjCompress2(b.kodlayici, reinterpret_cast<const unsigned char*>(pikseller.data()),
                            static_cast<int>(w), static_cast<int>(w * 4), static_cast<int>(h), TJPF_BGRX,
                            &cikti, &boy, ornekleme, kalite, TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
  if (r != 0) return {};
  return {cikti, static_cast<std::size_t>(boy)};
}

}  // namespace

// Returns a copy the caller owns; the span from jpeg_bellege_kodla points into the thread's buffer
// and is overwritten by the next encoding.
std::vector<uint8_t> jpeg_kodla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, int kalite) {
  const auto j = jpeg_bellege_kodla(pikseller, w, h, kalite);
  return std::vector<uint8_t>(j.begin(), j.end());
}

std::size_t jpeg_boyu(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, int kalite) {
  return jpeg_bellege_kodla(pikseller, w, h, kalite).size();
}

namespace {

// Şeridin başlığını okur; boyut sınırlarını denetler. `piksel_hakki` aşılırsa ayrı hata.
Sonuc<std::pair<int, int>> serit_basligi(std::span<const uint8_t> baytlar, tjhandle h) {
  if (baytlar.empty()) return Hata("JPEG başlığı yok");
  int w = 0, y = 0, ornekleme = 0, renk = 0;
  // Only the header is parsed, so the size is known and can be limited before memory for the
  // pixels is allocated.
  if (tjDecompressHeader3(h, baytlar.data(), static_cast<unsigned long>(baytlar.size()), &w, &y,
                          &ornekleme, &renk) != 0) {
    return Hata(fmt::format("JPEG çözülemedi: {}", tjGetErrorStr2(h)));
  }
  if (w <= 0 || y <= 0) return Hata("JPEG başlığı yok");
  if (static_cast<uint32_t>(w) > serit_en_buyuk_genislik || static_cast<uint32_t>(y) > serit_en_buyuk_yukseklik) {
    return Hata(fmt::format("JPEG çözülemedi: görüntü {}×{}, sınır {}×{}", w, y, serit_en_buyuk_genislik,
                            serit_en_buyuk_yukseklik));
  }
  return std::pair{w, y};
}

Bos serit_gov_coz(std::span<const uint8_t> baytlar, tjhandle h, int w, int y, CozulmusSerit& cikti) {
  cikti.genislik = static_cast<uint16_t>(w);
  cikti.yukseklik = static_cast<uint16_t>(y);
  const std::size_t n = std::size_t(w) * std::size_t(y);
  // The width and height come from serit_basligi, which has already limited them. The library
  // writes rows of w × 4 bytes straight into this vector, so it must have its full size before the
  // call.
  cikti.pikseller.resize(n);
  if (tjDecompress2(h, baytlar.data(), static_cast<unsigned long>(baytlar.size()),
                    reinterpret_cast<unsigned char*>(cikti.pikseller.data()), w, w * 4, y, TJPF_BGRX, 0) != 0) {
    return Hata(fmt::format("JPEG çözülemedi: {}", tjGetErrorStr2(h)));
  }
  if (cikti.pikseller.size() != n) return Hata("JPEG boyutu tutmuyor");
  // The fourth byte of the library's BGRX output carries no meaning. Clearing it gives the
  // 0x00RRGGBB form that the other tile kinds also write to the canvas.
  for (uint32_t& p : cikti.pikseller) p &= renk_maskesi;
  return {};
}

// Returns this thread's decoder, creating it on first use, or null if it could not be created;
// callers check for that.
tjhandle jpeg_cozucu() {
  auto& b = jpeg_baglamlari();
  if (!b.cozucu) b.cozucu = tjInitDecompress();
  return b.cozucu;
}

}  // namespace

Sonuc<CozulmusSerit> jpeg_serit_coz(std::span<const uint8_t> baytlar) {
  tjhandle h = jpeg_cozucu();
  if (!h) return Hata("JPEG çözülemedi: çözücü kurulamadı");
  auto baslik = serit_basligi(baytlar, h);
  if (!baslik) return baslik.hata();
  CozulmusSerit s;
  if (auto r = serit_gov_coz(baytlar, h, baslik->first, baslik->second, s); !r) return r.hata();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Uygulayıcı

Bos karo_guncellemesini_uygula(Tuval& tuval, const KaroGuncelleme& g) {
  if (g.genislik < 1 || g.genislik > en_buyuk_ekran_genisligi || g.yukseklik < 1 ||
      g.yukseklik > en_buyuk_ekran_yuksekligi) {
    return Hata(fmt::format("geçersiz ekran boyutu {}×{}", g.genislik, g.yukseklik));
  }
  // Kötü niyetli bir güncelleme küçük bir kayıtla çok sayıda tam ekran kopya isteyebilir: kopya sayısı
  // ızgara hücreleriyle, taşınan toplam alan ızgaranın iki katıyla sınırlı. Geçerli bir güncellemenin
  // kopyaları bir karedeki kaydırmalardır (şerit başına en çok bir kopya), bu sınırların çok altında.
  const uint64_t hucre = karo_sayisi(g.genislik, g.yukseklik);
  if (g.kopyalar.size() > hucre) return Hata("çok fazla kopya");
  uint64_t alan = 0;
  for (const Kopya& k : g.kopyalar) {
    // Sizes are clamped to the screen before multiplying, so an absurd size counts as one screen
    // at most and cannot overflow the sum. Such a copy is still refused later by kopya_uygula.
    alan += uint64_t{std::min(k.genislik, g.genislik)} * std::min(k.yukseklik, g.yukseklik);
  }
  // At 1920 × 1080 the grid has 30 × 17 = 510 cells, so the limit is 2 × 510 × 4096 = 4177920
  // pixels. Two full-screen copies (4147200) fit, a third does not.
  if (alan > 2 * hucre * karo_piksel_sayisi) return Hata("çok fazla kopya");

  // The order is part of the format: copies read the resized previous picture one after another,
  // and tiles then overwrite the result. If a copy is refused, the canvas is already resized and
  // the earlier copies stay applied.
  tuvali_boyutla(tuval, g.genislik, g.yukseklik);
  for (const Kopya& k : g.kopyalar) {
    if (auto r = kopya_uygula(tuval, k); !r) return r;
  }
  return karolari_uygula(tuval, g);
}

namespace {

// Bir güncellemenin çözülmüş verisi: zstd bloğu, JPEG şeritleri ve her karonun blok içindeki yeri.
struct CozulmusVeri {
  std::vector<uint8_t> blok;
  std::vector<CozulmusSerit> seritler;
  std::vector<std::size_t> konumlar;  // karo başına, blok içinde (yalnız Palet ve Kayipsiz için anlamlı)
};

// Bu kadar pikselden büyük güncellemeler (tam ekran boyamalar, ilk resim) çözülüp yazılırken
// işçilere bölünür; yazılan harf gibi küçükler çağıranın iş parçacığında kalır (işçi uyandırmak
// onların kendi süresinden pahalı).
constexpr uint64_t paralel_uygulama_esigi = uint64_t{32} * karo_piksel_sayisi;
constexpr unsigned en_fazla_uygulama_iscisi = 8;

// The threshold is 32 × 4096 = 131072 pixels of tiles. A full 1920 × 1080 repaint is far above it
// and uses up to eight workers; an update of ten tiles runs on the calling thread.
unsigned uygulama_iscisi(uint64_t piksel) {
  if (piksel < paralel_uygulama_esigi) return 1;
  return std::min(mantiksal_islemci_sayisi(), en_fazla_uygulama_iscisi);
}

// Bir karonun yazma geçişini geçemeyeceği durum (veriye bakarak): palet dışı indeks, olmayan şerit,
// şeridin dışındaki hücre. Hata yoksa boş.
std::optional<std::string_view> karo_yazilamaz(const Karo& k, const KaroDikdortgeni& d, const CozulmusVeri& v,
                                               std::size_t konum) {
  if (const auto* p = k.icerik.al<Palet>()) {
    // Renk sayısı 2'nin bit kuvvetiyse her indeks geçerlidir.
    if (p->renk_sayisi == (1u << p->bit)) return std::nullopt;
    const uint8_t* ind = v.blok.data() + konum + 3 * std::size_t{p->renk_sayisi};
    const std::size_t n = std::size_t{d.genislik} * d.yukseklik;
    const uint32_t bit = p->bit;
    const uint32_t maske = (1u << bit) - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t bit_konumu = i * bit;
      // Indices are packed from the high bits down. For 2-bit index number 5 the bit position is
      // 10, so it sits in byte 1 and is shifted right by 8 - 2 - 2 = 4. This must mirror the
      // packing in karo_sinifla and the reading in karoyu_yaz.
      const uint32_t deger = (ind[bit_konumu / 8] >> (8 - bit - bit_konumu % 8)) & maske;
      if (deger >= p->renk_sayisi) return std::string_view("palet dışı indeks");
    }
  } else if (const auto* j = k.icerik.al<Jpeg>()) {
    if (j->serit >= v.seritler.size()) return std::string_view("JPEG şeridi yok");
    const CozulmusSerit& s = v.seritler[j->serit];
    // Cell 3 starts at column 192 of its strip. The strip has to cover only the visible part of
    // the tile, not the padding, so a narrow edge tile needs 192 plus its own width.
    const uint64_t x0 = uint64_t{j->hucre} * karo_kenari;
    if (s.yukseklik < d.yukseklik || s.genislik < x0 + d.genislik) return std::string_view("JPEG hücresi şeridin dışında");
  }
  return std::nullopt;
}

// Denetimden geçmiş bir karoyu `tampon`da kurar ve tuvale yazar.
void karoyu_yaz(Tuval& tuval, const Karo& k, const KaroDikdortgeni& d, const CozulmusVeri& v, std::size_t konum,
                std::array<uint32_t, karo_piksel_sayisi>& tampon) {
  // Assumes the checks of karolari_uygula and karo_yazilamaz have passed, and repeats none of
  // them: strip numbers, palette indices and block offsets are used directly. The tile is built
  // tightly packed in the buffer, then copied row by row into the canvas.
  const uint32_t w = d.genislik, h = d.yukseklik;
  const std::size_t n = std::size_t{w} * h;
  const std::size_t tg = tuval.genislik;
  if (const auto* duz = k.icerik.al<Duz>()) {
    std::fill_n(tampon.data(), n, duz->renk & renk_maskesi);
  } else if (const auto* p = k.icerik.al<Palet>()) {
    std::array<uint32_t, 256> renkler{};
    const uint8_t* b = v.blok.data() + konum;
    for (uint32_t i = 0; i < p->renk_sayisi; ++i) {
      renkler[i] = b[3 * i] | (uint32_t{b[3 * i + 1]} << 8) | (uint32_t{b[3 * i + 2]} << 16);
    }
    const uint8_t* ind = b + 3 * std::size_t{p->renk_sayisi};
    const uint32_t bit = p->bit;
    const uint32_t maske = (1u << bit) - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t bit_konumu = i * bit;
      tampon[i] = renkler[(ind[bit_konumu / 8] >> (8 - bit - bit_konumu % 8)) & maske];
    }
  } else if (k.icerik.tur_mu<Kayipsiz>()) {
    const uint8_t* b = v.blok.data() + konum;
    // The three channels are combined with OR, so the buffer must start at zero; it still holds
    // the previous tile's pixels.
    std::fill_n(tampon.data(), n, 0u);
    for (int kanal = 0; kanal < 3; ++kanal) {
      const int kaydir = kanal * 8;
      const uint8_t* plan = b + kanal * n;
      for (uint32_t y = 0; y < h; ++y) {
        uint32_t* satir = tampon.data() + std::size_t{y} * w;
        const uint8_t* s = plan + std::size_t{y} * w;
        // Undoes kayipsiz_planlari. The first pixel of a row continues from the first pixel of the
        // row above, which already has this channel because rows are rebuilt from top to bottom.
        // The rest of the row is a running sum modulo 256.
        uint8_t onceki = y == 0 ? 0 : static_cast<uint8_t>(tampon[std::size_t{y - 1} * w] >> kaydir);
        for (uint32_t x = 0; x < w; ++x) {
          onceki = static_cast<uint8_t>(onceki + s[x]);
          satir[x] |= uint32_t{onceki} << kaydir;
        }
      }
    }
  } else if (const auto* j = k.icerik.al<Jpeg>()) {
    const CozulmusSerit& s = v.seritler[j->serit];
    const std::size_t x0 = std::size_t{j->hucre} * karo_kenari;
    for (uint32_t r = 0; r < h; ++r) {
      // Source rows advance by the strip's full width, destination rows by the tile's width, so
      // the padding of narrow edge tiles is left behind.
      std::memcpy(tampon.data() + std::size_t{r} * w, s.pikseller.data() + std::size_t{r} * s.genislik + x0,
                  w * sizeof(uint32_t));
    }
  }
  for (uint32_t r = 0; r < h; ++r) {
    std::memcpy(tuval.pikseller.data() + (d.y + r) * tg + d.x, tampon.data() + std::size_t{r} * w,
                w * sizeof(uint32_t));
  }
}

// Bir işin parçalara bölünmüş sonucu: her parça kendi yerine yazar, ilk hata (sırayla) sayılır.
std::optional<Hata> ilk_hata(std::vector<std::optional<Hata>>& hatalar) {
  for (auto& h : hatalar)
    if (h) return std::move(h);
  return std::nullopt;
}

}  // namespace

Bos karolari_uygula(Tuval& tuval, const KaroGuncelleme& g) {
  // Matching sizes are required because the tile positions below are computed from the update's
  // size but written with the canvas's row length.
  if (g.genislik != tuval.genislik || g.yukseklik != tuval.yukseklik ||
      tuval.pikseller.size() != std::size_t{tuval.genislik} * tuval.yukseklik) {
    return Hata("güncelleme tuvalle aynı boyutta değil");
  }
  const uint32_t sutunlar = karo_sutun_sayisi(g.genislik);
  const uint32_t satirlar = karo_satir_sayisi(g.yukseklik);
  const uint64_t hucre = uint64_t{sutunlar} * satirlar;
  // The limit is twice the grid, so a cell may occur more than once in a list; the later tile then
  // has to win, which the write pass takes care of.
  if (g.karolar.size() > 2 * hucre) return Hata("çok fazla karo");

  // Denetim geçişi: konumlar, palet başlıkları, beklenen yük boyu ve her karonun bloktaki yeri,
  // JPEG karo sayısı, güncellemenin piksel sayısı.
  CozulmusVeri v;
  v.konumlar.resize(g.karolar.size());
  uint64_t yuk_toplami = 0;
  uint64_t jpeg_karo = 0;
  uint64_t karo_pikseli = 0;
  for (std::size_t i = 0; i < g.karolar.size(); ++i) {
    const Karo& k = g.karolar[i];
    if (k.sutun >= sutunlar || k.satir >= satirlar) return Hata("karo ekran dışında");
    const KaroDikdortgeni d = karo_dikdortgeni(k.sutun, k.satir, g.genislik, g.yukseklik);
    const uint64_t piksel = uint64_t{d.genislik} * d.yukseklik;
    karo_pikseli += piksel;
    // A tile's payload begins where those of the earlier tiles end. If tile 0 is a full palette
    // tile with 2 colours, it takes 6 + 512 = 518 bytes, and a lossless tile 1 starts at 518 and
    // ends at 12806. Flat and JPEG tiles add nothing, so their offsets are not used.
    v.konumlar[i] = static_cast<std::size_t>(yuk_toplami);
    if (const auto* p = k.icerik.al<Palet>()) {
      const bool bit_gecerli = p->bit == 1 || p->bit == 2 || p->bit == 4 || p->bit == 8;
      // The width must also be able to number the colours, so 5 colours at 2 bits are refused.
      // karoyu_yaz relies on these limits for its 256-entry colour table and for indices that stay
      // within one byte.
      if (!bit_gecerli || p->renk_sayisi < 2 || p->renk_sayisi > 256 || p->renk_sayisi > (1u << p->bit)) {
        return Hata("geçersiz palet");
      }
      yuk_toplami += palet_yuk_boyu(p->renk_sayisi, p->bit, piksel);
    } else if (k.icerik.tur_mu<Kayipsiz>()) {
      yuk_toplami += 3 * piksel;
    } else if (k.icerik.tur_mu<Jpeg>()) {
      ++jpeg_karo;
    }
  }
  // Her JPEG karo bir hücre taşır: şerit sayısı JPEG karo sayısını, çözülen piksel sayısı da
  // JPEG karo başına bir hücreyi (4096 piksel) aşamaz. 70 ve 90 kalitesi ayrı şeritlerde olduğundan
  // sınır sabit bir sayı değil karo sayısıdır; 7680×4320'lik geçerli bir güncelleme her zaman sığar.
  if (g.seritler.size() > jpeg_karo) return Hata("çok fazla JPEG şeridi");

  // Şeritlerin başlıkları sırayla okunur (piksel hakkı sırayla harcanır). Başlığı geçmeyen ilk
  // şeritten öncekiler çözülür: onlardan birinin hatası başlık hatasından önce gelir.
  std::vector<std::pair<int, int>> boylar;
  // A header error is kept rather than returned at once, because an error in the zstd block or in
  // an earlier strip takes precedence over it.
  std::optional<Hata> baslik_hatasi;
  if (!g.seritler.empty()) {
    tjhandle h = jpeg_cozucu();
    if (!h) return Hata("JPEG çözülemedi: çözücü kurulamadı");
    // Three JPEG tiles allow 3 × 4096 = 12288 pixels, exactly one strip of 192 × 64. The budget is
    // checked from the headers alone, before the strips' pixel memory is allocated.
    uint64_t piksel_hakki = jpeg_karo * karo_piksel_sayisi;
    for (std::size_t i = 0; i < g.seritler.size() && !baslik_hatasi; ++i) {
      auto baslik = serit_basligi(g.seritler[i], h);
      if (!baslik) {
        baslik_hatasi = baslik.hata();
        break;
      }
      const uint64_t piksel = uint64_t(baslik->first) * uint64_t(baslik->second);
      if (piksel > piksel_hakki) {
        baslik_hatasi = Hata("JPEG şeritleri karolardan büyük");
        break;
      }
      piksel_hakki -= piksel;
      boylar.push_back(*baslik);
    }
  }

  // Çözme: zstd bloğu (bir iş) ve şeritler (şerit başına bir iş) birbirinden bağımsızdır; büyük bir
  // güncellemede işçilere dağılır. Hatalar yine sırayla sayılır: önce blok, sonra şeritler.
  const unsigned isci = uygulama_iscisi(karo_pikseli);
  const bool blok_var = yuk_toplami > 0;
  // If there is a zstd block it is job 0 and strip s is job s + 1; without one, strip s is job s.
  // The error slots use the same numbering, which gives ilk_hata its order.
  const std::size_t is_sayisi = (blok_var ? 1 : 0) + boylar.size();
  v.seritler.resize(boylar.size());
  std::vector<std::optional<Hata>> cozme_hatalari(is_sayisi);
  // The block gets exactly the size counted from the tiles. More data than that makes zstd fail,
  // and less is caught by comparing sizes, so the offsets in konumlar stay inside the block.
  if (blok_var) v.blok.resize(static_cast<std::size_t>(yuk_toplami));
  paralel_calistir(isci, is_sayisi, [&](std::size_t i) {
    if (blok_var && i == 0) {
      // Contexts are fetched inside the job because it may run on a worker thread. Each job writes
      // only to its own error slot and its own output, so no lock is needed.
      auto& b = zstd_baglamlari();
      if (!b.cozucu) b.cozucu = ZSTD_createDCtx();
      if (!b.cozucu) {
        cozme_hatalari[i] = Hata("zstd kurulamadı");
        return;
      }
      const std::size_t r = ZSTD_decompressDCtx(b.cozucu, v.blok.data(), v.blok.size(), g.kayipsiz.data(),
                                                g.kayipsiz.size());
      if (ZSTD_isError(r))
        cozme_hatalari[i] = Hata(ZSTD_getErrorName(r));
      else if (r != v.blok.size())
        cozme_hatalari[i] = Hata("kayıpsız veri eksik");
      return;
    }
    const std::size_t s = i - (blok_var ? 1 : 0);
    tjhandle h = jpeg_cozucu();
    if (!h) {
      cozme_hatalari[i] = Hata("JPEG çözülemedi: çözücü kurulamadı");
      return;
    }
    if (auto r = serit_gov_coz(g.seritler[s], h, boylar[s].first, boylar[s].second, v.seritler[s]); !r)
      cozme_hatalari[i] = r.hata();
  });
  if (auto h = ilk_hata(cozme_hatalari)) return std::move(*h);
  if (baslik_hatasi) return std::move(*baslik_hatasi);

  // Yazma geçişi. Önce her karonun yazılıp yazılamayacağına bakılır: yazılamayan ilk karodan
  // öncekiler yazılır, sonrakilere dokunulmaz. Aynı yer iki kez geçmiyorsa karolar birbirinden
  // bağımsızdır ve işçilere bölünür; geçiyorsa sonraki kazansın diye sırayla yazılır.
  const std::size_t n = g.karolar.size();
  // Up to four slices per worker even out tiles of different cost. With 8 workers and 500 tiles
  // there are 32 slices of 16 tiles (500 / 32 rounded up), and the last one holds the remaining 4.
  const std::size_t dilim_sayisi = isci <= 1 ? 1 : std::min<std::size_t>(std::size_t{isci} * 4, n);
  const std::size_t dilim = dilim_sayisi == 0 ? 0 : (n + dilim_sayisi - 1) / dilim_sayisi;
  auto karo_yeri = [&](std::size_t i) {
    const Karo& k = g.karolar[i];
    return karo_dikdortgeni(k.sutun, k.satir, g.genislik, g.yukseklik);
  };
  // The value n means that the slice has no unwritable tile. Each slice stops at its first one,
  // and slices follow list order, so the first slice with a hit gives the smallest index overall.
  std::vector<std::size_t> ilk_yazilamaz(dilim_sayisi, n);
  std::vector<std::string_view> yazilamaz_nedeni(dilim_sayisi);
  paralel_calistir(isci, dilim_sayisi, [&](std::size_t di) {
    for (std::size_t i = di * dilim; i < std::min(n, (di + 1) * dilim); ++i) {
      if (auto neden = karo_yazilamaz(g.karolar[i], karo_yeri(i), v, v.konumlar[i])) {
        ilk_yazilamaz[di] = i;
        yazilamaz_nedeni[di] = *neden;
        return;
      }
    }
  });
  std::size_t son = n;
  std::string_view neden;
  for (std::size_t di = 0; di < dilim_sayisi && son == n; ++di) {
    if (ilk_yazilamaz[di] < n) {
      son = ilk_yazilamaz[di];
      neden = yazilamaz_nedeni[di];
    }
  }

  bool tekrar_var = false;
  if (dilim_sayisi > 1) {
    std::vector<uint8_t> goruldu(static_cast<std::size_t>(hucre), 0);
    for (std::size_t i = 0; i < son && !tekrar_var; ++i) {
      const Karo& k = g.karolar[i];
      // Marks the cell and returns its earlier mark in one step; a nonzero result means the cell
      // was already in the list. Tiles from `son` on are not looked at, since they will not be
      // written.
      tekrar_var = std::exchange(goruldu[std::size_t{k.satir} * sutunlar + k.sutun], uint8_t{1}) != 0;
    }
  }
  // With a repeated cell the whole list becomes one slice on one worker, which keeps list order.
  // Otherwise no two tiles share a canvas pixel and the slices can write at the same time.
  const std::size_t yazma_dilimi = tekrar_var ? son : dilim;
  const std::size_t yazma_dilim_sayisi = yazma_dilimi == 0 ? 0 : (son + yazma_dilimi - 1) / yazma_dilimi;
  paralel_calistir(tekrar_var ? 1 : isci, yazma_dilim_sayisi, [&](std::size_t di) {
    // Each slice has its own buffer, so workers do not share it. It may stay uninitialised,
    // because karoyu_yaz fills the tile's pixels before copying them out.
    std::array<uint32_t, karo_piksel_sayisi> tampon;
    for (std::size_t i = di * yazma_dilimi; i < std::min(son, (di + 1) * yazma_dilimi); ++i) {
      karoyu_yaz(tuval, g.karolar[i], karo_yeri(i), v, v.konumlar[i], tampon);
    }
  });
  // The error is reported only after the earlier tiles have been written, so a false result can
  // still leave a changed canvas.
  if (son < n) return Hata(std::string(neden));
  return {};
}

// ---------------------------------------------------------------------------------------------
// Sınıflandırma

KaroSinifi karo_sinifla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h) {
  KaroSinifi s;
  karo_sinifla(pikseller, w, h, s);
  return s;
}

void karo_sinifla(std::span<const uint32_t> p, uint32_t w, uint32_t h, KaroSinifi& s) {
  // The tile must have at least one pixel, since p[0] is read, and at most 64 × 64, since the
  // index buffer holds one tile. Forms are tried from cheapest to dearest: flat, palette, then
  // lossless or JPEG.
  const std::size_t n = std::size_t{w} * h;
  // `s.veri` yalnız yükü olan türlerde (Palet, Kayipsiz) boyutlanıp baştan sona yazılır; önceki
  // karonun yükü önceden silinmez (yeniden büyütülürken her karoda bir de sıfırlanmasın).
  s.bit = 0;
  s.renk_sayisi = 0;
  s.tahmin = 0;
  const uint32_t ilk = p[0];
  if (esit_dizi_sonu(p.data(), 1, n, ilk) == n) {
    s.veri.clear();
    s.tur = KaroSinifi::Tur::Duz;
    s.renk = ilk & renk_maskesi;
    return;
  }

  // Palet geçişi: 1024 yuvalık açık adresli tablo, çarpımsal özet, doğrusal yoklama.
  constexpr uint32_t yuva_sayisi = 1024;
  std::array<uint32_t, yuva_sayisi> anahtar;
  // Sixteen bits are needed because the stored value reaches 256 for the last colour. Only this
  // array is cleared; a key is read only where its value is nonzero, so the keys may start
  // uninitialised.
  std::array<uint16_t, yuva_sayisi> deger;  // indeks + 1; 0 boş
  deger.fill(0);
  std::array<uint32_t, 256> renkler;
  std::array<uint8_t, karo_piksel_sayisi> indeks;
  uint32_t k = 0;
  bool tasti = false;
  uint32_t onceki = 0;
  uint8_t onceki_indeks = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const uint32_t c = p[j];
    if (j > 0 && c == onceki) {
      // Önceki pikselle aynı renk: arama yok. Dört piksel birden aynıysa dördü birden yazılır.
      indeks[j] = onceki_indeks;
      // Looks at the four pixels after j. At j = 10, if pixels 11 to 14 have the same colour,
      // their indices are written and j becomes 14, from where the next four are tried. The bound
      // j + 5 <= n keeps the check inside the tile.
      while (j + 5 <= n && esit_dizi_sonu(p.data(), j + 1, j + 5, c) == j + 5) {
        std::memset(indeks.data() + j + 1, onceki_indeks, 4);
        j += 4;
      }
      continue;
    }
    // The shift leaves the top 10 bits of the product, a slot from 0 to 1023. At most 256 of the
    // 1024 slots are ever filled, so the linear probing below always reaches a match or an empty
    // slot.
    uint32_t yuva = (c * 0x9E3779B1u) >> 22;
    for (;;) {
      if (deger[yuva] == 0) {
        // Exactly 256 colours still fit; the 257th ends the palette attempt, and the partly filled
        // indices are not used.
        if (k == 256) {
          tasti = true;
          break;
        }
        anahtar[yuva] = c;
        deger[yuva] = static_cast<uint16_t>(k + 1);
        renkler[k] = c;
        ++k;
        break;
      }
      if (anahtar[yuva] == c) break;
      yuva = (yuva + 1) & (yuva_sayisi - 1);
    }
    if (tasti) break;
    onceki = c;
    onceki_indeks = static_cast<uint8_t>(deger[yuva] - 1);
    indeks[j] = onceki_indeks;
  }

  if (!tasti) {
    // A flat tile has already returned, so k is at least 2 here, which is also the smallest
    // palette that karolari_uygula accepts.
    const uint8_t bit = palet_biti(k);
    s.tur = KaroSinifi::Tur::Palet;
    s.bit = bit;
    s.renk_sayisi = static_cast<uint16_t>(k);
    s.veri.resize(palet_yuk_boyu(k, bit, n));
    uint8_t* v = s.veri.data();
    for (uint32_t r = 0; r < k; ++r) {
      v[3 * r] = static_cast<uint8_t>(renkler[r]);
      v[3 * r + 1] = static_cast<uint8_t>(renkler[r] >> 8);
      v[3 * r + 2] = static_cast<uint8_t>(renkler[r] >> 16);
    }
    uint8_t* o = v + 3 * std::size_t{k};
    if (bit == 8) {
      std::memcpy(o, indeks.data(), n);
    } else {
      const std::size_t bayt = (n * bit + 7) / 8;
      std::memset(o, 0, bayt);
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t b = j * bit;
        // ORing requires the bytes cleared above. At 4 bits, index 0 goes to the high half of byte
        // 0 and index 1 to the low half, the order in which karoyu_yaz reads them.
        o[b / 8] |= static_cast<uint8_t>(indeks[j] << (8 - bit - b % 8));
      }
    }
    return;
  }

  // Kayıpsız: üç plan; zstd boyu eşiği aşarsa JPEG denenir. Planlar iş parçacığının ara belleğinde
  // kurulur (çoğu JPEG'e giden video karolarında yük belleği her karoda yeniden büyütülüp
  // sıfırlanmaz); karo kayıpsız kalırsa yük olur.
  thread_local std::vector<uint8_t> planlar, bellek;
  planlar.resize(3 * n);
  kayipsiz_planlari(p, w, h, planlar.data());
  const std::size_t zstd_boy = zstd_tahmini(planlar.data(), planlar.size(), bellek);
  std::size_t jpeg_boy = 0;
  // The size is passed as a function, so the JPEG is encoded only if the decision asks for it.
  // jpeg_boy stays 0 when it was not asked for or the encoding failed, and the tile then remains
  // lossless.
  if (jpeg_secilsin_mi(zstd_boy, [&] {
        jpeg_boy = jpeg_boyu(p, w, h, jpeg_degisim_kalitesi);
        return jpeg_boy;
      }) &&
      jpeg_boy > 0) {
    s.tur = KaroSinifi::Tur::Jpeg;
    s.tahmin = jpeg_boy;
    s.veri.clear();
    return;
  }
  s.tur = KaroSinifi::Tur::Kayipsiz;
  // Swapping hands over the planes without a copy, and the old payload's memory serves as the
  // plane buffer of the next tile.
  s.veri.swap(planlar);
}

// Replaces an 8-bit palette tile, one with 17 to 256 colours, by its lossless form if that
// compresses smaller. Narrower palettes and other kinds are left alone, and a tie keeps the
// palette.
void en_kucuk_kayipsizi_sec(std::span<const uint32_t> p, uint32_t w, uint32_t h, KaroSinifi& s) {
  if (s.tur != KaroSinifi::Tur::Palet || s.bit != 8) return;
  thread_local std::vector<uint8_t> planlar, bellek;
  planlar.resize(3 * std::size_t{w} * h);
  kayipsiz_planlari(p, w, h, planlar.data());
  const std::size_t kayipsiz = zstd_tahmini(planlar.data(), planlar.size(), bellek);
  // zstd'nin tek seferlik çıktısı sınırını (ZSTD_compressBound) aşmaz: planların boyu paletin
  // sınırına ulaştıysa palet sıkıştırılmadan da küçüktür (ya da eşittir), karar aynı kalır.
  if (kayipsiz >= ZSTD_compressBound(s.veri.size())) return;
  if (kayipsiz >= zstd_tahmini(s.veri.data(), s.veri.size(), bellek)) return;
  s.tur = KaroSinifi::Tur::Kayipsiz;
  // These fields describe a palette only, so they return to the zeros that karo_sinifla leaves on
  // a lossless tile.
  s.bit = 0;
  s.renk_sayisi = 0;
  s.veri.swap(planlar);
}

// ---------------------------------------------------------------------------------------------
// Kodlayıcı

struct KaroKodlayici::ZstdAkisi {
  ZSTD_CCtx* baglam = nullptr;
  ~ZstdAkisi() {
    // Bağlam bu iş parçacığının havuzuna döner; bir sonraki güncelleme yeniden kurmakla uğraşmaz.
    if (baglam) zstd_baglamlari().akis_havuzu.push_back(baglam);
  }
};

Sonuc<KaroKodlayici> karo_kodlayici_kur(uint32_t genislik, uint32_t yukseklik, std::vector<Kopya> kopyalar) {
  auto akis = std::make_unique<KaroKodlayici::ZstdAkisi>();
  auto& havuz = zstd_baglamlari().akis_havuzu;
  if (!havuz.empty()) {
    akis->baglam = havuz.back();
    havuz.pop_back();
    // Resetting only the session drops an unfinished frame but keeps the parameters, so a pooled
    // context still has level 1 and the setting is made just for new ones. A context that cannot
    // be reset is freed and replaced below.
    if (ZSTD_isError(ZSTD_CCtx_reset(akis->baglam, ZSTD_reset_session_only))) {
      ZSTD_freeCCtx(akis->baglam);
      akis->baglam = nullptr;
    }
  }
  if (!akis->baglam) {
    akis->baglam = ZSTD_createCCtx();
    if (!akis->baglam) return Hata("zstd kurulamadı");
    if (ZSTD_isError(ZSTD_CCtx_setParameter(akis->baglam, ZSTD_c_compressionLevel, 1))) {
      ZSTD_freeCCtx(akis->baglam);
      akis->baglam = nullptr;
      return Hata("zstd kurulamadı");
    }
  }
  return KaroKodlayici(std::move(akis), genislik, yukseklik, std::move(kopyalar));
}

KaroKodlayici::KaroKodlayici(std::unique_ptr<ZstdAkisi> akis, uint32_t genislik, uint32_t yukseklik,
                             std::vector<Kopya> kopyalar)
    : akis_(std::move(akis)), kopyalar_(std::move(kopyalar)), genislik_(genislik), yukseklik_(yukseklik) {}
// The moves are defaulted here rather than in the class because ZstdAkisi is a complete type only
// in this source.
KaroKodlayici::KaroKodlayici(KaroKodlayici&&) noexcept = default;
KaroKodlayici& KaroKodlayici::operator=(KaroKodlayici&&) noexcept = default;

namespace {

// JPEG hücrelerinin bellekleri: kodlayıcı güncelleme başına kurulur, belleği ise iş parçacığının
// havuzundan gelir ve oraya döner (her güncellemede yeniden ayrılıp büyürken kopyalanmaz). İlk
// resim gibi ekranın büyük bir kısmına büyümüş bellek havuzda tutulmaz.
constexpr std::size_t hucre_havuzu_siniri = 4;
constexpr std::size_t havuzdaki_en_buyuk_bellek = std::size_t{512} * karo_piksel_sayisi;  // 8 MB

std::vector<HucreBellegi>& hucre_havuzu() {
  thread_local std::vector<HucreBellegi> h;
  return h;
}

void havuzdan_al(HucreBellegi& b) {
  auto& h = hucre_havuzu();
  // jpeg_ekle calls this for each tile, so a buffer that already has memory, and perhaps cells,
  // must not be replaced. With an empty pool the buffer simply grows on its own.
  if (b.capacity() > 0 || h.empty()) return;
  b = std::move(h.back());
  h.pop_back();
}

void havuza_birak(HucreBellegi& b) {
  auto& h = hucre_havuzu();
  if (b.capacity() == 0 || b.capacity() > havuzdaki_en_buyuk_bellek || h.size() >= hucre_havuzu_siniri) return;
  // Buffers must enter the pool empty, because jpeg_ekle appends at the current size and would
  // otherwise count old cells.
  b.clear();
  h.push_back(std::move(b));
}

}  // namespace

KaroKodlayici::~KaroKodlayici() {
  havuza_birak(hucre70_);
  havuza_birak(hucre90_);
}

namespace {

// Akışa yazar (ya da boşaltır/bitirir); çıktı `cikti`ya eklenir. Hata olursa false.
bool zstd_yaz(ZSTD_CCtx* c, std::span<const uint8_t> girdi, ZSTD_EndDirective yon, std::vector<uint8_t>& cikti) {
  thread_local std::vector<uint8_t> parca(ZSTD_CStreamOutSize());
  ZSTD_inBuffer g{girdi.data(), girdi.size(), 0};
  for (;;) {
    ZSTD_outBuffer o{parca.data(), parca.size(), 0};
    // The return value is the amount still waiting to be written out. One call may fill the output
    // piece before it is done, so the loop repeats until nothing is left and the input is fully
    // consumed. With ZSTD_e_end and empty input this writes the end of the frame.
    const std::size_t kalan = ZSTD_compressStream2(c, &o, &g, yon);
    cikti.insert(cikti.end(), parca.data(), parca.data() + o.pos);
    if (ZSTD_isError(kalan)) return false;
    if (kalan == 0 && g.pos == g.size) return true;
  }
}

}  // namespace

void KaroKodlayici::duz_ekle(uint16_t sutun, uint16_t satir, uint32_t renk) {
  karolar_.push_back(Karo{sutun, satir, Duz{renk}});
}

void KaroKodlayici::veri_ekle(uint16_t sutun, uint16_t satir, const KaroIcerigi& icerik, std::span<const uint8_t> yuk) {
  // The tile and its payload are appended in the same call, which keeps the block in tile order;
  // karolari_uygula finds payloads by that order alone. Flushing closes a block but not the frame,
  // so later tiles can still refer to earlier data.
  karolar_.push_back(Karo{sutun, satir, icerik});
  veri_var_ = true;
  if (akis_ && akis_->baglam) {
    // Yazma ve boşaltma hataları yok sayılır; eksik blok uygulayıcıda reddedilir.
    (void)zstd_yaz(akis_->baglam, yuk, ZSTD_e_flush, zstd_cikti_);
  }
}

void KaroKodlayici::jpeg_ekle(uint16_t sutun, uint16_t satir, std::span<const uint32_t> p, uint32_t w,
                              uint32_t h, int kalite, uint64_t tahmin) {
  // Cells are gathered separately by quality, because a strip is a single JPEG with a single
  // quality.
  auto& hucreler = kalite >= jpeg_tazeleme_kalitesi ? hucre90_ : hucre70_;
  auto& indeksler = kalite >= jpeg_tazeleme_kalitesi ? indeks90_ : indeks70_;
  havuzdan_al(hucreler);
  const std::size_t bas = hucreler.size();
  hucreler.resize(bas + karo_piksel_sayisi);  // sıfırlanmaz: hücrenin her pikseli aşağıda yazılır
  uint32_t* hucre = hucreler.data() + bas;
  for (uint32_t y = 0; y < karo_kenari; ++y) {
    // Narrow edge tiles are filled up to 64 × 64 by repeating their last column and row: with w =
    // 36, columns 36 to 63 repeat column 35. A hard edge would cost bytes and spoil nearby pixels;
    // the applier does not copy the padding.
    const uint32_t* kaynak = p.data() + std::size_t{std::min(y, h - 1)} * w;
    uint32_t* hedef = hucre + y * karo_kenari;
    std::memcpy(hedef, kaynak, w * sizeof(uint32_t));
    std::fill(hedef + w, hedef + karo_kenari, kaynak[w - 1]);
  }
  // Remembers where the tile will be in the list. Its strip and cell are not known yet;
  // seritleri_kur fills them in through this index, so the list must not be reordered before
  // bitir.
  indeksler.push_back(static_cast<uint32_t>(karolar_.size()));
  karolar_.push_back(Karo{sutun, satir, Jpeg{0, 0}});
  tahmin_toplami_ += tahmin;
}

void KaroKodlayici::seritleri_kur(HucreBellegi& hucreler, std::vector<uint32_t>& indeksler, int kalite) {
  thread_local HucreBellegi resim;  // her şeritte bütünüyle yazılır
  for (std::size_t bas = 0; bas < indeksler.size(); bas += seritteki_en_fazla_hucre) {
    const std::size_t n = std::min<std::size_t>(seritteki_en_fazla_hucre, indeksler.size() - bas);
    // Numbering continues from the strips already there, so the second call from bitir gets
    // numbers after those of the first.
    const uint16_t s = static_cast<uint16_t>(seritler_.size());
    const std::size_t genislik = n * karo_kenari;
    resim.resize(genislik * karo_kenari);
    for (uint32_t y = 0; y < karo_kenari; ++y) {
      for (std::size_t i = 0; i < n; ++i) {
        // Cells are stored one after another, but in a strip their rows lie side by side. With 3
        // cells the strip is 192 wide, and row 2 of cell 1 goes to 2 × 192 + 64 = 448.
        std::memcpy(resim.data() + y * genislik + i * karo_kenari,
                    hucreler.data() + (bas + i) * karo_piksel_sayisi + y * karo_kenari,
                    karo_kenari * sizeof(uint32_t));
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      karolar_[indeksler[bas + i]].icerik = Jpeg{s, static_cast<uint16_t>(i)};
    }
    seritler_.push_back(jpeg_kodla(resim, static_cast<uint32_t>(genislik), karo_kenari, kalite));
  }
}

KaroGuncelleme KaroKodlayici::bitir() {
  KaroGuncelleme g;
  g.genislik = genislik_;
  g.yukseklik = yukseklik_;
  if (akis_ && akis_->baglam) {
    // The frame has to be ended before the output is handed over. If that fails the block is left
    // empty, and an update with payload tiles is then refused by the applier.
    if (!zstd_yaz(akis_->baglam, {}, ZSTD_e_end, zstd_cikti_)) zstd_cikti_.clear();
  } else {
    zstd_cikti_.clear();
  }
  // Strips are built before karolar_ is moved out, because this step writes strip and cell numbers
  // into the tiles.
  seritleri_kur(hucre70_, indeks70_, jpeg_degisim_kalitesi);
  seritleri_kur(hucre90_, indeks90_, jpeg_tazeleme_kalitesi);
  // Even an empty frame has a few bytes of header and end. Without payload tiles the applier does
  // not read the block, so these are dropped.
  if (!veri_var_) zstd_cikti_.clear();
  g.kopyalar = std::move(kopyalar_);
  g.karolar = std::move(karolar_);
  g.kayipsiz = std::move(zstd_cikti_);
  g.seritler = std::move(seritler_);
  // Returns the zstd context to the pool at once rather than at destruction. After this, veri_ekle
  // would still record a tile but compress no payload, so a new update needs a new encoder.
  akis_.reset();
  kopyalar_.clear();
  karolar_.clear();
  zstd_cikti_.clear();
  seritler_.clear();
  hucre70_.clear();
  hucre90_.clear();
  indeks70_.clear();
  indeks90_.clear();
  tahmin_toplami_ = 0;
  veri_var_ = false;
  return g;
}

}  // namespace kestrova

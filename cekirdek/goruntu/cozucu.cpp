/*
 * Decodes H.264 access units with a libavcodec loaded at run time and keeps the last picture as
 * pixels. Each unit is checked, sent to the decoder and drained; the resulting planes are compared
 * with stored copies, so only cells that changed are converted again. All decoders in the process
 * share one library load, which can be deferred and is otherwise awaited by the first unit that
 * needs it. A decoder's picture and plane copies must always describe the same frame, because the
 * next comparison relies on them.
 */
#include "cekirdek/goruntu/cozucu.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include <fmt/format.h>

#include "cekirdek/goruntu/cozucu_platform.hpp"
#include "cekirdek/goruntu/h264_denetimi.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {

namespace {

std::string cozucu_hatasi(const platform::AvCozucuIslevleri& f, int kod) {
  char metin[AV_ERROR_MAX_STRING_SIZE] = {};
  f.av_strerror(kod, metin, sizeof metin);
  return fmt::format("{} ({})", metin, kod);
}

// Kitaplık süreçte bir kez, ilk çözücü kurulurken ayrı bir iş parçacığında yüklenir (onlarca
// bağımlılığıyla ≈ 25 ms): oturum bu arada beklemez; ilk erişim birimi gelince yükleme çoğunlukla
// bitmiştir.
std::shared_future<const platform::AvCozucuIslevleri*> kitaplik_yuklemesi() {
  // The static is initialised on the first call, which starts the load; later and concurrent
  // callers get the same future.
  static const std::shared_future<const platform::AvCozucuIslevleri*> y =
      std::async(std::launch::async, platform::av_cozucu_islevleri).share();
  return y;
}

std::atomic<bool> yukleme_ertelendi{false};
// Once set, this is never cleared.
std::atomic<bool> resim_geliyor{false};

}  // namespace

void cozucu_yuklemesini_ertele() { yukleme_ertelendi = true; }

void cozucu_yuklemesini_baslat() {
  // The exchange lets just one caller take the flag and start the load. If nothing was deferred,
  // this does nothing.
  if (yukleme_ertelendi.exchange(false)) (void)kitaplik_yuklemesi();
}

// Her parçada çağrılır: bayrak kurulduktan sonra yalnız bir okuma.
void resim_parcasi_geldi() {
  if (!resim_geliyor.load(std::memory_order_relaxed)) resim_geliyor = true;
}

void cozucu_bostaysa_yukle() {
  // With pictures already arriving, the load is left to the first access unit, which starts it in
  // `cozucuyu_ac`.
  if (!resim_geliyor) cozucu_yuklemesini_baslat();
}

struct H264Cozucu::Ic {
  std::shared_future<const platform::AvCozucuIslevleri*> yukleme;
  // Null until the library is ready. It is set before anything is allocated through it, so a null
  // here means the destructor has nothing to free.
  const platform::AvCozucuIslevleri* f = nullptr;
  AVCodecContext* baglam = nullptr;
  AVPacket* paket = nullptr;
  // Son verilen resim (düzlemleri bir sonraki çözüme dek geçerli) ve çözücüden alınan.
  AVFrame* resim_av = nullptr;
  AVFrame* alinan = nullptr;
  // Son çözülen resim (gösterilen boyda) ve onun YUV düzlemleri: sonraki resimde yalnız düzlemleri
  // değişen hücreler yeniden çevrilir.
  CozulmusKare resim;
  std::vector<std::uint8_t> y, u, v;
  // False until a first picture has filled `resim` and the three plane copies; cell comparison is
  // only valid after that.
  bool gecerli = false;
  ~Ic() {
    if (!f) return;
    // The free functions accept pointers that are still null, so a decoder whose opening failed
    // halfway is cleaned up here too.
    f->av_frame_free(&alinan);
    f->av_frame_free(&resim_av);
    f->av_packet_free(&paket);
    f->avcodec_free_context(&baglam);
  }
};

H264Cozucu::H264Cozucu() : ic_(std::make_unique<Ic>()) {}
// Defined after `Ic`, because `unique_ptr` needs the complete type to delete it.
H264Cozucu::~H264Cozucu() = default;
H264Cozucu::H264Cozucu(H264Cozucu&&) noexcept = default;
H264Cozucu& H264Cozucu::operator=(H264Cozucu&&) noexcept = default;

namespace {

// libavcodec'in H.264 çözücüsü, gecikmesiz: her erişim biriminin resmi aynı çağrıda çıkar (yeniden
// sıralama beklenmez, kare iş parçacıkları yok). Bozuk resimler gizlenip gösterilmez, hata olarak
// döner; kurtarma noktasından (IDR) önceki resimler hiç çıkmaz. Kitaplığın yüklenmesini bekler.
Bos cozucuyu_ac(H264Cozucu::Ic& s) {
  // Cheap to call for each unit: an open context returns at once. After a failure `baglam` stays
  // null, so the next call tries again and reuses the packet and frames already allocated.
  if (s.baglam) return {};
  // The future is still invalid when loading was deferred at creation; this call then starts the
  // load itself.
  if (!s.yukleme.valid()) s.yukleme = kitaplik_yuklemesi();
  const platform::AvCozucuIslevleri* f = s.yukleme.get();
  if (!f) return Hata("H.264 çözücüsü oluşturulamadı: libavcodec yüklenemedi");
  const AVCodec* kodek = f->avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!kodek) return Hata("H.264 çözücüsü oluşturulamadı: libavcodec'te H.264 çözücüsü yok");
  s.f = f;
  f->av_log_set_level(AV_LOG_QUIET);
  if (!s.paket) s.paket = f->av_packet_alloc();
  if (!s.resim_av) s.resim_av = f->av_frame_alloc();
  if (!s.alinan) s.alinan = f->av_frame_alloc();
  AVCodecContext* b = f->avcodec_alloc_context3(kodek);
  if (!b || !s.paket || !s.resim_av || !s.alinan) {
    f->avcodec_free_context(&b);
    return Hata("H.264 çözücüsü oluşturulamadı: bellek yok");
  }
  b->thread_count = 1;
  b->flags |= AV_CODEC_FLAG_LOW_DELAY;
  b->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  b->err_recognition |= AV_EF_EXPLODE;
  // Makes the library refuse oversized pictures itself. It limits only the area, so a narrow but
  // very tall picture can pass; `coz` therefore checks each side as well.
  b->max_pixels = std::int64_t{kCozucuEnBuyukGenislik} * kCozucuEnBuyukYukseklik;
  if (const int r = f->avcodec_open2(b, kodek, nullptr); r < 0) {
    f->avcodec_free_context(&b);
    return Hata(fmt::format("H.264 çözücüsü kurulamadı: {}", cozucu_hatasi(*f, r)));
  }
  // Stored only after a successful open, so a non-null `baglam` is always usable.
  s.baglam = b;
  return {};
}

}  // namespace

// Kitaplık yüklüyse çözücü hemen açılır (hatası burada döner); süreçteki ilk çözücüde açılış, yükleme
// beklenmesin diye ilk erişim birimine kalır. Yükleme ertelenmişse çözücü yüklemeyi başlatmaz: ilk
// erişim birimi (ya da ertelemeyi kaldıran) başlatır.
Sonuc<std::unique_ptr<H264Cozucu>> cozucu_kur() {
  auto c = std::make_unique<H264Cozucu>();
  H264Cozucu::Ic& s = *c->ic_;
  if (yukleme_ertelendi) return c;
  s.yukleme = kitaplik_yuklemesi();
  // A zero wait only polls, so creation never blocks on the load.
  if (s.yukleme.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    if (auto r = cozucuyu_ac(s); !r) return std::move(r).hata();
  }
  return c;
}

namespace {

// Çözücünün verdiği düzlemler.
struct Duzlemler {
  // Borrowed from the decoder's `resim_av`: valid only until the next unit is decoded. The strides
  // may be larger than the visible width.
  const std::uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
  std::size_t y_adim = 0, uv_adim = 0;
  std::uint32_t genislik = 0, yukseklik = 0;
};

// Has three outcomes: an error, success without a picture, or the planes of the last picture
// produced.
Sonuc<std::optional<Duzlemler>> coz(H264Cozucu::Ic& c, std::span<const std::uint8_t> baytlar) {
  if (baytlar.empty()) return std::optional<Duzlemler>();
  // Checked before the decoder is opened, so a refused unit never reaches the library.
  const auto ozet = h264_denetle(baytlar);
  if (!ozet) return ozet.hata();
  if (auto a = cozucuyu_ac(c); !a) return std::move(a).hata();
  const platform::AvCozucuIslevleri& f = *c.f;
  // Paketin verisi kitaplığa ait değildir: gönderirken dolgulu bir kopyası alınır.
  c.paket->data = const_cast<std::uint8_t*>(baytlar.data());
  c.paket->size = static_cast<int>(baytlar.size());
  const int g = f.avcodec_send_packet(c.baglam, c.paket);
  // The bytes belong to the caller, so the reused packet must not keep pointing at them after the
  // send.
  c.paket->data = nullptr;
  c.paket->size = 0;
  // Dilimsiz bir birim (yalnız parametre kümeleri) resim vermez; kitaplık bunu "resim yok" hatasıyla
  // bildirir, kümeler yine de saklanmıştır.
  if (!ozet->dilim_var) return std::optional<Duzlemler>();
  if (g < 0) return Hata(fmt::format("H.264 çözülemedi: {}", cozucu_hatasi(f, g)));
  // Bir erişim birimi en çok bir resim verir; yine de çıkanların hepsi alınır, sonuncusu kalır.
  bool var = false, bozuk = false;
  int r;
  while ((r = f.avcodec_receive_frame(c.baglam, c.alinan)) == 0) {
    // Overwritten on each round, so it describes the last picture, the one that is kept.
    bozuk = (c.alinan->flags & AV_FRAME_FLAG_CORRUPT) != 0 || c.alinan->decode_error_flags != 0;
    // The target must be emptied before the move, otherwise the buffers it still references would
    // leak.
    f.av_frame_unref(c.resim_av);
    f.av_frame_move_ref(c.resim_av, c.alinan);
    var = true;
  }
  // EAGAIN (more input needed) and EOF are the normal ends of draining; any other code is a
  // failure.
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) return Hata(fmt::format("H.264 çözülemedi: {}", cozucu_hatasi(f, r)));
  if (!var) return std::optional<Duzlemler>();
  if (bozuk) return Hata("H.264 resmi bozuk çözüldü");
  const AVFrame& k = *c.resim_av;
  // Both accepted formats are 8-bit 4:2:0. Chroma width rounds up, so a width of 5 needs a stride
  // of at least 3. The two chroma strides must match because `Duzlemler` carries one for both, and
  // negative strides fail these tests before the unsigned conversion.
  if ((k.format != AV_PIX_FMT_YUV420P && k.format != AV_PIX_FMT_YUVJ420P) || k.width <= 0 || k.height <= 0 ||
      !k.data[0] || !k.data[1] || !k.data[2] || k.linesize[0] < k.width || k.linesize[1] < (k.width + 1) / 2 ||
      k.linesize[2] != k.linesize[1]) {
    return Hata("H.264 çözücüsü geçersiz bir resim verdi");
  }
  const auto w = static_cast<std::uint32_t>(k.width), h = static_cast<std::uint32_t>(k.height);
  if (w > kCozucuEnBuyukGenislik || h > kCozucuEnBuyukYukseklik) {
    return Hata(fmt::format("çözülen resim çok büyük ({}×{})", w, h));
  }
  return std::optional<Duzlemler>(Duzlemler{k.data[0], k.data[1], k.data[2], static_cast<std::size_t>(k.linesize[0]),
                                            static_cast<std::size_t>(k.linesize[1]), w, h});
}

// Düzlemin bir dikdörtgenini kayıtlı kopyayla karşılaştırır ve farklıysa kopyayı yeniler.
bool duzlem_yenile(const std::uint8_t* kaynak, std::size_t adim, std::vector<std::uint8_t>& kopya, std::size_t kopya_adimi,
                   std::size_t x0, std::size_t y0, std::size_t w, std::size_t h) {
  // Goes row by row because source and copy have different strides; only `w` bytes of each row are
  // compared, never the padding.
  bool farkli = false;
  for (std::size_t y = y0; y < y0 + h; ++y) {
    const std::uint8_t* a = kaynak + y * adim + x0;
    std::uint8_t* b = kopya.data() + y * kopya_adimi + x0;
    if (std::memcmp(a, b, w) != 0) {
      std::memcpy(b, a, w);
      farkli = true;
    }
  }
  return farkli;
}

}  // namespace

Sonuc<const CozulmusKare*> h264_coz_yerinde(H264Cozucu& c, std::span<const std::uint8_t> baytlar, std::uint32_t gw,
                                           std::uint32_t gh, HucreIzi& degisen) {
  // The returned pointer refers to the decoder's own picture, which the next decode may overwrite.
  // A null pointer inside a success means the unit gave no picture. In that case, and on error,
  // the stored picture and `degisen` stay as they were, so the next comparison is still against
  // the last picture given.
  H264Cozucu::Ic& s = *c.ic_;
  auto cozulen = coz(s, baytlar);
  if (!cozulen) return std::move(cozulen).hata();
  if (!cozulen->has_value()) return static_cast<const CozulmusKare*>(nullptr);
  const Duzlemler& d = **cozulen;
  // Zero means the full decoded size, and a larger request is cut to it: a 1920×1088 picture with
  // `gh` 1080 gives 1080 rows.
  const std::uint32_t w = gw == 0 ? d.genislik : std::min(gw, d.genislik);
  const std::uint32_t h = gh == 0 ? d.yukseklik : std::min(gh, d.yukseklik);
  const std::size_t cw = (std::size_t{w} + 1) / 2, ch = (std::size_t{h} + 1) / 2;
  CozulmusKare& r = s.resim;
  // With no earlier picture of this size there is nothing to compare, so everything is copied,
  // converted and marked as changed.
  if (!s.gecerli || r.genislik != w || r.yukseklik != h) {
    r.genislik = w;
    r.yukseklik = h;
    r.pikseller.resize(std::size_t{w} * h);
    s.y.resize(std::size_t{w} * h);
    s.u.resize(cw * ch);
    s.v.resize(cw * ch);
    // The copies are packed without padding, with strides `w` and `cw`.
    for (std::size_t y = 0; y < h; ++y) std::memcpy(s.y.data() + y * w, d.y + y * d.y_adim, w);
    for (std::size_t y = 0; y < ch; ++y) {
      std::memcpy(s.u.data() + y * cw, d.u + y * d.uv_adim, cw);
      std::memcpy(s.v.data() + y * cw, d.v + y * d.uv_adim, cw);
    }
    yuv_piksellere(d.y, d.y_adim, d.u, d.v, d.uv_adim, KareAlani{0, 0, w, h}, r.pikseller.data(), w);
    s.gecerli = true;
    degisen.boyutla(w, h);
    degisen.hepsi();
    return static_cast<const CozulmusKare*>(&r);
  }
  // A tracker of another size has no usable history of this picture, so all its cells are marked,
  // though below only the differing ones are converted.
  if (degisen.genislik() != w || degisen.yukseklik() != h) {
    degisen.boyutla(w, h);
    degisen.hepsi();
  }
  // Rounds up so that a partial cell at the right or bottom edge gets its own column or row.
  const std::uint32_t sutunlar = (w + hucre_kenari - 1) / hucre_kenari, satirlar = (h + hucre_kenari - 1) / hucre_kenari;
  for (std::uint32_t sr = 0; sr < satirlar; ++sr) {
    for (std::uint32_t sc = 0; sc < sutunlar; ++sc) {
      const std::uint32_t x0 = sc * hucre_kenari, y0 = sr * hucre_kenari;
      const std::uint32_t hw = std::min(hucre_kenari, w - x0), hh = std::min(hucre_kenari, h - y0);
      const std::size_t ux0 = x0 / 2, uy0 = y0 / 2;
      // The chroma span rounds up to cover an odd last pixel: `x0` 0, `hw` 5 and `cw` 3 give 3
      // samples.
      const std::size_t uw = std::min<std::size_t>(cw, (std::size_t{x0} + hw + 1) / 2) - ux0;
      const std::size_t uh = std::min<std::size_t>(ch, (std::size_t{y0} + hh + 1) / 2) - uy0;
      bool farkli = duzlem_yenile(d.y, d.y_adim, s.y, w, x0, y0, hw, hh);
      // The call stands left of `||` so that it always runs. Short-circuiting would leave an old
      // chroma copy behind, and the cell would look changed again on the next picture.
      farkli = duzlem_yenile(d.u, d.uv_adim, s.u, cw, ux0, uy0, uw, uh) || farkli;
      farkli = duzlem_yenile(d.v, d.uv_adim, s.v, cw, ux0, uy0, uw, uh) || farkli;
      if (!farkli) continue;
      yuv_piksellere(d.y, d.y_adim, d.u, d.v, d.uv_adim, KareAlani{x0, y0, hw, hh}, r.pikseller.data(), w);
      // Cells are numbered row by row: with 10 columns, row 2 and column 3 give 23.
      degisen.hucre_ekle(sr * sutunlar + sc);
    }
  }
  return static_cast<const CozulmusKare*>(&r);
}

// Returns an independent full-size copy that outlives the next decode; the change tracker is
// thrown away.
Sonuc<std::optional<CozulmusKare>> h264_coz(H264Cozucu& c, std::span<const std::uint8_t> baytlar) {
  HucreIzi iz;
  auto r = h264_coz_yerinde(c, baytlar, 0, 0, iz);
  if (!r) return std::move(r).hata();
  if (!*r) return std::optional<CozulmusKare>();
  return std::optional<CozulmusKare>(**r);
}

void resmi_kirp(CozulmusKare& r, std::uint32_t w, std::uint32_t h) {
  // A zero side, or a target that shrinks neither side, leaves the picture alone.
  if (w == 0 || h == 0 || (w >= r.genislik && h >= r.yukseklik)) return;
  w = std::min(w, r.genislik);
  h = std::min(h, r.yukseklik);
  if (w != r.genislik) {
    // Row 0 is already in place. Each row moves towards the front, so going top to bottom
    // overwrites no unread pixels: from width 4 to 3, row 1 moves from index 4 to 3 and row 2 from
    // 8 to 6.
    for (std::size_t y = 1; y < h; ++y) {
      std::copy_n(r.pikseller.begin() + y * r.genislik, w, r.pikseller.begin() + y * w);
    }
  }
  // Shrinks only after the rows have moved; doing it earlier could cut off rows not yet copied.
  r.pikseller.resize(std::size_t(w) * h);
  r.genislik = w;
  r.yukseklik = h;
}

}  // namespace kestrova

// Linux'ta donanım H.264 kodlayıcısı libavcodec üzerinden: h264_vaapi, h264_nvenc, h264_qsv
// sırasıyla, kitaplıkta bulunan ve aygıtı açılanlar aday sayılır; boyuta açılan ilki kullanılır.
// Kodlayıcı NV12 resimlerle beslenir, düşük gecikmeli, sabit bit hızlı, B resimsiz ve anahtar
// resimleri yalnız istenince (600 saniyelik resim grubu) çalışır. Aday yoksa tutucu OpenH264'e geçer.
//
// libavcodec ve libavutil program açılırken değil, donanım kodlayıcısı ilk denendiğinde dlopen ile
// yüklenir: onlarca bağımlılıklarıyla her sürecin (görüntüleyicinin de) açılışını uzatmasınlar.
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "cekirdek/goruntu/mf.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Kullanılan libavcodec ve libavutil işlevleri; başlıklardaki sürümün kitaplıklarından.
struct Av {
// Each entry becomes a function pointer whose type comes from the header declaration, so calls
// through Av are type-checked like direct ones. A name added here also needs an AV_BAGLA line in
// av(); otherwise its pointer stays null and the completeness check does not notice.
#define AV_ISLEV(ad) decltype(&::ad) ad = nullptr;
  AV_ISLEV(avcodec_find_encoder_by_name)
  AV_ISLEV(avcodec_alloc_context3)
  AV_ISLEV(avcodec_open2)
  AV_ISLEV(avcodec_free_context)
  AV_ISLEV(avcodec_send_frame)
  AV_ISLEV(avcodec_receive_packet)
  AV_ISLEV(av_packet_alloc)
  AV_ISLEV(av_packet_free)
  AV_ISLEV(av_packet_unref)
  AV_ISLEV(av_strerror)
  AV_ISLEV(av_log_set_level)
  AV_ISLEV(av_hwdevice_ctx_create)
  AV_ISLEV(av_hwframe_ctx_alloc)
  AV_ISLEV(av_hwframe_ctx_init)
  AV_ISLEV(av_hwframe_get_buffer)
  AV_ISLEV(av_hwframe_transfer_data)
  AV_ISLEV(av_buffer_ref)
  AV_ISLEV(av_buffer_unref)
  AV_ISLEV(av_frame_alloc)
  AV_ISLEV(av_frame_free)
  AV_ISLEV(av_frame_get_buffer)
  AV_ISLEV(av_frame_make_writable)
  AV_ISLEV(av_frame_unref)
  AV_ISLEV(av_dict_set)
  AV_ISLEV(av_dict_free)
#undef AV_ISLEV
};

// Kitaplıkları bir kez yükler; yüklenemezse (kurulu değil) boş: donanım kodlayıcısı adayı yok.
const Av* av() {
  // The static initialiser runs once even with concurrent first callers, and its outcome is kept:
  // after a failed load, later calls return null without trying again.
  static const Av* yuklu = [] () -> const Av* {
    // The major version from the compiled headers is part of the library name, because fields of
    // AVCodecContext and AVFrame are accessed directly here and their layout may change between
    // major versions.
    void* kodek = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* yardimci = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!kodek || !yardimci) return nullptr;
    static Av a;
    bool tamam = true;
    auto bagla = [&](auto& islev, void* kitaplik, const char* ad) {
      // dlsym returns void*, so the result is cast to the pointer's own type. One missing symbol
      // clears tamam and rejects the whole set, which spares callers from testing single pointers.
      islev = reinterpret_cast<std::remove_reference_t<decltype(islev)>>(dlsym(kitaplik, ad));
      tamam = tamam && islev != nullptr;
    };
#define AV_BAGLA(kitaplik, ad) bagla(a.ad, kitaplik, #ad);
    AV_BAGLA(kodek, avcodec_find_encoder_by_name)
    AV_BAGLA(kodek, avcodec_alloc_context3)
    AV_BAGLA(kodek, avcodec_open2)
    AV_BAGLA(kodek, avcodec_free_context)
    AV_BAGLA(kodek, avcodec_send_frame)
    AV_BAGLA(kodek, avcodec_receive_packet)
    AV_BAGLA(kodek, av_packet_alloc)
    AV_BAGLA(kodek, av_packet_free)
    AV_BAGLA(kodek, av_packet_unref)
    AV_BAGLA(yardimci, av_strerror)
    AV_BAGLA(yardimci, av_log_set_level)
    AV_BAGLA(yardimci, av_hwdevice_ctx_create)
    AV_BAGLA(yardimci, av_hwframe_ctx_alloc)
    AV_BAGLA(yardimci, av_hwframe_ctx_init)
    AV_BAGLA(yardimci, av_hwframe_get_buffer)
    AV_BAGLA(yardimci, av_hwframe_transfer_data)
    AV_BAGLA(yardimci, av_buffer_ref)
    AV_BAGLA(yardimci, av_buffer_unref)
    AV_BAGLA(yardimci, av_frame_alloc)
    AV_BAGLA(yardimci, av_frame_free)
    AV_BAGLA(yardimci, av_frame_get_buffer)
    AV_BAGLA(yardimci, av_frame_make_writable)
    AV_BAGLA(yardimci, av_frame_unref)
    AV_BAGLA(yardimci, av_dict_set)
    AV_BAGLA(yardimci, av_dict_free)
#undef AV_BAGLA
    if (!tamam) return nullptr;
    // Kitaplığın kendi günlük satırları (aygıt bulunamadı vb.) standart hataya düşmesin; hatalar
    // bizim mesajlarımızla taşınır.
    a.av_log_set_level(AV_LOG_QUIET);
    return &a;
  }();
  return yuklu;
}

// Builds text such as "Cannot allocate memory (-12)", keeping the numeric code next to the
// library's description.
std::string av_hatasi(const Av& f, int kod) {
  char metin[AV_ERROR_MAX_STRING_SIZE] = {};
  f.av_strerror(kod, metin, sizeof metin);
  return fmt::format("{} ({})", metin, kod);
}

struct Aday {
  const char* ad;
  AVHWDeviceType aygit;
  bool donanim_yuzeyi;  // kareler aygıtın yüzeylerine yüklenir (VA-API)
};

// The order is the order of preference. mf_kodlayici_ac captures references to these entries in
// its openers, which works because the table has static storage.
constexpr Aday kAdaylar[] = {
    {"h264_vaapi", AV_HWDEVICE_TYPE_VAAPI, true},
    {"h264_nvenc", AV_HWDEVICE_TYPE_CUDA, false},
    {"h264_qsv", AV_HWDEVICE_TYPE_QSV, false},
};

// Owns one open libavcodec encoder with its device reference, frames and reusable packet. ac()
// builds it; a kare_kodla call then refreshes the cached NV12 image, copies it into kare_, uploads
// that to a device surface when yuzey_ exists, sends it and collects the packets that are ready.
// The cached image and encoder context carry over between calls, so calls on one object must not
// overlap.
class AvKodlayici final : public DonanimKodlayici {
 public:
  // Also runs on the early error returns of ac(), when some pointers are still null; the libav
  // free functions accept that. f_ must be set, which is why ac() assigns it right after
  // construction.
  ~AvKodlayici() override {
    const Av& f = *f_;
    f.av_packet_free(&paket_);
    f.av_frame_free(&yuzey_);
    f.av_frame_free(&kare_);
    f.avcodec_free_context(&ctx_);
    f.av_buffer_unref(&aygit_);
  }

  // `aygit`in sahipliği alınır.
  static Sonuc<std::unique_ptr<DonanimKodlayici>> ac(const Aday& a, AVBufferRef* aygit, std::uint32_t W,
                                                     std::uint32_t H, std::uint32_t k, std::uint8_t r) {
    const Av& f = *av();
    std::unique_ptr<AvKodlayici> e(new AvKodlayici);
    e->f_ = &f;
    // Taken over before the first check that can fail, so the destructor releases the device
    // reference on the error paths too.
    e->aygit_ = aygit;
    e->ad_ = a.ad;
    e->genislik_ = W;
    e->yukseklik_ = H;
    e->bit_hizi_ = k;
    const AVCodec* codec = f.avcodec_find_encoder_by_name(a.ad);
    if (!codec) return Hata("kodlayıcı kitaplıkta yok");
    e->ctx_ = f.avcodec_alloc_context3(codec);
    e->kare_ = f.av_frame_alloc();
    e->paket_ = f.av_packet_alloc();
    if (!e->ctx_ || !e->kare_ || !e->paket_) return Hata("bellek yetmedi");
    AVCodecContext* c = e->ctx_;
    // A rate of 0 becomes 1, since the value is both the framerate numerator and a factor of the
    // group length: 30 gives a gop_size of 18000.
    const int fps = std::max<int>(r, 1);
    c->width = static_cast<int>(W);
    c->height = static_cast<int>(H);
    c->time_base = AVRational{1, 10000000};  // 100 ns
    c->framerate = AVRational{fps, 1};
    c->bit_rate = std::int64_t{k} * 1000;
    c->rc_max_rate = c->bit_rate;
    // One second's worth of bits, so 8000 kbit/s gives 8000000; the cap keeps larger rates within
    // the int field.
    c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c->bit_rate, INT32_MAX));
    c->gop_size = fps * 600;
    c->max_b_frames = 0;
    c->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    c->pix_fmt = AV_PIX_FMT_NV12;
    if (a.donanim_yuzeyi) {
      AVBufferRef* yuzeyler = f.av_hwframe_ctx_alloc(aygit);
      if (!yuzeyler) return Hata("aygıt yüzeyleri ayrılamadı");
      auto* fc = reinterpret_cast<AVHWFramesContext*>(yuzeyler->data);
      fc->format = AV_PIX_FMT_VAAPI;
      fc->sw_format = AV_PIX_FMT_NV12;
      fc->width = c->width;
      fc->height = c->height;
      fc->initial_pool_size = 4;
      if (const int rv = f.av_hwframe_ctx_init(yuzeyler); rv < 0) {
        // The codec context does not own this reference yet, so it is released by hand; after the
        // assignment to hw_frames_ctx, avcodec_free_context does that.
        f.av_buffer_unref(&yuzeyler);
        return Hata("aygıt yüzeyleri kurulamadı", av_hatasi(f, rv));
      }
      c->hw_frames_ctx = yuzeyler;
      c->pix_fmt = AV_PIX_FMT_VAAPI;
      e->yuzey_ = f.av_frame_alloc();
      if (!e->yuzey_) return Hata("bellek yetmedi");
    } else {
      // The encoder gets its own reference, released together with the context, while aygit_ keeps
      // the one passed in.
      c->hw_device_ctx = f.av_buffer_ref(aygit);
    }
    // Düşük gecikme ve sabit bit hızı; istenen anahtar resim IDR olur. Kodlayıcının tanımadığı
    // seçenekler sözlükte kalır ve yok sayılır.
    AVDictionary* secenekler = nullptr;
    for (const auto& [ad, deger] : {std::pair{"rc_mode", "CBR"}, {"async_depth", "1"}, {"rc", "cbr"},
                                    {"tune", "ull"}, {"zerolatency", "1"}, {"delay", "0"},
                                    {"forced-idr", "1"}, {"forced_idr", "1"}, {"look_ahead", "0"}}) {
      f.av_dict_set(&secenekler, ad, deger, 0);
    }
    const int rv = f.avcodec_open2(c, codec, &secenekler);
    f.av_dict_free(&secenekler);
    if (rv < 0) return Hata(fmt::format("{}×{} için açılamadı", W, H), av_hatasi(f, rv));
    // av_frame_get_buffer needs format and size in advance; the pixel memory itself is allocated
    // on the first kare_kodla call.
    e->kare_->format = AV_PIX_FMT_NV12;
    e->kare_->width = c->width;
    e->kare_->height = c->height;
    e->baslangic_ = SabitSaat::now();
    return std::unique_ptr<DonanimKodlayici>(std::move(e));
  }

  std::string ad() const override { return ad_; }
  std::uint32_t genislik() const override { return genislik_; }
  std::uint32_t yukseklik() const override { return yukseklik_; }

  Sonuc<std::vector<std::uint8_t>> kare_kodla(const Kare& kare, std::uint32_t kbit, bool anahtar) override {
    const Av& f = *f_;
    if (kare.genislik != genislik_ || kare.yukseklik != yukseklik_) return Hata("boyut değişti");
    if (kbit != bit_hizi_) {
      // Kodlayıcı destekliyorsa sonraki karede yeni hızla yeniden ayarlanır.
      ctx_->bit_rate = std::int64_t{kbit} * 1000;
      ctx_->rc_max_rate = ctx_->bit_rate;
      bit_hizi_ = kbit;
    }
    // NV12 tamponu yalnız değişen alanlarda yeniden yazılır.
    if (degisim_bilinir(kare, nv12_surumu_, genislik_, yukseklik_)) {
      for (const KareAlani& a : kare.degisen) nv12_bolge_cevir(kare, nv12_, a);
    } else if (kare.surum == 0 || kare.surum != nv12_surumu_) {
      // Version 0 is converted whenever this branch is reached, while a repeated nonzero version
      // skips conversion and reuses nv12_.
      nv12_cevir(kare, nv12_);
    }
    // Recorded before encoding, because nv12_ already matches this frame even if a later step
    // fails.
    nv12_surumu_ = kare.surum;

    // Kodlayıcı önceki kareyi hâlâ tutuyorsa kare yeni bellek alır; yoksa aynı bellek kullanılır.
    if (!kare_->buf[0]) {
      if (const int rv = f.av_frame_get_buffer(kare_, 0); rv < 0) return Hata("kare belleği ayrılamadı", av_hatasi(f, rv));
    } else if (const int rv = f.av_frame_make_writable(kare_); rv < 0) {
      return Hata("kare belleği ayrılamadı", av_hatasi(f, rv));
    }
    const std::size_t W = genislik_, H = yukseklik_;
    // Rows are copied singly because linesize may include padding, whereas nv12_ is tightly
    // packed.
    for (std::size_t y = 0; y < H; ++y)
      std::memcpy(kare_->data[0] + y * static_cast<std::size_t>(kare_->linesize[0]), nv12_.data() + y * W, W);
    // The interleaved UV plane starts after W × H luma bytes: at 1280×720 that is offset 921600,
    // followed by 360 rows of 1280 bytes. Masking the low bit of W drops an odd trailing byte, so
    // width 5 copies two UV pairs.
    for (std::size_t y = 0; y < H / 2; ++y)
      std::memcpy(kare_->data[1] + y * static_cast<std::size_t>(kare_->linesize[1]), nv12_.data() + W * H + y * W,
                  W & ~std::size_t{1});
    // Counted in 100 ns units to match time_base: a frame 50 ms after opening gets 500000.
    kare_->pts = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                     SabitSaat::now() - baslangic_)
                     .count();
    // Set on each call because kare_ is reused; otherwise one requested key picture would make the
    // following ones keys too. NONE leaves the type to the encoder.
    kare_->pict_type = anahtar ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    AVFrame* gonderilen = kare_;
    if (yuzey_) {
      // Drops our reference to the last surface so that it can return to the pool once the encoder
      // has released its own, and leaves the frame blank for av_hwframe_get_buffer.
      f.av_frame_unref(yuzey_);
      if (const int rv = f.av_hwframe_get_buffer(ctx_->hw_frames_ctx, yuzey_, 0); rv < 0)
        return Hata("aygıt yüzeyi alınamadı", av_hatasi(f, rv));
      if (const int rv = f.av_hwframe_transfer_data(yuzey_, kare_, 0); rv < 0)
        return Hata("kare aygıta yüklenemedi", av_hatasi(f, rv));
      // The transfer moves pixels only, so timestamp and picture type are carried over by hand.
      yuzey_->pts = kare_->pts;
      yuzey_->pict_type = kare_->pict_type;
      gonderilen = yuzey_;
    }
    std::vector<std::uint8_t> cikti;
    int rv = f.avcodec_send_frame(ctx_, gonderilen);
    if (rv == AVERROR(EAGAIN)) {
      // Kodlayıcı önce çıktısının alınmasını istiyor.
      if (auto a = paketleri_al(cikti); !a) return std::move(a).hata();
      // The refused frame was not consumed, so the same one is sent again; packets drained
      // meanwhile stay first in cikti, which keeps the stream order.
      rv = f.avcodec_send_frame(ctx_, gonderilen);
    }
    if (rv < 0) return Hata("kare kodlanamadı", av_hatasi(f, rv));
    if (auto a = paketleri_al(cikti); !a) return std::move(a).hata();
    return cikti;
  }

 private:
  AvKodlayici() = default;

  // Appends packets until the encoder wants more input (EAGAIN) or has ended. Neither is an error,
  // so an encoder still holding its first frame yields an empty result.
  Bos paketleri_al(std::vector<std::uint8_t>& cikti) {
    const Av& f = *f_;
    for (;;) {
      const int rv = f.avcodec_receive_packet(ctx_, paket_);
      if (rv == AVERROR(EAGAIN) || rv == AVERROR_EOF) return {};
      if (rv < 0) return Hata("kodlayıcı çıktısı alınamadı", av_hatasi(f, rv));
      cikti.insert(cikti.end(), paket_->data, paket_->data + paket_->size);
      f.av_packet_unref(paket_);
    }
  }

  const Av* f_ = nullptr;
  std::string ad_;
  AVBufferRef* aygit_ = nullptr;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* kare_ = nullptr;   // NV12 kare (sistem belleğinde)
  AVFrame* yuzey_ = nullptr;  // aygıt yüzeyi (VA-API)
  AVPacket* paket_ = nullptr;
  std::vector<std::uint8_t> nv12_;
  std::uint64_t nv12_surumu_ = 0;
  std::uint32_t genislik_ = 0, yukseklik_ = 0, bit_hizi_ = 0;
  SabitSaat::time_point baslangic_;
};

}  // namespace

// Devices are opened for the whole table first, then ilk_acilan_kodlayici tries the encoders in
// that order. Devices of candidates that fail or are not reached are released when the list is
// destroyed.
Sonuc<std::unique_ptr<DonanimKodlayici>> mf_kodlayici_ac(std::uint32_t genislik, std::uint32_t yukseklik,
                                                         std::uint32_t kbit, std::uint8_t kare_hizi) {
  // Aday: kitaplıkta bulunan ve aygıtı açılan kodlayıcı.
  std::vector<DonanimAdayi> adaylar;
  const Av* yuklu = av();
  // An empty list is passed on so that unloaded libraries yield the same error as a machine
  // without usable devices.
  if (!yuklu) return ilk_acilan_kodlayici({});
  const Av& f = *yuklu;
  for (const Aday& a : kAdaylar) {
    if (!f.avcodec_find_encoder_by_name(a.ad)) continue;
    AVBufferRef* aygit = nullptr;
    if (f.av_hwdevice_ctx_create(&aygit, a.aygit, nullptr, nullptr, 0) < 0 || !aygit) continue;
    // std::function needs a copyable callable, so the device reference sits behind a shared_ptr;
    // its deleter unreferences the device when the last copy of the opener is destroyed.
    auto paylasilan = std::shared_ptr<AVBufferRef*>(new AVBufferRef*(aygit), [&f](AVBufferRef** p) {
      f.av_buffer_unref(p);
      delete p;
    });
    adaylar.push_back({a.ad, [&a, &f, paylasilan, genislik, yukseklik, kbit, kare_hizi] {
                         // AvKodlayici takes ownership of what it receives, so it gets a fresh
                         // reference; the winning encoder's device thus outlives the candidate
                         // list.
                         AVBufferRef* ref = f.av_buffer_ref(*paylasilan);
                         if (!ref) return Sonuc<std::unique_ptr<DonanimKodlayici>>(Hata("bellek yetmedi"));
                         return AvKodlayici::ac(a, ref, genislik, yukseklik, kbit, kare_hizi);
                       }});
  }
  return ilk_acilan_kodlayici(std::move(adaylar));
}

}  // namespace kestrova

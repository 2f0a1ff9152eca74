/*
 * Encodes I420 pictures with libx264 inside the process and adds up the time spent in the encoder
 * calls. The encoder is opened once for a fixed size and bit rate; each picture is then copied
 * into a reused frame, sent, and its packets drained and counted. The copy stays outside the
 * measured time.
 */
#include "bench/ortak/x264.hpp"

#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace kestrova::olcum {

struct X264::Ic {
  AVCodecContext* c = nullptr;
  AVFrame* kare = nullptr;
  AVPacket* paket = nullptr;
  std::int64_t pts = 0;
  // These calls accept null pointers, so an early error return while opening can leave some of the
  // three unset.
  ~Ic() {
    av_packet_free(&paket);
    av_frame_free(&kare);
    avcodec_free_context(&c);
  }
};

Sonuc<std::unique_ptr<X264>> X264::ac(std::uint32_t w, std::uint32_t h, std::uint32_t kbit, int is) {
  av_log_set_level(AV_LOG_ERROR);  // x264'ün kapanış özeti ölçüm çıktısına karışmasın
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return Hata("libavcodec'te libx264 yok");
  std::unique_ptr<X264> x(new X264);
  x->ic_ = std::make_unique<Ic>();
  Ic& s = *x->ic_;
  s.c = avcodec_alloc_context3(codec);
  s.kare = av_frame_alloc();
  s.paket = av_packet_alloc();
  if (!s.c || !s.kare || !s.paket) return Hata("bellek yetmedi");
  s.c->width = static_cast<int>(w);
  s.c->height = static_cast<int>(h);
  s.c->time_base = AVRational{1, 30};
  s.c->framerate = AVRational{30, 1};
  s.c->pix_fmt = AV_PIX_FMT_YUV420P;
  // Widening before the multiplication keeps large rates from overflowing 32 bits; 4000 kbit
  // becomes 4,000,000 bits per second.
  s.c->bit_rate = std::int64_t{kbit} * 1000;
  s.c->thread_count = is;
  s.c->max_b_frames = 0;
  av_opt_set(s.c->priv_data, "preset", "ultrafast", 0);
  av_opt_set(s.c->priv_data, "tune", "zerolatency", 0);
  if (const int rv = avcodec_open2(s.c, codec, nullptr); rv < 0) return Hata(fmt::format("libx264 açılamadı ({})", rv));
  s.kare->format = AV_PIX_FMT_YUV420P;
  s.kare->width = s.c->width;
  s.kare->height = s.c->height;
  if (av_frame_get_buffer(s.kare, 0) < 0) return Hata("kare belleği ayrılamadı");
  return x;
}

X264::~X264() = default;

Sonuc<std::size_t> X264::kodla(const I420Resim& r) {
  Ic& s = *ic_;
  if (r.genislik != static_cast<std::uint32_t>(s.c->width) || r.yukseklik != static_cast<std::uint32_t>(s.c->height))
    return Hata("boyut değişti");
  // The encoder may still hold a reference to the previous buffer; this call then provides a
  // separate one instead of overwriting it.
  if (av_frame_make_writable(s.kare) < 0) return Hata("kare belleği ayrılamadı");
  const std::size_t w = r.genislik, h = r.yukseklik;
  // Rows are copied singly because linesize may be wider than the picture. The chroma planes are
  // halved both ways: 1280 × 720 has 640 × 360 samples in each.
  for (std::size_t y = 0; y < h; ++y) std::memcpy(s.kare->data[0] + y * s.kare->linesize[0], r.y.data() + y * w, w);
  for (std::size_t y = 0; y < h / 2; ++y) {
    std::memcpy(s.kare->data[1] + y * s.kare->linesize[1], r.u.data() + y * (w / 2), w / 2);
    std::memcpy(s.kare->data[2] + y * s.kare->linesize[2], r.v.data() + y * (w / 2), w / 2);
  }
  s.kare->pts = s.pts++;
  std::size_t bayt = 0;
  const auto once = std::chrono::steady_clock::now();
  int rv = avcodec_send_frame(s.c, s.kare);
  while (rv >= 0) {
    rv = avcodec_receive_packet(s.c, s.paket);
    if (rv < 0) break;
    bayt += static_cast<std::size_t>(s.paket->size);
    av_packet_unref(s.paket);
  }
  sure_ += std::chrono::steady_clock::now() - once;
  // EAGAIN is the normal end of draining: the encoder wants the next picture. A failed send skips
  // the loop and is reported here too.
  if (rv != AVERROR(EAGAIN) && rv != AVERROR_EOF) return Hata(fmt::format("libx264 kodlayamadı ({})", rv));
  return bayt;
}

}  // namespace kestrova::olcum

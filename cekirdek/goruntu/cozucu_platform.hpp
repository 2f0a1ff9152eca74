// Çözücünün kullandığı libavcodec ve libavutil işlevleri ve onları yükleyen platform işlevi.
// Kitaplıklar (onlarca bağımlılıklarıyla) program açılırken değil, ilk çözücü kurulurken yüklenir:
// görüntüleyici olmayan süreçlerin açılışı uzamasın.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace kestrova::platform {

struct AvCozucuIslevleri {
#define AV_ISLEV(ad) decltype(&::ad) ad = nullptr;
  AV_ISLEV(avcodec_find_decoder)
  AV_ISLEV(avcodec_alloc_context3)
  AV_ISLEV(avcodec_open2)
  AV_ISLEV(avcodec_free_context)
  AV_ISLEV(avcodec_send_packet)
  AV_ISLEV(avcodec_receive_frame)
  AV_ISLEV(av_packet_alloc)
  AV_ISLEV(av_packet_free)
  AV_ISLEV(av_frame_alloc)
  AV_ISLEV(av_frame_free)
  AV_ISLEV(av_frame_unref)
  AV_ISLEV(av_frame_move_ref)
  AV_ISLEV(av_strerror)
  AV_ISLEV(av_log_set_level)
#undef AV_ISLEV
};

// Kitaplıkları bir kez yükler (süreç boyunca yüklü kalırlar); yüklenemezse boş.
const AvCozucuIslevleri* av_cozucu_islevleri();

}  // namespace kestrova::platform

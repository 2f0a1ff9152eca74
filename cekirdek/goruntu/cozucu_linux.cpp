/*
 * Loads libavcodec and libavutil at run time and exposes their functions as one table of typed
 * pointers. The first call does the work and later calls return the same pointer, so a failed load
 * is not retried.
 */
#include <dlfcn.h>

#include <type_traits>

#include "cekirdek/goruntu/cozucu_platform.hpp"

namespace kestrova::platform {

const AvCozucuIslevleri* av_cozucu_islevleri() {
  static const AvCozucuIslevleri* yuklu = []() -> const AvCozucuIslevleri* {
    // The soname carries the major version of the headers used at build time, so the loaded
    // library agrees with the struct layouts compiled in.
    void* kodek = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* yardimci = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!kodek || !yardimci) return nullptr;
    static AvCozucuIslevleri a;
    bool tamam = true;
    auto bagla = [&](auto& islev, void* kitaplik, const char* ad) {
      islev = reinterpret_cast<std::remove_reference_t<decltype(islev)>>(dlsym(kitaplik, ad));
      // One missing symbol rejects the whole table, so callers need only one null check.
      tamam = tamam && islev != nullptr;
    };
#define AV_BAGLA(kitaplik, ad) bagla(a.ad, kitaplik, #ad);
    AV_BAGLA(kodek, avcodec_find_decoder)
    AV_BAGLA(kodek, avcodec_alloc_context3)
    AV_BAGLA(kodek, avcodec_open2)
    AV_BAGLA(kodek, avcodec_free_context)
    AV_BAGLA(kodek, avcodec_send_packet)
    AV_BAGLA(kodek, avcodec_receive_frame)
    AV_BAGLA(kodek, av_packet_alloc)
    AV_BAGLA(kodek, av_packet_free)
    AV_BAGLA(yardimci, av_frame_alloc)
    AV_BAGLA(yardimci, av_frame_free)
    AV_BAGLA(yardimci, av_frame_unref)
    AV_BAGLA(yardimci, av_frame_move_ref)
    AV_BAGLA(yardimci, av_strerror)
    AV_BAGLA(yardimci, av_log_set_level)
#undef AV_BAGLA
    if (!tamam) return nullptr;
    return &a;
  }();
  return yuklu;
}

}  // namespace kestrova::platform

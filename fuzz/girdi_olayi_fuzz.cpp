// Görüntüleyicinin girdi olayı (hostun girdi akışından).
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<GirdiOlayi>(veri, boy, [](IkiliOkuyucu& o) { return girdi_olayi_coz(o); });
  return 0;
}

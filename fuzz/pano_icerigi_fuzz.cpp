// Pano içeriği.
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<PanoIcerigi>(veri, boy, [](IkiliOkuyucu& o) { return pano_icerigi_coz(o); });
  return 0;
}

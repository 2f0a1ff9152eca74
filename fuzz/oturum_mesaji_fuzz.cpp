// Denetim akışındaki oturum iletisi.
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<OturumMesaji>(veri, boy, [](IkiliOkuyucu& o) { return oturum_mesaji_coz(o); });
  return 0;
}

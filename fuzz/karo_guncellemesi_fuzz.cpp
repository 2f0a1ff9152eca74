// Karo güncellemesi (kopya ve karo öğeleriyle).
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

// Gives the same bytes, from the start, to three record readers; kayit_sina aborts if a decoded
// value does not survive re-encoding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<KaroGuncelleme>(veri, boy, [](IkiliOkuyucu& o) { return karo_guncellemesi_coz(o); });
  kestrova::fuzz::kayit_sina<Karo>(veri, boy, [](IkiliOkuyucu& o) { return karo_ogesi_oku(o); });
  kestrova::fuzz::kayit_sina<Kopya>(veri, boy, [](IkiliOkuyucu& o) { return kopya_ogesi_oku(o); });
  return 0;
}

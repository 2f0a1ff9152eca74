// Klasör listesinin girdileri (liste okuyucusu, öğe okuyucusunu da içerir).
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<std::vector<DizinGirdisi>>(veri, boy, [](IkiliOkuyucu& o) { return dosya_girdisi_dizisi_oku(o); });
  kestrova::fuzz::kayit_sina<DizinGirdisi>(veri, boy, [](IkiliOkuyucu& o) { return dizin_girdisi_coz(o); });
  return 0;
}

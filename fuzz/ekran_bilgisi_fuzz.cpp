// Ekran listesinin ekranları (liste okuyucusu, öğe okuyucusunu da içerir).
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<std::vector<EkranBilgisi>>(veri, boy, [](IkiliOkuyucu& o) { return ekran_dizisi_oku(o); });
  kestrova::fuzz::kayit_sina<EkranBilgisi>(veri, boy, [](IkiliOkuyucu& o) { return ekran_bilgisi_oku(o); });
  return 0;
}

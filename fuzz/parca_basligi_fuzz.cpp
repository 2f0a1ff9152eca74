// Video parçası başlığı (datagram ya da akış).
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<ParcaBasligi>(veri, boy, [](IkiliOkuyucu& o) { return parca_basligi_coz(o); });
  return 0;
}

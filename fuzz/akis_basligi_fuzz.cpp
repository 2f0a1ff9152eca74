// Dosya verisi akışının başlığı.
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  // Passes the input on without a length check, so boy may be 0 here.
  kestrova::fuzz::kayit_sina<DosyaAkisBasligi>(veri, boy, [](IkiliOkuyucu& o) { return akis_basligi_coz(o); });
  return 0;
}

// Sinyal sunucusuyla konuşulan ileti; hata ayıklama metni de her değerde üretilebilmeli.
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  kestrova::fuzz::kayit_sina<SinyalMesaji>(veri, boy, [](IkiliOkuyucu& o) { return sinyal_mesaji_coz(o); });
  IkiliOkuyucu o(std::span<const std::uint8_t>(veri, boy));
  auto s = sinyal_mesaji_coz(o);
  if (s.tamam() && sinyal_mesaji_goster(*s).empty()) std::abort();
  return 0;
}

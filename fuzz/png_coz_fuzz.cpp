// Pano resimlerinin PNG çözücüsü, başka bir programın panoya koyduğu her baytla: çözülen resmin
// piksel sayısı boyutlarına eşit olmalı, boyutlar sınırı aşmamalı; çözülmeyen girdi yok döner.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  auto r = png_coz(std::span<const std::uint8_t>(veri, boy), PANO_PIKSEL_SINIRI);
  if (!r) return 0;
  if (r->genislik == 0 || r->yukseklik == 0) std::abort();
  if (std::uint64_t{r->genislik} * r->yukseklik > PANO_PIKSEL_SINIRI) std::abort();
  if (r->rgba.size() != std::size_t{r->genislik} * r->yukseklik * 4) std::abort();
  return 0;
}

// Karo güncellemesinin JPEG şerit çözücüsü, hostun gönderdiği her baytla: çözülen şerit şerit
// sınırları içinde olmalı ve piksel sayısı boyutlarına eşit olmalı.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cekirdek/goruntu/karo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  auto r = jpeg_serit_coz(std::span<const std::uint8_t>(veri, boy));
  if (!r) return 0;
  if (r->genislik > serit_en_buyuk_genislik || r->yukseklik > serit_en_buyuk_yukseklik) std::abort();
  if (r->pikseller.size() != std::size_t{r->genislik} * r->yukseklik) std::abort();
  return 0;
}

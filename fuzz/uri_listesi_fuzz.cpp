// Panodan gelen text/uri-list içeriği ve diskten okunan base64 değerleri dışarıdan gelir.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrova/hizmet/pano_dosyalari.hpp"
#include "kestrova/kayitlar/koruma.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  auto yollar = kestrova::uri_listesinden_yollar(metin);
  for (const auto& y : yollar) {
    if (y.empty() || y.front() != '/') __builtin_trap();
  }
  (void)kestrova::yol_dizisi_json(yollar);
  if (auto b = kestrova::base64_oku(metin)) {
    if (kestrova::base64_yaz(*b) != metin) __builtin_trap();
  }
  return 0;
}

// Yerel kanalın satır okuyucuları: her girdide çökme, temizleyici bildirimi ya da sınırsız bellek
// olmamalı; okunan ileti yazılıp yeniden okununca aynı ileti çıkmalı ve yazım tek satır olmalı.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrova/boru/boru_iletileri.hpp"

namespace {

template <class Oku, class Yaz>
void satir_sina(std::string_view satir, Oku oku, Yaz yaz) {
  auto r = oku(satir);
  if (!r) return;
  const std::string bir = yaz(*r);
  if (bir.find('\n') != std::string::npos) std::abort();
  auto iki = oku(bir);
  if (!iki || !(*iki == *r) || yaz(*iki) != bir) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  const std::string_view satir(reinterpret_cast<const char*>(veri), boy);
  satir_sina(satir, kestrova::sunucudan_json_oku, kestrova::sunucudan_yaz);
  satir_sina(satir, kestrova::istemciden_json_oku, kestrova::istemciden_yaz);
  return 0;
}

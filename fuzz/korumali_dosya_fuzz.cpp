// Korumalı dosya okuyucusu, diskte bulunan (başkasının değiştirmiş olabileceği) her içerikle:
// `KSK1` önekli kaplar açılır, öneksiz dosyalar olduğu gibi alınır. Okuyucu çökmemeli; açtığı bir
// kap yeniden korunup açılınca aynı baytları vermelidir.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/ortak_fuzz.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace {
std::filesystem::path yol;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto kok = kestrova::fuzz::gecici_klasorlere_al();
  yol = kok / "korumali.bin";
  // Anahtarlar bir kez yaratılır: girdiler çözme yoluna da ulaşsın.
  if (!kestrova::koru(kestrova::Baytlar{1}) || !kestrova::makine_icin_koru(kestrova::Baytlar{1})) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  fuzz::dosyaya_yaz(yol, veri, boy);
  auto r = korumali_dosya_ac(yol);
  if (!r) return 0;
  if (r->duz && r->baytlar != Baytlar(veri, veri + boy)) std::abort();
  if (!r->duz) {
    auto kap = koru(r->baytlar);
    if (!kap) std::abort();
    auto geri = korumayi_coz(*kap);
    if (!geri || *geri != r->baytlar) std::abort();
  }
  return 0;
}

// Görüntüleyicinin sabitlenmiş host anahtarları deposu (bilinen bilgisayarlar), diskte bulunan
// her içerikle: okuyucu çökmemeli; bulunan bir anahtar kaydedilip yeniden bulununca aynı çıkmalı.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/ortak_fuzz.hpp"
#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace {
std::filesystem::path yol, ikinci;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto kok = kestrova::fuzz::gecici_klasorlere_al();
  yol = kok / "bilinen.json";
  ikinci = kok / "ikinci.json";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  fuzz::dosyaya_yaz(yol, veri, boy);
  const auto harita = bilinen_bilgisayarlar_yukle(yol);
  // Her hedefin anahtarı aranır (en çok birkaçı: girdi küçüktür).
  int n = 0;
  for (const auto& [hedef, _] : harita) {
    if (++n > 8) break;
    const auto a = bilinen_anahtar_bul(yol, hedef);
    if (!a) continue;
    std::filesystem::remove(ikinci);
    if (!bilinen_anahtar_kaydet(ikinci, hedef, *a).tamam()) std::abort();
    if (bilinen_anahtar_bul(ikinci, hedef) != a) std::abort();
  }
  (void)bilinen_anahtar_bul(yol, std::string(reinterpret_cast<const char*>(veri), std::min<std::size_t>(boy, 32)));
  return 0;
}

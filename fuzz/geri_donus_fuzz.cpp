// Tarayıcıyla girişin geri dönüş sorgusu ve sunucunun zaman damgaları dışarıdan gelir: sorgu
// değeri her zaman geçerli UTF-8'dir, HTML kaçışlı metinde işaretleme karakteri kalmaz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrova/hesap/sosyal.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  for (std::string_view anahtar : {"kod", "hata"}) {
    if (auto d = kestrova::sorgu_degeri(metin, anahtar)) {
      if (!kestrova::gecerli_utf8(*d)) __builtin_trap();
      const std::string k = kestrova::html_kacis(*d);
      if (k.find_first_of("<>\"") != std::string::npos) __builtin_trap();
    }
  }
  (void)kestrova::zaman_coz(metin);
  (void)kestrova::unicode_bosluk_kirp(metin);
  return 0;
}

// Sunucunun defter yanıtı: genel değer olarak okunup `Ham`a çevrilir. Her girdide çökme ya da
// sınırsız bellek olmamalı; hata metinleri konumsuzdur; aynı değer iki kez aynı sonucu verir.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace {

// İleti " at line S column K" ile mi bitiyor (metinden okuyucunun konumu).
bool konumlu_mu(std::string_view m) {
  auto rakamlar = [&] {
    std::size_t n = 0;
    while (!m.empty() && m.back() >= '0' && m.back() <= '9') {
      m.remove_suffix(1);
      ++n;
    }
    return n > 0;
  };
  auto son_ek = [&](std::string_view e) {
    if (!m.ends_with(e)) return false;
    m.remove_suffix(e.size());
    return true;
  };
  return rakamlar() && son_ek(" column ") && rakamlar() && son_ek(" at line ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  const std::string_view metin(reinterpret_cast<const char*>(veri), boy);
  auto deger = json_deger_oku(metin);
  if (!deger) return 0;
  auto bir = degerden_ham_oku(*deger);
  auto iki = degerden_ham_oku(std::move(*deger));
  if (bir.tamam() != iki.tamam()) std::abort();
  if (!bir) {
    if (bir.hata().mesaj != iki.hata().mesaj || konumlu_mu(bir.hata().mesaj)) std::abort();
    return 0;
  }
  if (!(*bir == *iki)) std::abort();
  return 0;
}

// Masaüstünün adı, sistemin 256 baytlık tamponundan ve döndürdüğü bayt sayısından: ilk iki bayt
// bildirilen sayıdır (tampondan büyük olabilir), kalanı tamponun içeriğidir. Çözüm çökmemeli,
// tamponun dışını okumamalı ve her zaman geçerli UTF-8 vermeli; eşi olmayan vekil birimler U+FFFD
// olur, bu yüzden ad hiçbir zaman bildirilen birim sayısının üç katından uzun olamaz.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cekirdek/goruntu/masaustu.hpp"
#include "kestrova/kayitlar/ortam.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy < 2) return 0;
  const std::size_t bildirilen = static_cast<std::size_t>(veri[0]) | (static_cast<std::size_t>(veri[1]) << 8);
  const std::size_t icerik = std::min<std::size_t>(boy - 2, 256);
  // Tampon tam girdinin boyunda ayrılır: dışına okuma adres denetleyicisine takılır.
  std::vector<std::uint8_t> tampon(veri + 2, veri + 2 + icerik);
  const std::string ad = kestrova::masaustu_adini_coz(std::span<const std::uint8_t>(tampon), bildirilen);
  const std::size_t birim = std::min(bildirilen >= 2 ? bildirilen / 2 - 1 : 0, icerik / 2);
  if (ad.size() > 3 * birim) std::abort();
  if (!kestrova::gecerli_utf8(ad)) std::abort();
  return 0;
}

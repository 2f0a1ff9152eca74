// Sınama sunucularının yollarının ortak küçük iç yardımcıları (yalnız bu klasörden içerilir).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova::test {

// `{"message": metin}` gövdeli JSON yanıtı.
inline HttpYaniti ileti(int durum, std::string_view metin) {
  std::string g = "{\"message\":";
  json_dize_yaz(g, metin);
  g += '}';
  return HttpYaniti::json(durum, std::move(g));
}

// `bayt` rastgele baytın küçük harfli onaltılık yazımı.
inline std::string rastgele_hex(std::size_t bayt) {
  std::vector<std::uint8_t> b(bayt);
  randombytes_buf(b.data(), b.size());
  return onaltilik_yaz(b);
}

}  // namespace kestrova::test

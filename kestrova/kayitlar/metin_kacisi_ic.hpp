// Satır tabanlı metin dosyalarının ortak kaçışı (kayıt deposu, masaüstü girdileri): ters bölü,
// sekme, satır sonu ve satır başı ters bölüyle yazılır (\\, \t, \n, \r).
#pragma once

#include <string>
#include <string_view>

namespace kestrova::kayitlar_ic {

inline std::string ters_bolu_kacisi(std::string_view s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\t': o += "\\t"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o;
}

}  // namespace kestrova::kayitlar_ic

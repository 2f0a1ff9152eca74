// X11'de CLIPBOARD seçiminden bir biçimin okunuşu (yalnız bu klasörün _linux.cpp dosyaları).
#pragma once

#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Seçimin bir biçimdeki içeriği.
struct SecimIcerigi {
  std::string tur;     // içeriğin türünün adı (ör. "ATOM", "UTF8_STRING")
  int bicim_bit = 0;   // 8, 16 ya da 32
  std::string baytlar;          // 8 bitlik içerik
  std::vector<std::string> adlar;  // ATOM türünde içeriğin atom adları
};

// Ekran yoksa ya da bağlanılamazsa hata; seçimin sahibi yoksa ya da sahip bu biçimi vermezse
// yok (boş sonuç); sahip `sure_ms` içinde yanıt vermezse hata.
Sonuc<std::optional<SecimIcerigi>> secimi_oku(const char* bicim, int sure_ms);

}  // namespace kestrova::platform

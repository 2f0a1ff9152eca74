// Oturumun kullanıcısının bu sürecin ortamından bulunuşu (yalnız bu klasörün _linux.cpp dosyaları).
#pragma once

#include <optional>

#include "kestrova/kayitlar/hesap_linux.hpp"

namespace kestrova::platform {

// KESTROVA_OTURUM_KULLANICISI (ad ya da numara) ya da X ekranının (DISPLAY) yerel soketinin sahibi;
// kök hesabı ve bulunamayan hesap yok sayılır.
std::optional<Hesap> ortamdaki_oturum_hesabi();

}  // namespace kestrova::platform

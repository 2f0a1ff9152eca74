// Oturumun kullanıcısının bu sürecin ortamından bulunuşu (yalnız bu klasörün _linux.cpp dosyaları).
#pragma once

#include <optional>

#include <sys/types.h>

#include "kestrova/kayitlar/hesap_linux.hpp"

namespace kestrova::platform {

// KESTROVA_OTURUM_KULLANICISI (ad ya da numara) ya da X ekranını (DISPLAY) sunan sunucunun hesabı;
// kök hesabı ve bulunamayan hesap yok sayılır.
std::optional<Hesap> ortamdaki_oturum_hesabi();

// DISPLAY'in yerel X sunucusunun hesabı, sunucunun kendisinden (soketine bağlanılıp SO_PEERCRED):
// soket dosyasının sahibi değil. Yerel ekran yoksa ya da sunucuya bağlanılamazsa yok.
std::optional<uid_t> x_sunucusunun_hesabi();

}  // namespace kestrova::platform

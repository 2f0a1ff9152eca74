// Oturumların systemd-logind'den okunuşu (Linux).
// libsystemd'nin sd-login'i ilk kullanımda dlopen ile yüklenir; kitaplık yoksa ya da logind'in
// seat0 durum dosyası yoksa (logind çalışmıyor) tablo da yoktur.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/hizmet/oturum_tablosu.hpp"

namespace kestrova::platform {

// seat0'ın oturumları: kimlik, hal (`active` → etkin), kullanıcı (sınıfı `greeter` olan giriş
// ekranının kullanıcısı yoktur; `user` dışındaki öteki sınıflar atlanır), X ekranı ve yetki çerezi
// (oturum önderinin ortamındaki XAUTHORITY, dosyası oturumun hesabının ya da kökün ise). Konsol
// oturumu seat0'ın öndeki oturumudur. logind yoksa nullopt.
std::optional<OturumTablosu> logind_oturum_tablosu();

// logind'in oturum adı ("2", "c1") → tablonun u32 kimliği: onlu bir sayıysa kendisi, değilse adın
// üst biti 1 olan kararlı bir özeti (OTURUM_YOK hiçbir zaman).
std::uint32_t logind_oturum_kimligi(std::string_view ad);

// "AD=değer\0AD=değer\0…" ortam bloğunda `ad`ın değeri.
std::optional<std::string> ortam_blogunda(std::string_view blok, std::string_view ad);

}  // namespace kestrova::platform

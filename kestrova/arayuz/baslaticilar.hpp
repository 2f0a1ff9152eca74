// Adres defteri kayıtlarını kendi programlarında açanlar: Uzak Masaüstü (bağlantı dosyası ve
// istemcisi) ve SSH (yeni bir uçbirim penceresinde `ssh`). İkisi de UI iş parçacığında çalışır,
// başlattığı programı beklemez; başarı ya da kullanıcıya gösterilecek tek bir hata metni döner.
// Programlar argüman listesiyle, kabuksuz başlatılır.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::ana {

inline constexpr std::string_view ADRES_GECERSIZ = "Adres geçersiz";

// Denetim karakteri (U+0000–001F, U+007F, U+2028, U+2029) içeriyor mu; bozuk UTF-8 de sayılır.
bool denetim_karakteri_var(std::string_view metin);

// Bağlantı dosyasının adı ve içeriği (satır sonları CR LF; şifre hiç yazılmaz).
std::string rdp_dosya_adi(std::string_view adres);
std::string rdp_icerigi(std::string_view adres, std::optional<std::uint16_t> port,
                        const std::optional<std::string>& kullanici);
// Dosyayı kullanıcıya özel geçici klasöre yazar ve Uzak Masaüstü istemcisini başlatır.
Bos rdp_ac(const std::string& adres, std::optional<std::uint16_t> port, const std::optional<std::string>& kullanici);
// Yazılan dosyanın yolu (aynı adres hep aynı dosya).
std::filesystem::path rdp_dosya_yolu(std::string_view adres);

// SSH hedefi: kullanıcı verilmiş, boş değil ve adreste '@' yoksa "kullanici@adres", değilse adres.
// Boşluk, yedi yasak karakter (; & | ` $ " '), denetim karakteri ya da '-' ile başlayan hedef ya da
// makine kısmı (ssh onu seçenek sanar) "Adres geçersiz".
Sonuc<std::string> ssh_hedefi(const std::string& adres, const std::optional<std::string>& kullanici);
Bos ssh_ac(const std::string& adres, std::optional<std::uint16_t> port, const std::optional<std::string>& kullanici);

}  // namespace kestrova::ana

// Sırların diskte korunması.
//
// `koru` / `makine_icin_koru` bir bayt dizisini bu hesaba (ya da bu makineye) bağlı bir koruma
// kabına çevirir; `korumayi_coz` iki kapsamın kabını da açar. Başka bir hesabın kullanıcı
// kapsamındaki kabı açılmaz. Yönetici olarak yeniden çalıştırılan bir süreç, onu isteyen
// kullanıcı adına çalışır ve o kullanıcının kaplarını açar.
//
// Korumalı dosya: 4 baytlık `KSK1` ve ardından kullanıcı kapsamındaki kap. Bu ön eki taşımayan
// bir dosya düz bayt olarak okunur (çağıran, korumalı biçimde yeniden yazabilir).
//
// JSON içindeki tek bir sır: "dp1:" ve kabın dolgulu standart base64 metni.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

inline constexpr std::string_view KORUMALI_DOSYA_ONEKI = "KSK1";
inline constexpr std::string_view YEREL_SIFRE_ONEKI = "dp1:";

enum class KorumaKapsami : std::uint8_t { Kullanici = 0, Makine = 1 };

// Kullanıcı kapsamında korur (yalnız bu hesap açabilir).
Sonuc<Baytlar> koru(std::span<const std::uint8_t> duz);
// Makine kapsamında korur (bu makinenin her hesabı açabilir).
Sonuc<Baytlar> makine_icin_koru(std::span<const std::uint8_t> duz);
// İki kapsamın kabını da açar; başka hesabın ya da makinenin kabında, bozuk kapta hata.
Sonuc<Baytlar> korumayi_coz(std::span<const std::uint8_t> kap);

struct KorumaliIcerik {
  Baytlar baytlar;
  bool duz = false;  // dosya ön ek taşımıyordu, baytlar olduğu gibi alındı
};

// Dosya okunamazsa ya da koruması açılamazsa nedeniyle hata (okunamayan dosya ya da bozuk
// koruma anahtarı adıyla).
Sonuc<KorumaliIcerik> korumali_dosya_ac(const std::filesystem::path& yol);
// Aynısı, nedensiz: okunamazsa ya da koruması açılamazsa yok.
std::optional<KorumaliIcerik> korumali_dosya_oku(const std::filesystem::path& yol);
// `KSK1` + kullanıcı kapsamlı kap; dosyayı bütün olarak (geçici dosya + yeniden adlandırma),
// yalnız sahibine açık yazar. Koruma başarısızsa anahtarın hatası (anahtar dosyasının adıyla),
// yazma başarısızsa dosyanın adı ve sistemin nedeni.
Bos korumali_dosya_yaz(const std::filesystem::path& yol, std::span<const std::uint8_t> duz);

// "dp1:" + base64(koru(metin)). Koruma başarısızsa hata; çağıran bir şey yazmamalıdır.
Sonuc<std::string> yerel_sifrele(std::string_view sir);
// "dp1:" ile başlayan değer çözülür (base64, koruma, UTF-8; biri tutmazsa yok); başka her metin
// olduğu gibi döner.
std::optional<std::string> yerel_coz(std::string_view deger);

// Dolgulu standart base64 (ayırıcı ve boşluk kabul edilmez).
std::string base64_yaz(std::span<const std::uint8_t> veri);
std::optional<Baytlar> base64_oku(std::string_view metin);

inline std::span<const std::uint8_t> bayt_gorunumu(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace kestrova

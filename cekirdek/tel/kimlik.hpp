// Aygıt kimliği yardımcıları: aygıt numarası, görünen biçimi ve çözümü,
// anahtar parmak izi, SHA-256 ve onaltılık yazım. Saf ve yeniden girilebilir işlevler.
// (Tek kullanımlık şifre üreticisi `gecici_sifre_uret` cekirdek/tel/sifre.hpp'dedir.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

inline constexpr std::string_view KUCUK_ONALTILIK = "0123456789abcdef";
inline constexpr std::string_view BUYUK_ONALTILIK = "0123456789ABCDEF";

inline constexpr std::uint32_t EN_KUCUK_NUMARA = 100000000;
inline constexpr std::uint32_t EN_BUYUK_NUMARA = 999999999;

// SHA-256 (FIPS 180-4) özeti.
Bayt32 sha256_ozeti(std::span<const std::uint8_t> veri);
inline Bayt32 sha256_ozeti(std::string_view veri) {
  return sha256_ozeti({reinterpret_cast<const std::uint8_t*>(veri.data()), veri.size()});
}

// Her bayt için yüksek, sonra düşük yarımın hanesi, verilen 16 haneli kümeden.
std::string onaltilik_yaz(std::span<const std::uint8_t> veri,
                          std::string_view haneler = KUCUK_ONALTILIK);

// Tam 64 onaltılık haneden (iki harf büyüklüğü de) 32 bayt; başka her metin yok.
std::optional<Bayt32> onaltilik_32_oku(std::string_view metin);

// Açık anahtardan aygıt numarası: SHA-256("kestrova-numara:" ‖ anahtar) ilk 8 baytı büyük uçlu
// v; (v mod 900000000) + 100000000.
std::uint32_t numara_hesapla(const Bayt32& acik);

// "123 456 789". Aralık dışındaki bir numara (numara.txt'den ya da sunucudan gelebilir) sağdan
// üçerli gruplanır: 12345 -> "12 345", 4294967295 -> "4 294 967 295", 0 -> "0".
std::string numara_bicimle(std::uint32_t numara);

// Yazılmış bir metin aygıt numarası mı: iki uçtaki Unicode boşlukları kırpılır, her yerdeki boşluk
// (U+0020) ve '-' silinir; kalan tam 9 ASCII rakamı olmalı ve ilki 0 olmamalı.
std::optional<std::uint32_t> numara_coz(std::string_view metin);

// Güvenlik kodu: SHA-256(anahtar) ilk 6 baytı, büyük harf onaltılık, "XXXX·XXXX·XXXX".
std::string parmak_izi_yaz(const Bayt32& acik);

}  // namespace kestrova

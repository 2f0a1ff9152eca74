// Alan ayrımı etiketleri: her amaç için sabit, kısa ASCII bir ön ek. Her kurulumda ve
// sunucularda aynıdır; test sunucuları da bu başlığı kullanır.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrova::etiket {

inline constexpr std::string_view NUMARA = "kestrova-numara:";
inline constexpr std::string_view TLS_DISA_AKTARIM = "kestrova-bag:";
inline constexpr std::string_view KAYIT = "kestrova-kayit:";
inline constexpr std::string_view HESAP = "kestrova-hesap:";
inline constexpr std::string_view HOST = "kestrova-host:";
inline constexpr std::string_view ONAY = "kestrova-onay:";
inline constexpr std::string_view ROL_BAGLANAN = "baglanan";
inline constexpr std::string_view ROL_HOST = "host";
inline constexpr std::string_view SPAKE2_KIMLIK = "kestrova";
inline constexpr std::string_view UZAK_BAG = "kestrova-uzak-bag:";
inline constexpr std::string_view UZAK_BAG_PARMAK = "kestrova-uzak-bag-parmak:";

static_assert(NUMARA.size() == 16);
static_assert(TLS_DISA_AKTARIM.size() == 13);
static_assert(KAYIT.size() == 15);
static_assert(HESAP.size() == 15);
static_assert(HOST.size() == 14);
static_assert(ONAY.size() == 14);
static_assert(ROL_BAGLANAN.size() == 8);
static_assert(ROL_HOST.size() == 4);
static_assert(SPAKE2_KIMLIK.size() == 8);
static_assert(UZAK_BAG.size() == 18);
static_assert(UZAK_BAG_PARMAK.size() == 25);

}  // namespace kestrova::etiket

// Bu yapının sürümü: sürüm metninin sayı kısmı ve yapı numarası (yapının anı, Unix saniyesi).
// Yayımlanan bir güncelleme ancak daha büyük bir yapı numarası taşıyorsa bunun yerine geçer.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrova {

inline constexpr std::uint64_t YAPI_NUMARASI = 1794833193;
inline constexpr std::string_view SURUM_METNI = "0.1.0";

}  // namespace kestrova

// Koruma anahtarlarının platforma bağlı bulunuşu (koruma.cpp ve platform dosyaları kullanır).
#pragma once

#include <array>
#include <cstdint>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova::platform {

using KorumaAnahtari = std::array<std::uint8_t, 32>;

// Kapsamın anahtarı; `yarat` doğruysa yoksa yaratılır.
Sonuc<KorumaAnahtari> koruma_anahtari(KorumaKapsami kapsam, bool yarat);

}  // namespace kestrova::platform

// Koruma anahtarlarının platforma bağlı bulunuşu (koruma.cpp ve platform dosyaları kullanır).
#pragma once

#include <array>
#include <cstdint>

#include "cekirdek/hata.hpp"
#include "koruma.hpp"

namespace kestrova::platform {

using KorumaAnahtari = std::array<std::uint8_t, 32>;

// Kapsamın anahtarı; `yarat` doğruysa yoksa yaratılır.
Sonuc<KorumaAnahtari> koruma_anahtari(KorumaKapsami kapsam, bool yarat);

}  // namespace kestrova::platform

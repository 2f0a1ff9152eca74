// Görüntüleyicinin resim ölçekleyicisi.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

// w × h 0x00RRGGBB resmi W × H'ye ölçekler; boyutlardan biri 0 ise sıfırlarla dolu sonuç.
std::vector<uint32_t> resmi_olcekle(const uint32_t* kaynak, uint32_t w, uint32_t h, uint32_t W, uint32_t H);

}  // namespace kestrova

// Hizmetin günlüğü: hizmet klasöründe `hizmet.log`, olay başına bir satır (Unix zamanı, boşluk,
// ileti); dosya 1048576 bayttan büyükse önce `hizmet.1.log` olur.
#pragma once

#include <string_view>

namespace kestrova {

void hizmet_gunlugune_yaz(std::string_view ileti);

}  // namespace kestrova

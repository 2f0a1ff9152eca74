// Gömülü yazı tipi: derleme sırasında yazı tipi dosyası nesne dosyasına olduğu gibi eklenir
// (KESTROVA_GOMULU_YAZI, CMake'in verdiği yol).
#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "kestrova/goruntuleyici/gomulu_veri.hpp"

#ifndef KESTROVA_GOMULU_YAZI
#error "KESTROVA_GOMULU_YAZI tanımlı değil"
#endif

namespace kestrova {

KESTROVA_GOMULU_VERI(gomulu_yazi_tipi, KESTROVA_GOMULU_YAZI)

}  // namespace kestrova

// Gömülü yazı tipi: derleme sırasında yazı tipi dosyası nesne dosyasına olduğu gibi eklenir
// (KESTROVA_GOMULU_YAZI, CMake'in verdiği yol).
#include <cstddef>

#include "kestrova/goruntuleyici/arac_cubugu.hpp"

#ifndef KESTROVA_GOMULU_YAZI
#error "KESTROVA_GOMULU_YAZI tanımlı değil"
#endif

__asm__(
    ".pushsection .rodata\n"
    ".balign 16\n"
    ".global kestrova_gomulu_yazi_basi\n"
    ".hidden kestrova_gomulu_yazi_basi\n"
    "kestrova_gomulu_yazi_basi:\n"
    ".incbin \"" KESTROVA_GOMULU_YAZI "\"\n"
    ".global kestrova_gomulu_yazi_sonu\n"
    ".hidden kestrova_gomulu_yazi_sonu\n"
    "kestrova_gomulu_yazi_sonu:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" const unsigned char kestrova_gomulu_yazi_basi[];
extern "C" const unsigned char kestrova_gomulu_yazi_sonu[];

namespace kestrova {

std::span<const unsigned char> gomulu_yazi_tipi() {
  return {kestrova_gomulu_yazi_basi,
          static_cast<std::size_t>(kestrova_gomulu_yazi_sonu - kestrova_gomulu_yazi_basi)};
}

}  // namespace kestrova

// Derleme sırasında bir dosyayı nesne dosyasına olduğu gibi gömen makro (.incbin). Yol, CMake'in
// kaynak dosyasına verdiği bir önişlemci tanımıdır:
//
//   KESTROVA_GOMULU_VERI(gomulu_yazi_baytlari, KESTROVA_GOMULU_YAZI)
//
// `ad`ı, gömülü baytları `std::span<const unsigned char>` olarak veren bir işlev olarak tanımlar
// (bulunduğu ad alanında). Her ad bir kez, tek bir kaynak dosyasında kullanılmalıdır.
#pragma once

#include <cstddef>
#include <span>

#define KESTROVA_GOMULU_VERI(ad, yol)                                                                       \
  __asm__(".pushsection .rodata\n"                                                                          \
          ".balign 16\n"                                                                                    \
          ".global kestrova_gomulu_" #ad "_basi\n"                                                          \
          ".hidden kestrova_gomulu_" #ad "_basi\n"                                                          \
          "kestrova_gomulu_" #ad "_basi:\n"                                                                 \
          ".incbin \"" yol "\"\n"                                                                           \
          ".global kestrova_gomulu_" #ad "_sonu\n"                                                          \
          ".hidden kestrova_gomulu_" #ad "_sonu\n"                                                          \
          "kestrova_gomulu_" #ad "_sonu:\n"                                                                 \
          ".byte 0\n"                                                                                       \
          ".popsection\n");                                                                                 \
  extern "C" const unsigned char kestrova_gomulu_##ad##_basi[];                                             \
  extern "C" const unsigned char kestrova_gomulu_##ad##_sonu[];                                             \
  std::span<const unsigned char> ad() {                                                                     \
    return {kestrova_gomulu_##ad##_basi,                                                                    \
            static_cast<std::size_t>(kestrova_gomulu_##ad##_sonu - kestrova_gomulu_##ad##_basi)};            \
  }

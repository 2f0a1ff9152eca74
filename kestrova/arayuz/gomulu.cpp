// Gömülü yazı tipleri ve resimler; yollar CMake'ten gelir (kestrova/CMakeLists.txt).
#include "kestrova/arayuz/gomulu.hpp"

#include "kestrova/goruntuleyici/gomulu_veri.hpp"

#if !defined(KESTROVA_KALIN_YAZI) || !defined(KESTROVA_ESARALIKLI_YAZI) || !defined(KESTROVA_SIMGE_PNG) || \
    !defined(KESTROVA_LOGO_PNG)
#error "gömülü veri yolları tanımlı değil"
#endif

namespace kestrova {

// Each line pairs an accessor declared in gomulu.hpp with a path macro supplied by the build; the
// #error above stops compilation when one of the four macros is undefined.
KESTROVA_GOMULU_VERI(gomulu_kalin_yazi, KESTROVA_KALIN_YAZI)
KESTROVA_GOMULU_VERI(gomulu_esaralikli_yazi, KESTROVA_ESARALIKLI_YAZI)
KESTROVA_GOMULU_VERI(uygulama_simgesi, KESTROVA_SIMGE_PNG)
KESTROVA_GOMULU_VERI(serit_logosu, KESTROVA_LOGO_PNG)

}  // namespace kestrova

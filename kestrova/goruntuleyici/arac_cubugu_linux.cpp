// Linux: dağıtımların arayüz yazı tipleri birbirini tutmaz; çubuk her yerde aynı görünsün diye
// gömülü yazı tipi kullanılır.
#include "kestrova/goruntuleyici/arac_cubugu_platform.hpp"

namespace kestrova {

std::optional<std::vector<unsigned char>> sistem_yazi_tipi_oku() { return std::nullopt; }

}  // namespace kestrova

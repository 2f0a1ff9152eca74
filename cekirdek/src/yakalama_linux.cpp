/*
 * Supplies a yakalayici_kur that creates no capturer and always returns an error.
 */
#include "cekirdek/yakalama.hpp"

namespace kestrova {

Sonuc<std::unique_ptr<Yakalayici>> yakalayici_kur() {
  return Hata("ekran yakalayıcısı bu derlemede henüz yok");
}

}  // namespace kestrova

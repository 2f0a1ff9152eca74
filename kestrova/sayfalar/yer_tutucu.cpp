/*
 * Draws the placeholder window body; kapansin is only ever set to true, so the caller must
 * initialise it.
 */
#include <imgui.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void pencere_yer_tutucu_govdesi(Pencere& pencere, const Palet& p, bool& kapansin) {
  pencere_yer_tutucusu(pencere, p);
  if (dugme(p, "Kapat##pencere-kapat")) kapansin = true;
}

}  // namespace kestrova::ana

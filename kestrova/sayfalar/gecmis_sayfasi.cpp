// Geçmiş sayfası (yer tutucu).
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void gecmis_sutunu(Uygulama& /*u*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(17), p.yazi, "Geçmiş");
}

}  // namespace kestrova::ana

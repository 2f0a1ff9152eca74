// Adres defteri sayfasının yan ve ayrıntı sütunları, kasa durumu (yer tutucu).
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void yan_sutun(Uygulama& /*u*/, const DefterGorunumu& /*g*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(15), p.yazi, "Görünüm");
}

void detay_sutunu(Uygulama& /*u*/, const DefterGorunumu& /*g*/, const Palet& /*p*/,
                  std::vector<Eylem>& /*eylemler*/) {}

void kasa_durumu_sutunu(Uygulama& /*u*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(17), p.yazi, "Adres defteri");
}

}  // namespace kestrova::ana

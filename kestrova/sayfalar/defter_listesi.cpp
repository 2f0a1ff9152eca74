// Adres defteri sayfasının kayıt listesi (yer tutucu).
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void liste_sutunu(Uygulama& /*u*/, const DefterGorunumu& /*g*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(17), p.yazi, "Tüm bilgisayarlar");
}

}  // namespace kestrova::ana

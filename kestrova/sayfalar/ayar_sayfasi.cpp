// Ayarlar sayfası (yer tutucu).
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void ayar_sayfasi_ciz(Uygulama& /*u*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(17), p.yazi, "Ayarlar");
}

}  // namespace kestrova::ana

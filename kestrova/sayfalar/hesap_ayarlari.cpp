// Ayarların hesap bölümü (yer tutucu).
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void hesap_ayarlari(Uygulama& /*u*/, const Palet& p, std::vector<Eylem>& /*eylemler*/) {
  renkli_metin(kalin_yazi(15), p.yazi, "Hesap");
}

}  // namespace kestrova::ana

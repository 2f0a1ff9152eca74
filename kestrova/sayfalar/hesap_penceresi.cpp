// Hesap penceresi (yer tutucu).
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void hesap_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Hesap& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Hesap>());
}

}  // namespace kestrova::ana

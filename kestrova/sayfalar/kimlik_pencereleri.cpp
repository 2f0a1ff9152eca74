// Kimlik ve erişim pencereleri (yer tutucu).
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void kalici_sifre_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::KaliciSifre& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::KaliciSifre>());
}

void takma_ad_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::TakmaAd& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::TakmaAd>());
}

void numara_yenile_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::NumaraYenile& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::NumaraYenile>());
}

void gozetimsiz_erisim_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::GozetimsizErisim& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::GozetimsizErisim>());
}

void gorunen_ad_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::GorunenAd& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::GorunenAd>());
}

}  // namespace kestrova::ana

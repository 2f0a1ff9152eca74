// Adres defteri pencereleri (yer tutucu).
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

void kayit_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Kayit& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Kayit>());
}

void sube_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Sube& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Sube>());
}

void kasa_sifresi_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::KasaSifresi& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::KasaSifresi>());
}

void csv_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Csv& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Csv>());
}

void varkent_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Varkent& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Varkent>());
}

void etiketler_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::Etiketler& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::Etiketler>());
}

void sube_sil_penceresi(Uygulama& /*u*/, const Palet& p, pencereler::SubeSil& durum, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  Pencere pc{std::move(durum)};
  pencere_yer_tutucu_govdesi(pc, p, kapansin);
  durum = std::move(*pc.al<pencereler::SubeSil>());
}

}  // namespace kestrova::ana

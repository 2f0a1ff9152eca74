// Ayarlar sayfasının bölüm gövdeleri (hesap bölümü dışında): her biri bölüm kartının içini
// satırlarla çizer. Ayarlar kaydının satırları yalnız çalışma kopyasını değiştirir; ötekiler
// pencere açar (eylem), iş başlatır ya da küçük bir dosyayı hemen yazar.
#pragma once

#include <vector>

#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/ayar_sayfasi_modeli.hpp"

namespace kestrova::ana {

void guvenlik_bolumu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, Ayarlar& calisma,
                     const IlkeKilitleri& kilitler);
void gelen_baglantilar_bolumu(const Palet& p, Ayarlar& calisma, const IlkeKilitleri& kilitler, bool hizmet_kurulu,
                              kestrova::Pencere* pencere);
void baslangic_bolumu(Uygulama& u, const Palet& p, bool hizmet_kurulu, std::vector<Eylem>& eylemler);
void kimlik_bolumu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
void gorunum_bolumu(Uygulama& u, const Palet& p);
void hakkinda_bolumu(Uygulama& u, const Palet& p);

}  // namespace kestrova::ana

// Adres defteri sayfasının kayıt satırları; orta sütun (`liste_sutunu`, girisler.hpp) çağırır.
#pragma once

#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"

namespace kestrova::ana {

struct Uygulama;

// Satırlar verilen sırayla, grupluysa şube başlıklarıyla. Satıra tıklamak seçimi değiştirir;
// çift tık `KaydaBaglan`, yıldız `SikKullanilanDegistir` koyar, sağ tık kaydın menüsünü açar.
// Görünmeyen satırlar yalnız yer kaplar. `secileni_goster`: seçili satır (tuşlarla yeni seçildi)
// kaydırma alanında tam görünmüyorsa alan ona kaydırılır.
void kayit_satirlari_ciz(Uygulama& u, const ListeModeli& m, const KolonDuzeni& d, const DefterGorunumu& g,
                         const Palet& p, std::vector<Eylem>& eylemler, bool secileni_goster = false);

}  // namespace kestrova::ana

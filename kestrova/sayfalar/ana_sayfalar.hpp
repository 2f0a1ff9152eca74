// Ana pencerenin orta alanı ve iletişim pencereleri: bildirimler, geçerli sayfa ve bekleyen pencere.
#pragma once

#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Bildirimler ve `sayfa`nın sayfası; eylemler listeye.
void sayfa_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// `acik_pencere` varsa kipli pencere olarak; arka plana tıklama ya da Escape kapatır.
void acik_pencereyi_goster(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);

}  // namespace kestrova::ana

// Ana pencerenin orta alanı ve iletişim pencereleri. Şimdilik yer tutucudur: bağlan sayfası (bu
// bilgisayarın numarası ve şifresi, bağlan kutusu, son bağlantılar), bildirimler, öteki sayfalar
// için başlık, ve iki çalışan pencere (şifre sorusu, gelen bağlantı isteği); öteki pencereler
// adlarını ve bir "Kapat" düğmesini gösterir.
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

// Üst çubuk: solda ürün işareti ve iki parçalı adı, ortada dört sayfa sekmesi, sağ uçta hesap
// düğmesi ve onun solunda bu bilgisayarın hostunun durum rozeti. Çubuk durumu değiştirmez:
// sekmeler, giriş düğmesi ve menü öğeleri eylem koyar; yalnız tema seçimi hemen uygulanır.
// Kararlar ust_cubuk_modeli.hpp'dedir.
#pragma once

#include <imgui.h>

#include <vector>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"

namespace kestrova::ana {

struct Uygulama;

// Pencerenin üstünde 58 yüksekliğinde "ust" paneli; kare güncellemesi sayfadan önce çağırır.
void ust_cubuk(kestrova::Pencere& arayuz, Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Aynısı, durumdan kurulmuş girdiyle; hesap menüsü açıldığında durum gerekir (yoksa boş menü).
void ust_cubuk_ciz(kestrova::Pencere& arayuz, const UstCubukGirdisi& g, const Uygulama* u, const Palet& p,
                   std::vector<Eylem>& eylemler);

// Tema satırı: "Tema" etiketi ve "Sistem", "Açık", "Koyu" seçenekleri; seçim hemen uygulanır ve
// `tema.txt`'ye yazılır.
void tema_satiri(kestrova::Pencere& arayuz, const Palet& p);
// Çıkış yapılmışken "Tema" düğmesinin menüsü (en az 180 genişlik).
void tema_menusu(kestrova::Pencere& arayuz, const Palet& p);

}  // namespace kestrova::ana

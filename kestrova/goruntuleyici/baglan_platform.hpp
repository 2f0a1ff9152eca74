// Görüntüleyici açılırken, pencere sistemi açılmadan önce işletim sistemine sorulanlar.
#pragma once

#include <optional>

#include "kestrova/goruntuleyici/goruntuleyici.hpp"

namespace kestrova {

struct PencereOnBilgisi {
  // Pencere sistemine hiç ulaşılamıyor (X ekranına bağlanılamadı): pencere açılamayacak.
  bool ulasilamaz = false;
  // Pencerenin açılacağı monitör (pencere sisteminin ilk ekranı); bilinmiyorsa yok.
  std::optional<MonitorBilgisi> monitor;
};

// Pencere sistemine kısa bir bağlantıyla sorar; herhangi bir iş parçacığından çağrılabilir.
PencereOnBilgisi pencere_on_bilgisi();

// Pencere sistemi, bağlantının iş parçacıkları çalışırken açılacak: sürecin ortamı, başka iş
// parçacığı başlamadan buna hazırlanır (ortam değişkenleri yalnız o zaman güvenle değişir). Linux'ta
// oturum veriyolu yoksa D-Bus'a bağlanma kapatılır; giriş yönteminin Compose tablosu için (kullanıcı
// kendi yerini vermediyse) veri klasöründe `COMPOSE_ONBELLEGI` klasörü verilir (XCOMPOSECACHE).
void pencere_ortamini_hazirla();

// Veri klasöründe, libX11'in ayrıştırılmış Compose tablolarını sakladığı klasörün adı.
inline constexpr const char* COMPOSE_ONBELLEGI = "compose-onbellegi";

}  // namespace kestrova

// Adres defteri sayfasının çizim dosyalarının ortak parçaları: çerçeveli kart ve ayrıntı
// panelinin gövdesi. Sütunların giriş noktaları girisler.hpp'dedir.
#pragma once

#include <imgui.h>

#include <functional>
#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/defter_modeli.hpp"

namespace kestrova::ana {

// Çerçeveli kart: imlecin yerinden kullanılabilir genişliğin tamamı; içerik iç kenarların
// arasında çizilir ve iç genişliği alır. Yüksekliği içeriğinkidir.
struct KartBicimi {
  RenkRgba dolgu;
  RenkRgba kenar;
  float kose = 10;
  ImVec2 ic{12, 10};
};
void kart_ciz(const KartBicimi& b, const std::function<void(float genislik)>& icerik);

// Ayrıntı panelinin gövdesi: seçili kaydın başlığı, "Bağlan", "Düzenle", "Adresi kopyala",
// alanları, son bağlantıları ve notu.
void kayit_detayi_ciz(Uygulama& u, const DefterGorunumu& g, const KayitGorunumu& k, const Palet& p,
                      std::vector<Eylem>& eylemler);

}  // namespace kestrova::ana

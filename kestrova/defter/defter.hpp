// Adres defterinin istemcisi: cihazın adres defteri yollarındaki kimlik bilgileri ve son okunan
// ham defter. Düz veridir; kilidi yoktur (pencere onu tek bir kilidin arkasında tutar, her adres
// defteri işi kilidi bütün işlemi boyunca tutar).
#pragma once

#include <optional>
#include <string>

#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

struct Defter {
  std::string cihaz_id;  // cihazın Ed25519 açık anahtarı, 64 küçük onaltılık rakam
  std::string jeton;     // cihazın hesaptaki kaydının jetonu
  std::string firma_id;  // aynı kaydın firması; yerel anahtar deposunu da seçer
  std::optional<Ham> ham;  // son okunan defter; ilk başarılı okumaya kadar yok
};

}  // namespace kestrova

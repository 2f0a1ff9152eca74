// acilis.cpp'nin platforma bağlı parçası.
#pragma once

namespace kestrova::ana::platform {

// Başlığı ve sınıfı "Kestrova" olan üst düzey pencereyi bulur, geri getirir, öne alır ve
// etkinleştirir; bulunamazsa false.
bool kestrova_penceresini_one_getir();

}  // namespace kestrova::ana::platform

// Başlatıcıların platforma bağlı parçası: hangi programların hangi argümanlarla deneneceği.
#pragma once

#include <string>
#include <vector>

namespace kestrova::ana::platform {

// Sırayla denenecek komutlar (ilk öğe program adı, PATH'te aranır); ilk bulunan başlatılır.
using Komutlar = std::vector<std::vector<std::string>>;
Komutlar rdp_komutlari(const std::string& dosya);
Komutlar ssh_komutlari(const std::string& port, const std::string& hedef);

}  // namespace kestrova::ana::platform

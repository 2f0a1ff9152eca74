// Araç çubuğu çiziminin işletim sistemine dokunan küçük parçası.
#pragma once

#include <optional>
#include <vector>

namespace kestrova {

// Sistemin arayüz yazı tipi dosyasının baytları; bu platformda kullanılacak biri yoksa boş.
std::optional<std::vector<unsigned char>> sistem_yazi_tipi_oku();

}  // namespace kestrova

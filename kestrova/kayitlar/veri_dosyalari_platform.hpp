// veri_dosyalari.cpp'nin platforma bağlı parçaları.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::platform {

// İşletim sisteminin bildiği kısa bilgisayar adı.
std::optional<std::string> sistem_bilgisayar_adi();
// Dışarıya giden yolun yerel adresi (paket gönderilmez).
std::optional<std::string> giden_yerel_adres();
// Dosya ve klasörü yalnız yöneticinin değiştirebildiği bir dosya mı.
bool yalniz_yonetici_yazabilir(const std::filesystem::path& yol);

}  // namespace kestrova::platform

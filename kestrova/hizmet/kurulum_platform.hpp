// Kurulumun platforma bağlı parçaları (yalnız hizmet klasörü kullanır).
#pragma once

#include <filesystem>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Dosyayı hedefin yanına (aynı klasörde geçici bir ada) yazar, diske indirir, çalıştırılabilir yapar
// ve hedefin üstüne taşır: hedef hiçbir an yarım kalmaz.
Bos dosyayi_yerine_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

}  // namespace kestrova::platform

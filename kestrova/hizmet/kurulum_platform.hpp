// Kurulumun platforma bağlı parçaları (yalnız hizmet klasörü kullanır).
#pragma once

#include <filesystem>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Dosyayı hedefin yanına (aynı klasörde geçici bir ada) yazar, diske indirir, çalıştırılabilir yapar
// ve hedefin üstüne taşır: hedef hiçbir an yarım kalmaz.
Bos dosyayi_yerine_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// Hizmet durduktan sonra: yerel kanal klasöründe kimsenin tutmadığı kanal soketlerini ve kilit
// dosyalarını siler (çalışan bir hostun kanalı kalır); klasör boşalırsa onu da.
void yerel_kanal_klasorunu_temizle();

}  // namespace kestrova::platform

// Tepsinin platform parçaları (Linux: tepsi_linux.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace kestrova::platform {

// Şeridi gizli tutan iş parçacığının gövdesi: kendi pencere sistemi bağlantısıyla, pencere var
// oldukça ve durdurulmadıkça, gizli bayrağı kalkmışken pencere görünür olunca (eşlenme olayıyla)
// gizler; boşta uyanmaz.
void seridi_gizli_tut(std::stop_token dur, std::uint64_t pencere, std::shared_ptr<const std::atomic<bool>> gizli);

// Bu kullanıcı oturumunun kısa anahtarı (oturum başına kilit dosyalarının adı için).
std::string oturum_anahtari();

}  // namespace kestrova::platform

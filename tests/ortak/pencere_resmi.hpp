// Gerçek bir pencerede (Xvfb) çizilen bir karenin resmi: pencere verilen görünümle açılır, her
// karede `kare`yi çizer; 20. karede resim `yol`a yazılır, 22. karede pencere kapanır. Çözülmüş
// resim döner (açılamadıysa ya da resim yazılmadıysa yok; pencerenin hatası sınamaya yazılır).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"

namespace kestrova::test {

std::optional<CozulmusResim> pencere_resmi(const PencereSecenekleri& s, bool koyu,
                                           const std::function<void(Pencere&)>& kare,
                                           const std::filesystem::path& yol);

}  // namespace kestrova::test

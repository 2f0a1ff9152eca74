// Hostun sinyal sunucusuna kaydının durumu: ulaşılabilir mi ve gösterilecek metin. Hafif başlık:
// durumu gösteren uygulama parçaları (yerel kanal, pencere) Asio'suz içerir.
#pragma once

#include <optional>
#include <string>

#include "cekirdek/tel/kilitli.hpp"

namespace kestrova {

struct InternetDurumu {
  bool ulasilabilir = false;
  std::string metin;
  bool operator==(const InternetDurumu&) const = default;
};
// Sunucu adresi yoksa boş kalır; varsa başta (false, "Sunucuya bağlanılıyor…").
using InternetHucresi = Kilitli<std::optional<InternetDurumu>>;

}  // namespace kestrova

// Kabul edilmiş bir bağlantı biletinin sonucu (hesap kipi).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

struct BiletSonucu {
  // Oturumda izleyicinin adı olarak gösterilen metin.
  std::string gorunen_ad;
  // Bileti tanıtan alanlar (paylaşım denetimine olduğu gibi verilir): kişisel biletlerde
  // paylaşım kimliği ve izleyicinin açık anahtarı.
  std::optional<std::string> paylasim_id;
  std::optional<std::array<std::uint8_t, 32>> bakan;
  // Yalnız izleme (tam denetim bunun tersidir).
  bool yalniz_izleme = false;
  // Her bağlantıda yerel kullanıcıya sorulsun.
  bool sor = false;

  bool operator==(const BiletSonucu&) const = default;
};

}  // namespace kestrova

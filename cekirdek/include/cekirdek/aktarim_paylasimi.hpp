// Görüntüleyici oturumunun aktarım ve pano teklifi durumu: oturumun görevleri yazar, pencere okur.
//
// Sayaçlar kilitsiz okunan atomik değerlerdir; adlar, hata metni, bekleyen pano teklifi ve son
// kaydedilen dosya ayrı ayrı kilitlidir ve her kilit kısa süre, tek başına tutulur.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cekirdek/kilitli.hpp"

namespace kestrova {

struct PanoTeklifi {
  uint64_t toplam = 0;  // bayt
  uint32_t adet = 0;
  uint8_t taraf = 2;  // 0 bu bilgisayarda, 1 karşı bilgisayarda kopyalandı, 2 yok
  bool operator==(const PanoTeklifi&) const = default;
};

struct AktarimPaylasimi {
  std::atomic<uint64_t> alinan_bayt{0};
  std::atomic<uint64_t> alinacak_bayt{0};
  std::atomic<uint64_t> gonderilen_bayt{0};
  std::atomic<uint64_t> gonderilecek_bayt{0};
  Kilitli<std::string> alinan_ad;
  Kilitli<std::string> gonderilen_ad;
  Kilitli<std::optional<std::string>> aktarim_hatasi;
  Kilitli<PanoTeklifi> pano_teklifi;
  // Bir indirmenin kaydettiği son dosyanın yolu; pencere alır ve boşaltır.
  Kilitli<std::optional<std::string>> son_kaydedilen;
};

}  // namespace kestrova

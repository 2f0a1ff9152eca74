// Linux'ta donanım H.264 kodlayıcısı yok: açılış her zaman başarısız olur ve tutucu OpenH264'e
// geçer.
#include "cekirdek/goruntu/mf.hpp"

namespace kestrova {

Sonuc<std::unique_ptr<DonanimKodlayici>> mf_kodlayici_ac(std::uint32_t, std::uint32_t,
                                                         std::uint32_t, std::uint8_t) {
  return Hata("donanım H.264 kodlayıcısı yok", "bu platformda donanım kodlayıcısı desteklenmiyor");
}

}  // namespace kestrova

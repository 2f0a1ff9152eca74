#include "kestrova/hizmet/dosya_sistemi.hpp"

#include "kestrova/hizmet/oturum_kullanicisi.hpp"

namespace kestrova {

DosyaCalistirici host_dosya_calistiricisi(bool hizmet) {
  if (!hizmet) return dogrudan_calistirici();
  return [](const std::function<void()>& is) -> Bos { return kullanici_olarak_calistir(is); };
}

}  // namespace kestrova

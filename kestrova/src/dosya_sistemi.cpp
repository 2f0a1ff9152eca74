/*
 * Selects, by whether the service started the host, how file work is run and which folder receives
 * files.
 */
#include "dosya_sistemi.hpp"

#include "klasorler.hpp"
#include "oturum_kullanicisi.hpp"

namespace kestrova {

DosyaCalistirici host_dosya_calistiricisi(bool hizmet) {
  // Without the service, no switch to another user's identity is needed.
  if (!hizmet) return dogrudan_calistirici();
  return [](const std::function<void()>& is) -> Bos { return kullanici_olarak_calistir(is); };
}

std::filesystem::path alma_klasoru_bul(bool hizmet) {
  if (hizmet) return genel_klasor();
  const auto k = gecici_klasor();
  (void)ozel_klasor_hazirla(k);
  return k;
}

}  // namespace kestrova

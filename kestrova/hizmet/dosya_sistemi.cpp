/*
 * Chooses how the host does file work: directly, or as the session's user with that user's own
 * receive folder when the service started the host.
 */
#include "kestrova/hizmet/dosya_sistemi.hpp"

#include "kestrova/hizmet/oturum_kullanicisi.hpp"

namespace kestrova {

DosyaCalistirici host_dosya_calistiricisi(bool hizmet) {
  if (!hizmet) return dogrudan_calistirici();
  return [](const std::function<void()>& is) -> Bos { return kullanici_olarak_calistir(is); };
}

AlmaKlasoruHazirlayici host_alma_klasoru_hazirlayicisi(bool hizmet, std::filesystem::path kok) {
  if (!hizmet) return {};
  return [kok = std::move(kok)] { return oturum_kullanicisinin_klasoru(kok); };
}

}  // namespace kestrova

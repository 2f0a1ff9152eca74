/*
 * Routes icon events and menu choices to one process-wide pair of handlers, and picks which
 * implementation an icon gets when it is created. Installing and delivering go through the same
 * mutex, so either may happen on a different thread.
 */
#include "kestrova/arayuz/bildirim_simgesi.hpp"

#include <mutex>

#include "kestrova/arayuz/bildirim_simgesi_kaydedici.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

std::mutex isleyici_kilidi;
SimgeIsleyicileri& isleyiciler() {
  static SimgeIsleyicileri i;
  return i;
}

}  // namespace

void simge_isleyicilerini_kur(SimgeIsleyicileri i) {
  std::lock_guard k(isleyici_kilidi);
  isleyiciler() = std::move(i);
}

// The handler is copied under the lock but called after it is released, so a handler may itself
// install new handlers without deadlocking.
void simge_olayini_bildir(const SimgeOlayi& olay) {
  std::function<void(const SimgeOlayi&)> f;
  {
    std::lock_guard k(isleyici_kilidi);
    f = isleyiciler().simge;
  }
  if (f) f(olay);
}

void menu_secimini_bildir(const std::string& kimlik) {
  std::function<void(const std::string&)> f;
  {
    std::lock_guard k(isleyici_kilidi);
    f = isleyiciler().menu;
  }
  if (f) f(kimlik);
}

Sonuc<std::unique_ptr<BildirimSimgesi>> bildirim_simgesi_kur(SimgeKurulumu kurulum) {
  if (auto dosya = ortam_metni("KESTROVA_SIMGE_KAYDI"); dosya && !dosya->empty())
    return std::unique_ptr<BildirimSimgesi>(std::make_unique<KaydediciSimge>(std::move(kurulum), *dosya));
  return platform::bildirim_simgesi_kur(std::move(kurulum));
}

}  // namespace kestrova

#include "kestrova/hizmet/oturum_kullanicisi.hpp"

namespace kestrova {

bool oturum_kullanicisina_ait_mi(const std::optional<std::string>& windows_kullanici) {
  if (!windows_kullanici) return false;
  // Oturumun kullanıcısı bilinmiyorsa (oturumda kimse yok, kaynağı yok, X sunucusunu kök
  // çalıştırıyor) kimse onun sayılmaz.
  const auto sid = oturum_kullanici_sid();
  if (!sid) return false;
  if (sid->size() != windows_kullanici->size()) return false;
  for (std::size_t i = 0; i < sid->size(); ++i) {
    auto kucuk = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (kucuk((*sid)[i]) != kucuk((*windows_kullanici)[i])) return false;
  }
  return true;
}

}  // namespace kestrova

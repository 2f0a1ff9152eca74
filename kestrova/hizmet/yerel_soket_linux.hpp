// Unix soketi adresi: hizmet yöneticisinin denetim soketi ve yerel kanal bunu paylaşır. Yerel
// kanalın klasörü: hizmetin hostlarının soketleri ve kilitleri orada; kaldırma onu temizler.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "kestrova/kayitlar/ortam.hpp"

#include <sys/socket.h>
#include <sys/un.h>

namespace kestrova {

// `yol` adresin yol alanına sığmıyorsa yanlış.
inline bool soket_adresi(const std::filesystem::path& yol, sockaddr_un& a) {
  a = sockaddr_un{};
  a.sun_family = AF_UNIX;
  const std::string s = yol.string();
  if (s.size() >= sizeof a.sun_path) return false;
  std::copy(s.begin(), s.end(), a.sun_path);
  return true;
}

// Yerel kanalın klasörü: KESTROVA_BORU_KLASORU, yoksa /run/kestrova.
inline std::filesystem::path yerel_kanal_klasoru() {
  if (auto k = ortam_metni("KESTROVA_BORU_KLASORU"); k && !k->empty()) return *k;
  return "/run/kestrova";
}

}  // namespace kestrova

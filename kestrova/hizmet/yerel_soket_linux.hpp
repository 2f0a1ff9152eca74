// Unix soketi adresi: hizmet yöneticisinin denetim soketi ve yerel kanal bunu paylaşır.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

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

}  // namespace kestrova

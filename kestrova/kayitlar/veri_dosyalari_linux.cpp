/*
 * Asks the Linux kernel for the short host name, for the local IPv4 address that outgoing traffic
 * would use, and whether only root can change a given file. The three functions are independent
 * and share no state. A failed system call becomes nullopt or false, not an error.
 */
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/kayitlar/veri_dosyalari_platform.hpp"

namespace kestrova::platform {

std::optional<std::string> sistem_bilgisayar_adi() {
  char ad[256] = {};
  // The last byte stays zero, so a truncated name is still terminated.
  if (::gethostname(ad, sizeof ad - 1) != 0) return std::nullopt;
  std::string s(ad);
  // `hostname -s` gibi: ilk noktaya kadar.
  if (auto nokta = s.find('.'); nokta != std::string::npos) s.resize(nokta);
  return s;
}

std::optional<std::string> giden_yerel_adres() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<std::string> sonuc;
  sockaddr_in yerel{};
  yerel.sin_family = AF_INET;
  sockaddr_in hedef{};
  hedef.sin_family = AF_INET;
  hedef.sin_port = htons(80);
  ::inet_pton(AF_INET, "8.8.8.8", &hedef.sin_addr);
  sockaddr_in bulunan{};
  socklen_t uzunluk = sizeof bulunan;
  // connect on a UDP socket sends nothing; it makes the kernel choose a route and source address,
  // which getsockname then reads.
  if (::bind(s, reinterpret_cast<sockaddr*>(&yerel), sizeof yerel) == 0 &&
      ::connect(s, reinterpret_cast<sockaddr*>(&hedef), sizeof hedef) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&bulunan), &uzunluk) == 0) {
    char metin[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &bulunan.sin_addr, metin, sizeof metin)) sonuc = metin;
  }
  ::close(s);
  return sonuc;
}

bool yalniz_yonetici_yazabilir(const std::filesystem::path& yol) {
  auto guvenli = [](const struct stat& st) {
    // Root-owned with mode 0644 passes; 0664 fails.
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  // O_NOFOLLOW refuses a symbolic link as the last path component, and fstat then examines the
  // very file that was opened.
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool dosya = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && guvenli(st);
  ::close(fd);
  if (!dosya) return false;
  // Klasörü başkası yazabiliyorsa dosyayı yenisiyle değiştirebilir; kökün yapışkan bitli
  // klasöründe ise kökün dosyasını kimse taşıyamaz ya da silemez.
  struct stat kst {};
  const auto klasor = yol.has_parent_path() ? yol.parent_path() : std::filesystem::path(".");
  if (::stat(klasor.c_str(), &kst) != 0) return false;
  if (guvenli(kst)) return true;
  // A root-owned folder with mode 1777 passes here, one with 0777 does not.
  return (kst.st_mode & S_ISVTX) != 0 && kst.st_uid == 0;
}

}  // namespace kestrova::platform

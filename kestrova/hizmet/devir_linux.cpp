// Devir dosyasının Linux'taki yaratılması ve sahip denetimli okunması.
#include "kestrova/hizmet/devir.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"

namespace kestrova::platform {

Bos ozel_dosya_yarat(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik) {
  const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Hata(sistem_hata_metni(errno));
  std::size_t yazilan = 0;
  while (yazilan < icerik.size()) {
    // write may take less than it was given: if 200 of 300 bytes are accepted, the next round
    // starts at offset 200 with 100 left.
    const ssize_t n = ::write(fd, icerik.data() + yazilan, icerik.size() - yazilan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close and unlink can overwrite errno. The partly written file is then
      // removed.
      const int e = errno;
      ::close(fd);
      ::unlink(yol.c_str());
      return Hata(sistem_hata_metni(e));
    }
    yazilan += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(yol.c_str());
    return Hata(sistem_hata_metni(e));
  }
  return {};
}

void isteyen_kullanici_adina(const std::function<void()>& is) {
  const uid_t u = adina_calisilan_uid();
  if (u == geteuid()) return is();
  auto h = hesap_bul(u);
  if (!h) return is();
  // Has to be a named object: it lives until the function ends and so covers the call to is.
  DosyaKimligi kimlik(h->uid, h->gid);
  is();
}

std::optional<Baytlar> sahipli_dosya_oku(const std::filesystem::path& yol, std::size_t sinir) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<Baytlar> sonuc;
  // The checks use the open descriptor, so the file examined is the one read even if the name is
  // replaced meanwhile. A file with a second hard link is refused, and a size equal to sinir is
  // accepted.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == adina_calisilan_uid() && st.st_nlink == 1 &&
      static_cast<std::uint64_t>(st.st_size) <= sinir) {
    Baytlar b(static_cast<std::size_t>(st.st_size));
    std::size_t okunan = 0;
    bool tamam = true;
    while (okunan < b.size()) {
      const ssize_t n = ::read(fd, b.data() + okunan, b.size() - okunan);
      if (n < 0 && errno == EINTR) continue;
      // Reaching the end before the size fstat gave counts as failure, so a file that shrank
      // yields nothing instead of a fragment.
      if (n <= 0) {
        tamam = false;
        break;
      }
      okunan += static_cast<std::size_t>(n);
    }
    if (tamam) sonuc = std::move(b);
  }
  ::close(fd);
  return sonuc;
}

}  // namespace kestrova::platform

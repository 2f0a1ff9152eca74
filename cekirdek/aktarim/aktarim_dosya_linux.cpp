// Linux: yer değiştirmeyen taşıma (renameat2 RENAME_NOREPLACE, olmazsa link + unlink),
// dışlamalı kopya ve klasör kilitleri (flock).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "cekirdek/aktarim/aktarim_dosya_ic.hpp"

namespace kestrova::aktarim_ic {

int hedef_var_kodu() { return EEXIST; }
int birim_farkli_kodu() { return EXDEV; }

int yeni_ada_tasi(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  if (::syscall(SYS_renameat2, AT_FDCWD, kaynak.c_str(), AT_FDCWD, hedef.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // Dosya sistemi RENAME_NOREPLACE bilmiyor: sabit bağ hedef varsa EEXIST ile başarısız olur.
  if (::link(kaynak.c_str(), hedef.c_str()) != 0) return errno;
  ::unlink(kaynak.c_str());
  return 0;
}

std::optional<BagBilgisi> bag_bilgisi(const std::filesystem::path& bag) {
  struct stat st {};
  if (::lstat(bag.c_str(), &st) != 0) return std::nullopt;
  BagBilgisi b;
  b.boyut = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  b.zaman = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  return b;
}

int dislamali_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  const int k = ::open(kaynak.c_str(), O_RDONLY | O_CLOEXEC);
  if (k < 0) return errno;
  const int h = ::open(hedef.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (h < 0) {
    const int e = errno;
    ::close(k);
    return e;
  }
  std::vector<char> tampon(1 << 18);
  int hata = 0;
  while (true) {
    const ssize_t n = ::read(k, tampon.data(), tampon.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      hata = errno;
      break;
    }
    if (n == 0) break;
    ssize_t yazilan = 0;
    while (yazilan < n) {
      const ssize_t w = ::write(h, tampon.data() + yazilan, static_cast<size_t>(n - yazilan));
      if (w < 0) {
        if (errno == EINTR) continue;
        hata = errno;
        break;
      }
      yazilan += w;
    }
    if (hata) break;
  }
  if (!hata && ::fsync(h) != 0) hata = errno;
  ::close(k);
  if (::close(h) != 0 && !hata) hata = errno;
  if (hata) ::unlink(hedef.c_str());
  return hata;
}

namespace {
struct KlasorKilidi {
  int fd = -1;
  ~KlasorKilidi() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

std::shared_ptr<void> grup_kilidi_tut(const std::filesystem::path& klasor) {
  std::error_code ec;
  std::filesystem::create_directories(klasor, ec);
  auto k = std::make_shared<KlasorKilidi>();
  k->fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (k->fd >= 0) ::flock(k->fd, LOCK_SH);
  return k;
}

bool grup_kilitli_mi(const std::filesystem::path& klasor) {
  const int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool kilitli = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // alınan kilit de kapanışla bırakılır
  return kilitli;
}

}  // namespace kestrova::aktarim_ic

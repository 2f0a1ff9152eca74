/*
 * Reads whole files, replaces whole files and holds lock files through Linux system calls. A
 * replacement runs in a fixed order: create a temporary file beside the target, set its mode,
 * write, fsync, close, rename, then sync the folder. A failure up to the rename removes the
 * temporary file and leaves the old target in place. Error codes are saved before clean-up calls,
 * which could change errno. DosyaKilidi owns one descriptor, and closing it releases the lock.
 */
#include "kestrova/kayitlar/dosya_islemleri.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <sodium.h>

namespace kestrova {

std::string sistem_hata_metni(int kod) {
  char tampon[256];
  // GNU strerror_r metni döndürür (tamponu kullanmayabilir).
  const char* m = strerror_r(kod, tampon, sizeof tampon);
  return m ? std::string(m) : fmt::format("hata {}", kod);
}

namespace {

Hata yol_hatasi(const std::filesystem::path& yol, int kod) {
  return Hata(fmt::format("{}: {}", yol.string(), sistem_hata_metni(kod)));
}

Bos hepsini_yaz(int fd, const std::uint8_t* p, std::size_t n, const std::filesystem::path& yol) {
  while (n > 0) {
    // write may accept fewer bytes than asked: if 4096 of 10000 go out, the loop continues with
    // the remaining 5904. An interrupted call wrote nothing and is simply repeated.
    const ssize_t y = ::write(fd, p, n);
    if (y < 0) {
      if (errno == EINTR) continue;
      return yol_hatasi(yol, errno);
    }
    p += y;
    n -= static_cast<std::size_t>(y);
  }
  return {};
}

// Geçici adın biçimi: "." + dosya adı + "." + 8 onaltılık rakam + ".gecici".
constexpr std::string_view GECICI_SONEKI = ".gecici";
constexpr std::size_t GECICI_RASTGELE = 8;
constexpr std::time_t BAYAT_GECICI_SN = 60;

bool gecici_adi_mi(std::string_view ad, std::string_view dosya) {
  // The exact length is checked first, so the fixed offsets below stay in range. For "a.json" it
  // is 1 + 6 + 1 + 8 + 7 = 23, as in ".a.json.0123abcd.gecici". The pattern must match the name
  // built in dosya_atomik_yaz, which writes lower-case hex.
  if (ad.size() != 1 + dosya.size() + 1 + GECICI_RASTGELE + GECICI_SONEKI.size()) return false;
  if (ad[0] != '.' || ad.substr(1, dosya.size()) != dosya || ad[1 + dosya.size()] != '.') return false;
  if (!ad.ends_with(GECICI_SONEKI)) return false;
  const std::string_view rastgele = ad.substr(2 + dosya.size(), GECICI_RASTGELE);
  return std::all_of(rastgele.begin(), rastgele.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Yazarken öldürülmüş bir yazıcının aynı dosya için bıraktığı geçici dosyalar: bu hesabın, bir
// dakikadan eski, sıradan dosyalar silinir (bağlantılar ve başkalarının dosyaları değil; süren bir
// yazımın geçici dosyası taze olduğundan dokunulmaz).
void bayat_gecicileri_sil(const std::filesystem::path& klasor, std::string_view dosya) {
  DIR* d = ::opendir(klasor.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  const std::time_t simdi = std::time(nullptr);
  while (const dirent* g = ::readdir(d)) {
    if (!gecici_adi_mi(g->d_name, dosya)) continue;
    struct stat st {};
    // Looking up and deleting relative to the open folder keeps both on the same directory even if
    // its path changes meanwhile. A link is examined itself, so it fails the regular-file test.
    if (::fstatat(dfd, g->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A file exactly 60 s old is deleted. A modification time in the future gives a negative age
    // and counts as fresh.
    if (simdi - st.st_mtime < BAYAT_GECICI_SN) continue;
    (void)::unlinkat(dfd, g->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

Sonuc<Baytlar> dosya_oku(const std::filesystem::path& yol, std::size_t sinir) {
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return yol_hatasi(yol, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int k = errno;
    ::close(fd);
    return yol_hatasi(yol, k);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Hata(fmt::format("{}: sıradan bir dosya değil", yol.string()));
  }
  if (static_cast<std::uint64_t>(st.st_size) > sinir) {
    ::close(fd);
    return Hata(fmt::format("{}: dosya çok büyük", yol.string()));
  }
  Baytlar icerik;
  icerik.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t tampon[8192];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int k = errno;
      ::close(fd);
      return yol_hatasi(yol, k);
    }
    if (n == 0) break;
    // The size check above used the length at opening; this one catches a file that grows while
    // being read.
    if (icerik.size() + static_cast<std::size_t>(n) > sinir) {
      ::close(fd);
      return Hata(fmt::format("{}: dosya çok büyük", yol.string()));
    }
    icerik.insert(icerik.end(), tampon, tampon + n);
  }
  ::close(fd);
  return icerik;
}

Sonuc<std::string> metin_dosyasi_oku(const std::filesystem::path& yol, std::size_t sinir) {
  auto b = dosya_oku(yol, sinir);
  if (!b) return std::move(b).hata();
  return std::string(b->begin(), b->end());
}

Bos dosya_atomik_yaz(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik,
                     unsigned izin) {
  // Geçici adın rastgele parçası, aynı klasöre aynı anda yazan süreçleri ayırır.
  const auto klasor = yol.has_parent_path() ? yol.parent_path() : std::filesystem::path(".");
  bayat_gecicileri_sil(klasor, yol.filename().string());
  const std::string gecici =
      (klasor / fmt::format(".{}.{:08x}.gecici", yol.filename().string(), randombytes_random())).string();
  // O_EXCL refuses a name that already exists, so the later clean-up removes only a file created
  // by this call.
  const int fd = ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(izin));
  if (fd < 0) return yol_hatasi(yol, errno);
  auto sil = [&] { ::unlink(gecici.c_str()); };
  // umask yeni dosyanın kipini daraltmış olabilir; istenen kip tam olarak uygulanır.
  if (::fchmod(fd, static_cast<mode_t>(izin)) != 0) {
    const int k = errno;
    ::close(fd);
    sil();
    return yol_hatasi(yol, k);
  }
  auto y = hepsini_yaz(fd, icerik.data(), icerik.size(), yol);
  if (!y) {
    ::close(fd);
    sil();
    return y;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (::fsync(fd) != 0) {
    const int k = errno;
    ::close(fd);
    sil();
    return yol_hatasi(yol, k);
  }
  // Some file systems report a delayed write error only at close, so its result still decides
  // whether the target is replaced.
  if (::close(fd) != 0) {
    const int k = errno;
    sil();
    return yol_hatasi(yol, k);
  }
  // The rename replaces the target in one step, which works only within one file system; hence the
  // temporary file in the same folder.
  if (::rename(gecici.c_str(), yol.c_str()) != 0) {
    const int k = errno;
    sil();
    return yol_hatasi(yol, k);
  }
  // Yeniden adlandırmanın kendisi de kalıcı olsun.
  const int kfd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so failing to open or sync the folder does not turn the
  // write into an error.
  if (kfd >= 0) {
    (void)::fsync(kfd);
    ::close(kfd);
  }
  return {};
}

Bos dosya_atomik_yaz(const std::filesystem::path& yol, std::string_view icerik, unsigned izin) {
  return dosya_atomik_yaz(
      yol, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(icerik.data()), icerik.size()),
      izin);
}

namespace {

// The DosyaKilidi constructor is private, so this free function receives a maker from the static
// members, which may call it.
Sonuc<DosyaKilidi> kilitle(const std::filesystem::path& kilit_yolu, bool bekle,
                           DosyaKilidi (*yap)(int)) {
  // The lock file is created when needed and stays after release. Deleting it would let two
  // processes lock different files under the same name.
  const int fd = ::open(kilit_yolu.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return yol_hatasi(kilit_yolu, errno);
  for (;;) {
    // When waiting, a signal can interrupt flock, and the call is retried. Without waiting, a lock
    // held elsewhere returns EWOULDBLOCK at once and gets its own message.
    if (::flock(fd, LOCK_EX | (bekle ? 0 : LOCK_NB)) == 0) break;
    if (errno == EINTR) continue;
    const int k = errno;
    ::close(fd);
    if (k == EWOULDBLOCK) return Hata(fmt::format("{}: başka bir süreç tutuyor", kilit_yolu.string()));
    return yol_hatasi(kilit_yolu, k);
  }
  return yap(fd);
}

}  // namespace

Sonuc<DosyaKilidi> DosyaKilidi::al(const std::filesystem::path& kilit_yolu) {
  return kilitle(kilit_yolu, true, [](int fd) { return DosyaKilidi(fd); });
}

Sonuc<DosyaKilidi> DosyaKilidi::dene(const std::filesystem::path& kilit_yolu) {
  return kilitle(kilit_yolu, false, [](int fd) { return DosyaKilidi(fd); });
}

DosyaKilidi& DosyaKilidi::operator=(DosyaKilidi&& o) noexcept {
  if (this != &o) {
    // The lock held so far is released before the other is taken over. The self-check above keeps
    // an object from closing its own descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

DosyaKilidi::~DosyaKilidi() {
  // A moved-from object holds -1, so the descriptor is closed once, by its last owner.
  if (fd_ >= 0) ::close(fd_);
}

Sonuc<std::filesystem::path> calisan_program_yolu() {
  std::error_code hk;
  // This kernel link names the running executable whatever the working directory or the first
  // argument.
  auto yol = std::filesystem::read_symlink("/proc/self/exe", hk);
  if (hk) return Hata("Program dosyasının yolu bulunamadı", hk.message());
  return yol;
}

}  // namespace kestrova

// Linux: klasör tutamakları (dizin tanımlayıcıları) ve onlara göre *at çağrıları, hep O_NOFOLLOW;
// yer değiştirmeyen taşıma (renameat2 RENAME_NOREPLACE, olmazsa linkat + unlinkat), dışlamalı
// kopya, klasör ve yarım dosya kilitleri (flock).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "cekirdek/aktarim/aktarim_dosya_ic.hpp"

namespace kestrova::aktarim_ic {

// Owns one directory descriptor and closes it when the last shared handle goes away. Copying is
// deleted because two owners would close the same number twice, the second time possibly hitting
// an unrelated file opened in between. A flock taken through fd also ends with that close, which
// grup_kilidi_tut relies on.
struct AcikKlasor {
  int fd = -1;
  explicit AcikKlasor(int f) : fd(f) {}
  ~AcikKlasor() {
    if (fd >= 0) ::close(fd);
  }
  AcikKlasor(const AcikKlasor&) = delete;
  AcikKlasor& operator=(const AcikKlasor&) = delete;
};

namespace {

constexpr int DIZIN_BAYRAKLARI = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

KlasorTutamagi tutamak(int fd) { return std::make_shared<const AcikKlasor>(fd); }

// Seconds and nanoseconds are added first, then cut to the system clock's resolution and moved to
// the file clock's epoch: tv_sec 10 with tv_nsec 500000000 becomes 10.5 s after the Unix epoch.
std::filesystem::file_time_type dosya_zamani(const struct stat& st) {
  using namespace std::chrono;
  const auto sys = system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return std::chrono::file_clock::from_sys(sys);
}

}  // namespace

int hedef_var_kodu() { return EEXIST; }
int birim_farkli_kodu() { return EXDEV; }

Sonuc<KlasorTutamagi, std::string> kok_klasoru_ac(const std::filesystem::path& yol) {
  // Errors while creating the parents are dropped on purpose: if a parent is still absent, the
  // mkdir below fails and its errno is reported. A bare name has no parent to create.
  if (yol.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(yol.parent_path(), ec);
  }
  // An existing entry is accepted here whatever it is; the open and the checks after it decide
  // whether it can be used.
  if (::mkdir(yol.c_str(), 0700) != 0 && errno != EEXIST)
    return basarisiz(fmt::format("{}: {}", yol.string(), os_hata_metni(errno)));
  const int fd = ::open(yol.c_str(), DIZIN_BAYRAKLARI);
  if (fd < 0) {
    const int e = errno;
    // O_NOFOLLOW'un bağdaki hatası ELOOP, klasör olmayanınki ENOTDIR: ikisi de aynı anlamda.
    if (e == ELOOP || e == ENOTDIR)
      return basarisiz(fmt::format("{} bir klasör değil (bağ ya da dosya); kullanılmadı", yol.string()));
    return basarisiz(fmt::format("{}: {}", yol.string(), os_hata_metni(e)));
  }
  // Wrapped before the checks so that each early return below closes the descriptor.
  auto k = tutamak(fd);
  struct stat st {};
  // The checks read the opened descriptor, not the path, so they describe the very directory that
  // is returned even if the path is changed meanwhile.
  if (::fstat(fd, &st) != 0) return basarisiz(fmt::format("{}: {}", yol.string(), os_hata_metni(errno)));
  // Bürünülmüş bir iş parçacığında etkin kimlik bürünülen hesaptır.
  if (st.st_uid != ::geteuid())
    return basarisiz(fmt::format("{} klasörü başka bir hesaba ait (kullanıcı {}); kullanılmadı", yol.string(), st.st_uid));
  // Group or other write permission is removed rather than refused: 0775 & 0755 gives 0755, while
  // 0700 skips the call. The owner check has to come first, since changing the mode normally needs
  // ownership.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(fd, st.st_mode & 0755) != 0)
    return basarisiz(fmt::format("{}: {}", yol.string(), os_hata_metni(errno)));
  return k;
}

Sonuc<KlasorTutamagi, int> yol_klasoru_ac(const std::filesystem::path& yol, bool yarat) {
  if (yarat) {
    std::error_code ec;
    std::filesystem::create_directories(yol, ec);
  }
  // Without O_NOFOLLOW a link as the last component is accepted, unlike in kok_klasoru_ac. A
  // failed creation above shows up here as the open error.
  const int fd = ::open(yol.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return basarisiz(errno);
  return tutamak(fd);
}

Sonuc<KlasorTutamagi, int> alt_klasor(const KlasorTutamagi& ust, const std::string& ad, bool yarat) {
  // EEXIST may also mean a file or a link with that name; the openat below refuses both, so the
  // caller gets an error and not a wrong handle.
  if (yarat && ::mkdirat(ust->fd, ad.c_str(), 0700) != 0 && errno != EEXIST) return basarisiz(errno);
  const int fd = ::openat(ust->fd, ad.c_str(), DIZIN_BAYRAKLARI);
  if (fd < 0) return basarisiz(errno);
  return tutamak(fd);
}

bool var_mi(const KlasorTutamagi& k, const std::string& ad) {
  struct stat st {};
  return ::fstatat(k->fd, ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::uint64_t> dosya_boyu(const KlasorTutamagi& k, const std::string& ad) {
  struct stat st {};
  // An empty regular file gives 0, which callers must keep apart from the empty result.
  if (::fstatat(k->fd, ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> bos_yer(const KlasorTutamagi& k) {
  struct statvfs s {};
  if (::fstatvfs(k->fd, &s) != 0) return std::nullopt;
  // f_bavail counts units of f_frsize: 1000 units of 4096 bytes are 4096000 bytes. The cast comes
  // before the product so that it is computed in 64 bits.
  return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

int dosya_sil(const KlasorTutamagi& k, const std::string& ad) { return ::unlinkat(k->fd, ad.c_str(), 0) == 0 ? 0 : errno; }

namespace {
// Empties the directory behind fd but leaves fd open and the directory itself in place; both
// belong to the caller. Past the depth limit nothing is removed, so the rmdir calls of the levels
// above fail and that branch stays on disk.
void icini_sil(int fd, int derinlik) {
  // Çok derin bir ağaç tanımlayıcıları tüketmesin (bizim klasörlerimiz en çok 33 düzeydir).
  if (derinlik > 64) return;
  // closedir closes the descriptor given to fdopendir, so the stream gets a duplicate and fd stays
  // usable for the *at calls.
  const int kopya = ::dup(fd);
  if (kopya < 0) return;
  DIR* d = ::fdopendir(kopya);
  if (!d) {
    ::close(kopya);
    return;
  }
  // Names are collected before anything is deleted, because removing entries during readdir can
  // disturb the listing. It also lets the stream close before recursion, so each level holds one
  // descriptor instead of two.
  std::vector<std::pair<std::string, bool>> adlar;
  while (dirent* g = ::readdir(d)) {
    const std::string ad = g->d_name;
    if (ad == "." || ad == "..") continue;
    struct stat st {};
    if (::fstatat(fd, ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    adlar.emplace_back(ad, S_ISDIR(st.st_mode));
  }
  ::closedir(d);
  for (const auto& [ad, klasor] : adlar) {
    if (klasor) {
      const int alt = ::openat(fd, ad.c_str(), DIZIN_BAYRAKLARI);
      if (alt >= 0) {
        icini_sil(alt, derinlik + 1);
        ::close(alt);
      }
      (void)::unlinkat(fd, ad.c_str(), AT_REMOVEDIR);
    } else {
      (void)::unlinkat(fd, ad.c_str(), 0);
    }
  }
}
}  // namespace

void agaci_sil(const KlasorTutamagi& k, const std::string& ad) {
  const int alt = ::openat(k->fd, ad.c_str(), DIZIN_BAYRAKLARI);
  // A file, a link or an absent name cannot be opened as a directory; unlinkat without
  // AT_REMOVEDIR then removes the file or the link itself, never the link's target.
  if (alt < 0) {
    (void)::unlinkat(k->fd, ad.c_str(), 0);
    return;
  }
  icini_sil(alt, 0);
  ::close(alt);
  (void)::unlinkat(k->fd, ad.c_str(), AT_REMOVEDIR);
}

int yeni_ada_tasi(const KlasorTutamagi& kaynak, const std::string& kaynak_ad, const KlasorTutamagi& hedef,
                  const std::string& hedef_ad) {
  if (::syscall(SYS_renameat2, kaynak->fd, kaynak_ad.c_str(), hedef->fd, hedef_ad.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  const int e = errno;
  // Only these codes mean the flag or the call is unsupported. Others, such as EEXIST and EXDEV,
  // go straight back, because callers choose their next step by them. The link fallback works for
  // files only, as directories cannot be hard linked.
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // Dosya sistemi RENAME_NOREPLACE bilmiyor: sabit bağ hedef varsa EEXIST ile başarısız olur.
  if (::linkat(kaynak->fd, kaynak_ad.c_str(), hedef->fd, hedef_ad.c_str(), 0) != 0) return errno;
  ::unlinkat(kaynak->fd, kaynak_ad.c_str(), 0);
  return 0;
}

int dislamali_kopyala(const KlasorTutamagi& kaynak, const std::string& kaynak_ad, const KlasorTutamagi& hedef,
                      const std::string& hedef_ad) {
  const int k = ::openat(kaynak->fd, kaynak_ad.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (k < 0) return errno;
  // O_EXCL makes the existence check and the creation one step. Failure returns before the cleanup
  // at the end, so a target that was already there is never deleted.
  const int h = ::openat(hedef->fd, hedef_ad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    // write may take fewer bytes than asked: if 100000 of 262144 are accepted, the next pass sends
    // the remaining 162144 from that offset.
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
  // Delayed write errors can surface only at fsync or close, so both count towards the result. The
  // first error is kept, and any error removes the partial target.
  if (!hata && ::fsync(h) != 0) hata = errno;
  ::close(k);
  if (::close(h) != 0 && !hata) hata = errno;
  if (hata) ::unlinkat(hedef->fd, hedef_ad.c_str(), 0);
  return hata;
}

std::vector<KlasorGirdisi> girdileri_oku(const KlasorTutamagi& k) {
  std::vector<KlasorGirdisi> v;
  const int kopya = ::dup(k->fd);
  if (kopya < 0) return v;
  DIR* d = ::fdopendir(kopya);
  if (!d) {
    ::close(kopya);
    return v;
  }
  // Okuma konumu tutamağınkiyle paylaşılır: her okuma baştan başlar.
  ::rewinddir(d);
  while (dirent* g = ::readdir(d)) {
    KlasorGirdisi girdi;
    girdi.ad = g->d_name;
    if (girdi.ad == "." || girdi.ad == "..") continue;
    struct stat st {};
    // An entry that vanished after readdir is skipped. A link is described as itself, so both
    // klasor and dosya stay false for it.
    if (::fstatat(k->fd, girdi.ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    girdi.klasor = S_ISDIR(st.st_mode);
    girdi.dosya = S_ISREG(st.st_mode);
    girdi.zaman = dosya_zamani(st);
    v.push_back(std::move(girdi));
  }
  ::closedir(d);
  return v;
}

std::optional<BagHedefi> bag_hedefi(const std::filesystem::path& bag) {
  struct stat st {};
  if (::stat(bag.c_str(), &st) != 0) return std::nullopt;
  BagHedefi h;
  h.klasor = S_ISDIR(st.st_mode);
  if (S_ISREG(st.st_mode)) h.boyut = static_cast<std::uint64_t>(st.st_size);
  // Times before 1970 become 0; a plain cast would turn -5 into 18446744073709551611.
  h.zaman = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  return h;
}

// The returned pointer is the directory handle itself: dropping its last copy closes the
// descriptor and with it the lock. The lock is shared, so several holders can keep one group at
// once. An empty pointer means the folder could not be opened or created.
std::shared_ptr<void> grup_kilidi_tut(const KlasorTutamagi& k, const std::string& ad) {
  auto alt = alt_klasor(k, ad, true);
  if (!alt) return {};
  (void)::flock((*alt)->fd, LOCK_SH);
  return std::const_pointer_cast<AcikKlasor>(*alt);
}

bool grup_kilitli_mi(const KlasorTutamagi& k, const std::string& ad) {
  const int fd = ::openat(k->fd, ad.c_str(), DIZIN_BAYRAKLARI);
  if (fd < 0) return false;
  // flock belongs to the open file, not to the process, so this fresh openat conflicts even with a
  // lock held by this same process. Errors other than EWOULDBLOCK count as not locked.
  const bool kilitli = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // alınan kilit de kapanışla bırakılır
  return kilitli;
}

std::FILE* yarim_dosyayi_kilitle(const KlasorTutamagi& k, const std::string& ad, bool& mesgul, int& hata) {
  mesgul = false;
  hata = 0;
  // Between openat and flock the previous writer may move or delete the file. If inode 41 was
  // opened but the name now shows 52 or nothing, the lock guards the wrong file, so it is closed
  // and the name is opened again, at most eight times.
  for (int deneme = 0; deneme < 8; ++deneme) {
    const int fd = ::openat(k->fd, ad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      hata = errno;
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) {
        mesgul = true;
      } else {
        hata = e;
      }
      return nullptr;
    }
    struct stat acik {}, yoldaki {};
    if (::fstat(fd, &acik) == 0 && S_ISREG(acik.st_mode) &&
        ::fstatat(k->fd, ad.c_str(), &yoldaki, AT_SYMLINK_NOFOLLOW) == 0 && acik.st_dev == yoldaki.st_dev &&
        acik.st_ino == yoldaki.st_ino) {
      // The stream takes over fd, so fclose also releases the lock; only when fdopen fails must fd
      // be closed by hand.
      std::FILE* f = ::fdopen(fd, "r+b");
      if (!f) {
        hata = errno;
        ::close(fd);
      }
      return f;
    }
    ::close(fd);
  }
  // Running out of attempts is reported as an error, with mesgul left false.
  hata = EAGAIN;
  return nullptr;
}

}  // namespace kestrova::aktarim_ic

namespace kestrova {

// Bytes still waiting in the stream's buffer are not counted until they are flushed.
std::optional<std::uint64_t> acik_dosya_boyu(std::FILE* f) {
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

int acik_dosyayi_kes(std::FILE* f, std::uint64_t boy) {
  // Flushing must precede the cut, otherwise buffered bytes written later could make the file grow
  // again. The stream position does not move: after cutting at 400 with the position at 1000, a
  // write without a seek leaves a gap.
  if (std::fflush(f) != 0) return errno;
  return ::ftruncate(::fileno(f), static_cast<off_t>(boy)) == 0 ? 0 : errno;
}

// An exhausted disk quota is treated like a full disk.
bool yer_yok_hatasi_mi(int kod) { return kod == ENOSPC || kod == EDQUOT; }

}  // namespace kestrova

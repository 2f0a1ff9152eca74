/*
 * Gives the updater its file access through raw POSIX descriptors held by a move-only owner. Opens
 * here refuse a symlink as the last path component, and failures come back as the system's error
 * text. A written file goes through create, yaz and kapat; the last call matters because fsync and
 * close errors surface there, while the destructor closes silently. yoksa_yarat runs that sequence
 * itself on a temporary file and then publishes it under its real name.
 */
#include <cerrno>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hesap/guncelleme_platform.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova::platform {

namespace {

Hata yol_hatasi(const std::filesystem::path& yol, int kod) {
  return Hata(fmt::format("{}: {}", yol.string(), sistem_hata_metni(kod)));
}

Sonuc<GuncellemeDosyasi> ac(const std::filesystem::path& yol, int bayraklar, unsigned kip) {
  const int fd = ::open(yol.c_str(), bayraklar | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(kip));
  if (fd < 0) return yol_hatasi(yol, errno);
  GuncellemeDosyasi d(fd);
  // umask yeni dosyanın kipini daraltmış olabilir.
  if (bayraklar & O_CREAT) {
    // open applies its mode only to a file it creates, so this also resets the mode of an existing
    // file that O_TRUNC emptied.
    if (Bos k = d.kip_koy(kip); !k) return std::move(k).hata();
  }
  return d;
}

}  // namespace

GuncellemeDosyasi::~GuncellemeDosyasi() {
  if (tutamak_ >= 0) ::close(tutamak_);
}

GuncellemeDosyasi& GuncellemeDosyasi::operator=(GuncellemeDosyasi&& o) noexcept {
  // Without this check a self-move would close the descriptor it is meant to keep.
  if (this != &o) {
    if (tutamak_ >= 0) ::close(tutamak_);
    tutamak_ = o.tutamak_;
    o.tutamak_ = -1;
  }
  return *this;
}

Bos GuncellemeDosyasi::yaz(std::span<const std::uint8_t> veri) {
  while (!veri.empty()) {
    const ssize_t n = ::write(tutamak_, veri.data(), veri.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Hata(sistem_hata_metni(errno));
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round starts
    // at the remaining 25536.
    veri = veri.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Sonuc<std::size_t> GuncellemeDosyasi::oku(std::uint64_t konum, std::span<std::uint8_t> tampon) {
  for (;;) {
    // pread takes its own offset and leaves the file position alone; it may fill only part of
    // tampon, so callers advance konum by the returned count.
    const ssize_t n = ::pread(tutamak_, tampon.data(), tampon.size(), static_cast<off_t>(konum));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Hata(sistem_hata_metni(errno));
    return static_cast<std::size_t>(n);
  }
}

Bos GuncellemeDosyasi::kapat(bool diske_indir) {
  if (tutamak_ < 0) return {};
  Bos sonuc;
  // fsync gives EINVAL for files that cannot be synced, which is not a failed write.
  if (diske_indir && ::fsync(tutamak_) != 0 && errno != EINVAL) sonuc = Hata(sistem_hata_metni(errno));
  if (::close(tutamak_) != 0 && sonuc.tamam()) sonuc = Hata(sistem_hata_metni(errno));
  // Cleared even after a failed close: Linux has already released the number, and a second close
  // could hit a descriptor another thread has just been given.
  tutamak_ = -1;
  return sonuc;
}

Bos GuncellemeDosyasi::kip_koy(unsigned kip) {
  if (::fchmod(tutamak_, static_cast<mode_t>(kip)) != 0) return Hata(sistem_hata_metni(errno));
  return {};
}

Sonuc<GuncellemeDosyasi> indirme_dosyasi_yarat(const std::filesystem::path& yol) {
  return ac(yol, O_WRONLY | O_CREAT | O_TRUNC, 0700);
}

Sonuc<GuncellemeDosyasi> indirilen_dosyayi_ac(const std::filesystem::path& yol, std::uint64_t& boy) {
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return yol_hatasi(yol, errno);
  GuncellemeDosyasi d(fd);
  // Tutamağın kendisi denetlenir: denetlenen ile kurulan aynı dosyadır.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return yol_hatasi(yol, errno);
  // O_NOFOLLOW stops symlinks only; a directory would still open read-only.
  if (!S_ISREG(st.st_mode)) return Hata(fmt::format("{}: sıradan bir dosya değil", yol.string()));
  if (st.st_uid != ::geteuid()) return Hata(fmt::format("{}: dosya başka bir hesaba ait", yol.string()));
  boy = static_cast<std::uint64_t>(st.st_size);
  return d;
}

Sonuc<GuncellemeDosyasi> program_dosyasi_yarat(const std::filesystem::path& yol) {
  // O_EXCL fails if the name is taken, so an old program must be moved away first.
  return ac(yol, O_WRONLY | O_CREAT | O_EXCL, 0755);
}

Sonuc<bool> yoksa_yarat(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik) {
  // Önce aynı klasörde geçici bir dosyaya bütün olarak yazılır, sonra bağla (link) yerine konur:
  // bağ, hedef varsa başarısız olur; var olan dosyanın üstüne hiçbir zaman yazılmaz ve yarım
  // yazılmış bir anahtar dosyası kalmaz.
  const auto klasor = yol.has_parent_path() ? yol.parent_path() : std::filesystem::path(".");
  // Same folder as the target, because a hard link cannot cross file systems.
  const auto gecici = klasor / fmt::format(".{}.{:08x}.gecici", yol.filename().string(), randombytes_random());
  auto d = ac(gecici, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!d) return std::move(d).hata();
  auto sil = [&] { ::unlink(gecici.c_str()); };
  if (Bos y = d->yaz(icerik); !y) {
    sil();
    return Hata(fmt::format("{}: {}", yol.string(), y.hata().mesaj));
  }
  if (Bos k = d->kapat(); !k) {
    sil();
    return Hata(fmt::format("{}: {}", yol.string(), k.hata().mesaj));
  }
  const int r = ::link(gecici.c_str(), yol.c_str());
  // Saved now, since the unlink in sil can overwrite errno.
  const int hata = errno;
  sil();
  if (r == 0) return true;
  if (hata == EEXIST) return false;
  return yol_hatasi(yol, hata);
}

}  // namespace kestrova::platform

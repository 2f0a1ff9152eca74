// Kurulumun Linux parçaları: programın yerine kopyalanması ve aynı program dosyasından çalışan
// süreçlerin /proc'tan bulunup sonlandırılması.
#include "kestrova/hizmet/kurulum.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/hizmet/kurulum_platform.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

namespace platform {

Bos dosyayi_yerine_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  auto hata = [](const std::filesystem::path& y, int k) { return Hata(fmt::format("{}: {}", y.string(), sistem_hata_metni(k))); };
  const int k = ::open(kaynak.c_str(), O_RDONLY | O_CLOEXEC);
  if (k < 0) return hata(kaynak, errno);
  struct stat st {};
  if (::fstat(k, &st) != 0) {
    const int e = errno;
    ::close(k);
    return hata(kaynak, e);
  }
  const auto gecici = hedef.parent_path() / fmt::format(".{}.{:08x}.yeni", hedef.filename().string(), randombytes_random());
  const int h = ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (h < 0) {
    const int e = errno;
    ::close(k);
    return hata(hedef, e);
  }
  off_t kalan = st.st_size;
  int e = 0;
  while (kalan > 0) {
    const ssize_t n = ::sendfile(h, k, nullptr, static_cast<std::size_t>(kalan));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    kalan -= n;
  }
  if (e == 0 && (::fchmod(h, 0755) != 0 || ::fsync(h) != 0)) e = errno;
  ::close(k);
  if (::close(h) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(gecici.c_str(), hedef.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(gecici.c_str());
    return hata(hedef, e);
  }
  return {};
}

}  // namespace platform

void kopyalari_sonlandir(const std::filesystem::path& program) {
  std::error_code hk;
  // Karşılaştırma çözülmüş yollarla ve tam olarak yapılır: küçük harfe çevirmek başka bir programı da
  // eşleştirebilirdi.
  const auto hedef = std::filesystem::weakly_canonical(program, hk);
  if (hk) return;
  const pid_t ben = ::getpid();
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const std::string ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(ad));
    if (pid == ben) continue;
    std::error_code e;
    const auto exe = std::filesystem::read_symlink(g.path() / "exe", e);
    if (e || exe != hedef) continue;
    ::kill(pid, SIGKILL);
  }
}

}  // namespace kestrova

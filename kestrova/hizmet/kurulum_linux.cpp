// Kurulumun Linux parçaları: programın yerine kopyalanması, bu kurulumun program dosyasından
// çalışan süreçlerin /proc'tan bulunup sonlandırılması ve yerel kanal klasörünün temizlenmesi.
#include "kestrova/hizmet/kurulum.hpp"

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/hizmet/kurulum_platform.hpp"
#include "kestrova/hizmet/yerel_soket_linux.hpp"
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

void yerel_kanal_klasorunu_temizle() {
  const auto klasor = yerel_kanal_klasoru();
  constexpr std::string_view KILIT = ".kilit";
  std::vector<std::filesystem::path> kilitler, soketler;
  std::error_code hk;
  for (std::filesystem::directory_iterator it(klasor, hk), son; !hk && it != son; it.increment(hk)) {
    const std::string ad = it->path().filename().string();
    if (!ad.starts_with("Kestrova-")) continue;
    (ad.ends_with(KILIT) ? kilitler : soketler).push_back(it->path());
  }
  for (const auto& kilit : kilitler) {
    // Kilidi tutan bir host kanalın sahibidir; tutulmayan kilit ve soketi kalmış demektir.
    auto k = DosyaKilidi::bossa_al(kilit);
    if (!k || !*k) continue;
    const std::string s = kilit.string();
    ::unlink(s.substr(0, s.size() - KILIT.size()).c_str());
    ::unlink(s.c_str());
  }
  // Kilidi olmayan soket dosyaları.
  for (const auto& soket : soketler) {
    struct stat st {};
    if (::lstat((soket.string() + std::string(KILIT)).c_str(), &st) != 0 && ::lstat(soket.c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode))
      ::unlink(soket.c_str());
  }
  ::rmdir(klasor.c_str());
}

}  // namespace platform

namespace {

// Sürecin bağlama ad alanının kimliği ("mnt:[…]"); okunamazsa boş.
std::string baglama_alani(const std::filesystem::path& surec) {
  std::error_code hk;
  return std::filesystem::read_symlink(surec / "ns" / "mnt", hk).string();
}

}  // namespace

void kopyalari_sonlandir(const std::filesystem::path& program) {
  // Yalnız bu kurulumun süreçleri: bu sürecin bağlama ad alanında çalışan ve program dosyası bu
  // dosyanın kendisi (aygıt ve düğüm) olanlar. Başka bir ad alanında (kapsayıcıda) aynı yolda duran
  // başka bir kurulumun dosyası ya da yolu yalnız yazılışça aynı başka bir dosya eşleşmez. Dosya
  // güncellemeyle değiştirildiyse (eski düğüm silinmiş) eski dosyadan çalışan süreçler de bu
  // kurulumundur: bu ad alanında aynı yolu "(deleted)" ekiyle gösterirler.
  struct stat hedef {};
  const bool dosya_var = ::stat(program.c_str(), &hedef) == 0;
  std::error_code hk;
  const auto yol = std::filesystem::weakly_canonical(program, hk);
  if (hk) return;
  const std::string silinmis = yol.string() + " (deleted)";
  const std::string alan = baglama_alani("/proc/self");
  if (alan.empty()) return;
  const pid_t ben = ::getpid();
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const std::string ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(ad));
    if (pid == ben) continue;
    // Önce süreç tutamacı: denetimden sonra süreç biter ve numarası başka bir sürece geçerse sinyal
    // ona değil, bitmiş olana gider (boşa).
    const int tutamac = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (tutamac < 0) continue;
    struct Kapat {
      int fd;
      ~Kapat() { ::close(fd); }
    } kapat{tutamac};
    if (baglama_alani(g.path()) != alan) continue;
    struct stat st {};
    const bool ayni_dosya = dosya_var && ::stat((g.path() / "exe").c_str(), &st) == 0 && st.st_dev == hedef.st_dev &&
                            st.st_ino == hedef.st_ino;
    std::error_code e;
    if (!ayni_dosya && std::filesystem::read_symlink(g.path() / "exe", e).string() != silinmis) continue;
    (void)::syscall(SYS_pidfd_send_signal, tutamac, SIGKILL, nullptr, 0);
  }
}

}  // namespace kestrova

/*
 * Starts child processes with fork and execve and follows them to their end. Surec::baslat
 * prepares strings, account data and pipes in the parent, and a close-on-exec pipe tells it
 * whether the child reached the new program. The resulting Surec owns the pid, a pidfd where the
 * kernel gives one, and the read end of the output pipe. It stores the exit code as soon as
 * waitpid delivers it, because a child can be reaped only once. calistir_ve_topla builds on this
 * to gather output under a time and a size limit.
 */
#include "kestrova/hizmet/surec.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/close_range.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/ortam.hpp"

extern char** environ;

namespace kestrova {

namespace {

// Folds a wait status into one number as shells do: exit 3 gives 3, death by SIGKILL (9) gives 128
// + 9 = 137.
int durumdan_kod(int durum) {
  if (WIFEXITED(durum)) return WEXITSTATUS(durum);
  if (WIFSIGNALED(durum)) return 128 + WTERMSIG(durum);
  return 1;
}

// close_range'in yedeği için: açık olabilecek en büyük tanımlayıcı (çatallamadan önce okunur).
int tanimlayici_siniri() {
  // sysconf returns -1 when there is no fixed limit, and 1024 is used then. The upper clamp of
  // 1048576 keeps the fallback loop in the child bounded.
  const long n = ::sysconf(_SC_OPEN_MAX);
  return static_cast<int>(std::clamp<long>(n > 0 ? n : 1024, 3, 1 << 20));
}

// Çocukta, exec'ten hemen önce: 3 ve üstü her tanımlayıcı exec'te kapanır, aktarılacaklar açık
// kalır. Yalnız sinyal açısından güvenli çağrılar (fcntl, ham close_range).
void yalniz_aktarilanlar_kalsin(const std::vector<int>& aktarilacaklar, int en_buyuk) {
  // Descriptors are marked instead of closed at once because the error pipe must stay writable
  // until execve has succeeded or failed. The loop serves kernels that reject close_range or this
  // flag.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < en_buyuk; ++fd) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Must follow the blanket marking, since setting the flags to 0 undoes it for the chosen
  // descriptors.
  for (int fd : aktarilacaklar) {
    if (fd > 2) (void)::fcntl(fd, F_SETFD, 0);
  }
}

std::int64_t simdi_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Sonuc<Surec> Surec::baslat(const SurecSecenekleri& s) {
  // Çatallamadan sonra yalnız sinyal açısından güvenli çağrılar yapılabilir: her şey önceden
  // hazırlanır.
  std::vector<std::string> argv_metin;
  argv_metin.push_back(s.program.string());
  argv_metin.insert(argv_metin.end(), s.argumanlar.begin(), s.argumanlar.end());
  std::vector<char*> argv;
  // The pointers refer into argv_metin, so that vector must be complete before this loop and stay
  // untouched until execve.
  for (auto& a : argv_metin) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> ortam_metin;
  std::vector<char*> envp;
  // Without s.ortam the child gets the parent's environ; a given but empty list leaves only the
  // null pointer, which means an empty environment.
  if (s.ortam) {
    ortam_metin = *s.ortam;
    for (auto& e : ortam_metin) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::optional<platform::Hesap> hesap;
  std::vector<gid_t> gruplar;
  if (s.hesap) {
    if (geteuid() != 0) return Hata("başka bir hesap olarak çalıştırmak yönetici yetkisi ister");
    hesap = platform::hesap_bul(static_cast<uid_t>(*s.hesap));
    if (!hesap) return Hata(fmt::format("hesap bulunamadı: {}", *s.hesap));
    gruplar = platform::hesap_gruplari(*hesap);
  }
  std::string klasor = s.calisma_klasoru ? s.calisma_klasoru->string() : std::string();
  const int en_buyuk_fd = tanimlayici_siniri();

  int boru[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends from leaking through an exec elsewhere in the program. The
  // copies that dup2 makes on 1 and 2 do not carry the flag, so the child's output survives
  // execve.
  if (s.cikti_yakala && ::pipe2(boru, O_CLOEXEC) != 0) return Hata(sistem_hata_metni(errno));
  // Çocuk exec edemezse hatasını bu borudan bildirir.
  int hata_borusu[2] = {-1, -1};
  if (::pipe2(hata_borusu, O_CLOEXEC) != 0) {
    const int k = errno;
    if (boru[0] >= 0) {
      ::close(boru[0]);
      ::close(boru[1]);
    }
    return Hata(sistem_hata_metni(k));
  }

  const pid_t ust = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int k = errno;
    for (int fd : {boru[0], boru[1], hata_borusu[0], hata_borusu[1]})
      if (fd >= 0) ::close(fd);
    return Hata(sistem_hata_metni(k));
  }
  if (pid == 0) {
    // Sends errno to the parent and leaves with _exit, which skips the exit handlers and stdio
    // buffers copied from the parent.
    auto bitir = [&](int kod) {
      const int e = errno;
      (void)!::write(hata_borusu[1], &e, sizeof e);
      ::_exit(kod);
    };
    // Üst sürecin engellediği sinyaller çocuğa geçmesin.
    sigset_t bos;
    sigemptyset(&bos);
    sigprocmask(SIG_SETMASK, &bos, nullptr);
    // Üst süreç çatallamayla bu satır arasında öldüyse bildirim gelmez: bunu kendisi görür.
    if (s.ust_olunce_bitsin && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != ust)) bitir(127);
    // Either branch can make the child leader of its own process group, with the group number
    // equal to its pid. sonlandir relies on that equality to reach the descendants too.
    if (s.ayri) {
      if (::setsid() < 0) bitir(127);
    } else if (s.cikti_yakala) {
      // Süre dolunca torunlarıyla birlikte sonlandırılabilsin.
      (void)::setpgid(0, 0);
    }
    if (s.girdi_kapali) {
      const int bos_fd = ::open("/dev/null", O_RDONLY);
      if (bos_fd >= 0) {
        ::dup2(bos_fd, 0);
        // If descriptor 0 was closed in the parent, open itself returns 0; closing it here would
        // take the input away again.
        if (bos_fd != 0) ::close(bos_fd);
      }
    }
    if (!s.cikti_yakala && s.cikti_atilsin) {
      const int bos_fd = ::open("/dev/null", O_WRONLY);
      if (bos_fd >= 0) {
        ::dup2(bos_fd, 1);
        ::dup2(bos_fd, 2);
        if (bos_fd > 2) ::close(bos_fd);
      }
    }
    if (s.cikti_yakala) {
      ::dup2(boru[1], 1);
      // Standard error joins the output pipe unless it is to be discarded, and also when /dev/null
      // cannot be opened.
      const int hata_fd = s.hata_ciktisi_atilsin ? ::open("/dev/null", O_WRONLY) : -1;
      ::dup2(hata_fd >= 0 ? hata_fd : boru[1], 2);
      if (hata_fd > 2) ::close(hata_fd);
    }
    // Groups go first, then the group id, and the user id last, because giving up root removes the
    // right to change the others. Setting the real, effective and saved ids together leaves no way
    // back.
    if (hesap) {
      // Ham sistem çağrıları: çocukta tek iş parçacığı var, glibc sarmalayıcılarına gerek yok.
      if (syscall(SYS_setgroups, gruplar.size(), gruplar.data()) != 0) bitir(127);
      if (syscall(SYS_setresgid, hesap->gid, hesap->gid, hesap->gid) != 0) bitir(127);
      if (syscall(SYS_setresuid, hesap->uid, hesap->uid, hesap->uid) != 0) bitir(127);
    }
    // Comes after the change of account, so access to the folder is checked with the target
    // account's rights.
    if (!klasor.empty() && ::chdir(klasor.c_str()) != 0) bitir(127);
    yalniz_aktarilanlar_kalsin(s.aktarilacaklar, en_buyuk_fd);
    ::execve(argv[0], argv.data(), s.ortam ? envp.data() : environ);
    bitir(127);
  }
  ::close(hata_borusu[1]);
  // The parent must drop its write ends: with one still open here, the read below would never see
  // end of file after a successful execve.
  if (boru[1] >= 0) ::close(boru[1]);
  int cocuk_hatasi = 0;
  ssize_t n;
  do {
    n = ::read(hata_borusu[0], &cocuk_hatasi, sizeof cocuk_hatasi);
  } while (n < 0 && errno == EINTR);
  ::close(hata_borusu[0]);
  // A full int means the child failed before or at execve, and it is reaped here so no zombie
  // remains. End of file (n == 0) means execve closed the pipe by succeeding.
  if (n == static_cast<ssize_t>(sizeof cocuk_hatasi)) {
    int durum = 0;
    while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
    }
    if (boru[0] >= 0) ::close(boru[0]);
    return Hata(fmt::format("{} başlatılamadı: {}", s.program.string(), sistem_hata_metni(cocuk_hatasi)));
  }
  Surec surec;
  surec.kimlik_ = pid;
  // Stays negative if the kernel lacks pidfd_open; the timed bekle then falls back to short
  // sleeps.
  surec.pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  surec.cikti_ = boru[0];
  return surec;
}

Surec::Surec(Surec&& o) noexcept : kimlik_(o.kimlik_), pidfd_(o.pidfd_), cikti_(o.cikti_), kod_(o.kod_) {
  o.kimlik_ = -1;
  o.pidfd_ = -1;
  o.cikti_ = -1;
}

Surec& Surec::operator=(Surec&& o) noexcept {
  if (this != &o) {
    kapat();
    kimlik_ = o.kimlik_;
    pidfd_ = o.pidfd_;
    cikti_ = o.cikti_;
    kod_ = o.kod_;
    o.kimlik_ = -1;
    o.pidfd_ = -1;
    o.cikti_ = -1;
  }
  return *this;
}

void Surec::kapat() {
  if (cikti_ >= 0) ::close(cikti_);
  cikti_ = -1;
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  // bitti_mi tries to reap without blocking, so a child that has already ended needs no thread.
  if (kimlik_ > 0 && !kod_ && !bitti_mi()) {
    // Sahibi bekleyemeden bıraktı: süreç yaşamaya devam eder, sonu arka planda toplanır.
    const pid_t pid = static_cast<pid_t>(kimlik_);
    std::thread([pid] {
      int durum = 0;
      while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  kimlik_ = -1;
}

Surec::~Surec() { kapat(); }

std::optional<int> Surec::bitti_mi() {
  if (kod_) return kod_;
  if (kimlik_ <= 0) return std::nullopt;
  int durum = 0;
  const pid_t r = ::waitpid(static_cast<pid_t>(kimlik_), &durum, WNOHANG);
  // waitpid gives 0 while the child runs and -1 on failure; both leave kod_ empty.
  if (r == static_cast<pid_t>(kimlik_)) kod_ = durumdan_kod(durum);
  return kod_;
}

int Surec::bekle() {
  if (kod_) return *kod_;
  if (kimlik_ <= 0) return 1;
  int durum = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(kimlik_), &durum, 0);
  } while (r < 0 && errno == EINTR);
  // If waiting fails, 1 is stored, so later calls return the same answer without waiting again.
  kod_ = r == static_cast<pid_t>(kimlik_) ? durumdan_kod(durum) : 1;
  return *kod_;
}

std::optional<int> Surec::bekle(std::chrono::milliseconds sure) {
  const std::int64_t son = simdi_ms() + sure.count();
  for (;;) {
    // The child is checked before the clock, so even a zero duration detects one that has already
    // ended.
    if (auto k = bitti_mi()) return k;
    const std::int64_t kalan = son - simdi_ms();
    if (kalan <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      (void)::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(kalan, 1000)));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<std::int64_t>(kalan, 10) * 1000));
    }
  }
}

void Surec::sonlandir() {
  // A process that has ended is not signalled, because once reaped its number may belong to
  // another process.
  if (kimlik_ <= 0 || bitti_mi()) return;
  const pid_t pid = static_cast<pid_t>(kimlik_);
  // Kendi grubunu kurmuşsa torunlarıyla birlikte.
  if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  bekle();
}

Sonuc<CiktiSonucu> calistir_ve_topla(SurecSecenekleri secenekler, std::chrono::milliseconds sure,
                                     std::size_t sinir) {
  secenekler.cikti_yakala = true;
  auto surec = Surec::baslat(secenekler);
  if (!surec) return std::move(surec).hata();
  CiktiSonucu sonuc;
  const std::int64_t son = simdi_ms() + sure.count();
  const int fd = surec->cikti_ucu();
  bool boru_acik = true;
  char tampon[4096];
  for (;;) {
    const bool bitti = surec->bitti_mi().has_value();
    if (bitti && !boru_acik) break;
    const std::int64_t kalan = son - simdi_ms();
    if (kalan <= 0) break;
    // poll ignores a negative descriptor, so after the pipe closes this call serves as a pause of
    // at most 20 ms between checks of the process.
    pollfd p[1] = {{boru_acik ? fd : -1, POLLIN, 0}};
    // Süreç bittiğinde boru, açık tutan bir torun yüzünden kapanmayabilir: kalanı okunur, beklenmez.
    const int bekleme = bitti ? 0 : static_cast<int>(std::min<std::int64_t>(kalan, 20));
    const int r = ::poll(p, 1, bekleme);
    if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(fd, tampon, sizeof tampon);
      if (n > 0) {
        // With sinir 65536, 65000 bytes held and 4096 read, yer is 536: that much is kept and
        // sinir_asildi is set. Reading goes on past the limit so the child does not block on a
        // full pipe.
        const std::size_t yer = sonuc.cikti.size() < sinir ? sinir - sonuc.cikti.size() : 0;
        if (static_cast<std::size_t>(n) > yer) sonuc.sinir_asildi = true;
        sonuc.cikti.append(tampon, std::min<std::size_t>(yer, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        boru_acik = false;
      }
    } else if (bitti) {
      break;
    }
  }
  // One last check catches a process that ended right at the deadline. Otherwise kod stays empty
  // even after the kill, which is how callers recognise a timeout.
  sonuc.kod = surec->bitti_mi();
  if (!sonuc.kod) surec->sonlandir();
  return sonuc;
}

std::optional<std::filesystem::path> programi_bul(const std::string& ad) {
  // A name containing a slash bypasses PATH and is returned without checking that it exists.
  if (ad.find('/') != std::string::npos) return std::filesystem::path(ad);
  const char* yol = std::getenv("PATH");
  std::string_view kalan = yol ? yol : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto iki = kalan.find(':');
    // Boş bir PATH öğesi çalışma klasörüdür.
    const std::string_view klasor = kalan.substr(0, iki);
    const auto aday = (klasor.empty() ? std::filesystem::path(".") : std::filesystem::path(klasor)) / ad;
    if (::access(aday.c_str(), X_OK) == 0) {
      struct stat st {};
      // Directories can pass the X_OK test as well, hence the check for a regular file.
      if (::stat(aday.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return aday;
    }
    if (iki == std::string_view::npos) break;
    kalan.remove_prefix(iki + 1);
  }
  return std::nullopt;
}

}  // namespace kestrova

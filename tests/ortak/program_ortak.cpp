/*
 * Starts child programs with their output on pipes, either run to completion in one call or kept
 * as an object while a test waits for lines, sends signals or ends it. Both ways go through
 * baslat. In CalisanProgram, oku alone takes data from the pipes, filling satirlar_ and hata_, and
 * the waiting methods call it repeatedly, so output is collected only while one of them runs. kod_
 * is set once the child has been reaped, and from then on no signal is sent to its pid.
 */
#include "tests/ortak/program_ortak.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

namespace {

// Death by signal becomes 128 plus the signal number, so SIGKILL (9) gives 137.
int cikis_kodu(int durum) { return WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum); }

// Çocuğun ortamı: bu sürecinki, `ortam`daki değişikliklerle ("AD=değer" koyar, "AD" siler).
std::vector<std::string> cocugun_ortami(const std::vector<std::string>& ortam) {
  std::vector<std::string> v;
  for (char** e = environ; e && *e; ++e) v.emplace_back(*e);
  for (const auto& d : ortam) {
    const auto esit = d.find('=');
    const std::string ad = d.substr(0, esit);
    // The '=' after the name must match too, so changing HOME leaves HOME_X=1 alone. Removing
    // before adding lets the last of several entries for one name win.
    std::erase_if(v, [&](const std::string& m) { return m.size() > ad.size() && m.compare(0, ad.size(), ad) == 0 && m[ad.size()] == '='; });
    if (esit != std::string::npos) v.push_back(d);
  }
  return v;
}

// Çocuğu başlatır: standart girdi `girdi`den, çıktı ve hata verilen boru uçlarına. Boruların
// hepsi O_CLOEXEC açılmış olmalı (çocukta yalnız 0, 1, 2 kalır). Başlatılamazsa -1.
// Argümanlar ve ortam çatallanmadan önce hazırlanır: sınama süreci çok iş parçacıklıdır, çatallanan
// çocuk exec'e dek bellek ayıramaz (o anda başka bir iş parçacığının tuttuğu ayırıcı kilidi çocukta
// hiç bırakılmaz; temizleyicinin ayırıcısı da böyledir).
pid_t baslat(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
             const std::vector<std::string>& ortam, int girdi, int cikti, int hata) {
  std::vector<std::string> argv_metin{program.string()};
  argv_metin.insert(argv_metin.end(), argumanlar.begin(), argumanlar.end());
  // Pointers are taken once all the strings are in place; adding to argv_metin afterwards could
  // move them.
  std::vector<char*> argv;
  for (auto& a : argv_metin) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> ortam_metin = cocugun_ortami(ortam);
  std::vector<char*> envp;
  for (auto& e : ortam_metin) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  // dup2 clears close-on-exec on its copies, so 0, 1 and 2 survive the exec while the original
  // pipe ends close. If the exec fails, the child ends with 127, which the caller sees as an
  // ordinary exit code.
  if (pid == 0) {
    ::dup2(girdi, 0);
    ::dup2(cikti, 1);
    ::dup2(hata, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

ProgramSonucu program_calistir(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam, const std::string& girdi) {
  ProgramSonucu sonuc;
  int cikti[2], hata[2], giris[2];
  if (::pipe2(cikti, O_CLOEXEC) || ::pipe2(hata, O_CLOEXEC) || ::pipe2(giris, O_CLOEXEC)) return sonuc;
  const pid_t pid = baslat(program, argumanlar, ortam, giris[0], cikti[1], hata[1]);
  ::close(cikti[1]);
  ::close(hata[1]);
  ::close(giris[0]);
  if (pid < 0) {
    for (int fd : {cikti[0], hata[0], giris[1]}) ::close(fd);
    return sonuc;
  }
  (void)!::write(giris[1], girdi.data(), girdi.size());
  ::close(giris[1]);
  pollfd p[2] = {{cikti[0], POLLIN, 0}, {hata[0], POLLIN, 0}};
  int acik = 2;
  char tampon[4096];
  // Both streams are drained together before waitpid, because a child blocked on a full pipe would
  // never exit. End of file can arrive only because this process has closed its own copies of the
  // write ends.
  while (acik > 0) {
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(p[i].fd, tampon, sizeof tampon);
      if (n > 0) {
        (i == 0 ? sonuc.cikti : sonuc.hata).append(tampon, static_cast<std::size_t>(n));
      } else {
        ::close(p[i].fd);
        // poll ignores negative descriptors, so a finished stream no longer wakes the loop.
        p[i].fd = -1;
        --acik;
      }
    }
  }
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
  }
  sonuc.kod = cikis_kodu(durum);
  return sonuc;
}

CalisanProgram::CalisanProgram(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam) {
  int cikti[2], hata[2];
  if (::pipe2(cikti, O_CLOEXEC) || ::pipe2(hata, O_CLOEXEC)) return;
  const int bos = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = baslat(program, argumanlar, ortam, bos, cikti[1], hata[1]);
  if (bos >= 0) ::close(bos);
  ::close(cikti[1]);
  ::close(hata[1]);
  cikti_ = cikti[0];
  hata_fd_ = hata[0];
}

CalisanProgram::~CalisanProgram() {
  sonlandir();
  if (cikti_ >= 0) ::close(cikti_);
  if (hata_fd_ >= 0) ::close(hata_fd_);
}

void CalisanProgram::sonlandir() {
  // The pid test matters: kill with 0 or -1 would reach a whole process group or every process it
  // may signal. After reaping, the number may belong to another process.
  if (pid_ <= 0 || kod_) return;
  ::kill(pid_, SIGKILL);
  bitmesini_bekle();
}

void CalisanProgram::sinyal_gonder(int sinyal) {
  if (pid_ > 0 && !kod_) ::kill(pid_, sinyal);
}

void CalisanProgram::oku(int bekleme_ms) {
  pollfd p[2] = {{cikti_, POLLIN, 0}, {hata_fd_, POLLIN, 0}};
  if (::poll(p, 2, bekleme_ms) <= 0) return;
  char tampon[4096];
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(p[i].fd, tampon, sizeof tampon);
    if (n <= 0) {
      ::close(p[i].fd);
      (i == 0 ? cikti_ : hata_fd_) = -1;
      continue;
    }
    if (i == 1) {
      hata_.append(tampon, static_cast<std::size_t>(n));
      continue;
    }
    yarim_.append(tampon, static_cast<std::size_t>(n));
    // A read can stop in mid-line: if it brings ab, a newline and cd, ab goes to satirlar_ and cd
    // stays in yarim_ until its newline comes.
    for (auto yer = yarim_.find('\n'); yer != std::string::npos; yer = yarim_.find('\n')) {
      satirlar_.push_back(yarim_.substr(0, yer));
      yarim_.erase(0, yer + 1);
    }
  }
}

bool CalisanProgram::bekle(const std::function<bool()>& kosul, std::chrono::seconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0.
  while (!kosul()) {
    if (std::chrono::steady_clock::now() > son) return false;
    if (cikti_ < 0 && hata_fd_ < 0) {
      // Çıktı kapandı (süreç bitti ya da çıktısını başka yere verdi): süreç bittiyse koşul bir
      // daha değişmez.
      if (kod_ || bitmesini_bekle(std::chrono::seconds(0))) return kosul();
      ::usleep(50000);
      continue;
    }
    oku(50);
  }
  return true;
}

bool CalisanProgram::satir_bekle(const std::function<bool(const std::string&)>& uyan, std::chrono::seconds sinir) {
  // The index lasts for one call: polling does not test a line twice, but a new call starts again
  // at the first line and can match one that an earlier call matched.
  std::size_t bakilan = 0;
  return bekle(
      [&] {
        for (; bakilan < satirlar_.size(); ++bakilan)
          if (uyan(satirlar_[bakilan])) return true;
        return false;
      },
      sinir);
}

bool CalisanProgram::satiri_bekle(const std::string& satir, std::chrono::seconds sinir) {
  return satir_bekle([&](const std::string& s) { return s == satir; }, sinir);
}

bool CalisanProgram::satir_basini_bekle(const std::string& bas, std::chrono::seconds sinir) {
  return satir_bekle([&](const std::string& s) { return s.starts_with(bas); }, sinir);
}

std::optional<int> CalisanProgram::bitmesini_bekle(std::chrono::seconds sinir) {
  if (kod_) return kod_;
  if (pid_ <= 0) return std::nullopt;
  const auto son = std::chrono::steady_clock::now() + sinir;
  for (;;) {
    int durum = 0;
    const pid_t r = ::waitpid(pid_, &durum, WNOHANG);
    if (r == pid_) {
      // The process is gone, yet a descendant may still hold its pipes open; the 20 rounds of at
      // most 100 ms below limit that wait to about 2 s.
      kod_ = cikis_kodu(durum);
      // Kalan çıktı da okunur.
      for (int i = 0; i < 20 && (cikti_ >= 0 || hata_fd_ >= 0); ++i) oku(100);
      return kod_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > son) return std::nullopt;
    if (cikti_ >= 0 || hata_fd_ >= 0) {
      // Reading while waiting keeps a child that writes a lot from blocking on a full pipe.
      oku(20);
    } else {
      ::usleep(20000);
    }
  }
}

bool bekle(const std::function<bool()>& kosul, std::chrono::milliseconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (!kosul()) {
    if (std::chrono::steady_clock::now() > son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool hep_tutar(const std::function<bool()>& kosul, std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  // The condition is tested at least twice, even when sure is 0: once on entry and once more after
  // the time has run out. A change shorter than the 20 ms pause can pass unseen.
  do {
    if (!kosul()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < son);
  return kosul();
}

}  // namespace kestrova::test

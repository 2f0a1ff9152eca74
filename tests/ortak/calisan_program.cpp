/*
 * Runs a program as a child process and collects its standard output as lines and its standard
 * error as one text. No thread reads in the background: output moves only while bekle or
 * bitmesini_bekle calls oku. The exit code is stored once in kod_, and later calls rely on it
 * instead of asking the system again.
 */
#include "ortak/calisan_program.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

CalisanProgram::CalisanProgram(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam) {
  int cikti[2], hata[2];
  // The close-on-exec flag drops the original pipe ends in the new program, while the dup2 copies
  // on 1 and 2 survive.
  if (::pipe2(cikti, O_CLOEXEC) || ::pipe2(hata, O_CLOEXEC)) return;
  std::vector<std::string> argv_metin{program.string()};
  argv_metin.insert(argv_metin.end(), argumanlar.begin(), argumanlar.end());
  // These pointers refer into the strings of argv_metin, which must not change from here until
  // execv.
  std::vector<char*> argv;
  for (auto& a : argv_metin) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int bos = ::open("/dev/null", O_RDONLY);
    ::dup2(bos, 0);
    ::dup2(cikti[1], 1);
    ::dup2(hata[1], 2);
    // "A=b=c" sets A to "b=c", since only the first equals sign splits; an entry without one
    // removes that variable.
    for (const auto& e : ortam) {
      const auto esit = e.find('=');
      if (esit == std::string::npos) {
        ::unsetenv(e.c_str());
      } else {
        ::setenv(e.substr(0, esit).c_str(), e.substr(esit + 1).c_str(), 1);
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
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
  // Once kod_ is set the child has been reaped and its number may belong to another process, so no
  // signal may be sent.
  if (pid_ <= 0 || kod_) return;
  ::kill(pid_, SIGKILL);
  bitmesini_bekle();
}

void CalisanProgram::oku(int bekleme_ms) {
  // A stream that has ended has descriptor -1, which poll ignores.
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
    // An unfinished line waits here for the next read: "ab\ncd" followed by "ef\n" gives the lines
    // "ab" and "cdef".
    yarim_.append(tampon, static_cast<std::size_t>(n));
    for (auto yer = yarim_.find('\n'); yer != std::string::npos; yer = yarim_.find('\n')) {
      satirlar_.push_back(yarim_.substr(0, yer));
      yarim_.erase(0, yer + 1);
    }
  }
}

bool CalisanProgram::bekle(const std::function<bool()>& kosul, std::chrono::seconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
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

bool CalisanProgram::satiri_bekle(const std::string& satir, std::chrono::seconds sinir) {
  // Starts at 0, so lines printed before the call count too, and then moves on so that each line
  // is compared once.
  std::size_t bakilan = 0;
  return bekle(
      [&] {
        for (; bakilan < satirlar_.size(); ++bakilan)
          if (satirlar_[bakilan] == satir) return true;
        return false;
      },
      sinir);
}

std::optional<int> CalisanProgram::bitmesini_bekle(std::chrono::seconds sinir) {
  if (kod_) return kod_;
  if (pid_ <= 0) return std::nullopt;
  const auto son = std::chrono::steady_clock::now() + sinir;
  for (;;) {
    int durum = 0;
    const pid_t r = ::waitpid(pid_, &durum, WNOHANG);
    if (r == pid_) {
      // A program that exits with 3 gives 3; one ended by SIGKILL (9) gives 137.
      kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
      // Kalan çıktı da okunur.
      for (int i = 0; i < 20 && (cikti_ >= 0 || hata_fd_ >= 0); ++i) oku(100);
      return kod_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > son) return std::nullopt;
    // Reading goes on during the wait, because a child blocked on a full pipe would never exit.
    if (cikti_ >= 0 || hata_fd_ >= 0) {
      oku(20);
    } else {
      ::usleep(20000);
    }
  }
}

}  // namespace kestrova::test

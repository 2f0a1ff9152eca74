#include "ortak/program_ortak.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrova::test {

ProgramSonucu program_calistir(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam, const std::string& girdi) {
  ProgramSonucu sonuc;
  int cikti[2], hata[2], giris[2];
  if (::pipe2(cikti, O_CLOEXEC) || ::pipe2(hata, O_CLOEXEC) || ::pipe2(giris, O_CLOEXEC)) return sonuc;
  std::vector<std::string> argv_metin{program.string()};
  argv_metin.insert(argv_metin.end(), argumanlar.begin(), argumanlar.end());
  std::vector<char*> argv;
  for (auto& a : argv_metin) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(giris[0], 0);
    ::dup2(cikti[1], 1);
    ::dup2(hata[1], 2);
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
  ::close(giris[0]);
  (void)!::write(giris[1], girdi.data(), girdi.size());
  ::close(giris[1]);
  pollfd p[2] = {{cikti[0], POLLIN, 0}, {hata[0], POLLIN, 0}};
  int acik = 2;
  char tampon[4096];
  while (acik > 0) {
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(p[i].fd, tampon, sizeof tampon);
      if (n > 0) {
        (i == 0 ? sonuc.cikti : sonuc.hata).append(tampon, static_cast<std::size_t>(n));
      } else {
        ::close(p[i].fd);
        p[i].fd = -1;
        --acik;
      }
    }
  }
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
  }
  sonuc.kod = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
  return sonuc;
}

SanalEkran::SanalEkran() {
  int boru[2];
  if (::pipe(boru) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int yuksek = ::fcntl(boru[1], F_DUPFD, 10);
    ::close(boru[0]);
    ::close(boru[1]);
    ::dup2(yuksek, 3);
    ::close(yuksek);
    const int bos = ::open("/dev/null", O_RDWR);
    ::dup2(bos, 0);
    ::dup2(bos, 1);
    ::dup2(bos, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  ::close(boru[1]);
  pid_ = pid;
  std::string numara;
  char c;
  while (::read(boru[0], &c, 1) == 1 && c != '\n') numara += c;
  ::close(boru[0]);
  if (!numara.empty()) ad_ = ":" + numara;
}

SanalEkran::~SanalEkran() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int durum = 0;
    ::waitpid(pid_, &durum, 0);
  }
}

}  // namespace kestrova::test

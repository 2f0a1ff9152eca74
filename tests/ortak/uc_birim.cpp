/*
 * Starts a program on a pseudo-terminal and plays the user at its other end. The waiting methods
 * share one pattern: check the condition, poll the child without blocking, then read a little
 * output into ekran_. That steady reading also keeps the program from stalling on a full terminal
 * buffer. Once the child is reaped its result stays in kod_, which tells later calls not to wait
 * for or kill that pid again.
 */
#include "tests/ortak/uc_birim.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova::test {

UcBirimdekiProgram::UcBirimdekiProgram(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                                       const std::vector<std::string>& ortam) {
  std::vector<std::string> argv_metin{program.string()};
  argv_metin.insert(argv_metin.end(), argumanlar.begin(), argumanlar.end());
  std::vector<char*> argv;
  // Pointers are taken only after argv_metin is complete, since growing it could move the strings.
  for (auto& a : argv_metin) argv.push_back(a.data());
  argv.push_back(nullptr);
  int ana = -1;
  const pid_t pid = ::forkpty(&ana, nullptr, nullptr, nullptr);
  if (pid == 0) {
    for (const auto& e : ortam) {
      const auto esit = e.find('=');
      if (esit == std::string::npos) {
        ::unsetenv(e.c_str());
      } else {
        ::setenv(e.substr(0, esit).c_str(), e.substr(esit + 1).c_str(), 1);
      }
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return;
  pid_ = pid;
  ana_ = ana;
}

UcBirimdekiProgram::~UcBirimdekiProgram() {
  // A reaped pid may already belong to another process, so the kill happens only while no exit
  // code is stored.
  if (pid_ > 0 && !kod_) {
    ::kill(pid_, SIGKILL);
    int durum = 0;
    ::waitpid(pid_, &durum, 0);
  }
  if (ana_ >= 0) ::close(ana_);
}

bool UcBirimdekiProgram::yanki_acik() const {
  // Ana uçtaki ayar, ikinci ucun (programın) ayarıdır.
  termios t{};
  if (ana_ < 0 || ::tcgetattr(ana_, &t) != 0) return false;
  return (t.c_lflag & ECHO) != 0;
}

void UcBirimdekiProgram::oku(int bekleme_ms) {
  if (ana_ < 0) return;
  pollfd p{ana_, POLLIN, 0};
  // Returns without reading on timeout, so callers can keep checking their own deadline.
  if (::poll(&p, 1, bekleme_ms) <= 0) return;
  char tampon[4096];
  const ssize_t n = ::read(ana_, tampon, sizeof tampon);
  if (n > 0) ekran_.append(tampon, static_cast<std::size_t>(n));
}

bool UcBirimdekiProgram::yanki_kapanmasini_bekle(std::chrono::seconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (std::chrono::steady_clock::now() < son) {
    if (!yanki_acik()) return true;
    int durum = 0;
    if (::waitpid(pid_, &durum, WNOHANG) == pid_) {
      // A child killed by SIGKILL (9) gives 137, as in a shell.
      kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
      return false;
    }
    oku(20);
  }
  return false;
}

bool UcBirimdekiProgram::ekranda_bekle(std::string_view metin, std::chrono::seconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (std::chrono::steady_clock::now() < son) {
    if (ekran_.find(metin) != std::string::npos) return true;
    int durum = 0;
    if (!kod_ && ::waitpid(pid_, &durum, WNOHANG) == pid_) kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
    const auto once = ekran_.size();
    oku(20);
    // Output can still be queued after the exit, so the search gives up only when a read adds
    // nothing.
    if (kod_ && ekran_.size() == once) return ekran_.find(metin) != std::string::npos;
  }
  return false;
}

void UcBirimdekiProgram::yaz(std::string_view metin) {
  while (!metin.empty() && ana_ >= 0) {
    const ssize_t n = ::write(ana_, metin.data(), metin.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A terminal may accept only part of the text; the rest goes out in the next round.
    metin.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<int> UcBirimdekiProgram::bitmesini_bekle(std::chrono::seconds sinir) {
  if (kod_ || pid_ <= 0) return kod_;
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (std::chrono::steady_clock::now() < son) {
    int durum = 0;
    if (::waitpid(pid_, &durum, WNOHANG) == pid_) {
      kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
      // Kalan çıktı: ikinci uç kapandığında okuma hatayla (EIO) biter.
      for (int i = 0; i < 100; ++i) {
        const auto once = ekran_.size();
        oku(10);
        // The first read that adds nothing ends the draining; 100 rounds of up to 4096 bytes bound
        // it.
        if (ekran_.size() == once) break;
      }
      return kod_;
    }
    oku(20);
  }
  return std::nullopt;
}

}  // namespace kestrova::test

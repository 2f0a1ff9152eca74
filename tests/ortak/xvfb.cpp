/*
 * Starts an Xvfb child process and learns its display number through a pipe. The constructor
 * forks, waits up to about a minute for the number, then points DISPLAY of the whole process at
 * that server; on failure it leaves ekran_ empty and a reason in hata_. The destructor ends the
 * child and reaps it.
 */
#include "ortak/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kestrova::test {

XvfbSunucusu::XvfbSunucusu(unsigned genislik, unsigned yukseklik, unsigned derinlik) {
  int boru[2];
  if (pipe2(boru, O_CLOEXEC) != 0) {
    hata_ = "boru açılamadı";
    return;
  }
  const std::string ekran_boyu =
      std::to_string(genislik) + "x" + std::to_string(yukseklik) + "x" + std::to_string(derinlik);
  pid_ = fork();
  if (pid_ == 0) {
    // Çocuk: yazma ucu 3 numaralı tanımlayıcı olur; Xvfb ekran numarasını oraya yazar.
    dup2(boru[1], 3);
    const int bos = open("/dev/null", O_RDWR);
    if (bos >= 0) {
      dup2(bos, 0);
      dup2(bos, 1);
      dup2(bos, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", ekran_boyu.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close the parent would itself keep the write end open, and read would not report
  // end of file when Xvfb exits before writing.
  close(boru[1]);
  if (pid_ < 0) {
    close(boru[0]);
    hata_ = "fork başarısız";
    return;
  }
  std::string okunan;
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (okunan.find('\n') == std::string::npos && std::chrono::steady_clock::now() < son) {
    pollfd p{boru[0], POLLIN, 0};
    // A timeout or an interrupted poll leads back to the deadline check.
    if (poll(&p, 1, 1000) <= 0) continue;
    char tampon[32];
    const ssize_t n = read(boru[0], tampon, sizeof tampon);
    if (n <= 0) break;
    okunan.append(tampon, static_cast<std::size_t>(n));
  }
  close(boru[0]);
  const auto satir = okunan.substr(0, okunan.find('\n'));
  if (satir.empty()) {
    hata_ = "Xvfb ekran numarası vermedi";
    return;
  }
  // Reading "99\n" gives ":99".
  ekran_ = ":" + satir;
  setenv("DISPLAY", ekran_.c_str(), 1);
}

XvfbSunucusu::~XvfbSunucusu() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int durum;
    waitpid(pid_, &durum, 0);
  }
}

}  // namespace kestrova::test

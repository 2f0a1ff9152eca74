#include "tests/ortak/x_sunucusu.hpp"

#include "tests/ortak/program_ortak.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace kestrova::test {

XSunucusu::XSunucusu(const std::string& ekran) {
  int boru[2];
  if (pipe(boru) != 0) return;
  // Yazma ucu Xvfb'ye 3 numarayla geçer; okuma ucu çocukta kapanır.
  posix_spawn_file_actions_t eylem;
  posix_spawn_file_actions_init(&eylem);
  // Önce okuma ucu kapanır: uçlardan biri zaten 3 olabilir.
  if (boru[0] != 3) posix_spawn_file_actions_addclose(&eylem, boru[0]);
  posix_spawn_file_actions_adddup2(&eylem, boru[1], 3);
  posix_spawn_file_actions_addopen(&eylem, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylem, 2, "/dev/null", O_WRONLY, 0);
  // -noreset: son istemci ayrılınca sunucu sıfırlanıp kök pencerenin özelliklerini silmesin.
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", ekran.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
  const int r = posix_spawnp(&pid_, "Xvfb", &eylem, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&eylem);
  close(boru[1]);
  if (r != 0) {
    pid_ = -1;
    close(boru[0]);
    return;
  }
  std::string numara;
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < son) {
    pollfd p{boru[0], POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) continue;
    char c;
    const ssize_t n = read(boru[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      if (!numara.empty()) gosterge_ = ":" + numara;
      break;
    }
    numara.push_back(c);
  }
  close(boru[0]);
}

XSunucusu::~XSunucusu() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int durum;
    waitpid(pid_, &durum, 0);
  }
}

void XSunucusu::ortama_yaz() const { setenv("DISPLAY", gosterge_.c_str(), 1); }

bool x_kaynaklarini_yaz(const std::string& gosterge, const std::string& kaynaklar) {
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return false;
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kaynaklar.data()), static_cast<int>(kaynaklar.size()));
  XCloseDisplay(d);
  return true;
}

KomutSonucu komut_calistir(const std::vector<std::string>& argumanlar) {
  KomutSonucu s;
  if (argumanlar.empty()) return s;
  auto r = program_calistir(argumanlar[0], {argumanlar.begin() + 1, argumanlar.end()});
  // Çalışamayan program (PATH'te yok) 127 ile biter.
  s.durum = r.kod;
  s.cikti = std::move(r.cikti);
  return s;
}

}  // namespace kestrova::test

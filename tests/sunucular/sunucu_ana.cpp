/*
 * Holds the object a callback builds until sigwait takes SIGINT or SIGTERM, then releases it.
 */
#include "tests/sunucular/sunucu_ana.hpp"

#include <csignal>
#include <cstdio>
#include <exception>

#include <pthread.h>

namespace kestrova::test {

int sinyale_dek_calistir(const std::function<std::shared_ptr<void>()>& baslat) {
  sigset_t sinyaller;
  sigemptyset(&sinyaller);
  sigaddset(&sinyaller, SIGINT);
  sigaddset(&sinyaller, SIGTERM);
  // Threads inherit this mask, so it must be set before baslat starts any.
  pthread_sigmask(SIG_BLOCK, &sinyaller, nullptr);
  try {
    const std::shared_ptr<void> sunucu = baslat();
    // Piped stdout is block-buffered; unflushed, the address would stay unseen during the wait.
    std::fflush(stdout);
    int gelen = 0;
    sigwait(&sinyaller, &gelen);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Hata: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace kestrova::test

// İşlemci süreleri: POSIX saatleri.
#include <time.h>

#include "cekirdek/oturum/asama_olcumu.hpp"

namespace kestrova {

namespace {
std::chrono::nanoseconds saat_oku(clockid_t saat) {
  timespec t{};
  // A failed read returns zero, which callers cannot tell apart from no CPU time used.
  if (::clock_gettime(saat, &t) != 0) return std::chrono::nanoseconds{0};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
}  // namespace

// Subtract two readings only if both were taken on the same thread.
std::chrono::nanoseconds iplik_islemci_suresi() { return saat_oku(CLOCK_THREAD_CPUTIME_ID); }
std::chrono::nanoseconds surec_islemci_suresi() { return saat_oku(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace kestrova

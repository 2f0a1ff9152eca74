/*
 * Holds the process-wide service flag and runs two endless waits: one keeps the tray process alive
 * from a detached thread, the other blocks until the shutdown event and then ends the process. The
 * atomic flags are how other threads reach the tray loop and the mode query.
 */
#include "host_hizmet.hpp"

#include <cstdio>
#include <optional>
#include <thread>

#include <unistd.h>

#include "oturum_kullanicisi.hpp"

namespace kestrova {

namespace {
// Tek bayt; geç okunması etkisini en çok bir tur geciktirir.
std::atomic<bool> hizmet_kipi_{false};
std::atomic<bool> tepsi_kapatildi_{false};

[[noreturn]] void tepsiyi_canli_tut() {
  std::optional<Surec> tepsi;
  for (;;) {
    if (tepsi && tepsi->bitti_mi()) tepsi.reset();
    // The closed flag only prevents a new start; a running tray is left alone. A failed start
    // leaves tepsi empty, so the next turn tries again.
    if (!tepsi && !tepsi_kapatildi_.load()) tepsi = kullanici_oturumunda_baslat(std::vector<std::string>{"tepsi"});
    std::this_thread::sleep_for(TEPSI_BEKCI_ARALIGI);
  }
}
}  // namespace

bool hizmet_kipi() { return hizmet_kipi_.load(std::memory_order_relaxed); }
void hizmet_kipini_kur() { hizmet_kipi_.store(true); }

void tepsi_kapatildi_kur() { tepsi_kapatildi_.store(true); }

void tepsi_bekcisini_baslat() {
  // İş parçacığı başlatılamazsa std::system_error süreci bitirir.
  std::thread(tepsiyi_canli_tut).detach();
}

void kapanis_olayini_bekle(const std::function<void()>& kapanirken) {
  std::optional<AdliOlay> olay;
  for (;;) {
    auto o = AdliOlay::ac(HOST_KAPAN_OLAYI);
    if (o) {
      olay.emplace(std::move(*o));
      break;
    }
    // Olayı hizmet yaratır; henüz yoksa sonra yeniden denenir.
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  olay->bekle();
  if (kapanirken) kapanirken();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // _exit does not flush stdio buffers, so pending output must be written out here.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace kestrova

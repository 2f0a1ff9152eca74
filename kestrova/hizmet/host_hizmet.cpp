#include "kestrova/hizmet/host_hizmet.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

#include "kestrova/hizmet/oturum_kullanicisi.hpp"

namespace kestrova {

namespace {
// Tek bayt; geç okunması etkisini en çok bir tur geciktirir.
std::atomic<bool> hizmet_kipi_{false};
std::atomic<bool> tepsi_kapatildi_{false};

// Süreç çıkarken yok edilmesi bir şey beklemeyen bir bayrak: bekçi onu beklerken süreç (ör. hostun
// başlatılamaması üzerine) biterse çıkış asılı kalmaz.
std::atomic<bool> boru_hazir_{false};

[[noreturn]] void tepsiyi_canli_tut() {
  boru_hazirini_bekle();
  TepsiBekcisi bekci;
  bekci.baslat = []() -> TepsiBekcisi::Yoklama {
    auto s = kullanici_oturumunda_baslat(std::vector<std::string>{"tepsi"});
    if (!s) return {};
    auto surec = std::make_shared<Surec>(std::move(*s));
    return [surec] { return !surec->bitti_mi().has_value(); };
  };
  for (;;) {
    bekci.tur(tepsi_kapatildi_.load());
    std::this_thread::sleep_for(TEPSI_BEKCI_ARALIGI);
  }
}
}  // namespace

bool hizmet_kipi() { return hizmet_kipi_.load(std::memory_order_relaxed); }
void hizmet_kipini_kur() { hizmet_kipi_.store(true); }

void tepsi_kapatildi_kur() { tepsi_kapatildi_.store(true); }

void boru_hazir_bildir() {
  boru_hazir_.store(true);
  boru_hazir_.notify_all();
}

void boru_hazirini_bekle() { boru_hazir_.wait(false); }

void TepsiBekcisi::tur(bool kapatildi) {
  if (tepsi && !tepsi()) tepsi = nullptr;
  // Kapatıldıktan sonra bekçi yalnız izler.
  if (!tepsi && !kapatildi && baslat) tepsi = baslat();
}

void kisa_surede_cik() {
  std::this_thread::sleep_for(KISA_CIKIS_SURESI);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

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
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace kestrova

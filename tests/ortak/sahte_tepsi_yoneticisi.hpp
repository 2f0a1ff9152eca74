// Sınamaların sistem tepsisi yöneticisi: X ekranının _NET_SYSTEM_TRAY_S0 seçimini alır, MANAGER
// iletisini kökte duyurur ve yerleşme isteyen her simge penceresini kendi kabına (ekranın sağ
// üstünde, 32 × 32) XEmbed ile yerleştirir. Kendi X bağlantısı ve iş parçacığı vardır.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

class SahteTepsiYoneticisi {
 public:
  // `gosterge` boşsa DISPLAY.
  explicit SahteTepsiYoneticisi(const std::string& gosterge = "");
  ~SahteTepsiYoneticisi();
  SahteTepsiYoneticisi(const SahteTepsiYoneticisi&) = delete;
  SahteTepsiYoneticisi& operator=(const SahteTepsiYoneticisi&) = delete;

  bool hazir() const { return hazir_; }
  // Yerleştirilen simge pencerelerinin kimlikleri, geliş sırasıyla.
  std::vector<std::uint64_t> yerlesenler() const;
  // Kabın ekrandaki sol üst köşesi (kap 32 × 32).
  int kap_x() const { return kap_x_; }
  int kap_y() const { return kap_y_; }

 private:
  void calis();
  std::string gosterge_;
  std::atomic<bool> hazir_{false};
  std::atomic<bool> dur_{false};
  int kap_x_ = 0, kap_y_ = 0;
  mutable std::mutex kilit_;
  std::vector<std::uint64_t> yerlesenler_;
  std::thread is_;
  std::atomic<bool> basladi_{false};
};

}  // namespace kestrova::test

// Hizmet kipinde pencerenin kanal bekçisi: pencerenin hizmetin hostuyla kanal bağı koparsa (host
// ayarla ya da çöküp yeniden başladı, oturum değişti) ya da hiç kurulamadıysa, ayrı bir iş
// parçacığında kısa aralıklarla yeniden bağlanır. Kurulan yeni bağ (hostun aynası) bir yuvada UI
// iş parçacığının almasını bekler; bekçi bağı kurunca pencereyi yeniler. Kanal istemcisi kendiliğinden
// yeniden bağlanmaz: her bağ yeni bir istemcidir.
//
// Bekçinin iş parçacığı nesneyle yaşar; yıkıcı durdurup bekler (süren bir deneme en çok birkaç
// saniye sürer).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/boru/host_durumu.hpp"

namespace kestrova::ana {

inline constexpr std::chrono::milliseconds BORU_BEKCI_ARALIGI{250};

class BoruBekcisi {
 public:
  // `baglan`: bir kanal denemesi (çağıranı birkaç saniye bekletebilir); `koptu`: eldeki bağın kopma
  // bayrağı (bağ yoksa boş); `haber`: yeni bağ kurulunca (pencereyi yeniler).
  BoruBekcisi(std::function<std::optional<HostDurumu>()> baglan, std::shared_ptr<const std::atomic<bool>> koptu,
              std::function<void()> haber, std::chrono::milliseconds aralik = BORU_BEKCI_ARALIGI);
  ~BoruBekcisi();
  BoruBekcisi(const BoruBekcisi&) = delete;
  BoruBekcisi& operator=(const BoruBekcisi&) = delete;

  // Bekleyen yeni bağ (en sonuncusu); yoksa boş.
  std::optional<HostDurumu> al();

 private:
  void calis(std::stop_token dur, std::shared_ptr<const std::atomic<bool>> koptu);

  std::function<std::optional<HostDurumu>()> baglan_;
  std::function<void()> haber_;
  std::chrono::milliseconds aralik_;
  Kilitli<std::optional<HostDurumu>> yuva_;
  std::jthread is_;
};

}  // namespace kestrova::ana

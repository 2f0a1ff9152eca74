// Hizmetin kendisi (`kestrova hizmet`, hizmet yöneticisinin başlattığı yönetici süreç): durumunu
// bildirir, kurulumun bıraktığı kimlik devrini alır ve seçilen oturumda bir host sürecini gözetir:
// biterse artan beklemelerle yeniden başlatır, oturum değişince taşır, host Ctrl+Alt+Del isteyince
// güvenli dikkat dizisini gönderir. Yaptığı her şey hizmet günlüğüne yazılır.
//
// Gözetim döngüsü (`HostGozetmeni`) dış dünyasını `GozetimOrtami`ndan alır (saat, oturum seçimi,
// host başlatma, olaylar); sınamalar sahtelerini verir.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::string_view HIZMET_ADI = "Kestrova";
inline constexpr std::string_view HIZMET_OLARAK_BASLATILAMADI = "Hizmet olarak başlatılamadı (hizmet yöneticisinden çalışmalı): {}";

// Gözetilen host süreci.
struct HostSureci {
  std::function<bool()> calisiyor;
  // En çok `sure` bitmesini bekler; bittiyse true.
  std::function<bool(std::chrono::milliseconds)> bitmesini_bekle;
  std::function<void()> sonlandir;
};

struct GozetimOrtami {
  std::function<std::chrono::steady_clock::time_point()> simdi;
  std::function<std::uint32_t()> oturum_sec;
  std::function<Sonuc<HostSureci>(std::uint32_t oturum)> host_baslat;
  std::function<void(std::string_view)> gunluk;
  // Ctrl+Alt+Del olayını en çok `sure` bekler (kurulduysa kendiliğinden sıfırlanır); olay yoksa boş.
  std::function<bool(std::chrono::milliseconds)> sas_bekle;
  // Olay yokken bir turun beklemesi.
  std::function<void(std::chrono::milliseconds)> uyu;
  // Güvenli dikkat dizisini gönderir; işlev bulunup çağrıldıysa true.
  std::function<bool()> sas_gonder;
  // Hostun kapanış olayı; olay yoksa ikisi de boş.
  std::function<void()> kapan_kur;
  std::function<void()> kapan_sifirla;
};

// Host bittikten sonra yeniden başlatmadan önceki bekleme: 4, 8, 16, 32, sonra hep 60 s.
std::chrono::seconds yeniden_baslatma_beklemesi(std::uint32_t bitis_sayisi);

class HostGozetmeni {
 public:
  explicit HostGozetmeni(GozetimOrtami ortam);
  // Döngünün bir turu (yaklaşık bir saniye sürer: Ctrl+Alt+Del beklemesi).
  void tur();
  // Hizmet dururken: çalışan host kapanış olayı kurulmadan sonlandırılır.
  void bitir();

  bool host_var() const { return host_.has_value(); }
  std::uint32_t host_oturumu() const { return host_oturumu_; }
  std::uint32_t bitis_sayisi() const { return bitis_sayisi_; }

 private:
  GozetimOrtami o_;
  std::optional<HostSureci> host_;
  std::uint32_t host_oturumu_ = 0;
  std::uint32_t bitis_sayisi_ = 0;
  std::chrono::steady_clock::time_point sonraki_baslatma_;
};

// `hizmet` sözcüğü: süreci hizmet yöneticisine bağlar ve hizmet durana dek çalıştırır. Yöneticinin
// başlatmadığı süreçte "Hizmet olarak başlatılamadı (hizmet yöneticisinden çalışmalı): {}".
Bos hizmet_olarak_calis();

}  // namespace kestrova

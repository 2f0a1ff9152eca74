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
  // Oturumda host çalışabilir mi: bir X ekranı var (ya da host deneme görüntüsüyle çalışır). Yoksa
  // (metin konsolu, ekransız açılış) o oturuma host başlatılmaz ve günlüğe bir kez nedeni yazılır.
  // Boşsa her oturum sayılır.
  std::function<bool(std::uint32_t oturum)> ekrani_var;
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
  // Yeniden başlatma beklemelerinin, başlatma hatasından sonraki denemenin ve kararlı çalışmanın
  // saniyesi. Yalnız sınamalar kısaltır (hizmetin ortamında KESTROVA_HIZMET_SURE_BIRIMI, ms).
  std::chrono::milliseconds sure_birimi{1000};
};

// Host bittikten sonra yeniden başlatmadan önceki bekleme: 4, 8, 16, 32, sonra hep 60 s.
std::chrono::seconds yeniden_baslatma_beklemesi(std::uint32_t bitis_sayisi);

// Turun beklemesi: en çok bir saniye; hostu beklenen bir başlatma varsa o ana dek, çalışan host
// biterse bu kadar içinde fark edilir.
inline constexpr std::chrono::milliseconds HOST_YOKLAMA_ARALIGI{100};
// Ekransız oturum için günlükteki satır.
inline constexpr std::string_view EKRANSIZ_OTURUM = "oturum {} için X ekranı yok; host başlatılmıyor";

class HostGozetmeni {
 public:
  explicit HostGozetmeni(GozetimOrtami ortam);
  // Döngünün bir turu (en çok bir saniye sürer: Ctrl+Alt+Del beklemesi; host biterse ya da
  // beklemesi dolarsa daha erken biter).
  void tur();
  // Hizmet dururken: çalışan host kapanış olayı kurulmadan sonlandırılır.
  void bitir();

  bool host_var() const { return host_.has_value(); }
  std::uint32_t host_oturumu() const { return host_oturumu_; }
  std::uint32_t bitis_sayisi() const { return bitis_sayisi_; }

 private:
  void bekle(std::uint32_t oturum, bool baslatilabilir);
  std::chrono::steady_clock::duration birim(std::int64_t n) const { return n * o_.sure_birimi; }

  GozetimOrtami o_;
  std::optional<HostSureci> host_;
  std::uint32_t host_oturumu_ = 0;
  std::uint32_t bitis_sayisi_ = 0;
  std::chrono::steady_clock::time_point sonraki_baslatma_;
  // Ekransız olduğu günlüğe yazılmış oturum (her tur yeniden yazılmaz).
  std::optional<std::uint32_t> ekransiz_bildirilen_;
};

// `hizmet` sözcüğü: süreci hizmet yöneticisine bağlar ve hizmet durana dek çalıştırır. Yöneticinin
// başlatmadığı süreçte "Hizmet olarak başlatılamadı (hizmet yöneticisinden çalışmalı): {}". Yönetici
// onu sistem hesabının ortamıyla başlatır (verisi sistem hesabının profilinde). Yöneticisi beklenmedik
// biçimde giderse (öldürüldü, çöktü) hizmet hostunu bitirir ve yöneticisini yeniden başlatır: yeni
// yönetici hizmeti yeniden başlatır, bilgisayar erişilmez kalmaz.
Bos hizmet_olarak_calis();

}  // namespace kestrova

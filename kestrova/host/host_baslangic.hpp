// Hostun başlangıcı: seçeneklerden çalışan bir host kurar (kimlik, ilke, ayarlar, numara, takma ad,
// şifreler, yakalama kaynağı ve girdi uygulayıcısı, QUIC ucu, oturum sunucusu ve kancaları,
// bağlantı kabulü) ve paylaşılan host durumunu döndürür.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cekirdek/baglanti/kesif.hpp"
#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/oturum/kayit.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/boru/host_durumu.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// Hızlı destek kipinin seçenekleri.
struct HizliSecenekleri {
  std::string kod;
  std::string ad;
  bool yalniz_firma = false;
};

// Bir host başlangıcının seçenekleri.
struct HostSecenekleri {
  std::optional<std::string> sunucu;  // sinyal sunucusu; yoksa kayıt olunmaz
  std::optional<HizliSecenekleri> hizli;
  std::uint16_t port = 7070;
  bool sinama = false;    // girdi uygulanmaz, yazılır
  bool sentetik = false;  // ekran yerine deneme kaynağı
  bool pano = true;       // false: pano da dosya aktarımı da kapalı
  bool arayuz = false;    // host bir pencere sürecinin içinde
  bool hizmet = false;    // hizmetin başlattığı host
  // Kapı az önce başka bir süreçteydi ve biraz daha tutulabilir (yeniden açılan pencerenin hostu,
  // hizmeti kuran pencereden sonra hizmetin hostu): kapı, devirdeki gibi bir süre yeniden denenir.
  bool kapi_beklenir = false;
};

// Hostun kendi sürecinde yaşayan parçaları: kimlik dosyası, QUIC ucu ve oturum sunucusu.
struct HostIcerigi {
  std::filesystem::path kimlik_yolu;
  Uc uc;
  std::shared_ptr<OturumSunucusu> oturum_sunucusu;
};

// Sınama kipinin girdi uygulayıcısı: hiçbir şey uygulamaz; işaretçi hareketi dışındaki her olay
// için "[sınama] girdi: " ve olayın dökümünü standart çıktıya yazar.
class SinamaUygulayici final : public GirdiUygulayici {
 public:
  // `yazici` verilmezse satırlar standart çıktıya gider (sınamalar kendi yazıcısını verir).
  explicit SinamaUygulayici(std::function<void(const std::string&)> yazici = {}) : yazici_(std::move(yazici)) {}
  void olay_uygula(const GirdiOlayi& olay) override;
  void ekran_ayarla(const std::optional<EkranBilgisi>&) override {}
  bool sas_gonder() override { return false; }

 private:
  std::function<void(const std::string&)> yazici_;
};

// Bir girdi olayının dökümü, ör. "FareTus { tus: 0, basili: true }".
std::string girdi_olayi_dokumu(const GirdiOlayi& olay);

// Hostu başlatır. Yalnız kimlik, ekran yakalayıcısı ve QUIC ucu başlangıcı bozabilir; hatası
// olduğu gibi döner. Uç açılırken çağıranı bekletir; başlattıkları süreç boyunca çalışır.
Sonuc<HostDurumu> host_baslat(CalismaZamani& calisma, const HostSecenekleri& secenekler,
                              const std::optional<Devam>& devam, std::shared_ptr<HostOlayKanali> olaylar,
                              std::shared_ptr<Bildirim> kes);

}  // namespace kestrova

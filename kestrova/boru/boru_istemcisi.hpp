// Yerel kanalın istemcisi: ana pencere, tepsi ve `hizmet durum`/`yenile` hizmetin hostuna bu kanal
// üstünden bağlanır.
//
// `boruya_baglan` bu oturumun kanalını (yönetici süreçte ardından hizmetin hostunun oturumunun
// kanalını) açar, kanalın sahibinin hizmet (kök) olduğunu denetler, hostun ilk `Durum`unu bekler ve
// hostun durumunun bir aynasını (`HostDurumu`, kanal parçası `boru_ucu` dolu) döndürür. Kanal
// görevi verilen yürütücüde çalışır, aynayı her `Durum`la günceller, yanıtları yanıt yuvasına,
// oturum olaylarını ve onay isteklerini çağıranın kuyruklarına koyar. Kanal koparsa görev biter;
// kendiliğinden yeniden bağlanılmaz.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "cekirdek/oturum/host_olayi.hpp"
#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/boru/host_durumu.hpp"
#include "kestrova/boru/onay_masasi.hpp"

namespace kestrova {

inline constexpr std::string_view BORU_SAHIBI_HIZMET_DEGIL = "Kestrova kanalının sahibi hizmet değil; kullanılmadı";
inline constexpr std::string_view HIZMETLE_BAGLANTI_KOPTU =
    "Kestrova hizmetiyle bağlantı koptu; uygulamayı yeniden açın";
// Kalıcı şifrenin aynadaki yerine konan metin (gerçek şifre kanaldan geçmez).
inline constexpr std::string_view KALICI_SIFRE_YER_TUTUCU = "********";

// Son isteğin yanıtı.
struct BoruYaniti {
  enum class Tur : std::uint8_t { Yanitsiz, Tamam, Metin };
  Tur tur = Tur::Yanitsiz;
  std::string metin;  // `Hata`nın iletisi ya da `Bilgi`nin metni
  bool operator==(const BoruYaniti&) const = default;
};

// Kanal görevinin istek kuyruğu (boru_istemcisi.cpp).
class IstekKuyrugu;

// Aynanın kanal parçası; aynanın bütün kopyaları gidince kuyruk kapanır ve kanal görevi biter.
struct BoruUcu {
  std::shared_ptr<IstekKuyrugu> istek_kuyrugu;
  std::shared_ptr<Kilitli<BoruYaniti>> son_yanit = std::make_shared<Kilitli<BoruYaniti>>();
  std::shared_ptr<std::atomic<bool>> koptu = std::make_shared<std::atomic<bool>>(false);
  // Son `Durum`un taşıdığı ayarlar.
  std::shared_ptr<Kilitli<std::optional<Ayarlar>>> son_ayarlar = std::make_shared<Kilitli<std::optional<Ayarlar>>>();
  // Onay isteklerinin gideceği kuyruk; verilmediyse istekler düşer.
  std::shared_ptr<SinirsizKanal<OnayOlayi>> onay_kuyrugu;
  ~BoruUcu();
};

// Yerel kanal istemcisinin tuttuğu: kanal parçası dolu bir host durumu aynası.
using BoruBaglantisi = HostDurumu;

// Kanalı açar (çağıran iş parçacığını en çok yaklaşık 3 s bekletir; yürütücünün kendi iş
// parçacığından çağrılmamalı) ve kanal görevini `yurutucu`de başlatır. Kabul edilebilir bir kanal
// yanıt vermezse yok. `olaylar`: oturum başladı/bitti olayları (kanal kopunca da bitti).
std::optional<BoruBaglantisi> boruya_baglan(asio::any_io_executor yurutucu, std::shared_ptr<HostOlayKanali> olaylar,
                                            std::shared_ptr<SinirsizKanal<OnayOlayi>> onaylar = nullptr);

// İsteği kuyruğa koyar ve yanıt yuvasını "yanıtsız" yapar; hiç beklemez. Kanal görevi bittiyse istek
// sessizce düşer.
void istek_gonder(BoruUcu& uc, Istemciden istek);

// Hostun bir iletisini aynaya uygular; çağırana iletilecek olay varsa onu verir.
std::optional<HostOlayi> sunucu_mesajini_uygula(HostDurumu& ayna, const Sunucudan& ileti);

// İlk `Durum`dan ayna (değişmeyen alanlar yalnız buradan gelir); ardından `Durum` uygulanır.
HostDurumu ayna_kur(const Durum& ilk, bool yonetici);

}  // namespace kestrova

// Hostun paylaşılan durumu `HostDurumu`: host başlangıcının kurduğu ve yerel kanal istemcilerinin
// aynasını tuttuğu aynı tür. Hostun kendi durumunda kanal parçası (`boru_ucu`) yoktur, hostun
// çalışan parçaları (`host`) vardır; yerel kanal istemcisinin aynasında tersi.
//
// Değişen alanlar kendi kilitleriyle paylaşılan hücrelerdir. Birden fazlası tutulacaksa kilitler şu
// sırayla alınır: tek kullanımlık şifre, kalıcı şifre, sunucu bağı, takma ad, bağlı görüntüleyici.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cekirdek/aktarim/aktarim_paylasimi.hpp"
#include "cekirdek/baglanti/kesif.hpp"
#include "cekirdek/oturum/internet_durumu.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/boru/onay_masasi.hpp"

namespace kestrova {

// Bağlı görüntüleyicinin hücresi: adı ve numarası.
using BagliHucresi = Kilitli<std::optional<std::pair<std::string, std::uint32_t>>>;

// Yerel kanal istemcisinin kanal parçası (boru_istemcisi.hpp).
struct BoruUcu;
// Hostun kendi sürecinde çalışan parçaları (host_baslangic.hpp).
struct HostIcerigi;

struct HostDurumu {
  std::string ad;
  std::string guvenlik_kodu;
  std::shared_ptr<Kilitli<std::string>> gecici = std::make_shared<Kilitli<std::string>>();
  std::shared_ptr<Kilitli<std::optional<std::string>>> kalici = std::make_shared<Kilitli<std::optional<std::string>>>();
  // Kayıtta sunucunun verdiği numarayla değişebilir.
  std::shared_ptr<std::atomic<std::uint32_t>> numara = std::make_shared<std::atomic<std::uint32_t>>(0);
  // Sinyal sunucusuna kayıt durumu (sunucu adresi yoksa boş).
  std::shared_ptr<InternetHucresi> internet = std::make_shared<InternetHucresi>();
  std::shared_ptr<TakmaAdHucresi> takma = std::make_shared<TakmaAdHucresi>();
  std::shared_ptr<BagliHucresi> bagli = std::make_shared<BagliHucresi>();
  std::shared_ptr<AktarimIlerlemesi> aktarim = std::make_shared<AktarimIlerlemesi>();
  std::shared_ptr<std::atomic<bool>> yerel_ag = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<OnayMasasi> onaylar = std::make_shared<OnayMasasi>();
  std::uint16_t port = 0;  // ucun gerçekten bağlandığı kapı
  // Hostta: host süreci yönetici mi; aynada: istemci süreci yönetici mi.
  bool yonetici = false;
  bool sinama = false;
  std::optional<std::string> ip;

  std::shared_ptr<BoruUcu> boru_ucu;
  std::shared_ptr<HostIcerigi> host;
};

}  // namespace kestrova

// Yerel kanalın sunucusu: hizmetin başlattığı hostta, hostun oturumunun kanalını o oturumun
// süreçlerine (ana pencere, tepsi, `hizmet durum`/`yenile`) ve her oturumdan yönetici süreçlere
// açar. Her istemci için bir konuşma görevi istekleri okur ve işler, durum değişince `Durum` gönderir,
// uzak oturumun başlayıp bittiğini ve (yalnız tepsiye) onay isteklerini iletir.
//
// İstemci başına: 8192 baytlık okuma tamponu, en çok 1 MiB'lik bir satır, sınırlı olay kuyrukları.
// Sessiz bir hosta bağlı istemci ilk `Durum`dan sonra hiçbir şey almaz.
//
// Kabul: kuyruktaki bağlantılar beklemeden alınır ve bağlanan hesaba göre sıralanır; her turda
// bekleyen bağlantısı olan her hesabın bir bağlantısı karşılanır (oturuma bakılır, kabul edilen
// konuşur). Bir hesabın en çok 32, kanalın en çok 255 bağlantısı olur; fazlası alınır alınmaz
// kapanır. Başka bir hesabın bağlanma döngüsü, oturumun istemcilerini ve hostun öteki işlerini
// bekletemez.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cekirdek/oturum/host_olayi.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/yayin.hpp"
#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/boru/host_durumu.hpp"
#include "kestrova/boru/ret_gunlugu.hpp"

namespace kestrova {

struct BoruSunucuAyari {
  // Engelleyen istek işlerinin (dosyalar, pano tanısı) yürütücüsü.
  asio::any_io_executor bloklu;
  IstekKancalari kancalar;
  // Durumun yeniden kurulup karşılaştırılma aralığı.
  std::chrono::milliseconds durum_araligi{500};
  // Bir istemciye yazmanın en uzun süresi; okumayan istemcinin konuşması biter.
  std::chrono::milliseconds yazma_siniri{30000};
  // Reddedilen bağlantıların satırları: aralık başına ilk birkaçı, gerisi tek özet satırında.
  RetGunlugu::Ayar ret_gunlugu;
  // Sunucunun günlük satırlarının yazıldığı yer; boşsa standart hata (hizmet kipinde host.log).
  std::function<void(const std::string&)> gunluk;
};

// Kanalı açar ve host boyunca istemci kabul eder; yalnız kanal açılamaz ya da bekleme bozulursa
// ("yerel kanal açılamadı: {}" standart hatada) döner.
Gorev<void> boruyu_dinle(HostDurumu durum, std::shared_ptr<Yayin<HostOlayi>> olaylar, BoruSunucuAyari ayar);

}  // namespace kestrova

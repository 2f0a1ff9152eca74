// Hızlı destek kipi: kayıt alınır (hizli_bilgi.hpp), "{ad} · Uzaktan destek" başlıklı 420 × 560'lık
// pencere açılır ve aynı süreçte hızlı destek seçenekli bir host başlar. Pencere onay isteklerini
// kendisi gösterir (onay masasının gösterenlerine bir kez eklenir), bağlı görüntüleyiciyi ve kesme
// düğmesini gösterir; kapanınca host da süreç de biter.
//
// İş parçacıkları: pencere (sürecin ilk iş parçacığı; `bekleyen_onay`, logo ve kayıt yalnız onun),
// hostun çalışma zamanı, onay olaylarını pencerenin kuyruğuna aktaran ve host olaylarından bağlı
// görüntüleyici hücresini güncelleyen iki iş parçacığı. Pencereye yalnız onay kuyruğu ve yenileme
// istekleriyle ulaşırlar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/hizli/hizli_bilgi.hpp"

namespace kestrova {

// Onay kuyruğunun iletisi: yeni istek ya da geri çekilme.
struct HizliOnay {
  struct Istek {
    std::uint64_t kimlik = 0;
    std::string ad;
  };
  struct Geri {
    std::uint64_t kimlik = 0;
  };
  std::variant<Istek, Geri> deger;
};

// Pencerenin seçenekleri: uygulama adı "Kestrova Destek", başlık "{ad} · Uzaktan destek", iç boyut
// 420 × 560, en küçük 360 × 480, simge uygulamanınki.
PencereSecenekleri hizli_pencere_secenekleri(const HizliBilgi& bilgi);

struct HizliCevre {
  // Kayıt alınamazsa açılan ana pencere.
  std::function<Bos()> ana_pencere;
  HizliAlmaCevresi alma;
};

// Kayıt alınamazsa ana pencerenin sonucu; pencere açılamazsa "Destek uygulaması açılamadı: {}"
// kutusu ve hatanın metni; pencere kapanınca süreç 0 koduyla biter (host durdurulamaz).
Bos hizli_destek_calistir(const std::string& kod, const HizliCevre& cevre);

// Pencerenin kurucusu (sınamalar doğrudan kullanır).
PencereKurucu hizli_uygulama_kurucusu(HizliBilgi bilgi);

}  // namespace kestrova

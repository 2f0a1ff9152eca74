// UDP buluşması, delik açma ve aktarıcı yolu (`delik_ac`).
//
// İki taraf da sunucunun UDP portunda aynı belirteçle buluşur: katılır (KSRL → KSRK), karşının
// genel adresini bekler (KSKA) ve sonra doğrudan bir yol için birbirini yoklar (KSDP). Sonuç
// aynı soket ile ya doğrulanmış doğrudan adres ya da aktarıcıyı kullanma kararıdır; çağıran o
// soketin üzerine QUIC ucunu kurar (host sunucu, görüntüleyici istemci olarak).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Buluşmanın süreleri (tekdüze saatle). Testler kısaltır.
struct DelikSureleri {
  std::chrono::milliseconds katilma{6000};          // katılmanın toplam sınırı
  std::chrono::milliseconds onay{250};              // her katılma paketinden sonra onay beklemesi
  std::chrono::milliseconds karsi_host{4000};       // karşı adres beklemesi, host
  std::chrono::milliseconds karsi_goruntuleyici{800};
  std::chrono::milliseconds yeniden_katilma{200};   // sessizlikte katılma paketi yinelenir
  std::chrono::milliseconds delik{1000};            // delik açmanın sınırı
  std::chrono::milliseconds yoklama{40};            // yoklama aralığı
  std::chrono::milliseconds son_bekleme{30};        // son paketlerden sonra (görüntüleyici)
};

inline constexpr int SON_PAKET_SAYISI = 3;
inline constexpr std::size_t KATILMA_TAMPONU = 64;
inline constexpr std::size_t DELIK_TAMPONU = 1500;

struct DelikAyari {
  DelikSureleri sureler;
  // Boş: KESTROVA_DELIK_YOK ortam değişkenine bakılır (herhangi bir değerle, boş da olsa, var
  // olması delik açmayı atlatır).
  std::optional<bool> delik_yok;
};

// KESTROVA_DELIK_YOK tanımlı mı.
bool delik_acma_kapali_mi(const DelikAyari& ayar);

struct DelikSonucu {
  // Bloklamayan kipte UDP soketi; artık çağıranındır.
  asio::ip::udp::socket soket;
  // Doğrudan yolu doğrulanmış karşı adres; yoksa aktarıcı (sunucunun UDP adresi) kullanılır.
  // Hostun sonucu hiçbir zaman adres taşımaz.
  std::optional<SoketAdresi> dogrudan;
  // Sunucunun bildirdiği karşı genel adres (KSKA); gelmediyse ya da delik açma kapalıysa yok.
  std::optional<SoketAdresi> karsi;
};

// Metin: katılma süresi doldu.
std::string aktarici_baglanilamadi_metni(std::uint16_t port);

// `sunucu`: sinyal sunucusunun IP adresi ve `aktarici` portu. Soket çağıranın yürütücüsünde açılır.
Gorev<Sonuc<DelikSonucu>> delik_ac(SoketAdresi sunucu, std::uint64_t belirtec, bool host,
                                  DelikAyari ayar = {});

}  // namespace kestrova

// Pencerenin ağ görevleri: sinyal sunucusuna çevrimiçi sorusu, yerel ağ taraması, kendi hostun
// onay olaylarının ve host olaylarının aktarılması. Görevler pencerenin çalışma zamanında
// çalışır ve yalnız `IsSonucu` gönderir. Başlık Asio'suzdur.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/oturum/host_olayi.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/boru/onay_masasi.hpp"

namespace kestrova {
class CalismaZamani;
}

namespace kestrova::ana {

inline constexpr std::size_t CEVRIMICI_PARCASI = 1000;

// Taramanın sonuçları: ada göre (UTF-8 baytları) kararlı sıra.
void yerel_bilgisayarlari_sirala(std::vector<YerelBilgisayar>& liste);
// İstenen numaraları en çok 1000'lik ardışık parçalara böler.
std::vector<std::vector<std::uint32_t>> parcalara_bol(const std::vector<std::uint32_t>& numaralar);

struct GorevBaglami {
  std::shared_ptr<SonucKanali> gonderici;
  std::shared_ptr<Yenileyici> baglam;
};

// Her 30 s: istenen numaraların çevrimiçi durumu (parça başına bir bağlantı, 8 s sınırlar).
void sinyal_durumu_sor(CalismaZamani& c, GorevBaglami g, std::string sunucu,
                       std::shared_ptr<Kilitli<std::vector<std::uint32_t>>> numaralar);
// Bir kez: "KSTV?*" yayını (1.5 s boyunca 300 ms arayla; sınırlı yayına ve her arayüzün yönlü
// yayın adresine), `YerelAg` gönderir. `kapi` sınamalar için.
void yerel_agi_tara(CalismaZamani& c, GorevBaglami g, std::optional<std::uint32_t> kendi_numara,
                    std::uint16_t kapi = 7071);
void onay_olaylarini_aktar(CalismaZamani& c, GorevBaglami g, std::shared_ptr<Yayin<OnayOlayi>::Alici> alici);
// Yönetici olarak yeniden başlatma olayında 0.8 s sonra süreç 0 koduyla biter.
void host_olaylarini_aktar(CalismaZamani& c, GorevBaglami g, std::shared_ptr<HostOlayKanali> kanal);

}  // namespace kestrova::ana

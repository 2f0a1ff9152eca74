// Sinyal sunucusuyla buluşma: UDP buluşma ve delik açma paketleri, sunucu adresinin çözümü.
//
// Paketler ham UDP yükleridir: 4 baytlık ASCII imi, ardından sabit alanlar, tamsayılar büyük
// sonlu (big-endian). Buradaki işlevler soket açmaz; gönderme ve alma `delik_ac`ın işidir.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// İşletim sistemi türü taşımayan bir UDP adresi. IPv4 adresi `ip`nin ilk 4 baytındadır, geri
// kalanı sıfırdır. `akis` ve `kapsam` yalnız IPv6'da anlamlıdır (IPv4'te 0).
struct UdpAdresi {
  std::uint8_t aile = 4;  // 4 ya da 6
  std::array<std::uint8_t, 16> ip{};
  std::uint16_t port = 0;
  std::uint32_t akis = 0;
  std::uint32_t kapsam = 0;

  static UdpAdresi ipv4(std::array<std::uint8_t, 4> ip, std::uint16_t port);
  static UdpAdresi ipv6(std::array<std::uint8_t, 16> ip, std::uint16_t port, std::uint32_t akis = 0,
                        std::uint32_t kapsam = 0);
  bool ipv4_mu() const { return aile == 4; }
  // "1.2.3.4:5" ya da "[::1]:5" (kapsam varsa "[fe80::1%2]:5").
  std::string metin() const;

  bool operator==(const UdpAdresi&) const = default;
};

// "a.b.c.d:port" ya da "[ipv6]:port" ("[ipv6%kapsam]:port" da); başka her metin için yok.
std::optional<UdpAdresi> udp_adresi_coz(std::string_view metin);

// ---------------------------------------------------------------------------------------------
// Buluşma paketleri

inline constexpr std::size_t KATILMA_BOYU = 13;      // "KSRL", rol, belirteç
inline constexpr std::size_t ONAY_BOYU = 12;         // "KSRK", belirteç
inline constexpr std::size_t DELIK_BOYU = 13;        // "KSDP", belirteç, tür
inline constexpr std::size_t KARSI_ADRES4_BOYU = 19; // "KSKA", belirteç, 4, ip, port
inline constexpr std::size_t KARSI_ADRES6_BOYU = 31; // "KSKA", belirteç, 6, ip, port

using KatilmaPaketi = std::array<std::uint8_t, KATILMA_BOYU>;
using OnayPaketi = std::array<std::uint8_t, ONAY_BOYU>;
using DelikPaketi = std::array<std::uint8_t, DELIK_BOYU>;

// Delik paketinin türü (paketteki bayt değeri).
enum class DelikTuru : std::uint8_t {
  Yokla = '?',     // yoklama
  Yanit = '!',     // bir yoklamaya yanıt
  Dogrudan = '=',  // görüntüleyicinin doğrudan yolu var
  Vazgec = '~',    // görüntüleyici delik açmaktan vazgeçti
};

// Aktarıcıya katılma: "KSRL", 'H' (host) ya da 'V' (görüntüleyici), belirteç.
KatilmaPaketi aktarici_paketi_yap(std::uint64_t belirtec, bool host);
// Katılma onayı: "KSRK", belirteç.
OnayPaketi bulusma_paketi_yap(std::uint64_t belirtec);
// Delik paketi: "KSDP", belirteç, tür.
DelikPaketi delik_paketi_yap(std::uint64_t belirtec, DelikTuru tur);

// Bu belirtecin onayı mı: tam 12 bayt ve kendi belirtecinden yapılan onayla bayt bayt aynı.
bool bulusma_onayi_mi(std::span<const std::uint8_t> veri, std::uint64_t belirtec);
// Bu belirtecin delik paketiyse türü; tam 13 bayt değilse, imi ya da belirteci farklıysa ya da
// tür bilinmiyorsa yok.
std::optional<DelikTuru> delik_paketi_denetle(std::span<const std::uint8_t> veri, std::uint64_t belirtec);
// Sunucunun bildirdiği karşı adres: 19 (IPv4) ya da 31 (IPv6) bayt, bu belirteçle. IPv6 adresi
// akış bilgisi ve kapsam 0 ile alınır. Kaynağın sunucu olduğunu denetlemek çağıranın işidir.
std::optional<UdpAdresi> karsi_adres_coz(std::span<const std::uint8_t> veri, std::uint64_t belirtec);

// Sunucu yanı (sınama sunucusu için): karşı adres paketi ve katılma paketinin çözümü.
std::vector<std::uint8_t> karsi_adres_paketi_yap(std::uint64_t belirtec, const UdpAdresi& adres);
struct Katilma {
  std::uint64_t belirtec = 0;
  bool host = false;
  bool operator==(const Katilma&) const = default;
};
std::optional<Katilma> aktarici_paketi_coz(std::span<const std::uint8_t> veri);

// ---------------------------------------------------------------------------------------------
// Sinyal sunucusunun adresi

inline constexpr std::uint16_t SINYAL_PORTU = 7070;

// Ad çözücü: "ad:port" biçimindeki arama metnini adreslere çevirir (çözücünün sırasıyla) ya da
// çözücünün kendi hata metnini verir. Gerçeği işletim sisteminin çözücüsüdür; sınamalar sahtesini
// verir.
using AdCozucu = std::function<Sonuc<std::vector<UdpAdresi>>(std::string_view arama_metni)>;

// İşletim sisteminin çözücüsü: arama metnini son iki noktadan ad ve porta böler (port onlu, 16
// bit); engelleyicidir.
AdCozucu sistem_ad_cozucu();

// Sıralı kararlı: her IPv4 adresi her IPv6 adresinden önce, aile içinde sıra değişmez.
void ipv4_once_sirala(std::vector<UdpAdresi>& adresler);

// Sunucu adresi metninin çözücüye verilecek biçimi: iki nokta yoksa ":7070" eklenir.
std::string sunucu_arama_metni(std::string_view metin);

// Sunucu adresi metnini tek bir UDP adresine çevirir: metin zaten bir soket adresiyse çözücü
// çağrılmaz; değilse arama metni çözülür, IPv4 adresleri öne alınır ve ilki döner. Çözücü hiç
// adres vermezse "{arama metni} çözülemedi". Bekleyen çözücüyü çalışma zamanının engelleyici
// havuzunda çalıştırmak çağıranın işidir.
Sonuc<UdpAdresi> sunucu_adresi_coz(std::string_view metin, const AdCozucu& cozucu);

}  // namespace kestrova

// Bir hedefe ulaşmak (`hedefe_ulas`): aygıt numarası, "ad@firma" takma adı ya da IP adresi bir
// yola dönüşür: bağlanılacak adres, gerekirse delinmiş ya da aktarılan sokete kurulmuş bir QUIC
// ucu, beklenen host anahtarı ve yolun etiketi. Sıra: IP adresinin kendisi, takma ad (hesap
// sunucusu), yerel ağ, sinyal sunucusu, sonra delik açma ya da aktarıcı. Oturumu açmaz.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/baglanti/aktarma.hpp"
#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

inline constexpr std::uint16_t HOST_PORTU = 7070;

namespace yol {
inline constexpr std::string_view IP = "IP ile doğrudan";
inline constexpr std::string_view YEREL = "Yerel ağ";
inline constexpr std::string_view DOGRUDAN = "Doğrudan";
inline constexpr std::string_view AKTARICI = "Aktarıcı üzerinden";
}  // namespace yol

struct Ulasim {
  std::optional<std::uint32_t> numara;  // hedef IP adresiyse yok
  SoketAdresi adres;
  // Sunucu üzerinden gelindiyse delinmiş ya da aktarılan sokete kurulmuş istemci ucu; yoksa
  // oturum kendi "kestrova/1" istemci ucunu kurar.
  std::optional<Uc> uc;
  // Hostun merhabada göstermesi gereken anahtar; yoksa her anahtar kabul.
  std::optional<AcikAnahtar> beklenen;
  std::string yol;
};

// Hesap sunucusunun takma ad çözümü: numara ve açık anahtar.
struct TakmaAdKaydi {
  std::uint32_t numara = 0;
  AcikAnahtar acik{};
};

struct HedefAyari {
  // Hedef metninin sabitlenmiş anahtarı (bilinen bilgisayarlar); boş: hiçbiri.
  std::function<std::optional<AcikAnahtar>(std::string_view hedef)> bilinen_anahtar;
  // Takma adı hesap sunucusunda çözer (engelleyicidir; engelleyici havuzda çalıştırılır). Boş:
  // takma ad çözülemez ("takma ad çözülemiyor").
  std::function<Sonuc<TakmaAdKaydi>(const std::string& takma_ad)> takma_adi_coz;
  // Boş: KESTROVA_YEREL_YOK ortam değişkenine bakılır (var olması, boş da olsa, keşfi kapatır).
  std::optional<bool> yerel_yok;
  KesifAgAyari kesif;
  DelikAyari delik;
  AdCozucu ad_cozucu;  // boş: işletim sisteminin çözücüsü
  BeklemeSuresi baglanti_siniri = std::chrono::seconds(8);
  BeklemeSuresi yanit_siniri = std::chrono::seconds(8);
  // Standart çıktı satırları (satır sonu olmadan); boş: standart çıktıya yazılır.
  std::function<void(const std::string&)> cikti;
  UcSecenekleri uc_secenekleri;
};

namespace metin {
inline constexpr std::string_view SUNUCUYA_ULASILAMADI = "Kestrova sunucusuna ulaşılamadı";
inline constexpr std::string_view SUNUCU_YANIT_VERMEDI = "sunucu yanıt vermedi";
inline constexpr std::string_view TAKMA_AD_COZULEMIYOR = "takma ad çözülemiyor";
}  // namespace metin

// "{hedef} bilgisayarının kimliği değişti. …"
std::string kimlik_degisti_metni(std::string_view hedef);
// "{numara, gruplu} yerel ağda bulunamadı"
std::string yerelde_bulunamadi_metni(std::uint32_t numara);

// Hedef metni bir IP adresiyse (portlu ya da portsuz, portsuzsa 7070) adresi.
std::optional<SoketAdresi> ip_hedefi(std::string_view hedef);

// KESTROVA_YEREL_YOK'a göre yerel ağ keşfine izin var mı.
bool yerel_kesif_acik_mi(const HedefAyari& ayar);

// Sinyal sunucusunda bir numarayı arar; Bulundu'nun alanları ve çözülmüş sunucu adresi.
struct SunucuBulgusu {
  SoketAdresi sunucu;
  SinyalMesaji::Bulundu bulundu;
};
Gorev<Sonuc<SunucuBulgusu>> sunucuda_bul(std::string sunucu_adresi, std::uint32_t numara, HedefAyari ayar = {});

// Çevrimiçi durum sorgusu (ana pencere): numaraların her biri için sunucunun bildirdiği bayrak,
// sorulan sırayla. Bağlantı ve yanıt `sunucuda_bul` gibi sınırlıdır; bağlantı "tamam" ile kapanır.
Gorev<Sonuc<std::vector<bool>>> cevrimici_sor(std::string sunucu_adresi, std::vector<std::uint32_t> numaralar,
                                             HedefAyari ayar = {});

Gorev<Sonuc<Ulasim>> hedefe_ulas(std::optional<std::string> sunucu_adresi, std::string hedef,
                                 HedefAyari ayar = {});

}  // namespace kestrova

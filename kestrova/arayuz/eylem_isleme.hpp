// Pencere eylemlerinin yürütülüşü ve bağlanma kararları.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

inline constexpr std::string_view HEDEF_GECERSIZ = "9 haneli Vorn numarası, takma ad (ad@firma) ya da IP adresi yazın";
inline constexpr std::string_view KENDISI = "Bu, bu bilgisayarın kendisi";

// Yazılan hedefin türü.
enum class HedefTuru : std::uint8_t { Gecersiz, Numara, Ip, TakmaAd };
HedefTuru hedef_turu(std::string_view metin);
// Metnin bütünü bir IPv4 ya da IPv6 adresi mi (köşeli ayraçsız, kapısız).
bool ip_adresi_mi(std::string_view metin);

// Kuyruğu alır ve eylemleri sırayla yürütür.
void eylemleri_isle(Uygulama& u);
void eylemi_isle(Uygulama& u, Eylem eylem);
// Görüntüleyici alt sürecini başlatır ve kaydeder; başlamazsa bağlantı hatası.
void hedefe_baglan(Uygulama& u, const std::string& hedef, const std::string& ad, const std::string& sifre,
                   bool hesapla, std::optional<std::string> saklanacak, bool kayitli_sifreyle);
// Şifre penceresini açar (açık pencere kapanır).
void sifre_penceresini_ac(Uygulama& u, const std::string& hedef, const std::string& ad);
// Sık kullanılanlar dosyasına yazar (hatalar yok sayılır).
void sik_kullanilanlari_yaz(const Uygulama& u);
// Takma adı sunucudan siler (istemci kilitli).
Bos takma_adi_sunucudan_sil(DefterTutucu& tutucu);

}  // namespace kestrova::ana

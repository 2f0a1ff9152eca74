// Ana pencerenin panel parçalarının kararları (ImGui'siz): gelen oturumun süresi ve aktarım satırı.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {
struct AktarimIlerlemesi;
}

namespace kestrova::ana {

// Başlangıçtan bu yana geçen tam saniye; başlangıç yoksa ya da gelecekteyse 0.
std::uint64_t gecen_saniye(const std::optional<std::chrono::steady_clock::time_point>& baslangic,
                           std::chrono::steady_clock::time_point simdi);
// "dd:ss": dakikalar sınırsız (saatte sarılmaz), ikisi de en az iki haneli.
std::string oturum_suresi_metni(std::uint64_t saniye);

// Aktarımın bir yönü: ad, biten ve toplam bayt.
struct AktarimYonu {
  std::string ad;
  std::uint64_t biten = 0, toplam = 0;
};
// Sürüyorsa (toplam > 0, biten < toplam) gelen "↓ {} geliyor · {}%", değilse giden
// "↑ {} karşıya gidiyor · {}%"; yüzde tam sayı bölmesiyle. İkisi de sürmüyorsa yok.
std::optional<std::string> aktarim_satiri(const AktarimYonu& gelen, const AktarimYonu& giden);
// Hostun paylaşılan ilerlemesinden (her alan kendi kilidiyle okunur).
std::optional<std::string> aktarim_satiri(const AktarimIlerlemesi& a);

// Geçmiş sütununun genişliği: clamp(genişlik − 72, 420, 860).
float gecmis_sutun_genisligi(float kullanilabilir);

}  // namespace kestrova::ana

// Yerel ağ keşfinin işletim sistemine dokunan yanı: bu makinenin açık IPv4 ağ arayüzleri. Tarama
// sorgusu her yayın yapabilen arayüzün yönlü yayın adresine de gider (sınırlı yayın yalnız
// öntanımlı yolun arayüzünden çıkar, öntanımlı yolu olmayan makinede hiç çıkamaz); arayüzlerin
// adresleri bir duyurunun bu makinenin kendi hostundan gelip gelmediğini söyler.
#pragma once

#include <optional>
#include <vector>

#include <asio/ip/address_v4.hpp>

namespace kestrova::platform {

struct AgArayuzu {
  asio::ip::address_v4 adres;
  // Yönlü yayın adresi; yalnız yayın yapabilen arayüzde.
  std::optional<asio::ip::address_v4> yayin;
  bool operator==(const AgArayuzu&) const = default;
};

// Açık (up) IPv4 arayüzleri, sistemin verdiği sırayla. Liste okunamazsa boş.
std::vector<AgArayuzu> ag_arayuzleri();

}  // namespace kestrova::platform

// Ağ arayüzleri getifaddrs ile: IFF_UP olan her AF_INET adresi; IFF_BROADCAST olanın yayın adresi.
// Adres yayın adresi verilmeden eklendiyse (`ip addr add` "brd" olmadan) çekirdek ağın yayın yolunu
// yine kurar ama getifaddrs onu vermez (glibc o alana adresin kendisini koyar): adres ile maskenin
// tümleyeninden bulunur (/31 ve /32 ağlarda yayın yoktur).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

#include "cekirdek/baglanti/kesif_platform.hpp"

namespace kestrova::platform {

namespace {

asio::ip::address_v4 ipv4(const sockaddr* s) {
  const auto* a = reinterpret_cast<const sockaddr_in*>(s);
  return asio::ip::address_v4(ntohl(a->sin_addr.s_addr));
}

}  // namespace

std::vector<AgArayuzu> ag_arayuzleri() {
  std::vector<AgArayuzu> liste;
  ifaddrs* ilk = nullptr;
  if (::getifaddrs(&ilk) != 0) return liste;
  for (const ifaddrs* i = ilk; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    AgArayuzu a{ipv4(i->ifa_addr), std::nullopt};
    if (i->ifa_flags & IFF_BROADCAST) {
      const bool verildi = i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET;
      if (verildi && !ipv4(i->ifa_broadaddr).is_unspecified() && ipv4(i->ifa_broadaddr) != a.adres) {
        a.yayin = ipv4(i->ifa_broadaddr);
      } else if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET) {
        const std::uint32_t maske = ipv4(i->ifa_netmask).to_uint();
        if (~maske > 1u) a.yayin = asio::ip::address_v4(a.adres.to_uint() | ~maske);
      }
    }
    liste.push_back(a);
  }
  ::freeifaddrs(ilk);
  return liste;
}

}  // namespace kestrova::platform

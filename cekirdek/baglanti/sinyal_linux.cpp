// İşletim sisteminin ad çözücüsü (getaddrinfo). Engelleyicidir: çalışma zamanının engelleyici
// havuzunda çağrılmalıdır.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <cstring>
#include <memory>

#include "cekirdek/baglanti/sinyal.hpp"

namespace kestrova {

namespace {

// Only the name goes to getaddrinfo. The port is parsed here and put into each address, and the
// order of the system's list is kept.
Sonuc<std::vector<UdpAdresi>> getaddrinfo_ile_coz(std::string_view arama) {
  // "ad:port": son iki noktadan bölünür; port onlu ve 16 bit olmalı.
  const auto iki_nokta = arama.rfind(':');
  if (iki_nokta == std::string_view::npos)
    return basarisiz(Hata(fmt::format("{} çözülemedi", arama), "port yok"));
  const std::string ad(arama.substr(0, iki_nokta));
  const std::string_view port_metni = arama.substr(iki_nokta + 1);
  std::uint32_t port = 0;
  // An accepted port has at most five digits, so it peaks at 99999 and fits 32 bits; the range
  // test then drops 65536 and above. Longer text is already refused, whatever the loop computes.
  bool port_iyi = !port_metni.empty() && port_metni.size() <= 5;
  for (char c : port_metni) {
    if (c < '0' || c > '9') { port_iyi = false; break; }
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (!port_iyi || port > 0xFFFF)
    return basarisiz(Hata(fmt::format("{} çözülemedi", arama), "geçersiz port"));
  // `c_str()` ends at the first NUL for getaddrinfo, so a name containing one would be looked up
  // as a shorter, different name.
  if (ad.find('\0') != std::string::npos)
    return basarisiz(Hata(fmt::format("{} çözülemedi", arama), "geçersiz ad"));

  addrinfo ipucu{};
  ipucu.ai_family = AF_UNSPEC;
  // Without a socket type the list would repeat each address once per type.
  ipucu.ai_socktype = SOCK_DGRAM;
  addrinfo* liste = nullptr;
  const int rc = ::getaddrinfo(ad.c_str(), nullptr, &ipucu, &liste);
  if (rc != 0) return basarisiz(Hata(fmt::format("{} çözülemedi", arama), ::gai_strerror(rc)));
  // Takes ownership only after success; the list is then freed on every way out.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> sahip(liste, &::freeaddrinfo);

  std::vector<UdpAdresi> adresler;
  for (const addrinfo* a = liste; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in s{};
      std::memcpy(&s, a->ai_addr, sizeof s);
      std::array<std::uint8_t, 4> ip{};
      std::memcpy(ip.data(), &s.sin_addr, 4);
      adresler.push_back(UdpAdresi::ipv4(ip, static_cast<std::uint16_t>(port)));
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 s{};
      std::memcpy(&s, a->ai_addr, sizeof s);
      std::array<std::uint8_t, 16> ip{};
      std::memcpy(ip.data(), &s.sin6_addr, 16);
      // Flow information is kept in host order, and `soket_adresi` writes it back in network
      // order.
      adresler.push_back(UdpAdresi::ipv6(ip, static_cast<std::uint16_t>(port), ntohl(s.sin6_flowinfo),
                                         s.sin6_scope_id));
    }
  }
  // May be empty if no entry was IPv4 or IPv6; that still counts as success here.
  return adresler;
}

}  // namespace

AdCozucu sistem_ad_cozucu() { return &getaddrinfo_ile_coz; }

}  // namespace kestrova

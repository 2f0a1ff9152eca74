/*
 * Converts between UDP addresses and their text form, builds and checks the small binary packets
 * exchanged around the signalling server, and resolves a server name to one address. Each packet
 * starts with a four-byte tag and carries a 64-bit token in big-endian order; the readers check
 * size, tag and token before using the rest. Address parsing is strict and returns empty on
 * malformed input, which lets server resolution try a literal address first and call the supplied
 * resolver only when that fails. Apart from that resolver call, the code here performs no network
 * access.
 */
#include "cekirdek/baglanti/sinyal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace kestrova {

namespace {

// The tags differ from one another, so a packet of one kind is never accepted as another even
// where sizes coincide.
constexpr std::array<std::uint8_t, 4> IM_KATILMA{'K', 'S', 'R', 'L'};
constexpr std::array<std::uint8_t, 4> IM_ONAY{'K', 'S', 'R', 'K'};
constexpr std::array<std::uint8_t, 4> IM_DELIK{'K', 'S', 'D', 'P'};
constexpr std::array<std::uint8_t, 4> IM_KARSI{'K', 'S', 'K', 'A'};

template <std::size_t N>
void im_yaz(std::uint8_t* hedef, const std::array<std::uint8_t, N>& im) {
  std::copy(im.begin(), im.end(), hedef);
}

// The size is tested first because std::equal reads four bytes from veri without knowing where it
// ends.
bool im_mi(std::span<const std::uint8_t> veri, const std::array<std::uint8_t, 4>& im) {
  return veri.size() >= im.size() && std::equal(im.begin(), im.end(), veri.begin());
}

// Writes exactly eight bytes, most significant first, whatever the machine's byte order: 0x0102
// becomes six zero bytes, then 01 and 02. The caller must provide the room.
void u64_yaz(std::uint8_t* hedef, std::uint64_t d) {
  for (int i = 7; i >= 0; --i) {
    hedef[i] = static_cast<std::uint8_t>(d & 0xFF);
    d >>= 8;
  }
}

// Inverse of u64_yaz. It reads eight bytes unconditionally, so callers check the packet length
// first.
std::uint64_t u64_oku(const std::uint8_t* kaynak) {
  std::uint64_t d = 0;
  for (int i = 0; i < 8; ++i) d = (d << 8) | kaynak[i];
  return d;
}

// Yalnız rakamlar, en az bir tane, değer `sinir`ı aşmaz.
std::optional<std::uint32_t> rakamlar_oku(std::string_view s, std::uint32_t sinir) {
  if (s.empty()) return std::nullopt;
  std::uint64_t d = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    d = d * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps d at or below a 32-bit limit before the next multiplication,
    // so the 64-bit value cannot overflow however long the input is.
    if (d > sinir) return std::nullopt;
  }
  return static_cast<std::uint32_t>(d);
}

// Dört onlu bölüm; her biri 0..255, tek "0" dışında sıfırla başlamaz (sekizli okunuş karışmasın).
std::optional<std::array<std::uint8_t, 4>> ipv4_oku(std::string_view s) {
  std::array<std::uint8_t, 4> ip{};
  for (std::size_t i = 0; i < 4; ++i) {
    // The first three parts must end at a dot and the fourth takes everything left. In "1.2.3.4.5"
    // the fourth part is "4.5", which fails the digit test.
    const auto nokta = i < 3 ? s.find('.') : std::string_view::npos;
    if (i < 3 && nokta == std::string_view::npos) return std::nullopt;
    const std::string_view bolum = s.substr(0, nokta);
    if (bolum.size() > 3 || (bolum.size() > 1 && bolum.front() == '0')) return std::nullopt;
    const auto d = rakamlar_oku(bolum, 255);
    if (!d) return std::nullopt;
    ip[i] = static_cast<std::uint8_t>(*d);
    if (i < 3) s.remove_prefix(nokta + 1);
  }
  return ip;
}

int onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bir ':' ile ayrılmış 16 bitlik gruplar dizisi (boş dizi olabilir); sonda gömülü IPv4 olabilir
// (yalnız adresin sonunda, `ipv4_olabilir`). Grupları `gruplar`ın sonuna ekler; en çok `en_cok` grup.
bool gruplar_oku(std::string_view s, std::vector<std::uint16_t>& gruplar, std::size_t en_cok,
                 bool ipv4_olabilir) {
  // An empty side is valid because "::" may stand at the start or end of an address. Without "::",
  // the caller's demand for eight groups rejects it.
  if (s.empty()) return true;
  while (true) {
    const auto iki_nokta = s.find(':');
    const std::string_view grup = s.substr(0, iki_nokta);
    if (ipv4_olabilir && iki_nokta == std::string_view::npos && grup.find('.') != std::string_view::npos) {
      const auto v4 = ipv4_oku(grup);
      if (!v4 || gruplar.size() + 2 > en_cok) return false;
      gruplar.push_back(static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]));
      gruplar.push_back(static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]));
      return true;
    }
    // The empty test also rejects a trailing ':' and a second "::", since both leave a group with
    // no digits.
    if (grup.empty() || grup.size() > 4 || gruplar.size() + 1 > en_cok) return false;
    std::uint16_t d = 0;
    for (char c : grup) {
      const int h = onaltilik(c);
      if (h < 0) return false;
      d = static_cast<std::uint16_t>((d << 4) | h);
    }
    gruplar.push_back(d);
    if (iki_nokta == std::string_view::npos) return true;
    s.remove_prefix(iki_nokta + 1);
  }
}

std::optional<std::array<std::uint8_t, 16>> ipv6_oku(std::string_view s) {
  std::vector<std::uint16_t> bas, son;
  const auto kisaltma = s.find("::");
  if (kisaltma == std::string_view::npos) {
    // Without "::" nothing can be filled in, so exactly eight groups are required.
    if (!gruplar_oku(s, bas, 8, true) || bas.size() != 8) return std::nullopt;
  } else {
    // "::" en az bir sıfır grubun yerini tutar.
    if (!gruplar_oku(s.substr(0, kisaltma), bas, 7, false)) return std::nullopt;
    // The two sides share a budget of seven groups. The subtraction cannot wrap because the first
    // call already capped bas at seven.
    if (!gruplar_oku(s.substr(kisaltma + 2), son, 7 - bas.size(), true)) return std::nullopt;
  }
  std::array<std::uint8_t, 16> ip{};
  for (std::size_t i = 0; i < bas.size(); ++i) {
    ip[2 * i] = static_cast<std::uint8_t>(bas[i] >> 8);
    ip[2 * i + 1] = static_cast<std::uint8_t>(bas[i] & 0xFF);
  }
  // Groups after "::" are aligned to the end and the gap stays zero. For "fe80::1", bas fills
  // bytes 0 and 1, baslangic is 7, and the last group lands in bytes 14 and 15.
  const std::size_t baslangic = 8 - son.size();
  for (std::size_t i = 0; i < son.size(); ++i) {
    ip[2 * (baslangic + i)] = static_cast<std::uint8_t>(son[i] >> 8);
    ip[2 * (baslangic + i) + 1] = static_cast<std::uint8_t>(son[i] & 0xFF);
  }
  return ip;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UdpAdresi UdpAdresi::ipv4(std::array<std::uint8_t, 4> ip, std::uint16_t port) {
  UdpAdresi a;
  a.aile = 4;
  // An IPv4 address occupies the first four bytes of the shared array; metin and
  // karsi_adres_paketi_yap read it from there.
  std::copy(ip.begin(), ip.end(), a.ip.begin());
  a.port = port;
  return a;
}

UdpAdresi UdpAdresi::ipv6(std::array<std::uint8_t, 16> ip, std::uint16_t port, std::uint32_t akis,
                          std::uint32_t kapsam) {
  UdpAdresi a;
  a.aile = 6;
  a.ip = ip;
  a.port = port;
  a.akis = akis;
  a.kapsam = kapsam;
  return a;
}

// Produces the form udp_adresi_coz reads, with IPv6 in brackets so that the port's colon is
// unambiguous. The akis value is not part of the text, so it is lost in a round trip.
std::string UdpAdresi::metin() const {
  if (ipv4_mu()) return fmt::format("{}.{}.{}.{}:{}", ip[0], ip[1], ip[2], ip[3], port);
  std::array<unsigned, 8> g{};
  for (std::size_t i = 0; i < 8; ++i) g[i] = (unsigned{ip[2 * i]} << 8) | ip[2 * i + 1];
  // En uzun (en az iki gruplu) sıfır dizisi "::" olur; eşitlikte ilki.
  std::size_t en_bas = 8, en_uzun = 1;
  for (std::size_t i = 0; i < 8;) {
    if (g[i] != 0) { ++i; continue; }
    std::size_t j = i;
    while (j < 8 && g[j] == 0) ++j;
    // The strict comparison keeps the first of equal runs, and the starting length of 1 leaves a
    // lone zero group uncompressed. 2001:db8:0:0:1:0:0:1 is written as 2001:db8::1:0:0:1.
    if (j - i > en_uzun) { en_bas = i; en_uzun = j - i; }
    i = j;
  }
  std::string s = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == en_bas) {
      s += "::";
      // Moves to the last group of the run; the loop's own increment then steps past it.
      i += en_uzun - 1;
      continue;
    }
    // The group right after "::" needs no further colon. If no run was found, en_bas + en_uzun is
    // 9, which i never reaches, so normal separators are kept.
    if (i > 0 && i != en_bas + en_uzun) s += ':';
    s += fmt::format("{:x}", g[i]);
  }
  if (kapsam != 0) s += fmt::format("%{}", kapsam);
  s += fmt::format("]:{}", port);
  return s;
}

std::optional<UdpAdresi> udp_adresi_coz(std::string_view metin) {
  if (metin.starts_with('[')) {
    const auto kapanis = metin.find(']');
    // Requires a ':' directly after the bracket, which also guarantees that the substr call for
    // the port starts within the text. An empty port is then refused by rakamlar_oku.
    if (kapanis == std::string_view::npos || kapanis + 1 >= metin.size() || metin[kapanis + 1] != ':')
      return std::nullopt;
    std::string_view ic = metin.substr(1, kapanis - 1);
    std::uint32_t kapsam = 0;
    if (const auto yuzde = ic.find('%'); yuzde != std::string_view::npos) {
      // The scope must be a decimal number: "%3" is accepted, an interface name such as "%eth0" is
      // not.
      const auto k = rakamlar_oku(ic.substr(yuzde + 1), 0xFFFFFFFFu);
      if (!k) return std::nullopt;
      kapsam = *k;
      ic = ic.substr(0, yuzde);
    }
    const auto ip = ipv6_oku(ic);
    const auto port = rakamlar_oku(metin.substr(kapanis + 2), 0xFFFF);
    if (!ip || !port) return std::nullopt;
    return UdpAdresi::ipv6(*ip, static_cast<std::uint16_t>(*port), 0, kapsam);
  }
  // An IPv6 address without brackets also reaches this point, but the text before its first colon
  // is not a dotted IPv4 address, so it is rejected.
  const auto iki_nokta = metin.find(':');
  if (iki_nokta == std::string_view::npos) return std::nullopt;
  const auto ip = ipv4_oku(metin.substr(0, iki_nokta));
  const auto port = rakamlar_oku(metin.substr(iki_nokta + 1), 0xFFFF);
  if (!ip || !port) return std::nullopt;
  return UdpAdresi::ipv4(*ip, static_cast<std::uint16_t>(*port));
}

// ---------------------------------------------------------------------------------------------

KatilmaPaketi aktarici_paketi_yap(std::uint64_t belirtec, bool host) {
  // Layout: tag in bytes 0 to 3, role letter in byte 4, token in bytes 5 to 12. The role byte
  // shifts the token by one compared with the other packets here.
  KatilmaPaketi p{};
  im_yaz(p.data(), IM_KATILMA);
  p[4] = host ? 'H' : 'V';
  u64_yaz(p.data() + 5, belirtec);
  return p;
}

OnayPaketi bulusma_paketi_yap(std::uint64_t belirtec) {
  OnayPaketi p{};
  im_yaz(p.data(), IM_ONAY);
  u64_yaz(p.data() + 4, belirtec);
  return p;
}

DelikPaketi delik_paketi_yap(std::uint64_t belirtec, DelikTuru tur) {
  DelikPaketi p{};
  im_yaz(p.data(), IM_DELIK);
  u64_yaz(p.data() + 4, belirtec);
  p[12] = static_cast<std::uint8_t>(tur);
  return p;
}

bool bulusma_onayi_mi(std::span<const std::uint8_t> veri, std::uint64_t belirtec) {
  // Rebuilds the packet for this token and compares every byte, so builder and check cannot drift
  // apart. A different token or an extra byte gives false.
  const auto beklenen = bulusma_paketi_yap(belirtec);
  return veri.size() == beklenen.size() && std::equal(beklenen.begin(), beklenen.end(), veri.begin());
}

std::optional<DelikTuru> delik_paketi_denetle(std::span<const std::uint8_t> veri, std::uint64_t belirtec) {
  // The exact size is tested first, which makes the token read and the access to byte 12 valid. A
  // packet with another token is ignored like any unknown datagram.
  if (veri.size() != DELIK_BOYU || !im_mi(veri, IM_DELIK) || u64_oku(veri.data() + 4) != belirtec)
    return std::nullopt;
  switch (veri[12]) {
    case '?': return DelikTuru::Yokla;
    case '!': return DelikTuru::Yanit;
    case '=': return DelikTuru::Dogrudan;
    case '~': return DelikTuru::Vazgec;
    // Unlisted type bytes are refused, so no value outside the enumeration reaches the caller.
    default: return std::nullopt;
  }
}

std::optional<UdpAdresi> karsi_adres_coz(std::span<const std::uint8_t> veri, std::uint64_t belirtec) {
  // This minimum only covers the tag, token and family byte. The address and port are read after
  // the exact size for the family has been confirmed.
  if (veri.size() <= 14 || !im_mi(veri, IM_KARSI) || u64_oku(veri.data() + 4) != belirtec)
    return std::nullopt;
  const std::uint8_t aile = veri[12];
  if (aile == 4 && veri.size() == KARSI_ADRES4_BOYU) {
    // The port is big-endian: bytes 0x1F and 0x90 give 8080.
    const auto port = static_cast<std::uint16_t>((veri[17] << 8) | veri[18]);
    return UdpAdresi::ipv4({veri[13], veri[14], veri[15], veri[16]}, port);
  }
  if (aile == 6 && veri.size() == KARSI_ADRES6_BOYU) {
    std::array<std::uint8_t, 16> ip{};
    std::copy_n(veri.begin() + 13, 16, ip.begin());
    const auto port = static_cast<std::uint16_t>((veri[29] << 8) | veri[30]);
    return UdpAdresi::ipv6(ip, port);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> karsi_adres_paketi_yap(std::uint64_t belirtec, const UdpAdresi& adres) {
  const std::size_t ip_boyu = adres.ipv4_mu() ? 4 : 16;
  // 13 header bytes, the address and a two-byte port: 19 bytes for IPv4 and 31 for IPv6. The scope
  // and akis values are not sent.
  std::vector<std::uint8_t> p(13 + ip_boyu + 2);
  im_yaz(p.data(), IM_KARSI);
  u64_yaz(p.data() + 4, belirtec);
  p[12] = adres.ipv4_mu() ? 4 : 6;
  std::copy_n(adres.ip.begin(), ip_boyu, p.begin() + 13);
  p[13 + ip_boyu] = static_cast<std::uint8_t>(adres.port >> 8);
  p[14 + ip_boyu] = static_cast<std::uint8_t>(adres.port & 0xFF);
  return p;
}

std::optional<Katilma> aktarici_paketi_coz(std::span<const std::uint8_t> veri) {
  if (veri.size() != KATILMA_BOYU || !im_mi(veri, IM_KATILMA)) return std::nullopt;
  // Only the two role letters the builder writes are accepted; otherwise an unknown letter would
  // be taken for the non-host role below.
  if (veri[4] != 'H' && veri[4] != 'V') return std::nullopt;
  return Katilma{u64_oku(veri.data() + 5), veri[4] == 'H'};
}

// ---------------------------------------------------------------------------------------------

void ipv4_once_sirala(std::vector<UdpAdresi>& adresler) {
  // A stable partition keeps the resolver's order within each family, so its preferred IPv4
  // address ends up first.
  std::stable_partition(adresler.begin(), adresler.end(), [](const UdpAdresi& a) { return a.ipv4_mu(); });
}

std::string sunucu_arama_metni(std::string_view metin) {
  // Any colon counts as an existing port, so "host" gets the default port while "host:9000" passes
  // unchanged.
  if (metin.find(':') == std::string_view::npos) return fmt::format("{}:{}", metin, SINYAL_PORTU);
  return std::string(metin);
}

Sonuc<UdpAdresi> sunucu_adresi_coz(std::string_view metin, const AdCozucu& cozucu) {
  if (auto a = udp_adresi_coz(metin)) return *a;
  const std::string arama = sunucu_arama_metni(metin);
  auto sonuc = cozucu(arama);
  if (!sonuc) return basarisiz(std::move(sonuc).hata());
  auto adresler = std::move(sonuc).deger();
  // An empty list counts as a failure even though the resolver reported success, because front()
  // on an empty vector is undefined.
  if (adresler.empty()) return basarisiz(Hata(fmt::format("{} çözülemedi", arama)));
  ipv4_once_sirala(adresler);
  return adresler.front();
}

}  // namespace kestrova

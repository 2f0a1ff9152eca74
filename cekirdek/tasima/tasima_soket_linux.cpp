// Linux: recvmmsg/sendmmsg, UDP GSO (UDP_SEGMENT) ve GRO (UDP_GRO).
#include "cekirdek/tasima/tasima_soket.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef UDP_GRO
#define UDP_GRO 104
#endif
#ifndef SOL_UDP
#define SOL_UDP 17
#endif

namespace kestrova::ic {

namespace {
// Size of the stack arrays in both batch calls. toplu_al takes at most this many slots per call;
// toplu_gonder works through longer lists in rounds, so 150 items go as 64, 64 and 22.
constexpr std::size_t EN_COK = 64;
}

TopluYetenek toplu_hazirla(asio::ip::udp::socket& soket) {
  TopluYetenek y;
  std::error_code hk;
  soket.non_blocking(true, hk);
  int fd = soket.native_handle();
  // 4 << 20 is 4194304 bytes, or 4 MiB for each direction. The kernel may grant less, and the
  // results are not checked because the socket works with smaller buffers too.
  int boy = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &boy, sizeof boy);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &boy, sizeof boy);
  // GSO: çekirdek destekliyorsa seçeneği okuyabiliriz.
  int deger = 0;
  socklen_t uzunluk = sizeof deger;
  y.gso = getsockopt(fd, SOL_UDP, UDP_SEGMENT, &deger, &uzunluk) == 0;
  int bir = 1;
  // Once this succeeds, one received slot may hold several datagrams joined end to end, so the
  // reader has to split it by parca_boyu.
  y.gro = setsockopt(fd, SOL_UDP, UDP_GRO, &bir, sizeof bir) == 0;
  return y;
}

// Gives each slot its own iovec, address buffer and control buffer, then fills them with one
// recvmmsg call. An empty queue returns 0 with hata clear; another failure returns 0 with hata
// set.
std::size_t toplu_al(asio::ip::udp::socket& soket, std::span<AlimYuvasi> yuvalar, std::error_code& hata) {
  hata.clear();
  std::size_t n = std::min(yuvalar.size(), EN_COK);
  std::array<mmsghdr, EN_COK> mh{};
  std::array<iovec, EN_COK> iov{};
  std::array<std::array<char, CMSG_SPACE(sizeof(int)) + 16>, EN_COK> kontrol{};
  for (std::size_t i = 0; i < n; ++i) {
    iov[i] = {yuvalar[i].tampon, yuvalar[i].kapasite};
    auto& m = mh[i].msg_hdr;
    m.msg_name = yuvalar[i].kaynak.data();
    // Offers the full address capacity. The kernel writes back the real length, and the resize
    // after the call applies it to the endpoint.
    m.msg_namelen = static_cast<socklen_t>(yuvalar[i].kaynak.capacity());
    m.msg_iov = &iov[i];
    m.msg_iovlen = 1;
    m.msg_control = kontrol[i].data();
    m.msg_controllen = kontrol[i].size();
  }
  int r;
  do {
    r = recvmmsg(soket.native_handle(), mh.data(), static_cast<unsigned>(n), MSG_DONTWAIT, nullptr);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) hata = std::error_code(errno, std::system_category());
    return 0;
  }
  for (int i = 0; i < r; ++i) {
    auto& y = yuvalar[static_cast<std::size_t>(i)];
    auto& m = mh[static_cast<std::size_t>(i)].msg_hdr;
    y.boy = mh[static_cast<std::size_t>(i)].msg_len;
    y.kaynak.resize(m.msg_namelen);
    y.parca_boyu = 0;
    // The GRO segment size arrives as control data. When it is absent parca_boyu stays 0, which
    // means the slot holds a single datagram.
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
        int parca = 0;
        std::memcpy(&parca, CMSG_DATA(c), sizeof parca);
        if (parca > 0) y.parca_boyu = static_cast<std::size_t>(parca);
      }
    }
    // The slot still counts in the return value, so callers must accept slots whose boy is 0.
    if (m.msg_flags & MSG_TRUNC) y.boy = 0;  // sığmayan paket: atılır
  }
  return static_cast<std::size_t>(r);
}

// Works through the list in batches. An item that fails on its own account is stepped over and
// counted, with its error left in hata, so the return value is the index at which a retry should
// start.
std::size_t toplu_gonder(asio::ip::udp::socket& soket, std::span<const GonderimOgesi> ogeler,
                         std::error_code& hata) {
  hata.clear();
  std::size_t gonderilen = 0;
  while (gonderilen < ogeler.size()) {
    std::size_t n = std::min(ogeler.size() - gonderilen, EN_COK);
    std::array<mmsghdr, EN_COK> mh{};
    std::array<iovec, EN_COK> iov{};
    std::array<std::array<char, CMSG_SPACE(sizeof(std::uint16_t))>, EN_COK> kontrol{};
    for (std::size_t i = 0; i < n; ++i) {
      const auto& o = ogeler[gonderilen + i];
      iov[i] = {const_cast<std::uint8_t*>(o.veri), o.boy};
      auto& m = mh[i].msg_hdr;
      m.msg_name = const_cast<void*>(static_cast<const void*>(o.hedef->data()));
      m.msg_namelen = static_cast<socklen_t>(o.hedef->size());
      m.msg_iov = &iov[i];
      m.msg_iovlen = 1;
      // A segment size is attached only when there is something to split: 3100 bytes with
      // parca_boyu 1200 leave as 1200, 1200 and 700, while 1200 bytes with parca_boyu 1200 are an
      // ordinary send.
      if (o.parca_boyu > 0 && o.boy > o.parca_boyu) {
        m.msg_control = kontrol[i].data();
        m.msg_controllen = kontrol[i].size();
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        std::uint16_t parca = static_cast<std::uint16_t>(o.parca_boyu);
        std::memcpy(CMSG_DATA(c), &parca, sizeof parca);
      }
    }
    int r;
    do {
      r = sendmmsg(soket.native_handle(), mh.data(), static_cast<unsigned>(n), MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    // sendmmsg reports an error only when the first message of the batch failed, so the culprit is
    // the item at index gonderilen and stepping over that one is enough.
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return gonderilen;
      // Gönderilemeyen tek paket (ulaşılamayan hedef vb.) diğerlerini durdurmasın: atla.
      hata = std::error_code(errno, std::system_category());
      ++gonderilen;
      continue;
    }
    gonderilen += static_cast<std::size_t>(r);
    if (static_cast<std::size_t>(r) < n) {
      // Kısmi: sıradaki öge hata verdiyse bir sonraki denemede görünür.
      continue;
    }
  }
  return gonderilen;
}

std::size_t yerel_yol_mtu(const asio::ip::udp::endpoint& karsi) {
  asio::ip::address adres = karsi.address();
  // An IPv4-mapped address travels as IPv4, so it is unwrapped first; the socket family and the
  // MTU option below both depend on this.
  if (adres.is_v6() && adres.to_v6().is_v4_mapped()) adres = asio::ip::make_address_v4(asio::ip::v4_mapped, adres.to_v6());
  const bool v6 = adres.is_v6();
  sockaddr_storage sa{};
  socklen_t boy = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
    a->sin6_family = AF_INET6;
    const auto b = adres.to_v6().to_bytes();
    std::memcpy(&a->sin6_addr, b.data(), b.size());
    a->sin6_scope_id = adres.to_v6().scope_id();
    a->sin6_port = htons(9);
    boy = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&sa);
    a->sin_family = AF_INET;
    const auto b = adres.to_v4().to_bytes();
    std::memcpy(&a->sin_addr, b.data(), b.size());
    a->sin_port = htons(9);
    boy = sizeof(sockaddr_in);
  }
  // A throwaway socket for asking the kernel. No datagram leaves it: bind tests whether the
  // address is ours, and connect on a UDP socket only fixes the route.
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  std::size_t mtu = 0;
  bool yerel = adres.is_loopback();
  if (!yerel) {
    // Makinenin kendi adresine bağlanılabilir; başkasınınkine bağlanılamaz (EADDRNOTAVAIL).
    sockaddr_storage b = sa;
    // Port 0 lets the kernel pick a free port, so a port already in use cannot make a local
    // address look foreign.
    if (v6)
      reinterpret_cast<sockaddr_in6*>(&b)->sin6_port = 0;
    else
      reinterpret_cast<sockaddr_in*>(&b)->sin_port = 0;
    yerel = ::bind(fd, reinterpret_cast<sockaddr*>(&b), boy) == 0;
  }
  if (yerel && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), boy) == 0) {
    int deger = 0;
    socklen_t uzunluk = sizeof deger;
    // The MTU option can be read only on a connected socket, which is why connect comes first.
    if (::getsockopt(fd, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MTU : IP_MTU, &deger, &uzunluk) == 0 && deger > 0)
      mtu = static_cast<std::size_t>(deger);
  }
  ::close(fd);
  return mtu;
}

// Reads the CPU clock of another thread through its native handle. A clock that cannot be obtained
// or read gives 0.
std::int64_t is_parcacigi_suresi(std::thread& t) {
  clockid_t saat;
  if (pthread_getcpuclockid(t.native_handle(), &saat) != 0) return 0;
  timespec ts{};
  if (clock_gettime(saat, &ts) != 0) return 0;
  // The cast comes before the multiplication to keep it in 64 bits: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void tutamak_kapat(asio::ip::udp::socket::native_handle_type tutamak) { ::close(tutamak); }

}  // namespace kestrova::ic

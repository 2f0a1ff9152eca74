/*
 * Relays UDP datagrams and TCP streams between a viewer and a host on the loopback interface while
 * counting the bytes of each direction and the host's packets. Each relay binds a port chosen by
 * the kernel, publishes it for the viewer and then hands its sockets to one worker thread that
 * sleeps in poll. The worker writes the atomic counters, which can be read while it runs. An
 * eventfd ends the worker: the destructor signals it, joins the thread and only then closes the
 * descriptors that the thread was using.
 */
#include "bench/ortak/aktarici.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // tcp_info.tcpi_segs_in (glibc sürümünde yok)
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench/ortak/ortak_ic.hpp"

namespace kestrova::olcum {

namespace {

// Port and address are stored in network byte order. Port 0, used for binding, lets the kernel
// pick a free port, which yerel_kapi then reads back.
sockaddr_in geri_dongu(int kapi) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(kapi));
  return a;
}

// Returns the port in host byte order, or -1 on failure, which hazir() treats as not ready.
int yerel_kapi(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// Asks for 8 MiB in each direction. The FORCE options need the CAP_NET_ADMIN privilege; without it
// they fail and the plain options are tried, which the kernel caps at its configured limit.
void tampon_buyut(int s) {
  // Video patlamalarında datagram düşmesin: kök olarak sistem sınırını aşan tampon da alınır.
  const int boy = 8 << 20;
  if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &boy, sizeof boy) != 0)
    (void)::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &boy, sizeof boy);
  if (::setsockopt(s, SOL_SOCKET, SO_SNDBUFFORCE, &boy, sizeof boy) != 0)
    (void)::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &boy, sizeof boy);
}

// The written value makes the eventfd readable. The workers do not read it back, so it stays
// readable, and a signal sent before the worker reaches poll is not lost.
void uyandir(int fd) {
  const std::uint64_t bir = 1;
  (void)!::write(fd, &bir, sizeof bir);
}

}  // namespace

// ---- UDP ----

UdpAktarici::UdpAktarici(int hedef_kapi) {
  dinleyen_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  host_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uyandirma_ = ::eventfd(0, EFD_CLOEXEC);
  // An early return here or below leaves kapi_ at -1 and starts no thread, so hazir() reports
  // false. The destructor still closes what was opened.
  if (dinleyen_ < 0 || host_ < 0 || uyandirma_ < 0) return;
  sockaddr_in a = geri_dongu(0);
  const sockaddr_in h = geri_dongu(hedef_kapi);
  if (::bind(dinleyen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  // Connecting a UDP socket fixes its peer: calis can send to the host without an address, and
  // datagrams from other senders are not delivered to this socket.
  if (::connect(host_, reinterpret_cast<const sockaddr*>(&h), sizeof h) != 0) return;
  tampon_buyut(dinleyen_);
  tampon_buyut(host_);
  kapi_ = yerel_kapi(dinleyen_);
  // The thread starts last, once the sockets and kapi_ are set, because calis uses them at once.
  is_ = std::jthread([this] { calis(); });
}

UdpAktarici::~UdpAktarici() {
  if (uyandirma_ >= 0) uyandir(uyandirma_);
  // Joining before closing matters: a descriptor closed while the thread still polls it could be
  // reused by the process for something else.
  if (is_.joinable()) is_.join();
  kapat(dinleyen_);
  kapat(host_);
  kapat(uyandirma_);
}

void UdpAktarici::calis() {
  // Up to 64 datagrams are taken per call. A slot of 65536 bytes exceeds the largest UDP payload
  // over IPv4, 65507, so no datagram is cut; the slots together take 4 MiB.
  constexpr std::size_t ADET = 64, BOY = 65536;
  std::vector<std::uint8_t> tampon(ADET * BOY);
  std::vector<mmsghdr> mesajlar(ADET);
  std::vector<iovec> iov(ADET);
  std::vector<sockaddr_in> adresler(ADET);
  sockaddr_in goruntuleyici{};
  bool goruntuleyici_var = false;
  // İnceleme için: KESTROVA_OLCUM_PAKETLER bir dosya adıysa her datagram "ms yön boy" satırı olur.
  std::FILE* kayit = nullptr;
  if (const char* d = std::getenv("KESTROVA_OLCUM_PAKETLER"); d && *d) kayit = std::fopen(d, "a");
  const auto baslangic = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p[3] = {{dinleyen_, POLLIN, 0}, {host_, POLLIN, 0}, {uyandirma_, POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) continue;
    if (p[2].revents) {
      if (kayit) std::fclose(kayit);
      return;
    }
    for (int yon = 0; yon < 2; ++yon) {
      if (!(p[yon].revents & POLLIN)) continue;
      const int kaynak = yon == 0 ? dinleyen_ : host_;
      // The headers are rebuilt before each receive, because the kernel overwrites the address
      // length and the forwarding below changes the name and the buffer length.
      for (std::size_t i = 0; i < ADET; ++i) {
        iov[i] = {tampon.data() + i * BOY, BOY};
        mesajlar[i] = {};
        mesajlar[i].msg_hdr.msg_iov = &iov[i];
        mesajlar[i].msg_hdr.msg_iovlen = 1;
        mesajlar[i].msg_hdr.msg_name = &adresler[i];
        mesajlar[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      }
      // MSG_DONTWAIT takes what is already queued and does not wait for a full batch, so a lone
      // datagram is passed on without delay.
      const int n = ::recvmmsg(kaynak, mesajlar.data(), ADET, MSG_DONTWAIT, nullptr);
      if (n <= 0) continue;
      std::uint64_t bayt = 0;
      if (yon == 1) sayac_.hosttan_paket += static_cast<std::uint64_t>(n);
      for (int i = 0; i < n; ++i) {
        const std::size_t boy = mesajlar[static_cast<std::size_t>(i)].msg_len;
        bayt += boy;
        if (kayit)
          std::fprintf(kayit, "%.3f %s %zu\n",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - baslangic).count(),
                       yon == 0 ? ">" : "<", boy);
        // The same headers are reused for sending, so each buffer is shortened to the received
        // size: a 1200-byte datagram leaves as 1200 bytes, not as the 65536-byte slot.
        iov[static_cast<std::size_t>(i)].iov_len = boy;
        auto& h = mesajlar[static_cast<std::size_t>(i)].msg_hdr;
        if (yon == 0) {
          // The sender's address is kept for the replies; within a batch the last sender wins. The
          // name is then cleared, since host_ is already connected.
          goruntuleyici = adresler[static_cast<std::size_t>(i)];
          goruntuleyici_var = true;
          h.msg_name = nullptr;
          h.msg_namelen = 0;
        } else {
          h.msg_name = &goruntuleyici;
          h.msg_namelen = sizeof goruntuleyici;
        }
      }
      if (yon == 0) {
        sayac_.hosta += bayt;
        (void)::sendmmsg(host_, mesajlar.data(), static_cast<unsigned>(n), 0);
      } else {
        sayac_.hosttan += bayt;
        // Until a viewer has sent something there is no address to reply to; host datagrams are
        // then counted but dropped.
        if (goruntuleyici_var) (void)::sendmmsg(dinleyen_, mesajlar.data(), static_cast<unsigned>(n), 0);
      }
    }
  }
}

// ---- TCP ----

TcpAktarici::TcpAktarici(int hedef_kapi) : hedef_(hedef_kapi) {
  dinleyen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uyandirma_ = ::eventfd(0, EFD_CLOEXEC);
  if (dinleyen_ < 0 || uyandirma_ < 0) return;
  const int bir = 1;
  ::setsockopt(dinleyen_, SOL_SOCKET, SO_REUSEADDR, &bir, sizeof bir);
  sockaddr_in a = geri_dongu(0);
  if (::bind(dinleyen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(dinleyen_, 8) != 0) return;
  kapi_ = yerel_kapi(dinleyen_);
  // As with UDP, reaching this line means that the port is bound and listening; any earlier
  // failure leaves kapi_ at -1 and no thread.
  is_ = std::jthread([this] { calis(); });
}

TcpAktarici::~TcpAktarici() {
  if (uyandirma_ >= 0) uyandir(uyandirma_);
  if (is_.joinable()) is_.join();
  kapat(dinleyen_);
  kapat(uyandirma_);
}

void TcpAktarici::calis() {
  struct Cift {
    int goruntuleyici = -1, host = -1;
    std::uint32_t host_kesimleri = 0;  // hosttan gelen kesimler, son okunan (tcpi_segs_in)
  };
  // Hostun bu bağlantıda gönderdiği kesimlerin son okumadan beri artışı sayaca eklenir.
  auto kesimleri_say = [this](Cift& c) {
    tcp_info b{};
    socklen_t boy = sizeof b;
    if (::getsockopt(c.host, IPPROTO_TCP, TCP_INFO, &b, &boy) != 0) return;
    sayac_.hosttan_paket += b.tcpi_segs_in - c.host_kesimleri;
    c.host_kesimleri = b.tcpi_segs_in;
  };
  std::vector<Cift> ciftler;
  std::vector<std::uint8_t> tampon(1 << 18);
  // send may accept only part of the data, so it is repeated until all n bytes are out.
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // process.
  auto yaz = [](int s, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const ssize_t r = ::send(s, p, n, MSG_NOSIGNAL);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  };
  for (;;) {
    std::vector<pollfd> p = {{dinleyen_, POLLIN, 0}, {uyandirma_, POLLIN, 0}};
    for (const Cift& c : ciftler) {
      p.push_back({c.goruntuleyici, POLLIN, 0});
      p.push_back({c.host, POLLIN, 0});
    }
    if (::poll(p.data(), p.size(), -1) < 0) continue;
    // Shutdown is checked before accepting or relaying, and breaks out so that the open pairs are
    // closed below.
    if (p[1].revents) break;
    if (p[0].revents & POLLIN) {
      const int g = ::accept4(dinleyen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (g >= 0) {
        const int h = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = geri_dongu(hedef_);
        const int bir = 1;
        // A viewer is paired only after the connection to the host succeeds; otherwise both
        // sockets are closed. TCP_NODELAY on both ends keeps small writes from being held back by
        // Nagle's algorithm, which would distort the timing.
        if (h >= 0 && ::connect(h, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
          ::setsockopt(g, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
          ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
          ciftler.push_back({g, h});
        } else {
          ::close(g);
          if (h >= 0) ::close(h);
        }
      }
    }
    std::vector<Cift> kalan;
    for (std::size_t i = 0; i < ciftler.size(); ++i) {
      Cift c = ciftler[i];
      bool acik = true;
      for (int yon = 0; yon < 2 && acik; ++yon) {
        const pollfd& q = p[2 + 2 * i + static_cast<std::size_t>(yon)];
        if (!(q.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int kaynak = yon == 0 ? c.goruntuleyici : c.host;
        const int hedef = yon == 0 ? c.host : c.goruntuleyici;
        const ssize_t n = ::recv(kaynak, tampon.data(), tampon.size(), MSG_DONTWAIT);
        // Zero means that the peer has closed its sending side, which ends the whole pair. EAGAIN
        // and EINTR merely mean that nothing was read this time, so the pair stays open; other
        // errors end it.
        if (n <= 0) {
          acik = n < 0 && (errno == EAGAIN || errno == EINTR);
          continue;
        }
        (yon == 0 ? sayac_.hosta : sayac_.hosttan) += static_cast<std::uint64_t>(n);
        if (yon == 1) kesimleri_say(c);
        acik = yaz(hedef, tampon.data(), static_cast<std::size_t>(n));
      }
      if (acik) {
        kalan.push_back(c);
      } else {
        ::close(c.goruntuleyici);
        ::close(c.host);
      }
    }
    ciftler = std::move(kalan);
  }
  // The pairs are known only to this thread, so it closes them itself; the destructor handles just
  // the listening socket and the eventfd.
  for (Cift& c : ciftler) {
    ::close(c.goruntuleyici);
    ::close(c.host);
  }
}

}  // namespace kestrova::olcum

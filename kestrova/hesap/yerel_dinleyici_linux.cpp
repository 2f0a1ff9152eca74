/*
 * Wraps a loopback TCP listener and its accepted connections in two move-only owners of a raw
 * descriptor. The listener is polled: kabul returns at once, with or without a connection, and
 * bekleme_suresi_koy then gives that connection its time limits before oku and gonder use it. A
 * descriptor of -1 marks a moved-from object, which its destructor skips, so ownership passes on
 * without a double close.
 */
#include "kestrova/hesap/yerel_dinleyici.hpp"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

YerelBaglanti::~YerelBaglanti() {
  if (tutamak_ >= 0) ::close(tutamak_);
}

YerelBaglanti& YerelBaglanti::operator=(YerelBaglanti&& o) noexcept {
  if (this != &o) {
    // The descriptor held until now would leak if it were overwritten unclosed; the self check
    // above keeps an object from closing its own.
    if (tutamak_ >= 0) ::close(tutamak_);
    tutamak_ = o.tutamak_;
    o.tutamak_ = -1;
  }
  return *this;
}

void YerelBaglanti::bekleme_suresi_koy(std::chrono::milliseconds sure) {
  const int bayrak = ::fcntl(tutamak_, F_GETFL);
  if (bayrak >= 0) (void)::fcntl(tutamak_, F_SETFL, bayrak & ~O_NONBLOCK);
  timeval tv{};
  // Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs. A zero
  // duration means no time limit to the socket options.
  tv.tv_sec = static_cast<time_t>(sure.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((sure.count() % 1000) * 1000);
  (void)::setsockopt(tutamak_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Okumayan bir tarayıcı yanıtın gönderilmesini de sonsuza dek bekletemez.
  (void)::setsockopt(tutamak_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<std::size_t> YerelBaglanti::oku(std::span<char> tampon) {
  for (;;) {
    const ssize_t n = ::recv(tutamak_, tampon.data(), tampon.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // An expired receive timeout arrives here as EAGAIN, along with real errors.
    return std::nullopt;
  }
}

void YerelBaglanti::gonder(std::string_view veri) {
  while (!veri.empty()) {
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
    // default ends the process.
    const ssize_t n = ::send(tutamak_, veri.data(), veri.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // send may take only part of the data, so the loop goes on with the rest.
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
}

Sonuc<YerelDinleyici> YerelDinleyici::ac() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Hata(fmt::format("Giriş hazırlanamadı: {}", sistem_hata_metni(errno)));
  // The port stays zero, which makes bind pick a free one; getsockname below reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    // Saved first because close may overwrite errno.
    const int k = errno;
    ::close(fd);
    return Hata(fmt::format("Giriş hazırlanamadı: {}", sistem_hata_metni(k)));
  }
  socklen_t uzunluk = sizeof a;
  const int bayrak = ::fcntl(fd, F_GETFL);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &uzunluk) != 0 || bayrak < 0 ||
      ::fcntl(fd, F_SETFL, bayrak | O_NONBLOCK) != 0) {
    const int k = errno;
    ::close(fd);
    return Hata(sistem_hata_metni(k));
  }
  return YerelDinleyici(fd, ntohs(a.sin_port));
}

YerelDinleyici::~YerelDinleyici() {
  if (tutamak_ >= 0) ::close(tutamak_);
}

YerelDinleyici& YerelDinleyici::operator=(YerelDinleyici&& o) noexcept {
  if (this != &o) {
    if (tutamak_ >= 0) ::close(tutamak_);
    tutamak_ = o.tutamak_;
    kapi_ = o.kapi_;
    o.tutamak_ = -1;
  }
  return *this;
}

Sonuc<std::optional<YerelBaglanti>> YerelDinleyici::kabul() {
  for (;;) {
    const int fd = ::accept4(tutamak_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::optional<YerelBaglanti>(YerelBaglanti(fd));
    if (errno == EINTR) continue;
    // Kuyruk boş; bağlanırken vazgeçen bir istemci de boş kuyruk sayılır.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return std::optional<YerelBaglanti>();
    return Hata(sistem_hata_metni(errno));
  }
}

}  // namespace kestrova

/*
 * Sets the close-on-exec flag in the same system call that creates or accepts the descriptor, then
 * hands it to asio, so a concurrent exec finds no gap in which to inherit it.
 */
#include "cekirdek/tel/soket.hpp"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace kestrova {

std::error_code udp_soketi_ac(asio::ip::udp::socket& soket, const asio::ip::udp& protokol) {
  const int fd = ::socket(protokol.family(), SOCK_DGRAM | SOCK_CLOEXEC, protokol.protocol());
  if (fd < 0) return {errno, std::system_category()};
  std::error_code ec;
  soket.assign(protokol, fd, ec);
  // A failed assign leaves ownership here, so the descriptor would leak without this close.
  if (ec) ::close(fd);
  return ec;
}

std::error_code yerel_baglanti_al(asio::local::stream_protocol::acceptor& dinleyici,
                                  asio::local::stream_protocol::socket& baglanti) {
  int fd;
  do {
    // Returns at once only when the listener is already non-blocking; a signal's EINTR just
    // retries.
    fd = ::accept4(dinleyici.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return asio::error::would_block;
    return {errno, std::system_category()};
  }
  std::error_code ec;
  baglanti.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) ::close(fd);
  return ec;
}

}  // namespace kestrova

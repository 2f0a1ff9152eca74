/*
 * Links two in-memory ends through two one-way pipes, each end's outgoing pipe being the other's
 * incoming one. A write appends to the queue and cancels the pipe's timer; a read drains the queue
 * or sleeps on that timer, then checks the pipe again. Writes never wait for the reader, so the
 * queue has no upper bound.
 */
#include "cekirdek/tel/bellek_akisi.hpp"

#include <algorithm>

namespace kestrova {

namespace bellek_akisi_ic {

struct Boru {
  explicit Boru(const asio::any_io_executor& ex) : olay(ex) {}
  std::deque<std::uint8_t> veri;
  bool bitti = false;
  std::optional<std::string> sifirlama;   // okuyucunun göreceği hata
  std::optional<std::string> durduruldu;  // yazıcının göreceği hata
  asio::steady_timer olay;                // okuyucuyu uyandırmak için (iptal = uyan)

  void uyandir() { olay.cancel(); }
};

}  // namespace bellek_akisi_ic

using bellek_akisi_ic::Boru;

BellekAkisi::BellekAkisi(std::shared_ptr<Boru> gelen, std::shared_ptr<Boru> giden)
    : gelen_(std::move(gelen)), giden_(std::move(giden)) {}

// Call bitir first if the peer should still read queued bytes, because oku tests sifirlama before
// the data.
BellekAkisi::~BellekAkisi() {
  // Uç kapandı: bitirilmemiş gönderme yönü karşıya kopmuş bağlantı olarak görünür.
  if (!giden_->bitti && !giden_->sifirlama) giden_->sifirlama = "bağlantı kapandı";
  giden_->uyandir();
  if (!gelen_->durduruldu) gelen_->durduruldu = "bağlantı kapandı";
}

Gorev<Sonuc<std::size_t>> BellekAkisi::oku(std::span<std::uint8_t> tampon) {
  // This copy keeps the pipe alive while the read is suspended, even if this end is destroyed.
  std::shared_ptr<Boru> boru = gelen_;
  for (;;) {
    if (boru->sifirlama) co_return Hata(*boru->sifirlama);
    if (tampon.empty()) co_return std::size_t{0};
    if (!boru->veri.empty()) {
      const std::size_t n = std::min(tampon.size(), boru->veri.size());
      std::copy_n(boru->veri.begin(), n, tampon.begin());
      // A short read leaves the rest queued: 10 bytes read through a 4-byte buffer arrive as 4, 4
      // and 2.
      boru->veri.erase(boru->veri.begin(), boru->veri.begin() + static_cast<std::ptrdiff_t>(n));
      co_return n;
    }
    // Tested only once the queue is empty, so bytes written before bitir still arrive.
    if (boru->bitti) co_return std::size_t{0};
    asio::cancellation_state durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return Hata("işlem iptal edildi");
    // The timer is never meant to expire; waking comes from a cancel, so the wait's result is
    // ignored and the loop rechecks the state.
    boru->olay.expires_at(std::chrono::steady_clock::time_point::max());
    co_await boru->olay.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
}

Gorev<Bos> BellekAkisi::yaz(std::span<const std::uint8_t> veri) {
  std::shared_ptr<Boru> boru = giden_;
  if (boru->durduruldu) co_return Hata(*boru->durduruldu);
  if (boru->bitti || boru->sifirlama) co_return Hata("akış bitti");
  boru->veri.insert(boru->veri.end(), veri.begin(), veri.end());
  boru->uyandir();
  co_return Bos{};
}

void BellekAkisi::bitir() {
  giden_->bitti = true;
  giden_->uyandir();
}

void BellekAkisi::sifirla(std::string metin) {
  giden_->sifirlama = std::move(metin);
  giden_->veri.clear();
  giden_->uyandir();
}

// No wake-up is needed, since yaz checks this on entry and never sleeps.
void BellekAkisi::durdur(std::string metin) { gelen_->durduruldu = std::move(metin); }

std::size_t BellekAkisi::bekleyen_bayt() const { return giden_->veri.size(); }

std::pair<std::unique_ptr<BellekAkisi>, std::unique_ptr<BellekAkisi>> bellek_akisi_cifti(
    const asio::any_io_executor& ex) {
  auto ab = std::make_shared<Boru>(ex);
  auto ba = std::make_shared<Boru>(ex);
  return {std::make_unique<BellekAkisi>(ba, ab), std::make_unique<BellekAkisi>(ab, ba)};
}

}  // namespace kestrova

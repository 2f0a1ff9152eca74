// Denetim akışının paylaşılan, kilitli yazıcısı.
#include <fmt/format.h>

#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {

// Capacity 1 turns the channel into a mutex: a stored value means locked, and further senders wait
// without blocking a thread.
KontrolYazici::KontrolYazici(asio::any_io_executor ex, std::shared_ptr<YazmaYarisi> yazma)
    : yazma_(std::move(yazma)), kilit_(std::move(ex), 1) {}

// Not a coroutine: the message is encoded during the call, so ileti need not outlive it.
Gorev<Bos> KontrolYazici::yaz(const OturumMesaji& ileti) { return govde_yaz(ikili_kodla(ileti)); }

Gorev<Bos> KontrolYazici::govde_yaz(Baytlar govde) {
  if (govde.size() > oturum_ic::CERCEVE_SINIRI) {
    const auto boy = govde.size();
    // The size is a parameter, not a capture, because the lambda object is gone before the lazily
    // started body runs.
    return [](std::size_t boy) -> Gorev<Bos> {
      co_return Hata(fmt::format("ileti çok büyük ({} bayt)", boy));
    }(boy);
  }
  return kilitli_yaz(std::move(govde));
}

Gorev<Bos> KontrolYazici::kilitli_yaz(Baytlar govde) {
  // Kilit: kanala bir değer koymak (doluysa sıra beklenir). İptal edilen bekleme kilidi almaz.
  auto [e] = co_await kilit_.async_send(asio::error_code{}, 0, asio::experimental::as_tuple(asio::use_awaitable));
  if (e) co_return Hata("denetim akışı kapandı");
  struct Birakici {
    asio::experimental::concurrent_channel<void(asio::error_code, int)>& k;
    ~Birakici() { (void)k.try_receive([](asio::error_code, int) {}); }
  } birakici{kilit_};
  // The lock covers the whole frame, so concurrent callers' frames cannot interleave.
  co_return co_await oturum_ic::cerceve_gonder(*yazma_, govde);
}

}  // namespace kestrova

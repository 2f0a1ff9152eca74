// Görüntüleyicinin resim akışı okuyucusu, hostun akışa yazdığı rastgele baytlarla: çerçeveli
// başlık, yük uzunluğu, yük. Okuyucu çökmemeli ve yük için gelen bayttan fazla bellek ayırmamalı
// (duyurulan uzunluk tek başına ayırtmaz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "fuzz/ortak_fuzz.hpp"

namespace {

using namespace kestrova;

using fuzz::SabitOkuma;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const bool karo = veri[0] & 1;
  auto akis = std::make_shared<SabitOkuma>(std::span(veri + 1, boy - 1), 11);
  // io_context her girdide yeniden kurulmaz (kurulumu girdinin işinden pahalıdır).
  static asio::io_context io;
  io.restart();
  asio::co_spawn(
      io,
      [](std::shared_ptr<SabitOkuma> akis, bool karo, std::size_t boy) -> Gorev<void> {
        auto p = co_await resim_parcasi_oku(*akis, karo);
        if (!p) co_return;
        if (p->veri.size() > boy || p->veri.size() > EN_BUYUK_KARE_YUKU) std::abort();
        if (p->veri.capacity() > 2 * boy + (512u << 10)) std::abort();
        if (p->karo != karo || p->datagramla) std::abort();
      }(akis, karo, boy),
      asio::detached);
  io.run();
  return 0;
}

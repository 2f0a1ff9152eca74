// Çerçeve okuyucusu: girdi, bir bellek akışına rastgele parçalarla yazılır ve akış temiz bitirilir;
// okuyucu çerçeve çerçeve oturum iletisi okur. Her okuma ya bir ileti, ya bir çözme hatası (çerçeve
// tüketilmiştir, okuma sürer) ya da bir akış hatasıyla (okuma biter) sonuçlanmalıdır.
#include <cstdlib>

#include "cekirdek/tel/bellek_akisi.hpp"
#include "cekirdek/tel/cerceve.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  // İlk bayt parça boyunu seçer (1..256), gerisi akışın baytlarıdır.
  const std::size_t parca = static_cast<std::size_t>(veri[0]) + 1;
  const std::span<const std::uint8_t> akis_baytlari(veri + 1, boy - 1);

  // io_context her girdide yeniden kurulmaz: kurulumu (epoll, zamanlayıcı) girdinin işinden pahalıdır.
  static asio::io_context io;
  io.restart();
  auto [yazan, okuyan] = bellek_akisi_cifti(io.get_executor());
  asio::co_spawn(
      io,
      [&, y = yazan.get()]() -> Gorev<void> {
        for (std::size_t i = 0; i < akis_baytlari.size(); i += parca) {
          auto s = co_await y->yaz(akis_baytlari.subspan(i, std::min(parca, akis_baytlari.size() - i)));
          if (!s.tamam()) std::abort();
          co_await asio::post(io, asio::use_awaitable);  // okuyan araya girsin
        }
        y->bitir();
      },
      asio::detached);
  std::size_t okunan = 0;
  bool bitti = false;
  asio::co_spawn(
      io,
      [&, o = okuyan.get()]() -> Gorev<void> {
        for (;;) {
          auto govde = co_await cerceve_oku(*o);
          if (!govde.tamam()) break;
          okunan += 4 + govde->size();
          if (okunan > akis_baytlari.size()) std::abort();
          auto ileti = ikili_coz<OturumMesaji>(*govde);
          if (ileti.tamam() && ikili_coz<OturumMesaji>(ikili_kodla(*ileti)).deger_yoksa(OturumMesaji{}) != *ileti) {
            std::abort();
          }
        }
        bitti = true;
      },
      asio::detached);
  io.run();
  if (!bitti) std::abort();
  return 0;
}

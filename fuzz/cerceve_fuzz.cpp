// Çerçeve okuyucusu: girdi, bir akıştan rastgele boylu parçalarla okunur; okuyucu çerçeve çerçeve
// oturum iletisi okur. Her okuma ya bir ileti, ya bir çözme hatası (çerçeve tüketilmiştir, okuma
// sürer) ya da bir akış hatasıyla/sonuyla (okuma biter) sonuçlanmalıdır. Akış bellektedir ve hemen
// yanıt verir: girdi başına zamanlayıcı, sistem çağrısı ya da iş parçacığı kurulmaz.
#include <cstdlib>

#include "cekirdek/tel/cerceve.hpp"
#include "fuzz/ortak_fuzz.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  // İlk bayt parça boyunu seçer (1..256), gerisi akışın baytlarıdır.
  const std::size_t parca = static_cast<std::size_t>(veri[0]) + 1;
  const std::span<const std::uint8_t> akis_baytlari(veri + 1, boy - 1);
  static asio::io_context io;
  io.restart();
  fuzz::SabitOkuma okuyan(akis_baytlari, parca);
  std::size_t okunan = 0;
  bool bitti = false;
  asio::co_spawn(
      io,
      [&]() -> Gorev<void> {
        for (;;) {
          auto govde = co_await cerceve_oku(okuyan);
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

// İzleyicinin karo güncellemesi yolu: tel kaydı çözülür, tuvale uygulanır. Kötü niyetli bir
// güncelleme hata metniyle reddedilmeli; tuvalin, açılmış bloğun ya da çözülmüş şeritlerin dışına
// erişmemeli, belleği sınırsız büyütmemeli.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/tel/mesaj.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t boy) {
  using namespace kestrova;
  IkiliOkuyucu o(std::span<const uint8_t>(veri, boy));
  auto g = karo_guncellemesi_coz(o);
  if (!g.tamam()) return 0;
  // Tuval güncellemenin boyuna getirilir: 7680 × 4320'lik bir boy girdi başına 130 MB doldurur ve
  // hedefi yüz kat yavaşlatır. Büyük boyların sınırları ve denetimleri küçüklerle aynı koddur;
  // girdi başına iş küçük kalsın diye bir milyon pikselin üstü uygulanmaz.
  if (std::uint64_t{g->genislik} * g->yukseklik > (1u << 20)) return 0;
  Tuval tuval = tuval_yap(64, 64);
  if (karo_guncellemesini_uygula(tuval, *g).tamam()) {
    // Başarılı uygulamadan sonra tuval güncellemenin boyundadır.
    if (tuval.pikseller.size() != std::size_t{tuval.genislik} * tuval.yukseklik) __builtin_trap();
  }
  return 0;
}

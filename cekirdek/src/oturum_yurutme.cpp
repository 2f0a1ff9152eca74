// Kabul edilmiş oturumun yürütülmesi. Şimdilik oturum bağlantı açık kaldıkça sürer; yerel
// kullanıcı kesmek isterse bağlantı "kesildi" ile kapanır.
#include "oturum_ic.hpp"

namespace kestrova {

using namespace asio::experimental::awaitable_operators;

Gorev<Bos> oturumu_yurut(std::shared_ptr<OturumSunucusu> sunucu, HostOturumuGirdisi& g, const OturumIzinleri&) {
  const HostBaglami& b = sunucu->baglam;
  if (b.kesme_sinyali) {
    auto yaris = co_await (g.baglanti->kapanmayi_bekle() || b.kesme_sinyali->bekle());
    if (yaris.index() == 1) g.baglanti->kapat(1, "kesildi");
  } else {
    co_await g.baglanti->kapanmayi_bekle();
  }
  g.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  co_return Bos{};
}

}  // namespace kestrova

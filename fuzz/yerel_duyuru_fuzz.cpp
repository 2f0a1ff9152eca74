// Yerel ağ duyurusu çözücüsü ve yanıtlayıcının kararı, ağdan gelebilecek her baytla.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "cekirdek/baglanti/kesif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  using namespace kestrova;
  const std::span<const std::uint8_t> girdi(veri, boyut);
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);

  if (auto d = duyuru_coz(girdi)) {
    // Çözülen duyuru yeniden yazılıp çözüldüğünde numara ve port korunur; ad ';'siz ve en çok
    // 64 karakterlik hâliyle döner.
    const std::string yeni = duyuru_metni_yap(d->numara, d->port, d->ad);
    const auto d2 = duyuru_coz(yeni);
    if (!d2 || d2->numara != d->numara || d2->port != d->port) std::abort();
    if (d2->ad.find(';') != std::string::npos || d2->ad.size() > d->ad.size()) std::abort();
    if (duyuru_metni_yap(d2->numara, d2->port, d2->ad) != yeni) std::abort();
  }

  // Yanıtlayıcı: takma ad girdinin bir parçasından; yanıt ya yok ya da kendi duyurusu.
  TakmaAdHucresi takma;
  if (boyut > 6) takma.yaz(std::string(metin.substr(6, boyut % 16)));
  const NumaraHucresi numara{123456789};
  const KesifYaniticisi y(numara, 7070, metin.substr(0, boyut % 80), takma, (boyut & 1) != 0);
  if (auto yanit = y.yanit(girdi)) {
    if (*yanit != y.duyuru() || !duyuru_coz(*yanit)) std::abort();
  }
  return 0;
}

// X panosunun özellik yanıtları ve INCR birleştirmesi, seçim sahibi başka bir programın verdiği
// her yanıtla. Girdi yanıt kayıtlarına bölünür: bir bayt (biçim ve INCR seçer), bir bayt
// ("kalan" var mı), bir bayt uzunluk, o kadar veri. İlk kayıt ilk yanıttır; INCR ise gerisi
// parçalardır. Birleşen içerik sınırı aşmamalı ve kabul edilen parçaların birleşimi olmalıdır.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrova/goruntuleyici/pano_ozelligi.hpp"

namespace {

using namespace kestrova;

bool sonraki(std::span<const std::uint8_t>& kalan, PanoOzelligi& o) {
  if (kalan.size() < 3) return false;
  static constexpr int BICIMLER[] = {8, 16, 32, 0};
  o.bicim = BICIMLER[kalan[0] & 3];
  o.incr = (kalan[0] & 4) != 0;
  o.kalan = kalan[1] & 1;
  const std::size_t n = std::min<std::size_t>(kalan[2], kalan.size() - 3);
  o.veri = kalan.subspan(3, n);
  kalan = kalan.subspan(3 + n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  std::span<const std::uint8_t> kalan(veri, boy);
  PanoOzelligi ilk;
  if (!sonraki(kalan, ilk)) return 0;
  const auto icerik = pano_ozelligi_icerigi(ilk);
  if (icerik && !ilk.incr && *icerik != Baytlar(ilk.veri.begin(), ilk.veri.end())) std::abort();
  if (!icerik || !ilk.incr) return 0;
  PanoParcaBirlestirici b;
  Baytlar beklenen;
  PanoOzelligi parca;
  while (b.durum() == PanoParcaBirlestirici::Durum::Suruyor && sonraki(kalan, parca)) {
    const auto p = pano_ozelligi_icerigi(parca);
    if (p && !parca.incr) beklenen.insert(beklenen.end(), p->begin(), p->end());
    b.ekle(p);
  }
  if (b.durum() == PanoParcaBirlestirici::Durum::Bitti) {
    if (b.icerik().size() > PANO_OKUMA_SINIRI || b.icerik() != beklenen) std::abort();
  } else if (b.durum() == PanoParcaBirlestirici::Durum::Bozuldu && !b.icerik().empty()) {
    std::abort();
  }
  return 0;
}

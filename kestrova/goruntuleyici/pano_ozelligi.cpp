/*
 * Turns one property reply into bytes or nothing, then joins such results until an empty piece
 * ends them or a missing or oversized one spoils them.
 */
#include "kestrova/goruntuleyici/pano_ozelligi.hpp"

namespace kestrova {

std::optional<Baytlar> pano_ozelligi_icerigi(const PanoOzelligi& o) {
  if (o.kalan != 0) return std::nullopt;
  if (o.incr) {
    if (o.bicim != 32) return std::nullopt;
    return Baytlar{};
  }
  if (o.bicim != 8 || o.veri.size() > PANO_OKUMA_SINIRI) return std::nullopt;
  return Baytlar(o.veri.begin(), o.veri.end());
}

PanoParcaBirlestirici::Durum PanoParcaBirlestirici::ekle(const std::optional<Baytlar>& parca) {
  if (durum_ != Durum::Suruyor) return durum_;
  // The sum is checked before copying, so icerik_ stays within the limit.
  if (!parca || icerik_.size() + parca->size() > PANO_OKUMA_SINIRI) {
    icerik_.clear();
    return durum_ = Durum::Bozuldu;
  }
  if (parca->empty()) return durum_ = Durum::Bitti;
  icerik_.insert(icerik_.end(), parca->begin(), parca->end());
  return durum_;
}

}  // namespace kestrova

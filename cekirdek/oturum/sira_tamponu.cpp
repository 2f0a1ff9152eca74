/*
 * Packs and parses length-prefixed picture part datagrams and puts parts that arrive out of order
 * or twice back into sequence. siraya_ekle files parts in a map keyed by number; then one of two
 * rules drains it: sira_tamponunu_bosalt, which can jump ahead to a key frame, or
 * sirali_olanlari_al, which reports missing numbers one by one. Both rest on son_, the last number
 * delivered or given up, and bayt_, the sum of the waiting payload sizes, so each removal from the
 * map must also lower bayt_.
 */
#include "cekirdek/oturum/sira_tamponu.hpp"

#include <algorithm>

namespace kestrova {

Baytlar kare_parcasi_yap(const ParcaBasligi& baslik, std::span<const std::uint8_t> yuk) {
  Baytlar kod = ikili_kodla(baslik);
  Baytlar cikti;
  cikti.reserve(2 + kod.size() + yuk.size());
  // High byte first: a 300-byte header is announced as 0x01 0x2C.
  cikti.push_back(static_cast<std::uint8_t>(kod.size() >> 8));
  cikti.push_back(static_cast<std::uint8_t>(kod.size()));
  cikti.insert(cikti.end(), kod.begin(), kod.end());
  cikti.insert(cikti.end(), yuk.begin(), yuk.end());
  return cikti;
}

std::optional<std::pair<ParcaBasligi, std::span<const std::uint8_t>>> kare_parcasi_coz(
    std::span<const std::uint8_t> datagram) {
  if (datagram.size() < 2) return std::nullopt;
  const std::size_t h = (std::size_t{datagram[0]} << 8) | datagram[1];
  if (datagram.size() < 2 + h) return std::nullopt;
  auto baslik = ikili_coz<ParcaBasligi>(datagram.subspan(2, h));
  if (!baslik) return std::nullopt;
  // The payload is a view into the datagram, so the caller must keep those bytes alive. A datagram
  // of exactly 2 + h bytes gives an empty payload.
  return std::make_pair(*baslik, datagram.subspan(2 + h));
}

SiraTamponu SiraTamponu::h264_tamponu() { return SiraTamponu(0, true); }
SiraTamponu SiraTamponu::karo_tamponu() { return SiraTamponu(0x80000000u, false); }

void SiraTamponu::sil(std::map<std::uint32_t, Bekleyen>::iterator it) {
  // The size has to be read before erase, which invalidates the iterator.
  bayt_ -= it->second.veri.size();
  parcalar_.erase(it);
}

void SiraTamponu::siraya_ekle(const ParcaBasligi& baslik, Baytlar yuk, An simdi) {
  // This also turns away latecomers whose number was already given up as lost, so output numbers
  // keep rising.
  if (baslik.sira <= son_) return;
  if (parcalar_.contains(baslik.sira)) return;
  // Counted before the std::move below empties yuk.
  bayt_ += yuk.size();
  parcalar_.emplace(baslik.sira, Bekleyen{baslik, std::move(yuk), simdi});
  sinira_indir();
}

void SiraTamponu::sinira_indir() {
  // Each pass removes one part, and the part just added can be the one to go. An empty map has
  // bayt_ at 0, so the loop ends.
  while (parcalar_.size() > SIRA_TAMPONU_EN_COK_PARCA || bayt_ > SIRA_TAMPONU_EN_COK_BAYT) {
    auto kurban = parcalar_.end();
    for (auto it = parcalar_.begin(); it != parcalar_.end(); ++it) {
      if (!it->second.baslik.anahtar_kare) {
        kurban = it;
        break;
      }
    }
    // Hepsi anahtar kareyse yalnız en yenisi işe yarar: en eskisi atılır.
    if (kurban == parcalar_.end()) kurban = parcalar_.begin();
    sil(kurban);
  }
}

void SiraTamponu::sirayla_al(std::vector<SiraOgesi>& cikti) {
  // With son_ at 4 and parts 5, 6 and 8 waiting, this hands out 5 and 6 and leaves 8 behind the
  // gap.
  for (auto it = parcalar_.find(son_ + 1); it != parcalar_.end(); it = parcalar_.find(son_ + 1)) {
    son_ = it->first;
    bayt_ -= it->second.veri.size();
    cikti.emplace_back().oge.emplace<SiraOgesi::Parca>(SiraOgesi::Parca{it->first, it->second.baslik, std::move(it->second.veri)});
    parcalar_.erase(it);
  }
}

std::optional<SiraTamponu::An> SiraTamponu::kayip_ani(std::chrono::nanoseconds bekleme_siniri) const {
  if (parcalar_.empty() || anahtar_bekleniyor_) return std::nullopt;
  // Kural, geçen süre sınırı aştığında işler: sınırdan bir an sonra.
  return parcalar_.begin()->second.geldi + bekleme_siniri + std::chrono::nanoseconds(1);
}

std::vector<SiraOgesi> SiraTamponu::sira_tamponunu_bosalt(std::chrono::nanoseconds bekleme_siniri, An simdi) {
  std::vector<SiraOgesi> cikti;
  // 1. En yeni bekleyen anahtar kare.
  std::optional<std::uint32_t> anahtar;
  for (auto it = parcalar_.rbegin(); it != parcalar_.rend(); ++it) {
    if (it->second.baslik.anahtar_kare) {
      anahtar = it->first;
      break;
    }
  }
  bool sirayla = false;
  if (anahtar) {
    const std::uint32_t g = *anahtar;
    // Jump when a key frame is awaited, or when the next number is missing and the key frame lies
    // beyond it. With son_ at 4 and 6 and key frame 8 waiting, 6 is dropped, son_ becomes 7 and 8
    // is delivered below. Had 5 been there, 5 and 6 would go out in order instead.
    const bool atla = anahtar_bekleniyor_ || !(g <= son_ + 1 || parcalar_.contains(son_ + 1));
    if (atla) {
      // 3. Anahtar karenin altındakiler çözülmeden atılır.
      while (!parcalar_.empty() && parcalar_.begin()->first < g) sil(parcalar_.begin());
      // g cannot be 0 here, since siraya_ekle only admits numbers above son_.
      son_ = g - 1;
      anahtar_bekleniyor_ = false;
    }
    sirayla = true;
  } else {
    sirayla = !anahtar_bekleniyor_;
  }
  // 4.
  if (sirayla) sirayla_al(cikti);
  // 5. Kayıp denetimi.
  if (!parcalar_.empty() && !anahtar_bekleniyor_ && simdi - parcalar_.begin()->second.geldi > bekleme_siniri) {
    anahtar_bekleniyor_ = true;
    cikti.emplace_back().oge.emplace<SiraOgesi::Kayip>();
  }
  return cikti;
}

std::vector<SiraOgesi> SiraTamponu::sirali_olanlari_al(std::chrono::nanoseconds bekleme_siniri, An simdi) {
  std::vector<SiraOgesi> cikti;
  for (;;) {
    sirayla_al(cikti);
    if (parcalar_.empty()) return cikti;
    const auto& [f, ilk] = *parcalar_.begin();
    if (simdi - ilk.geldi <= bekleme_siniri) return cikti;
    // Boşluktaki her numara kayıp bildirilir; bozuk bir hostun dev bir boşluğu sınırsız bildirim
    // üretmesin diye en çok EN_COK_KAYIP_ISARETI tanesi (en eskileri) bildirilir.
    const std::uint32_t bosluk = f - (son_ + 1);
    const std::uint32_t bildirilecek = std::min(bosluk, EN_COK_KAYIP_ISARETI);
    for (std::uint32_t i = 0; i < bildirilecek; ++i) cikti.emplace_back().oge.emplace<SiraOgesi::Kayip>(SiraOgesi::Kayip{son_ + 1 + i});
    // The whole gap is skipped even when only part of it was reported.
    son_ = f - 1;
  }
}

}  // namespace kestrova

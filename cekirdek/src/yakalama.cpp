/*
 * Produces computed pictures instead of capturing a screen: a colour gradient with a white square
 * that moves from frame to frame. kare_al paces the caller and returns what sonraki_kare draws.
 * kare_no_ sets the square's position and secili_, changed by ekran_sec, the red level, so the
 * picture shows both progress and the chosen display.
 */
#include "cekirdek/yakalama.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

namespace kestrova {

SentetikKaynak::SentetikKaynak(std::uint32_t genislik, std::uint32_t yukseklik,
                               std::uint64_t ekran_sayisi)
    : ekran_sayisi_(ekran_sayisi), genislik_(genislik), yukseklik_(yukseklik) {}

Kare SentetikKaynak::sonraki_kare() {
  const std::uint64_t w = genislik_, h = yukseklik_, n = kare_no_;
  Kare k;
  k.genislik = genislik_;
  k.yukseklik = yukseklik_;
  k.veri.resize(w * h * 4);
  // Displays 0, 1 and 2 get 90, 150 and 210; display 3 wraps from 270 to 14.
  const auto kirmizi = static_cast<std::uint8_t>((90 + 60 * secili_) % 256);
  std::uint8_t* p = k.veri.data();
  // Mavi yalnız sütuna bağlı: bir satırı hazırlayıp her satıra kopyalamak yeterli.
  std::vector<std::uint8_t> satir(w * 4);
  for (std::uint64_t x = 0; x < w; ++x) {
    // Bytes are in blue, green, red, alpha order.
    satir[x * 4 + 0] = static_cast<std::uint8_t>(x * 255 / w);
    satir[x * 4 + 2] = kirmizi;
    satir[x * 4 + 3] = 255;
  }
  for (std::uint64_t y = 0; y < h; ++y) {
    const auto yesil = static_cast<std::uint8_t>(y * 255 / h);
    for (std::uint64_t x = 0; x < w; ++x) satir[x * 4 + 1] = yesil;
    std::copy(satir.begin(), satir.end(), p + y * w * 4);
  }
  // Kenar uzunluğu, küçük boyutlarda (w veya h kenardan büyük değilse) kare görünür alana sığacak
  // şekilde kısılır; konum bölümünde sıfıra bölünmesin diye mod en az 1 alınır.
  std::uint64_t s = std::max<std::uint64_t>(8, std::min(w, h) / 6);
  // At 640 × 480 the side is 80 and sol wraps at 560: frame 79 starts at 553, frame 80 at 0 again.
  const std::uint64_t sol = w > s ? (7 * n) % (w - s) : 0;
  const std::uint64_t ust = h > s ? (3 * n) % (h - s) : 0;
  // Clipping matters when the picture is smaller than the minimum side: with w = 5 and s = 8 the
  // square covers columns 0 to 4.
  const std::uint64_t sag = std::min(w, sol + s), alt = std::min(h, ust + s);
  for (std::uint64_t y = ust; y < alt; ++y) {
    std::fill(p + (y * w + sol) * 4, p + (y * w + sag) * 4, std::uint8_t{255});
  }
  kare_no_ = kare_no_ + 1;
  return k;
}

KareSonucu SentetikKaynak::kare_al(std::chrono::milliseconds bekleme) {
  // Sleeps at most 5 ms, and not at all for a zero or negative wait. A frame follows in each case,
  // so callers never see an empty result.
  const auto uyku = std::min(bekleme, std::chrono::milliseconds(5));
  if (uyku.count() > 0) std::this_thread::sleep_for(uyku);
  return std::optional<Kare>(sonraki_kare());
}

std::vector<EkranBilgisi> SentetikKaynak::ekranlar() const {
  std::vector<EkranBilgisi> liste;
  // A single display is not listed, yet ekran_sec(0) still accepts it.
  if (ekran_sayisi_ < 2) return liste;
  for (std::uint64_t i = 0; i < ekran_sayisi_; ++i) {
    EkranBilgisi e;
    e.ad = fmt::format("Ekran {}", i + 1);
    // Displays stand side by side: at width 1920 they start at 0, 1920 and 3840.
    e.x = static_cast<std::int32_t>(i * genislik_);
    e.y = 0;
    e.genislik = genislik_;
    e.yukseklik = yukseklik_;
    e.birincil = i == 0;
    liste.push_back(std::move(e));
  }
  return liste;
}

Bos SentetikKaynak::ekran_sec(std::uint64_t indeks) {
  // A refused index leaves the earlier selection in place.
  if (indeks >= ekran_sayisi_) return Hata(kEkranYok);
  secili_ = indeks;
  return {};
}

}  // namespace kestrova

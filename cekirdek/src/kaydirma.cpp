/*
 * Finds vertical scrolling between two frames and describes it as rectangles to copy from the old
 * one. kaydirma_bul cuts the picture into strips 64 pixels wide, has serit_kaydirmasi_bul search
 * them in parallel, then joins neighbours that moved alike. Within a strip each row is reduced to
 * a digest; changed rows vote for the offsets at which their digest occurs in the old frame, and
 * the winning offset is searched for its best run of consecutive rows. Rows are matched by digest
 * alone.
 */
#include "cekirdek/kaydirma.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cekirdek/isciler.hpp"
#include "cekirdek/karo_plan.hpp"

namespace kestrova {

namespace {

constexpr std::size_t en_az_degisen_satir = 8;  // 7 ya da daha azı aranmaz
constexpr std::size_t en_cok_esleme = 4;         // daha çok satırda görülen özet oy vermez
// Serves twice: as the lowest vote count for an offset and as the lowest score for a run.
constexpr std::size_t en_az_puan = 8;

}  // namespace

// Needs x0 < x1 and x1 <= genislik, since the first pixel of each row is read unconditionally;
// serit_kaydirmasi_bul checks this beforehand.
std::vector<SatirOzeti> satir_ozetleri(std::span<const uint32_t> p, uint32_t genislik, uint32_t satirlar,
                                       uint32_t x0, uint32_t x1) {
  std::vector<SatirOzeti> sonuc(satirlar);
  const std::size_t n = x1 - x0;
  for (uint32_t y = 0; y < satirlar; ++y) {
    const uint32_t* s = p.data() + std::size_t{y} * genislik + x0;
    const std::span<const uint32_t> parca(s, n);
    sonuc[y].ozet = satir_ozeti(parca);
    // In a strip one pixel wide the range is empty and all_of returns true, so each row counts as
    // flat and no scroll is found there.
    sonuc[y].duz = std::all_of(s + 1, s + n, [ilk = s[0]](uint32_t v) { return v == ilk; });
  }
  return sonuc;
}

std::vector<uint32_t> degisen_satirlar(std::span<const SatirOzeti> eski, std::span<const SatirOzeti> yeni) {
  std::vector<uint32_t> sonuc;
  const std::size_t n = std::min(eski.size(), yeni.size());
  for (std::size_t y = 0; y < n; ++y) {
    // A flat row looks the same wherever it lies, so it says nothing about direction or distance
    // and is left out even when it changed.
    if (eski[y].ozet != yeni[y].ozet && !yeni[y].duz) sonuc.push_back(static_cast<uint32_t>(y));
  }
  return sonuc;
}

std::optional<SeritKaydirmasi> serit_kaydirmasi_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni,
                                                    uint32_t genislik, uint32_t yukseklik, uint32_t x0, uint32_t x1) {
  if (x0 >= x1 || x1 > genislik || yukseklik == 0) return std::nullopt;
  const std::size_t piksel = std::size_t{genislik} * yukseklik;
  if (eski.size() < piksel || yeni.size() < piksel) return std::nullopt;

  const auto eo = satir_ozetleri(eski, genislik, yukseklik, x0, x1);
  const auto yo = satir_ozetleri(yeni, genislik, yukseklik, x0, x1);
  const auto degisen = degisen_satirlar(eo, yo);
  if (degisen.size() < en_az_degisen_satir) return std::nullopt;

  // Eski satırların dizini: (özet, satır) sıralı; düz satırlar girmez.
  std::vector<std::pair<uint64_t, uint32_t>> dizin;
  dizin.reserve(yukseklik);
  for (uint32_t y = 0; y < yukseklik; ++y) {
    if (!eo[y].duz) dizin.emplace_back(eo[y].ozet, y);
  }
  std::sort(dizin.begin(), dizin.end());

  // Oylar: kayma r − y, [−(H−1), H−1] aralığı yukseklik kaydırılarak dizilir.
  const int64_t H = yukseklik;
  // For H = 100, new row 10 found at old row 30 gives d = 20 and index 120. The index stays
  // between 1 and 2H − 1.
  std::vector<uint32_t> oylar(static_cast<std::size_t>(2 * H), 0);
  for (uint32_t y : degisen) {
    // The comparison looks only at the digest, so the 0 in the search key plays no part and all
    // old rows with that digest are returned. It relies on the sort above.
    auto [bas, son] = std::equal_range(dizin.begin(), dizin.end(), std::pair<uint64_t, uint32_t>{yo[y].ozet, 0},
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto adet = static_cast<std::size_t>(son - bas);
    if (adet < 1 || adet > en_cok_esleme) continue;
    for (auto it = bas; it != son; ++it) ++oylar[static_cast<std::size_t>(int64_t{it->second} - y + H)];
  }
  int64_t kazanan = 0;
  uint32_t en_cok = 0;
  for (int64_t i = 0; i < 2 * H; ++i) {
    const int64_t d = i - H;
    // Offset 0 means the content stayed where it was, which is no scroll.
    if (d == 0) continue;
    const uint32_t o = oylar[static_cast<std::size_t>(i)];
    if (o == 0) continue;
    // On equal votes the larger distance wins. For −3 and 3 the distances tie too, and −3 stays
    // because it is visited first.
    if (o > en_cok || (o == en_cok && std::llabs(d) > std::llabs(kazanan))) {
      en_cok = o;
      kazanan = d;
    }
  }
  // With 100 changed rows the winner needs 25 votes; with 20 it needs 8, as the fixed floor
  // exceeds 20 / 4.
  if (kazanan == 0 || en_cok < std::max<std::size_t>(en_az_puan, degisen.size() / 4)) return std::nullopt;

  // Bu kaymayla eşleşen ardışık satır dizileri; en yüksek puanlı (eşitlikte ilk) kazanır.
  const int64_t d = kazanan;
  bool acik = false, bulundu = false;
  uint32_t bas = 0, en_iyi_bas = 0, en_iyi_son = 0;
  std::size_t puan = 0, en_iyi_puan = 0;
  // The extra pass at y == H never matches, so it closes a run that reaches the bottom row. The
  // bounds tests must precede the array accesses.
  for (int64_t y = 0; y <= H; ++y) {
    const bool eslesir = y < H && y + d >= 0 && y + d < H &&
                         eo[static_cast<std::size_t>(y + d)].ozet == yo[static_cast<std::size_t>(y)].ozet;
    if (eslesir) {
      if (!acik) {
        acik = true;
        bas = static_cast<uint32_t>(y);
        puan = 0;
      }
      // Only rows the copy really helps score: those that differ from the old row in the same
      // place and are not flat. Other matching rows lengthen the run without adding to its score.
      if (eo[static_cast<std::size_t>(y)].ozet != eo[static_cast<std::size_t>(y + d)].ozet &&
          !yo[static_cast<std::size_t>(y)].duz) {
        ++puan;
      }
    } else if (acik) {
      acik = false;
      if (puan >= en_az_puan && puan > en_iyi_puan) {
        bulundu = true;
        en_iyi_puan = puan;
        en_iyi_bas = bas;
        // y is already the first row past the run, so the end is exclusive: rows 10 to 29 are
        // stored as 10 and 30.
        en_iyi_son = static_cast<uint32_t>(y);
      }
    }
  }
  if (!bulundu) return std::nullopt;
  return SeritKaydirmasi{d, en_iyi_bas, en_iyi_son};
}

std::vector<Kopya> kaydirma_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni, uint32_t genislik,
                                uint32_t yukseklik, unsigned isci_siniri) {
  std::vector<Kopya> sonuc;
  if (genislik == 0 || yukseklik == 0) return sonuc;
  // Rounded up: a width of 130 gives 3 strips, the last 2 pixels wide.
  const std::size_t serit_sayisi = (genislik + 63) / 64;
  std::vector<std::optional<SeritKaydirmasi>> bulunan(serit_sayisi);
  const unsigned isci = std::max(1u, std::min({isci_siniri, mantiksal_islemci_sayisi(), 4u}));
  // Both divisions round up: 30 strips for 4 workers make blocks of 8, the last holding 6. Each
  // block writes only its own elements of the presized bulunan, so no lock is needed.
  const std::size_t parca = std::max<std::size_t>(1, (serit_sayisi + isci - 1) / isci);
  const std::size_t parca_sayisi = (serit_sayisi + parca - 1) / parca;
  paralel_calistir(isci, parca_sayisi, [&](std::size_t p) {
    const std::size_t son = std::min(serit_sayisi, (p + 1) * parca);
    for (std::size_t s = p * parca; s < son; ++s) {
      const uint32_t x0 = static_cast<uint32_t>(s * 64);
      const uint32_t x1 = std::min(genislik, x0 + 64);
      bulunan[s] = serit_kaydirmasi_bul(eski, yeni, genislik, yukseklik, x0, x1);
    }
  });

  for (std::size_t s = 0; s < serit_sayisi; ++s) {
    if (!bulunan[s]) continue;
    const SeritKaydirmasi& k = *bulunan[s];
    const uint32_t x0 = static_cast<uint32_t>(s * 64);
    const uint32_t x1 = std::min(genislik, x0 + 64);
    Kopya yeni_kopya{};
    yeni_kopya.kaynak_x = x0;
    // A positive kayma means the content moved up: target row 10 with kayma 20 is read from row
    // 30. The matching test has kept the source inside the picture.
    yeni_kopya.kaynak_y = static_cast<uint32_t>(int64_t{k.ilk_satir} + k.kayma);
    yeni_kopya.genislik = x1 - x0;
    yeni_kopya.yukseklik = k.son_satir - k.ilk_satir;
    yeni_kopya.hedef_x = x0;
    yeni_kopya.hedef_y = k.ilk_satir;
    if (!sonuc.empty()) {
      Kopya& onceki = sonuc.back();
      // Joined only if the strips touch and share source row, target row and height. A strip
      // without a result leaves a gap in x, which ends the join.
      if (onceki.kaynak_x + onceki.genislik == x0 && onceki.kaynak_y == yeni_kopya.kaynak_y &&
          onceki.yukseklik == yeni_kopya.yukseklik && onceki.hedef_y == yeni_kopya.hedef_y) {
        onceki.genislik += yeni_kopya.genislik;
        continue;
      }
    }
    sonuc.push_back(yeni_kopya);
  }
  return sonuc;
}

}  // namespace kestrova

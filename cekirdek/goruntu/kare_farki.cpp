/*
 * Tracks which cells of a picture changed and carries those changes as packed pixels plus copy
 * rectangles. HucreIzi collects changed cells, and kopyayla_tasi extends the marks to where a copy
 * moves them. hucreleri_cikar packs the pixels of the listed cells, farki_uygula replays copies
 * and then cells onto another picture, and farklari_birlestir folds a newer cell set into an older
 * one. All of them share the cell numbering of hucre_alani, row by row from the top left, and a
 * pixel layout in which cells follow one another in list order without padding.
 */
#include "cekirdek/goruntu/kare_farki.hpp"

#include <algorithm>
#include <cstring>

namespace kestrova {

// Cells at the right and bottom edges are clipped to the picture. With a cell side of 64, a 100 ×
// 70 picture has 2 columns, and cell 3 is x 64, y 64, 36 wide and 6 high. The width must not be 0
// and the index must be within the picture, otherwise the division or the subtractions break down.
HucreAlani hucre_alani(std::uint32_t w, std::uint32_t h, std::uint32_t hucre) {
  const std::uint32_t sutunlar = (w + hucre_kenari - 1) / hucre_kenari;
  const std::uint32_t x = (hucre % sutunlar) * hucre_kenari, y = (hucre / sutunlar) * hucre_kenari;
  return {x, y, std::min(hucre_kenari, w - x), std::min(hucre_kenari, h - y)};
}

namespace {

std::uint64_t hucre_adedi(std::uint32_t w, std::uint32_t h) {
  return std::uint64_t{(w + hucre_kenari - 1) / hucre_kenari} * ((h + hucre_kenari - 1) / hucre_kenari);
}

}  // namespace

// A new size marks the whole picture as changed, since old cell numbers mean nothing in the new
// grid. Calling it with the same size just clears the marks.
void HucreIzi::boyutla(std::uint32_t w, std::uint32_t h) {
  const bool degisti = w != w_ || h != h_;
  w_ = w;
  h_ = h;
  isaret_.assign(hucre_adedi(w, h), 0);
  liste_.clear();
  tam_ = degisti;
}

// Returns true only when the cell is newly marked. The flag array keeps duplicates out of the
// list, and nothing is added while the whole picture is marked.
bool HucreIzi::hucre_ekle(std::uint32_t i) {
  if (tam_ || i >= isaret_.size() || isaret_[i]) return false;
  isaret_[i] = 1;
  liste_.push_back(i);
  return true;
}

void HucreIzi::alan_ekle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  if (tam_ || w == 0 || h == 0 || x >= w_ || y >= h_) return;
  // The sum is 64-bit so a huge width is clipped instead of wrapping. Subtracting 1 gives the last
  // pixel inside: with a side of 64, x = 0 and w = 64 end at 63 and touch only column 0.
  const std::uint32_t x1 = std::min<std::uint64_t>(w_, std::uint64_t{x} + w) - 1;
  const std::uint32_t y1 = std::min<std::uint64_t>(h_, std::uint64_t{y} + h) - 1;
  const std::uint32_t s = sutun_sayisi();
  for (std::uint32_t r = y / hucre_kenari; r <= y1 / hucre_kenari; ++r)
    for (std::uint32_t c = x / hucre_kenari; c <= x1 / hucre_kenari; ++c) hucre_ekle(r * s + c);
}

// A copy spreads the content of changed cells, so the places they land on are marked too; the
// source marks stay.
void kopyayla_tasi(HucreIzi& iz, const Kopya& k) {
  if (iz.tam() || iz.bos() || k.genislik == 0 || k.yukseklik == 0) return;
  const std::uint64_t kx1 = std::uint64_t{k.kaynak_x} + k.genislik, ky1 = std::uint64_t{k.kaynak_y} + k.yukseklik;
  const std::uint32_t sutun = iz.sutun_sayisi();
  // hucreler() returns a separate vector, so cells marked during the loop are not carried a second
  // time by the same copy.
  for (const std::uint32_t h : iz.hucreler()) {  // kopyası: ekleme listeyi büyütür
    const std::uint64_t x0 = std::uint64_t{h % sutun} * hucre_kenari, y0 = std::uint64_t{h / sutun} * hucre_kenari;
    // Intersects the cell with the copy's source and the picture, leaving only the changed part
    // that really moves.
    const std::uint64_t ax = std::max<std::uint64_t>(x0, k.kaynak_x), ay = std::max<std::uint64_t>(y0, k.kaynak_y);
    const std::uint64_t bx = std::min<std::uint64_t>({x0 + hucre_kenari, iz.genislik(), kx1});
    const std::uint64_t by = std::min<std::uint64_t>({y0 + hucre_kenari, iz.yukseklik(), ky1});
    if (ax >= bx || ay >= by) continue;
    // ax is at least kaynak_x, so the subtraction cannot go below zero. A 64-wide copy from x 0 to
    // x 10 puts cell 0 on pixels 10 to 73, which marks columns 0 and 1 when the side is 64.
    iz.alan_ekle(static_cast<std::uint32_t>(ax - k.kaynak_x + k.hedef_x), static_cast<std::uint32_t>(ay - k.kaynak_y + k.hedef_y),
                 static_cast<std::uint32_t>(bx - ax), static_cast<std::uint32_t>(by - ay));
  }
}

void HucreIzi::temizle() {
  // Resets only the flags named in the list, so the cost follows the number of marked cells, not
  // the picture size. It depends on list and flags being changed together.
  for (std::uint32_t i : liste_) isaret_[i] = 0;
  liste_.clear();
  tam_ = false;
}

// Marks are stored in the order they arrive; the ascending order produced here is what
// dikdortgenler and farklari_birlestir depend on.
std::vector<std::uint32_t> HucreIzi::hucreler() const {
  std::vector<std::uint32_t> v = liste_;
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<HucreIzi::Dikdortgen> HucreIzi::dikdortgenler() const {
  if (tam_) return {{0, 0, w_, h_}};
  std::vector<Dikdortgen> v;
  const std::uint32_t s = sutun_sayisi();
  // In ascending order a cell's left neighbour comes right before it, so comparing with the last
  // rectangle is enough. Runs are joined along a row, not across rows.
  for (std::uint32_t i : hucreler()) {
    const HucreAlani a = hucre_alani(w_, h_, i);
    // Aynı satırda hemen soldaki hücrenin dikdörtgenini uzatır.
    if (!v.empty() && v.back().y == a.y && v.back().x + v.back().w == a.x && i % s != 0) {
      v.back().w += a.w;
    } else {
      v.push_back({a.x, a.y, a.w, a.h});
    }
  }
  return v;
}

std::uint32_t hucre_piksel_sayisi(std::uint32_t w, std::uint32_t h, std::uint32_t hucre) {
  const HucreAlani a = hucre_alani(w, h, hucre);
  return a.w * a.h;
}

void hucreleri_cikar(std::span<const std::uint32_t> resim, std::uint32_t w, std::uint32_t h,
                     std::span<const std::uint32_t> hucreler, std::vector<std::uint32_t>& cikti) {
  std::size_t toplam = 0;
  for (std::uint32_t i : hucreler) toplam += hucre_piksel_sayisi(w, h, i);
  // Sized in full before the write pointer is taken, so the vector does not reallocate during the
  // copying. Cell indices and picture size are not checked here; the caller must pass valid ones.
  cikti.resize(toplam);
  std::uint32_t* p = cikti.data();
  for (std::uint32_t i : hucreler) {
    const HucreAlani a = hucre_alani(w, h, i);
    for (std::uint32_t y = 0; y < a.h; ++y, p += a.w)
      std::memcpy(p, resim.data() + std::size_t{a.y + y} * w + a.x, std::size_t{a.w} * 4);
  }
}

namespace {

bool hucreler_uyar(std::size_t resim_boyu, std::uint32_t w, std::uint32_t h, std::span<const std::uint32_t> hucreler,
                   std::size_t piksel_sayisi) {
  const std::uint64_t adet = hucre_adedi(w, h);
  std::size_t toplam = 0;
  for (std::uint32_t i : hucreler) {
    // Has to precede the size computation, which is only meaningful for cells inside the picture.
    // A zero width gives a count of 0, so every index is refused before hucre_alani could divide
    // by zero.
    if (i >= adet) return false;
    toplam += hucre_piksel_sayisi(w, h, i);
  }
  return toplam == piksel_sayisi && resim_boyu >= std::size_t{w} * h;
}

}  // namespace

bool hucreleri_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h,
                      std::span<const std::uint32_t> hucreler, std::span<const std::uint32_t> pikseller) {
  // Checked before the first write, so a false result leaves the picture untouched.
  if (!hucreler_uyar(resim.size(), w, h, hucreler, pikseller.size())) return false;
  const std::uint32_t* p = pikseller.data();
  for (std::uint32_t i : hucreler) {
    const HucreAlani a = hucre_alani(w, h, i);
    for (std::uint32_t y = 0; y < a.h; ++y, p += a.w)
      std::memcpy(resim.data() + std::size_t{a.y + y} * w + a.x, p, std::size_t{a.w} * 4);
  }
  return true;
}

bool kopyalari_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h,
                      std::span<const Kopya> kopyalar) {
  if (resim.size() < std::size_t{w} * h) return false;
  // All rectangles are validated before any pixel moves, so one bad copy leaves the picture as it
  // was. The 64-bit sums keep large coordinates from wrapping into range.
  for (const Kopya& k : kopyalar) {
    if (std::uint64_t{k.kaynak_x} + k.genislik > w || std::uint64_t{k.kaynak_y} + k.yukseklik > h ||
        std::uint64_t{k.hedef_x} + k.genislik > w || std::uint64_t{k.hedef_y} + k.yukseklik > h)
      return false;
  }
  // Copies run in list order, and a later one sees the pixels written by earlier ones.
  for (const Kopya& k : kopyalar) {
    if (k.genislik == 0 || k.yukseklik == 0) continue;
    std::uint32_t* p = resim.data();
    const std::size_t bayt = std::size_t{k.genislik} * sizeof(std::uint32_t);
    auto satir_tasi = [&](std::uint32_t i) {
      std::memmove(p + std::size_t{k.hedef_y + i} * w + k.hedef_x, p + std::size_t{k.kaynak_y + i} * w + k.kaynak_x, bayt);
    };
    // Source and target may overlap. Moving down by one row with height 3 copies rows 2, 1, 0;
    // starting at the top would overwrite row 1 before it was read. Overlap within a row is
    // handled by memmove.
    if (k.kaynak_y < k.hedef_y) {
      for (std::uint32_t i = k.yukseklik; i-- > 0;) satir_tasi(i);
    } else {
      for (std::uint32_t i = 0; i < k.yukseklik; ++i) satir_tasi(i);
    }
  }
  return true;
}

bool farki_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h, std::span<const Kopya> kopyalar,
                  std::span<const std::uint32_t> hucreler, std::span<const std::uint32_t> pikseller) {
  // Checking the cells first keeps the update all or nothing: otherwise the copies could already
  // have changed the picture when a bad cell list is found. Cells go last because their pixels
  // replace whatever the copies left there.
  if (!hucreler_uyar(resim.size(), w, h, hucreler, pikseller.size())) return false;
  return kopyalari_uygula(resim, w, h, kopyalar) && hucreleri_uygula(resim, w, h, hucreler, pikseller);
}

// Merges two ascending cell lists, with the newer pixels winning: old 2, 5 and new 5, 7 give 2, 5,
// 7, where 5 comes from the new set. Both lists must be sorted and match their pixel buffers,
// since pi and pj advance by cell sizes alone.
void farklari_birlestir(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t>& hucreler,
                        std::vector<std::uint32_t>& pikseller, std::span<const std::uint32_t> yeni_hucreler,
                        std::span<const std::uint32_t> yeni_pikseller) {
  std::vector<std::uint32_t> h2, p2;
  h2.reserve(hucreler.size() + yeni_hucreler.size());
  p2.reserve(pikseller.size() + yeni_pikseller.size());
  std::size_t i = 0, j = 0, pi = 0, pj = 0;
  auto ekle = [&](std::uint32_t hucre, const std::uint32_t* kaynak, std::size_t n) {
    h2.push_back(hucre);
    p2.insert(p2.end(), kaynak, kaynak + n);
  };
  while (i < hucreler.size() || j < yeni_hucreler.size()) {
    // On equal indices this is false, so the new cell is taken.
    const bool eskiden = j >= yeni_hucreler.size() || (i < hucreler.size() && hucreler[i] < yeni_hucreler[j]);
    if (eskiden) {
      const std::size_t n = hucre_piksel_sayisi(w, h, hucreler[i]);
      ekle(hucreler[i], pikseller.data() + pi, n);
      pi += n;
      ++i;
      continue;
    }
    const std::size_t n = hucre_piksel_sayisi(w, h, yeni_hucreler[j]);
    ekle(yeni_hucreler[j], yeni_pikseller.data() + pj, n);
    pj += n;
    if (i < hucreler.size() && hucreler[i] == yeni_hucreler[j]) {
      // The replaced cell's old pixels must still be skipped, or each later old cell would read
      // from the wrong offset.
      pi += hucre_piksel_sayisi(w, h, hucreler[i]);
      ++i;
    }
    ++j;
  }
  hucreler = std::move(h2);
  pikseller = std::move(p2);
}

}  // namespace kestrova

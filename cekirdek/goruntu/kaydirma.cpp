/*
 * Turns images into short digests and finds vertical scrolls by comparing digests rather than
 * pixels. A row is cut into strips 64 pixels wide, and a strip's row piece becomes a SatirOzeti: a
 * digest and a flat flag, stored strip by strip at s * height + y. For one strip,
 * ozetlerden_kaydirma lets changed rows vote on a shift and then looks for the best run of rows
 * that fits it; ozetlerden_kopyalar does this on workers and joins equal neighbours into Kopya
 * rectangles. One kaydirma_bul digests both images afresh, while the other takes two SeritOzetleri
 * and redigests just the tiles not marked valid. The second form relies on changes being reported
 * to those objects before the call, and on boyutla having set up their tables before tiles are
 * touched.
 */
#include "cekirdek/goruntu/kaydirma.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cekirdek/goruntu/karo_plan.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

namespace {

constexpr std::size_t en_az_degisen_satir = 8;  // 7 ya da daha azı aranmaz
// Also the size of the row list in a table slot, so a digest that may vote has all its old rows
// stored.
constexpr std::size_t en_cok_esleme = 4;         // daha çok satırda görülen özet oy vermez
// Applied twice: as the floor for the winning shift's votes and as the lowest score a run of rows
// may have.
constexpr std::size_t en_az_puan = 8;
constexpr uint64_t kayipli_isareti = 0xA5C3D2E1F0B49687ull;  // kayıplı karo satırlarının özeti yerine

// Satırın bütün pikselleri aynı mı. Fark bitleri birikir (derleyici vektörler; erken çıkış yok).
inline bool duz_satir(const uint32_t* r, std::size_t n) {
  // A piece of one pixel skips the loop and counts as flat; r[0] is not read when n is 0.
  uint32_t fark = 0;
  for (std::size_t i = 1; i < n; ++i) fark |= r[i] ^ r[0];
  return fark == 0;
}

// Satır parçasının önbellek satırlarını önceden ister (okuma; en çok 64 piksel).
inline void satiri_getir(const uint32_t* r, std::size_t n) {
  // Stepping 64 bytes from b can miss the end when the piece does not start on a cache line
  // boundary: 256 bytes may touch five lines while the loop asks for four. The extra request for
  // the last byte covers the fifth.
  const char* b = reinterpret_cast<const char*>(r);
  const char* e = b + n * sizeof(uint32_t);
  for (const char* q = b; q < e; q += 64) __builtin_prefetch(q);
  __builtin_prefetch(e - 1);
}

}  // namespace

std::vector<SatirOzeti> satir_ozetleri(std::span<const uint32_t> p, uint32_t genislik, uint32_t satirlar,
                                       uint32_t x0, uint32_t x1) {
  std::vector<SatirOzeti> sonuc(satirlar);
  // Needs x0 <= x1 <= genislik and at least genislik * satirlar pixels in p; nothing is checked
  // here. serit_kaydirmasi_bul checks before it calls.
  const std::size_t n = x1 - x0;
  auto satir = [&](uint32_t y) { return p.data() + std::size_t{y} * genislik + x0; };
  uint32_t y = 0;
  for (; y + 4 <= satirlar; y += 4) {
    uint64_t o[4];
    dort_satir_ozeti(satir(y), satir(y + 1), satir(y + 2), satir(y + 3), n, o);
    for (int i = 0; i < 4; ++i) sonuc[y + i].ozet = o[i];
  }
  // The up to three rows left after the groups of four go one by one. With 1082 rows, the loop
  // above stops at 1080 and rows 1080 and 1081 are done here.
  for (; y < satirlar; ++y) sonuc[y].ozet = satir_ozeti(std::span(satir(y), n));
  for (y = 0; y < satirlar; ++y) sonuc[y].duz = duz_satir(satir(y), n);
  return sonuc;
}

std::vector<uint32_t> degisen_satirlar(std::span<const SatirOzeti> eski, std::span<const SatirOzeti> yeni) {
  std::vector<uint32_t> sonuc;
  // If the lists differ in length, the rows beyond the shorter one are ignored.
  const std::size_t n = std::min(eski.size(), yeni.size());
  for (std::size_t y = 0; y < n; ++y) {
    // A flat new row is left out even if it changed: blank rows look alike in many places and
    // would vote for shifts that mean nothing.
    if (eski[y].ozet != yeni[y].ozet && !yeni[y].duz) sonuc.push_back(static_cast<uint32_t>(y));
  }
  return sonuc;
}

namespace {

// Bir şeridin eski ve yeni satır özetlerinden kayması.
std::optional<SeritKaydirmasi> ozetlerden_kaydirma(std::span<const SatirOzeti> eo, std::span<const SatirOzeti> yo) {
  const uint32_t yukseklik = static_cast<uint32_t>(std::min(eo.size(), yo.size()));
  const auto degisen = degisen_satirlar(eo, yo);
  if (degisen.size() < en_az_degisen_satir) return std::nullopt;

  // Eski satırların dizini: özet -> satır sayısı ve ilk dört satır (artan); düz satırlar girmez.
  // Açık adresli tablo, doğrusal yoklama; en az iki kat boş yer. Tablo iş parçacığı başına
  // kalıcıdır ve her aramada silinmez: damgası bu aramanınki olmayan yuva boştur.
  struct Yuva {
    uint64_t ozet;
    uint32_t adet;
    // Equals the current search's stamp when the slot is in use; any other value makes the slot
    // read as empty.
    uint32_t damga;
    uint32_t satirlar[en_cok_esleme];
  };
  // Stays a power of two so that a mask can replace the modulo. For 1080 rows the target is 2160,
  // so the size grows to 4096 and at least half the slots stay empty.
  std::size_t yuva_sayisi = 16;
  while (yuva_sayisi < 2 * std::size_t{yukseklik}) yuva_sayisi *= 2;
  thread_local std::vector<Yuva> tablo;
  thread_local uint32_t damga = 0;
  // The stamp advances only when the size is unchanged, since a new size refills the table anyway.
  // When the counter wraps to 0 the table is cleared too: fresh slots carry stamp 0 and would look
  // occupied, and very old stamps could match again.
  if (tablo.size() != yuva_sayisi || ++damga == 0) {
    tablo.assign(yuva_sayisi, Yuva{0, 0, 0, {}});
    damga = 1;
  }
  const std::size_t maske = yuva_sayisi - 1;
  auto yuva_bul = [&](uint64_t ozet) -> Yuva& {
    // The multiplication mixes the digest and the shift takes its upper bits as the start
    // position. Probing ends at the matching digest or at an empty slot, and an empty one is
    // always met because at most half are filled.
    std::size_t i = static_cast<std::size_t>((ozet * 0x9E3779B97F4A7C15ull) >> 40) & maske;
    while (tablo[i].damga == damga && tablo[i].ozet != ozet) i = (i + 1) & maske;
    return tablo[i];
  };
  for (uint32_t y = 0; y < yukseklik; ++y) {
    if (eo[y].duz) continue;
    Yuva& v = yuva_bul(eo[y].ozet);
    if (v.damga != damga) v = Yuva{eo[y].ozet, 0, damga, {}};
    // The count keeps rising past four although no more rows are stored. A count of five or more
    // is how the voting below knows that the digest is too common.
    if (v.adet < en_cok_esleme) v.satirlar[v.adet] = y;
    ++v.adet;
  }

  // Oylar: kayma r − y, [−(H−1), H−1] aralığı yukseklik kaydırılarak dizilir.
  const int64_t H = yukseklik;
  // Shift d is counted at index d + H. Shifts run from -(H-1) to H-1, so indices 1 to 2H-1 are
  // used and index 0 stays zero.
  std::vector<uint32_t> oylar(static_cast<std::size_t>(2 * H), 0);
  for (uint32_t y : degisen) {
    const Yuva& v = yuva_bul(yo[y].ozet);
    if (v.damga != damga || v.adet < 1 || v.adet > en_cok_esleme) continue;
    // One vote per old row with the same digest. With H = 1080, new row 100 found at old row 130
    // adds to index 1110, which is shift 30. The old rows differ from each other, so a new row
    // votes at most once for a given shift.
    for (uint32_t j = 0; j < v.adet; ++j) ++oylar[static_cast<std::size_t>(int64_t{v.satirlar[j]} - y + H)];
  }
  int64_t kazanan = 0;
  uint32_t en_cok = 0;
  for (int64_t i = 0; i < 2 * H; ++i) {
    const int64_t d = i - H;
    // Shift 0 means content that stayed in place, which needs no copy.
    if (d == 0) continue;
    const uint32_t o = oylar[static_cast<std::size_t>(i)];
    if (o == 0) continue;
    // On equal votes the longer shift wins. If the lengths are equal too, the negative one stays,
    // because it is met first.
    if (o > en_cok || (o == en_cok && std::llabs(d) > std::llabs(kazanan))) {
      en_cok = o;
      kazanan = d;
    }
  }
  // The winner needs at least 8 votes and at least a quarter of the changed rows: 400 changed rows
  // ask for 100 votes, 20 ask for 8. kazanan is still 0 when nobody voted.
  if (kazanan == 0 || en_cok < std::max<std::size_t>(en_az_puan, degisen.size() / 4)) return std::nullopt;

  // Bu kaymayla eşleşen ardışık satır dizileri; en yüksek puanlı (eşitlikte ilk) kazanır.
  const int64_t d = kazanan;
  bool acik = false, bulundu = false;
  uint32_t bas = 0, en_iyi_bas = 0, en_iyi_son = 0;
  std::size_t puan = 0, en_iyi_puan = 0;
  // Runs one step past the last row. At y == H nothing matches, so a run reaching the bottom edge
  // is closed and judged like the others.
  for (int64_t y = 0; y <= H; ++y) {
    // Flat and unchanged rows may match as well, so blank lines inside scrolled text do not split
    // the run. The bounds tests come first and keep both indices inside the lists.
    const bool eslesir = y < H && y + d >= 0 && y + d < H &&
                         eo[static_cast<std::size_t>(y + d)].ozet == yo[static_cast<std::size_t>(y)].ozet;
    if (eslesir) {
      if (!acik) {
        acik = true;
        bas = static_cast<uint32_t>(y);
        puan = 0;
      }
      // A row scores only if the copy would change it, that is, if the old image showed something
      // else at y, and if it is not flat. A long run of blank or repeated rows therefore extends
      // the rectangle without making it worth sending.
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
        en_iyi_son = static_cast<uint32_t>(y);
      }
    }
  }
  if (!bulundu) return std::nullopt;
  // The range is half open in new rows. Shift 30 with rows 100 to 400 means that old rows 130 to
  // 429 now appear at 100 to 399.
  return SeritKaydirmasi{d, en_iyi_bas, en_iyi_son};
}

// Bütün şeritlerin satır özetleri, satır satır (bellek sırasıyla) hesaplanır: `cikti[s * H + y]`.
// Satırlar işçilere bantlar halinde dağılır.
void serit_ozetleri(std::span<const uint32_t> p, uint32_t genislik, uint32_t yukseklik, unsigned isci,
                    std::span<const uint8_t> aranacak, std::vector<SatirOzeti>& cikti) {
  const std::size_t serit_sayisi = (genislik + 63) / 64;
  const std::size_t tam = genislik / 64;  // 64 piksellik şeritler
  // The buffer is reused and not cleared, so strips that are not selected may hold digests of an
  // earlier image. ozetlerden_kopyalar skips those same strips.
  cikti.resize(serit_sayisi * yukseklik);
  // The band height is a multiple of four, so rows are handled one by one only at the bottom of
  // the image. 1080 rows and 4 workers give bands of 272 rows and 4 parts.
  const std::size_t bant = std::max<std::size_t>(4, (yukseklik + 4 * isci - 1) / (4 * isci) * 4);
  const std::size_t parca_sayisi = (yukseklik + bant - 1) / bant;
  if (!aranacak.empty()) {
    // Seçili şeritler: yine satır bantlarıyla; her satır dörtlüsünde seçili şeritler soldan sağa
    // (bellekte sütun boyunca değil satır boyunca yürünür), düzlük aynı geçişte.
    std::vector<std::size_t> secili;
    for (std::size_t s = 0; s < serit_sayisi; ++s)
      if (aranacak[s]) secili.push_back(s);
    if (secili.empty()) return;
    paralel_calistir(isci, parca_sayisi, [&](std::size_t parca) {
      const std::size_t son = std::min<std::size_t>(yukseklik, (parca + 1) * bant);
      auto satir = [&](std::size_t y) { return p.data() + y * genislik; };
      for (std::size_t y = parca * bant; y < son;) {
        const std::size_t adet = y + 4 <= son ? 4 : 1;
        for (const std::size_t s : secili) {
          const std::size_t x0 = s * 64, x1 = std::min<std::size_t>(genislik, x0 + 64);
          // Bands do not share rows, so workers write to separate elements and need no lock.
          SatirOzeti* c = &cikti[s * yukseklik + y];
          if (adet == 4) {
            uint64_t o[4];
            dort_satir_ozeti(satir(y) + x0, satir(y + 1) + x0, satir(y + 2) + x0, satir(y + 3) + x0, x1 - x0, o);
            for (std::size_t i = 0; i < 4; ++i) c[i].ozet = o[i];
          } else {
            c[0].ozet = satir_ozeti(std::span(satir(y) + x0, x1 - x0));
          }
          for (std::size_t i = 0; i < adet; ++i) c[i].duz = duz_satir(satir(y + i) + x0, x1 - x0);
        }
        y += adet;
      }
    });
    return;
  }
  paralel_calistir(isci, parca_sayisi, [&](std::size_t parca) {
    const std::size_t son = std::min<std::size_t>(yukseklik, (parca + 1) * bant);
    for (std::size_t y = parca * bant; y < son; ++y) {
      const uint32_t* satir = p.data() + y * genislik;
      std::size_t s = 0;
      // Here the four inputs are neighbouring strips of one row, not four rows of one strip, so
      // memory is read straight through.
      for (; s + 4 <= tam; s += 4) {
        uint64_t o[4];
        const uint32_t* b = satir + s * 64;
        dort_satir_ozeti(b, b + 64, b + 128, b + 192, 64, o);
        for (std::size_t i = 0; i < 4; ++i) cikti[(s + i) * yukseklik + y].ozet = o[i];
      }
      // Takes the whole strips left over from the groups of four and the narrow one at the right
      // edge. A width of 1366 gives 21 whole strips and one of 22 pixels: strips 0 to 19 go in
      // groups, 20 and 21 here.
      for (; s < serit_sayisi; ++s) {
        const std::size_t x0 = s * 64, x1 = std::min<std::size_t>(genislik, x0 + 64);
        cikti[s * yukseklik + y].ozet = satir_ozeti(std::span(satir + x0, x1 - x0));
      }
      for (s = 0; s < serit_sayisi; ++s) {
        const std::size_t x0 = s * 64, x1 = std::min<std::size_t>(genislik, x0 + 64);
        cikti[s * yukseklik + y].duz = duz_satir(satir + x0, x1 - x0);
      }
    }
  });
}

}  // namespace

std::optional<SeritKaydirmasi> serit_kaydirmasi_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni,
                                                    uint32_t genislik, uint32_t yukseklik, uint32_t x0, uint32_t x1) {
  if (x0 >= x1 || x1 > genislik || yukseklik == 0) return std::nullopt;
  const std::size_t piksel = std::size_t{genislik} * yukseklik;
  if (eski.size() < piksel || yeni.size() < piksel) return std::nullopt;
  return ozetlerden_kaydirma(satir_ozetleri(eski, genislik, yukseklik, x0, x1),
                             satir_ozetleri(yeni, genislik, yukseklik, x0, x1));
}

namespace {

// Şeritlerin eski ve yeni özetlerinden (şerit × yukseklik + satır) kopyalar.
std::vector<Kopya> ozetlerden_kopyalar(std::span<const SatirOzeti> eo, std::span<const SatirOzeti> yo,
                                       uint32_t genislik, uint32_t yukseklik, unsigned isci,
                                       std::span<const uint8_t> aranacak) {
  std::vector<Kopya> sonuc;
  const std::size_t serit_sayisi = (genislik + 63) / 64;
  // One place per strip, so workers fill it in any order without locking. Joining waits until all
  // are done, because it depends on going from left to right.
  std::vector<std::optional<SeritKaydirmasi>> bulunan(serit_sayisi);
  // 30 strips and 4 workers give parts of 8 strips, 4 parts in all, the last with 6.
  const std::size_t parca = std::max<std::size_t>(1, (serit_sayisi + isci - 1) / isci);
  const std::size_t parca_sayisi = (serit_sayisi + parca - 1) / parca;
  paralel_calistir(isci, parca_sayisi, [&](std::size_t p) {
    const std::size_t son = std::min(serit_sayisi, (p + 1) * parca);
    for (std::size_t s = p * parca; s < son; ++s) {
      if (!aranacak.empty() && !aranacak[s]) continue;
      bulunan[s] = ozetlerden_kaydirma(eo.subspan(s * yukseklik, yukseklik), yo.subspan(s * yukseklik, yukseklik));
    }
  });

  for (std::size_t s = 0; s < serit_sayisi; ++s) {
    if (!bulunan[s]) continue;
    const SeritKaydirmasi& k = *bulunan[s];
    const uint32_t x0 = static_cast<uint32_t>(s * 64);
    const uint32_t x1 = std::min(genislik, x0 + 64);
    Kopya yeni_kopya{};
    yeni_kopya.kaynak_x = x0;
    // Cannot go below zero: a row matches only when y + shift lies inside the image.
    yeni_kopya.kaynak_y = static_cast<uint32_t>(int64_t{k.ilk_satir} + k.kayma);
    yeni_kopya.genislik = x1 - x0;
    yeni_kopya.yukseklik = k.son_satir - k.ilk_satir;
    yeni_kopya.hedef_x = x0;
    yeni_kopya.hedef_y = k.ilk_satir;
    if (!sonuc.empty()) {
      Kopya& onceki = sonuc.back();
      // Strips join only if they touch and their source row, target row and height are all equal.
      // A run that is one row longer in the next strip starts a new rectangle.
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

}  // namespace

std::vector<Kopya> kaydirma_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni, uint32_t genislik,
                                uint32_t yukseklik, unsigned isci_siniri, std::span<const uint8_t> aranacak) {
  if (genislik == 0 || yukseklik == 0) return {};
  const std::size_t serit_sayisi = (genislik + 63) / 64;
  // Kept between 1 and 4. The lower bound matters even for a limit of 0, because the band and part
  // sizes are divided by this number.
  const unsigned isci = std::max(1u, std::min({isci_siniri, mantiksal_islemci_sayisi(), 4u}));
  const std::size_t piksel = std::size_t{genislik} * yukseklik;
  if (eski.size() < piksel || yeni.size() < piksel) return {};
  // A flag list shorter than the strip count gives no copies, since it would be read past its end.
  if (!aranacak.empty() && aranacak.size() < serit_sayisi) return {};
  // Bütün şeritler seçiliyse satır satır (bellek sırasıyla) yürüyen hızlı yol kullanılır.
  if (std::all_of(aranacak.begin(), aranacak.begin() + static_cast<std::ptrdiff_t>(std::min(aranacak.size(), serit_sayisi)),
                  [](uint8_t b) { return b != 0; }))
    aranacak = {};
  // Özet tabloları (1080p'de yarım MB'lık iki tablo) her karede yeniden ayrılıp sayfalanmaz. İşçiler
  // onlara bu iş parçacığının başvurularıyla erişir (thread_local adı işçide başka bir nesnedir).
  thread_local std::vector<SatirOzeti> eski_ozetler, yeni_ozetler;
  std::vector<SatirOzeti>& eo = eski_ozetler;
  std::vector<SatirOzeti>& yo = yeni_ozetler;
  serit_ozetleri(eski, genislik, yukseklik, isci, aranacak, eo);
  serit_ozetleri(yeni, genislik, yukseklik, isci, aranacak, yo);
  return ozetlerden_kopyalar(eo, yo, genislik, yukseklik, isci, aranacak);
}

void SeritOzetleri::karo_satirlari(std::span<const uint32_t> p, std::size_t karo) {
  const std::size_t seritler = (std::size_t{genislik_} + 63) / 64;
  // Tiles are numbered row by row. At a width of 1920 there are 30 columns, so tile 65 is column
  // 5, row 2: pixels from x = 320 and rows 128 to 191.
  const std::size_t s = karo % seritler, r = karo / seritler;
  const std::size_t x0 = s * 64, x1 = std::min<std::size_t>(genislik_, x0 + 64);
  const std::size_t y1 = std::min<std::size_t>(yukseklik_, (r + 1) * 64);
  SatirOzeti* c = &ozetler_[s * yukseklik_];
  auto satir = [&](std::size_t y) { return p.data() + y * genislik_ + x0; };
  std::size_t y = r * 64;
  // Satırlar birbirinden bir resim satırı (sayfadan uzun) uzakta: donanım sıradaki satırı önceden
  // getirmez, her satırın ilk okuması bellekte beklerdi. Sonraki dört satır şimdiden istenir.
  for (std::size_t i = y; i < std::min(y1, y + 4); ++i) satiri_getir(satir(i), x1 - x0);
  for (; y + 4 <= y1; y += 4) {
    for (std::size_t i = y + 4; i < std::min(y1, y + 8); ++i) satiri_getir(satir(i), x1 - x0);
    uint64_t o[4];
    bool d[4];
    dort_satir_ozeti<true>(satir(y), satir(y + 1), satir(y + 2), satir(y + 3), x1 - x0, o, d);
    for (std::size_t i = 0; i < 4; ++i) {
      c[y + i].ozet = o[i];
      c[y + i].duz = d[i];
    }
  }
  for (; y < y1; ++y) {
    c[y].ozet = satir_ozeti(std::span(satir(y), x1 - x0));
    c[y].duz = duz_satir(satir(y), x1 - x0);
  }
}

uint64_t SeritOzetleri::karo_ozetle(std::span<const uint32_t> p, std::size_t karo) {
  karo_satirlari(p, karo);
  // Set after the rows are stored, so the mark never precedes its data. The tile number is not
  // checked here, unlike in karo_katla, and must lie inside the tables built by boyutla.
  gecerli_[karo] = gecerli;
  return satirlari_katla(karo);
}

uint64_t SeritOzetleri::satirlari_katla(std::size_t karo) const {
  const std::size_t seritler = (std::size_t{genislik_} + 63) / 64;
  const std::size_t s = karo % seritler, r = karo / seritler;
  const std::size_t y1 = std::min<std::size_t>(yukseklik_, (r + 1) * 64);
  // Folds from top to bottom; a tile at the lower edge folds just the rows the image has.
  uint64_t h = ozet_baslangici;
  for (std::size_t y = r * 64; y < y1; ++y) h = karo_ozetine_kat(h, ozetler_[s * yukseklik_ + y].ozet);
  return h;
}

void SeritOzetleri::satir_ozetle(const uint32_t* satir, uint32_t y, uint32_t x0, uint32_t x1) {
  // Clamping comes before the test, so a range wholly to the right of the image turns out empty
  // and is dropped.
  x1 = std::min(x1, genislik_);
  if (x0 >= x1 || y >= yukseklik_) return;
  // Strips are digested whole even if the range covers part of them: 100 to 200 touches strips 1
  // to 3 and reads pixels 64 to 255. The rest of the row must therefore already hold its final
  // pixels.
  const std::size_t son = (std::size_t{x1} - 1) / 64;
  // Tam (64 piksellik) şeritler dörderli: aynı satırın dört şeridinin zincirleri bağımsızdır, işlemci
  // onları üst üste bindirir. Artan bir-üç şerit de öyle (son şerit yinelenir): tek zincir dördünden
  // yavaştır.
  const std::size_t tam_son = std::min(son + 1, std::size_t{genislik_} / 64);
  std::size_t s = x0 / 64;
  for (std::size_t adet = 0; s < tam_son; s += adet) {
    adet = std::min<std::size_t>(4, tam_son - s);
    const uint32_t* b = satir + s * 64;
    // Repeats the last strip when fewer than four remain. With two left the inputs are 0, 1, 1, 1,
    // and only the first two results are stored.
    auto serit = [&](std::size_t i) { return b + std::min(i, adet - 1) * 64; };
    uint64_t o[4];
    bool d[4];
    dort_satir_ozeti<true>(serit(0), serit(1), serit(2), serit(3), 64, o, d);
    for (std::size_t i = 0; i < adet; ++i) ozetler_[(s + i) * yukseklik_ + y] = SatirOzeti{o[i], d[i]};
  }
  // Runs at most once, for a last strip narrower than 64 pixels.
  for (; s <= son; ++s) {
    const std::size_t sx0 = s * 64, n = std::min<std::size_t>(genislik_, sx0 + 64) - sx0;
    ozetler_[s * yukseklik_ + y] = SatirOzeti{satir_ozeti(std::span(satir + sx0, n)), duz_satir(satir + sx0, n)};
  }
}

std::optional<uint64_t> SeritOzetleri::karo_katla(std::size_t karo) const {
  // Tiles in the lossy or marked state also give no value, because their stored rows do not
  // describe the pixels.
  if (karo >= gecerli_.size() || gecerli_[karo] != gecerli) return std::nullopt;
  return satirlari_katla(karo);
}

void SeritOzetleri::kopya_uygulandi(const Kopya& k) {
  if (k.genislik == 0 || k.yukseklik == 0) return;
  // Summed in 64 bits so that large coordinates cannot wrap around and pass the bounds test below.
  const uint64_t kx1 = uint64_t{k.kaynak_x} + k.genislik, ky1 = uint64_t{k.kaynak_y} + k.yukseklik;
  const uint64_t hy1 = uint64_t{k.hedef_y} + k.yukseklik;
  // A sideways move puts other pixels into the strips, so stored digests cannot follow it. Such
  // copies, and those leaving the image, only invalidate the target tiles.
  if (gecerli_.empty() || k.kaynak_x != k.hedef_x || kx1 > genislik_ || ky1 > yukseklik_ || hy1 > yukseklik_) {
    alan_gecersiz(k.hedef_x, k.hedef_y, k.genislik, k.yukseklik);
    return;
  }
  const uint32_t sutunlar = (genislik_ + 63) / 64;
  const uint32_t ilk_hedef = k.hedef_y / 64, son_hedef = static_cast<uint32_t>((hy1 - 1) / 64);
  for (uint32_t s = k.kaynak_x / 64; s <= (kx1 - 1) / 64; ++s) {
    const uint64_t sx0 = uint64_t{s} * 64, sx1 = std::min<uint64_t>(genislik_, sx0 + 64);
    // The copy must cover the strip's full width, and every source tile it touches, even partly,
    // must be valid. Otherwise digests not matching the pixels would be carried over.
    bool tasinir = k.kaynak_x <= sx0 && kx1 >= sx1;
    for (uint32_t r = k.kaynak_y / 64; tasinir && r <= (ky1 - 1) / 64; ++r)
      tasinir = gecerli_[std::size_t{r} * sutunlar + s] == gecerli;
    if (!tasinir) {
      for (uint32_t r = ilk_hedef; r <= son_hedef; ++r) gecerli_[std::size_t{r} * sutunlar + s] = gecersiz;
      continue;
    }
    SatirOzeti* c = &ozetler_[std::size_t{s} * yukseklik_];
    // Source and target rows may overlap within a strip, for example 300 rows from 130 to 100,
    // hence memmove. The digests still hold because the moved row pieces keep their pixels.
    std::memmove(c + k.hedef_y, c + k.kaynak_y, std::size_t{k.yukseklik} * sizeof(SatirOzeti));
    // Bütünüyle hedefte kalan karo artık geçerlidir; kısmen kalanın öbür satırları değişmedi,
    // geçerliliği olduğu gibi kalır.
    for (uint32_t r = ilk_hedef; r <= son_hedef; ++r) {
      // With target rows 100 to 399, tile rows 2 to 5 lie wholly inside and become valid; rows 1
      // and 6 are covered in part and keep their state.
      const uint64_t ry0 = uint64_t{r} * 64, ry1 = std::min<uint64_t>(yukseklik_, ry0 + 64);
      if (k.hedef_y <= ry0 && hy1 >= ry1) gecerli_[std::size_t{r} * sutunlar + s] = gecerli;
    }
  }
}

void SeritOzetleri::karo_al(const SeritOzetleri& kaynak, std::size_t karo) {
  if (karo >= gecerli_.size()) return;
  // The sizes are compared before the source's state is read, so the tile number is also within
  // the source's table. A lossy tile there makes this one invalid, and its rows are digested from
  // this image later.
  if (kaynak.genislik_ != genislik_ || kaynak.yukseklik_ != yukseklik_ || kaynak.gecerli_[karo] != gecerli) {
    gecerli_[karo] = gecersiz;
    return;
  }
  const std::size_t seritler = (std::size_t{genislik_} + 63) / 64;
  const std::size_t s = karo % seritler, r = karo / seritler;
  // Digests lie strip by strip, so a tile's rows are contiguous and one copy is enough.
  const std::size_t bas = s * yukseklik_ + r * 64;
  const std::size_t son = s * yukseklik_ + std::min<std::size_t>(yukseklik_, (r + 1) * 64);
  std::copy(kaynak.ozetler_.begin() + static_cast<std::ptrdiff_t>(bas),
            kaynak.ozetler_.begin() + static_cast<std::ptrdiff_t>(son), ozetler_.begin() + static_cast<std::ptrdiff_t>(bas));
  gecerli_[karo] = gecerli;
}

void SeritOzetleri::hepsini_gecersiz_kil() { std::fill(gecerli_.begin(), gecerli_.end(), uint8_t{0}); }

void SeritOzetleri::karo_gecersiz(std::size_t karo) {
  if (karo < gecerli_.size()) gecerli_[karo] = gecersiz;
}

void SeritOzetleri::karo_kayipli(std::size_t karo) {
  // A tile already marked keeps its state, so the next tazele does not queue it again.
  if (karo < gecerli_.size() && gecerli_[karo] != isaretli) gecerli_[karo] = kayipli;
}

void SeritOzetleri::alan_gecersiz(uint32_t x, uint32_t y, uint32_t genislik, uint32_t yukseklik) {
  if (genislik == 0 || yukseklik == 0 || x >= genislik_ || y >= yukseklik_) return;
  const uint32_t sutunlar = (genislik_ + 63) / 64;
  // x1 and y1 are the last pixels inside, not one past them. From x = 60 with width 10, x1 is 69
  // and columns 0 and 1 are invalidated.
  const uint32_t x1 = std::min<uint64_t>(genislik_, uint64_t{x} + genislik) - 1;
  const uint32_t y1 = std::min<uint64_t>(yukseklik_, uint64_t{y} + yukseklik) - 1;
  for (uint32_t r = y / 64; r <= y1 / 64; ++r)
    for (uint32_t c = x / 64; c <= x1 / 64; ++c) gecerli_[std::size_t{r} * sutunlar + c] = 0;
}

void SeritOzetleri::boyutla(uint32_t genislik, uint32_t yukseklik) {
  // The same size keeps all digests, which is what carries them from frame to frame.
  if (genislik == genislik_ && yukseklik == yukseklik_ && !gecerli_.empty()) return;
  genislik_ = genislik;
  yukseklik_ = yukseklik;
  const std::size_t seritler = (std::size_t{genislik} + 63) / 64;
  ozetler_.assign(seritler * yukseklik, SatirOzeti{});
  gecerli_.assign(seritler * ((std::size_t{yukseklik} + 63) / 64), 0);
}

void SeritOzetleri::tazele(std::span<const uint32_t> p, unsigned isci, std::span<const uint8_t> aranacak) {
  const std::size_t seritler = (std::size_t{genislik_} + 63) / 64;
  const std::size_t satir_sayisi = (std::size_t{yukseklik_} + 63) / 64;
  // The work list is built before the workers start. Invalid tiles of strips that are not selected
  // keep their state and wait for a call that selects them.
  std::vector<uint32_t> isler;
  for (std::size_t r = 0; r < satir_sayisi; ++r)
    for (std::size_t s = 0; s < seritler; ++s)
      if ((aranacak.empty() || aranacak[s]) && (gecerli_[r * seritler + s] == gecersiz || gecerli_[r * seritler + s] == kayipli))
        isler.push_back(static_cast<uint32_t>(r * seritler + s));
  // Kayıplı karonun satırları okunmaz: düz sayılan (dizine girmeyen, oy vermeyen) ve gerçek bir
  // özetle ancak 2^-64 olasılıkla eşleşen işaretler yazılır. Eşleşse bile kopyanın hedefi kareyle
  // bayt bayt karşılaştırılır; yalnız gereksiz bir kopya olur.
  const std::size_t kume = 16;
  // Workers take 16 tiles at a time: 100 tiles make 7 batches, the last with 4. They read the tile
  // states but do not change them.
  paralel_calistir(isci, (isler.size() + kume - 1) / kume, [&](std::size_t k) {
    const std::size_t son = std::min(isler.size(), (k + 1) * kume);
    for (std::size_t j = k * kume; j < son; ++j) {
      const std::size_t i = isler[j];
      if (gecerli_[i] == gecersiz) {
        karo_satirlari(p, i);
        continue;
      }
      const std::size_t s = i % seritler, r = i / seritler;
      SatirOzeti* c = &ozetler_[s * yukseklik_];
      for (std::size_t y = r * 64; y < std::min<std::size_t>(yukseklik_, (r + 1) * 64); ++y)
        c[y] = SatirOzeti{kayipli_isareti, true};
    }
  });
  // States change only after all workers are done: digested tiles become valid, lossy ones become
  // marked. Doing it earlier would hide from a worker which of the two jobs a tile needs.
  for (const uint32_t i : isler) gecerli_[i] = gecerli_[i] == gecersiz ? gecerli : isaretli;
#ifndef NDEBUG
  // Denetimli derlemede saklanan özetler baştan hesaplananlarla karşılaştırılır: resmi değiştirip
  // bildirmeyen bir yol burada yakalanır.
  for (std::size_t s = 0; s < seritler; ++s) {
    if (!aranacak.empty() && !aranacak[s]) continue;
    const auto taze = satir_ozetleri(p, genislik_, yukseklik_, static_cast<uint32_t>(s * 64),
                                     static_cast<uint32_t>(std::min<std::size_t>(genislik_, s * 64 + 64)));
    for (std::size_t y = 0; y < yukseklik_; ++y)
      assert(gecerli_[(y / 64) * seritler + s] == isaretli ||
             taze[y].ozet == ozetler_[s * yukseklik_ + y].ozet && taze[y].duz == ozetler_[s * yukseklik_ + y].duz);
  }
#endif
}

std::vector<Kopya> kaydirma_bul(std::span<const uint32_t> eski, SeritOzetleri& eski_ozetler,
                                std::span<const uint32_t> yeni, SeritOzetleri& yeni_ozetler, uint32_t genislik,
                                uint32_t yukseklik, unsigned isci_siniri, std::span<const uint8_t> aranacak) {
  if (genislik == 0 || yukseklik == 0) return {};
  const std::size_t serit_sayisi = (genislik + 63) / 64;
  const std::size_t piksel = std::size_t{genislik} * yukseklik;
  if (eski.size() < piksel || yeni.size() < piksel) return {};
  if (!aranacak.empty() && aranacak.size() < serit_sayisi) return {};
  const unsigned isci = std::max(1u, std::min({isci_siniri, mantiksal_islemci_sayisi(), 4u}));
  // Must come before tazele, which takes its tile counts and offsets from these sizes. After a
  // size change all tiles are invalid and the selected strips are digested in full.
  eski_ozetler.boyutla(genislik, yukseklik);
  yeni_ozetler.boyutla(genislik, yukseklik);
  eski_ozetler.tazele(eski, isci, aranacak);
  yeni_ozetler.tazele(yeni, isci, aranacak);
  // The tables stay in the two objects after the search, so the next call pays only for tiles
  // reported as changed since then.
  return ozetlerden_kopyalar(eski_ozetler.ozetler_, yeni_ozetler.ozetler_, genislik, yukseklik, isci, aranacak);
}

}  // namespace kestrova

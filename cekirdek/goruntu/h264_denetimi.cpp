/*
 * Checks one Annex-B access unit before decoding and reports whether it holds a slice.
 * h264_denetle cuts the bytes into NAL units at the start codes and hands each one to nal_denetle,
 * which picks a check by type. The parameter set and slice checks strip the escape bytes with
 * rbsp, then read fields through BitOkuyucu in bitstream order, so a field must be consumed even
 * when its value is ignored. The first failure ends the whole check with a reason built by red.
 * Nothing is kept between units, so slices are held to the largest permitted picture, not to the
 * size in an SPS.
 */
#include "cekirdek/goruntu/h264_denetimi.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cekirdek/goruntu/cozucu.hpp"

namespace kestrova {

namespace {

// NAL birimi türleri.
enum NalTuru : std::uint8_t {
  NAL_DILIM = 1,
  NAL_IDR = 5,
  NAL_SEI = 6,
  NAL_SPS = 7,
  NAL_PPS = 8,
  NAL_AYRAC = 9,
  NAL_DIZI_SONU = 10,
  NAL_AKIS_SONU = 11,
  NAL_DOLGU = 12,
};

constexpr std::uint32_t kEnBuyukMakroblokSutunu = kCozucuEnBuyukGenislik / 16;
constexpr std::uint32_t kEnBuyukMakroblokSatiri = kCozucuEnBuyukYukseklik / 16;
// The divisions above round down, so a limit that is not a multiple of 16 would quietly shrink the
// accepted picture size.
static_assert(kCozucuEnBuyukGenislik % 16 == 0 && kCozucuEnBuyukYukseklik % 16 == 0);

// Bir NAL biriminin yükü (başlık baytından sonrası), taklit önleme baytları (00 00 03'ün 03'ü)
// çıkarılmış olarak; yalnız baştaki `sinir` bayt.
std::vector<std::uint8_t> rbsp(std::span<const std::uint8_t> yuk, std::size_t sinir) {
  std::vector<std::uint8_t> r;
  r.reserve(std::min(yuk.size(), sinir));
  int sifirlar = 0;
  for (std::size_t i = 0; i < yuk.size() && r.size() < sinir; ++i) {
    const std::uint8_t b = yuk[i];
    if (sifirlar >= 2 && b == 3) {
      // The zero run starts again after a dropped 03, so in 00 00 03 00 00 03 both 03 bytes are
      // removed.
      sifirlar = 0;
      continue;
    }
    sifirlar = b == 0 ? sifirlar + 1 : 0;
    r.push_back(b);
  }
  return r;
}

// Bit okuyucusu; sonun ötesi ya da 32 bitten uzun bir üstel Golomb kodu okuyucuyu bozar ve
// sonraki her okuma sıfır verir (çağıran `bozuk()`a bakar).
class BitOkuyucu {
 public:
  explicit BitOkuyucu(std::span<const std::uint8_t> v) : v_(v) {}
  std::uint32_t bit() {
    if (konum_ >= v_.size() * 8) {
      bozuk_ = true;
      return 0;
    }
    const std::uint32_t b = (v_[konum_ / 8] >> (7 - konum_ % 8)) & 1u;
    ++konum_;
    return b;
  }
  std::uint32_t bitler(int n) {
    std::uint32_t d = 0;
    for (int i = 0; i < n; ++i) d = (d << 1) | bit();
    return d;
  }
  // Counts n leading zeros, then returns 2^n - 1 plus the next n bits: 00101 has n = 2 and gives 3
  // + 1 = 4. With n at most 31 the largest result is 2^32 - 2, so it fits in 32 bits and se() can
  // add 1 without wrapping.
  std::uint32_t ue() {
    int sifir = 0;
    while (bit() == 0) {
      if (bozuk_ || ++sifir > 31) {
        bozuk_ = true;
        return 0;
      }
    }
    if (sifir == 0) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << sifir) - 1 + bitler(sifir));
  }
  // Maps the unsigned codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2: odd codes are positive, even ones
  // zero or negative.
  std::int64_t se() {
    const std::uint32_t k = ue();
    return (k & 1u) ? std::int64_t{(k + 1) / 2} : -std::int64_t{k / 2};
  }
  bool bozuk() const { return bozuk_; }

 private:
  std::span<const std::uint8_t> v_;
  std::size_t konum_ = 0;
  bool bozuk_ = false;
};

Hata red(const std::string& neden) { return Hata("H.264 akışı reddedildi: " + neden); }

// Ölçek listesi (4 × 4 için 16, 8 × 8 için 64 öğe); yalnız sözdizimi ve aralık.
bool olcek_listesi_oku(BitOkuyucu& o, int boy) {
  std::int64_t son = 8, sonraki = 8;
  for (int j = 0; j < boy; ++j) {
    // Once the next value becomes 0 the stream carries no more differences for this list, and the
    // last value repeats. Reading on would consume bits that belong to the following fields.
    if (sonraki != 0) {
      const std::int64_t fark = o.se();
      if (fark < -128 || fark > 127) return false;
      sonraki = (son + fark + 256) % 256;
    }
    son = sonraki == 0 ? son : sonraki;
  }
  return !o.bozuk();
}

// Walks the SPS up to the VUI flag. The reader holds only a view of v, so v has to outlive it.
Bos sps_denetle(std::span<const std::uint8_t> yuk) {
  const auto v = rbsp(yuk, kParametreKumesiEnBuyukBoy);
  BitOkuyucu o(v);
  const std::uint32_t profil = o.bitler(8);
  (void)o.bitler(8);  // kısıt bayrakları
  (void)o.bitler(8);  // düzey
  if (o.ue() > 31) return red("SPS numarası geçersiz");
  // Temel (66), ana (77) ve yüksek (100) profil: 8 bit 4:2:0. Genişletilmiş profilin veri
  // bölümlemesi ve SP/SI dilimleri, yüksek bit derinlikleri, 4:2:2/4:4:4 ve SVC/MVC desteklenmez.
  if (profil != 66 && profil != 77 && profil != 100) return red(fmt::format("H.264 profili {} desteklenmez", profil));
  if (profil == 100) {
    if (o.ue() != 1) return red("yalnız 4:2:0 renk örneklemesi desteklenir");
    if (o.ue() != 0 || o.ue() != 0) return red("yalnız 8 bit derinlik desteklenir");
    if (o.bit() != 0) return red("kayıpsız kodlama desteklenmez");
    if (o.bit()) {
      for (int i = 0; i < 8; ++i) {
        // A 0 bit means the list is absent and has no data to skip. The first six lists are 4 × 4,
        // the last two 8 × 8.
        if (o.bit() && !olcek_listesi_oku(o, i < 6 ? 16 : 64)) return red("SPS ölçek listesi bozuk");
      }
    }
  }
  if (o.ue() > 12) return red("SPS kare numarası uzunluğu geçersiz");
  const std::uint32_t poc_turu = o.ue();
  if (poc_turu > 2) return red("SPS resim sırası türü geçersiz");
  if (poc_turu == 0) {
    if (o.ue() > 12) return red("SPS resim sırası uzunluğu geçersiz");
  } else if (poc_turu == 1) {
    (void)o.bit();
    (void)o.se();
    (void)o.se();
    const std::uint32_t dongu = o.ue();
    if (dongu > 255) return red("SPS resim sırası döngüsü geçersiz");
    // The count comes from the stream; stopping on a broken reader avoids looping over data that
    // has already run out.
    for (std::uint32_t i = 0; i < dongu && !o.bozuk(); ++i) (void)o.se();
  }
  if (o.ue() > 16) return red("SPS başvuru resmi sayısı geçersiz");
  (void)o.bit();  // kare numarası boşlukları
  // The fields store size minus one. 64 bits keep the multiplication by 16 in the error text from
  // overflowing.
  const std::uint64_t sutun = std::uint64_t{o.ue()} + 1, satir = std::uint64_t{o.ue()} + 1;
  // Tested before the next bit because a reader past its end returns 0, which would be reported as
  // interlaced coding instead of a broken SPS.
  if (o.bozuk()) return red("SPS bozuk");
  // Must come before the size check: the height field counts macroblock rows only when this bit is
  // 1.
  if (o.bit() != 1) return red("alan kodlaması (geçmeli resim) desteklenmez");
  if (sutun > kEnBuyukMakroblokSutunu || satir > kEnBuyukMakroblokSatiri)
    return red(fmt::format("resim çok büyük ({}×{})", sutun * 16, satir * 16));
  (void)o.bit();  // direct_8x8_inference
  if (o.bit()) {
    // Kırpma 4:2:0'da iki piksellik birimlerle; resmin tamamını ya da fazlasını kesemez.
    const std::uint64_t sol = o.ue(), sag = o.ue(), ust = o.ue(), alt = o.ue();
    // For 1080 lines the stream codes 68 rows (1088 lines) and crops 4 units at the bottom: 2 * 4
    // = 8, well below 1088. The sums are 64-bit, so huge offsets cannot wrap past the test.
    if (o.bozuk() || 2 * (sol + sag) >= sutun * 16 || 2 * (ust + alt) >= satir * 16) return red("SPS kırpması geçersiz");
  }
  (void)o.bit();  // VUI var mı: içeriği çözücü okur
  if (o.bozuk()) return red("SPS bozuk");
  return {};
}

Bos pps_denetle(std::span<const std::uint8_t> yuk) {
  const auto v = rbsp(yuk, kParametreKumesiEnBuyukBoy);
  BitOkuyucu o(v);
  if (o.ue() > 255) return red("PPS numarası geçersiz");
  if (o.ue() > 31) return red("PPS'in SPS numarası geçersiz");
  (void)o.bit();  // entropi kodlaması
  (void)o.bit();  // alt alan resim sırası
  if (o.ue() != 0) return red("dilim grupları desteklenmez");
  if (o.ue() > 31 || o.ue() > 31) return red("PPS başvuru listesi boyu geçersiz");
  (void)o.bit();  // ağırlıklı öngörü
  if (o.bitler(2) > 2) return red("PPS çift yönlü ağırlık türü geçersiz");
  // Separate declarators are evaluated left to right, which keeps the three reads in stream order.
  // The first two values are offsets from 26, so -26 to 25 covers quantizers 0 to 51.
  const std::int64_t qp = o.se(), qs = o.se(), renk = o.se();
  if (qp < -26 || qp > 25 || qs < -26 || qs > 25) return red("PPS niceleme değeri geçersiz");
  if (renk < -12 || renk > 12) return red("PPS renk niceleme farkı geçersiz");
  (void)o.bit();  // süzgeç denetimi
  (void)o.bit();  // kısıtlı iç öngörü
  if (o.bit() != 0) return red("artık resimler desteklenmez");
  if (o.bozuk()) return red("PPS bozuk");
  return {};
}

Bos dilim_denetle(std::uint8_t tur, std::span<const std::uint8_t> yuk) {
  // Sixteen bytes are enough for the three leading fields: with a 7680 × 4320 limit, valid values
  // take at most 33 + 7 + 17 = 57 bits. The rest of the slice is not unescaped.
  const auto v = rbsp(yuk, 16);
  BitOkuyucu o(v);
  const std::uint32_t ilk_makroblok = o.ue();
  const std::uint32_t dilim_turu = o.ue();
  const std::uint32_t pps = o.ue();
  if (o.bozuk()) return red("dilim başlığı bozuk");
  if (ilk_makroblok >= kEnBuyukMakroblokSutunu * kEnBuyukMakroblokSatiri) return red("dilim başlığı geçersiz");
  if (pps > 255) return red("dilimin PPS numarası geçersiz");
  // Yalnız P (0, 5) ve I (2, 7) dilimleri; IDR resmi yalnız I dilimlerinden oluşur.
  const std::uint32_t t = dilim_turu % 5;
  // Types 5 to 9 repeat 0 to 4 with the promise that the whole picture uses that type. So 7 % 5 =
  // 2 is accepted as I, while 6 % 5 = 1 is B and is refused.
  if (dilim_turu > 9 || (t != 0 && t != 2)) return red(fmt::format("dilim türü {} desteklenmez", dilim_turu));
  if (tur == NAL_IDR && t != 2) return red("IDR resminde I olmayan dilim");
  return {};
}

Bos nal_denetle(std::span<const std::uint8_t> nal) {
  // The caller also relies on this refusal, since it reads nal[0] once the check succeeds.
  if (nal.empty()) return red("boş NAL birimi");
  const std::uint8_t baslik = nal[0];
  if (baslik & 0x80) return red("NAL başlığının yasak biti kurulu");
  // The low five bits are the type: 0x67 gives 7 (SPS), 0x65 gives 5 (IDR). The two bits above
  // them are not examined.
  const auto tur = static_cast<std::uint8_t>(baslik & 0x1F);
  const auto yuk = nal.subspan(1);
  switch (tur) {
    case NAL_DILIM:
    case NAL_IDR:
      return dilim_denetle(tur, yuk);
    case NAL_SPS:
    case NAL_PPS:
      // Measured on the raw unit, header included, so the same limit passed to rbsp cannot cut a
      // parameter set short.
      if (nal.size() > kParametreKumesiEnBuyukBoy) return red("parametre kümesi çok uzun");
      return tur == NAL_SPS ? sps_denetle(yuk) : pps_denetle(yuk);
    // These types are accepted by type alone; their payload is not read.
    case NAL_SEI:
    case NAL_AYRAC:
    case NAL_DIZI_SONU:
    case NAL_AKIS_SONU:
    case NAL_DOLGU:
      return {};
    default:
      return red(fmt::format("NAL türü {} desteklenmez", tur));
  }
}

}  // namespace

Sonuc<H264Ozeti> h264_denetle(std::span<const std::uint8_t> b) {
  if (b.size() > kErisimBirimiEnBuyukBoy) return red(fmt::format("erişim birimi çok büyük ({} bayt)", b.size()));
  // Başlangıç kodları: 00 00 01 (önünde sıfırlar olabilir). İlk başlangıç kodundan önce yalnız
  // sıfır baytlar olabilir; bir NAL biriminin sonundaki sıfırlar (sonraki başlangıç kodunun ya da
  // dolgunun) onun değildir.
  std::size_t i = 0;
  H264Ozeti ozet;
  while (i < b.size() && b[i] == 0) ++i;
  // Empty or all-zero input is accepted, with dilim_var left false.
  if (i == b.size()) return ozet;
  // At least two zeros must precede the 01. For 00 00 00 01, i stops at 3 and the first unit
  // starts at 4.
  if (i < 2 || b[i] != 1) return red("erişim birimi başlangıç koduyla başlamıyor");
  std::size_t bas = i + 1, sayi = 0;
  // Equality is allowed so that a start code at the very end yields an empty unit, which
  // nal_denetle refuses. When no further start code is found, sonraki stays at size + 1 and ends
  // the loop.
  while (bas <= b.size()) {
    // Sonraki başlangıç kodu (ya da son).
    std::size_t son = bas, sonraki = b.size() + 1;
    for (std::size_t j = bas; j + 2 < b.size(); ++j) {
      // In a four-byte start code the match begins at its second zero; the first one is left at
      // the end of the current unit and trimmed below.
      if (b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1) {
        son = j;
        sonraki = j + 3;
        break;
      }
    }
    if (sonraki > b.size()) son = b.size();
    while (son > bas && b[son - 1] == 0) --son;
    if (++sayi > kNalEnBuyukSayi) return red("erişim biriminde çok fazla NAL birimi");
    const auto nal = b.subspan(bas, son - bas);
    if (auto r = nal_denetle(nal); !r) return std::move(r).hata();
    const auto tur = nal[0] & 0x1F;
    ozet.dilim_var = ozet.dilim_var || tur == NAL_DILIM || tur == NAL_IDR;
    bas = sonraki;
  }
  return ozet;
}

}  // namespace kestrova

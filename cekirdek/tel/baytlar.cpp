/*
 * Joins byte slices into one buffer and appends UTF-16 input to a string as UTF-8. The decoder
 * turns units into code points and hands each one to the encoder, which picks the sequence length.
 * No state survives a call, so a surrogate pair split across two calls yields two U+FFFD
 * characters.
 */
#include "cekirdek/tel/baytlar.hpp"

namespace kestrova {

std::vector<std::uint8_t> baytlari_birlestir(std::span<const BaytDilimi> parcalar) {
  std::size_t toplam = 0;
  for (const auto& p : parcalar) toplam += p.size();
  std::vector<std::uint8_t> sonuc;
  sonuc.reserve(toplam);
  for (const auto& p : parcalar) sonuc.insert(sonuc.end(), p.begin(), p.end());
  return sonuc;
}

std::vector<std::uint8_t> baytlari_birlestir(std::initializer_list<BaytDilimi> parcalar) {
  return baytlari_birlestir(std::span<const BaytDilimi>(parcalar.begin(), parcalar.size()));
}

void utf8_ekle(char32_t c, std::string& metin) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch below.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    metin.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    metin.push_back(static_cast<char>(0xC0 | (c >> 6)));
    metin.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    metin.push_back(static_cast<char>(0xE0 | (c >> 12)));
    metin.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    metin.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    metin.push_back(static_cast<char>(0xF0 | (c >> 18)));
    metin.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    metin.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    metin.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void genis_metni_coz(std::span<const std::uint16_t> birimler, std::string& metin) {
  for (std::size_t i = 0; i < birimler.size(); ++i) {
    const std::uint16_t u = birimler[i];
    if (u < 0xD800 || u > 0xDFFF) {
      utf8_ekle(u, metin);
    } else if (u <= 0xDBFF && i + 1 < birimler.size() && birimler[i + 1] >= 0xDC00 &&
               birimler[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      utf8_ekle(0x10000 + (char32_t(u - 0xD800) << 10) + (birimler[i + 1] - 0xDC00), metin);
      // The low half is already consumed; visiting it again would append a stray U+FFFD.
      ++i;
    } else {
      utf8_ekle(0xFFFD, metin);
    }
  }
}

}  // namespace kestrova

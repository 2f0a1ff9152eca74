/*
 * Holds the non-template part of the codec: error texts, UTF-8 checking, the character writer and
 * the length-prefixed readers. Each of these readers takes a varint length, compares it with the
 * bytes left, and only then looks at the payload. On failure it returns false with the error kind
 * stored and the output argument untouched.
 */
#include "cekirdek/tel/ikili.hpp"

#include <cstring>

namespace kestrova {

std::string_view IkiliHata::metin() const {
  switch (tur) {
    case IkiliHataTuru::BeklenmedikSon: return "Hit the end of buffer, expected more data";
    case IkiliHataTuru::GecersizVarint: return "Found a varint that didn't terminate";
    case IkiliHataTuru::GecersizBool: return "Found a bool that wasn't 0 or 1";
    case IkiliHataTuru::GecersizKarakter: return "Found an invalid unicode char";
    case IkiliHataTuru::GecersizUtf8: return "Tried to parse invalid utf-8";
    case IkiliHataTuru::GecersizSecenek: return "Found an Option discriminant that wasn't 0 or 1";
    case IkiliHataTuru::GecersizVeri: return "Deserialization error";
  }
  return "Deserialization error";
}

namespace {

// p[0..n) başındaki tek bir UTF-8 dizisinin uzunluğu; geçersizse 0. ASCII olmayan ilk bayt için.
inline std::size_t utf8_dizi_boyu(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t b0 = p[0];
  auto devam = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
  // C0 and C1 are left out: they could only encode code points below 0x80, which have a one-byte
  // form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return (n >= 2 && devam(p[1])) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (n < 3) return 0;
    const std::uint8_t b1 = p[1];
    // E0 9F BF would be U+07FF, which already fits in two bytes.
    if (b0 == 0xE0 && (b1 < 0xA0 || b1 > 0xBF)) return 0;       // aşırı uzun
    // ED A0 80 would be U+D800, the first surrogate.
    if (b0 == 0xED && (b1 < 0x80 || b1 > 0x9F)) return 0;       // vekiller
    if (!devam(b1) || !devam(p[2])) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (n < 4) return 0;
    const std::uint8_t b1 = p[1];
    if (b0 == 0xF0 && (b1 < 0x90 || b1 > 0xBF)) return 0;       // aşırı uzun
    // F4 90 80 80 would be 0x110000, one past the last code point.
    if (b0 == 0xF4 && (b1 < 0x80 || b1 > 0x8F)) return 0;       // U+10FFFF üstü
    if (!devam(b1) || !devam(p[2]) || !devam(p[3])) return 0;
    return 4;
  }
  // Stray continuation bytes (80..BF) and the lead bytes C0, C1 and F5..FF end here.
  return 0;
}

// Geçerli olduğu bilinen bir dizinin kod noktası.
inline char32_t utf8_kod_noktasi(const std::uint8_t* p, std::size_t boy) {
  switch (boy) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | char32_t(p[1] & 0x3F);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
  }
}

}  // namespace

bool utf8_gecerli(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // ASCII hızlı yolu: sekizer bayt.
    while (i + 8 <= n) {
      std::uint64_t w;
      // memcpy because p + i need not be aligned for a 64-bit load.
      std::memcpy(&w, p + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII; the byte steps below then find
      // where it is.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast loop may have consumed the input exactly; p[i] would then lie past the end.
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t boy = utf8_dizi_boyu(p + i, n - i);
    if (boy == 0) return false;
    i += boy;
  }
  return true;
}

void karakter_yaz(Baytlar& b, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::uint8_t u[4];
  std::size_t n;
  if (c < 0x80) {
    u[0] = static_cast<std::uint8_t>(c);
    n = 1;
  } else if (c < 0x800) {
    u[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    u[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    u[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    u[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    u[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    u[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    u[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    u[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    u[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    n = 4;
  }
  // The prefix counts bytes, not characters: U+20AC is written as 03 E2 82 AC.
  varint_yaz(b, n);
  b.insert(b.end(), u, u + n);
}

bool IkiliOkuyucu::bayt_dizisi_oku(Baytlar& v) {
  std::uint64_t n;
  if (!sayi_oku(n)) return false;
  // Girdi n baytı taşımıyorsa hiçbir şey ayrılmadan biter. Taşıyorsa baytların hepsi girdide
  // vardır: tek ayırmayla kopyalanır (bellek, gerçekten alınan baytları izler).
  if (n > kalan()) return hata_ver(IkiliHataTuru::BeklenmedikSon);
  const std::uint8_t* p;
  if (!ham_al(static_cast<std::size_t>(n), p)) return false;
  v.assign(p, p + n);
  return true;
}

bool IkiliOkuyucu::metin_oku(std::string& v) {
  std::uint64_t n;
  if (!sayi_oku(n)) return false;
  // Must precede the UTF-8 check, which reads boy bytes without knowing where the input ends.
  if (n > kalan()) return hata_ver(IkiliHataTuru::BeklenmedikSon);
  const std::size_t boy = static_cast<std::size_t>(n);
  if (!utf8_gecerli(p_, boy)) return hata_ver(IkiliHataTuru::GecersizUtf8);
  v.assign(reinterpret_cast<const char*>(p_), boy);
  p_ += boy;
  return true;
}

bool IkiliOkuyucu::karakter_oku(char32_t& v) {
  std::uint64_t n;
  if (!sayi_oku(n)) return false;
  // Tested before the remaining bytes, so a length of 5 is an invalid character even when the
  // input is also too short.
  if (n > 4) return hata_ver(IkiliHataTuru::GecersizKarakter);
  if (n > kalan()) return hata_ver(IkiliHataTuru::BeklenmedikSon);
  const std::size_t boy = static_cast<std::size_t>(n);
  // The zero test is needed: utf8_gecerli accepts an empty range, and p_[0] below would read a
  // byte that is not part of the payload.
  if (boy == 0 || !utf8_gecerli(p_, boy)) return hata_ver(IkiliHataTuru::GecersizKarakter);
  const std::size_t ilk = p_[0] < 0x80 ? 1 : utf8_dizi_boyu(p_, boy);
  v = utf8_kod_noktasi(p_, ilk);
  // Skips the declared length, not just the first character: 02 61 62 yields 'a' and consumes both
  // letters, so the next field starts in the right place.
  p_ += boy;
  return true;
}

}  // namespace kestrova

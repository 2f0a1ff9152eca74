/*
 * Validates, repairs, trims and converts UTF-8 text, and reads environment variables that hold
 * valid UTF-8. One strict sequence check, returning a length or 0, drives validation, repair and
 * the Unicode trim, while a second helper tells the repair how many bad bytes one replacement
 * character covers. The UTF-32 decoder does its own checking and moves one byte past each error,
 * so it can emit more replacement characters than the repair does. The trims return views into the
 * caller's text, which must outlive them.
 */
#include "kestrova/kayitlar/ortam.hpp"

#include <cstdint>
#include <cstdlib>

namespace kestrova {

namespace {

// Bir UTF-8 dizisinin uzunluğu (1..4); geçersizse 0.
std::size_t dizi_uzunlugu(std::string_view s, std::size_t i) {
  // The caller must pass an index inside the text; it is not checked here.
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n;
  std::uint32_t kod;
  // C0 and C1 are left out because they could only begin overlong forms, so the range check
  // further down needs no two-byte case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    kod = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    kod = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    kod = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    kod = (kod << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 would decode to 0), values above the Unicode limit and
  // surrogates.
  if ((n == 3 && kod < 0x800) || (n == 4 && kod < 0x10000) || kod > 0x10FFFF ||
      (kod >= 0xD800 && kod <= 0xDFFF))
    return 0;
  return n;
}

// Geçersiz bir dizinin baştaki en uzun tamamlanabilir parçası (en az 1 bayt). Her böyle parça tek
// bir U+FFFD olur: "E2 82 41" bir U+FFFD ve "A" verir.
std::size_t bozuk_parca(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  std::size_t n = 0;
  // Narrowed below for four lead bytes, so that overlong forms, surrogates and values above
  // U+10FFFF break at the second byte. ED A0 80 therefore gives three parts of one byte each.
  unsigned alt = 0x80, ust = 0xBF;  // ikinci baytın aralığı
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) alt = 0xA0;
    if (b0 == 0xED) ust = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) alt = 0x90;
    if (b0 == 0xF4) ust = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  for (; k < n && i + k < s.size(); ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if (k == 1 ? (b < alt || b > ust) : (b & 0xC0) != 0x80) break;
  }
  // Also reached when the text runs out: a final E2 82 is one part of 2 bytes.
  return k;
}

}  // namespace

bool gecerli_utf8(std::string_view metin) {
  for (std::size_t i = 0; i < metin.size();) {
    const std::size_t n = dizi_uzunlugu(metin, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_onar(std::string_view baytlar) {
  std::string sonuc;
  sonuc.reserve(baytlar.size());
  for (std::size_t i = 0; i < baytlar.size();) {
    const std::size_t n = dizi_uzunlugu(baytlar, i);
    if (n == 0) {
      sonuc += "\xEF\xBF\xBD";
      // The part is at least one byte long, so the loop always advances.
      i += bozuk_parca(baytlar, i);
    } else {
      sonuc.append(baytlar.substr(i, n));
      i += n;
    }
  }
  return sonuc;
}

// An unset variable and one with invalid UTF-8 both give no value, while a variable set to nothing
// gives an empty string.
std::optional<std::string> ortam_metni(const char* ad) {
  const char* deger = std::getenv(ad);
  if (deger == nullptr) return std::nullopt;
  std::string s(deger);
  if (!gecerli_utf8(s)) return std::nullopt;
  return s;
}

std::string_view bosluk_kirp(std::string_view metin) {
  // Compares ASCII values directly, so the locale has no effect and bytes of multi-byte characters
  // are never cut.
  auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!metin.empty() && bosluk(metin.front())) metin.remove_prefix(1);
  while (!metin.empty() && bosluk(metin.back())) metin.remove_suffix(1);
  return metin;
}

bool unicode_bosluk_mu(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view unicode_bosluk_kirp(std::string_view metin) {
  // Baştan: geçerli bir dizinin kod noktası boşluksa atılır.
  auto kod_noktasi = [](std::string_view s, std::size_t i, std::size_t n) {
    // Going through uint8_t first prevents sign extension where char is signed.
    auto c = static_cast<char32_t>(static_cast<std::uint8_t>(s[i]));
    if (n == 1) return c;
    c &= n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    return c;
  };
  std::size_t bas = 0;
  while (bas < metin.size()) {
    const std::size_t n = dizi_uzunlugu(metin, bas);
    if (n == 0 || !unicode_bosluk_mu(kod_noktasi(metin, bas, n))) break;
    bas += n;
  }
  std::size_t son = metin.size();
  while (son > bas) {
    // Son dizinin başı: en çok üç devam baytı geri.
    std::size_t i = son - 1;
    while (i > bas && son - i < 4 && (static_cast<std::uint8_t>(metin[i]) & 0xC0) == 0x80) --i;
    const std::size_t n = dizi_uzunlugu(metin, i);
    // The sequence must end exactly at the current end; a valid character followed by a stray
    // continuation byte stops the trim.
    if (n == 0 || i + n != son || !unicode_bosluk_mu(kod_noktasi(metin, i, n))) break;
    son = i;
  }
  return metin.substr(bas, son - bas);
}

std::u32string utf8_coz(std::string_view m) {
  std::u32string c;
  c.reserve(m.size());
  std::size_t i = 0;
  while (i < m.size()) {
    const auto b = static_cast<unsigned char>(m[i]);
    char32_t k = 0;
    std::size_t n = 0;
    if (b < 0x80) { k = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { k = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { k = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { k = b & 0x07; n = 4; }
    else { c.push_back(0xFFFD); ++i; continue; }
    // A sequence cut off by the end of the text costs one replacement for its lead byte, and the
    // rest is examined again.
    if (i + n > m.size()) { c.push_back(0xFFFD); ++i; continue; }
    bool iyi = true;
    for (std::size_t j = 1; j < n; ++j) {
      const auto d = static_cast<unsigned char>(m[i + j]);
      if ((d & 0xC0) != 0x80) { iyi = false; break; }
      k = (k << 6) | (d & 0x3F);
    }
    const bool fazla_uzun = (n == 2 && k < 0x80) || (n == 3 && k < 0x800) || (n == 4 && k < 0x10000);
    if (!iyi || fazla_uzun || k > 0x10FFFF || (k >= 0xD800 && k <= 0xDFFF)) {
      c.push_back(0xFFFD);
      // Only the lead byte is skipped: E2 82 41 gives two U+FFFD and then "A", where utf8_onar
      // gives one.
      ++i;
      continue;
    }
    c.push_back(k);
    i += n;
  }
  return c;
}

std::string utf8_yaz(std::u32string_view karakterler) {
  std::string s;
  s.reserve(karakterler.size());
  for (char32_t k : karakterler) {
    // Replacing surrogates and out-of-range values first means the branches below write only valid
    // UTF-8.
    if (k > 0x10FFFF || (k >= 0xD800 && k <= 0xDFFF)) k = 0xFFFD;
    if (k < 0x80) {
      s.push_back(static_cast<char>(k));
    } else if (k < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (k >> 6)));
      s.push_back(static_cast<char>(0x80 | (k & 0x3F)));
    } else if (k < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (k >> 12)));
      s.push_back(static_cast<char>(0x80 | ((k >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (k & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (k >> 18)));
      s.push_back(static_cast<char>(0x80 | ((k >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((k >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (k & 0x3F)));
    }
  }
  return s;
}

}  // namespace kestrova

/*
 * Validates and repairs UTF-8, reads environment variables as UTF-8 text and trims blanks.
 * Validation and repair share one decoder step that measures the sequence at a given position, so
 * they agree on what is valid.
 */
#include "ortam.hpp"

#include <cstdint>
#include <cstdlib>

namespace kestrova {

namespace {

// Bir UTF-8 dizisinin uzunluğu (1..4); geçersizse 0.
std::size_t dizi_uzunlugu(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n;
  std::uint32_t kod;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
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
  // Rejects overlong forms, surrogates and values past the Unicode limit; F4 90 80 80 decodes to
  // 0x110000 and fails here.
  if ((n == 3 && kod < 0x800) || (n == 4 && kod < 0x10000) || kod > 0x10FFFF ||
      (kod >= 0xD800 && kod <= 0xDFFF))
    return 0;
  return n;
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
      // Advancing a single byte lets decoding pick up again at the next valid lead; a cut-off E2
      // 82 therefore yields two replacement characters.
      ++i;
    } else {
      sonuc.append(baytlar.substr(i, n));
      i += n;
    }
  }
  return sonuc;
}

// A variable that is set but empty gives an empty string, while an unset or non-UTF-8 one gives
// nullopt.
std::optional<std::string> ortam_metni(const char* ad) {
  const char* deger = std::getenv(ad);
  if (deger == nullptr) return std::nullopt;
  std::string s(deger);
  if (!gecerli_utf8(s)) return std::nullopt;
  return s;
}

// The result is a view into the caller's text and must not outlive it; text made up only of blanks
// gives an empty view.
std::string_view bosluk_kirp(std::string_view metin) {
  auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!metin.empty() && bosluk(metin.front())) metin.remove_prefix(1);
  while (!metin.empty() && bosluk(metin.back())) metin.remove_suffix(1);
  return metin;
}

}  // namespace kestrova

/*
 * Turns a 32-byte key into the forms people read, type and compare, and parses typed text back.
 * The number and the fingerprint both start at sha256_ozeti, which leaves the hashing to
 * libsodium; the fingerprint then goes through onaltilik_yaz. numara_coz undoes what
 * numara_bicimle writes for nine-digit numbers and tolerates looser spacing, with two local
 * helpers that decode UTF-8 and recognise Unicode spaces. No function keeps state between calls.
 */
#include "cekirdek/tel/kimlik.hpp"

#include <sodium.h>

#include <cstring>

#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {

Bayt32 sha256_ozeti(std::span<const std::uint8_t> veri) {
  Bayt32 ozet;
  crypto_hash_sha256(ozet.data(), veri.data(), veri.size());
  return ozet;
}

std::string onaltilik_yaz(std::span<const std::uint8_t> veri, std::string_view haneler) {
  std::string s;
  s.resize(veri.size() * 2);
  for (std::size_t i = 0; i < veri.size(); ++i) {
    s[2 * i] = haneler[veri[i] >> 4];
    s[2 * i + 1] = haneler[veri[i] & 0x0F];
  }
  return s;
}

std::optional<Bayt32> onaltilik_32_oku(std::string_view metin) {
  auto hane = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Requiring exactly 64 characters first keeps metin[2 * i + 1] in range for all 32 bytes. The
  // pair "4f" becomes 4 * 16 + 15 = 79.
  if (metin.size() != 64) return std::nullopt;
  Bayt32 b{};
  for (std::size_t i = 0; i < b.size(); ++i) {
    const int y = hane(metin[2 * i]), d = hane(metin[2 * i + 1]);
    if (y < 0 || d < 0) return std::nullopt;
    b[i] = static_cast<std::uint8_t>(y * 16 + d);
  }
  return b;
}

std::uint32_t numara_hesapla(const Bayt32& acik) {
  std::uint8_t girdi[etiket::NUMARA.size() + 32];
  std::memcpy(girdi, etiket::NUMARA.data(), etiket::NUMARA.size());
  std::memcpy(girdi + etiket::NUMARA.size(), acik.data(), acik.size());
  const Bayt32 ozet = sha256_ozeti(std::span<const std::uint8_t>(girdi, sizeof girdi));
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | ozet[static_cast<std::size_t>(i)];
  // The remainder is at most 899999999, so the sum stays between 100000000 and 999999999: nine
  // digits with a nonzero first one, the only shape numara_coz accepts.
  return static_cast<std::uint32_t>(v % 900000000u) + EN_KUCUK_NUMARA;
}

std::string numara_bicimle(std::uint32_t numara) {
  const std::string rakamlar = std::to_string(numara);
  std::string s;
  s.reserve(rakamlar.size() + rakamlar.size() / 3);
  for (std::size_t i = 0; i < rakamlar.size(); ++i) {
    // A space goes in where the digits left are a multiple of three: 1234567 has 6 left at i = 1
    // and 3 at i = 4, giving "1 234 567".
    if (i != 0 && (rakamlar.size() - i) % 3 == 0) s.push_back(' ');
    s.push_back(rakamlar[i]);
  }
  return s;
}

namespace {

bool unicode_bosluk(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// s[i..] başındaki kod noktası ve boyu; geçersiz UTF-8 için {0xFFFFFFFF, 1} (boşluk sayılmaz).
std::pair<char32_t, std::size_t> kod_noktasi(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::size_t kalan = s.size() - i;
  const std::uint8_t b0 = b(0);
  std::size_t boy = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  // The length is compared with the bytes left before utf8_gecerli runs, so a sequence cut off at
  // the end is not read past the view.
  if (boy == 0 || boy > kalan) return {0xFFFFFFFF, 1};
  if (!utf8_gecerli(reinterpret_cast<const std::uint8_t*>(s.data() + i), boy)) return {0xFFFFFFFF, 1};
  char32_t c;
  switch (boy) {
    case 1: c = b0; break;
    case 2: c = (char32_t(b0 & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: c = (char32_t(b0 & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default:
      c = (char32_t(b0 & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
          (b(3) & 0x3F);
  }
  return {c, boy};
}

}  // namespace

std::optional<std::uint32_t> numara_coz(std::string_view metin) {
  // 1. İki uçtaki Unicode White_Space kırpılır.
  std::size_t bas = 0;
  while (bas < metin.size()) {
    auto [c, boy] = kod_noktasi(metin, bas);
    if (!unicode_bosluk(c)) break;
    bas += boy;
  }
  std::size_t son = metin.size();
  while (son > bas) {
    // Son kod noktasının başını bul (en çok 3 devam baytı geri).
    std::size_t i = son - 1;
    while (i > bas && son - i < 4 && (static_cast<std::uint8_t>(metin[i]) & 0xC0) == 0x80) --i;
    auto [c, boy] = kod_noktasi(metin, i);
    // The code point must end exactly at son. For a space followed by a stray 0x80, the search
    // backs up to the space, but i + 1 falls short of son and trimming stops.
    if (i + boy != son || !unicode_bosluk(c)) break;
    son = i;
  }
  if (bas >= son) return std::nullopt;
  // 2. Her boşluk ve '-' silinir; 3. tam 9 ASCII rakamı, ilki 0 değil.
  std::uint32_t deger = 0;
  std::size_t adet = 0;
  for (std::size_t i = bas; i < son; ++i) {
    const char c = metin[i];
    if (c == ' ' || c == '-') continue;
    if (c < '0' || c > '9') return std::nullopt;
    // adet counts digits, not characters, so "-012345678" is refused here as well.
    if (adet == 0 && c == '0') return std::nullopt;
    // Returning at the tenth digit, before the multiplication, keeps deger within 32 bits.
    if (++adet > 9) return std::nullopt;
    deger = deger * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (adet != 9) return std::nullopt;
  return deger;
}

std::string parmak_izi_yaz(const Bayt32& acik) {
  const Bayt32 ozet = sha256_ozeti(std::span<const std::uint8_t>(acik));
  const std::string h = onaltilik_yaz(std::span<const std::uint8_t>(ozet.data(), 6), BUYUK_ONALTILIK);
  return h.substr(0, 4) + "\u00B7" + h.substr(4, 4) + "\u00B7" + h.substr(8, 4);
}

}  // namespace kestrova

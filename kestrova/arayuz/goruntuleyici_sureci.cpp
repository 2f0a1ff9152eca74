/*
 * Parses the viewer's text lines and screens the target before it becomes an argument. The parsers
 * return nothing for lines in another form, which lets callers ignore ordinary output.
 */
#include "kestrova/arayuz/goruntuleyici_sureci.hpp"

namespace kestrova::ana {

std::optional<BaglandiSatiri> baglandi_satiri(std::string_view satir) {
  constexpr std::string_view ONEK = "@baglandi ";
  if (satir.size() < ONEK.size() || !satir.starts_with(ONEK)) return std::nullopt;
  std::string_view kalan = satir.substr(ONEK.size());
  const auto bosluk = kalan.find(' ');
  if (bosluk == std::string_view::npos) return std::nullopt;
  std::string_view sayi = kalan.substr(0, bosluk);
  if (sayi.starts_with('+')) sayi.remove_prefix(1);
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit n; a larger value such as
  // 4294967296 is caught by the range check below.
  if (sayi.empty() || sayi.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : sayi) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > 0xFFFFFFFFull) return std::nullopt;
  // "@baglandi +42 Oda 3" gives 42 and "Oda 3": only the first space separates, and the name may
  // be empty.
  return BaglandiSatiri{static_cast<std::uint32_t>(n), std::string(kalan.substr(bosluk + 1))};
}

bool goruntuleyici_hedefi_gecerli(std::string_view hedef) { return !hedef.starts_with('-'); }

std::optional<std::string> hata_satiri(std::string_view satir) {
  constexpr std::string_view HATA = "Hata: ";
  constexpr std::string_view BITTI = "Bağlantı bitti: ";
  if (satir.starts_with(HATA)) return std::string(satir.substr(HATA.size()));
  if (satir.starts_with(BITTI)) return std::string(satir.substr(BITTI.size()));
  return std::nullopt;
}

}  // namespace kestrova::ana

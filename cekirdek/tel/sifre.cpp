#include "cekirdek/tel/sifre.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <cstdlib>

namespace kestrova {

void hatali_denemeyi_kaydet(KilitKaydi& kayit, AnZaman simdi) {
  if (kayit.sayac < UINT32_MAX) ++kayit.sayac;
  if (kayit.sayac >= KILIT_ESIGI) kayit.bitis = simdi + KILIT_SURESI;
}

std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitKaydi& kayit, AnZaman simdi) {
  if (!kayit.bitis) return std::nullopt;
  if (simdi < *kayit.bitis) return *kayit.bitis - simdi;
  kilidi_sifirla(kayit);
  return std::nullopt;
}

void kilidi_sifirla(KilitKaydi& kayit) {
  kayit.bitis.reset();
  kayit.sayac = 0;
}

std::string kilit_metni(std::chrono::nanoseconds kalan) {
  const auto saniye = std::chrono::duration_cast<std::chrono::seconds>(kalan).count();
  return fmt::format("Çok fazla hatalı deneme; {} dakika sonra yeniden deneyin", saniye / 60 + 1);
}

std::string gecici_sifre_uret(std::size_t uzunluk) {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();
  static constexpr std::string_view ABECE = "abcdefghjkmnpqrstuvwxyz23456789";
  uzunluk = std::clamp<std::size_t>(uzunluk, 6, 12);
  std::string s;
  for (std::size_t i = 0; i < uzunluk; ++i) s.push_back(ABECE[randombytes_uniform(ABECE.size())]);
  return s;
}

std::string rastgele_aday_sifre() {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();
  std::array<unsigned char, 16> b;
  randombytes_buf(b.data(), b.size());
  std::array<char, 33> hex;
  sodium_bin2hex(hex.data(), hex.size(), b.data(), b.size());
  std::string s(hex.data(), 32);
  sodium_memzero(b.data(), b.size());
  sodium_memzero(hex.data(), hex.size());
  return s;
}

}  // namespace kestrova

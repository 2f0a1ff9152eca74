// Aygıt numarası, görünen biçimi ve çözümü, parmak izi, SHA-256 ve onaltılık yazım.
#include "cekirdek/tel/kimlik.hpp"

#include <gtest/gtest.h>

#include <random>

#include "cekirdek/tel/sifre.hpp"

namespace kestrova {
namespace {

Bayt32 sirali_anahtar() {
  Bayt32 a;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i);
  return a;
}

TEST(Kimlik, Sha256VeOnaltilik) {
  EXPECT_EQ(onaltilik_yaz(sha256_ozeti(std::string_view("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const Baytlar b{0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(onaltilik_yaz(b), "000fa0ff");
  EXPECT_EQ(onaltilik_yaz(b, BUYUK_ONALTILIK), "000FA0FF");
  EXPECT_EQ(onaltilik_yaz(Baytlar{}), "");
}

TEST(Kimlik, NumaraHesapla) {
  // Başka bir SHA-256 uygulamasıyla hesaplanmış değerler: her kurulumda aynı olmalılar.
  EXPECT_EQ(numara_hesapla(Bayt32{}), 904088123u);
  EXPECT_EQ(numara_hesapla(sirali_anahtar()), 664013928u);
  std::mt19937 r(7);
  for (int i = 0; i < 2000; ++i) {
    Bayt32 a;
    for (auto& x : a) x = static_cast<std::uint8_t>(r());
    const std::uint32_t n = numara_hesapla(a);
    ASSERT_GE(n, EN_KUCUK_NUMARA);
    ASSERT_LE(n, EN_BUYUK_NUMARA);
    ASSERT_EQ(numara_coz(numara_bicimle(n)), n);
  }
}

TEST(Kimlik, NumaraBicimle) {
  const std::pair<std::uint32_t, const char*> durumlar[] = {
      {123456789, "123 456 789"}, {100000000, "100 000 000"}, {999999999, "999 999 999"},
      // numara.txt'den ya da sunucudan gelebilen aralık dışı numaralar da bir metin alır.
      {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1 000"}, {12345, "12 345"}, {99999999, "99 999 999"},
      {1000000000, "1 000 000 000"}, {4294967295u, "4 294 967 295"}};
  for (auto [n, metin] : durumlar) EXPECT_EQ(numara_bicimle(n), metin) << n;
}

TEST(Kimlik, NumaraCoz) {
  const std::pair<const char*, std::optional<std::uint32_t>> durumlar[] = {
      {"123456789", 123456789},
      {"123 456 789", 123456789},
      {"123-456-789", 123456789},
      {"1 2-3 -45--6 7 89", 123456789},
      {"  123 456 789 \n", 123456789},
      {"\t\r\n\v\f123456789\u00A0\u3000\u2028", 123456789},
      {"\u2000\u200A\u202F\u205F\u1680\u0085123456789", 123456789},
      {"-123456789-", 123456789},
      {"100000000", 100000000},
      {"999 999 999", 999999999},
      {"012345678", std::nullopt},
      {"0 12 345 678", std::nullopt},
      {"12345678", std::nullopt},
      {"1234567890", std::nullopt},
      {"12345678a", std::nullopt},
      {"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19", std::nullopt},  // tam genişlik rakamlar
      {"123\t456\t789", std::nullopt},                                           // içteki sekmeler kalır
      {"123\u00A0456\u00A0789", std::nullopt},
      {"", std::nullopt},
      {"   -  ", std::nullopt},
      {"\n", std::nullopt},
      {"+123456789", std::nullopt},
      {"\u200B123456789", std::nullopt},  // sıfır genişlikli boşluk White_Space değildir
      {"123456789\xFF", std::nullopt},
      {"\xE3\x80", std::nullopt},
  };
  for (auto [metin, beklenen] : durumlar) EXPECT_EQ(numara_coz(metin), beklenen) << metin;
}

TEST(Kimlik, ParmakIzi) {
  EXPECT_EQ(parmak_izi_yaz(Bayt32{}), "6668\u00B77AAD\u00B7F862");
  EXPECT_EQ(parmak_izi_yaz(sirali_anahtar()), "630D\u00B7CD29\u00B766C4");
  const std::string p = parmak_izi_yaz(sirali_anahtar());
  EXPECT_EQ(p.size(), 16u);  // 14 karakter, orta noktalar ikişer bayt
}

TEST(Kimlik, GeciciSifreTekduzeDagilir) {
  // 31 harfin her biri beklenen sıklığa yakın çıkmalı (yanlı bir çekilişte ilk harfler belirgin
  // biçimde sık çıkar). Eşik, dürüst bir üreticide pratikte hiç aşılmayacak kadar geniştir.
  constexpr std::string_view ABECE = "abcdefghjkmnpqrstuvwxyz23456789";
  std::array<int, 256> sayac{};
  constexpr int TUR = 6000;
  for (int i = 0; i < TUR; ++i) {
    for (char c : gecici_sifre_uret(12)) ++sayac[static_cast<unsigned char>(c)];
  }
  const double beklenen = TUR * 12.0 / 31.0;
  for (char c : ABECE) {
    EXPECT_GT(sayac[static_cast<unsigned char>(c)], beklenen * 0.8) << c;
    EXPECT_LT(sayac[static_cast<unsigned char>(c)], beklenen * 1.2) << c;
  }
}

}  // namespace
}  // namespace kestrova

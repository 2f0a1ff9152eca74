/*
 * Checks the proof texts for accounts and hosts and the Ed25519 signatures made over them. A
 * binder is placed behind a role prefix, an AnahtarCifti signs the text, and
 * hesap_imzasini_dogrula must accept only the matching key, text and signature. One test uses a
 * fixed seed, the other fresh key pairs.
 */
#include "cekirdek/baglanti/imza.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(Imza, KanitMetinleri) {
  Baglayici e{};
  e.fill(0xab);
  auto h = hesap_kaniti_metni(e);
  auto o = host_kaniti_metni(e);
  // 15 prefix bytes plus the 32-byte binder make 47; the host prefix is one byte shorter, hence
  // 46.
  ASSERT_EQ(h.size(), 47u);
  ASSERT_EQ(o.size(), 46u);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 15), "kestrova-hesap:");
  EXPECT_EQ(std::string(o.begin(), o.begin() + 14), "kestrova-host:");
  EXPECT_EQ(h.back(), 0xab);
}

TEST(Imza, Rfc8032Test1) {
  // RFC 8032, 7.1 TEST 1: boş mesaj.
  const std::array<std::uint8_t, 32> tohum = {
      0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
      0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
  auto c = AnahtarCifti::tohumdan(tohum);
  // Ed25519 signing is deterministic, so a fixed seed allows fixed expected bytes; the first and
  // last stand for the whole.
  EXPECT_EQ(c.acik()[0], 0xd7);
  EXPECT_EQ(c.acik()[31], 0x1a);
  auto imza = c.imzala({});
  EXPECT_EQ(imza[0], 0xe5);
  EXPECT_EQ(imza[63], 0x0b);
  EXPECT_TRUE(hesap_imzasini_dogrula(c.acik(), {}, imza));
}

TEST(Imza, DogrulamaReddeder) {
  auto c = AnahtarCifti::uret();
  auto baska = AnahtarCifti::uret();
  Baglayici e{};
  auto metin = hesap_kaniti_metni(e);
  auto imza = c.imzala(metin);
  EXPECT_TRUE(hesap_imzasini_dogrula(c.acik(), metin, imza));

  std::span<const std::uint8_t> tam(imza);
  EXPECT_FALSE(hesap_imzasini_dogrula(c.acik(), metin, tam.first(63)));
  Baytlar uzun(imza.begin(), imza.end());
  uzun.push_back(0);
  EXPECT_FALSE(hesap_imzasini_dogrula(c.acik(), metin, uzun));
  EXPECT_FALSE(hesap_imzasini_dogrula(baska.acik(), metin, imza));
  // The binder is the same and only the prefix differs, so an account proof can't pass as a host
  // proof.
  EXPECT_FALSE(hesap_imzasini_dogrula(c.acik(), host_kaniti_metni(e), imza));
  std::array<std::uint8_t, 32> gecersiz{};  // küçük mertebe
  EXPECT_FALSE(hesap_imzasini_dogrula(gecersiz, metin, imza));
  EXPECT_FALSE(hesap_imzasini_dogrula(std::span(c.acik()).first(31), metin, imza));
  Imza bozuk = imza;
  bozuk[10] ^= 1;
  EXPECT_FALSE(hesap_imzasini_dogrula(c.acik(), metin, bozuk));
}

}  // namespace
}  // namespace kestrova

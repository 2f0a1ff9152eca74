/*
 * Checks the password exchange on its own, without a network. pake_baslat turns a password into a
 * state and a message, and pake_bitir combines a state with the other side's message into a key or
 * an error. Different passwords still give a key on each side, so a mismatch shows only when keys
 * or confirmation digests are compared. onay_ozeti ties the key to a role and to the connection's
 * baglayici.
 */
#include "cekirdek/oturum/pake.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {
namespace {

// sodium_bin2hex also writes a closing zero, so 32 bytes need 65 characters; pop_back then leaves
// 64.
std::string hex(std::span<const std::uint8_t> b) {
  std::string s(b.size() * 2 + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), b.data(), b.size());
  s.pop_back();
  return s;
}

Baglayici baglayici(std::uint8_t tohum) {
  Baglayici e;
  // Seeds 1 and 2 give values that differ in every byte; the cast wraps sums above 255.
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(tohum + i);
  return e;
}

TEST(Pake, KarartmaNoktasiSabitVeGecerli) {
  const auto& s = pake_karartma_noktasi();
  // libsodium accepts only a canonical point on the curve, in the main subgroup and not of small
  // order.
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(s.data()), 1);
  // Her kurulumda aynı olmalı: değişirse eski sürümlerle parola kanıtı tutmaz.
  EXPECT_EQ(hex(s), "94ecb118e1ba3040f89475a0cce15f54adc5913ade89eb492e552294a3eed485");
}

TEST(Pake, MesajBicimi) {
  auto a = pake_baslat("parola");
  auto b = pake_baslat("parola");
  auto ma = a.mesaj();
  ASSERT_EQ(ma.size(), PAKE_MESAJ_BOYU);
  EXPECT_EQ(ma[0], 0x53);
  // Her başlangıç yeni bir rastgele skaler kullanır.
  EXPECT_NE(ma, b.mesaj());
}

TEST(Pake, AyniParolaAyniAnahtarFarkliParolaFarkliAnahtar) {
  struct Durum {
    std::string bir, iki;
    bool esit;
  };
  const Durum durumlar[] = {
      {"abc234", "abc234", true},
      {"", "", true},
      {"Şifre-ğüı", "Şifre-ğüı", true},
      {"abc234", "abc235", false},
      {"", "a", false},
  };
  for (const auto& d : durumlar) {
    auto a = pake_baslat(d.bir);
    auto b = pake_baslat(d.iki);
    auto ka = pake_bitir(a, b.mesaj());
    auto kb = pake_bitir(b, a.mesaj());
    // Both calls must succeed even in the rows with unequal passwords.
    ASSERT_TRUE(ka.tamam()) << d.bir;
    ASSERT_TRUE(kb.tamam()) << d.iki;
    EXPECT_EQ(*ka == *kb, d.esit) << d.bir << " / " << d.iki;
  }
}

TEST(Pake, KopyaDurumBirdenCokMesajlaBitirilebilir) {
  auto izleyici = pake_baslat("kalici");
  auto h0 = pake_baslat("gecici");
  auto h1 = pake_baslat("kalici");
  // A viewer can try its one password against several host messages by finishing a copy of the
  // state for each. Only the "kalici" pair agrees.
  PakeDurumu kopya0 = izleyici, kopya1 = izleyici;
  auto k0 = pake_bitir(kopya0, h0.mesaj());
  auto k1 = pake_bitir(kopya1, h1.mesaj());
  ASSERT_TRUE(k0.tamam() && k1.tamam());
  auto hk1 = pake_bitir(h1, izleyici.mesaj());
  ASSERT_TRUE(hk1.tamam());
  EXPECT_EQ(*k1, *hk1);
  EXPECT_NE(*k0, *hk1);
}

TEST(Pake, BozukMesajlarReddedilir) {
  auto d = pake_baslat("x");
  auto iyi = pake_baslat("x").mesaj();
  Baytlar kisa(iyi.begin(), iyi.end() - 1);
  Baytlar uzun = iyi;
  uzun.push_back(0);
  Baytlar isaret = iyi;
  isaret[0] = 0x54;
  Baytlar birim(33, 0);  // birim öğe: (0, 1)
  birim[0] = 0x53;
  birim[1] = 1;
  Baytlar egri_disi(33, 0xff);
  egri_disi[0] = 0x53;
  // Küçük mertebeli bir nokta (mertebe 4): y = 0.
  Baytlar kucuk_mertebe(33, 0);
  kucuk_mertebe[0] = 0x53;
  const Baytlar* kotuler[] = {&kisa, &uzun, &isaret, &birim, &egri_disi, &kucuk_mertebe};
  // The same state is used for every bad message and then for the good one, so a rejected message
  // must not spoil it.
  for (const Baytlar* k : kotuler) EXPECT_FALSE(pake_bitir(d, *k).tamam());
  Baytlar bos;
  EXPECT_FALSE(pake_bitir(d, bos).tamam());
  EXPECT_TRUE(pake_bitir(d, iyi).tamam());
}

TEST(Pake, KendiMesajiniGeriAlanAyniAnahtariBulamaz) {
  // Aradaki biri hostun mesajını hosta geri yansıtırsa ortak değer izleyiciyle eşleşmez.
  auto izleyici = pake_baslat("p");
  auto host = pake_baslat("p");
  auto yansima = pake_bitir(host, host.mesaj());
  auto gercek = pake_bitir(izleyici, host.mesaj());
  ASSERT_TRUE(gercek.tamam());
  // Either outcome is accepted: the reflected message is refused, or it yields a different key.
  if (yansima.tamam()) {
    EXPECT_NE(*yansima, *gercek);
  }
}

TEST(Pake, OnayOzetleri) {
  auto e1 = baglayici(1), e2 = baglayici(2);
  PakeAnahtari k{};
  k[0] = 7;
  auto baglanan = onay_ozeti(etiket::ROL_BAGLANAN, k, e1);
  EXPECT_NE(baglanan, onay_ozeti(etiket::ROL_HOST, k, e1));
  EXPECT_NE(baglanan, onay_ozeti(etiket::ROL_BAGLANAN, k, e2));

  std::vector<Sonuc<PakeAnahtari>> sonuclar;
  sonuclar.emplace_back(basarisiz(Hata("x")));
  sonuclar.emplace_back(k);
  auto ozetler = onay_ozetleri(sonuclar, e1);
  ASSERT_EQ(ozetler.size(), 2u);
  // A failed result keeps its place as a default digest, so the indexes still match the inputs.
  EXPECT_EQ(ozetler[0], OnayOzeti{});
  EXPECT_EQ(ozetler[1], baglanan);

  EXPECT_TRUE(ozet_esit_mi(baglanan, baglanan));
  auto son_bayt = baglanan;
  // Flipping one bit in the last of 32 bytes shows that the comparison reaches the end.
  son_bayt[31] ^= 1;
  EXPECT_FALSE(ozet_esit_mi(baglanan, son_bayt));
}

TEST(Pake, TamDegisimOnayiTutar) {
  auto e = baglayici(9);
  auto izleyici = pake_baslat("sifre1");
  auto host = pake_baslat("sifre1");
  auto ki = pake_bitir(izleyici, host.mesaj());
  auto kh = pake_bitir(host, izleyici.mesaj());
  ASSERT_TRUE(ki.tamam() && kh.tamam());
  // Each side computes both roles' digests, its own to send and the other's to check.
  EXPECT_TRUE(ozet_esit_mi(onay_ozeti(etiket::ROL_BAGLANAN, *ki, e), onay_ozeti(etiket::ROL_BAGLANAN, *kh, e)));
  EXPECT_TRUE(ozet_esit_mi(onay_ozeti(etiket::ROL_HOST, *kh, e), onay_ozeti(etiket::ROL_HOST, *ki, e)));
}

}  // namespace
}  // namespace kestrova

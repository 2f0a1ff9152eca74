/*
 * Checks that a result holds either a value or an error, that the failure path can be read without
 * touching a value, and that wrapping an error puts the new message before its cause.
 */
#include "cekirdek/tel/hata.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

Sonuc<int> bol(int a, int b) {
  if (b == 0) return Hata("sıfıra bölünemez");
  return a / b;
}

TEST(Sonuc, DegerVeHata) {
  auto iyi = bol(6, 3);
  ASSERT_TRUE(iyi.tamam());
  EXPECT_EQ(*iyi, 2);
  auto kotu = bol(1, 0);
  ASSERT_FALSE(kotu.tamam());
  EXPECT_EQ(kotu.hata().mesaj, "sıfıra bölünemez");
  EXPECT_EQ(kotu.deger_yoksa(-1), -1);
}

TEST(Sonuc, AyniTurlerdeBasarisizAcikca) {
  // Value and error share a type here, so basarisiz marks the failure; the plain string below
  // becomes the value.
  Sonuc<std::string, std::string> s = basarisiz(std::string("olmadı"));
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata(), "olmadı");
  Sonuc<std::string, std::string> d = std::string("oldu");
  EXPECT_EQ(*d, "oldu");
}

TEST(Hata, ZincirNedenleriSiraylaGosterir) {
  Hata ic("bağlantı kesildi");
  Hata dis = ic.sarmala("kayıt başarısız");
  EXPECT_EQ(dis.mesaj, "kayıt başarısız");
  EXPECT_EQ(dis.zincir(), "kayıt başarısız: bağlantı kesildi");
  Bos b = dis;
  EXPECT_FALSE(b.tamam());
  Bos t;
  EXPECT_TRUE(t.tamam());
}

}  // namespace
}  // namespace kestrova

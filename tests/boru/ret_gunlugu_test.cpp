// Reddedilen bağlantıların sınırlı günlüğü: aralık başına ilk satırlar, sonra tek özet.
#include "kestrova/boru/ret_gunlugu.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using An = RetGunlugu::An;

TEST(RetGunlugu, AralikBasinaIlkSatirlarSonraTekOzet) {
  RetGunlugu g(RetGunlugu::Ayar{3, 60s});
  const An t0{};
  struct Adim {
    std::chrono::seconds an;
    const char* satir;
    std::vector<std::string> yazilan;
  };
  const std::string ozet2 = "başka oturumdan 2 yetkisiz bağlantı daha reddedildi (son 60 saniyede)";
  const std::string ozet1 = "başka oturumdan 1 yetkisiz bağlantı daha reddedildi (son 60 saniyede)";
  const Adim adimlar[] = {
      {0s, "a", {"a"}},   {1s, "b", {"b"}},   {2s, "c", {"c"}},  {3s, "d", {}}, {59s, "e", {}},
      // Aralık bitti: önce özet, sonra yeni aralığın ilk satırı.
      {60s, "f", {ozet2, "f"}},
      {61s, "g", {"g"}},  {62s, "h", {"h"}},  {63s, "i", {}},
      // Uzun sessizlikten sonra: bekleyen özet ve yeni aralık.
      {500s, "j", {ozet1, "j"}},
  };
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.satir);
    EXPECT_EQ(g.ret(a.satir, t0 + a.an), a.yazilan);
  }
  EXPECT_FALSE(g.ozet_ani());
}

TEST(RetGunlugu, OzetAralikSonundaBirKez) {
  RetGunlugu g(RetGunlugu::Ayar{1, 10s});
  const An t0{};
  EXPECT_EQ(g.ret("a", t0), std::vector<std::string>{"a"});
  EXPECT_FALSE(g.ozet_ani());  // sayılmış ret yok: özet de yok
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(g.ret("x", t0 + 1s).empty());
  ASSERT_EQ(g.ozet_ani(), t0 + 10s);
  EXPECT_FALSE(g.ozet(t0 + 9s));
  EXPECT_EQ(g.ozet(t0 + 10s), "başka oturumdan 1000 yetkisiz bağlantı daha reddedildi (son 10 saniyede)");
  EXPECT_FALSE(g.ozet(t0 + 11s));
  EXPECT_FALSE(g.ozet_ani());
}

}  // namespace
}  // namespace kestrova

/*
 * Exercises how approval requests travel through an OnayMasasi: onay_iste publishes an event to
 * the subscribers and returns an OnayYaniti, onay_yanitla settles that request by its id, and
 * sonucta hands the outcome to a callback. A shower has to be registered with gosteren_ekle first,
 * otherwise a request ends unanswered at once. An OnayYaniti destroyed while still undecided
 * withdraws its request. The tests drain the subscriber queues without waiting, so they run on a
 * single thread.
 */
#include "kestrova/boru/onay_masasi.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Yanıtın sonucu: henüz yok, ya da (izin/ret/yanıtsız).
struct Sonuc {
  // The outer optional is empty until the callback has run; the inner one is then true, false or,
  // for an unanswered request, nullopt.
  std::optional<std::optional<bool>> deger;
};

// The callback holds its own shared_ptr, so the result can still be read after y has been
// destroyed.
std::shared_ptr<Sonuc> izle(OnayYaniti& y) {
  auto s = std::make_shared<Sonuc>();
  y.sonucta([s](std::optional<bool> c) { s->deger = c; });
  return s;
}

std::vector<OnayOlayi> bosalt(Yayin<OnayOlayi>::Alici& a) {
  std::vector<OnayOlayi> v;
  while (auto o = a.hemen_al()) v.push_back(*o);
  return v;
}

class Masa : public ::testing::Test {
 protected:
  std::shared_ptr<OnayMasasi> masa = std::make_shared<OnayMasasi>();
};

TEST_F(Masa, GosterenYoksaHemenYanitsizVeKimlikAlinmaz) {
  auto alici = masa->onay_olaylarina_abone_ol();
  auto y = masa->onay_iste("Ali", 123456789);
  auto s = izle(y);
  ASSERT_TRUE(s->deger);
  EXPECT_EQ(*s->deger, std::nullopt);
  EXPECT_EQ(y.kimlik(), 0u);
  EXPECT_TRUE(bosalt(*alici).empty());
  masa->gosteren_ekle();
  auto ilk = masa->onay_iste("Ali", 123456789);
  // The refused request used up no id, so the first one that can be shown gets 1.
  EXPECT_EQ(ilk.kimlik(), 1u);
}

TEST_F(Masa, KimliklerBirdenBaslarGeriCekilenDeSayilir) {
  masa->gosteren_ekle();
  auto alici = masa->onay_olaylarina_abone_ol();
  {
    auto y = masa->onay_iste("Ali", 111111111);
    EXPECT_EQ(y.kimlik(), 1u);
  }  // bekleyen vazgeçti
  auto y2 = masa->onay_iste("Veli", 222222222);
  EXPECT_EQ(y2.kimlik(), 2u);
  // A withdrawal is published under the same id, with an empty name and ONAY_IPTALI in place of
  // the number.
  EXPECT_EQ(bosalt(*alici), (std::vector<OnayOlayi>{{1, "Ali", 111111111}, {1, "", ONAY_IPTALI}, {2, "Veli", 222222222}}));
  // Geç gelen yanıt bir şey değiştirmez; bekleyen ikinci istek etkilenmez.
  masa->onay_yanitla(1, true);
  auto s2 = izle(y2);
  EXPECT_FALSE(s2->deger);
}

TEST_F(Masa, YanitlananIstekGeriCekilmez) {
  masa->gosteren_ekle();
  auto tepsi1 = masa->onay_olaylarina_abone_ol();
  auto tepsi2 = masa->onay_olaylarina_abone_ol();
  std::shared_ptr<Sonuc> s;
  {
    auto y = masa->onay_iste("Ali", 123456789);
    s = izle(y);
    EXPECT_EQ(bosalt(*tepsi1).size(), 1u);
    EXPECT_EQ(bosalt(*tepsi2).size(), 1u);
    masa->onay_yanitla(1, true);   // ilk yanıt karar verir
    masa->onay_yanitla(1, false);  // ikincisi yok sayılır
    masa->onay_yanitla(99, false);
  }
  ASSERT_TRUE(s->deger);
  EXPECT_EQ(*s->deger, std::optional<bool>(true));
  EXPECT_TRUE(bosalt(*tepsi1).empty());
}

TEST_F(Masa, YanitOncedenGeldiyseHemenVerilir) {
  masa->gosteren_ekle();
  auto y = masa->onay_iste("Ali", 1);
  masa->onay_yanitla(y.kimlik(), false);
  auto s = izle(y);
  ASSERT_TRUE(s->deger);
  EXPECT_EQ(*s->deger, std::optional<bool>(false));
}

TEST_F(Masa, SonradanAboneOlanEskiOlaylariGormez) {
  masa->gosteren_ekle();
  auto y = masa->onay_iste("Ali", 1);  // yayın henüz yok: olay düşer
  auto alici = masa->onay_olaylarina_abone_ol();
  EXPECT_TRUE(bosalt(*alici).empty());
  masa->gosteren_cikar();
  EXPECT_EQ(masa->gosteren_sayisi(), 0u);
}

TEST_F(Masa, GerideKalanAliciEnEskileriKacirir) {
  masa->gosteren_ekle();
  auto alici = masa->onay_olaylarina_abone_ol();
  std::vector<OnayYaniti> yanitlar;
  for (int i = 0; i < 10; ++i) yanitlar.push_back(masa->onay_iste("x", static_cast<std::uint32_t>(i)));
  const auto v = bosalt(*alici);
  ASSERT_EQ(v.size(), ONAY_YAYINI_ODASI);
  // Ten requests get ids 1 to 10. The queue drops the oldest two, 1 and 2, so 3 to 10 remain and
  // kacirilan reports 2.
  EXPECT_EQ(v.front().kimlik, 3u);
  EXPECT_EQ(v.back().kimlik, 10u);
  EXPECT_EQ(alici->kacirilan(), 2u);
}

}  // namespace
}  // namespace kestrova

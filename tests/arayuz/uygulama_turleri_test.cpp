/*
 * Checks the value types shared by the interface: the tab and address book flag of the page kinds,
 * the writing of an error into a window's work state, and the number of alternatives in three
 * variants.
 */
#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/arayuz/uygulama.hpp"

#include <gtest/gtest.h>

namespace kestrova::ana {
namespace {

TEST(UygulamaTurleri, SayfaninSekmesiVeDefterGorunumleri) {
  using T = Sayfa::Tur;
  const struct {
    T tur;
    int sekme;
    bool defter;
  } tablo[] = {{T::Baglan, 0, false},      {T::TumBilgisayarlar, 1, true}, {T::SikKullanilanlar, 1, true},
               {T::Cevrimici, 1, true},    {T::Gecmis, 2, false},          {T::Sube, 1, true},
               {T::Subesiz, 1, true},      {T::Ayarlar, 3, false}};
  for (const auto& s : tablo) {
    Sayfa sayfa{s.tur, {}};
    EXPECT_EQ(sayfa.sekme(), s.sekme) << static_cast<int>(s.tur);
    EXPECT_EQ(sayfa.defter_gorunumu_mu(), s.defter) << static_cast<int>(s.tur);
  }
}

TEST(UygulamaTurleri, PencereyeHataYazmakBeklemeyiIndirir) {
  Pencere p{pencereler::Kayit{}};
  p.is()->bekliyor = true;
  pencereye_hata_yaz(p, "olmadı");
  ASSERT_NE(p.al<pencereler::Kayit>(), nullptr);
  EXPECT_FALSE(p.is()->bekliyor);
  EXPECT_EQ(p.is()->hata, "olmadı");
  // Onay isteğinin iş durumu yoktur; yazmak bir şey yapmaz.
  Pencere onay{pencereler::BaglantiIstegi{"Ayşe", 7, {}}};
  // A window without a work state returns null from is(), so callers must check before they
  // dereference it.
  EXPECT_EQ(onay.is(), nullptr);
  pencereye_hata_yaz(onay, "x");
  EXPECT_EQ(onay.al<pencereler::BaglantiIstegi>()->ad, "Ayşe");
}

TEST(UygulamaTurleri, TurlerinSayilari) {
  // Adding or removing an alternative must be matched here; a swap of one for another leaves the
  // count unchanged.
  EXPECT_EQ(std::variant_size_v<Eylem::Deger>, 18u);
  EXPECT_EQ(std::variant_size_v<Pencere::Deger>, 16u);
  EXPECT_EQ(std::variant_size_v<IsSonucu::Deger>, 23u);
}

}  // namespace
}  // namespace kestrova::ana

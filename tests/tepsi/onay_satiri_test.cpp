/*
 * Checks the row built from a requester's name, first the badge initials alone, then the full plan
 * of badge and two-part label.
 */
#include "kestrova/tepsi/onay_satiri.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(OnaySatiri, RozetHarfleri) {
  // Capitals follow Turkish rules, so i gives İ and ı gives I; a bracket can be an initial, and a
  // name of only blanks, no-break space included, gives none.
  const std::pair<std::string_view, std::string_view> durumlar[] = {
      {"mavi kuş evi", "MK"},          {"özlem", "Ö"},   {"  Ayşe\t  yılmaz ", "AY"}, {"ismail ılgaz", "İI"},
      {"Veli (paylaşan: Ali)", "V("},  {"", ""},        {" \u00a0 ", ""},          {"çağrı şen kaya", "ÇŞ"},
  };
  for (const auto& [ad, harfler] : durumlar) EXPECT_EQ(onay_rozeti_harfleri(ad), harfler) << ad;
}

// Satırın planı: rozet kendi renginde adın baş harfleriyle; etiket ad birinci, ek ikinci renkte,
// arada boşluk olmadan.
TEST(OnaySatiri, CizimPlani) {
  const OnaySatiri s = onay_satiri("mavi kuş evi", 0x2E7D32, 0x111111, 0x666666);
  EXPECT_EQ(s.rozet.renk, 0x2E7D32u);
  EXPECT_EQ(s.rozet.harfler, "MK");
  EXPECT_EQ(s.etiket[0].metin, "mavi kuş evi");
  EXPECT_EQ(s.etiket[0].renk, 0x111111u);
  EXPECT_EQ(s.etiket[1].renk, 0x666666u);
  // The first piece is exactly the name, so the separating space has to open the second.
  EXPECT_EQ(s.etiket[0].metin + s.etiket[1].metin,
            "mavi kuş evi bu bilgisayara bağlanmak istiyor. İzin verirseniz ekranınızı görür ve kullanabilir.");
}

}  // namespace
}  // namespace kestrova

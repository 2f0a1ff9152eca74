#include "kestrova/tepsi/onay_satiri.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(OnaySatiri, RozetHarfleri) {
  const std::pair<std::string_view, std::string_view> durumlar[] = {
      {"mavi kuş evi", "MK"},          {"özlem", "Ö"},   {"  Ayşe\t  yılmaz ", "AY"}, {"ismail ılgaz", "İI"},
      {"Veli (paylaşan: Ali)", "V("},  {"", ""},        {" \u00a0 ", ""},          {"çağrı şen kaya", "ÇŞ"},
  };
  for (const auto& [ad, harfler] : durumlar) EXPECT_EQ(onay_rozeti_harfleri(ad), harfler) << ad;
}

}  // namespace
}  // namespace kestrova

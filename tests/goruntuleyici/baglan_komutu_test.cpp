// `kestrova baglan` seçenekleri: şifrenin kaynağı ve hatalar.
#include <gtest/gtest.h>

#include "kestrova/goruntuleyici/baglan_komutu.hpp"

namespace kestrova {
namespace {

TEST(BaglanSecenekleri, SifreninKaynagiVeHatalar) {
  struct Durum {
    std::vector<std::string> sozcukler;
    std::optional<std::string> satir;  // standart girdinin kırpılmış satırı (yoksa okuma hatası)
    std::string hedef, sifre, hata;
  };
  const Durum durumlar[] = {
      {{"baglan"}, "", "", "", "kullanım: kestrova baglan <numara|ip> --sifre <şifre>"},
      {{"baglan", "1.2.3.4"}, "", "", "", "--sifre gerekli"},
      {{"baglan", "1.2.3.4", "--sifre"}, "", "", "", "--sifre gerekli"},
      {{"baglan", "1.2.3.4", "--sifre", "abc"}, "", "1.2.3.4", "abc", ""},
      // --sifre-stdin üstün gelir; --sifre'nin değeri kullanılmaz.
      {{"baglan", "ad@firma", "--sifre", "abc", "--sifre-stdin"}, "gizli 1", "ad@firma", "gizli 1", ""},
      {{"baglan", "ad@firma", "--sifre-stdin"}, "", "ad@firma", "", ""},
      {{"baglan", "ad@firma", "--sifre-stdin"}, std::nullopt, "", "", "standart girdi kapandı"},
      // "--sifre" ikinci sözcükse hedeftir; değeri ondan sonraki sözcük.
      {{"baglan", "--sifre", "xyz"}, "", "--sifre", "xyz", ""},
  };
  for (const auto& d : durumlar) {
    int okuma = 0;
    auto r = baglan_secenekleri(d.sozcukler, [&]() -> Sonuc<std::string> {
      ++okuma;
      if (!d.satir) return Hata("standart girdi kapandı");
      return *d.satir;
    });
    const std::string ad = d.sozcukler.size() > 2 ? d.sozcukler[2] : "-";
    if (!d.hata.empty()) {
      ASSERT_FALSE(r) << ad;
      EXPECT_EQ(r.hata().mesaj, d.hata) << ad;
      continue;
    }
    ASSERT_TRUE(r) << r.hata().mesaj;
    EXPECT_EQ(r->hedef, d.hedef);
    EXPECT_EQ(r->sifre, d.sifre);
    EXPECT_EQ(okuma, d.satir && std::find(d.sozcukler.begin(), d.sozcukler.end(), "--sifre-stdin") != d.sozcukler.end());
  }
}

}  // namespace
}  // namespace kestrova

// Pencerenin klavyesi, düzenler farklıyken (metin kipi): yerel bileşimin ölü tuşu gönderilmez,
// tuşsuz gelen metin karakter olarak gider, bu bilgisayarın düzeni değişince kip onu izler.
#include <gtest/gtest.h>

#include <vector>

#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "tests/ortak/sahte_pencere.hpp"

namespace kestrova {
namespace {

namespace po = pencere_olayi;
namespace go = goruntuleyici_olayi;

// Girdi olayının beklenen türde olduğunu denetleyip içeriğini verir.
template <class T>
T olay_ici(const GirdiOlayi& o) {
  const T* p = o.al<T>();
  EXPECT_TRUE(p) << "beklenmeyen girdi türü";
  return p ? *p : T{};
}

class MetinKipi : public ::testing::Test {
 protected:
  test::SahteDongu dongu;
  std::vector<GirdiOlayi> girdiler;
  Goruntuleyici g = goruntuleyici_kur(
      "pc", "tr-q",
      [this](GirdiOlayi o) {
        girdiler.push_back(o);
        return true;
      },
      [](OturumKomutu) { return true; }, std::make_shared<AktarimPaylasimi>());

  void karsi_duzen(const char* kod) { kullanici_olayi_isle(g, dongu, go::BaglantiKuruldu{"pc", kod, 1, false}); }
  void pencere(const PencereOlayi& o) { pencere_olayi_isle(g, dongu, o); }
  void tus(FizikselTus t, bool basili, std::string metin = {}, bool bilesim = false) {
    po::Klavye k;
    k.tus = t;
    k.basili = basili;
    k.metin = std::move(metin);
    k.bilesim = bilesim;
    pencere(k);
  }
};

// Almanca düzenin ölü ^ tuşu ve ardından "e": hosta yalnız "ê" gider. Tuşun kendisi gitseydi Türkçe
// hostta o yerdeki karakteri (") yazardı.
TEST_F(MetinKipi, OluTusGonderilmezBilesikKarakterGider) {
  karsi_duzen("04070407");
  tus(FizikselTus::TersTirnak, true, {}, true);
  tus(FizikselTus::TersTirnak, false);
  tus(FizikselTus::HarfE, true, "ê");
  tus(FizikselTus::HarfE, false);
  ASSERT_EQ(girdiler.size(), 1u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Karakter>(girdiler[0]), (GirdiOlayi::Karakter{U'ê'}));
  // Aynı düzende tuş kipi: ölü tuş da tuş olarak gider (bileşimi hosttaki uygulama yapar).
  girdiler.clear();
  karsi_duzen("tr-q");
  tus(FizikselTus::TersTirnak, true, {}, true);
  tus(FizikselTus::TersTirnak, false);
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x29, false, true}));
  EXPECT_EQ(olay_ici<GirdiOlayi::Tus>(girdiler[1]), (GirdiOlayi::Tus{0x29, false, false}));
  // Ctrl basılıyken metin kipi yoktur: bileşim tuşu da tuş olarak gider.
  girdiler.clear();
  karsi_duzen("en-us");
  pencere(po::Degistiriciler{tus_maskesi::ctrl});
  tus(FizikselTus::TersTirnak, true, {}, true);
  pencere(po::Degistiriciler{0});
  ASSERT_EQ(girdiler.size(), 1u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x29, false, true}));
}

// Giriş yönteminin bir tuşa iliştirilmeden verdiği metin metin kipinde karakterdir; tuş kipinde
// tuşlar zaten gitmiştir, metin gönderilmez.
TEST_F(MetinKipi, TussuzMetin) {
  po::Klavye metin;
  metin.basili = true;
  metin.metin = "ğü";
  karsi_duzen("en-us");
  pencere(metin);
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Karakter>(girdiler[0]), (GirdiOlayi::Karakter{U'ğ'}));
  EXPECT_EQ(olay_ici<GirdiOlayi::Karakter>(girdiler[1]), (GirdiOlayi::Karakter{U'ü'}));
  girdiler.clear();
  karsi_duzen("tr-q");
  pencere(metin);
  EXPECT_TRUE(girdiler.empty());
}

// Bu bilgisayarın düzeni oturum sürerken değişir: iki düzen eşitlenince tuş kipine, ayrılınca metin
// kipine geçilir.
TEST_F(MetinKipi, YerelDuzenDegisinceKipIzler) {
  karsi_duzen("en-us");
  tus(FizikselTus::HarfA, true, "a");
  tus(FizikselTus::HarfA, false);
  ASSERT_EQ(girdiler.size(), 1u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Karakter>(girdiler[0]), (GirdiOlayi::Karakter{U'a'}));
  girdiler.clear();
  pencere(po::DuzenDegisti{"en-us"});
  EXPECT_EQ(g.klavye_duzeni, "en-us");
  tus(FizikselTus::HarfA, true, "a");
  tus(FizikselTus::HarfA, false);
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x1E, false, true}));
  girdiler.clear();
  pencere(po::DuzenDegisti{"tr-q"});
  tus(FizikselTus::HarfA, true, "a");
  ASSERT_EQ(girdiler.size(), 1u);
  EXPECT_EQ(olay_ici<GirdiOlayi::Karakter>(girdiler[0]), (GirdiOlayi::Karakter{U'a'}));
}

}  // namespace
}  // namespace kestrova

// Üst çubuk: sekmelerin yerleşimi ve açtığı sayfalar, durum rozetinin tablosu, baş harfler ve
// ipucu; başsız karelerde sekme tıklamaları, giriş düğmesi ve tema satırının hemen uygulanması.
#include "kestrova/arayuz/ust_cubuk.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrova/arayuz/tema_imgui.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

TEST(UstCubuk, SekmeYerlesimi) {
  const float g[] = {40, 90, 50, 50};
  const SekmeYerlesimi y = sekme_yerlesimi(g, Nokta{600, 29});
  // A tab is its text plus 30, so 40, 90, 50, 50 become 70, 120, 80, 80, and the strip adds 3 at
  // both ends: w = 356. Centred on x 600 it runs from 422 to 778; the tabs sit 3 inside it and
  // touch with no gap.
  const float w = 70 + 120 + 80 + 80 + 6;
  EXPECT_EQ(y.serit, (Dikdortgen{{600 - w / 2, 11}, {600 + w / 2, 47}}));
  ASSERT_EQ(y.sekmeler.size(), 4u);
  EXPECT_EQ(y.sekmeler[0], (Dikdortgen{{600 - w / 2 + 3, 14}, {600 - w / 2 + 73, 44}}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(y.sekmeler[i].ust.x, y.sekmeler[i - 1].alt.x);
  EXPECT_FLOAT_EQ(y.sekmeler[3].alt.x, y.serit.alt.x - 3);
}

TEST(UstCubuk, SekmeninSayfasi) {
  const Sayfa baglan = Sayfa::baglan();
  const Sayfa sube = Sayfa::sube("g6");
  const Sayfa ayarlar{Sayfa::Tur::Ayarlar, {}};
  struct Durum {
    const char* ad;
    std::uint8_t sekme;
    Sayfa sayfa, son;
    std::optional<Sayfa> beklenen;
  };
  // Columns after the name are clicked tab, current page, last address book page and expected
  // result. nullopt means the tab is already active. Tab 1 returns to the last book page instead
  // of a fixed one: from Ayarlar it leads back to branch g6.
  const Durum durumlar[] = {
      {"etkin sekme bir sey yapmaz", 0, baglan, sube, std::nullopt},
      {"adres defteri subeye doner", 1, ayarlar, sube, sube},
      {"subedeyken adres defteri etkin", 1, sube, sube, std::nullopt},
      {"gecmis", 2, baglan, sube, Sayfa{Sayfa::Tur::Gecmis, {}}},
      {"ayarlar", 3, sube, sube, ayarlar},
      {"baglan", 0, Sayfa{Sayfa::Tur::Subesiz, {}}, sube, baglan},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(sekme_sayfasi(d.sekme, d.sayfa, d.son), d.beklenen) << d.ad;
  // Sayfaların sekmeleri [0, 1, 1, 1, 2, 1, 1, 3].
  const std::uint8_t beklenen[] = {0, 1, 1, 1, 2, 1, 1, 3};
  // The cast ties the table to the order of Sayfa::Tur, so a kind inserted in the middle shifts
  // the rows after it.
  for (std::uint8_t t = 0; t < 8; ++t) EXPECT_EQ((Sayfa{static_cast<Sayfa::Tur>(t), {}}).sekme(), beklenen[t]);
}

TEST(UstCubuk, DurumRozeti) {
  const Palet p = palet_yap(false);
  const InternetDurumu bagli{true, "Bağlı"};
  const InternetDurumu kopuk{false, "Sunucuya ulaşılamıyor"};
  const InternetDurumu bos{false, ""};
  struct Durum {
    const char* ad;
    // Read in order: host present, session open, server state if reported, local network on, error
    // text if there is one.
    RozetGirdisi g;
    std::optional<DurumRozeti> beklenen;
  };
  // The rows show the order of the decision: an open session wins even when the server is down. An
  // unreported server counts as connected. With the server down the tooltip is the server's own
  // text, left empty if that is empty. Without a host, an error gives a badge with no colour, and
  // no error gives no badge.
  const Durum durumlar[] = {
      {"oturum her seyden once", {true, true, kopuk, true, std::nullopt},
       DurumRozeti{"Oturum açık", p.tehlike, "Bu bilgisayara şu an bağlı biri var"}},
      {"bildirilmemis sunucu hazir sayilir", {true, false, std::nullopt, true, std::nullopt},
       DurumRozeti{"Hazır", p.basari, "Aktarım sunucusuna bağlı; internetten ve yerel ağdan bulunur"}},
      {"bagli, yerel ag kapali", {true, false, bagli, false, std::nullopt},
       DurumRozeti{"Hazır", p.basari, "Aktarım sunucusuna bağlı; internetten bulunur"}},
      {"yalniz yerel ag", {true, false, kopuk, true, std::nullopt},
       DurumRozeti{"Yalnız yerel ağ", p.vurgu, "Sunucuya ulaşılamıyor"}},
      {"bos metin ipucusuz", {true, false, bos, true, std::nullopt}, DurumRozeti{"Yalnız yerel ağ", p.vurgu, ""}},
      {"host yok, hata var", {false, false, std::nullopt, true, std::string("Kestrova hizmeti yanıt vermiyor")},
       DurumRozeti{"Bağlantı alınamıyor", std::nullopt, "Kestrova hizmeti yanıt vermiyor"}},
      {"host yok, hata yok", {false, false, std::nullopt, true, std::nullopt}, std::nullopt},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(durum_rozeti(d.g, p), d.beklenen) << d.ad;
}

TEST(UstCubuk, BasHarflerVeIpucu) {
  struct Durum {
    const char* ad;
    const char* harfler;
  };
  // Initials come from the first two words, runs of spaces are skipped, and a letter is a whole
  // character, not a byte: "Ö" takes two bytes in UTF-8. Capitals do not follow the Turkish rule
  // for dotted i, so "iclal" gives "I" and not "İ".
  const Durum durumlar[] = {
      {"Ayşe Yılmaz", "AY"}, {"ılgın şahin", "IŞ"}, {"iclal", "I"}, {"", ""},
      {"  Ali   Veli Deli ", "AV"}, {"Ömer", "Ö"},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(bas_harfler(d.ad), d.harfler) << d.ad;
  EXPECT_EQ(hesap_ipucu(HesapOzeti{Kullanici{"Ayşe Yılmaz", "ayse@ornek.invalid"}, "anadolu"}), "Ayşe Yılmaz · anadolu");
  EXPECT_EQ(hesap_ipucu(HesapOzeti{std::nullopt, "anadolu"}), "");
}

class UstCubukKaresi : public testing::Test {
 protected:
  test::BasliksizArayuz a{1200, 760};
  test::SahteArayuzPenceresi arayuz{a.gorunum()};
  std::vector<Eylem> eylemler;
  UstCubukGirdisi g;

  std::function<void()> ciz(const Palet& p) {
    // p is copied into the function, while g and eylemler are reached through this: changes made
    // to g after ciz returns are still seen when the frame is drawn.
    return [this, p] { ust_cubuk_ciz(arayuz, g, nullptr, p, eylemler); };
  }
  // Sekmenin ortası (çizimdeki ölçülerle).
  Nokta sekme_ortasi(std::size_t i) {
    std::array<float, 4> w{};
    a.kare([&] {
      // Font and centre must match those of ust_cubuk_ciz, otherwise the clicks land beside the
      // tab.
      for (std::size_t k = 0; k < 4; ++k) w[k] = yazi_olcusu(orantili_yazi(13), SEKMELER[k]).x;
    });
    const SekmeYerlesimi y = sekme_yerlesimi(w, Nokta{600, 29});
    const Dikdortgen& r = y.sekmeler[i];
    return Nokta{(r.ust.x + r.alt.x) / 2, (r.ust.y + r.alt.y) / 2};
  }
};

TEST_F(UstCubukKaresi, SekmeTiklamasiSayfaAcar) {
  const Palet p = palet_yap(false);
  g.sayfa = Sayfa::baglan();
  g.son_defter_sayfasi = Sayfa::sube("g6");
  // Etkin sekme ("Bağlan") hiçbir şey koymaz.
  const Nokta s0 = sekme_ortasi(0);
  a.tikla(s0.x, s0.y, ciz(p));
  EXPECT_TRUE(eylemler.empty());
  // "Adres defteri" son şube sayfasına döner.
  const Nokta s1 = sekme_ortasi(1);
  a.tikla(s1.x, s1.y, ciz(p));
  ASSERT_EQ(eylemler.size(), 1u);
  EXPECT_EQ(eylemler[0].al<eylemler::SayfaAc>()->sayfa, Sayfa::sube("g6"));
  // İşaret ilk karede koşar: pencere hemen yeniden çizilmek istenir.
  ASSERT_FALSE(arayuz.kare_istekleri.empty());
  EXPECT_EQ(arayuz.kare_istekleri.front().count(), 0);
}

TEST_F(UstCubukKaresi, GirisDugmesiVeTemaMenusu) {
  // The theme file is looked up under LOCALAPPDATA; a temporary directory keeps the test away from
  // the user's own tema.txt.
  test::GeciciDizin d;
  ::setenv("LOCALAPPDATA", d.yol().c_str(), 1);
  const Palet p = palet_yap(true);
  g.rozet.host_var = true;
  // Giriş düğmesi sağ kenarda (1200 − 22), dikeyde ortada.
  a.tikla(1200 - 22 - 20, 29, ciz(p));
  ASSERT_EQ(eylemler.size(), 1u);
  const auto* ac = eylemler[0].al<eylemler::PencereAc>();
  ASSERT_NE(ac, nullptr);
  const auto* hesap = ac->pencere.al<pencereler::Hesap>();
  ASSERT_NE(hesap, nullptr);
  EXPECT_TRUE(hesap->eposta.empty());

  // "Tema" düğmesi menüyü açar (eylem koymaz).
  float tema_x = 0;
  // Counted from the right edge: margin 22, the sign-in button as text plus 24, a gap of 14, then
  // 10 more to land inside the theme button.
  a.kare([&] { tema_x = 1200 - 22 - (yazi_olcusu(kalin_yazi(13), "Giriş yap").x + 24) - 14 - 10; });
  a.tikla(tema_x, 29, ciz(p));
  a.kare(ciz(p));
  // eylemler is not cleared between clicks, so the 1 is still the sign-in action from above and
  // the theme button has added nothing.
  EXPECT_EQ(eylemler.size(), 1u);

  ::unsetenv("LOCALAPPDATA");
}

TEST_F(UstCubukKaresi, TemaSatiriHemenUygular) {
  test::GeciciDizin d;
  ::setenv("LOCALAPPDATA", d.yol().c_str(), 1);
  const Palet p = palet_yap(false);
  // Tema satırı: "Tema" etiketinin altında "Sistem", "Açık", "Koyu"; seçim aynı karede uygulanır.
  a.gorunum().tercih = TemaTercihi::Koyu;
  auto satir = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    tema_satiri(arayuz, p);
  };
  float x = 0, y = 0;
  a.kare([&] {
    const float h = yazi_olcusu(orantili_yazi(12), "Tema").y;
    // Satırın ikinci parçası pencerenin iç kenarından (8) başlar.
    x = 8 + ImGui::CalcTextSize("Sistem").x + 8 + ImGui::CalcTextSize("Açık").x / 2;
    y = 100 + h + 8 + ImGui::GetTextLineHeight() / 2;
  });
  a.tikla(x, y, satir);
  EXPECT_EQ(a.gorunum().tercih, TemaTercihi::Acik);
  // Reading the file back shows that the click also saved the choice, not just changed it in
  // memory.
  EXPECT_EQ(temayi_oku(), TemaTercihi::Acik);
  ::unsetenv("LOCALAPPDATA");
}

TEST_F(UstCubukKaresi, DumanKaresiHerDurumda) {
  for (bool koyu : {false, true}) {
    const Palet p = palet_yap(koyu);
    g.hesap = HesapOzeti{Kullanici{"Ayşe Yılmaz", "a@ornek.invalid"}, "anadolu"};
    g.rozet = RozetGirdisi{true, true, std::nullopt, true, std::nullopt};
    a.kare(ciz(p));
    g.hesap.reset();
    g.rozet = RozetGirdisi{false, false, std::nullopt, true, std::string("hata")};
    a.kare(ciz(p));
    // A smoke test: frames must finish with draw data in both looks, signed in with an open
    // session and signed out with an error; nothing in the picture is compared.
    EXPECT_NE(a.cizim(), nullptr);
  }
}

}  // namespace
}  // namespace kestrova::ana

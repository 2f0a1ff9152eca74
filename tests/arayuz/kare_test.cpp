// Ana pencerenin karesi başsız: dönemsel denetimin bulduğu yeni sürüm pencerenin dikkat isteğine
// varır (görünürken de gizliyken de); gizliyken uyanış sonuçları uygular, 2 s'lik yenilemeyi ister
// ve hiçbir pencere çizmez.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

class AnaKare : public ::testing::Test {
 protected:
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.hizmet_kurulu_mu = [] { return true; };
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
  }
  void kare(bool gizli) {
    a_.ham_kare([&] {
      p_.kare_basi();
      if (gizli)
        gizli_kare_guncelle(*u_, p_);
      else
        kare_guncelle(*u_, p_);
    });
  }
  static int cizilen_pencereler() {
    int n = 0;
    for (const ImGuiWindow* w : GImGui->Windows) n += w->Active && !(w->Flags & ImGuiWindowFlags_ChildWindow);
    return n;
  }

  kestrova::test::VeriOrtami veri_;
  kestrova::test::BasliksizArayuz a_{1200, 760};
  kestrova::test::SahteArayuzPenceresi p_{a_.gorunum()};
  std::unique_ptr<Uygulama> u_;
};

TEST_F(AnaKare, YeniSurumPencereninDikkatiniIster) {
  Surum yeni;
  yeni.surum = "0.2.0";
  yeni.yapi = 1794833194;
  for (const bool gizli : {false, true}) {
    SCOPED_TRACE(gizli ? "gizli" : "görünür");
    p_.dikkat_istekleri.clear();
    u_->sonuc_kanali->gonder(IsSonucu{sonuclar::SurumKontrolu{std::nullopt}});
    kare(gizli);
    EXPECT_TRUE(p_.dikkat_istekleri.empty());
    u_->sonuc_kanali->gonder(IsSonucu{sonuclar::SurumKontrolu{yeni}});
    kare(gizli);
    EXPECT_EQ(p_.dikkat_istekleri, std::vector<DikkatDuzeyi>{DikkatDuzeyi::Bilgi});
    EXPECT_EQ(u_->guncelleme_durumu.tur, GuncellemeDurumu::Tur::SurumVar);
    // Dikkat bir kez istenir; sonraki kare yeniden istemez.
    kare(gizli);
    EXPECT_EQ(p_.dikkat_istekleri.size(), 1u);
    u_->guncelleme_durumu = GuncellemeDurumu{};
  }
}

TEST_F(AnaKare, GizliykenSonucUygularCizmez) {
  kare(false);
  EXPECT_GT(cizilen_pencereler(), 0);
  p_.kare_istekleri.clear();
  // Bir sonuç (gelen oturum) gizliyken de uygulanır.
  u_->sonuc_kanali->gonder(IsSonucu{sonuclar::HostOlayi{HostOlayi{HostOlayi::Baglandi{"Ayşe", 7}}}});
  kare(true);
  EXPECT_EQ(cizilen_pencereler(), 0);
  EXPECT_FALSE(u_->sonuc_kanali->hemen_al());
  ASSERT_TRUE(u_->gelen_oturum);
  EXPECT_EQ(u_->gelen_oturum->first, "Ayşe");
  // Gizliyken de 2 s'lik yenileme istenir (host durumu ve sonuçlar için); daha sık değil.
  ASSERT_TRUE(p_.en_erken);
  EXPECT_EQ(*p_.en_erken, 2000ms);
}

}  // namespace
}  // namespace kestrova::ana

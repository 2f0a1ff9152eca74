// Bağlan kutusu ve sayfa başsız karelerde: yazınca açılan öneriler, oklar, Enter'ın vurgulu
// satırla bağlanması, Kaçış'ın yazıyı bırakıp listeyi kapatması, dışarıya basışın kapatması; alt
// şeridin sayfa yüksekliğine göre ölçüsü.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/sayfalar/baglan_sayfasi.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

// Drives hedef_kutusu one ImGui frame at a time and checks what it leaves behind in u_ and
// eylemler_. SetUp maps these values as KeysDown indexes; yaz takes focus and types, tus presses
// and releases a key, and both redraw through kare. Nothing empties eylemler_ between frames, so
// its size counts each action since SetUp. alt_serit instead draws the whole page and reads the
// strip's height from ImGui's window list.
enum Tus { ASAGI = 1, YUKARI, ENTER, KACIS };

class HedefKutusu : public ::testing::Test {
 protected:
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.hizmet_kurulu_mu = [] { return true; };
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    // A fatal failure here makes gtest skip the test body, so the tests can dereference u_ without
    // checking it.
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    // With no recent connections, "kasa" can match only the three computers below, so rows 0 to 2
    // are KASA-1 to KASA-3.
    u_->son_baglantilar.clear();
    u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.4", 7070, 300006001, "KASA-1"},
                               YerelBilgisayar{"192.168.1.5", 7070, 300006002, "KASA-2"},
                               YerelBilgisayar{"192.168.1.6", 7070, 300006003, "KASA-3"}};
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_DownArrow] = ASAGI;
    io.KeyMap[ImGuiKey_UpArrow] = YUKARI;
    io.KeyMap[ImGuiKey_Enter] = ENTER;
    io.KeyMap[ImGuiKey_Escape] = KACIS;
  }
  void kare() {
    a_.kare([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      hedef_kutusu(*u_, p_, eylemler_, 600);
    });
  }
  void tus(int t) {
    // ImGui reports a press when a key goes from up to down; without the released frame, a second
    // tus of the same key would not be a new press.
    ImGui::GetIO().KeysDown[t] = true;
    kare();
    ImGui::GetIO().KeysDown[t] = false;
    kare();
  }
  void yaz(const char* m) {
    // Focus has to be active before the characters are queued, because ImGui drops unread input at
    // the end of a frame.
    u_->odak_istegi = "hedef-kutusu";
    kare();
    kare();
    ImGui::GetIO().AddInputCharactersUTF8(m);
    kare();
  }
  kestrova::test::VeriOrtami veri_;
  kestrova::test::BasliksizArayuz a_{900, 700};
  const Palet p_ = palet_yap(false);
  std::unique_ptr<Uygulama> u_;
  std::vector<Eylem> eylemler_;
};

TEST_F(HedefKutusu, OklarVeEnterVurguluSatirla) {
  yaz("kasa");
  EXPECT_EQ(u_->hedef_metni, "kasa");
  EXPECT_TRUE(u_->oneriler_acik);
  EXPECT_EQ(u_->secili_oneri, 0u);
  // Yukarı ilk satırda kalır; aşağı son satırda kalır.
  tus(YUKARI);
  EXPECT_EQ(u_->secili_oneri, 0u);
  // Five presses over three rows: 0, 1, 2, then held at 2.
  for (int i = 0; i < 5; ++i) tus(ASAGI);
  EXPECT_EQ(u_->secili_oneri, 2u);
  EXPECT_EQ(u_->hedef_metni, "kasa");  // oklar yazıya dokunmaz
  tus(YUKARI);
  EXPECT_EQ(u_->secili_oneri, 1u);
  tus(ENTER);
  ASSERT_EQ(eylemler_.size(), 1u);
  const auto* h = eylemler_[0].al<eylemler::HedefeBaglan>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->hedef, "300 006 002");
  EXPECT_EQ(h->ad, "KASA-2");
  EXPECT_TRUE(u_->hedef_metni.empty());
  EXPECT_FALSE(u_->oneriler_acik);
}

TEST_F(HedefKutusu, KacisYaziyiBirakirListeyiKapatir) {
  yaz("kasa");
  // Moves to KASA-2 first, so a leftover highlight would show as "300 006 002" instead of "kasa"
  // below.
  tus(ASAGI);
  tus(KACIS);
  EXPECT_FALSE(u_->oneriler_acik);
  EXPECT_EQ(u_->hedef_metni, "kasa");
  // Liste kapalıyken Enter yazılanla (adsız) bağlanır.
  tus(ENTER);
  ASSERT_EQ(eylemler_.size(), 1u);
  EXPECT_EQ(eylemler_[0].al<eylemler::HedefeBaglan>()->hedef, "kasa");
  EXPECT_EQ(eylemler_[0].al<eylemler::HedefeBaglan>()->ad, "");
}

TEST_F(HedefKutusu, DisariyaBasisKapatirYeniYaziAcar) {
  yaz("kasa");
  ASSERT_TRUE(u_->oneriler_acik);
  // The box starts at (20, 20) and is 600 wide, so this point is well outside it.
  a_.tikla(880, 680, [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    hedef_kutusu(*u_, p_, eylemler_, 600);
  });
  EXPECT_FALSE(u_->oneriler_acik);
  EXPECT_EQ(u_->hedef_metni, "kasa");
  EXPECT_TRUE(eylemler_.empty());
  // Yeniden odak ve yazı: liste açılır, vurgu ilk satırda.
  u_->secili_oneri = 2;
  // The 2 set above makes the reset to row 0 visible.
  yaz("-");
  EXPECT_TRUE(u_->oneriler_acik);
  EXPECT_EQ(u_->secili_oneri, 0u);
}

TEST_F(HedefKutusu, BosKutuBirSeyYapmaz) {
  yaz("   ");
  tus(ENTER);
  EXPECT_TRUE(eylemler_.empty());
}

// Sayfanın verilen yükseklikte çizilişi; alt şeridin yüksekliği.
float alt_serit(kestrova::test::BasliksizArayuz& a, Uygulama& u, const Palet& p, float h) {
  std::vector<Eylem> eylemler;
  float yukseklik = -1;
  a.kare([&] {
    // Popped right after BeginChild, so the page's own child windows keep the normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("sayfa", ImVec2(880, h), false);
    ImGui::PopStyleVar();
    baglan_sayfasi(u, p, eylemler);
    ImGui::EndChild();
  });
  for (ImGuiWindow* w : GImGui->Windows) {
    // Çocuk pencerenin adı "üst/ad_kimlik"; şeridin kendi çocukları da adı taşır.
    const std::string_view ad(w->Name);
    const auto k = ad.find("/baglan-alt_");
    // ImGui keeps windows from earlier frames in the list, hence the Active test; -1 comes back if
    // no strip was drawn.
    if (k != std::string_view::npos && ad.find('/', k + 1) == std::string_view::npos && w->Active) yukseklik = w->Size.y;
  }
  return yukseklik;
}

TEST_F(HedefKutusu, AltSeritYuksekligi) {
  u_->kendi_numarasi = 482915307;
  // The step lies between 559 and 560.
  for (auto [h, alt] : {std::pair{559.0f, 150.0f}, {560.0f, 178.0f}, {690.0f, 178.0f}}) {
    EXPECT_EQ(alt_serit(a_, *u_, p_, h), alt) << h;
  }
}

}  // namespace
}  // namespace kestrova::ana

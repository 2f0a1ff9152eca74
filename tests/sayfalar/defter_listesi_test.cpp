// Adres defteri listesinin başsız kareleri: bir defterle orta sütun (arama kutusuna yazmak,
// Escape, ok tuşları ve Enter, seçimin düzeltilmesi, kilitli ve gitmiş şube, boş görünümler) ve
// satırlar (tıklama seçer, çift tık bağlanır, yıldız seçimi değiştirmeden sık kullanılanı
// değiştirir, sağ tık menüyü açar).
#include "kestrova/sayfalar/defter_listesi.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fmt/core.h>

#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/defter_kaydi.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova::ana {
namespace {

using S = std::optional<std::string>;

using test::defter_kaydi;

// Grouped, the order is isik and kasa7 under Merkez, then ofis, sunucu and yedek without a branch.
// The key tests count their steps in this order, and the row tests use the last three.
DefterGorunumu defter() {
  DefterGorunumu g;
  g.kasa_var = g.kasa_acik = true;
  g.subeler = {SubeGorunumu{"g2", std::nullopt, Ozel{}, 1}, SubeGorunumu{"g1", "Merkez", std::nullopt, 1}};
  g.kayitlar = {
      defter_kaydi("isik", "g1", KayitTuru::Kestrova, "ISIK", "100 000 001", std::nullopt, {"Kritik"}),
      defter_kaydi("kasa7", "g1", KayitTuru::Kestrova, "Kasa 07", "100 000 002", std::nullopt, {"kritik"}),
      defter_kaydi("ofis", std::nullopt, KayitTuru::Kestrova, "Ofis", "ofis@firma"),
      defter_kaydi("sunucu", std::nullopt, KayitTuru::Rdp, "Sunucu", "10.0.0.5", 3390),
      defter_kaydi("yedek", std::nullopt, KayitTuru::Ssh, "Yedek", "yedek.local"),
  };
  g.etiketler = {Etiket{"Kritik", Renk::Kirmizi}};
  return g;
}

class DefterListesiCizimi : public testing::Test {
 protected:
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = yerlesik_dis_islemler();
    c.ag_gorevleri = false;
    c.program = test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    // The view is placed directly into the application, so these frames need no account server and
    // no vault password.
    u_->defter_gorunumu = defter();
    u_->cevrimici = {{100000001, true}, {100000002, false}};
    u_->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
    ImGuiIO& io = ImGui::GetIO();
    // Maps each key to its own number, which lets tusa_bas use the ImGuiKey value as the index
    // into KeysDown. The context already exists, because the member a_ is built before SetUp.
    for (ImGuiKey k : {ImGuiKey_DownArrow, ImGuiKey_UpArrow, ImGuiKey_Enter, ImGuiKey_Escape}) io.KeyMap[k] = k;
  }

  // Orta sütunu bir kare çizer; eylemler biriktirilir.
  void sutun() {
    a_.kare([&] {
      // Taken before anything is drawn: the column's top left corner on screen, from which the
      // tests measure their clicks.
      bas_ = ImGui::GetCursorScreenPos();
      liste_sutunu(*u_, *u_->defter_gorunumu, palet_, eylemler_);
    });
  }
  // The second frame, with the key up, matters: without it another press of the same key would
  // look like one long press.
  void tusa_bas(ImGuiKey k) {
    ImGui::GetIO().KeysDown[k] = true;
    sutun();
    ImGui::GetIO().KeysDown[k] = false;
    sutun();
  }
  // The pointers lead into eylemler_, so they are valid until that vector is next changed or
  // cleared; another frame may add to it.
  template <class T>
  std::vector<const T*> eylemler() const {
    std::vector<const T*> v;
    for (const auto& e : eylemler_) {
      if (const T* t = e.al<T>()) v.push_back(t);
    }
    return v;
  }

  test::VeriOrtami veri_;
  test::BasliksizArayuz a_{900, 700};
  Palet palet_ = palet_yap(false);
  std::unique_ptr<Uygulama> u_;
  std::vector<Eylem> eylemler_;
  ImVec2 bas_;
};

TEST_F(DefterListesiCizimi, IlkKareIlkSatiriSecerOklarVeEnter) {
  sutun();
  // Gruplu sıra: Merkez (ISIK, Kasa 07), sonra şubesizler.
  EXPECT_EQ(u_->secili_kayit, S("isik"));
  tusa_bas(ImGuiKey_DownArrow);
  tusa_bas(ImGuiKey_DownArrow);
  tusa_bas(ImGuiKey_UpArrow);
  // From isik down to kasa7, down to ofis and back up to kasa7.
  EXPECT_EQ(u_->secili_kayit, S("kasa7"));
  EXPECT_TRUE(eylemler_.empty());
  tusa_bas(ImGuiKey_Enter);
  const auto baglan = eylemler<eylemler::KaydaBaglan>();
  ASSERT_EQ(baglan.size(), 1u);
  EXPECT_EQ(baglan[0]->kayit_id, "kasa7");

  // Bekleyen bir pencere varken tuşlar listeye gitmez.
  eylemler_.clear();
  u_->acik_pencere = Pencere{pencereler::NumaraYenile{}};
  tusa_bas(ImGuiKey_DownArrow);
  tusa_bas(ImGuiKey_Enter);
  EXPECT_EQ(u_->secili_kayit, S("kasa7"));
  EXPECT_TRUE(eylemler_.empty());
}

// Tuşlarla seçilen satır görünmüyorsa kaydırma alanı ona gider.
TEST_F(DefterListesiCizimi, TuslaSecilenSatiraKaydirilir) {
  // The added rows go into g1, making 45 in all. At 54 each they need 2430, far more than the
  // window's 700, so the list has to scroll.
  for (int i = 0; i < 40; ++i) {
    u_->defter_gorunumu->kayitlar.push_back(
        defter_kaydi(fmt::format("z{:02}", i), "g1", KayitTuru::Kestrova, fmt::format("Z {:02}", i), "ofis@firma"));
  }
  // ImGui builds a child window's name from its parent's name and an id, so a part of the name is
  // searched for. The value -1 keeps a missing window apart from one at the top.
  auto kaydirma = [] {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("defter-satirlari") != std::string_view::npos) return w->Scroll.y;
    }
    return -1.0f;
  };
  sutun();
  EXPECT_EQ(kaydirma(), 0.0f);
  for (int i = 0; i < 30; ++i) tusa_bas(ImGuiKey_DownArrow);
  // Thirty presses reach the row with index 30, which starts at least 54 * 30 = 1620 into the
  // list; a scroll beyond 1080 shows that the area followed.
  EXPECT_GT(kaydirma(), 54.0f * 20);
  // Fareyle değişmeyen seçim alanı kaydırmaz: alan elle başa alınınca orada kalır.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("defter-satirlari") != std::string_view::npos) w->Scroll.y = 0;
  }
  sutun();
  // ImGui applies a scroll request at the window's next frame, so one frame alone would not reveal
  // an unwanted request.
  sutun();
  EXPECT_EQ(kaydirma(), 0.0f);
}

TEST_F(DefterListesiCizimi, AramaKutusunaYazmakEscapeVeOdaktakiOklar) {
  sutun();
  a_.tikla(bas_.x + 80, bas_.y + 12, [&] { liste_sutunu(*u_, *u_->defter_gorunumu, palet_, eylemler_); });
  // The characters wait in ImGui's queue and go to the field that has the focus in the next frame,
  // so the click has to come first.
  ImGui::GetIO().AddInputCharactersUTF8("ısık");
  sutun();
  sutun();
  EXPECT_EQ(u_->arama_metni, "ısık");
  // Seçim süzülmüş listeye uyar.
  EXPECT_EQ(u_->secili_kayit, S("isik"));
  // Kutu odaktayken Enter listeye gitmez (kutu odağı bırakır).
  tusa_bas(ImGuiKey_Enter);
  EXPECT_TRUE(eylemler<eylemler::KaydaBaglan>().empty());
  // Enter released the focus, so the box is clicked again. ImGui's own Escape restores the text
  // present at focusing, here "ısık"; the empty text expected below therefore needs more than
  // that.
  a_.tikla(bas_.x + 80, bas_.y + 12, [&] { liste_sutunu(*u_, *u_->defter_gorunumu, palet_, eylemler_); });
  tusa_bas(ImGuiKey_Escape);
  EXPECT_EQ(u_->arama_metni, "");
  // Arama yeniden boş; Escape'ten sonra odak bırakıldı, oklar yine çalışır.
  tusa_bas(ImGuiKey_DownArrow);
  EXPECT_EQ(u_->secili_kayit, S("kasa7"));
}

TEST_F(DefterListesiCizimi, SecimSuzgeceUyar) {
  // sunucu does not carry the tag, so the filtered list holds just isik and the selection moves
  // there.
  u_->secili_kayit = "sunucu";
  u_->secili_yan_oge = "Kritik";  // seçili etiket
  sutun();
  EXPECT_EQ(u_->secili_kayit, S("isik"));
  // Cleared so that the next step depends on the search text alone.
  u_->secili_yan_oge.reset();
  u_->arama_metni = "yok böyle";
  u_->secili_kayit = "ofis";
  sutun();
  EXPECT_EQ(u_->secili_kayit, S("ofis"));  // boş listede seçime dokunulmaz
}

TEST_F(DefterListesiCizimi, KilitliVeGitmisSubeBosGorunumler) {
  u_->sayfa = Sayfa::sube("g2");
  sutun();
  EXPECT_TRUE(eylemler_.empty());
  u_->sayfa = Sayfa::sube("silinmis");
  sutun();
  // Drawing the page of a missing branch asks by itself, without a click, to go to the full list;
  // one frame gives one such action.
  const auto ac = eylemler<eylemler::SayfaAc>();
  ASSERT_EQ(ac.size(), 1u);
  EXPECT_EQ(ac[0]->sayfa, (Sayfa{Sayfa::Tur::TumBilgisayarlar, {}}));
  eylemler_.clear();
  // Boş sık kullanılanlar, boş arama sonucu, iki görünüm ve dar, geniş pencere: dengeli kareler.
  for (bool koyu : {false, true}) {
    palet_ = palet_yap(koyu);
    for (const Sayfa& s : {Sayfa{Sayfa::Tur::SikKullanilanlar, {}}, Sayfa::sube("g1"), Sayfa{Sayfa::Tur::Subesiz, {}},
                           Sayfa{Sayfa::Tur::Cevrimici, {}}}) {
      u_->sayfa = s;
      sutun();
      u_->arama_metni = "yok böyle";
      sutun();
      u_->arama_metni.clear();
    }
  }
  EXPECT_TRUE(eylemler_.empty());
}

// Satırlar doğrudan: yerleri bilinsin diye gruplamasız, aralıksız.
class DefterSatirlari : public DefterListesiCizimi {
 protected:
  void satirlar() {
    a_.kare([&] { ciz(); });
  }
  void ciz() {
    // With no vertical spacing the rows follow each other at exactly 54, which satir_y relies on.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    bas_ = ImGui::GetCursorScreenPos();
    // Rebuilt in each frame from the current favourites, so a star changed by eylemleri_isle is
    // seen at the next drawing.
    m_ = liste_modeli(*u_->defter_gorunumu, Sayfa{Sayfa::Tur::Subesiz, {}}, "", std::nullopt, u_->sik_kullanilanlar,
                      {});
    d_ = kolon_duzeni(ImGui::GetContentRegionAvail().x, false);
    kayit_satirlari_ciz(*u_, m_, d_, *u_->defter_gorunumu, palet_, eylemler_);
    ImGui::PopStyleVar();
  }
  void tikla(float x, float y) {
    a_.tikla(x, y, [&] { ciz(); });
  }
  // The middle of row i: for row 1 it is 54 + 27 = 81 below the start. bas_ is set while drawing,
  // so a frame must come before the first use.
  float satir_y(std::size_t i) const { return bas_.y + 54 * static_cast<float>(i) + 27; }

  ListeModeli m_;
  KolonDuzeni d_;
};

TEST_F(DefterSatirlari, TiklamaCiftTikYildizVeMenu) {
  satirlar();  // ofis, sunucu, yedek
  ASSERT_EQ(m_.satirlar.size(), 3u);
  tikla(bas_.x + 100, satir_y(1));
  EXPECT_EQ(u_->secili_kayit, S("sunucu"));
  EXPECT_TRUE(eylemler_.empty());

  // Yıldız: seçim değişmez, satır seçilmez; eylem uygulanınca sık kullanılan olur, yine tıklanınca çıkar.
  const float yildiz_x = bas_.x + d_.genislik - 20;
  tikla(yildiz_x, satir_y(2));
  EXPECT_EQ(u_->secili_kayit, S("sunucu"));
  auto sik = eylemler<eylemler::SikKullanilanDegistir>();
  ASSERT_EQ(sik.size(), 1u);
  EXPECT_EQ(sik[0]->kayit_id, "yedek");
  EXPECT_EQ(eylemler_.size(), 1u);
  // Drawing just collects actions, so they are handed over and run here. The clear on the next
  // line gives the moved-from vector a known empty state again.
  u_->eylemler = std::move(eylemler_);
  eylemler_.clear();
  eylemleri_isle(*u_);
  EXPECT_TRUE(u_->sik_kullanilanlar.contains("yedek"));
  tikla(yildiz_x, satir_y(2));
  u_->eylemler = std::move(eylemler_);
  eylemler_.clear();
  eylemleri_isle(*u_);
  EXPECT_FALSE(u_->sik_kullanilanlar.contains("yedek"));
  EXPECT_EQ(u_->secili_kayit, S("sunucu"));

  // Yıldızda çift tık bağlanmaz; satırda bağlanır.
  tikla(yildiz_x, satir_y(0));
  tikla(yildiz_x, satir_y(0));
  EXPECT_TRUE(eylemler<eylemler::KaydaBaglan>().empty());
  // Dropped without being run, so the clicks on the star leave the favourites as they were.
  eylemler_.clear();
  tikla(bas_.x + 100, satir_y(0));
  tikla(bas_.x + 100, satir_y(0));
  const auto baglan = eylemler<eylemler::KaydaBaglan>();
  // Two clicks give one connection: the first just selects the row, the second completes the
  // double click.
  ASSERT_EQ(baglan.size(), 1u);
  EXPECT_EQ(baglan[0]->kayit_id, "ofis");
  EXPECT_EQ(u_->secili_kayit, S("ofis"));

  // Sağ tık kaydın menüsünü açar.
  bool acik = false;
  ImGuiIO& io = ImGui::GetIO();
  // The pointer rests on the row for a frame before the right button goes down, so that the press
  // meets a row already hovered.
  a_.fare(bas_.x + 100, satir_y(1));
  satirlar();
  io.MouseDown[1] = true;
  satirlar();
  io.MouseDown[1] = false;
  a_.kare([&] {
    ciz();
    // Asked inside the frame, while the window stack is in use. The two flags make ImGui ignore
    // the empty id and the popup level, so any open popup counts.
    acik = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  });
  EXPECT_TRUE(acik);
  // The right click was on sunucu, yet the selection stays on ofis.
  EXPECT_EQ(u_->secili_kayit, S("ofis"));
}

}  // namespace
}  // namespace kestrova::ana

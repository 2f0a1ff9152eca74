// Kayıt düzenleyicisinin ızgarası: şube seçenekleri, etiketler, tür değişince kapı kutusu ve
// başsız karelerde alanların düzenlenmesi.
#include "kestrova/arayuz/kayit_alanlari.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

// Covers the branch choices, the address labels and the field grid of the record editor. The pure
// functions are compared with tables of expected values. The drawing functions run in headless
// frames against local state, and each test then reads back item ids, sizes or the edited values.
// Clicks and typed text only reach widgets drawn in the frames that follow, so the order of frames
// matters.
SubeGorunumu sube(std::string id, std::optional<std::string> ad) {
  SubeGorunumu s;
  s.id = std::move(id);
  s.ad = std::move(ad);
  return s;
}

TEST(KayitAlanlari, SubeSecenekleri) {
  // g2 has no name, which marks it as locked, so the expected lists go straight from g1 to g3.
  const std::vector<SubeGorunumu> subeler{sube("g1", "Ataşehir"), sube("g2", std::nullopt), sube("g3", "Bakırköy")};
  struct Durum {
    const char* ad;
    std::optional<std::string> secili;
    std::vector<SubeGorunumu> subeler;
    std::vector<SubeSecenegi> beklenen;
  };
  // The first option has no id and is selected only when nothing is chosen. With "g2" chosen no
  // offered id matches, so all three flags are false.
  const Durum durumlar[] = {
      {"bos liste", std::nullopt, {}, {{std::nullopt, "Şubesiz", true}}},
      {"secimsiz",
       std::nullopt,
       subeler,
       {{std::nullopt, "Şubesiz", true}, {"g1", "Ataşehir", false}, {"g3", "Bakırköy", false}}},
      {"secili",
       "g3",
       subeler,
       {{std::nullopt, "Şubesiz", false}, {"g1", "Ataşehir", false}, {"g3", "Bakırköy", true}}},
      // Kilitli (adsız) şube seçiliyse de sunulmaz; hiçbir öğe seçili görünmez.
      {"kilitli secili",
       "g2",
       subeler,
       {{std::nullopt, "Şubesiz", false}, {"g1", "Ataşehir", false}, {"g3", "Bakırköy", false}}},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(sube_secenekleri(d.secili, d.subeler), d.beklenen) << d.ad;
  }
}

TEST(KayitAlanlari, EtiketlerVeKapi) {
  EXPECT_TRUE(port_alir(KayitTuru::Rdp));
  EXPECT_TRUE(port_alir(KayitTuru::Ssh));
  EXPECT_FALSE(port_alir(KayitTuru::Kestrova));
  EXPECT_STREQ(adres_etiketleri(true).adres, "Adres");
  EXPECT_STREQ(adres_etiketleri(true).port, "Port");
  EXPECT_STREQ(adres_etiketleri(false).adres, "Numara, takma ad ya da IP");
  EXPECT_STREQ(adres_etiketleri(false).port, "");
}

// Holds the values that the fields edit. Each frame builds a new KayitAlanlari over them, so edits
// must land in these members to survive until the next frame.
struct Duzenleme {
  std::string ad, adres, port = "22";
  std::optional<std::string> sube_id;
  std::string sube_metni = "Şubesiz";
  std::vector<SubeGorunumu> subeler{sube("g1", "Ataşehir")};
  KayitAlanlari alanlar(bool port_var) { return KayitAlanlari{ad, adres, port, sube_id, sube_metni, port_var, subeler}; }
};

TEST(KayitAlanlari, TurDegisinceKapiKutusuKalkarMetniKalir) {
  test::BasliksizArayuz a;
  const Palet p = palet_yap(false);
  Duzenleme d;
  ImGuiID son = 0, port_kimligi = 0;
  ImVec2 son_boyut;
  auto ciz = [&](bool port_var) {
    // port_var is captured by value because the outer lambda's parameter is gone when the returned
    // lambda runs.
    return [&, port_var] {
      KayitAlanlari k = d.alanlar(port_var);
      ASSERT_TRUE(ImGui::BeginTable("kayit-alanlar", 2, ImGuiTableFlags_SizingFixedFit));
      kayit_alanlari(k, p);
      // These calls describe the last submitted item, so they come before EndTable. GetID depends
      // on the current id stack and must run inside the same table to match the box.
      son = ImGui::GetItemID();
      son_boyut = ImGui::GetItemRectSize();
      port_kimligi = ImGui::GetID("##kayit-port");
      ImGui::EndTable();
    };
  };
  // SSH: son öğe 80 genişliğinde kapı kutusudur.
  a.kare(ciz(true));
  EXPECT_NE(son, 0u);
  EXPECT_EQ(son, port_kimligi);
  EXPECT_FLOAT_EQ(son_boyut.x, 80);
  // Ürünün kendi türü: kapı kutusu yok, yerinde boş etiket; kapı metni korunur.
  a.kare(ciz(false));
  // Plain text items have id 0 in ImGui, so zero shows that the grid ended with a label.
  EXPECT_EQ(son, 0u);
  EXPECT_EQ(d.port, "22");
}

TEST(KayitAlanlari, AdKutusunaYazilir) {
  test::BasliksizArayuz a;
  const Palet p = palet_yap(true);
  Duzenleme d;
  auto ciz = [&](bool odakla) {
    return [&, odakla] {
      KayitAlanlari k = d.alanlar(false);
      // Focus goes to the next widget submitted, here the name box, and takes effect on a later
      // frame. That is why a frame without the request runs before the characters are queued.
      if (odakla) ImGui::SetKeyboardFocusHere();
      kayit_alanlari_izgarasi(k, p);
    };
  };
  a.kare(ciz(true));
  a.kare(ciz(false));
  ImGui::GetIO().AddInputCharactersUTF8("KDK-Şİ");
  a.kare(ciz(false));
  a.kare(ciz(false));
  EXPECT_EQ(d.ad, "KDK-Şİ");
  EXPECT_TRUE(d.adres.empty());
}

TEST(KayitAlanlari, SubeListesindenSecilir) {
  test::BasliksizArayuz a;
  std::optional<std::string> secili;
  const std::vector<SubeGorunumu> subeler{sube("g1", "Ataşehir"), sube("g2", std::nullopt), sube("g3", "Bakırköy")};
  auto ciz = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    sube_secenekleri_ciz(secili, subeler);
  };
  a.kare(ciz);
  // Üçüncü satır (Bakırköy): her satır bir yazı satırı ve aralık kadar aşağıda.
  const float satir = ImGui::GetTextLineHeightWithSpacing();
  // The locked g2 takes up no row, so g3 is at index 2 and the click lands 4 units inside it.
  a.tikla(60, 20 + satir * 2 + 4, ciz);
  ASSERT_TRUE(secili.has_value());
  EXPECT_EQ(*secili, "g3");
  // Row 0 must reset the choice to nullopt, not to an empty id.
  a.tikla(60, 20 + 4, ciz);
  EXPECT_FALSE(secili.has_value());
}

}  // namespace
}  // namespace kestrova

// Küçük görünümler: boş liste metni, giriş başlığı, çarkın şekli; başsız karelerde düğme satırı
// (meşgulken birincil düğme yok), tarayıcı girişinden vazgeçme ve çarkın yenileme isteği.
#include "kestrova/arayuz/kucuk_gorunumler.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"

namespace kestrova {
namespace {

// Checks small view helpers, first as plain values and then in headless frames. The text and
// spinner functions are compared directly with expected strings and coordinates. The drawn ones
// get a cursor position set by the test, so that clicks can be aimed by calculation, and report
// through references that the test reads after each frame.
TEST(KucukGorunumler, ListeBosMetni) {
  struct Durum {
    const char* arama;
    std::string_view beklenen;
  };
  // A search made only of whitespace, including the two-byte no-break space, counts as no search.
  // Spaces around real text do not.
  const Durum durumlar[] = {
      {"", GORUNUM_BOS},          {"   ", GORUNUM_BOS},         {" \t\n", GORUNUM_BOS},
      {"\xC2\xA0", GORUNUM_BOS},  {"kasa", ARAMA_ESLESMEDI},    {"  kasa 3 ", ARAMA_ESLESMEDI},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(liste_bos_metni(d.arama), d.beklenen) << '"' << d.arama << '"';
  EXPECT_EQ(GORUNUM_BOS, "Bu görünümde bilgisayar yok.");
  EXPECT_EQ(ARAMA_ESLESMEDI, "Aramayla eşleşen bilgisayar yok.");
  EXPECT_EQ(tarayici_giris_basligi("Google"), "Google ile giriş");
}

TEST(KucukGorunumler, CarkSekli) {
  const RenkRgba r = onaltilik(0x2F54EB);
  const Sekiller s = donen_cark_sekilleri(Nokta{50, 50}, 18, r, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_FLOAT_EQ(s[0].kalinlik, 2);
  // Half of the size 18 is 9. Half of the stroke 2 is taken off, so the outer edge of the line
  // stays within the requested size.
  const float yaricap = 9 - 1;
  for (const Nokta& n : s[0].noktalar) EXPECT_NEAR(std::hypot(n.x - 50, n.y - 50), yaricap, 1e-3f);
  // Başlangıçta sağdan başlar, çeyrek saniyede çeyrek tur döner; yay 270°.
  EXPECT_NEAR(s[0].noktalar.front().x, 58, 1e-3f);
  // The y axis points down, so 270° on from the right (58, 50) ends at the top (50, 42).
  EXPECT_NEAR(s[0].noktalar.back().y, 42, 1e-3f);
  // 1.25 is one whole turn and a quarter, so the start moves from (58, 50) to the bottom (50, 58).
  const Sekiller c = donen_cark_sekilleri(Nokta{50, 50}, 18, r, 1.25);
  EXPECT_NEAR(c[0].noktalar.front().y, 58, 1e-3f);
  // Küçük çarkta kalınlık 1,5'ten aşağı inmez.
  EXPECT_FLOAT_EQ(donen_cark_sekilleri(Nokta{0, 0}, 9, r, 0)[0].kalinlik, 1.5f);
}

struct Satir {
  bool onay = false, vazgec = false;
  float sag = 0;  // satırın sağ ucu
  ImVec2 vazgec_ust, vazgec_alt;
};

TEST(KucukGorunumler, DugmeSatiri) {
  test::BasliksizArayuz a;
  test::SahteArayuzPenceresi pencere(a.gorunum());
  const Palet p = palet_yap(false);
  struct Durum {
    const char* ad;
    bool mesgul, etkin;
    bool onay;
  };
  const Durum durumlar[] = {
      {"etkin", false, true, true},
      {"devre disi", false, false, false},
      {"mesgul", true, true, false},  // birincil düğme hiç yoktur
  };
  const float ara = 8;  // görünümün öğe aralığı
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Satir s;
    pencere.kare_istekleri.clear();
    auto ciz = [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // Read before the row is drawn, because drawing moves the cursor and changes the remaining
      // width.
      s.sag = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      pencere_dugmeleri(pencere, d.mesgul, p, d.etkin, "Kaydet", s.onay, s.vazgec);
      // The cancel button sits left of the primary one but is submitted last, so the last item's
      // rectangle is its own.
      s.vazgec_ust = ImGui::GetItemRectMin();
      s.vazgec_alt = ImGui::GetItemRectMax();
    };
    a.kare(ciz);
    // 10 pt boşluktan sonra satır; birincil düğme (en az 88 geniş) sağ uçta.
    EXPECT_FLOAT_EQ(s.vazgec_ust.y, 30);
    // 20 in from the right end hits the primary button. When busy, the spinner covers only the
    // last 18 and cancel ends 26 in, so the same click falls into the gap and triggers neither.
    a.tikla(s.sag - 20, 30 + 18, ciz);
    EXPECT_EQ(s.onay, d.onay);
    EXPECT_FALSE(s.vazgec);
    // Meşgulken çark birincil düğmenin yerindedir ve pencereyi kısa sürede yeniden çizdirir.
    EXPECT_EQ(!pencere.kare_istekleri.empty(), d.mesgul);
    if (d.mesgul) {
      EXPECT_FLOAT_EQ(s.vazgec_alt.x, s.sag - 18 - ara);
    } else {
      // The primary button may grow beyond 88 with its text, so this is an upper bound. The 0.01
      // absorbs float rounding.
      EXPECT_LE(s.vazgec_alt.x, s.sag - 88 - ara + 0.01f);
    }
    // Cancel must work in all three rows, even when the primary button is disabled or missing.
    a.tikla((s.vazgec_ust.x + s.vazgec_alt.x) / 2, (s.vazgec_ust.y + s.vazgec_alt.y) / 2, ciz);
    EXPECT_TRUE(s.vazgec);
  }
}

TEST(KucukGorunumler, TarayiciGirisindenVazgec) {
  test::BasliksizArayuz a;
  const Palet p = palet_yap(true);
  std::atomic<bool> durdur{false};
  bool bekliyor = true;
  std::optional<std::string> bekleyen = "bekleyen giriş";
  bool tiklandi = false;
  auto ciz = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // Latched, so a later frame that returns false cannot erase the click.
    if (tarayici_girisinden_vazgec(p, durdur, bekliyor, bekleyen)) tiklandi = true;
  };
  a.kare(ciz);
  // Drawing alone must change nothing. Only the click sets the stop flag, ends the waiting state
  // and drops the pending value.
  EXPECT_FALSE(durdur.load());
  EXPECT_TRUE(bekliyor);
  a.tikla(30, 38, ciz);
  EXPECT_TRUE(tiklandi);
  EXPECT_TRUE(durdur.load());
  EXPECT_FALSE(bekliyor);
  EXPECT_FALSE(bekleyen.has_value());
}

TEST(KucukGorunumler, BasliksizDumanKaresi) {
  test::BasliksizArayuz a(900, 600);
  test::SahteArayuzPenceresi pencere(a.gorunum());
  for (bool koyu : {false, true}) {
    const Palet p = palet_yap(koyu);
    float sol_genislik = 0, sag_genislik = 0;
    a.kare([&] {
      tarayici_girisi_bekleniyor(pencere, p, "Google", "https://ornek.invalid/giris");
      defter_durumu(pencere, true, p);
      defter_durumu(pencere, false, p);
      secim_yok(p);
      liste_bos("  ", p);
      baglan_sutunlari(
          300, 200, [&] { sol_genislik = ImGui::GetContentRegionAvail().x; },
          [&] { sag_genislik = ImGui::GetContentRegionAvail().x; });
    });
    EXPECT_FLOAT_EQ(sol_genislik, 300);
    // Sağ sütun kalan genişliği alır: 900 − iki yanda 8 pencere içi − 300 − 22.
    EXPECT_FLOAT_EQ(sag_genislik, 900 - 16 - 300 - 22);
  }
}

}  // namespace
}  // namespace kestrova

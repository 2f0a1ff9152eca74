// Üst çubuğun, öneri listesinin, kayıt ızgarasının, menülerin ve küçük görünümlerin gerçek bir
// pencerede (Xvfb, OpenGL) çizilişi: her iki görünümde bir resim çekilir, bakılmak üzere test
// çıktısına yazılır; resimde öneri listesinin vurgulu satırı ve çubuğun rengi sınanır.
#include <gtest/gtest.h>

#include <functional>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kayit_alanlari.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/oneri_listesi.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/pencere_resmi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

using kestrova::test::IslevUygulamasi;

// Fills only the target and the name; the other fields stay as SonBaglanti initialises them.
SonBaglanti son(std::string hedef, std::string ad) {
  SonBaglanti s;
  s.hedef = std::move(hedef);
  s.ad = std::move(ad);
  return s;
}

// Bir karede bütün parçalar.
void parcalar(kestrova::Pencere& pencere, const Palet& p, std::vector<Eylem>& eylemler) {
  UstCubukGirdisi g;
  g.sayfa = Sayfa::baglan();
  g.rozet = RozetGirdisi{true, false, InternetDurumu{false, "Sunucuya ulaşılamıyor"}, true, std::nullopt};
  g.hesap = HesapOzeti{Kullanici{"Ayşe Yılmaz", "ayse@ornek.invalid"}, "anadolu"};
  ust_cubuk_ciz(pencere, g, nullptr, p, eylemler);

  TamPencere kok("parcalar", 22);
  // Content starts 22 below the bar. The test's liste_ust repeats this offset as 58 + 22, so a
  // change here must be carried over there.
  ImGui::SetCursorPosY(UST_CUBUK_YUKSEKLIGI + 22);
  // Öneri listesi, bağlan kutusunun açılır penceresi gibi çerçeveli.
  static bool acik = true;
  // Static, because this function runs again for each frame: the value outlives the frame and
  // carries over from the light run to the dark one.
  static std::string hedef = "kdk";
  // The order matters to the pixel check: index 0 is the typed row, and index 1, the highlighted
  // one, is the first address book row.
  const std::vector<Oneri> oneriler{
      Oneri{YazilanOneri{"kdk"}},
      Oneri{DefterOnerisi{"k6-1", "KAD-KASA-01", "300 006 001", 1, {}, {}, {}}},
      Oneri{DefterOnerisi{"k6-4", "KAD-KASA-04", "300 006 004", 0, {}, {}, {}}},
      Oneri{SonOnerisi{son("300 006 002", "KAD-KASA-02"), {}}},
      Oneri{YerelOneri{YerelBilgisayar{"192.168.1.40", 7070, 482915307, "MUHASEBE-01"}}}};
  // The styles are pushed before BeginChild because ImGui reads a child's background, border and
  // rounding when it begins. Two colours and one variable go on, and the same numbers must come
  // off below, or they would leak into the menu child.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, im_renk4(p.yuzey));
  ImGui::PushStyleColor(ImGuiCol_Border, im_renk4(p.kenar));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 14);
  ImGui::BeginChild("oneriler", ImVec2(420, 330), true);
  // The width 404 is the frame's 420 less 8 of padding on each side. The leading 1 selects the
  // second row, counted from zero.
  oneri_listesi(404, oneriler, p, OneriListesiDurumu{1, acik, hedef, hedef}, eylemler);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);

  ImGui::SameLine(0, 30);
  ImGui::BeginGroup();
  static std::string ad = "KDK-POS-SUNUCU", adres = "10.7.1.10", port = "3389";
  static std::optional<std::string> sube = std::string("g6");
  static const std::string sube_metni = "Kadıköy Mağaza";
  static const std::vector<SubeGorunumu> subeler{{"g1", "Ataşehir", std::nullopt, 0}, {"g6", "Kadıköy Mağaza", std::nullopt, 0}};
  KayitAlanlari k{ad, adres, port, sube, sube_metni, true, subeler};
  kayit_alanlari_izgarasi(k, p);
  ImGui::Dummy(ImVec2(0, 12));
  // Both button rows share these flags and nobody reads them afterwards; the rows are here only to
  // be drawn.
  bool onay = false, vazgec = false;
  pencere_dugmeleri(pencere, false, p, true, "Kaydet", onay, vazgec);
  pencere_dugmeleri(pencere, true, p, true, "Kaydet", onay, vazgec);
  ImGui::Dummy(ImVec2(0, 12));
  secim_yok(p);
  liste_bos("kasa 3", p);
  defter_durumu(pencere, false, p);
  ImGui::EndGroup();

  ImGui::SameLine(0, 30);
  ImGui::BeginChild("menu", ImVec2(260, 330), true);
  HesapMenusuGirdisi h;
  h.ad = "Ayşe Yılmaz";
  h.kullanici_var = true;
  h.kasa_degistirilebilir = true;
  menu_ciz(pencere, p, hesap_menusu_modeli(h), eylemler);
  ImGui::EndChild();

  // With no SameLine before it, this spacer starts a new line under the three columns.
  ImGui::Dummy(ImVec2(0, 12));
  tarayici_girisi_bekleniyor(pencere, p, "Google", "https://ornek.invalid/giris");
}

// Draws the parts in a 1200x760 window and returns the decoded picture, or nullopt when there is
// none. Actions collected during a frame are dropped with the local vector.
std::optional<CozulmusResim> resim_cek(const std::filesystem::path& yol, bool koyu) {
  PencereSecenekleri s;
  s.baslik = "Kestrova parçalar";
  s.uygulama_adi = "KestrovaParcalar";
  s.ic_boyut = PencereBoyutu{1200, 760};
  return test::pencere_resmi(s, koyu, [&](kestrova::Pencere& pc) {
    std::vector<Eylem> eylemler;
    const Palet p = palet_yap(pc.koyu());
    // The background list lies behind every ImGui window, so the palette's ground colour shows
    // wherever the parts paint nothing.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, im_renk(p.zemin));
    parcalar(pc, p, eylemler);
  }, yol);
}

// Four bytes per pixel, rows from the top without padding. At width 1200, (300, 8) gives (8 * 1200
// + 300) * 4 = 39600. The caller keeps x and y inside the picture.
RenkRgba piksel(const CozulmusResim& r, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

TEST(ArayuzParcalari, IkiGorunumdeResim) {
  test::XSunucusu x("1600x1000x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  // The display must be in the environment before resim_cek opens its window.
  x.ortama_yaz();
  for (bool koyu : {false, true}) {
    SCOPED_TRACE(koyu ? "koyu" : "acik");
    const auto yol = test::test_cikti_yolu(koyu ? "arayuz_parcalari_koyu.png" : "arayuz_parcalari_acik.png");
    // A picture left by an earlier run must not pass for this one.
    std::filesystem::remove(yol);
    const auto r = resim_cek(yol, koyu);
    ASSERT_TRUE(r.has_value());
    // The fixed coordinates below hold only if one window unit is one pixel.
    ASSERT_EQ(r->genislik, 1200u);
    const Palet p = palet_yap(koyu);
    EXPECT_EQ(piksel(*r, 300, 8), p.zemin);
    // Seçili öneri (ikinci satır): yazılan satırın (56) ve "Adres defteri" başlığının (26) altında,
    // satırın sağ ucuna yakın vurgu zemini.
    const int liste_ust = 58 + 22;  // çerçevenin içi 8 aşağıdan başlar
    // x is 22 + 8 + 270 = 300 and y is 80 + 8 + 56 + 26 + 22 = 192, which is 22 into the
    // highlighted row. New row or heading heights move this point.
    EXPECT_EQ(piksel(*r, 22 + 8 + 270, liste_ust + 8 + 56 + 26 + 22), p.vurgu_zemin);
  }
}

}  // namespace
}  // namespace kestrova::ana

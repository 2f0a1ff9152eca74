// Adres defteri pencereleri gerçek bir pencerede (Xvfb, OpenGL): kayıt düzenleyicisi, şube, kasa
// şifresi, silme onayı, etiketler, CSV ve Varkent pencereleri yan yana, iki görünümde; resimler
// bakılmak üzere test çıktısına yazılır. Resimde seçili tür kartının vurgu zemini ve renk
// seçicisinin seçili dairesi sınanır.
#include <gtest/gtest.h>

#include <functional>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "kestrova/sayfalar/duzenleyici_parcalari.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

namespace p = pencereler;

using kestrova::test::IslevUygulamasi;

// Draws seven sample address book windows side by side in one real window, saves a screenshot in
// the light and then the dark theme, and checks three pixels of each. ornek_pencereler supplies
// the data; resim_cek draws it every frame, notes in an Olcum where a separately drawn type picker
// and colour picker begin, and returns the decoded picture. The test turns those positions into
// coordinates for piksel, so positions and picture must come from the same run. The X server has
// to be up before resim_cek opens its window.
IceAktarimSatiri satir(std::string sube, KayitTuru tur, std::string ad, std::string adres) {
  IceAktarimSatiri s;
  s.sube = std::move(sube);
  s.kayit.tur = tur;
  s.kayit.ad = std::move(ad);
  s.kayit.adres = std::move(adres);
  return s;
}

// Order matters: resim_cek draws entry i at yerler[i] with size boylar[i], and both arrays have
// seven entries, so an eighth window here needs an eighth place and size.
std::vector<Pencere> ornek_pencereler() {
  std::vector<Pencere> v;
  p::Kayit k;
  tur_sec(k, KayitTuru::Rdp);
  k.ad = "KDK-POS-SUNUCU";
  k.adres = "10.7.1.10";
  k.kullanici = "ayse";
  k.etiketler = {"Kritik", "Sunucu"};
  k.sube_id = "g6";
  k.is.hata = "Kayıt kaydedilemedi: sunucuya ulaşılamıyor";
  v.push_back(Pencere{k});
  v.push_back(Pencere{p::SubeSil{{}, p::SilinecekSube{"g1", "Ataşehir", false}}});
  p::Sube s;
  s.ozel = true;
  s.ad = "Müdürlük";
  s.sifre = s.sifre_tekrar = "şube-şifresi-10";
  s.kisiler = {{"k1", "Ayşe Yılmaz", true, true}, {"k2", "Mehmet Kaya", false, true}, {"k3", "Can Demir", false, false}};
  s.kisiler_yuklendi = true;
  v.push_back(Pencere{s});
  p::KasaSifresi ks;
  ks.sifre = "yeni-kasa-şifresi";
  ks.is.bekliyor = true;
  v.push_back(Pencere{ks});
  p::Etiketler e;
  e.etiketler = {{"Yazarkasa", Renk::Mavi}, {"Kritik", Renk::Kirmizi}, {"Bakımda", Renk::Sari}};
  e.yeni_ad = "Depo";
  e.yeni_renk = Renk::Mor;
  v.push_back(Pencere{e});
  p::Csv c;
  c.dosya.yol = "/home/ayse/bilgisayarlar.csv";
  // The rows cover two spellings of one branch (Ofis, ofis), a repeated branch (Depo) and a row
  // with no branch name.
  c.dosya.satirlar = {satir("Ofis", KayitTuru::Kestrova, "A", "111 222 333"), satir("ofis", KayitTuru::Rdp, "B", "10.0.0.2"),
                      satir("Depo", KayitTuru::Ssh, "C", "10.0.0.3"), satir("Depo", KayitTuru::Kestrova, "D", "111 222 334"),
                      satir("", KayitTuru::Kestrova, "E", "111 222 335")};
  v.push_back(Pencere{c});
  p::Varkent vk;
  vk.satirlar = {satir("İzmir", KayitTuru::Kestrova, "KASA-7", "222333444"),
                 satir("Varkent", KayitTuru::Kestrova, "KASA-8", "222333445")};
  vk.makine_sayisi = 3;
  v.push_back(Pencere{vk});
  return v;
}

// Holds ImGui screen coordinates that are later used as picture pixels, which works only while one
// ImGui unit is one pixel.
struct Olcum {
  ImVec2 kart;  // ayrı çizilen tür seçicisinin sol üstü
  float kart_w = 0;
  ImVec2 renk;  // ayrı çizilen renk seçicisinin sol üstü
  float bosluk = 0;  // öğeler arası yatay boşluk
};

std::optional<CozulmusResim> resim_cek(Uygulama& u, const std::filesystem::path& yol, bool koyu, Olcum& o) {
  PencereSecenekleri s;
  s.baslik = "Kestrova defter pencereleri";
  s.uygulama_adi = "KestrovaDefterPencereleri";
  s.ic_boyut = PencereBoyutu{1600, 1000};
  std::vector<Pencere> pencereler = ornek_pencereler();
  const Bos r = pencereyi_calistir(s, [&](kestrova::Pencere& pc) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(pc, koyu ? TemaTercihi::Koyu : TemaTercihi::Acik);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>([&](kestrova::Pencere& w) {
      // This local p hides the namespace alias p, yet p::Kayit below still compiles, because a
      // name before :: is looked up among namespaces and types only.
      const Palet p = palet_yap(w.koyu());
      ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, im_renk(p.zemin));
      TamPencere kok("defter-pencereleri", 12);
      // Three columns, 516 wide with 12 between them: 1068 + 516 = 1584 fits the 1600 width. The
      // middle column ends at 500 + 300 = 800, which leaves room for the measuring area at y =
      // 820.
      const ImVec2 yerler[] = {{12, 12}, {12, 560}, {540, 12}, {540, 500}, {1068, 12}, {1068, 330}, {1068, 700}};
      const ImVec2 boylar[] = {{516, 540}, {516, 180}, {516, 480}, {516, 300}, {516, 310}, {516, 360}, {516, 290}};
      std::vector<Eylem> eylemler;
      for (std::size_t i = 0; i < pencereler.size(); ++i) {
        ImGui::SetCursorPos(yerler[i]);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, im_renk4(p[1]));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 18));
        ImGui::BeginChild(static_cast<ImGuiID>(100 + i), boylar[i], true, ImGuiWindowFlags_AlwaysUseWindowPadding);
        // The close flag and the actions are thrown away after each frame, so the drawn windows
        // cannot change the application.
        bool kapansin = false;
        pencere_govdesi(pencereler[i], u, p, kapansin, eylemler);
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
      }
      // Ölçüm için ayrı: boş bir köşede tür seçicisi ve renk seçicisi.
      static p::Kayit olcu;
      olcu.tur = KayitTuru::Ssh;
      ImGui::SetCursorPos(ImVec2(540, 820));
      ImGui::BeginChild("olcu", ImVec2(500, 150), false);
      o.kart = ImGui::GetCursorScreenPos();
      // Three cards with two gaps of 8: an available width of 500 gives (500 − 16) / 3 ≈ 161.3 per
      // card.
      o.kart_w = (ImGui::GetContentRegionAvail().x - 16) / 3;
      tur_secici(p, olcu);
      ImGui::Dummy(ImVec2(0, 4));
      o.renk = ImGui::GetCursorScreenPos();
      // The colour squares are expected one spacing to the right of the zero-size item below. With
      // a spacing of 8, the centre of the fourth is at 8 + 3 × (18 + 8) + 9 = 95.
      o.bosluk = ImGui::GetStyle().ItemSpacing.x;
      ImGui::Dummy(ImVec2(0, 0));
      static Renk r = Renk::Kirmizi;
      renk_secici(w.koyu(), r);
      ImGui::EndChild();
      // Asks for the next frame at once, so the counter reaches 20 and 22 without any input
      // events.
      w.sonraki_kare(std::chrono::milliseconds(0));
      if (w.kare_sayaci() == 20) w.ekran_goruntusu_al(yol);
      if (w.kare_sayaci() == 22) w.kapat();
    }));
  });
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  return png_coz(*b, 4096ull * 4096);
}

RenkRgba piksel(const CozulmusResim& r, float x, float y) {
  // Rows are stored one after another with 4 bytes per pixel, and fractions are cut off: at width
  // 1600, (10.7, 2) gives (3200 + 10) × 4 = 12840. The point must lie inside the picture.
  const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

TEST(DefterPencereleriX, IkiGorunumdeResim) {
  kestrova::test::XSunucusu x("1700x1100x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();
  kestrova::test::VeriOrtami veri;
  auto u = test::sinama_uygulamasi(std::make_shared<test::SahteDisIslemler>());
  ASSERT_TRUE(u);
  DefterGorunumu g;
  // The ids g1 and g6 are the ones the sample delete and record windows refer to.
  g.subeler = {{"g1", "Ataşehir", std::nullopt, 0}, {"g6", "Kadıköy Mağaza", std::nullopt, 0}};
  g.etiketler = {{"Kritik", Renk::Kirmizi}, {"Sunucu", Renk::Gri}, {"Yazarkasa", Renk::Mavi}};
  g.kasa_acik = true;
  u->defter_gorunumu = g;
  for (bool koyu : {false, true}) {
    SCOPED_TRACE(koyu ? "koyu" : "acik");
    const auto yol = kestrova::test::test_cikti_yolu(koyu ? "defter_pencereleri_koyu.png" : "defter_pencereleri_acik.png");
    // Without this, a picture left by an earlier run could be read when the new screenshot fails.
    std::filesystem::remove(yol);
    Olcum o;
    const auto r = resim_cek(*u, yol, koyu, o);
    ASSERT_TRUE(r.has_value());
    const Palet p = palet_yap(koyu);
    // Üçüncü kart (SSH) seçili: vurgu zemini; birinci kart kart zemini.
    EXPECT_EQ(piksel(*r, o.kart.x + 2 * (o.kart_w + 8) + o.kart_w - 20, o.kart.y + 46), p[10]);
    EXPECT_EQ(piksel(*r, o.kart.x + o.kart_w - 20, o.kart.y + 46), p[1]);
    // Renk seçicisi: dördüncü kare (kırmızı) ortasında dolu daire.
    EXPECT_EQ(piksel(*r, o.renk.x + o.bosluk + 3 * (18 + o.bosluk) + 9, o.renk.y + 9),
              renk_degeri(Renk::Kirmizi, koyu));
  }
}

}  // namespace
}  // namespace kestrova::ana

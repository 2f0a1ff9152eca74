// Ayarlar sayfası gerçek bir pencerede (Xvfb, OpenGL), ana pencerenin karesiyle: bölümlerin ve iki
// pencerenin resimleri test çıktısına yazılır (gözle bakılır); "Koyu" karosuna gerçek fareyle
// tıklanınca `tema.txt` "koyu" olur ve sonraki resimde zemin koyu görünümün zeminidir.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <X11/Xlib.h>

#include <fstream>
#include <functional>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

// Adapts a plain function to the window interface, so that a test can pass its per-frame work as a
// lambda. The lambda in `pencerede` captures by reference, so this object may be used only while
// that call's arguments are alive.
class IslevUygulamasi final : public PencereUygulamasi {
 public:
  explicit IslevUygulamasi(std::function<void(kestrova::Pencere&)> f) : f_(std::move(f)) {}
  void kare(kestrova::Pencere& p) override { f_(p); }

 private:
  std::function<void(kestrova::Pencere&)> f_;
};

// Builds an application that stays on the test machine: outside operations are faked, network
// tasks are off and the service is reported as not installed. It starts on the settings page; the
// caller picks the section through `ayar_sekmesi`.
std::unique_ptr<Uygulama> uygulama() {
  UygulamaCevresi c;
  c.dis = std::make_shared<test::SahteDisIslemler>();
  c.ag_gorevleri = false;
  c.program = kestrova::test::program_yolu();
  c.hizmet_kurulu_mu = [] { return false; };
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  EXPECT_TRUE(u);
  auto s = std::move(*u);
  s->sayfa = Sayfa{Sayfa::Tur::Ayarlar, {}};
  // An empty callable, so that invoking it has no effect on the test process.
  s->ayar_yeniden_baslatici = [] {};
  return s;
}

// Bu karenin çiziminde bu renkteki köşelerin en sağdaki x'i ve ortalama y'si (pencere noktası).
std::optional<ImVec2> en_sag_renk(RenkRgba renk) {
  // Vertices store packed colours, so the wanted colour is packed the same way once and compared
  // exactly.
  const ImU32 r = im_renk(renk);
  std::optional<ImVec2> k;
  for (ImGuiWindow* w : GImGui->Windows) {
    // Dear ImGui keeps windows in its list after they stop being submitted; skipping those
    // inactive in the previous frame keeps their old vertices out of the search.
    if (!w->WasActive) continue;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
      if (v.col != r) continue;
      // The strict comparison keeps the first of several vertices sharing the largest x; y is that
      // vertex's own.
      if (!k || v.pos.x > k->x) k = v.pos;
    }
  }
  return k;
}

// Rows lie one after another with four bytes per pixel: in an image 1280 wide, (300, 8) starts at
// byte (8 × 1280 + 300) × 4 = 42160. There is no bounds check, so the point must lie inside the
// image.
RenkRgba piksel(const CozulmusResim& r, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

// Pencereyi açar, her karede ana pencerenin karesini çizer; `her_kare` kare numarasıyla çağrılır
// (true dönerse pencere kapanır).
void pencerede(Uygulama& u, TemaTercihi tema,
               const std::function<bool(kestrova::Pencere&, std::uint64_t)>& her_kare) {
  PencereSecenekleri s;
  s.baslik = "Kestrova ayarlar";
  s.uygulama_adi = "KestrovaAyarlar";
  s.ic_boyut = PencereBoyutu{1280, 820};
  const Bos r = pencereyi_calistir(s, [&](kestrova::Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    // The theme is set while the application is being created, before its first frame is drawn.
    pencereyi_temalandir(p, tema);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>([&](kestrova::Pencere& pc) {
      kare_guncelle(u, pc);
      // The tests advance by frame number, so the next frame is requested without delay instead of
      // waiting for input.
      pc.sonraki_kare(std::chrono::milliseconds(0));
      // Runs after `kare_guncelle`, so the callback sees the vertices drawn in this frame;
      // `en_sag_renk` depends on that order.
      if (her_kare(pc, pc.kare_sayaci())) pc.kapat();
    }));
  });
  EXPECT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
}

// An unreadable file gives an empty result, which lets the tests stop with ASSERT before touching
// pixels.
std::optional<CozulmusResim> resmi_oku(const std::filesystem::path& yol) {
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  return png_coz(*b, 4096ull * 4096);
}

// Bütün sınamalar için bir X sunucusu: pencere katmanının bağlantıları süreç boyunca yaşar.
class AyarSayfasiX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = new kestrova::test::XSunucusu("1600x1000x24"); }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  // Runs before each test: without a ready server the test is skipped, otherwise the environment
  // is pointed at it before a window is opened.
  void SetUp() override {
    if (!x_->hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    x_->ortama_yaz();
  }
  static kestrova::test::XSunucusu* x_;
  // GoogleTest creates a new fixture object for each test, so this is renewed every time while the
  // X server is shared.
  kestrova::test::VeriOrtami veri_;
};
kestrova::test::XSunucusu* AyarSayfasiX::x_ = nullptr;

TEST_F(AyarSayfasiX, BolumlerVePencerelerResimde) {
  struct Durum {
    std::uint32_t bolum;
    TemaTercihi tema;
    const char* ad;
    std::optional<Pencere> pencere;
  };
  pencereler::KaliciSifre kalici;
  pencereler::GozetimsizErisim gozetimsiz;
  // A ready-made error text, so that the picture also shows how the window lays out a long
  // message.
  gozetimsiz.is.hata = "İşlem tamamlanamadı (kod 4); ayrıntı: /var/lib/Kestrova/hizmet";
  pencereler::TakmaAd takma;
  takma.ad = "ofis";
  Ayarlar taslak;
  taslak.dosya = false;
  const Durum durumlar[] = {
      {0, TemaTercihi::Acik, "ayarlar_guvenlik_acik.png", std::nullopt},
      {0, TemaTercihi::Koyu, "ayarlar_guvenlik_koyu.png", std::nullopt},
      {1, TemaTercihi::Acik, "ayarlar_gelen_acik.png", std::nullopt},
      {2, TemaTercihi::Koyu, "ayarlar_baslangic_koyu.png", std::nullopt},
      {3, TemaTercihi::Acik, "ayarlar_kimlik_acik.png", std::nullopt},
      {6, TemaTercihi::Acik, "ayarlar_hakkinda_acik.png", std::nullopt},
      {0, TemaTercihi::Acik, "ayarlar_kalici_sifre_acik.png", Pencere{kalici}},
      {2, TemaTercihi::Koyu, "ayarlar_gozetimsiz_koyu.png", Pencere{gozetimsiz}},
      {3, TemaTercihi::Acik, "ayarlar_takma_ad_acik.png", Pencere{takma}},
  };
  // Kanal olmadan, kalıcı şifresi olan ve yönetici olmayan bir host.
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new application for each row, so that an open window or draft from one picture cannot
    // appear in the next.
    auto u = uygulama();
    u->host_durumu = HostDurumu{};
    u->host_durumu->guvenlik_kodu = "34A1·9907·C802";
    u->host_durumu->kalici->yaz("gizli-kalici");
    u->kendi_numarasi = 123456789;
    u->ayar_sekmesi = d.bolum;
    if (d.bolum == 1) u->ayar_taslagi = taslak;
    const auto yol = kestrova::test::test_cikti_yolu(d.ad);
    // Removes the picture of an earlier run; otherwise a failed capture could go unnoticed because
    // the old file would still decode.
    std::filesystem::remove(yol);
    pencerede(*u, d.tema, [&](kestrova::Pencere& pc, std::uint64_t n) {
      // The window is opened on frame 2, over a page that is already running. The capture is
      // requested on frame 20, leaving time to settle, and two more frames pass before closing.
      if (n == 2 && d.pencere) u->acik_pencere = *d.pencere;
      if (n == 20) pc.ekran_goruntusu_al(yol);
      return n >= 22;
    });
    const auto r = resmi_oku(yol);
    ASSERT_TRUE(r);
    // Pencere açıkken arka plan karartılır; yalnız sayfanın kendisinde zemin sınanır.
    const Palet p = palet_yap(d.tema == TemaTercihi::Koyu);
    if (!d.pencere) {
      EXPECT_EQ(piksel(*r, 300, 8), p.zemin);
    }
  }
}

TEST_F(AyarSayfasiX, KoyuKarosunaTiklayincaTemaDosyasiVeKoyuZemin) {
  auto u = uygulama();
  u->ayar_sekmesi = 4;
  // A separate connection to the same server, used to locate the window and send the mouse events.
  Display* d = XOpenDisplay(x_->gosterge().c_str());
  ASSERT_NE(d, nullptr);
  const auto once = kestrova::test::test_cikti_yolu("ayarlar_gorunum_once.png");
  const auto sonra = kestrova::test::test_cikti_yolu("ayarlar_gorunum_koyu_sonra.png");
  std::filesystem::remove(once);
  std::filesystem::remove(sonra);
  bool tiklandi = false;
  pencerede(*u, TemaTercihi::Acik, [&](kestrova::Pencere& pc, std::uint64_t n) {
    if (n == 15) pc.ekran_goruntusu_al(once);
    if (n == 18 && !tiklandi) {
      // "Koyu" karosu en sağdaki karodur; koyu önizlemenin düğme rengi onun içinde.
      const auto k = en_sag_renk(onaltilik(0x16224D));
      const auto yer = pc.yerel_tutamak() ? kestrova::test::pencere_yeri(d, *pc.yerel_tutamak()) : kestrova::test::PencereYeri{};
      if (k && yer.gorunur) {
        // Window points are added to the window's screen position. With the vertex at (900, 300)
        // and the window at (100, 50), the click lands at (996, 380): 4 left of the coloured edge
        // and 30 below it.
        kestrova::test::tikla(d, yer.x + static_cast<int>(k->x) - 4, yer.y + static_cast<int>(k->y) + 30);
        // Xlib buffers requests; without the flush the click could wait in this connection while
        // the frames run on.
        XFlush(d);
        tiklandi = true;
      }
    }
    // Leaves 42 frames after the click for the choice to be applied and drawn.
    if (n == 60) pc.ekran_goruntusu_al(sonra);
    return n >= 62;
  });
  XCloseDisplay(d);
  // If the colour or the window was not found on frame 18, no click was sent and the checks below
  // would say nothing about the tile.
  ASSERT_TRUE(tiklandi);
  std::ifstream f(veri_klasoru() / "tema.txt");
  const std::string icerik((std::istreambuf_iterator<char>(f)), {});
  // The whole file is compared, so even a trailing newline would fail.
  EXPECT_EQ(icerik, "koyu");
  const auto a = resmi_oku(once);
  const auto b = resmi_oku(sonra);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(piksel(*a, 300, 8), palet_yap(false).zemin);
  EXPECT_EQ(piksel(*b, 300, 8), palet_yap(true).zemin);
}

}  // namespace
}  // namespace kestrova::ana

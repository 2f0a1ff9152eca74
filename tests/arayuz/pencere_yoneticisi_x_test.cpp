// Programın pencereleri gerçek pencere yöneticileri altında (Debian'ın openbox'ı: çerçeve ve başlık
// çubuğu; evilwm: ince kenar), kendi Xvfb'sinde, gerçek `kestrova` süreçleriyle:
// - açılışta dış çerçeve (başlık çubuğu ve kenarlar dahil) çalışma alanına sığar (900 × 700 ve
//   1280 × 800), yönetici pencere açılırken birkaç saniye dursa da;
// - ana pencerenin, bildirim simgesinin ve görüntüleyicinin başlığı _NET_WM_NAME (UTF-8) ve doğru
//   kodlanmış WM_NAME'dir;
// - SIGTERM ve SIGINT, tepsisi olan pencerede de programı bitirir; kapatma düğmesi tepsiye gizler;
// - tema menüsünde bir seçim menüyü kapatır; açık menünün dışına tıklama menüyü kapatır ve
//   hedefine (sekmeye) gider; ana pencere yazılan tuşu gösterir.
// Ekran resimleri test çıktısına (ciktilar/) yazılır.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fmt/core.h>

#include "kestrova/goruntuleyici/x_basligi_linux.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/pencere_yoneticisi.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::YoneticiTuru;

// COMPOUND_TEXT'i (yazıcının ürettiği biçim: Latin-1 ve ESC % G … ESC % @ UTF-8 parçaları) UTF-8'e.
std::string bilesik_metni_coz(const std::string& b) {
  std::string s;
  bool utf8 = false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b.compare(i, 3, "\x1b%G") == 0) {
      utf8 = true;
      i += 2;
    } else if (b.compare(i, 3, "\x1b%@") == 0) {
      utf8 = false;
      i += 2;
    } else if (utf8) {
      s += b[i];
    } else {
      s += utf8_yaz(std::u32string(1, static_cast<unsigned char>(b[i])));
    }
  }
  return s;
}

// Pencerenin başlığı: _NET_WM_NAME UTF8_STRING ve beklenen metin; WM_NAME STRING ya da
// COMPOUND_TEXT ve çözülünce aynı metin.
void basligi_denetle(Display* d, std::uint64_t w, const std::string& beklenen) {
  const auto net = test::metin_ozelligi(d, w, "_NET_WM_NAME");
  ASSERT_TRUE(net) << beklenen;
  EXPECT_EQ(net->tur, "UTF8_STRING");
  EXPECT_EQ(net->bayt, beklenen);
  const auto wm = test::metin_ozelligi(d, w, "WM_NAME");
  ASSERT_TRUE(wm);
  if (wm->tur == "STRING") {
    std::string s;
    for (unsigned char c : wm->bayt) s += utf8_yaz(std::u32string(1, c));
    EXPECT_EQ(s, beklenen);
  } else {
    EXPECT_EQ(wm->tur, "COMPOUND_TEXT");
    EXPECT_EQ(bilesik_metni_coz(wm->bayt), beklenen);
  }
}

class PencereYoneticisiX : public ::testing::Test {
 protected:
  void ac(const std::string& ekran, YoneticiTuru tur) {
    x_ = std::make_unique<test::XSunucusu>(ekran);
    ASSERT_TRUE(x_->hazir());
    x_->ortama_yaz();
    d_ = XOpenDisplay(x_->gosterge().c_str());
    ASSERT_NE(d_, nullptr);
    if (!test::PencereYoneticisi::kurulu(tur)) GTEST_SKIP() << test::PencereYoneticisi::ad(tur) << " yok (betikler/kur.sh)";
    wm_ = std::make_unique<test::PencereYoneticisi>(tur, x_->gosterge());
    ASSERT_TRUE(wm_->hazir()) << wm_->hata();
  }
  void TearDown() override {
    program_.reset();
    tepsi_.reset();
    wm_.reset();
    if (d_) XCloseDisplay(d_);
  }
  // Ana pencerenin programı kendi klasörleriyle (kendi hostu, sentetik kaynak).
  void programi_baslat() {
    const std::string yerel = (ev_ / "yerel").string();
    std::filesystem::create_directories(yerel);
    program_ = std::make_unique<test::CalisanProgram>(
        test::program_yolu(), std::vector<std::string>{"--sunucu-yok", "--sentetik", "--port", "0"},
        std::vector<std::string>{"DISPLAY=" + x_->gosterge(), "HOME=" + ev_.yol().string(), "LOCALAPPDATA=" + yerel,
                                 "XDG_RUNTIME_DIR=" + ev_.yol().string(), "KESTROVA_YEREL_YOK=1", "KESTROVA_SUNUCU",
                                 "KESTROVA_ORNEK"});
  }
  // Programın ana penceresi; `eslenmis` ise görünür olanı.
  std::uint64_t pencereyi_bekle(bool eslenmis = true) {
    std::optional<std::uint64_t> w;
    EXPECT_TRUE(
        test::bekle([&] { return (w = test::agacta_sinifli_pencere(d_, "Kestrova", eslenmis)).has_value(); }, 60s))
        << program_->hata();
    return w.value_or(0);
  }
  std::uint64_t pencereyi_ac() {
    programi_baslat();
    return pencereyi_bekle();
  }
  // Açılış yeri: çerçeve alana sığar; en küçük genişlik (900) sığmıyorsa sol kenar alanın
  // solundadır. Yer oturur: ardından bir saniye boyunca her yoklamada aynıdır.
  void cerceve_alanda(std::uint64_t w, int ekran_w, int ekran_h) {
    test::PencereYeri dis, ic;
    const auto sigdi = [&] {
      dis = test::dis_cerceve(d_, w);
      ic = test::pencere_yeri(d_, w);
      const test::PencereYeri a = test::calisma_alani(d_).value_or(test::PencereYeri{0, 0, ekran_w, ekran_h, true});
      const bool yatay = dis.x + dis.w <= a.x + a.w ? dis.x >= a.x : (ic.w == 900 && dis.x == a.x);
      return ic.gorunur && dis.w > ic.w && yatay && dis.y >= a.y && dis.y + dis.h <= a.y + a.h;
    };
    EXPECT_TRUE(test::bekle(sigdi, 20s)) << "dış " << dis.w << "x" << dis.h << "+" << dis.x << "+" << dis.y << ", iç "
                                         << ic.w << "x" << ic.h;
    EXPECT_TRUE(test::hep_tutar(sigdi, 1s)) << "dış " << dis.w << "x" << dis.h << "+" << dis.x << "+" << dis.y;
  }
  // Pencerenin iç alanındaki bir noktaya gerçek fare tıklaması.
  void tikla(std::uint64_t w, int x, int y) {
    const test::PencereYeri y0 = test::pencere_yeri(d_, w);
    test::tikla(d_, y0.x + x, y0.y + y);
  }
  // Pencerenin iç alanında bir pikselin rengi (0xRRGGBB).
  std::uint32_t piksel(std::uint64_t w, int x, int y) {
    const CozulmusResim r = test::pencere_resmi(d_, w);
    if (x < 0 || y < 0 || x >= static_cast<int>(r.genislik) || y >= static_cast<int>(r.yukseklik)) return 0;
    const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + x) * 4;
    return (std::uint32_t{r.rgba[i]} << 16) | (std::uint32_t{r.rgba[i + 1]} << 8) | r.rgba[i + 2];
  }
  void ekrani_yaz(const std::string& ad) {
    XWindowAttributes a{};
    XGetWindowAttributes(d_, DefaultRootWindow(d_), &a);
    test::ciktiya_yaz(test::ekran_resmi(d_, 0, 0, a.width, a.height), ad);
  }

  std::unique_ptr<test::XSunucusu> x_;
  Display* d_ = nullptr;
  std::unique_ptr<test::PencereYoneticisi> wm_;
  std::unique_ptr<test::SahteTepsiYoneticisi> tepsi_;
  test::GeciciDizin ev_;
  std::unique_ptr<test::CalisanProgram> program_;
};

struct YoneticiDurumu {
  YoneticiTuru tur;
  int w, h;
};

class AcilisYerlesimi : public PencereYoneticisiX, public ::testing::WithParamInterface<YoneticiDurumu> {};

TEST_P(AcilisYerlesimi, DisCerceveCalismaAlaninda) {
  const YoneticiDurumu d = GetParam();
  ac(fmt::format("{}x{}x24", d.w, d.h), d.tur);
  const std::uint64_t w = pencereyi_ac();
  ASSERT_NE(w, 0u);
  cerceve_alanda(w, d.w, d.h);
  ekrani_yaz(fmt::format("yerlesim_{}_{}x{}.png", test::PencereYoneticisi::ad(d.tur), d.w, d.h));
}

std::string yonetici_durumu_adi(const ::testing::TestParamInfo<YoneticiDurumu>& i) {
  return fmt::format("{}_{}x{}", test::PencereYoneticisi::ad(i.param.tur), i.param.w, i.param.h);
}

INSTANTIATE_TEST_SUITE_P(Yoneticiler, AcilisYerlesimi,
                         ::testing::Values(YoneticiDurumu{YoneticiTuru::Openbox, 900, 700},
                                           YoneticiDurumu{YoneticiTuru::Openbox, 1280, 800},
                                           YoneticiDurumu{YoneticiTuru::Evilwm, 900, 700},
                                           YoneticiDurumu{YoneticiTuru::Evilwm, 1280, 800}),
                         yonetici_durumu_adi);

// Gecikmeli pencere yöneticisi: yönetici pencere yaratılmadan önce durur ve pencere yaratıldıktan
// 8 s sonra sürer (yüklü bir makinede yanıtları geciken yönetici). Program çerçevenin kenarlarını
// önceden öğrenemez, pencereyi gösterirken yöneticiyi bekler; açılış yeri yöneticinin gecikmiş
// yanıtlarıyla yine de düzeltilir. Bekleme, verilen gecikmenin kendisidir (bir koşul beklenmez).
class GecikmeliYonetici : public AcilisYerlesimi {};

TEST_P(GecikmeliYonetici, DisCerceveYineCalismaAlaninda) {
  const YoneticiDurumu d = GetParam();
  ac(fmt::format("{}x{}x24", d.w, d.h), d.tur);
  wm_->duraklat();
  programi_baslat();
  ASSERT_NE(pencereyi_bekle(false), 0u);
  std::this_thread::sleep_for(8s);
  wm_->surdur();
  const std::uint64_t w = pencereyi_bekle();
  ASSERT_NE(w, 0u);
  cerceve_alanda(w, d.w, d.h);
  ekrani_yaz(fmt::format("gecikmeli_{}_{}x{}.png", test::PencereYoneticisi::ad(d.tur), d.w, d.h));
}

INSTANTIATE_TEST_SUITE_P(Yoneticiler, GecikmeliYonetici,
                         ::testing::Values(YoneticiDurumu{YoneticiTuru::Openbox, 900, 700},
                                           YoneticiDurumu{YoneticiTuru::Evilwm, 900, 700}),
                         yonetici_durumu_adi);

TEST(PencereBasligi, IcccmMetni) {
  EXPECT_TRUE(icccm_metni("Kestrova").latin1);
  EXPECT_EQ(icccm_metni("Kestrova").bayt, "Kestrova");
  EXPECT_EQ(icccm_metni("EV-PC · Uzaktan destek").bayt, "EV-PC \xB7 Uzaktan destek");
  const IcccmMetni m = icccm_metni("Kestrova — Çağrı bağlanıyor…");
  EXPECT_FALSE(m.latin1);
  const auto utf8 = [](const char* p) { return std::string("\x1b%G") + p + "\x1b%@"; };
  EXPECT_EQ(m.bayt, "Kestrova " + utf8("—") + " \xC7" "a" + utf8("ğ") + "r" + utf8("ı") + " ba" + utf8("ğ") + "lan" +
                        utf8("ı") + "yor" + utf8("…"));
  EXPECT_EQ(bilesik_metni_coz(m.bayt), "Kestrova — Çağrı bağlanıyor…");
  // Denetim karakterleri ve bozuk baytlar atılır.
  EXPECT_EQ(icccm_metni("a\x01\xFF" "b").bayt, "ab");
}

TEST_F(PencereYoneticisiX, BasliklarUtf8VeIcccm) {
  ac("1280x800x24", YoneticiTuru::Openbox);
  tepsi_ = std::make_unique<test::SahteTepsiYoneticisi>(x_->gosterge());
  ASSERT_TRUE(tepsi_->hazir());
  const std::uint64_t w = pencereyi_ac();
  ASSERT_NE(w, 0u);
  basligi_denetle(d_, w, "Kestrova");
  ASSERT_TRUE(test::bekle([&] { return !tepsi_->yerlesenler().empty(); }, 30s));
  basligi_denetle(d_, tepsi_->yerlesenler().front(), "Kestrova bildirim simgesi");

  // Görüntüleyici: başlığı "Kestrova — … bağlanıyor…", sonra karşı tarafın adıyla. Bağlanırkenki
  // başlık bağlantı kurulunca değişir (iki özelliğin okunuşu arasında da): denetim karşı tarafın
  // adıyla kurulan, artık değişmeyen başlıkta yapılır.
  test::AyriHost host(ev_ / "host");
  ASSERT_TRUE(host.hazir());
  test::CalisanProgram goruntuleyici(test::program_yolu(),
                                     {"baglan", fmt::format("127.0.0.1:{}", host.kapi()), "--sifre", host.sifre()},
                                     {"DISPLAY=" + x_->gosterge(), "HOME=" + (ev_ / "g").string(),
                                      "LOCALAPPDATA=" + (ev_ / "g").string(), "XDG_RUNTIME_DIR=" + ev_.yol().string()});
  std::optional<std::uint64_t> g;
  ASSERT_TRUE(test::bekle([&] { return (g = test::agacta_sinifli_pencere(d_, "kestrova")).has_value(); }, 60s))
      << goruntuleyici.hata();
  std::optional<test::MetinOzelligi> ad;
  ASSERT_TRUE(test::bekle(
      [&] {
        ad = test::metin_ozelligi(d_, *g, "_NET_WM_NAME");
        return ad && ad->bayt.starts_with("Kestrova — ") && !ad->bayt.ends_with("bağlanıyor…");
      },
      30s))
      << (ad ? ad->bayt : "_NET_WM_NAME yok");
  basligi_denetle(d_, *g, ad->bayt);
  EXPECT_TRUE(gecerli_utf8(ad->bayt));
  std::this_thread::sleep_for(1s);
  ekrani_yaz("baslik_goruntuleyici_openbox.png");
}

// Bitirici sinyal: kapatma düğmesi tepsisi olan pencereyi gizler (süreç sürer); SIGTERM ya da
// SIGINT süreci 0 koduyla bitirir.
TEST_F(PencereYoneticisiX, SinyallerProgramiBitirirKapatmaDugmesiGizler) {
  ac("1280x800x24", YoneticiTuru::Openbox);
  tepsi_ = std::make_unique<test::SahteTepsiYoneticisi>(x_->gosterge());
  ASSERT_TRUE(tepsi_->hazir());
  for (const int sinyal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sinyal);
    const std::size_t yerlesen = tepsi_->yerlesenler().size();
    const std::uint64_t w = pencereyi_ac();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(test::bekle([&] { return tepsi_->yerlesenler().size() > yerlesen; }, 30s));
    std::this_thread::sleep_for(500ms);
    if (sinyal == SIGTERM) {
      test::kapatma_iletisi_gonder(d_, w);
      EXPECT_TRUE(test::bekle([&] { return !test::pencere_yeri(d_, w).gorunur; }, 20s));
      EXPECT_FALSE(program_->bitmesini_bekle(1s).has_value()) << "kapatma düğmesi programı bitirdi";
    }
    program_->sinyal_gonder(sinyal);
    EXPECT_EQ(program_->bitmesini_bekle(30s), std::optional<int>(0)) << program_->hata();
    program_.reset();
  }
}

// Tema menüsü ve dışına tıklama: "Tema" düğmesi ve menünün "Koyu"su pencerenin sağ kenarına göre,
// "Adres defteri" sekmesi ortasına göre yerindedir (giriş yapılmamış üst çubuk).
TEST_F(PencereYoneticisiX, TemaSecimiMenuyuKapatirDisariTiklamaHedefineGider) {
  ac("1280x800x24", YoneticiTuru::Openbox);
  const std::uint64_t w = pencereyi_ac();
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(2s);
  const test::PencereYeri y = test::pencere_yeri(d_, w);
  const int tema_x = y.w - 137, tema_y = 41;
  const int koyu_x = y.w - 208, koyu_y = 94;
  // Menüde seçili "Sistem"in vurgusu: menü açıkken görünür.
  const int sistem_x = y.w - 280, sistem_y = 94;
  const std::uint32_t acik_zemin = piksel(w, 600, 400);
  // Menü açılır (menünün yerindeki piksel değişir), "Koyu" seçilir: görünüm koyu, menü kapalı.
  const std::uint32_t menu_yeri = piksel(w, sistem_x, sistem_y);
  EXPECT_EQ(menu_yeri, acik_zemin);
  tikla(w, tema_x, tema_y);
  ASSERT_TRUE(test::bekle([&] { return piksel(w, sistem_x, sistem_y) != menu_yeri; }, 10s));
  ekrani_yaz("tema_menusu_acik.png");
  tikla(w, koyu_x, koyu_y);
  ASSERT_TRUE(test::bekle([&] { return piksel(w, 600, 400) != acik_zemin; }, 10s));
  const std::uint32_t koyu_zemin = piksel(w, 600, 400);
  EXPECT_TRUE(test::bekle([&] { return piksel(w, sistem_x, sistem_y) == koyu_zemin; }, 10s)) << "menü açık kaldı";
  ekrani_yaz("tema_koyu_menu_kapali.png");
  // Yeniden açılan menünün dışındaki "Adres defteri" sekmesine tıklama menüyü kapatır ve sayfayı açar.
  tikla(w, tema_x, tema_y);
  ASSERT_TRUE(test::bekle([&] { return piksel(w, sistem_x, sistem_y) != koyu_zemin; }, 10s));
  const std::uint32_t sekme = piksel(w, y.w / 2 - 38, 29);
  tikla(w, y.w / 2 - 38, 29);
  EXPECT_TRUE(test::bekle([&] { return piksel(w, sistem_x, sistem_y) == koyu_zemin; }, 10s)) << "menü açık kaldı";
  EXPECT_TRUE(test::bekle([&] { return piksel(w, y.w / 2 - 38, 29) != sekme; }, 10s)) << "tıklama sekmeye gitmedi";
  std::this_thread::sleep_for(500ms);
  ekrani_yaz("tema_disari_tiklama_sekme.png");

  // Yankı: Ctrl+K hedef kutusunu odaklar, yazılan harf pencerede görünür.
  const CozulmusResim once = test::pencere_resmi(d_, w);
  XSetInputFocus(d_, static_cast<::Window>(w), RevertToParent, CurrentTime);
  const auto tus = [&](KeySym s, bool bas) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, s), bas ? True : False, CurrentTime);
    XSync(d_, False);
  };
  tus(XK_Control_L, true);
  tus(XK_k, true);
  tus(XK_k, false);
  tus(XK_Control_L, false);
  std::this_thread::sleep_for(300ms);
  const CozulmusResim odakli = test::pencere_resmi(d_, w);
  tus(XK_m, true);
  tus(XK_m, false);
  EXPECT_TRUE(test::bekle([&] { return test::pencere_resmi(d_, w).rgba != odakli.rgba; }, 10s));
  EXPECT_NE(once.rgba.size(), 0u);
  ekrani_yaz("yanki_openbox.png");
}

}  // namespace
}  // namespace kestrova

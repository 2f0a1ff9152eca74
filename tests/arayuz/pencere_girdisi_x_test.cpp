// Pencerenin girdisi ve ilk görünen karesi kendi Xvfb'sinde, xdotool'la: sıfır uzunlukta elli Enter
// ve elli tıklama (her biri başka bir yere, taşımanın hemen ardından) kaybolmadan ve yerinde gelir;
// tıklamayla açılan kendiliğinden boyutlanan diyalog ilk çizilen karesinde son dikdörtgenindedir.
#include <gtest/gtest.h>
#include <imgui.h>
// Xlib'in makroları (None, Bool) gtest'ten sonra.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fmt/core.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// One X server is shared by the whole suite, while the temporary directory is new for each test
// because gtest creates a fresh fixture object every time.
class PencereGirdisiX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_ = new test::XSunucusu("1280x800x24");
    // The display has to be in the environment before a test starts: xdotool and
    // XOpenDisplay(nullptr) both find the server through it.
    if (x_->hazir()) x_->ortama_yaz();
  }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can count on a working
    // server and xdotool.
    if (!x_->hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    if (test::komut_calistir({"xdotool", "version"}).durum != 0) GTEST_SKIP() << "xdotool yok";
  }
  static test::XSunucusu* x_;
  test::GeciciDizin dizin;
};
test::XSunucusu* PencereGirdisiX::x_ = nullptr;

// The theme is set before the first frame is drawn. The call returns after the window has closed,
// which is why the callback may capture kare by reference.
Bos kare_kare_calistir(const PencereSecenekleri& s, std::function<void(Pencere&)> kare) {
  return pencereyi_calistir(s, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p, TemaTercihi::Acik);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<test::IslevUygulamasi>(kare));
  });
}

// Leaves the ImGui window open, so the caller must end it with ImGui::End. It covers the whole
// area from (0, 0), so positions inside it are the same as positions in the native window.
void kok_pencere() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
}

// x grows by 10 with each click, so no two places are equal and a click counted at its neighbour's
// place is noticed. The range runs from (20, 30) to (510, 93), inside the 600x400 window, and the
// whole numbers survive the casts to int.
ImVec2 tiklama_yeri(int i) { return ImVec2(20.0f + 10.0f * static_cast<float>(i), 30.0f + 7.0f * static_cast<float>(i % 10)); }

// Pencerede Enter'leri ve tıklamaları (yerleriyle) sayan bir uygulama; başka bir iş parçacığı
// pencere görününce `gonder`i çalıştırır (xdotool), `tamam` olunca (en çok 60 s) pencereyi kapatır.
struct Sayac {
  // The window's thread writes the counters while the driver thread polls them. The positions need
  // the mutex, as a vector cannot be read while it grows.
  std::atomic<int> enter{0}, tiklama{0};
  std::mutex kilit;
  std::vector<ImVec2> yerler;
  std::string hata;
};

// `agir_kare`: her kare o kadar sürer (yoğun bir sayfa ya da yüklü bir makine gibi: girdi karelerden
// hızlı gelir).
Bos girdiyle_calistir(Sayac& sayac, const std::function<bool(const std::string& id)>& gonder,
                      const std::function<bool()>& tamam, std::chrono::milliseconds agir_kare = 0ms) {
  PencereSecenekleri s;
  s.baslik = "girdi";
  s.uygulama_adi = "KestrovaGirdi";
  s.ic_boyut = {600, 400};
  // tutamak and yenileyici are filled in before hazir is set, and the driver reads them after it
  // has seen hazir. Keep this order: yenileyici is a plain pointer that relies on the flag.
  std::atomic<std::uint64_t> tutamak{0};
  std::atomic<bool> hazir{false}, bitti{false};
  std::shared_ptr<Yenileyici> yenileyici;
  // Declared after the variables it captures, so it is joined before they are destroyed. The join
  // at the end of the function also means that sayac.hata is final when the caller reads it.
  std::jthread surucu([&] {
    // The message is stored before bitti, and the window is then woken, since it may be resting
    // for up to two seconds. Until hazir is set there is no yenileyici to call.
    const auto bitir = [&](std::string h) {
      sayac.hata = std::move(h);
      bitti = true;
      if (hazir) yenileyici->yenile();
    };
    if (!test::bekle([&] { return hazir.load(); }, 60s)) return bitir("pencere görünmedi");
    const std::string id = std::to_string(tutamak.load());
    // Pencere odağı alsın ve imleç pencerenin içinde olsun.
    test::komut_calistir({"xdotool", "windowfocus", "--sync", id});
    // (300, 350) lies below all the click places, whose y goes no further than 93.
    test::komut_calistir({"xdotool", "mousemove", "--window", id, "300", "350"});
    if (!gonder(id)) return bitir("xdotool çalışmadı");
    if (!test::bekle(tamam, 60s)) return bitir("girdi gelmedi");
    bitir("");
  });
  return kare_kare_calistir(s, [&](Pencere& p) {
    kok_pencere();
    // The false turns off key repeat, so a held key counts once. At most one press is counted per
    // frame, so fifty Enters need at least fifty frames; at 25 ms each that is 1.25 s or more,
    // while the keys themselves arrive much faster.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++sayac.enter;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      std::lock_guard k(sayac.kilit);
      // The mouse position is taken in the frame that sees the click. It is stored before the
      // counter goes up, so whoever sees 50 clicks will also find 50 places.
      sayac.yerler.push_back(ImGui::GetIO().MousePos);
      ++sayac.tiklama;
    }
    ImGui::Text("Enter %d, tıklama %d", sayac.enter.load(), sayac.tiklama.load());
    ImGui::End();
    if (agir_kare > 0ms) std::this_thread::sleep_for(agir_kare);
    // The driver may start once two frames have been counted, and the handle is published at that
    // point.
    if (!hazir && p.kare_sayaci() >= 2) {
      tutamak = p.yerel_tutamak().value_or(0);
      yenileyici = p.yenileyici();
      hazir = true;
    }
    // The window is closed from its own frame function; the driver just sets the flag and asks for
    // a redraw.
    if (bitti) p.kapat();
    p.sonraki_kare(2000ms);
  });
}

TEST_F(PencereGirdisiX, ElliSifirUzunluktaEnterKaybolmaz) {
  Sayac sayac;
  Bos r = girdiyle_calistir(
      sayac,
      [](const std::string&) {
        // Elli sıfır uzunlukta Enter, arada bekleme olmadan.
        std::vector<std::string> k = {"xdotool", "key", "--delay", "0"};
        for (int i = 0; i < 50; ++i) k.push_back("Return");
        // A failing xdotool is reported as such, without waiting 60 s for keys that were not sent.
        return test::komut_calistir(k).durum == 0;
      },
      [&] { return sayac.enter.load() >= 50; }, 25ms);
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(sayac.hata, "");
  // The wait ends at 50 or more, so the exact comparison also catches Enters counted twice.
  EXPECT_EQ(sayac.enter.load(), 50);
}

TEST_F(PencereGirdisiX, TasimaninArdindakiElliTiklamaYerindeGelir) {
  Sayac sayac;
  Bos r = girdiyle_calistir(
      sayac,
      [](const std::string& id) {
        // Elli tıklama: her biri başka bir yere taşımanın hemen ardından, tek komutta.
        std::vector<std::string> t = {"xdotool"};
        for (int i = 0; i < 50; ++i) {
          const ImVec2 y = tiklama_yeri(i);
          // Each round adds seven arguments, a move and a click, to a single xdotool command. No
          // new process is started between clicks, so nothing slows the input down.
          for (const std::string& a : {std::string("mousemove"), std::string("--window"), id,
                                       std::to_string(static_cast<int>(y.x)), std::to_string(static_cast<int>(y.y)),
                                       std::string("click"), std::string("1")})
            t.push_back(a);
        }
        return test::komut_calistir(t).durum == 0;
      },
      [&] { return sayac.tiklama.load() >= 50; }, 25ms);
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(sayac.hata, "");
  EXPECT_EQ(sayac.tiklama.load(), 50);
  std::lock_guard k(sayac.kilit);
  ASSERT_EQ(sayac.yerler.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    // Exact float comparison is fine here, as the places are whole numbers. An event applied in
    // the wrong frame would show up as a neighbour's coordinates.
    EXPECT_EQ(sayac.yerler[i].x, tiklama_yeri(i).x) << i;
    EXPECT_EQ(sayac.yerler[i].y, tiklama_yeri(i).y) << i;
  }
}

TEST_F(PencereGirdisiX, BirAndaGelenElliTiklamaKendiYerinde) {
  // Elli taşıma ve tıklama hiç beklemeden, tek seferde X sunucusuna: pencere onları karelerinden
  // çok daha hızlı alır. Her tıklama kendi yerinde sayılmalı.
  Sayac sayac;
  Bos r = girdiyle_calistir(
      sayac,
      [](const std::string& id) {
        // The driver opens its own connection to the server and does not share the window's.
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const test::PencereYeri y = test::pencere_yeri(d, std::stoull(id));
        for (int i = 0; i < 50; ++i) {
          const ImVec2 t = tiklama_yeri(i);
          // XTest works in screen coordinates, so the window's origin is added to the place inside
          // it. -1 stands for the screen the pointer is on.
          XTestFakeMotionEvent(d, -1, y.x + static_cast<int>(t.x), y.y + static_cast<int>(t.y), CurrentTime);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
        }
        // Xlib may hold requests in its buffer; XSync sends what is left and waits until the
        // server has processed it. False keeps queued events instead of discarding them.
        XSync(d, False);
        XCloseDisplay(d);
        return true;
      },
      [&] { return sayac.tiklama.load() >= 50; }, 25ms);
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(sayac.hata, "");
  EXPECT_EQ(sayac.tiklama.load(), 50);
  std::lock_guard k(sayac.kilit);
  ASSERT_EQ(sayac.yerler.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(sayac.yerler[i].x, tiklama_yeri(i).x) << i;
    EXPECT_EQ(sayac.yerler[i].y, tiklama_yeri(i).y) << i;
  }
}

TEST_F(PencereGirdisiX, UlasmayanBirakisSonrakiTiklamayiYutmaz) {
  // Bir basışın bırakılışı pencereye hiç ulaşmayabilir (pencere basışla tutulurken taşınınca Xvfb'de
  // görüldü). Burada sunucunun hiç basmadığı bir düğmenin basışı pencereye gönderilir: bırakışı
  // gelmez. Ardından gelen gerçek tıklamaların hepsi kendi yerinde sayılmalı (düğme basılı sanılırsa
  // ilk tıklamanın basışı yutulur).
  Sayac sayac;
  Bos r = girdiyle_calistir(
      sayac,
      [](const std::string& id) {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const auto w = static_cast<::Window>(std::stoull(id));
        const test::PencereYeri y = test::pencere_yeri(d, w);
        // Starts from zero so that the fields not set below have a defined value.
        XEvent e{};
        e.xbutton.type = ButtonPress;
        e.xbutton.window = w;
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.time = CurrentTime;
        // x and y are relative to the window, x_root and y_root to the screen, so both pairs must
        // describe the same point.
        e.xbutton.x = 300;
        e.xbutton.y = 350;
        e.xbutton.x_root = y.x + 300;
        e.xbutton.y_root = y.y + 350;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        // XSendEvent delivers the event to the window without changing the server's own button
        // state. For the server the button is still up, so the first XTest press below is a real
        // change and is sent on.
        XSendEvent(d, w, False, ButtonPressMask, &e);
        XSync(d, False);
        for (int i = 0; i < 10; ++i) {
          const ImVec2 t = tiklama_yeri(i);
          XTestFakeMotionEvent(d, -1, y.x + static_cast<int>(t.x), y.y + static_cast<int>(t.y), CurrentTime);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
        }
        XSync(d, False);
        XCloseDisplay(d);
        return true;
      },
      [&] { return sayac.tiklama.load() >= 11; }, 25ms);
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(sayac.hata, "");
  EXPECT_EQ(sayac.tiklama.load(), 11);
  std::lock_guard k(sayac.kilit);
  std::string yerler;
  // The places are collected for the failure message, which then shows which click is missing or
  // extra.
  for (const ImVec2& v : sayac.yerler) yerler += fmt::format(" {},{}", v.x, v.y);
  ASSERT_EQ(sayac.yerler.size(), 11u) << yerler;
  for (int i = 0; i < 10; ++i) {
    // Index 0 is the sent press at (300, 350), so real click i is found at i + 1.
    EXPECT_EQ(sayac.yerler[i + 1].x, tiklama_yeri(i).x) << i;
    EXPECT_EQ(sayac.yerler[i + 1].y, tiklama_yeri(i).y) << i;
  }
}

// Resimde verilen renkteki piksellerin kutusu.
std::optional<std::array<int, 4>> renk_kutusu(const CozulmusResim& r, RenkRgba renk) {
  // The box is {left, top, right, bottom} with both corners included, and it is empty if no pixel
  // matches. The colour must match exactly; alpha is ignored.
  std::optional<std::array<int, 4>> k;
  for (std::uint32_t y = 0; y < r.yukseklik; ++y)
    for (std::uint32_t x = 0; x < r.genislik; ++x) {
      // Four bytes per pixel, row by row: at width 900, pixel (2, 1) starts at (900 + 2) * 4 =
      // 3608. The widening to size_t comes first so that the product is not computed in 32 bits.
      const std::uint8_t* p = &r.rgba[(std::size_t{y} * r.genislik + x) * 4];
      if (p[0] != renk.r || p[1] != renk.g || p[2] != renk.b) continue;
      const int xi = static_cast<int>(x), yi = static_cast<int>(y);
      // The first match starts the box as a single pixel, and the lines below stretch it.
      if (!k) k = std::array<int, 4>{xi, yi, xi, yi};
      (*k)[0] = std::min((*k)[0], xi);
      (*k)[1] = std::min((*k)[1], yi);
      (*k)[2] = std::max((*k)[2], xi);
      (*k)[3] = std::max((*k)[3], yi);
    }
  return k;
}

// Two screenshots of one run are compared: the first drawn frame after opening, and one taken when
// the dialog has long settled. If the dialog jumped or grew after appearing, their red boxes would
// differ.
TEST_F(PencereGirdisiX, TiklamaylaAcilanDiyalogIlkKaresindeSonYerinde) {
  PencereSecenekleri s;
  s.baslik = "diyalog";
  s.uygulama_adi = "KestrovaDiyalog";
  s.ic_boyut = {900, 600};
  const auto ilk_yol = dizin / "ilk.png";
  const auto son_yol = dizin / "son.png";
  constexpr RenkRgba KIRMIZI{230, 20, 20, 255};
  std::atomic<std::uint64_t> tutamak{0};
  std::atomic<bool> hazir{false}, bitti{false};
  std::shared_ptr<Yenileyici> yenileyici;
  bool acik = false;
  std::optional<std::uint64_t> acildigi_kare;
  int tiklama = 0;

  // The driver clicks once and waits for the second screenshot. After 60 s it ends the run anyway,
  // so a missing picture fails at the file checks below instead of hanging the test.
  std::jthread surucu([&] {
    if (!test::bekle([&] { return hazir.load(); }, 60s)) return;
    const std::string id = std::to_string(tutamak.load());
    // (160, 120) is the middle of the button, which covers 100..220 by 100..140.
    test::komut_calistir({"xdotool", "mousemove", "--window", id, "160", "120", "click", "1"});
    test::bekle([&] { return std::filesystem::exists(son_yol); }, 60s);
    bitti = true;
    yenileyici->yenile();
  });

  Bos r = kare_kare_calistir(s, [&](Pencere& p) {
    kok_pencere();
    ImGui::SetCursorPos(ImVec2(100, 100));
    if (ImGui::Button("Aç", ImVec2(120, 40))) {
      acik = true;
      ++tiklama;
    }
    if (acik) {
      ImGui::OpenPopup("##diyalog");
      // Position is set in each frame with the pivot at the middle, so the dialog stays centred
      // while ImGui works out its size. An auto-sized window knows its size only after its content
      // has been measured once.
      ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
      // A plain red background without rounding or border makes the red area the same as the
      // dialog's rectangle, so renk_kutusu can measure it.
      ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(KIRMIZI.r / 255.0f, KIRMIZI.g / 255.0f, KIRMIZI.b / 255.0f, 1));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      if (ImGui::BeginPopupModal("##diyalog", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        // The fixed content size is what the automatic sizing has to arrive at.
        ImGui::Dummy(ImVec2(420, 260));
        ImGui::EndPopup();
      }
      // Outside the if, because the pushes happen whether or not the popup is drawn.
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor();
      // Diyaloğun açıldığı geçişte istenen görüntü, ondan sonra ilk çizilen karenindir.
      if (!acildigi_kare) {
        // Remembers the opening frame, so this branch runs once and the later picture can be timed
        // from it.
        acildigi_kare = p.kare_sayaci();
        p.ekran_goruntusu_al(ilk_yol);
        p.sonraki_kare(500ms);
      } else if (std::filesystem::exists(ilk_yol) && !std::filesystem::exists(son_yol) &&
                 p.kare_sayaci() > *acildigi_kare + 20) {
        // Taken once the first picture is on disk and more than 20 frames have passed: if the
        // dialog opened at frame 10, this happens at frame 31 at the earliest.
        p.ekran_goruntusu_al(son_yol);
      }
    }
    ImGui::End();
    if (!hazir && p.kare_sayaci() >= 2) {
      tutamak = p.yerel_tutamak().value_or(0);
      yenileyici = p.yenileyici();
      hazir = true;
    }
    if (bitti) p.kapat();
    // With the dialog open, frames follow at 20 ms so that the count above moves on without input;
    // before that the window can rest until the click.
    p.sonraki_kare(acik ? 20ms : 2000ms);
  });
  // Ends the driver before the results are examined, so it no longer touches the shared variables.
  surucu.join();
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(tiklama, 1);
  auto ilk = dosya_oku(ilk_yol);
  auto son = dosya_oku(son_yol);
  ASSERT_TRUE(ilk && son);
  auto ilk_resim = png_coz(*ilk, 4096ull * 4096);
  auto son_resim = png_coz(*son, 4096ull * 4096);
  ASSERT_TRUE(ilk_resim && son_resim);
  // Written before the boxes are compared, so the picture is at hand when the comparison fails.
  test::ciktiya_yaz(*ilk_resim, "diyalog_ilk_kare.png");
  const auto ilk_kutu = renk_kutusu(*ilk_resim, KIRMIZI);
  const auto son_kutu = renk_kutusu(*son_resim, KIRMIZI);
  // The settled picture is checked first: without red in it there would be nothing to measure the
  // first one against.
  ASSERT_TRUE(son_kutu);
  ASSERT_TRUE(ilk_kutu) << "diyalog ilk çizilen karede görünmüyor";
  EXPECT_EQ(*ilk_kutu, *son_kutu);
  // Ortada.
  EXPECT_NEAR(((*son_kutu)[0] + (*son_kutu)[2]) / 2.0, 450, 2);
  // The window is 900x600, so the centre is (450, 300). The corners are inclusive, so an even
  // width already gives a half: 240..659 has its middle at 449.5. The tolerance of 2 covers that.
  EXPECT_NEAR(((*son_kutu)[1] + (*son_kutu)[3]) / 2.0, 300, 2);
}

}  // namespace
}  // namespace kestrova

// Pencere katmanı kendi Xvfb'sinde: pencere seçenekleri (sınıf, durumlar, boyut), komutlar (göster,
// boyut, konum), ekran görüntüsü, başka iş parçacığından yenileme, kapatma isteği ve iptali, ve
// temalı bileşenlerin iki görünümdeki resmi (çalışılan klasörde ciktilar/ altına yazılır, göz için).
#include "kestrova/arayuz/pencere.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using SabitSaat = std::chrono::steady_clock;
using test::XSunucusu;

// Opens real windows on one private Xvfb server and judges them by what X, xprop and saved PNGs
// report. Every test hands a per-frame lambda to the calistir helper, which blocks until the
// window closes; the lambda stores what it sees in locals of the test, and the checks on those
// follow the return. Many lambdas act as small state machines stepped by a frame counter, asking
// for the next frame themselves. The server pointer is shared by the suite and must be set up
// before a test body runs, while the temporary folder belongs to a single test.
class PencereX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_ = new XSunucusu("1280x800x24");
    // This has to precede the windows: XOpenDisplay(nullptr), used in the close-request test,
    // picks its server from the DISPLAY environment variable.
    if (x_->hazir()) x_->ortama_yaz();
  }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so a machine without a working
    // Xvfb reports skipped tests, not failed ones.
    if (!x_->hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  }
  static XSunucusu* x_;
  test::GeciciDizin dizin;
};
XSunucusu* PencereX::x_ = nullptr;

using test::IslevUygulamasi;

// The theme is applied inside the factory, so it is in place before the application object exists.
// The inner lambda captures kare by reference, which holds because the parameter lives until
// pencereyi_calistir returns.
Bos calistir(const PencereSecenekleri& s, std::function<void(Pencere&)> kare) {
  return pencereyi_calistir(s, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>(kare));
  });
}

std::string xprop(std::uint64_t pencere, const char* ozellik) {
  return test::komut_calistir({"xprop", "-id", std::to_string(pencere), ozellik}).cikti;
}

std::optional<CozulmusResim> resmi_oku(const std::filesystem::path& yol) {
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  return png_coz(*b, 4096ull * 4096);
}

RenkRgba piksel(const CozulmusResim& r, std::uint32_t x, std::uint32_t y) {
  // Rows are packed, four bytes per pixel. For a 520 wide image, (5, 5) starts at byte (5 * 520 +
  // 5) * 4 = 10420. The caller must keep x and y inside the image, since nothing is checked here.
  const std::size_t i = (std::size_t{y} * r.genislik + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

TEST_F(PencereX, SeceneklerVeKomutlar) {
  PencereSecenekleri s;
  s.baslik = "Kestrova";
  s.uygulama_adi = "Kestrova tepsi";
  s.ic_boyut = {300, 46};
  s.kenarsiz = true;
  s.yeniden_boyutlanir = false;
  s.hep_ustte = true;
  s.gorev_cubugunda = false;
  s.gosterilince_etkinlesir = false;
  s.baslangicta_gorunur = false;
  s.temizleme_rengi = RenkRgba{0, 0, 0, 0};
  std::optional<std::uint64_t> tutamak;
  bool ilk_gorunur = true;
  std::optional<PencereDikdortgeni> ilk, son;
  std::optional<CalismaAlani> alan;
  const auto goruntu = dizin / "komutlar.png";
  Bos r = calistir(s, [&](Pencere& p) {
    const std::uint64_t k = p.kare_sayaci();
    // The opaque fill is larger than both window sizes, so it hides the fully transparent clear
    // colour and gives the pixel check at the end a known value.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(2000, 2000), IM_COL32(20, 27, 45, 255));
    // Frame 0 runs while the window is still hidden: visibility must be read before goster, and
    // the native handle must already exist.
    if (k == 0) {
      ilk_gorunur = p.gorunur_mu();
      tutamak = p.yerel_tutamak();
      p.goster();
      p.sonraki_kare(std::chrono::milliseconds(50));
    } else if (k == 1) {
      // The starting size is read before the resize below is requested, otherwise the 300x46 check
      // would race with the new size.
      ilk = p.dis_dikdortgen();
      alan = p.calisma_alani();
      p.ic_boyut_ayarla({520, 226});
      p.konum_ayarla(100, 50);
      p.sonraki_kare(std::chrono::milliseconds(100));
    } else if (k == 2) {
      // This frame changes nothing; it gives the X server more time to apply the size and position
      // before frame 3 measures them.
      p.sonraki_kare(std::chrono::milliseconds(100));
    } else if (k == 3) {
      son = p.dis_dikdortgen();
      // Closing waits for a later frame, so the frame that asked for the screenshot can be
      // completed first.
      p.ekran_goruntusu_al(goruntu);
      p.sonraki_kare(std::chrono::milliseconds(10));
    } else {
      p.kapat();
    }
  });
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_FALSE(ilk_gorunur);
  ASSERT_TRUE(tutamak);
  ASSERT_TRUE(ilk);
  EXPECT_EQ(ilk->w, 300);
  EXPECT_EQ(ilk->h, 46);
  ASSERT_TRUE(son);
  // The fields are x, y, width and height. The fixture starts no window manager, so no frame is
  // added and the outer rectangle equals the requested inner size.
  EXPECT_EQ(*son, (PencereDikdortgeni{100, 50, 520, 226}));
  ASSERT_TRUE(alan);
  // Here the last two numbers are the right and bottom edges, not a size; with no panel the area
  // is the whole 1280x800 screen.
  EXPECT_EQ(*alan, (CalismaAlani{0, 0, 1280, 800}));
  auto resim = resmi_oku(goruntu);
  ASSERT_TRUE(resim);
  EXPECT_EQ(resim->genislik, 520u);
  EXPECT_EQ(resim->yukseklik, 226u);
  EXPECT_EQ(piksel(*resim, 5, 5), (RenkRgba{20, 27, 45, 255}));
}

TEST_F(PencereX, SinifVeDurumlarGosterilmedenOnce) {
  PencereSecenekleri s;
  s.baslik = "Kestrova";
  s.uygulama_adi = "Kestrova tepsi";
  s.ic_boyut = {300, 46};
  s.hep_ustte = true;
  s.gorev_cubugunda = false;
  std::string sinif, durum, ad;
  Bos r = calistir(s, [&](Pencere& p) {
    const auto t = p.yerel_tutamak();
    ASSERT_TRUE(t);
    sinif = xprop(*t, "WM_CLASS");
    durum = xprop(*t, "_NET_WM_STATE");
    ad = xprop(*t, "_NET_WM_NAME");
    p.kapat();
  });
  ASSERT_TRUE(r) << r.hata().mesaj;
  // WM_CLASS holds two strings, instance and class, and both are expected to carry uygulama_adi,
  // not the title.
  EXPECT_NE(sinif.find("\"Kestrova tepsi\", \"Kestrova tepsi\""), std::string::npos) << sinif;
  EXPECT_NE(durum.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << durum;
  EXPECT_NE(durum.find("_NET_WM_STATE_ABOVE"), std::string::npos) << durum;
  EXPECT_NE(ad.find("\"Kestrova\""), std::string::npos) << ad;
}

TEST_F(PencereX, BaskaIsParcacigindanYenileme) {
  PencereSecenekleri s;
  s.baslik = "yenileme";
  s.ic_boyut = {200, 100};
  // Atomic because the window thread increments it while the worker reads it.
  std::atomic<int> kareler{0};
  std::shared_ptr<Yenileyici> yenileyici;
  std::atomic<bool> hazir{false};
  SabitSaat::time_point gecikmeli_istek{}, gecikmeli_kare{};
  std::atomic<bool> gecikmeli_istendi{false};
  // Declared after everything its lambda captures, so on an early exit it is destroyed, and thus
  // joined, before those variables go.
  std::jthread is;
  Bos r = calistir(s, [&](Pencere& p) {
    ++kareler;
    if (!yenileyici) {
      yenileyici = p.yenileyici();
      hazir = true;
      is = std::jthread([&] {
        // Pencere boşta bekler; her istek bir kare çizdirir.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The baseline is taken after the 300 ms pause so that start-up frames are not counted as
        // answers to the requests.
        const int once = kareler.load();
        for (int i = 0; i < 5; ++i) {
          yenileyici->yenile();
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        EXPECT_GE(kareler.load() - once, 5);
        // Five requests may bring at most two extra frames; more would mean the window draws
        // without being asked.
        EXPECT_LE(kareler.load() - once, 7);
        gecikmeli_istek = SabitSaat::now();
        // Setting the atomic flag after the time point publishes it: the window thread reads
        // gecikmeli_istek only once it has seen the flag.
        gecikmeli_istendi = true;
        yenileyici->yenile(std::chrono::milliseconds(250));
      });
    }
    // Frames in the first 100 ms may still stem from the earlier requests and are ignored. The
    // first one after that is recorded once, so a frame at 150 ms would fail the 240 ms check
    // below, which leaves 10 ms of tolerance on the 250 ms delay.
    if (gecikmeli_istendi && gecikmeli_kare == SabitSaat::time_point{} && SabitSaat::now() - gecikmeli_istek > std::chrono::milliseconds(100)) {
      gecikmeli_kare = SabitSaat::now();
      p.kapat();
    }
  });
  is.join();
  ASSERT_TRUE(r) << r.hata().mesaj;
  ASSERT_NE(gecikmeli_kare, SabitSaat::time_point{});
  EXPECT_GE(gecikmeli_kare - gecikmeli_istek, std::chrono::milliseconds(240));
  // Pencere kapandıktan sonraki istek sessizce düşer.
  yenileyici->yenile();
}

TEST_F(PencereX, KapatmaIstegiIptalEdilebilir) {
  PencereSecenekleri s;
  s.baslik = "kapatma";
  s.ic_boyut = {200, 100};
  int istek = 0;
  std::optional<std::uint64_t> t;
  Display* d_ = XOpenDisplay(nullptr);
  ASSERT_NE(d_, nullptr);
  Bos r = calistir(s, [&](Pencere& p) {
    if (!t) {
      t = p.yerel_tutamak();
      test::kapatma_iletisi_gonder(d_, *t);
    }
    if (p.kapatma_istendi()) {
      ++istek;
      // Only the first request is cancelled, and a second is sent at once. The lambda never calls
      // kapat, so the run ends through that uncancelled second request, giving a count of 2.
      if (istek == 1) {
        p.kapatmayi_iptal_et();
        test::kapatma_iletisi_gonder(d_, *t);
      }
    }
    p.sonraki_kare(std::chrono::milliseconds(20));
  });
  XCloseDisplay(d_);
  ASSERT_TRUE(r) << r.hata().mesaj;
  EXPECT_EQ(istek, 2);
}

TEST_F(PencereX, BilesenlerIkiGorunumde) {
  const std::filesystem::path klasor = std::filesystem::current_path() / "ciktilar";
  std::filesystem::create_directories(klasor);
  for (bool koyu : {false, true}) {
    PencereSecenekleri s;
    s.baslik = "Bileşenler";
    s.ic_boyut = {520, 300};
    const auto yol = klasor / (koyu ? "bilesenler-koyu.png" : "bilesenler-acik.png");
    // Removes the image of an earlier run, so a screenshot that was never written cannot pass as a
    // new one.
    std::filesystem::remove(yol);
    Bos r = calistir(s, [&](Pencere& p) {
      // The preference is set before p.koyu() is read, so the palette of this same frame already
      // follows it.
      p.gorunum().tercih = koyu ? TemaTercihi::Koyu : TemaTercihi::Acik;
      const Palet pal = palet_yap(p.koyu());
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      renkli_metin(kalin_yazi(17), pal.yazi, "Bağlantı isteği · Şifre İzni");
      renkli_metin(orantili_yazi(13.5f), pal.yazi_ikincil, "Çağrı, ışık, ğüşöç İĞÜŞÖÇ … ↑ ↓ ●");
      birincil_dugme(pal, "İzin ver");
      ImGui::SameLine();
      dugme(pal, "Reddet", ImVec2(88, 36));
      ImGui::SameLine();
      kucuk_dugme(pal, "Kopyala");
      secim_cipi(pal, "Tümü", true);
      ImGui::SameLine();
      secim_cipi(pal, "Çevrim içi", false, pal.basari);
      ImGui::SameLine();
      yazi_dugmesi(pal.vurgu, "Tarayıcı açılmadıysa buraya tıklayın");
      ImDrawList* c = ImGui::GetWindowDrawList();
      const ImVec2 y = ImGui::GetCursorScreenPos();
      float x = y.x;
      for (Renk e : {Renk::Mavi, Renk::Yesil, Renk::Sari, Renk::Kirmizi,
                            Renk::Mor, Renk::Gri})
        x += etiket_cipi(c, pal, x, y.y + 14, "Etiket", e) + 6;
      for (std::uint8_t t = 0; t < 5; ++t) simge_ciz(c, y.x + 20 + t * 30, y.y + 50, t, pal.yazi, 16);
      for (std::uint8_t d = 0; d < 3; ++d) durum_noktasi(c, pal, y.x + 180 + d * 20, y.y + 50, d, 5);
      ekran_simgesi_ciz(c, y.x + 260, y.y + 50, pal.vurgu, 24);
      // Draw list calls do not move the layout cursor, so this reserves the 70 pixels taken by the
      // chips and icons; without it the next text would overlap them.
      ImGui::Dummy(ImVec2(10, 70));
      renkli_metin(esaralikli_yazi(32), pal.yazi, "123 456 789");
      renkli_metin(esaralikli_yazi(22), pal.vurgu_yazi, "abc234");
      ImGui::End();
      if (p.kare_sayaci() == 2) p.ekran_goruntusu_al(yol);
      if (p.kare_sayaci() == 3) p.kapat();
      p.sonraki_kare(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(r) << r.hata().mesaj;
    auto resim = resmi_oku(yol);
    ASSERT_TRUE(resim);
    // Five pixels in from the bottom right corner of the 520x300 window no component is drawn, so
    // the bare background shows which palette was used.
    EXPECT_EQ(piksel(*resim, 515, 295), palet_yap(koyu).zemin);
  }
}

// Bir karenin sahnesi, adıma göre: duran yazılar ve düğmeler; adımla nokta sayısı değişen bir çizgi
// (logonun ışığı gibi), değişen bir yazı, rengi değişen bir kutu ve yeri değişen küçük bir pencere.
void sahne(const Palet& pal, int adim) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImDrawList* c = ImGui::GetWindowDrawList();
  std::vector<ImVec2> yol;
  // Step 0 gives 9 points, step 6 gives 15, and step 23 gives 11 because 23 % 7 = 2. The picture
  // depends only on the palette and the step, which lets two separate windows draw the same scene.
  for (int i = 0; i <= 8 + adim % 7; ++i) yol.emplace_back(40.0f + i * 9.0f, 30.0f + ((i * 7 + adim) % 11) * 2.0f);
  c->AddPolyline(yol.data(), static_cast<int>(yol.size()), im_renk(pal.vurgu), 0, 3.0f);
  ImGui::SetCursorPos(ImVec2(10, 70));
  renkli_metin(kalin_yazi(17), pal.yazi, "Duran başlık · Şifre İzni");
  renkli_metin(orantili_yazi(13.5f), pal.yazi_ikincil, fmt::format("Kare {}", adim).c_str());
  birincil_dugme(pal, "İzin ver");
  ImGui::SameLine();
  dugme(pal, "Reddet", ImVec2(88, 36));
  const ImVec2 k(300, 40);
  c->AddRectFilled(k, ImVec2(k.x + 60, k.y + 30), adim % 2 ? im_renk(pal.basari) : im_renk(pal.tehlike), 7);
  for (int i = 0; i < 12; ++i) renkli_metin(orantili_yazi(13.5f), pal.yazi, fmt::format("Satır {}", i).c_str());
  ImGui::End();
  // Moving the small window also forces the area it leaves to be redrawn. Step 23 puts it at x =
  // 200 + 3 * 13 = 239, y = 160 + 2 * 9 = 178.
  ImGui::SetNextWindowPos(ImVec2(200.0f + (adim % 5) * 13.0f, 160.0f + (adim % 3) * 9.0f));
  ImGui::SetNextWindowSize(ImVec2(140, 70));
  ImGui::Begin("kucuk", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  renkli_metin(orantili_yazi(13.5f), pal.yazi, "Küçük pencere");
  ImGui::End();
}

// Yalnız değişen bölgesi çizilen kareler, aynı sahneyi baştan çizen bir pencereyle piksel piksel
// aynıdır; hiç değişmeyen kare takas edilmez.
TEST_F(PencereX, ParcaliCizilenKareBastanCizilenleAyni) {
  constexpr int SON = 23;
  PencereSecenekleri s;
  s.baslik = "Parçalı";
  s.ic_boyut = {520, 320};
  const auto parcali = dizin / "parcali.png";
  const auto bastan = dizin / "bastan.png";
  Pencere::TakasSayilari takas;
  std::uint64_t cizilen = 0;
  // Her kare bir adım; son adımdan sonra iki kare daha aynı sahne (takas edilmemeli).
  Bos r = calistir(s, [&](Pencere& p) {
    // Drawn frames 0 to 22 each show a new step; the cap makes frames 23, 24 and 25 identical.
    const int adim = static_cast<int>(std::min<std::uint64_t>(p.cizilen_kare_sayaci(), SON));
    sahne(palet_yap(p.koyu()), adim);
    // Read while frame 23 is still being built, so its own swap is not yet included. That is why
    // frame 25 expects exactly one more: frame 23 swapped, frame 24 did not.
    if (p.cizilen_kare_sayaci() == SON) takas = p.takas_sayilari();
    if (p.cizilen_kare_sayaci() == SON + 2) {
      cizilen = p.cizilen_kare_sayaci();
      EXPECT_EQ(p.takas_sayilari().takas, takas.takas + 1) << "değişmeyen kareler takas edildi";
      p.ekran_goruntusu_al(parcali);
    }
    if (p.cizilen_kare_sayaci() == SON + 3) p.kapat();
    p.sonraki_kare(std::chrono::milliseconds(0));
  });
  ASSERT_TRUE(r) << r.hata().mesaj;
  // Of the 23 frames before the snapshot at least 19 must be partial, leaving room for 4 full
  // ones.
  EXPECT_GE(takas.parcali, SON - 4u) << "kareler parçalı çizilmedi";
  EXPECT_GT(cizilen, 0u);
  r = calistir(s, [&](Pencere& p) {
    sahne(palet_yap(p.koyu()), SON);
    // The very first frame is captured, so no earlier content can have been carried over into the
    // reference image.
    if (p.cizilen_kare_sayaci() == 0) p.ekran_goruntusu_al(bastan);
    if (p.cizilen_kare_sayaci() == 1) p.kapat();
    p.sonraki_kare(std::chrono::milliseconds(0));
  });
  ASSERT_TRUE(r) << r.hata().mesaj;
  auto a = resmi_oku(parcali), b = resmi_oku(bastan);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->genislik, b->genislik);
  ASSERT_EQ(a->yukseklik, b->yukseklik);
  std::size_t farkli = 0;
  // Counts differing pixels, not bytes. The size checks above keep the index valid for both
  // images.
  for (std::size_t i = 0; i < a->rgba.size(); i += 4) farkli += std::memcmp(&a->rgba[i], &b->rgba[i], 4) != 0;
  EXPECT_EQ(farkli, 0u);
}

}  // namespace
}  // namespace kestrova

// Gerçek pencere, kendi Xvfb sunucumuzda: betikli bir olay kaynağı oturumun yerini tutar, girdi
// xdotool ile X'e verilir; başlık, ekran dökümü, işaretçi ve tekerlek değerleri ve kapanış satırı.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "cekirdek/goruntu/kare_farki.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// X başlıkları en sonda: `None` gibi makroları başka başlıklarla çakışmasın.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
namespace go = goruntuleyici_olayi;

// Koşul doğru olana dek (en çok `sure`) bekler; yüklü makinede yavaş kalabilir, süre cömert.
template <class F>
bool bekle(F kosul, std::chrono::seconds sure = 60s) {
  const auto son = std::chrono::steady_clock::now() + sure;
  while (std::chrono::steady_clock::now() < son) {
    if (kosul()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return kosul();
}

using test::kirp;

// Döngüyü çalıştırır (standart hatası yakalanır), bitince betiğin iş parçacığını bekler.
struct DonguSonucu {
  Bos sonuc;
  std::string stderr_metni;
};
DonguSonucu betikle_calistir(OlayDongusu& dongu, Goruntuleyici& g, std::thread& betik) {
  testing::internal::CaptureStderr();
  Bos sonuc = dongu.calistir(g);
  std::string metin = testing::internal::GetCapturedStderr();
  betik.join();
  return {std::move(sonuc), std::move(metin)};
}

struct Toplayici {
  std::mutex m;
  std::vector<GirdiOlayi> girdiler;
  std::vector<OturumKomutu> komutlar;
  template <class T>
  std::vector<T> turden() {
    std::lock_guard<std::mutex> k(m);
    std::vector<T> v;
    for (const auto& g : girdiler)
      if (const T* p = g.al<T>()) v.push_back(*p);
    return v;
  }
};

TEST(GoruntuleyiciX, PencereGercekGirdiVeDokum) {
  test::XSunucusu x("1920x1080x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  const auto dokum = dizin.yol() / "pencere.ppm";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", dokum.string());
  test::OrtamDegiskeni kaydet_kare("KESTROVA_EKRAN_KAYDET_KARE", "1");
  test::OrtamDegiskeni dosyalar("KESTROVA_DOSYALAR", std::nullopt);

  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();

  Toplayici t;
  auto aktarim = std::make_shared<AktarimPaylasimi>();
  aktarim->alinacak_bayt = 40u << 20;
  aktarim->alinan_bayt = 30u << 20;
  aktarim->alinan_ad.yaz("kurulum-paketi.zip");
  goruntu_boyutu_ipucu().store(0);
  Goruntuleyici g = goruntuleyici_kur(
      "123456789", "tr-q",
      [&](GirdiOlayi o) {
        std::lock_guard<std::mutex> k(t.m);
        t.girdiler.push_back(std::move(o));
        return true;
      },
      [&](OturumKomutu c) {
        std::lock_guard<std::mutex> k(t.m);
        t.komutlar.push_back(std::move(c));
        return true;
      },
      aktarim);

  std::string pencere_kimligi, baslik;
  std::vector<std::string> hatalar;
  const auto xdotool = [](std::vector<std::string> a) {
    a.insert(a.begin(), "xdotool");
    return test::komut_calistir(a);
  };
  std::thread betik([&] {
    const auto hata = [&](std::string m) { hatalar.push_back(std::move(m)); };
    // Pencere açılınca onu bul.
    if (!bekle([&] {
          auto r = xdotool({"search", "--name", "^Kestrova"});
          pencere_kimligi = kirp(r.cikti.substr(0, r.cikti.find('\n')));
          return r.durum == 0 && !pencere_kimligi.empty();
        })) {
      hata("pencere bulunamadı");
      (void)olay_gonder(vekil, go::BaglantiBitti{"pencere yok"});
      return;
    }
    (void)olay_gonder(vekil, go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", 123456789, false});
    (void)olay_gonder(vekil, go::BaglantiYolu{"Yerel ağ"});
    (void)olay_gonder(vekil, go::Gecikme{12});
    (void)olay_gonder(vekil, go::DosyaErisimi{true});
    const std::string beklenen = "Kestrova — Muhasebe-PC · 123 456 789";
    if (!bekle([&] { return kirp(xdotool({"getwindowname", pencere_kimligi}).cikti).rfind(beklenen, 0) == 0; }))
      hata("başlık değişmedi");
    baslik = kirp(xdotool({"getwindowname", pencere_kimligi}).cikti);

    // Düz renkli 1024 × 768 resim: 1280 × 760 pencerede (160, 40, 960, 720) alanına.
    Resim r{std::vector<uint32_t>(1024 * 768, 0x336699), 1024, 768};
    for (uint32_t y = 0; y < 768; ++y)  // sağdaki 16 sütun kırmızı
      for (uint32_t x_ = 1008; x_ < 1024; ++x_) r.pikseller[y * 1024 + x_] = 0xFF0000;
    (void)olay_gonder(vekil, go::YeniKare{std::move(r)});
    if (!bekle([&] { return std::filesystem::exists(dokum) && std::filesystem::file_size(dokum) > 1280u * 760 * 3; }))
      hata("döküm yazılmadı");

    // İşaretçi, tekerlek, sağ tık ve bir tuş.
    (void)xdotool({"mousemove", "--window", pencere_kimligi, "640", "400"});
    if (!bekle([&] { return !t.turden<GirdiOlayi::FareKonum>().empty(); })) hata("işaretçi gelmedi");
    (void)xdotool({"click", "4"});
    (void)xdotool({"click", "5"});
    (void)xdotool({"click", "3"});
    (void)xdotool({"key", "a"});
    if (!bekle([&] { return t.turden<GirdiOlayi::Teker>().size() >= 2 && t.turden<GirdiOlayi::Tus>().size() >= 2 &&
                            t.turden<GirdiOlayi::FareTus>().size() >= 2; }))
      hata("tekerlek, tık ya da tuş gelmedi");
    (void)olay_gonder(vekil, go::BaglantiBitti{"sınama bitti"});
  });

  const auto [sonuc, stderr_metni] = betikle_calistir(**dongu, g, betik);
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  for (const auto& h : hatalar) ADD_FAILURE() << h;

  EXPECT_EQ(stderr_metni, "Bağlantı bitti: sınama bitti\n");
  EXPECT_EQ(baslik.rfind("Kestrova — Muhasebe-PC · 123 456 789", 0), 0u) << baslik;
  // Döngü bitince gönderim olayı geri verir.
  EXPECT_TRUE(olay_gonder(vekil, go::Tik{}));
  // 1920 × 1080 ekran, ölçek 1: ipucu 1920 × 970.
  EXPECT_EQ(goruntu_boyutu_ipucu().load(), (uint64_t{1920} << 32) | 970);

  // İşaretçi resmin ortasında, tekerlek 120'lik adımlarla, sağ tık ve "a" tarama koduyla.
  const auto konumlar = t.turden<GirdiOlayi::FareKonum>();
  ASSERT_FALSE(konumlar.empty());
  EXPECT_EQ(konumlar.back(), (GirdiOlayi::FareKonum{32767, 32767}));
  const auto tekerler = t.turden<GirdiOlayi::Teker>();
  ASSERT_GE(tekerler.size(), 2u);
  EXPECT_EQ(tekerler[0], (GirdiOlayi::Teker{0, 120}));
  EXPECT_EQ(tekerler[1], (GirdiOlayi::Teker{0, -120}));
  const auto tiklar = t.turden<GirdiOlayi::FareTus>();
  ASSERT_GE(tiklar.size(), 2u);
  EXPECT_EQ(tiklar[0], (GirdiOlayi::FareTus{1, true}));
  EXPECT_EQ(tiklar[1], (GirdiOlayi::FareTus{1, false}));
  const auto tuslar = t.turden<GirdiOlayi::Tus>();
  ASSERT_GE(tuslar.size(), 2u);
  EXPECT_EQ(tuslar[0], (GirdiOlayi::Tus{0x1E, false, true}));
  EXPECT_EQ(tuslar[1], (GirdiOlayi::Tus{0x1E, false, false}));
  EXPECT_TRUE(t.turden<GirdiOlayi::Karakter>().empty());  // düzenler aynı

  // Döküm: sunulan istemci alanı, resim ortada ve çubuğun altında.
  const auto resim = test::ppm_oku(dokum);
  ASSERT_TRUE(resim);
  ASSERT_EQ(resim->genislik, 1280u);
  ASSERT_EQ(resim->yukseklik, 760u);
  const auto at = [&](uint32_t px, uint32_t py) { return resim->pikseller[py * 1280 + px]; };
  EXPECT_EQ(at(640, 5), renk::zemin);
  EXPECT_EQ(at(640, 39), renk::kenar);
  EXPECT_EQ(at(160, 300), 0x336699u);
  EXPECT_EQ(at(159, 300), 0x14171Fu);
  EXPECT_EQ(at(1119, 300), 0xFF0000u);  // resmin sağ kenarı pencerenin 1119. sütunu
  EXPECT_EQ(at(1120, 300), 0x14171Fu);
  EXPECT_EQ(at(640, 40), 0x336699u);
  EXPECT_EQ(at(300, 759), 0x336699u);
  // Bakılabilsin diye PNG olarak da.
  EXPECT_TRUE(test::png_kaydet(test::test_cikti_yolu("goruntuleyici_x_pencere.png"), resim->pikseller.data(), 1280, 760));
}

// X sunucusunun ekranından bir piksel (0x00RRGGBB).
uint32_t ekran_pikseli(const std::string& gosterge, int x, int y) {
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return 0xFFFFFFFF;
  XImage* r = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  const uint32_t p = r ? static_cast<uint32_t>(XGetPixel(r, 0, 0)) & 0xFFFFFF : 0xFFFFFFFF;
  if (r) XDestroyImage(r);
  XCloseDisplay(d);
  return p;
}

// X sunucusunun ekranından bir dikdörtgen (satır satır 0x00RRGGBB); okunamazsa boş.
std::vector<uint32_t> ekran_alani(const std::string& gosterge, int x, int y, unsigned w, unsigned h) {
  std::vector<uint32_t> v;
  Display* d = XOpenDisplay(gosterge.c_str());
  if (!d) return v;
  if (XImage* r = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap)) {
    for (unsigned j = 0; j < h; ++j)
      for (unsigned i = 0; i < w; ++i) v.push_back(static_cast<uint32_t>(XGetPixel(r, static_cast<int>(i), static_cast<int>(j))) & 0xFFFFFF);
    XDestroyImage(r);
  }
  XCloseDisplay(d);
  return v;
}

// Görüntüleyici penceresinin ekrandaki yeri (pencere görünene dek beklenir).
bool pencere_konumu(int& px, int& py) {
  return bekle([&] {
    auto r = test::komut_calistir({"xdotool", "search", "--name", "^Kestrova", "getwindowgeometry"});
    const auto k = r.cikti.find("Position: ");
    if (r.durum != 0 || k == std::string::npos) return false;
    return std::sscanf(r.cikti.c_str() + k, "Position: %d,%d", &px, &py) == 2;
  });
}

// Betiğin gerçek pencereye yaptıkları: ekranın adı, pencereye olay gönderen vekil, pencerenin
// ekrandaki yeri; bulduğu hatalar `hatalar`a.
using PencereBetigi =
    std::function<void(const std::string& ekran, const OlayVekili& vekil, int px, int py, std::vector<std::string>& hatalar)>;

// Yeni bir 1920 × 1080 Xvfb'de gerçek görüntüleyici penceresini açar, pencere görününce betiği ayrı
// bir iş parçacığında çalıştırır, sonra pencereyi kapatır ve betiğin hatalarını bildirir.
void pencereyle_sina(const PencereBetigi& govde) {
  test::XSunucusu x("1920x1080x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", std::nullopt);
  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();
  Goruntuleyici g = goruntuleyici_kur("x", "tr-q", {}, {}, nullptr);
  std::vector<std::string> hatalar;
  std::thread betik([&] {
    int px = 0, py = 0;
    if (pencere_konumu(px, py))
      govde(x.gosterge(), vekil, px, py, hatalar);
    else
      hatalar.push_back("pencere bulunamadı");
    (void)olay_gonder(vekil, go::BaglantiBitti{"bitti"});
  });
  const Bos sonuc = betikle_calistir(**dongu, g, betik).sonuc;
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  for (const auto& h : hatalar) ADD_FAILURE() << h;
}

// Gerçek pencerede fark: yalnız değişen hücre yeniden çizilip sunulur, ekranda görünür; çevresi
// önceki resim olarak kalır. Küçük farkın kısmi sunumu her pikseli yerinde ve renkleri doğru
// sırayla koyar: hücrenin her pikseli ayrı bir renktir.
TEST(GoruntuleyiciX, FarkEkrandaYalnizDegisenYeriDegistirir) {
  pencereyle_sina([](const std::string& ekran, const OlayVekili& vekil, int px, int py, std::vector<std::string>& hatalar) {
    // 1280 × 720 resim 1280 × 760 pencerede bire bir, çubuğun altında.
    Resim r{std::vector<uint32_t>(1280 * 720, 0x336699), 1280, 720};
    (void)olay_gonder(vekil, go::YeniKare{r});
    if (!bekle([&] { return ekran_pikseli(ekran, px + 672, py + 40 + 352) == 0x336699u; }, 30s))
      hatalar.push_back("resim görünmedi");
    // Hücre (10, 5): kırmızı sütunla, yeşil satırla artar, mavi sabit.
    std::vector<uint32_t> hucre(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) hucre[y * 64 + x] = (x * 4 + 1) << 16 | (y * 4 + 2) << 8 | 0x5A;
    Resim f{hucre, 1280, 720, {5 * 20 + 10}};
    (void)olay_gonder(vekil, go::YeniKare{f});
    if (!bekle([&] { return ekran_alani(ekran, px + 640, py + 40 + 320, 64, 64) == hucre; }, 30s))
      hatalar.push_back("fark ekranda piksel piksel görünmedi");
    if (ekran_pikseli(ekran, px + 600, py + 40 + 352) != 0x336699u) hatalar.push_back("komşu hücre değişti");
    if (ekran_pikseli(ekran, px + 639, py + 40 + 320) != 0x336699u) hatalar.push_back("hücrenin dışı çizildi");
    if (ekran_pikseli(ekran, px + 704, py + 40 + 384) != 0x336699u) hatalar.push_back("hücrenin dışı çizildi");
  });
}

// Art arda kısmi sunumlar: pencere X sunucusunu her sunumda beklemez, her fark yine ekrana çıkar ve
// öncekiler yerinde kalır. Boyutlanan pencerenin resmi yeni boyda baştan çizilir ve ekrana çıkar.
TEST(GoruntuleyiciX, ArdArdaFarklarVeBoyutlanmaEkranaCikar) {
  pencereyle_sina([](const std::string& ekran, const OlayVekili& vekil, int px, int py, std::vector<std::string>& hatalar) {
    constexpr uint32_t ZEMIN = 0x336699;
    (void)olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(1280 * 720, ZEMIN), 1280, 720}});
    if (!bekle([&] { return ekran_pikseli(ekran, px + 672, py + 40 + 352) == ZEMIN; }, 30s)) {
      hatalar.push_back("resim görünmedi");
      return;
    }
    // Resim pencerede bire bir, çubuğun altında: hücrenin ortası.
    const auto hucre_rengi = [&](uint32_t i) {
      return ekran_pikseli(ekran, px + static_cast<int>(i % 20 * 64 + 32), py + 40 + static_cast<int>(i / 20 * 64 + 32));
    };
    const auto renk = [](uint32_t k) { return (k + 1) * 0x140000u | 0x00AA55u; };
    constexpr uint32_t ADET = 10;
    for (uint32_t k = 0; k < ADET; ++k) {
      const uint32_t hucre = 2 * 20 + 2 * k;
      (void)olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(64 * 64, renk(k)), 1280, 720, {hucre}}});
      if (!bekle([&] { return hucre_rengi(hucre) == renk(k); }, 30s)) {
        hatalar.push_back(fmt::format("{}. fark görünmedi", k + 1));
        return;
      }
    }
    for (uint32_t k = 0; k < ADET; ++k)
      if (hucre_rengi(2 * 20 + 2 * k) != renk(k)) hatalar.push_back(fmt::format("{}. fark ekrandan gitti", k + 1));
    if (hucre_rengi(2 * 20 + 1) != ZEMIN || hucre_rengi(3 * 20) != ZEMIN) hatalar.push_back("dokunulmayan hücre değişti");

    auto ara = test::komut_calistir({"xdotool", "search", "--name", "^Kestrova"});
    const std::string kimlik = kirp(ara.cikti);
    if (ara.durum != 0 || kimlik.empty()) {
      hatalar.push_back("pencere kimliği bulunamadı");
      return;
    }
    (void)test::komut_calistir({"xdotool", "windowsize", kimlik, "1600", "940"});
    // 1600 × 900'lük resim alanı: 1280 × 720 resim 1,25 kat, ortası pencerenin ortasında.
    constexpr uint32_t YENI = 0xCC4411;
    if (!bekle([&] { return ekran_pikseli(ekran, px + 1500, py + 40 + 850) == ZEMIN; }, 30s))
      hatalar.push_back("boyutlanan pencerenin resmi görünmedi");
    (void)olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(1280 * 720, YENI), 1280, 720}});
    if (!bekle([&] { return ekran_pikseli(ekran, px + 1500, py + 40 + 850) == YENI; }, 30s))
      hatalar.push_back("boyutlanan pencerede yeni resim görünmedi");
  });
}

// Ölçekli resimde (1920 × 1080, pencerede 1280 × 720) büyük bir farkın ardından gelen küçük fark da
// ekrana çıkar; büyük fark önce çizilse de iki fark kuyrukta birleşse de. Küçük farkın bir hücresi
// büyük farkın içinde, biri dışında; büyük farkın ve resmin dokunulmayan yerleri olduğu gibi kalır.
TEST(GoruntuleyiciX, BuyukFarktanSonraKucukFarkEkranaCikar) {
  struct Durum {
    const char* ad;
    bool buyugu_bekle;  // küçük fark, büyüğü ekranda görüldükten sonra gider
  };
  for (const Durum& durum : {Durum{"ayrı çizimler", true}, Durum{"kuyrukta birleşen farklar", false}}) {
    SCOPED_TRACE(durum.ad);
    pencereyle_sina([&](const std::string& ekran, const OlayVekili& vekil, int px, int py,
                        std::vector<std::string>& hatalar) {
      constexpr uint32_t W = 1920, H = 1080, SUTUN = 30;
      constexpr uint32_t ZEMIN = 0x336699, BUYUK = 0xFF0000, KUCUK = 0x00FF00;
      // Hücrenin ortasının ekrandaki rengi (resim 2/3 ölçekte, çubuğun altında).
      const auto hucre_rengi = [&](uint32_t sutun, uint32_t satir) {
        return ekran_pikseli(ekran, px + static_cast<int>((sutun * 64 + 32) * 2 / 3),
                             py + 40 + static_cast<int>((satir * 64 + 32) * 2 / 3));
      };
      std::vector<uint32_t> resim(std::size_t{W} * H, ZEMIN);
      // Resmin hücrelerini boyar ve farkı verir.
      const auto fark = [&](const std::vector<uint32_t>& hucreler, uint32_t renk) {
        for (uint32_t h : hucreler) {
          const uint32_t x0 = h % SUTUN * 64, y0 = h / SUTUN * 64;
          for (uint32_t y = y0; y < std::min(y0 + 64, H); ++y)
            std::fill_n(resim.begin() + std::ptrdiff_t{y} * W + x0, std::min(64u, W - x0), renk);
        }
        Resim r{{}, W, H, hucreler};
        hucreleri_cikar(resim, W, H, r.hucreler, r.pikseller);
        return r;
      };
      (void)olay_gonder(vekil, go::YeniKare{Resim{resim, W, H}});
      if (!bekle([&] { return hucre_rengi(15, 8) == ZEMIN; }, 30s)) hatalar.push_back("resim görünmedi");
      // Büyük fark: üstteki dokuz hücre satırı.
      std::vector<uint32_t> buyuk;
      for (uint32_t h = 0; h < 9 * SUTUN; ++h) buyuk.push_back(h);
      (void)olay_gonder(vekil, go::YeniKare{fark(buyuk, BUYUK)});
      if (durum.buyugu_bekle && !bekle([&] { return hucre_rengi(3, 2) == BUYUK; }, 30s))
        hatalar.push_back("büyük fark görünmedi");
      // Küçük fark: büyüğün içinde (15, 8) ve dışında (20, 14) birer hücre.
      (void)olay_gonder(vekil, go::YeniKare{fark({8 * SUTUN + 15, 14 * SUTUN + 20}, KUCUK)});
      if (!bekle([&] { return hucre_rengi(15, 8) == KUCUK && hucre_rengi(20, 14) == KUCUK; }, 30s))
        hatalar.push_back("küçük fark görünmedi");
      if (hucre_rengi(3, 2) != BUYUK || hucre_rengi(29, 0) != BUYUK) hatalar.push_back("büyük fark ekranda yok");
      if (hucre_rengi(3, 12) != ZEMIN || hucre_rengi(21, 14) != ZEMIN) hatalar.push_back("dokunulmayan yer değişti");
    });
  }
}

// Xft.dpi 144 (yüzde 150): pencere 1280 × 760 mantıksal pikselin 1,5 katı, çubuk 60 piksel, ipucu
// 1920 × 1080 ekran için 1280 × 610.
TEST(GoruntuleyiciX, OlcekXftDpiAyarindan) {
  test::XSunucusu x("1920x1080x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  const auto dokum = dizin.yol() / "olcek.ppm";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", dokum.string());
  test::OrtamDegiskeni kaydet_kare("KESTROVA_EKRAN_KAYDET_KARE", "1");
  ASSERT_TRUE(test::x_kaynaklarini_yaz(x.gosterge(), "Xft.dpi:\t144\n"));
  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();
  goruntu_boyutu_ipucu().store(0);
  Goruntuleyici g = goruntuleyici_kur("x", "tr-q", {}, {}, nullptr);
  std::thread betik([&] {
    (void)olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(64 * 64, 0x00FF00), 64, 64}});
    bekle([&] { return std::filesystem::exists(dokum) && std::filesystem::file_size(dokum) >= 1920u * 1140 * 3; });
    (void)olay_gonder(vekil, go::BaglantiBitti{"bitti"});
  });
  const Bos sonuc = betikle_calistir(**dongu, g, betik).sonuc;
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  EXPECT_EQ(goruntu_boyutu_ipucu().load(), (uint64_t{1280} << 32) | 610);
  const auto resim = test::ppm_oku(dokum);
  ASSERT_TRUE(resim);
  EXPECT_EQ(resim->genislik, 1920u);
  EXPECT_EQ(resim->yukseklik, 1140u);
  const auto at = [&](uint32_t px, uint32_t py) { return resim->pikseller[py * resim->genislik + px]; };
  EXPECT_EQ(at(900, 57), renk::zemin);
  EXPECT_EQ(at(900, 58), renk::kenar);  // alt çizgi (0, 58.5, W, 1.5)
  EXPECT_EQ(at(900, 59), renk::kenar);
  EXPECT_EQ(at(960, 60), 0x00FF00u);    // resim çubuğun hemen altından başlar
}

// Penceresi ortadan kalkan görüntüleyici (başka bir istemci onu kapattı; SDL'in geç kalan bir
// uyandırmasının vardığı pencere de böyledir): başlığın, çizimin ve kapanışın X istekleri BadWindow
// ve BadDrawable hatası alır. Süreç bitmez, döngü sürer ve bağlantının bitişiyle düzgün biter.
TEST(GoruntuleyiciX, PenceresiKalkincaXHatalariSureciBitirmez) {
  test::XSunucusu x("1600x900x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  const auto dokum = dizin.yol() / "kalkan.ppm";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", dokum.string());
  test::OrtamDegiskeni kaydet_kare("KESTROVA_EKRAN_KAYDET_KARE", "1");
  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();
  Goruntuleyici g = goruntuleyici_kur("123456789", "tr-q", {}, {}, nullptr);
  std::vector<std::string> hatalar;
  std::thread betik([&] {
    std::string kimlik;
    if (!bekle([&] {
          auto r = test::komut_calistir({"xdotool", "search", "--name", "^Kestrova"});
          kimlik = kirp(r.cikti.substr(0, r.cikti.find('\n')));
          return r.durum == 0 && !kimlik.empty();
        })) {
      hatalar.push_back("pencere bulunamadı");
      (void)olay_gonder(vekil, go::BaglantiBitti{"yok"});
      return;
    }
    Display* d = XOpenDisplay(x.gosterge().c_str());
    if (!d) {
      hatalar.push_back("X sunucusuna bağlanılamadı");
      (void)olay_gonder(vekil, go::BaglantiBitti{"yok"});
      return;
    }
    XDestroyWindow(d, static_cast<::Window>(std::stoul(kimlik)));
    XSync(d, False);
    XCloseDisplay(d);
    // Kalkmış pencereye başlık ve çizim (ilk kare dökülünce çizilmiştir); uyandırmalar da ona gider.
    (void)olay_gonder(vekil, go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", 123456789, false});
    (void)olay_gonder(vekil, go::YeniKare{Resim{std::vector<uint32_t>(64 * 64, 0x336699), 64, 64}});
    if (!bekle([&] { return std::filesystem::exists(dokum); }, 30s)) hatalar.push_back("kare çizilmedi");
    (void)olay_gonder(vekil, go::Gecikme{12});
    (void)olay_gonder(vekil, go::BaglantiBitti{"bitti"});
  });
  const auto [sonuc, stderr_metni] = betikle_calistir(**dongu, g, betik);
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  for (const auto& h : hatalar) ADD_FAILURE() << h;
  EXPECT_EQ(stderr_metni, "Bağlantı bitti: bitti\n");
}

// "Bitir" düğmesine gerçek bir tık döngüyü bitirir; KESTROVA_DOSYALAR paneli hemen açtırır.
TEST(GoruntuleyiciX, BitirDugmesiVeDosyalarDegiskeni) {
  test::XSunucusu x("1600x900x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  test::OrtamDegiskeni ekran("DISPLAY", x.gosterge());
  test::OrtamDegiskeni kaydet("KESTROVA_EKRAN_KAYDET", std::nullopt);
  test::OrtamDegiskeni dosyalar("KESTROVA_DOSYALAR", "/home/ali");
  auto dongu = olay_dongusu_kur();
  ASSERT_TRUE(dongu) << dongu.hata().zincir();
  OlayVekili vekil = (*dongu)->vekil();
  Toplayici t;
  Goruntuleyici g = goruntuleyici_kur(
      "ali@firma", "tr-q", [&](GirdiOlayi o) {
        std::lock_guard<std::mutex> k(t.m);
        t.girdiler.push_back(std::move(o));
        return true;
      },
      [&](OturumKomutu c) {
        std::lock_guard<std::mutex> k(t.m);
        t.komutlar.push_back(std::move(c));
        return true;
      },
      nullptr);
  bool bulundu = false;
  std::atomic<bool> dongu_bitti{false};
  std::thread betik([&] {
    std::string kimlik;
    bulundu = bekle([&] {
      auto r = test::komut_calistir({"xdotool", "search", "--name", "^Kestrova"});
      kimlik = kirp(r.cikti.substr(0, r.cikti.find('\n')));
      return r.durum == 0 && !kimlik.empty();
    });
    if (!bulundu) {
      (void)olay_gonder(vekil, go::BaglantiBitti{"pencere yok"});
      return;
    }
    (void)olay_gonder(vekil, go::DosyaErisimi{true});
    (void)olay_gonder(vekil, go::KlasorListesi{"/home/ali", {{"belgeler", true, 0, 1704069000}}, std::nullopt});
    bekle([&] {
      std::lock_guard<std::mutex> k(t.m);
      return !t.komutlar.empty();
    });
    // "Bitir" sağ kenardan 10 piksel içeride biter; ortasına yakın bir nokta.
    std::this_thread::sleep_for(200ms);
    (void)test::komut_calistir({"xdotool", "mousemove", "--window", kimlik, "1256", "20", "click", "1"});
    // Tık bir sebeple ulaşmazsa test asılı kalmasın.
    bekle([&] { return dongu_bitti.load(); }, 30s);
    (void)olay_gonder(vekil, go::BaglantiBitti{"tık ulaşmadı"});
  });
  testing::internal::CaptureStderr();
  const Bos sonuc = (*dongu)->calistir(g);
  dongu_bitti = true;
  const std::string stderr_metni = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(olay_gonder(vekil, go::Tik{}));  // döngü bitti: gönderim olayı geri verir
  betik.join();
  ASSERT_TRUE(sonuc) << sonuc.hata().zincir();
  EXPECT_TRUE(bulundu);
  EXPECT_EQ(stderr_metni, "");  // kullanıcı bitirdi, bağlantı bitişi yazılmaz
  ASSERT_FALSE(t.komutlar.empty());
  EXPECT_EQ(std::get<oturum_komutu::KlasorIste>(t.komutlar[0]).yol, "/home/ali");
  EXPECT_TRUE(g.dosya_paneli.acik);
  EXPECT_EQ(g.dosya_paneli.girdiler.size(), 1u);
  EXPECT_TRUE(t.turden<GirdiOlayi::FareTus>().empty());  // çubuktaki tık hosta gitmez
}

}  // namespace
}  // namespace kestrova

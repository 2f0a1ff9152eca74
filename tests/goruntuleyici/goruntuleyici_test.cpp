// Görüntüleyici penceresinin mantığı, sahte bir pencere ve ekransız yüzeyle: olaylar, girdi,
// tıklama yönlendirme, resmin yerleşimi, bildirim modeli, döküm ve tarama kodları.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <fmt/core.h>

#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/sahte_pencere.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::ElleSaat;
using test::SahteDongu;
namespace go = goruntuleyici_olayi;
namespace ok = oturum_komutu;
namespace po = pencere_olayi;

// Red grows with x and green with y, so a shifted or wrongly scaled image shows in the pixel
// values. Blue is fixed at 0x60, which keeps every pixel different from the window background
// 0x14171F. The max() avoids a division by zero for an image one pixel wide or high.
Resim desen(uint32_t w, uint32_t h) {
  Resim r{std::vector<uint32_t>(static_cast<std::size_t>(w) * h), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      r.pikseller[static_cast<std::size_t>(y) * w + x] =
          ((x * 255 / std::max(w - 1, 1u)) << 16) | ((y * 255 / std::max(h - 1, 1u)) << 8) | 0x60;
  return r;
}

// Girdi olayının beklenen türde olduğunu denetleyip içeriğini verir.
template <class T>
T tur(const GirdiOlayi& o) {
  // A wrong type is recorded as a failure but does not stop the test: a default T is returned so
  // that the comparison in the caller can still run.
  const T* p = o.al<T>();
  EXPECT_TRUE(p) << "beklenmeyen girdi türü";
  return p ? *p : T{};
}

using test::OrtamDegiskeni;

class Pencere : public ::testing::Test {
 protected:
  SahteDongu dongu;
  // A reference into the loop's window, so the loop has to be declared before it.
  test::SahtePencere& p = *dongu.pencere;
  ElleSaat saat;
  std::vector<GirdiOlayi> girdiler;
  std::vector<OturumKomutu> komutlar;
  std::shared_ptr<AktarimPaylasimi> aktarim = std::make_shared<AktarimPaylasimi>();
  OrtamDegiskeni dosyalar{"KESTROVA_DOSYALAR", std::nullopt};
  OrtamDegiskeni kaydet{"KESTROVA_EKRAN_KAYDET", std::nullopt};
  OrtamDegiskeni kaydet_kare{"KESTROVA_EKRAN_KAYDET_KARE", std::nullopt};
  // Declared last because yeni() uses the clock and the transfer state above, and its callbacks
  // write to the two vectors. Members are initialised in the order of declaration.
  Goruntuleyici g = yeni();

  Goruntuleyici yeni() {
    // The callbacks capture the fixture, so every viewer made here writes to the same two vectors
    // and shares one clock and one transfer state. Returning true reports the event as accepted.
    // The frame counter starts at the fake clock's time, so rates depend only on saat.ilerlet().
    Goruntuleyici x = goruntuleyici_kur(
        "ali@firma", "tr-q",
        [this](GirdiOlayi o) {
          girdiler.push_back(o);
          return true;
        },
        [this](OturumKomutu k) {
          komutlar.push_back(k);
          return true;
        },
        aktarim);
    x.saat = [this] { return saat.t; };
    x.fps_baslangic = saat.t;
    x.sistem_ms = [] { return int64_t{0}; };
    return x;
  }
  void ac() { ASSERT_TRUE(pencere_ac(g, dongu)); }
  void olay(GoruntuleyiciOlayi o) { kullanici_olayi_isle(g, dongu, std::move(o)); }
  void pencere(const PencereOlayi& o) { pencere_olayi_isle(g, dongu, o); }
  void ciz() { pencere(po::CizimIstendi{}); }
  void imlec(double x, double y) { pencere(po::ImlecHareketi{x, y}); }
  void tikla(double x, double y, po::FareDugmesi d = po::FareDugmesi::Sol) {
    // A click event carries no position; the window uses the last cursor position. Moving
    // therefore comes first, and the list is cleared afterwards so that a test sees only what the
    // press and the release sent.
    imlec(x, y);
    girdiler.clear();
    pencere(po::FareTiklamasi{d, true});
    pencere(po::FareTiklamasi{d, false});
  }
  void tus(FizikselTus t, bool basili, std::string metin = {}) {
    po::Klavye k;
    k.tus = t;
    k.basili = basili;
    k.metin = std::move(metin);
    pencere(k);
  }
  test::SahteYuzey& yuzey() { return *p.son_yuzey; }
  // Aynı resmin aynı boyda, yeni bir pencere durumuyla baştan çizimi (artımlı çizimle karşılaştırmak için).
  std::vector<uint32_t> bastan_ciz() {
    // The second viewer starts with an empty scaling cache and draws into its own buffer, so
    // nothing from earlier drawings can leak in. Only the image, the frame count and the bar are
    // copied. The file panel is not, so the comparison holds only while the panel is closed. The
    // notification can appear too, because the transfer state is shared.
    std::vector<uint32_t> p2(static_cast<std::size_t>(p.w) * p.h);
    Yuzey y{p2.data(), p2.size(), p.w, p.h};
    Goruntuleyici h = yeni();
    h.son_kare = g.son_kare;
    h.kare_sayisi = g.kare_sayisi;
    h.arac_cubugu = g.arac_cubugu;
    kareyi_olustur(h, y, p.w, p.h, 1.0, std::nullopt);
    return p2;
  }
  const Dugme* dugme(DugmeTuru tur) const {
    // The buttons are those of the last drawing, so call ciz() after an event that should add or
    // remove one. The pointer goes into that list and should not be kept across another drawing.
    for (const auto& d : g.arac_cubugu.dugmeler)
      if (d.tur == tur) return &d;
    return nullptr;
  }
  void baglan(uint32_t numara = 123456789) { olay(go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", numara, false}); }
};

TEST_F(Pencere, BaslangicDurumu) {
  EXPECT_EQ(g.baslik, "Kestrova — ali@firma bağlanıyor…");
  EXPECT_EQ(g.arac_cubugu.karsi_ad, "ali@firma");
  EXPECT_EQ(g.arac_cubugu.durum, "Bağlanıyor…");
  EXPECT_FALSE(g.pencere);
  // Pencere yokken gelen olaylar durumu değiştirir, çizim istemez.
  olay(go::Ekranlar{2, 1});
  // The event came before the window existed, yet its effect is kept. After opening, the drawing
  // count is still 0, so applying it did not ask for a drawing.
  EXPECT_EQ(g.arac_cubugu.ekran_sayisi, 2);
  ac();
  EXPECT_EQ(p.cizim_istegi, 0);
  EXPECT_EQ(p.baslik, "Kestrova — ali@firma bağlanıyor…");
}

TEST_F(Pencere, IkinciAcilisHicbirSeyYaratmaz) {
  ac();
  ac();
  EXPECT_EQ(dongu.olusturma, 1);
}

TEST_F(Pencere, BoyutIpucuMonitordenHesaplanir) {
  // The hint is shared by the whole process. Clearing it first makes sure that the value checked
  // below was written by this opening.
  goruntu_boyutu_ipucu().store(0);
  p.monitor = MonitorBilgisi{1920, 1080, 1.5};
  ac();
  // The monitor is taken in logical pixels: 1920 / 1.5 = 1280 and 1080 / 1.5 = 720, less 110 in
  // height, gives 610. Width sits in the upper 32 bits and height in the lower.
  EXPECT_EQ(goruntu_boyutu_ipucu().load(), (uint64_t{1280} << 32) | 610);
  EXPECT_EQ(boyut_ipucu_hesapla({1920, 165, 1.5}), std::nullopt);  // mantıksal yükseklik 110
  EXPECT_EQ(boyut_ipucu_hesapla({2560, 1440, 1.0}), (uint64_t{2560} << 32) | 1330);
}

TEST_F(Pencere, AcilisHatalariEtiketliDoner) {
  p.monitor.reset();
  auto s = pencere_ac(g, dongu);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.hata().mesaj, "pencere");
  p.monitor = MonitorBilgisi{};
  p.yuzey_olusmaz = true;
  // The same viewer is opened again after the first failure. This reaches the surface step only
  // because a failed opening leaves no window behind; with one, the call would return early, as a
  // second opening does.
  s = pencere_ac(g, dongu);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.hata().mesaj, "yüzey");
  EXPECT_FALSE(g.pencere);
}

TEST_F(Pencere, BaglantiKurulduBaslikVeCubuk) {
  ac();
  // These two fields stand for an approval still under way from before. A new connection has to
  // clear them, or the bar would go on showing the wait.
  g.arac_cubugu.yetki_istendi = true;
  g.onay_baslangic = saat.t;
  olay(go::BaglantiKuruldu{"Muhasebe-PC", "en-us", 123456789, true});
  EXPECT_EQ(p.baslik, "Kestrova — Muhasebe-PC · 123 456 789");
  EXPECT_EQ(g.arac_cubugu.karsi_numara, "123 456 789");
  EXPECT_EQ(g.karsi_klavye_duzeni, "en-us");
  EXPECT_TRUE(g.arac_cubugu.yonetici);
  EXPECT_FALSE(g.arac_cubugu.yetki_istendi);
  EXPECT_FALSE(g.arac_cubugu.durum);
  EXPECT_FALSE(g.onay_baslangic);
}

TEST_F(Pencere, KareHiziBaslikta) {
  ac();
  baglan();
  const std::string baslik = p.baslik;
  // Frames at 0.4 and 0.8 s do not fill a second, so the title stays as it was.
  for (int i = 0; i < 2; ++i) {
    saat.ilerlet(400ms);
    olay(go::YeniKare{desen(8, 8)});
    EXPECT_EQ(p.baslik, baslik);
  }
  saat.ilerlet(400ms);  // sayım başından 1,2 s
  olay(go::YeniKare{desen(8, 8)});
  EXPECT_EQ(p.baslik, baslik + " · 3 kare/sn");
  EXPECT_EQ(g.kare_sayisi, 3u);
  // The rate is added only to the window's title. The stored title stays without it, so rates do
  // not pile up one after another.
  EXPECT_EQ(g.baslik, baslik);
  saat.ilerlet(400ms);
  olay(go::YeniKare{desen(8, 8)});
  EXPECT_EQ(p.basliklar.size(), 2u);  // saniyede en çok bir kez
  // Sonraki saniyelerde hız aynıysa başlık yeniden yazılmaz, değişince yazılır; yeniden bağlanınca
  // hızsız başlığın ardından aynı hız da yeniden yazılır.
  struct Saniye {
    int kare;
    std::chrono::milliseconds aralik;
    std::size_t beklenen_yazim;
    const char* sonek;
  };
  // The first row completes the frame sent just before: 3 frames in 1.2 s, again 3, so still two
  // titles. Then 5 frames in exactly 1 s change the rate and write a third title, and the same
  // rate in the last row writes nothing.
  const Saniye saniyeler[] = {{2, 400ms, 2, " · 3 kare/sn"}, {5, 200ms, 3, " · 5 kare/sn"}, {5, 200ms, 3, " · 5 kare/sn"}};
  for (const Saniye& sn : saniyeler) {
    for (int i = 0; i < sn.kare; ++i) {
      saat.ilerlet(sn.aralik);
      olay(go::YeniKare{desen(8, 8)});
    }
    EXPECT_EQ(p.basliklar.size(), sn.beklenen_yazim) << sn.kare;
    EXPECT_EQ(p.baslik, baslik + sn.sonek);
  }
  olay(go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", 482913775, false});
  const std::string yeni = p.baslik;
  EXPECT_EQ(p.basliklar.size(), 4u);
  for (int i = 0; i < 5; ++i) {
    saat.ilerlet(200ms);
    olay(go::YeniKare{desen(8, 8)});
  }
  // The rate is 5 as before the new connection, but the new title had none. Comparing with the
  // last rate alone would leave it missing.
  EXPECT_EQ(p.basliklar.size(), 5u);
  EXPECT_EQ(p.baslik, yeni + " · 5 kare/sn");
}

TEST_F(Pencere, DurumVeYetkiOlaylari) {
  ac();
  olay(go::YetkiSonucu{std::nullopt, false});
  EXPECT_EQ(g.arac_cubugu.durum, "Yönetici izni verilmedi");
  EXPECT_TRUE(g.arac_cubugu.durum_hata);
  ciz();
  // Buttons are laid out while drawing, so the lookup needs the ciz() before it.
  ASSERT_TRUE(dugme(DugmeTuru::Yetki));  // düğme geri gelir
  olay(go::YetkiSonucu{"Kullanıcı reddetti", false});
  EXPECT_EQ(g.arac_cubugu.durum, "Kullanıcı reddetti");
  olay(go::YetkiSonucu{std::nullopt, true});
  EXPECT_EQ(g.arac_cubugu.durum, "İzin verildi; yönetici yetkisiyle yeniden bağlanılıyor…");
  EXPECT_FALSE(g.arac_cubugu.durum_hata);
  // The request stays marked after the approval, because the viewer is about to reconnect and the
  // user should not ask a second time.
  EXPECT_TRUE(g.arac_cubugu.yetki_istendi);
  olay(go::DurumMetni{"Yönetici yetkisiyle yeniden bağlanılıyor…", true});
  EXPECT_TRUE(g.arac_cubugu.durum_hata);
  olay(go::DurumMetni{std::nullopt, false});
  EXPECT_FALSE(g.arac_cubugu.durum);
  olay(go::OnayBekleniyor{30});
  EXPECT_EQ(g.arac_cubugu.durum, "Karşı tarafın onayı bekleniyor");
  EXPECT_EQ(g.onay_suresi, 30u);
  EXPECT_TRUE(g.onay_baslangic);
  olay(go::BaglantiYolu{"Aktarıcı üzerinden"});
  olay(go::SasIzni{true});
  EXPECT_EQ(g.arac_cubugu.yol, "Aktarıcı üzerinden");
  EXPECT_TRUE(g.arac_cubugu.sas);
}

TEST_F(Pencere, AyniGecikmeTekCizim) {
  ac();
  const int once = p.cizim_istegi;
  olay(go::Gecikme{42});
  olay(go::Gecikme{42});
  // Two equal readings cost one drawing: the bar is redrawn only when the number it shows changes.
  EXPECT_EQ(p.cizim_istegi, once + 1);
  EXPECT_EQ(g.arac_cubugu.gecikme, 42);
}

TEST_F(Pencere, BaglantiBittiTekSatirVeCikis) {
  ac();
  testing::internal::CaptureStderr();
  olay(go::BaglantiBitti{"karşı taraf kapattı"});
  // Everything written to stderr during the event is compared, so an additional line would fail
  // the test as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bağlantı bitti: karşı taraf kapattı\n");
  EXPECT_TRUE(dongu.cikis);
}

TEST_F(Pencere, OneGetir) {
  ac();
  // Görünür ama simge durumundaki pencere geri getirilmez.
  p.gorunur_ = true;
  p.simge = true;
  olay(go::OneGetir{});
  EXPECT_EQ(p.gosterildi, 0);
  // Gizli pencere gösterilir ve odakta değilse öne zorlanır.
  p.gorunur_ = false;
  p.simge = false;
  p.on = false;
  // A status text brings back a hidden window just as OneGetir does. Since the window is not in
  // front, it is also forced there.
  olay(go::DurumMetni{"x", false});
  EXPECT_EQ(p.gosterildi, 1);
  EXPECT_EQ(p.zorlandi, 1);
  p.gorunur_ = false;
  p.on = true;
  olay(go::OneGetir{});
  EXPECT_EQ(p.gosterildi, 2);
  // The window was already in front after being shown, so the force count stays at 1 while the
  // show count rises to 2.
  EXPECT_EQ(p.zorlandi, 1);
  // Kare olayı öne getirmez.
  p.gorunur_ = false;
  olay(go::YeniKare{desen(4, 4)});
  EXPECT_EQ(p.gosterildi, 2);
}

TEST_F(Pencere, ResimYerlesimi) {
  ac();
  // The image is fitted into the area under the 40 pixel bar, 1280 × 720 here, and centred. 1024 ×
  // 768 is limited by height: 720 / 768 = 0.9375 gives 960 wide, with 160 left on each side. An
  // open panel takes 440, so 840 remain and 1920 × 1080 becomes 840 × 472.5. At a width of 600
  // only 160 would remain, but the image keeps at least 240.
  struct {
    uint32_t fw, fh, W;
    bool panel;
    Dikdortgen beklenen;
  } durumlar[] = {
      {1920, 1080, 1280, false, {0, 40, 1280, 720}},
      {1024, 768, 1280, false, {160, 40, 960, 720}},
      {1920, 600, 1280, false, {0, 200, 1280, 400}},
      {1920, 1080, 1280, true, {0, 40 + (720 - 472.5) / 2, 840, 472.5}},
      {1920, 1080, 600, true, {0, 40 + (720.0 - 135) / 2, 240, 135}},
  };
  for (const auto& d : durumlar) {
    p.w = d.W;
    g.dosya_paneli.acik = d.panel;
    olay(go::YeniKare{desen(d.fw, d.fh)});
    ciz();
    ASSERT_TRUE(g.resim_alani);
    EXPECT_NEAR(g.resim_alani->x, d.beklenen.x, 1e-9) << d.fw << " " << d.W;
    EXPECT_NEAR(g.resim_alani->y, d.beklenen.y, 1e-9);
    EXPECT_NEAR(g.resim_alani->w, d.beklenen.w, 1e-9);
    EXPECT_NEAR(g.resim_alani->h, d.beklenen.h, 1e-9);
    // Yüzeyin önceki içeriğinden (sahte yüzeyde 0xDEADBEEF) hiçbir piksel kalmaz: resmin çevresi zemin.
    EXPECT_EQ(std::count(yuzey().p.begin(), yuzey().p.end(), 0xDEADBEEFu), 0) << d.fw << "×" << d.fh << " " << d.W;
  }
  // 1024 × 768 ortada: solunda ve sağında zemin rengi kalır, resmin kenarında resim.
  p.w = 1280;
  g.dosya_paneli.acik = false;
  olay(go::YeniKare{desen(1024, 768)});
  ciz();
  // Columns 159 and 1120 are the first ones outside the image, which covers 160 up to and
  // including 1119. An error of one pixel at either edge would show here.
  EXPECT_EQ(yuzey().at(159, 400), 0x14171Fu);
  EXPECT_NE(yuzey().at(160, 400), 0x14171Fu);
  EXPECT_NE(yuzey().at(1119, 400), 0x14171Fu);
  EXPECT_EQ(yuzey().at(1120, 400), 0x14171Fu);
  EXPECT_EQ(yuzey().at(640, 39), renk::kenar);  // çubuğun alt çizgisi resmin üstünde
  // Five drawings in the loop and one after it, each presented once.
  EXPECT_EQ(yuzey().sunum, 6);
}

TEST_F(Pencere, OlcekliResimOnbellektenKullanilir) {
  ac();
  olay(go::YeniKare{desen(1920, 1080)});
  ciz();
  // The address of the cache memory is used as a mark: if the next drawing scaled the image again
  // into new memory, it would normally change.
  const uint32_t* ilk = g.olcekli_onbellek->pikseller.data();
  ciz();
  EXPECT_EQ(g.olcekli_onbellek->pikseller.data(), ilk);  // aynı kare, aynı boyut: yeniden ölçeklenmedi
  p.w = 1000;
  ciz();
  EXPECT_EQ(g.olcekli_onbellek->genislik, 1000u);
  olay(go::YeniKare{desen(1920, 1080)});
  ciz();
  // The size is the same as in the last drawing, so only the frame number tells the cache that its
  // content is out of date.
  EXPECT_EQ(g.olcekli_onbellek->kare_no, 2u);
}

// `r`nin verilen hücrelerinin farkı.
Resim fark(const Resim& r, std::vector<uint32_t> hucreler) {
  // A diff keeps the size of the full image but holds only the pixels of the listed cells. The
  // cell list goes in first, because hucreleri_cikar() reads it to know which pixels to copy from
  // the image.
  Resim f{{}, r.genislik, r.yukseklik, std::move(hucreler)};
  hucreleri_cikar(r.pikseller, r.genislik, r.yukseklik, f.hucreler, f.pikseller);
  return f;
}

// Pencere açılmadan ölçekli önbelleğe konan resim: pencere tahmin edilen boyda açılınca ilk çizim
// ölçeklemeden kopyalar, başka boyda açılınca baştan ölçekler; önceden ölçeklemeden sonra gelen fark
// da çizime girer. Her durumda çizim baştan bütün çizimle bayt bayt aynıdır.
TEST_F(Pencere, PenceredenOnceOlceklenenResimBastanCizimleAyni) {
  struct Durum {
    const char* ad;
    uint32_t W, H;       // önceden ölçeklerken tahmin edilen istemci alanı
    bool fark_sonra;     // önceden ölçeklemeden sonra, pencereden önce bir fark gelir
    bool ayni_onbellek;  // ilk çizim önbelleğin belleğini yeniden kurmadan kullanır
  };
  const Durum durumlar[] = {
      {"tahmin doğru", 1280, 760, false, true},
      {"tahminden sonra fark", 1280, 760, true, true},
      {"pencere başka boyda", 1600, 900, false, false},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh viewer for each row: opening does nothing when a window exists, and the cache of the
    // row before must not help this one.
    g = yeni();
    Resim r = desen(1920, 1080);
    olay(go::YeniKare{r});
    // The cache is filled from the guessed size while no window exists yet. The fake window opens
    // at 1280 × 760, so the guess is right in the first two rows and wrong in the third.
    olcekli_onbellegi_hazirla(g, d.W, d.H, 1.0, 1);
    ASSERT_TRUE(g.olcekli_onbellek);
    const uint32_t* onceki = g.olcekli_onbellek->pikseller.data();
    if (d.fark_sonra) {
      // Columns 192 to 255 of the first 64 rows are exactly cell 3, the one named in the diff
      // below.
      for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 64 * 3; x < 64 * 4; ++x) r.pikseller[y * 1920 + x] = 0x00ABCDEF;
      olay(go::YeniKare{fark(r, {3})});
    }
    ac();
    ciz();
    ASSERT_TRUE(g.olcekli_onbellek);
    if (d.ayni_onbellek) {
      // The same memory shows that the prepared image was used or patched in place. When the guess
      // was wrong the address is not checked, since new memory may happen to get the same one.
      EXPECT_EQ(g.olcekli_onbellek->pikseller.data(), onceki);
    }
    EXPECT_EQ(g.olcekli_onbellek->genislik, 1280u);
    // After the diff the frame count is 2. The cache must have caught up with it, or it would show
    // the image from before the diff.
    EXPECT_EQ(g.olcekli_onbellek->kare_no, g.kare_sayisi);
    ASSERT_EQ(yuzey().p, bastan_ciz());
  }
}

// Pikselleri koruyan bir yüzeyde: resmin farkları yalnız değişen yeri, gecikme yalnız çubuğu
// yeniden çizip sunar; her adımda yüzey baştan bütün çizimle bayt bayt aynıdır.
TEST_F(Pencere, DegisenYerlerCizilirSonucBastanCizimleAyni) {
  ac();
  // The fake surface keeps its pixels from now on. Partial drawing depends on that: the places not
  // redrawn must still hold the last image.
  yuzey().kalici_ = true;
  baglan();
  Resim r = desen(1920, 1080);
  olay(go::YeniKare{r});
  ciz();
  EXPECT_TRUE(yuzey().kismi_sunumlar.empty());  // ilk çizim bütündür
  ASSERT_EQ(yuzey().p, bastan_ciz());

  const int sunum = yuzey().sunum;
  // İki hücre değişir (biri sağ alt kenarda, 1920 × 1080'in son satır hücresi 64 × 56).
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 64 * 7; x < 64 * 8; ++x) r.pikseller[y * 1920 + x] ^= 0x00FF00FF;
  for (uint32_t y = 1024; y < 1080; ++y)
    for (uint32_t x = 1856; x < 1920; ++x) r.pikseller[y * 1920 + x] = 0x00123456;
  // Cells are numbered row by row, and 1920 / 64 gives 30 columns. Cell 7 begins at x = 448 in the
  // first row; 16 * 30 + 29 is the last cell, beginning at (1856, 1024).
  olay(go::YeniKare{fark(r, {7, 16 * 30 + 29})});
  ciz();
  EXPECT_EQ(yuzey().sunum, sunum + 1);
  ASSERT_EQ(yuzey().kismi_sunumlar.size(), 1u);
  const auto& alanlar = yuzey().kismi_sunumlar.back();
  ASSERT_EQ(alanlar.size(), 2u);
  for (const YuzeyAlani& a : alanlar) {
    // 64 × 2/3 is about 42.7, so 48 leaves room for the neighbours that the filter reads but not
    // for a second cell.
    EXPECT_LE(a.w, 48u);  // 64 kaynak piksel 2/3 ölçekte ve süzgecin komşusu kadar
    EXPECT_LE(a.h, 48u);
    // The areas begin below the bar, so a change in the image does not redraw the bar.
    EXPECT_GE(a.y, 40u);
  }
  EXPECT_EQ(g.son_kare->pikseller, r.pikseller);
  ASSERT_EQ(yuzey().p, bastan_ciz());

  // Kaydırma: 64..704 satırları 32 satır yukarı kayar, açılan şeridin hücreleri gelir. Kopyanın
  // hedefi de yalnız kısmen yeniden çizilir, sonuç baştan çizimle aynıdır.
  {
    // The fields are the source x, y, width and height, then the target x, y. Rows 96 to 703 move
    // to 64 to 671, which leaves rows 672 to 703 to be filled with new content.
    const Kopya kaydirma{0, 96, 1920, 608, 0, 64};
    ASSERT_TRUE(kopyalari_uygula(r.pikseller, 1920, 1080, std::span(&kaydirma, 1)));
    std::vector<uint32_t> serit;
    // Rows 672 to 703 lie in cell row 10 (640 to 703), so all 30 cells of that row are sent.
    for (uint32_t x = 0; x < 30; ++x) serit.push_back(10 * 30 + x);
    for (uint32_t y = 672; y < 704; ++y)
      for (uint32_t x = 0; x < 1920; ++x) r.pikseller[y * 1920 + x] = 0x00ABCDEF ^ x;
    // The cells are taken from the image after the copy and the new strip, because the receiver
    // applies the copies first and writes the cells over them.
    Resim f = fark(r, serit);
    f.kopyalar = {kaydirma};
    olay(go::YeniKare{std::move(f)});
    ciz();
    ASSERT_EQ(yuzey().kismi_sunumlar.size(), 2u);
    EXPECT_EQ(g.son_kare->pikseller, r.pikseller);
    ASSERT_EQ(yuzey().p, bastan_ciz());
    // The entry for the scroll is removed so that the count below again starts from one.
    yuzey().kismi_sunumlar.pop_back();
  }

  // Yalnız gecikme değişti: yalnız çubuk şeridi.
  olay(go::Gecikme{37});
  ciz();
  ASSERT_EQ(yuzey().kismi_sunumlar.size(), 2u);
  EXPECT_EQ(yuzey().kismi_sunumlar.back(), (std::vector<YuzeyAlani>{{0, 0, 1280, 40}}));
  ASSERT_EQ(yuzey().p, bastan_ciz());

  // Pencere boyu değişince ve bildirim varken bütün çizim.
  p.w = 1000;
  // The size changes and the count of partial drawings stays at two, so this drawing was a full
  // one. The old pixels do not fit the new scale.
  pencere(po::Boyutlandi{});
  ciz();
  EXPECT_EQ(yuzey().kismi_sunumlar.size(), 2u);
  ASSERT_EQ(yuzey().p, bastan_ciz());
  // Bytes still to come make the notification card appear. It lies over the image, so even a diff
  // of one cell leads to a full drawing.
  aktarim->alinacak_bayt = 100;
  olay(go::YeniKare{fark(r, {0})});
  ciz();
  EXPECT_EQ(yuzey().kismi_sunumlar.size(), 2u);
}

// Kaydırmalar art arda (çizimler arasında birden çok fark, bir farkta birden çok kopya, pencerenin
// bir kısmında yukarı ve aşağı, yatay kopya, kopyanın hemen ardından hedefine yazılan hücreler):
// ölçekli resim her çizimde baştan bütün çizimle bayt bayt aynıdır; pencere boyu değişince de.
TEST_F(Pencere, KaydirmalarOlcekliResimdeBastanCizimleAyni) {
  ac();
  yuzey().kalici_ = true;
  baglan();
  // The generator always starts from the same number, so a failing step gives the same pixels on
  // every run.
  uint32_t tohum = 7;
  auto rastgele = [&] {
    tohum = tohum * 1664525u + 1013904223u;
    return tohum >> 8;
  };
  Resim r{std::vector<uint32_t>(1920u * 1080u), 1920, 1080};
  for (auto& v : r.pikseller) v = rastgele() | 0x5A000000u;  // dolgu baytı da dolu
  olay(go::YeniKare{r});
  ciz();
  ASSERT_EQ(yuzey().p, bastan_ciz());
  // Farkı yapar: kopyalar resme uygulanır, sonra verilen hücreler rastgele boyanır.
  auto gonder = [&](std::vector<Kopya> kopyalar, std::vector<uint32_t> hucreler) {
    ASSERT_TRUE(kopyalari_uygula(r.pikseller, 1920, 1080, kopyalar));
    for (uint32_t h : hucreler) {
      const uint32_t x0 = (h % 30) * 64, y0 = (h / 30) * 64;
      for (uint32_t y = y0; y < std::min(y0 + 64, 1080u); ++y)
        for (uint32_t x = x0; x < x0 + 64; ++x) r.pikseller[y * 1920 + x] = rastgele();
    }
    Resim f = fark(r, std::move(hucreler));
    f.kopyalar = std::move(kopyalar);
    olay(go::YeniKare{std::move(f)});
  };
  struct Adim {
    // The outer list holds the diffs, each with its own copies. All of them are sent before a
    // single drawing, so they have to build up correctly in the scaled image.
    std::vector<std::vector<Kopya>> farklar;  // bu çizimden önce gelen farkların kopyaları
    std::vector<uint32_t> hucreler;           // son farkın hücreleri
  };
  // At 1280 × 760 the scale is 2/3, so three source rows become two. A shift by a multiple of 3
  // moves whole target rows, while 19 rows would be 12.67, and the scaled image cannot simply be
  // moved along. The steps mix such shifts with overlapping, sideways and empty copies.
  const Adim adimlar[] = {
      // Terminalin içi bir satır (19 piksel) yukarı, açılan satır hücrelerle.
      {{{{240, 139, 990, 741, 240, 120}}}, {11 * 30 + 3, 11 * 30 + 4, 11 * 30 + 10}},
      // İki kaydırma tek çizimde, ikincisi 3'ün katı değil ve aşağı.
      {{{{240, 139, 990, 741, 240, 120}}, {{240, 120, 990, 700, 240, 125}}}, {}},
      // Bir farkta iki kopya: ikincisi birincinin hedefinden okur.
      {{{{0, 200, 1920, 500, 0, 150}, {100, 300, 400, 200, 100, 310}}}, {5, 6}},
      // Yatay kopya (sütunlar kayar) ve resmin tam kenarına dayanan kopya.
      {{{{33, 40, 800, 300, 0, 40}}, {{0, 1, 1920, 1079, 0, 0}}}, {16 * 30 + 29}},
      // Kaydırma bulucusunun şeritleri: yan yana, aynı kaymalı, satır aralıkları biraz farklı; ardından
      // başka kaymalı bir şerit ve aradan boşluklu bir şerit.
      {{{{256, 140, 64, 724, 256, 121}, {320, 140, 64, 727, 320, 121}, {384, 141, 128, 726, 384, 122},
         {512, 140, 64, 727, 512, 121}, {576, 141, 64, 700, 576, 100}, {700, 140, 64, 700, 700, 121}}},
       {2 * 30 + 5}},
      // Aşağı kayan şeritler.
      {{{{256, 100, 64, 600, 256, 119}, {320, 101, 64, 600, 320, 120}}}, {}},
      // Tek pikselli ve sıfır boylu kopyalar.
      {{{{5, 5, 1, 1, 9, 9}, {0, 0, 0, 0, 0, 0}}}, {}},
  };
  for (std::size_t i = 0; i < std::size(adimlar); ++i) {
    const Adim& a = adimlar[i];
    for (std::size_t j = 0; j < a.farklar.size(); ++j)
      gonder(a.farklar[j], j + 1 == a.farklar.size() ? a.hucreler : std::vector<uint32_t>{});
    ciz();
    // The source image is compared before the surface: a failure here means that the diffs were
    // applied wrongly, while one only in the next line points to the scaling.
    ASSERT_EQ(g.son_kare->pikseller, r.pikseller) << i;
    ASSERT_EQ(yuzey().p, bastan_ciz()) << "adım " << i;
  }
  // Boy değişir (ara resim yeniden kurulur), sonra bir kaydırma daha.
  p.w = 1000;
  pencere(po::Boyutlandi{});
  ciz();
  ASSERT_EQ(yuzey().p, bastan_ciz());
  // The first scroll once more, now on an intermediate image rebuilt for the new width.
  gonder({{240, 139, 990, 741, 240, 120}}, {2});
  ciz();
  ASSERT_EQ(yuzey().p, bastan_ciz());
}

// Yazılan harfler gibi küçük değişiklikler (hücrenin içinde, hücre sınırlarında, resmin köşelerinde
// ve dar kenar hücrelerinde; bir farkta birden çok; çizimden önce iki fark) bütün hücre olarak gelir;
// pencere yalnız gerçekten değişen yerin değdiğini yeniden ölçekleyip sunar ve sonuç, küçültürken de
// büyütürken de, tam sayı olmayan ölçeklerde de, baştan bütün ölçeklemeyle bayt bayt aynıdır.
TEST_F(Pencere, KucukDegisikliklerYalnizDegdigiYerdeOlceklenirSonucAyni) {
  struct Alan {
    uint32_t x, y, w, h;
  };
  struct Durum {
    uint32_t rw, rh;  // resim
    uint32_t pw, ph;  // pencere
    // From the outside in: drawings, the diffs sent before each drawing, and the changed
    // rectangles in each diff.
    std::vector<std::vector<std::vector<Alan>>> adimlar;  // çizim başına farklar, fark başına alanlar
  };
  const std::vector<std::vector<std::vector<Alan>>> harfler = {
      {{{300, 200, 10, 20}}},                      // hücrenin içinde bir harf
      {{{60, 100, 10, 20}}},                       // dikey hücre sınırında
      {{{125, 250, 8, 12}}},                       // dört hücrenin köşesinde
      {{{0, 0, 3, 3}}},                            // resmin sol üst köşesi
      {{{1, 500, 1, 1}, {640, 5, 1, 1}}},          // bir farkta iki tek piksel
      {{{130, 10, 2, 2}, {250, 10, 2, 2}}},        // yan yana iki hücrede, birbirinden uzak
      {{{400, 400, 10, 20}}, {{410, 400, 10, 20}}},  // çizimden önce iki fark, aynı hücrede
  };
  // These places depend on the image size, so they are built for each case. The last cells can be
  // narrow: 1000 × 523 leaves a corner cell of 40 × 11.
  auto kenarlar = [](uint32_t rw, uint32_t rh) {
    return std::vector<std::vector<std::vector<Alan>>>{
        {{{rw - 5, rh - 10, 5, 10}}},  // sağ alt köşe (son hücreler dar olabilir)
        {{{rw - 1, 0, 1, rh}}},        // son sütun baştan sona
        {{{0, rh - 1, rw, 1}}},        // son satır baştan sona
    };
  };
  // The scale is the smaller of the two ratios after taking 40 off the height. For 1024 × 600 the
  // width would allow 1.25, but 720 / 600 = 1.2 decides. For 1000 × 523 the width decides with
  // 1.28.
  std::vector<Durum> durumlar = {
      {1920, 1080, 1280, 760, {}},  // 2/3
      {1920, 1080, 1000, 700, {}},  // 0,52…
      {1000, 523, 1280, 760, {}},   // 1,28: büyütme, dar son hücreler
      {1024, 600, 1280, 760, {}},   // 1,2
  };
  for (Durum& d : durumlar) {
    d.adimlar = harfler;
    for (auto& a : kenarlar(d.rw, d.rh)) d.adimlar.push_back(a);
  }
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.rw << "x" << d.rh << " -> " << d.pw << "x" << d.ph);
    g = yeni();
    p.w = d.pw;
    p.h = d.ph;
    ac();
    // Set after ac() because opening creates a new surface, and before the first drawing so that
    // its pixels are kept.
    yuzey().kalici_ = true;
    baglan();
    uint32_t tohum = 11;
    auto rastgele = [&] {
      tohum = tohum * 1664525u + 1013904223u;
      return tohum >> 8;
    };
    Resim r{std::vector<uint32_t>(std::size_t{d.rw} * d.rh), d.rw, d.rh};
    for (auto& v : r.pikseller) v = rastgele();
    olay(go::YeniKare{r});
    ciz();
    ASSERT_EQ(yuzey().p, bastan_ciz());
    // The image area is known only after the first drawing.
    const double k = g.resim_alani->w / d.rw;  // ölçek
    // Rounded up, so that a narrow last column counts: (1000 + 63) / 64 = 16 columns, the last one
    // 40 pixels wide.
    const uint32_t sutun = (d.rw + 63) / 64;
    for (std::size_t i = 0; i < d.adimlar.size(); ++i) {
      SCOPED_TRACE(i);
      double alan_toplami = 0;  // değişen alanların ölçekli alanı
      for (const auto& farktaki : d.adimlar[i]) {
        // The set names each touched cell once and in ascending order, however many of its pixels
        // change.
        std::set<uint32_t> hucreler;
        for (const Alan& a : farktaki) {
          for (uint32_t y = a.y; y < a.y + a.h; ++y)
            for (uint32_t x = a.x; x < a.x + a.w; ++x) {
              // Flipping all colour bits makes sure that each pixel really differs. Writing a
              // fixed or random value could by chance leave one as it was and shrink the changed
              // area.
              r.pikseller[std::size_t{y} * d.rw + x] ^= 0x00FFFFFF;
              hucreler.insert((y / 64) * sutun + x / 64);
            }
          // Each side gets 6 pixels for rounding and the filter's neighbours. A letter of 10 × 20
          // at 2/3 may cost about 12.7 × 19.3 = 245 pixels, while its whole cell would be about
          // 1820, so presenting whole cells fails the limit below.
          alan_toplami += (a.w * k + 6) * (a.h * k + 6);
        }
        olay(go::YeniKare{fark(r, {hucreler.begin(), hucreler.end()})});
      }
      const std::size_t onceki = yuzey().kismi_sunumlar.size();
      ciz();
      ASSERT_EQ(g.son_kare->pikseller, r.pikseller);
      ASSERT_EQ(yuzey().p, bastan_ciz());
      // Exactly one partial presentation for each drawing, even when two diffs came before it. A
      // full drawing would give a correct image too, but would not add an entry here.
      ASSERT_EQ(yuzey().kismi_sunumlar.size(), onceki + 1);
      // Sunulan yer değişen yerin ölçekli hali ve süzgecin birkaç piksellik payı kadardır, hücreler değil.
      double sunulan = 0;
      for (const YuzeyAlani& a : yuzey().kismi_sunumlar.back()) sunulan += static_cast<double>(a.w) * a.h;
      EXPECT_LE(sunulan, alan_toplami);
    }
  }
}

TEST(DegisimIzi, HucreninIcindeDegisenKutu) {
  // 200 × 100 resim: 4 × 2 hücre, son sütun 8, son satır 36 piksel.
  Resim eski{std::vector<uint32_t>(200u * 100u, 0x111111), 200, 100};
  struct Durum {
    std::vector<std::pair<uint32_t, uint32_t>> pikseller;  // değişen (x, y)
    std::vector<uint32_t> hucreler;                      // farkta gelen hücreler
    // One box for each changed cell, the smallest that holds all its changed pixels. (10, 20) and
    // (30, 5) give x = 10 to 30 and y = 5 to 20, so 21 × 16. Neighbouring pixels on both sides of
    // a cell border give two boxes.
    std::vector<HucreIzi::Dikdortgen> beklenen;
  };
  const Durum durumlar[] = {
      {{{10, 20}, {30, 5}}, {0}, {{10, 5, 21, 16}}},
      {{{63, 63}, {64, 0}}, {0, 1}, {{63, 63, 1, 1}, {64, 0, 1, 1}}},
      {{{199, 99}, {192, 64}}, {7}, {{192, 64, 8, 36}}},       // dar köşe hücresi
      {{}, {2, 5}, {}},                                        // gelen ama değişmeyen hücreler
      {{{0, 0}, {199, 0}}, {0, 1, 2, 3}, {{0, 0, 1, 1}, {199, 0, 1, 1}}},
  };
  for (const Durum& d : durumlar) {
    Resim yeni = eski;
    // One bit of one colour is enough; a change that small must be found too.
    for (auto [x, y] : d.pikseller) yeni.pikseller[y * 200u + x] ^= 0x10000;
    std::vector<HucreIzi::Dikdortgen> kutular;
    EXPECT_TRUE(degisen_kutular(eski, fark(yeni, d.hucreler), kutular));
    ASSERT_EQ(kutular.size(), d.beklenen.size());
    for (std::size_t i = 0; i < kutular.size(); ++i) {
      EXPECT_EQ(kutular[i].x, d.beklenen[i].x);
      EXPECT_EQ(kutular[i].y, d.beklenen[i].y);
      EXPECT_EQ(kutular[i].w, d.beklenen[i].w);
      EXPECT_EQ(kutular[i].h, d.beklenen[i].h);
    }
  }
  // Bu resme uymayan fark: hücre ızgaranın dışında, piksel sayısı eksik, başka boy.
  std::vector<HucreIzi::Dikdortgen> kutular;
  Resim f = fark(eski, {0});
  // The grid has 8 cells, 0 to 7, so 8 is the first number outside it.
  f.hucreler = {8};
  EXPECT_FALSE(degisen_kutular(eski, f, kutular));
  f = fark(eski, {0});
  f.pikseller.pop_back();
  EXPECT_FALSE(degisen_kutular(eski, f, kutular));
  f = fark(eski, {0});
  // 199 pixels still need four columns, so the cell number and its pixels look right. Only
  // comparing the size itself can reject this diff.
  f.genislik = 199;
  EXPECT_FALSE(degisen_kutular(eski, f, kutular));
}

TEST(DegisimIzi, YanYanaDayananKutularBirlesir) {
  DegisimIzi iz;
  iz.boyutla(256, 128);
  // A new size marks the whole image as changed, as the end of this test shows, so the trace has
  // to be cleared before single areas can be seen.
  iz.temizle();
  EXPECT_TRUE(iz.bos());
  // The area is kept as 4 columns in cell 0 and 6 in cell 1. They meet at x = 64 with equal top
  // and height, so they come back as one rectangle.
  iz.alan_ekle(60, 10, 10, 5);    // 0 ve 1. hücreleri aşar: tek dikdörtgen
  iz.alan_ekle(130, 10, 2, 2);    // 2. hücre: 1'inkine dayanmaz
  iz.alan_ekle(250, 100, 6, 28);  // sağ alt hücre
  iz.alan_ekle(300, 0, 5, 5);     // resmin dışında
  auto v = iz.dikdortgenler();
  // Four areas were added. The one at x = 300 lies beyond the width of 256 and leaves nothing
  // behind.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ((std::array{v[0].x, v[0].y, v[0].w, v[0].h}), (std::array<uint32_t, 4>{60, 10, 10, 5}));
  EXPECT_EQ((std::array{v[1].x, v[1].y, v[1].w, v[1].h}), (std::array<uint32_t, 4>{130, 10, 2, 2}));
  EXPECT_EQ((std::array{v[2].x, v[2].y, v[2].w, v[2].h}), (std::array<uint32_t, 4>{250, 100, 6, 28}));
  // Kopya: kaynaktaki kutu hedefe taşınır.
  iz.temizle();
  iz.alan_ekle(10, 10, 4, 4);
  // The box at (10, 10) lies in the copied source, so it also appears at (110, 60), moved by (100,
  // 50). The box at the source stays, which makes two: that place still differs from what was last
  // drawn.
  iz.kopyayla_tasi(Kopya{0, 0, 64, 64, 100, 50});
  v = iz.dikdortgenler();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ((std::array{v[1].x, v[1].y, v[1].w, v[1].h}), (std::array<uint32_t, 4>{110, 60, 4, 4}));
  // Bütün satır şeridi (kaydırılan alan gibi) tek dikdörtgen; tam iz bütün resim.
  iz.temizle();
  iz.alan_ekle(0, 64, 256, 20);
  v = iz.dikdortgenler();
  // The strip crosses all four columns, yet comes back as one rectangle and not four.
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ((std::array{v[0].x, v[0].y, v[0].w, v[0].h}), (std::array<uint32_t, 4>{0, 64, 256, 20}));
  iz.boyutla(300, 128);
  EXPECT_TRUE(iz.tam());
  v = iz.dikdortgenler();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].w, 300u);
}

// Uygulanamayan fark (önceki resim yok ya da başka boy) resmi değiştirmez.
TEST_F(Pencere, UygulanamayanFarkYokSayilir) {
  ac();
  const Resim r = desen(128, 64);
  // No full image has arrived yet, so there is nothing to write the cells onto and the frame stays
  // empty.
  olay(go::YeniKare{fark(r, {1})});
  EXPECT_FALSE(g.son_kare);
  olay(go::YeniKare{r});
  // The stored image is 128 × 64. Cell 0 exists in both sizes, so the sizes have to be compared,
  // not only the cell number.
  olay(go::YeniKare{fark(desen(64, 64), {0})});
  EXPECT_EQ(g.son_kare->pikseller, r.pikseller);
}

TEST_F(Pencere, CizilemeyenKareAtlanir) {
  ac();
  p.w = 0;
  ciz();
  p.w = 1280;
  // The window has a size again, but now the surface refuses it. In both cases nothing must be
  // presented.
  yuzey().boyutlanamaz = true;
  ciz();
  EXPECT_EQ(yuzey().sunum, 0);
}

TEST_F(Pencere, ImlecResmeGoreOlceklenir) {
  ac();
  imlec(100, 100);
  EXPECT_TRUE(girdiler.empty());  // resim çizilmeden gönderilmez
  olay(go::YeniKare{desen(1024, 768)});
  ciz();  // (160, 40, 960, 720)
  // The position inside the image is stretched to 0 to 65535 on each axis. x = 640 lies (640 -
  // 160) / 960 = 0.5 of the way, and 32767.5 is cut to 32767. A point outside the image sends
  // nothing and is not pulled to the edge.
  struct {
    double x, y;
    std::optional<std::pair<uint16_t, uint16_t>> beklenen;
  } durumlar[] = {
      {160, 40, std::pair<uint16_t, uint16_t>{0, 0}},
      {1120, 760, std::pair<uint16_t, uint16_t>{65535, 65535}},  // sağ ve alt kenar dahil
      {640, 400, std::pair<uint16_t, uint16_t>{32767, 32767}},
      {159.9, 400, std::nullopt},
      {640, 20, std::nullopt},
  };
  for (const auto& d : durumlar) {
    girdiler.clear();
    imlec(d.x, d.y);
    if (!d.beklenen) {
      EXPECT_TRUE(girdiler.empty()) << d.x << "," << d.y;
      continue;
    }
    ASSERT_EQ(girdiler.size(), 1u);
    EXPECT_EQ(tur<GirdiOlayi::FareKonum>(girdiler[0]), (GirdiOlayi::FareKonum{d.beklenen->first, d.beklenen->second}));
  }
  // Çubuğun üstünde de resmin içindeyse gönderilir.
  p.h = 600;
  olay(go::YeniKare{desen(2000, 100)});
  ciz();
  girdiler.clear();
  imlec(640, g.resim_alani->y);
  EXPECT_EQ(girdiler.size(), 1u);
}

TEST_F(Pencere, Tekerlek) {
  ac();
  // The first field tells pixels from lines. One line is 120 units and one pixel is 2, so 100
  // pixels give 200. 300 lines would be 36000, more than 16 bits with a sign can hold, so the
  // value stops at 32767, or at -32768 the other way.
  struct {
    po::Tekerlek t;
    GirdiOlayi::Teker beklenen;
  } durumlar[] = {
      {{false, 0, 1}, {0, 120}},   {{false, 0, -1}, {0, -120}}, {{true, 0, 100}, {0, 200}},
      {{false, 0, 300}, {0, 32767}}, {{false, -300, 0}, {-32768, 0}}, {{false, 0.5, 0}, {60, 0}},
  };
  for (const auto& d : durumlar) {
    girdiler.clear();
    pencere(d.t);
    ASSERT_EQ(girdiler.size(), 1u);
    EXPECT_EQ(tur<GirdiOlayi::Teker>(girdiler[0]), d.beklenen);
  }
}

TEST_F(Pencere, PanelUstundeTekerlekKaydirir) {
  ac();
  std::vector<DizinGirdisi> liste;
  for (int i = 0; i < 100; ++i) liste.push_back({fmt::format("d{}", i), false, 1, 1});
  g.dosya_paneli.acik = true;
  olay(go::KlasorListesi{"/", liste, std::nullopt});
  ciz();
  // x = 1000 lies in the panel, which begins at 840. The wheel goes to whatever is under the
  // cursor, so this move decides who gets it.
  imlec(1000, 300);
  girdiler.clear();
  pencere(po::Tekerlek{false, 0, -1});
  EXPECT_EQ(g.dosya_paneli.ilk_satir, 3u);
  // 90 pixels count as three notches of 40, rounded up, so nine more rows: 3 + 9 = 12. One line
  // back up then gives 9.
  pencere(po::Tekerlek{true, 0, -90});
  EXPECT_EQ(g.dosya_paneli.ilk_satir, 12u);
  pencere(po::Tekerlek{false, 0, 1});
  EXPECT_EQ(g.dosya_paneli.ilk_satir, 9u);
  EXPECT_TRUE(girdiler.empty());
}

TEST_F(Pencere, KlavyeTusVeMetinKipi) {
  ac();
  // Aynı düzen: "a" yalnız tarama kodu olarak gider.
  olay(go::BaglantiKuruldu{"pc", "tr-q", 1, false});
  // The viewer was built with the layout "tr-q" and the host reports the same, so the key position
  // alone is enough and the text is ignored.
  tus(FizikselTus::HarfA, true, "a");
  tus(FizikselTus::HarfA, false);
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x1E, false, true}));
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[1]), (GirdiOlayi::Tus{0x1E, false, false}));

  // Farklı düzen: basışta tek karakter, bırakışta hiçbir şey.
  girdiler.clear();
  olay(go::BaglantiKuruldu{"pc", "en-us", 1, false});
  tus(FizikselTus::HarfA, true, "a");
  tus(FizikselTus::HarfA, false);
  // The character was complete at the press, so a scan code for the release would be a key up
  // without a key down.
  ASSERT_EQ(girdiler.size(), 1u);
  EXPECT_EQ(tur<GirdiOlayi::Karakter>(girdiler[0]), GirdiOlayi::Karakter{U'a'});
  girdiler.clear();
  tus(FizikselTus::Tirnak, true, "ş");  // tekrar da basış olarak gider
  tus(FizikselTus::Tirnak, true, "ş");
  tus(FizikselTus::Tirnak, false);
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(tur<GirdiOlayi::Karakter>(girdiler[1]), GirdiOlayi::Karakter{U'ş'});

  // Enter'ın metni denetim karakteridir: iki kipte de tarama kodu.
  girdiler.clear();
  tus(FizikselTus::Giris, true, "\r");
  tus(FizikselTus::Giris, false);
  // This still runs with the layouts differing, so it is the control character that selects the
  // scan code here.
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x1C, false, true}));

  // Ctrl+C: Ctrl ve C tarama kodu olarak.
  girdiler.clear();
  tus(FizikselTus::CtrlSol, true);
  pencere(po::Degistiriciler{tus_maskesi::ctrl});
  // The layouts differ, but with Ctrl held the key must not turn into a character, since the host
  // could not recognise a shortcut from it. The modifier events send nothing themselves, so four
  // events remain: both keys down, both up.
  tus(FizikselTus::HarfC, true, "c");
  tus(FizikselTus::HarfC, false);
  pencere(po::Degistiriciler{0});
  tus(FizikselTus::CtrlSol, false);
  ASSERT_EQ(girdiler.size(), 4u);
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x1D, false, true}));
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[1]), (GirdiOlayi::Tus{0x2E, false, true}));
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[3]), (GirdiOlayi::Tus{0x1D, false, false}));

  // Eşlenmemiş ve bilinmeyen tuşlar ve yapay olaylar gönderilmez.
  girdiler.clear();
  // Pause has no entry in the scan code table, so there is nothing that could be sent.
  tus(FizikselTus::Duraklat, true);
  po::Klavye bilinmeyen;
  bilinmeyen.basili = true;
  pencere(bilinmeyen);
  po::Klavye yapay;
  yapay.tus = FizikselTus::HarfB;
  yapay.basili = true;
  // The key itself has a scan code; only this flag keeps the event from being sent.
  yapay.yapay = true;
  pencere(yapay);
  EXPECT_TRUE(girdiler.empty());
  // Genişletilmiş tuş bayrağı.
  tus(FizikselTus::Sil, true);
  ASSERT_EQ(girdiler.size(), 1u);
  // Delete and the decimal key of the number pad share the code 0x53. The extended flag is what
  // tells them apart.
  EXPECT_EQ(tur<GirdiOlayi::Tus>(girdiler[0]), (GirdiOlayi::Tus{0x53, true, true}));
}

TEST_F(Pencere, TiklamaYonlendirme) {
  ac();
  olay(go::YeniKare{desen(1920, 1080)});
  ciz();
  // Çubukta sağ tık gönderilmez, altında gönderilir.
  tikla(640, 20, po::FareDugmesi::Sag);
  EXPECT_TRUE(girdiler.empty());
  tikla(640, 400, po::FareDugmesi::Sag);
  ASSERT_EQ(girdiler.size(), 2u);
  // The host numbers the buttons 0 for left, 1 for right and 2 for middle. The back button has no
  // number and sends nothing.
  EXPECT_EQ(tur<GirdiOlayi::FareTus>(girdiler[0]), (GirdiOlayi::FareTus{1, true}));
  EXPECT_EQ(tur<GirdiOlayi::FareTus>(girdiler[1]), (GirdiOlayi::FareTus{1, false}));
  tikla(640, 400, po::FareDugmesi::Orta);
  EXPECT_EQ(tur<GirdiOlayi::FareTus>(girdiler[0]), (GirdiOlayi::FareTus{2, true}));
  tikla(640, 400, po::FareDugmesi::Geri);
  EXPECT_TRUE(girdiler.empty());
  // Resimde basılıp çubukta bırakılan düğme hostta basılı kalmaz; çubukta basılanın bırakışı gitmez.
  imlec(640, 400);
  girdiler.clear();
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  imlec(640, 20);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, false});
  // Press and release, with no position between them, because y = 20 is outside the image. The
  // release goes out since its press did; otherwise the button would stay down on the host.
  ASSERT_EQ(girdiler.size(), 2u);
  EXPECT_EQ(tur<GirdiOlayi::FareTus>(girdiler[1]), (GirdiOlayi::FareTus{0, false}));
  girdiler.clear();
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  imlec(640, 400);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, false});
  EXPECT_EQ(girdiler.size(), 1u);  // yalnız imleç konumu

  // Onay kartı görünürken resme tıklama gönderilmez; "İptal" döngüyü bitirir.
  olay(go::OnayBekleniyor{30});
  ciz();
  // The point is on the image, away from the card's button, so it is the card being shown that
  // holds the click back.
  tikla(640, 700);
  EXPECT_TRUE(girdiler.empty());
  EXPECT_FALSE(dongu.cikis);
  const Dugme* iptal = dugme(DugmeTuru::Iptal);
  ASSERT_TRUE(iptal);
  tikla(iptal->x + 2, iptal->y + 2);
  EXPECT_TRUE(dongu.cikis);
}

TEST_F(Pencere, CubukDugmeleri) {
  ac();
  baglan();
  olay(go::Ekranlar{2, 0});
  olay(go::SasIzni{true});
  olay(go::DosyaErisimi{true});
  ciz();
  const auto bas = [&](DugmeTuru tur, uint8_t sira = 0) {
    for (const auto& d : g.arac_cubugu.dugmeler)
      if (d.tur == tur && d.sira == sira) return tikla(d.x + d.w / 2, d.y + d.h / 2), ciz();
    FAIL() << "düğme yok";
  };
  bas(DugmeTuru::Yetki);
  EXPECT_EQ(komutlar.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ok::YetkiIste>(komutlar[0]));
  EXPECT_EQ(g.arac_cubugu.durum, platform::metinler().karsida_yetki_bekleniyor);
  bas(DugmeTuru::Yetki);  // zaten istendi
  EXPECT_EQ(komutlar.size(), 1u);
  bas(DugmeTuru::Ekran, 0);  // seçili olan: komut yok
  bas(DugmeTuru::Ekran, 1);
  bas(DugmeTuru::CtrlAltDel);
  bas(DugmeTuru::Dosyalar);
  EXPECT_TRUE(g.dosya_paneli.acik);
  EXPECT_TRUE(g.arac_cubugu.dosyalar_acik);
  bas(DugmeTuru::Dosyalar);
  EXPECT_FALSE(g.dosya_paneli.acik);
  EXPECT_FALSE(g.arac_cubugu.dosyalar_acik);
  // Permission, screen, Ctrl+Alt+Del and folder list. The second click on each of the permission
  // and files buttons, and the click on the selected screen, added nothing.
  ASSERT_EQ(komutlar.size(), 4u);
  EXPECT_EQ(std::get<ok::EkranSec>(komutlar[1]).sira, 1);
  EXPECT_EQ(g.arac_cubugu.secili_ekran, 1);
  EXPECT_TRUE(std::holds_alternative<ok::SasIste>(komutlar[2]));
  EXPECT_EQ(std::get<ok::KlasorIste>(komutlar[3]).yol, "");
  EXPECT_FALSE(dongu.cikis);
  bas(DugmeTuru::Bitir);
  EXPECT_TRUE(dongu.cikis);
  EXPECT_TRUE(girdiler.empty());
}

TEST_F(Pencere, PanelTiklamalariKomutOlur) {
  ac();
  olay(go::DosyaErisimi{true});
  ciz();
  tikla(dugme(DugmeTuru::Dosyalar)->x + 5, 20);
  olay(go::KlasorListesi{"C:\\Users", {{"ali", true, 0, 0}, {"not.txt", false, 10, 0}}, std::nullopt});
  ciz();
  // Opening the panel already asked for a folder. Clearing the list makes the counts below start
  // with the double click.
  komutlar.clear();
  DosyaPaneli& dp = g.dosya_paneli;
  // Çift tıklama klasörü açar.
  imlec(1000, dp.liste_ustu + 14);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  saat.ilerlet(200ms);
  // The panel acts on the press, so two presses without a release are enough for a double click.
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  ASSERT_EQ(komutlar.size(), 1u);
  EXPECT_EQ(std::get<ok::KlasorIste>(komutlar[0]).yol, "C:\\Users\\ali");
  // Ctrl ile iki satır seçip indir.
  p.secilecek = {"/tmp/a.txt", "/tmp/b.txt"};
  // The double click left the panel waiting for a folder. A new list ends the wait and clears the
  // selection.
  klasor_listesi_uygula(dp, "C:\\Users", {{"ali", true, 0, 0}, {"not.txt", false, 10, 0}}, std::nullopt);
  ciz();
  // More time than a double click allows, so the next click on the same row is not taken as its
  // second half.
  saat.ilerlet(1s);
  pencere(po::Degistiriciler{tus_maskesi::ctrl});
  imlec(1000, dp.liste_ustu + 14);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  imlec(1000, dp.liste_ustu + 42);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sag, true});  // sağ tık panelde düşer
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  pencere(po::Degistiriciler{0});
  EXPECT_EQ(dp.secim.size(), 2u);
  for (const auto& d : dp.panel_dugmeleri) {
    if (d.kimlik == "indir" || d.kimlik == "yukle") {
      imlec(d.x + 4, d.y + 4);
      pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
      ciz();
    }
  }
  // The folder request from before, then the download and the upload, in the order of their
  // buttons.
  ASSERT_EQ(komutlar.size(), 3u);
  EXPECT_EQ(std::get<ok::IndirIste>(komutlar[1]).yollar,
            (std::vector<std::string>{"C:\\Users\\ali", "C:\\Users\\not.txt"}));
  EXPECT_EQ(std::get<ok::Yukle>(komutlar[2]), (ok::Yukle{{"/tmp/a.txt", "/tmp/b.txt"}, "C:\\Users"}));
  EXPECT_EQ(p.secim_basligi, "Karşıya yüklenecek dosyalar");
  EXPECT_EQ(dp.durum, "2 dosya yükleniyor…");
  EXPECT_TRUE(girdiler.empty());
  // Seçme penceresi açılamıyorsa (seçici program yok) panel bunu söyler; komut gitmez.
  p.secici_hatasi = Hata("dosya seçme programı (zenity) çalıştırılamadı", "No such file or directory");
  for (const auto& d : dp.panel_dugmeleri) {
    if (d.kimlik == "yukle") {
      imlec(d.x + 4, d.y + 4);
      pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
      ciz();
    }
  }
  EXPECT_EQ(komutlar.size(), 3u);
  // The status joins the two parts of the error with a colon, so the user sees both what was tried
  // and the reason.
  EXPECT_EQ(dp.durum, "Dosya seçilemedi: dosya seçme programı (zenity) çalıştırılamadı: No such file or directory");
  p.secici_hatasi.reset();
  // Kapatma işareti paneli ve çubuktaki bayrağı kapatır.
  imlec(1280 - 20, 40 + 20);
  pencere(po::FareTiklamasi{po::FareDugmesi::Sol, true});
  EXPECT_FALSE(dp.acik);
  // The bar keeps its own flag for the open panel. It has to follow when the panel is closed from
  // inside, or the button would still look pressed.
  EXPECT_FALSE(g.arac_cubugu.dosyalar_acik);
}

TEST_F(Pencere, DosyalarOrtamDegiskeniyleAcilir) {
  OrtamDegiskeni d("KESTROVA_DOSYALAR", "/home/ali");
  ac();
  olay(go::DosyaErisimi{true});
  EXPECT_TRUE(g.dosya_paneli.acik);
  // The panel opens and asks for the folder by itself, so it waits for the list as after a click.
  EXPECT_TRUE(g.dosya_paneli.yukleniyor);
  EXPECT_TRUE(g.arac_cubugu.dosyalar_acik);
  ASSERT_EQ(komutlar.size(), 1u);
  EXPECT_EQ(std::get<ok::KlasorIste>(komutlar[0]).yol, "/home/ali");
}

TEST_F(Pencere, GecersizMetinliDosyalarDegiskeniYokSayilir) {
  // The byte 0xFF cannot occur in UTF-8, so the value is not valid text. It is treated as if the
  // variable were not set.
  OrtamDegiskeni d("KESTROVA_DOSYALAR", "/home/\xFF");
  ac();
  olay(go::DosyaErisimi{true});
  EXPECT_FALSE(g.dosya_paneli.acik);
  EXPECT_TRUE(komutlar.empty());
}

TEST_F(Pencere, TikKaydedileniGosterirVeGerekirseCizer) {
  ac();
  int once = p.cizim_istegi;
  olay(go::Tik{});
  EXPECT_EQ(p.cizim_istegi, once);
  aktarim->son_alinan.yaz("/home/ali/İndirilenler/rapor.pdf");
  olay(go::Tik{});
  EXPECT_EQ(g.dosya_paneli.durum, "Kaydedildi: /home/ali/İndirilenler/rapor.pdf");
  // The tick takes the name out of the shared state, so one received file is reported once and
  // later ticks cannot overwrite a newer status with it.
  EXPECT_FALSE(aktarim->son_alinan.oku());
  EXPECT_EQ(p.cizim_istegi, once + 1);
  aktarim->alinacak_bayt = 10;
  // A running transfer asks for a drawing at each tick even without a new name, since the card
  // shows progress.
  olay(go::Tik{});
  EXPECT_EQ(p.cizim_istegi, once + 2);
  aktarim->alinacak_bayt = 0;
  aktarim->ozet.yaz(AktarimOzetDurumu{0, 100, 3, 1});
  olay(go::Tik{});
  EXPECT_EQ(p.cizim_istegi, once + 3);
}

TEST_F(Pencere, TikPanelinDurumSatiriniGunceller) {
  // İndirilemeyen bir öğe ya da biten bir yükleme panelde "İndiriliyor…" / "… yükleniyor…"
  // satırının yerini alır.
  ac();
  g.dosya_paneli.durum = "İndiriliyor…";
  const int once = p.cizim_istegi;
  aktarim->panel_durumu.yaz("İndirilemedi: No such file or directory (os error 2)");
  olay(go::Tik{});
  EXPECT_EQ(g.dosya_paneli.durum, "İndirilemedi: No such file or directory (os error 2)");
  // The text was taken out as it was shown, so the same message does not return at the next tick.
  EXPECT_FALSE(aktarim->panel_durumu.oku());
  EXPECT_EQ(p.cizim_istegi, once + 1);
  g.dosya_paneli.durum = "1 dosya yükleniyor…";
  aktarim->panel_durumu.yaz("1 dosya yüklendi");
  olay(go::Tik{});
  EXPECT_EQ(g.dosya_paneli.durum, "1 dosya yüklendi");
}

TEST_F(Pencere, BitenAktarimDortSaniyeSonraKaybolur) {
  ac();
  const uint64_t on_mb = 10u << 20;
  aktarim->alinacak_bayt = on_mb;
  aktarim->alinan_bayt = on_mb / 2;
  aktarim->alinan_ad.yaz("rapor.pdf");
  // This call is more than a reading: it also measures the speed and ends finished transfers. The
  // first call has nothing to compare with, so the speed is 0.
  auto b = bildirim_modeli(g);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->aktarim.aliniyor);
  EXPECT_EQ(b->aktarim.ad, "rapor.pdf");
  EXPECT_EQ(b->aktarim.biten, on_mb / 2);
  EXPECT_EQ(b->aktarim.hiz, 0);
  saat.ilerlet(1s);
  aktarim->alinan_bayt = on_mb;
  b = bildirim_modeli(g);
  ASSERT_TRUE(b);
  // Half of 10 MB arrived within the 1 s since the last call, so the speed is 5 MB per second,
  // given in bytes.
  EXPECT_DOUBLE_EQ(b->aktarim.hiz, on_mb / 2.0);
  // The transfer was seen as finished at 1 s. The calls at 2, 3 and 4 s still show it, and the one
  // at 5 s does not.
  for (int i = 1; i <= 3; ++i) {
    saat.ilerlet(1s);
    ASSERT_TRUE(bildirim_modeli(g)) << i;
  }
  saat.ilerlet(1s);  // bitişten 4 s sonra
  EXPECT_FALSE(bildirim_modeli(g));
  // The shared counters go back to zero as the card disappears, so the next transfer does not
  // start with the old totals.
  EXPECT_EQ(aktarim->alinacak_bayt.load(), 0u);
  EXPECT_EQ(aktarim->alinan_bayt.load(), 0u);
  EXPECT_EQ(g.hiz, 0);
}

TEST_F(Pencere, KapatilanBildirimYeniToplamaDekGizli) {
  ac();
  olay(go::YeniKare{desen(64, 64)});
  aktarim->gonderilecek_bayt = 1000;
  aktarim->gonderilen_bayt = 10;
  aktarim->gonderilen_ad.yaz("video.mp4");
  ciz();
  ASSERT_TRUE(g.bildirim_alani);
  const Dugme* kapat = dugme(DugmeTuru::BildirimKapat);
  ASSERT_TRUE(kapat);
  auto b = bildirim_modeli(g);
  EXPECT_FALSE(b->aktarim.aliniyor);
  EXPECT_EQ(b->aktarim.ad, "video.mp4");
  tikla(kapat->x + 5, kapat->y + 5);
  EXPECT_TRUE(girdiler.empty());  // kartın üstündeki tık hosta gitmez
  // Closing stores the total of that moment. The card stays hidden while the total is still 1000
  // and returns once it is 2000, when something new has been added.
  EXPECT_EQ(g.kapatilan_toplam, 1000u);
  ciz();
  EXPECT_FALSE(g.bildirim_alani);
  aktarim->gonderilecek_bayt = 2000;
  ciz();
  EXPECT_TRUE(g.bildirim_alani);
}

TEST_F(Pencere, PanoTeklifiKartiVeOnay) {
  ac();
  aktarim->ozet.yaz(AktarimOzetDurumu{0, 300u << 20, 12, 0});
  aktarim->alinacak_bayt = 5;  // teklif aktarımın önüne geçer
  ciz();
  ASSERT_TRUE(g.bildirim_alani);
  EXPECT_DOUBLE_EQ(g.bildirim_alani->h, 92);
  const Dugme* aktar = dugme(DugmeTuru::PanoAktar);
  ASSERT_TRUE(aktar);
  tikla(aktar->x + 3, aktar->y + 3);
  ASSERT_EQ(komutlar.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ok::PanoAktarimiOnayla>(komutlar[0]));
  // There was no drawing after the approval, so the close button still belongs to the card shown
  // before.
  const Dugme* kapat = dugme(DugmeTuru::BildirimKapat);
  tikla(kapat->x + 3, kapat->y + 3);
  // Closing is written back to the shared state as stage 2, so the offer does not come up again at
  // the next drawing.
  EXPECT_EQ(aktarim->ozet.oku().asama, 2);
}

TEST_F(Pencere, DokumBelirtilenKaredeBirKez) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "dokum.ppm";
  // The text is not a number, so the default applies: the third drawn frame is saved. That is why
  // two frames leave no file.
  OrtamDegiskeni k("KESTROVA_EKRAN_KAYDET_KARE", "sayı değil");
  OrtamDegiskeni y("KESTROVA_EKRAN_KAYDET", yol.string());
  ac();
  for (int i = 0; i < 2; ++i) {
    olay(go::YeniKare{desen(320, 200)});
    ciz();
  }
  EXPECT_FALSE(std::filesystem::exists(yol));
  olay(go::YeniKare{desen(320, 200)});
  ciz();
  ASSERT_TRUE(std::filesystem::exists(yol));
  std::ifstream f(yol, std::ios::binary);
  std::string baslik;
  std::getline(f, baslik);
  EXPECT_EQ(baslik, "P6 1280 760 255");
  // The header is 15 characters and a line end, followed by three bytes for each pixel: 16 +
  // 2918400.
  EXPECT_EQ(std::filesystem::file_size(yol), baslik.size() + 1 + 1280u * 760 * 3);
  const auto r = test::ppm_oku(yol);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pikseller, yuzey().p);  // sunulan yüzeyin aynısı
  // The file is removed to see whether a fourth frame writes it again. It must not, since the dump
  // is made once.
  std::filesystem::remove(yol);
  olay(go::YeniKare{desen(320, 200)});
  ciz();
  EXPECT_FALSE(std::filesystem::exists(yol));
}

TEST_F(Pencere, DokumYoluYoksaSonradanDaDenenmez) {
  test::GeciciDizin d;
  OrtamDegiskeni k("KESTROVA_EKRAN_KAYDET_KARE", "1");
  ac();
  olay(go::YeniKare{desen(32, 20)});
  ciz();
  // Reaching the chosen frame uses up the dump even when there is no path, so setting the path
  // afterwards changes nothing.
  EXPECT_TRUE(g.dokum_yapildi);
  OrtamDegiskeni y("KESTROVA_EKRAN_KAYDET", (d.yol() / "x.ppm").string());
  olay(go::YeniKare{desen(32, 20)});
  ciz();
  EXPECT_FALSE(std::filesystem::exists(d.yol() / "x.ppm"));
}

// Bakılabilsin diye: resim, bağlı çubuk, aktarım kartı ve açık dosya paneliyle bir pencere.
TEST_F(Pencere, OrnekEkranPngOlarakKaydedilir) {
  ac();
  olay(go::BaglantiKuruldu{"Muhasebe-PC", "tr-q", 482913775, false});
  olay(go::BaglantiYolu{"Doğrudan"});
  olay(go::Gecikme{38});
  olay(go::Ekranlar{2, 0});
  olay(go::SasIzni{true});
  olay(go::DosyaErisimi{true});
  olay(go::YeniKare{desen(1920, 1080)});
  olay(go::KlasorListesi{"C:\\Kullanıcılar\\Şükrü",
                         {{"Belgeler", true, 0, 1704069000},
                          {"Masaüstü", true, 0, 1709164800},
                          {"çizelge-ğüşiöç.xlsx", false, 153600, 1704058200},
                          {"İzmir toplantısı notları — çok uzun bir dosya adı örneği.docx", false, 1572864,
                           1704069000}},
                         std::nullopt});
  g.dosya_paneli.acik = true;
  g.arac_cubugu.dosyalar_acik = true;
  g.dosya_paneli.secim = {2};
  aktarim->alinacak_bayt = 50u << 20;
  aktarim->alinan_bayt = 20u << 20;
  aktarim->alinan_ad.yaz("yedek-arşiv-2024.zip");
  // The first drawing starts the speed measurement. A second later 3 MB more have arrived, so the
  // saved picture shows a speed and not 0.
  ciz();
  saat.ilerlet(1s);
  aktarim->alinan_bayt = 23u << 20;
  ciz();
  ASSERT_TRUE(test::png_kaydet(test::test_cikti_yolu("goruntuleyici_ornek.png"), yuzey().p.data(), yuzey().w, yuzey().h));
  // The two pixels are only a rough check that the bar was drawn: its background near the top and
  // its line at the bottom.
  EXPECT_EQ(yuzey().at(640, 2), renk::zemin);
  EXPECT_EQ(yuzey().at(640, 39), renk::kenar);

  olay(go::OnayBekleniyor{30});
  // Five of the thirty seconds pass, so the card is drawn with its countdown already moving.
  saat.ilerlet(5s);
  ciz();
  ASSERT_TRUE(test::png_kaydet(test::test_cikti_yolu("goruntuleyici_onay.png"), yuzey().p.data(), yuzey().w, yuzey().h));
}

// --- Olay kuyruğu ---

TEST(OlayKuyrugu, KapandiktanSonraOlayiGeriVerir) {
  int uyandirma = 0;
  auto k = std::make_shared<OlayKuyrugu>([&] {
    ++uyandirma;
    return true;
  });
  OlayVekili v(k);
  // An empty result means that the event was accepted. The event itself comes back only when it
  // could not be delivered.
  EXPECT_FALSE(olay_gonder(v, go::Tik{}));
  EXPECT_FALSE(olay_gonder(v, go::Gecikme{5}));
  EXPECT_EQ(uyandirma, 1);  // boşaltılana dek tek uyandırma
  EXPECT_EQ(k->bosalt().size(), 2u);
  // Emptying the queue allows the next wake-up. Without that, an event arriving after it would lie
  // unnoticed until something else woke the loop.
  EXPECT_FALSE(olay_gonder(v, go::Tik{}));
  EXPECT_EQ(uyandirma, 2);
  k->kapat();
  // The closed queue hands the event back unharmed, so the sender can still read the reason and
  // report it in another way.
  auto geri = olay_gonder(v, go::BaglantiBitti{"x"});
  ASSERT_TRUE(geri);
  EXPECT_EQ(std::get<go::BaglantiBitti>(*geri).neden, "x");
  EXPECT_TRUE(k->bosalt().empty());
  // A sender that was never tied to a queue behaves like one whose queue is closed.
  EXPECT_TRUE(olay_gonder(OlayVekili{}, go::Tik{}));
}

// Döngünün kendi kabına boşaltma: olaylar sırayla kabın sonuna gelir (kap doluysa da), kuyruk
// boşalır, sonraki olay döngüyü yeniden uyandırır; temizlenen kap yeniden verilebilir.
TEST(OlayKuyrugu, KabaBosaltmaSirayiVeUyandirmayiKorur) {
  int uyandirma = 0;
  OlayKuyrugu k([&] {
    ++uyandirma;
    return true;
  });
  std::deque<GoruntuleyiciOlayi> kap;
  for (int tur = 0; tur < 3; ++tur) {
    EXPECT_FALSE(k.gonder(go::Gecikme{tur}));
    EXPECT_FALSE(k.gonder(go::Tik{}));
    if (tur == 2) kap.push_back(go::Gecikme{-1});  // dolu kap: olaylar sonuna eklenir
    k.bosalt(kap);
    EXPECT_EQ(uyandirma, tur + 1);
    ASSERT_EQ(kap.size(), tur == 2 ? 3u : 2u);
    // In the last round the container already holds one event, so the new ones begin at index 1.
    const std::size_t bas = tur == 2 ? 1 : 0;
    if (tur == 2) {
      EXPECT_EQ(std::get<go::Gecikme>(kap[0]).ms, -1);
    }
    EXPECT_EQ(std::get<go::Gecikme>(kap[bas]).ms, tur);
    EXPECT_TRUE(std::holds_alternative<go::Tik>(kap[bas + 1]));
    EXPECT_TRUE(k.bosalt().empty());
    kap.clear();
  }
}

TEST(OlayKuyrugu, BekleyenKareYenisiyleDegisir) {
  OlayKuyrugu k;
  EXPECT_FALSE(k.gonder(go::YeniKare{desen(2, 2)}));
  EXPECT_FALSE(k.gonder(go::Tik{}));
  EXPECT_FALSE(k.gonder(go::YeniKare{desen(4, 4)}));
  EXPECT_FALSE(k.gonder(go::YeniKare{desen(8, 8)}));
  auto olaylar = k.bosalt();
  // Four events went in. The later frames took over the place of the first one, ahead of the tick,
  // and left two events.
  ASSERT_EQ(olaylar.size(), 2u);
  const auto& kare = std::get<go::YeniKare>(olaylar[0]);
  EXPECT_EQ(kare.kare.genislik, 8u);
  // Two frames were replaced before the window saw them. The number travels with the event so that
  // they are not lost from the count.
  EXPECT_EQ(kare.yerine_gecen, 2u);

  // Pencere her kareyi sayar.
  SahteDongu dongu;
  Goruntuleyici g = goruntuleyici_kur("x", "tr-q", {}, {}, nullptr);
  kullanici_olayi_isle(g, dongu, std::move(olaylar[0]));
  // One frame handled plus the two it replaced.
  EXPECT_EQ(g.kare_sayisi, 3u);
}

// Kuyrukta bekleyen resimle birleşme: fark bütün resmin üstüne yazılır, iki fark birleşir, bütün
// resim hepsinin yerini alır.
TEST(OlayKuyrugu, FarklarBekleyenResimleBirlesir) {
  Resim r = desen(128, 64);
  Resim a = r;
  for (uint32_t y = 0; y < 64; ++y) a.pikseller[y * 128 + 70] = 1;  // hücre 1
  Resim b = a;
  for (uint32_t y = 0; y < 64; ++y) b.pikseller[y * 128 + 3] = 2;  // hücre 0
  b.pikseller[5 * 128 + 100] = 3;                                  // hücre 1
  OlayKuyrugu k;
  // The 128 × 64 image has two cells, side by side. The first diff changes cell 1, and the second
  // carries cell 0 and a newer cell 1, so the merged diff must keep the later pixels.
  EXPECT_FALSE(k.gonder(go::YeniKare{fark(a, {1})}));
  EXPECT_FALSE(k.gonder(go::YeniKare{fark(b, {0, 1})}));
  auto olaylar = k.bosalt();
  ASSERT_EQ(olaylar.size(), 1u);
  Resim birlesik = std::get<go::YeniKare>(olaylar[0]).kare;
  EXPECT_EQ(birlesik.hucreler, (std::vector<uint32_t>{0, 1}));
  // The merged diff is applied to the image from before both. Reaching b proves that one step has
  // the same effect as the two.
  std::optional<Resim> ayna = r;
  ASSERT_TRUE(resme_uygula(ayna, std::move(birlesik)));
  EXPECT_EQ(ayna->pikseller, b.pikseller);

  EXPECT_FALSE(k.gonder(go::YeniKare{r}));
  EXPECT_FALSE(k.gonder(go::YeniKare{fark(a, {1})}));
  olaylar = k.bosalt();
  ASSERT_EQ(olaylar.size(), 1u);
  // No cells means a full image: the diff was written into it and did not stay separate.
  EXPECT_TRUE(std::get<go::YeniKare>(olaylar[0]).kare.hucreler.empty());
  EXPECT_EQ(std::get<go::YeniKare>(olaylar[0]).kare.pikseller, a.pikseller);
  EXPECT_FALSE(k.gonder(go::YeniKare{fark(a, {1})}));
  EXPECT_FALSE(k.gonder(go::YeniKare{r}));
  // The full image comes last here, so nothing of the waiting diff may remain.
  EXPECT_EQ(std::get<go::YeniKare>(k.bosalt()[0]).kare.pikseller, r.pikseller);
}

// Kopyalı fark (kaydırma): bütün resmin üstüne uygulanarak birleşir; bekleyen bir farkla birleşmez
// (kopyanın kaynağı o farkın sonucundadır), ayrı olay olarak sırayla uygulanınca sonuç doğrudur.
// Ardından gelen kopyasız fark kopyalı olanla birleşir.
TEST(OlayKuyrugu, KopyaliFarkBekleyenFarklaBirlesmez) {
  const Resim r = desen(128, 128);
  Resim a = r;
  for (uint32_t y = 0; y < 64; ++y) a.pikseller[y * 128 + 70] = 1;  // hücre 1
  // Rows 10 to 127 move up to 0 to 117. Rows 118 to 127 are then new, and they lie in cells 2 and
  // 3.
  const Kopya kaydirma{0, 10, 128, 118, 0, 0};
  Resim b = a;
  ASSERT_TRUE(kopyalari_uygula(b.pikseller, 128, 128, std::span(&kaydirma, 1)));
  for (uint32_t y = 118; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) b.pikseller[y * 128 + x] = 0x00102030 + x;  // hücre 2, 3
  Resim kb = fark(b, {2, 3});
  kb.kopyalar = {kaydirma};
  Resim c = b;
  c.pikseller[3 * 128 + 3] = 7;  // hücre 0

  OlayKuyrugu k;
  EXPECT_FALSE(k.gonder(go::YeniKare{a}));
  // A full image is waiting, so the copy can be carried out on its pixels at once and one full
  // image remains.
  EXPECT_FALSE(k.gonder(go::YeniKare{kb}));
  auto olaylar = k.bosalt();
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_FALSE(std::get<go::YeniKare>(olaylar[0]).kare.fark());
  EXPECT_EQ(std::get<go::YeniKare>(olaylar[0]).kare.pikseller, b.pikseller);

  EXPECT_FALSE(k.gonder(go::YeniKare{fark(a, {1})}));
  EXPECT_FALSE(k.gonder(go::YeniKare{kb}));
  EXPECT_FALSE(k.gonder(go::YeniKare{fark(c, {0})}));
  olaylar = k.bosalt();
  // The first diff stays alone. Merged into one diff, its cell would be written only after the
  // copy had read the old pixels. The last diff has no copies, so it can join the second.
  ASSERT_EQ(olaylar.size(), 2u);
  EXPECT_EQ(std::get<go::YeniKare>(olaylar[1]).kare.kopyalar, (std::vector<Kopya>{kaydirma}));
  EXPECT_EQ(std::get<go::YeniKare>(olaylar[1]).yerine_gecen, 1u);
  std::optional<Resim> ayna = r;
  // Applied in queue order, because each event expects the result of the one before it.
  for (auto& o : olaylar) ASSERT_TRUE(resme_uygula(ayna, std::move(std::get<go::YeniKare>(o).kare)));
  EXPECT_EQ(ayna->pikseller, c.pikseller);
}

TEST(OlayKuyrugu, IsParcaciklarindanGonderim) {
  auto k = std::make_shared<OlayKuyrugu>([] { return true; });
  std::vector<std::thread> is;
  for (int t = 0; t < 4; ++t)
    is.emplace_back([v = OlayVekili(k)] {
      for (int i = 0; i < 1000; ++i) (void)olay_gonder(v, go::Gecikme{i});
    });
  // Emptying begins while the threads are still sending, so both sides use the queue at once. The
  // loop ends only after all 4 × 1000 events have come, so a lost event would leave it running;
  // delay events are not merged as frames are.
  std::size_t alinan = 0;
  while (alinan < 4000) alinan += k->bosalt().size();
  for (auto& t : is) t.join();
  EXPECT_EQ(alinan, 4000u);
}

// --- Tarama kodları ---

TEST(TaramaKodu, Tablo) {
  using T = FizikselTus;
  // The second value is the extended flag. It separates keys with the same code, such as the two
  // Enter keys (0x1C) or the left and right Ctrl (0x1D). Keys without a value must not be sent at
  // all.
  struct {
    T tus;
    std::optional<TaramaKodu> kod;
  } durumlar[] = {
      {T::Esc, TaramaKodu{0x01, false}},       {T::Rakam0, TaramaKodu{0x0B, false}},
      {T::Sekme, TaramaKodu{0x0F, false}},     {T::HarfQ, TaramaKodu{0x10, false}},
      {T::Giris, TaramaKodu{0x1C, false}},     {T::CtrlSol, TaramaKodu{0x1D, false}},
      {T::HarfA, TaramaKodu{0x1E, false}},     {T::TersTirnak, TaramaKodu{0x29, false}},
      {T::ShiftSag, TaramaKodu{0x36, false}},  {T::SayiCarpi, TaramaKodu{0x37, false}},
      {T::F10, TaramaKodu{0x44, false}},       {T::KaydirmaKilidi, TaramaKodu{0x46, false}},
      {T::Sayi0, TaramaKodu{0x52, false}},     {T::SayiNokta, TaramaKodu{0x53, false}},
      {T::UluslararasiTersBolu, TaramaKodu{0x56, false}}, {T::F12, TaramaKodu{0x58, false}},
      {T::SayiGiris, TaramaKodu{0x1C, true}},  {T::CtrlSag, TaramaKodu{0x1D, true}},
      {T::AltSag, TaramaKodu{0x38, true}},     {T::SayiKilidi, TaramaKodu{0x45, true}},
      {T::Sil, TaramaKodu{0x53, true}},        {T::MetaSol, TaramaKodu{0x5B, true}},
      {T::EskiMeta, TaramaKodu{0x5B, true}},   {T::BaglamMenusu, TaramaKodu{0x5D, true}},
      {T::Duraklat, std::nullopt},             {T::F13, std::nullopt},
      {T::UluslararasiRo, std::nullopt},       {T::SayiEsittir, std::nullopt},
  };
  for (const auto& d : durumlar) EXPECT_EQ(tus_tarama_kodu(d.tus), d.kod) << static_cast<int>(d.tus);
  int eslenen = 0;
  // The loop walks through the numeric values of the keys, so Dil2 has to remain the last one; a
  // key added after it would not be counted.
  for (uint16_t i = 0; i <= static_cast<uint16_t>(T::Dil2); ++i)
    if (tus_tarama_kodu(static_cast<T>(i))) ++eslenen;
  // The total also covers the keys that the table above does not name: one mapped or dropped by
  // mistake changes it.
  EXPECT_EQ(eslenen, 105);
}

}  // namespace
}  // namespace kestrova

// Ekran yakalayıcısının kuralları, betiklenmiş bir sahte arka uçla (ekran gerekmez).
#include <gtest/gtest.h>

#include <deque>

#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Boyut = std::pair<std::uint32_t, std::uint32_t>;

// Fake backend that answers from the script in Durum and records what it was asked. It owns only a
// shared_ptr, so the capturer can take the backend while the test keeps changing the same state.
struct SahteArka final : YakalamaArkasi {
  // Ortak durum: test arka uç yakalayıcıya verildikten sonra da buradan yönetir.
  struct Durum {
    std::vector<HamEkran> ekranlar;
    // The optional errors stay in force for each later call until the test resets them; the queues
    // below lose one entry per call.
    std::optional<ArkaHatasi> bulma_hatasi;
    std::optional<ArkaHatasi> acma_hatasi;
    bool bassiz = false;
    std::optional<Boyut> kucuk_sonucu;
    std::optional<Boyut> cozunurluk_sonucu;
    std::vector<Boyut> cozunurluk_istekleri;
    // Entries are taken from the front, one per bekle call, and an entry may also be an
    // ArkaHatasi, which makes the wait itself fail.
    std::deque<ArkaSonucu<BeklemeSonucu>> beklemeler;  // boşsa ZamanAsimi
    std::vector<std::chrono::milliseconds> bekleme_sureleri;
    std::vector<EkranBilgisi> acilanlar;
    int kapatma = 0;
    std::optional<ArkaHatasi> yakalama_hatasi;
    // Aynanın pikselleri (ilk yakalamada 7 ile dolar) ve sıradaki yakalamaların değişen alanları
    // (boşsa yakalama tam sayılır).
    std::vector<std::uint8_t> ayna;
    std::deque<std::vector<KareAlani>> degisenler;
  };
  std::shared_ptr<Durum> s;
  explicit SahteArka(std::shared_ptr<Durum> d) : s(std::move(d)) {}

  ArkaSonucu<std::vector<HamEkran>> ekranlari_bul() override {
    if (s->bulma_hatasi) return *s->bulma_hatasi;
    return s->ekranlar;
  }
  bool bassiz_mi() override { return s->bassiz; }
  // The exchange hands the result out once, so a later reopening sees nullopt and reports no
  // second enlargement.
  std::optional<Boyut> kucuk_ekrani_buyut() override { return std::exchange(s->kucuk_sonucu, std::nullopt); }
  std::optional<Boyut> cozunurlugu_degistir(std::uint32_t w, std::uint32_t h) override {
    // The request is recorded before the result is known, so the tests can count attempts even if
    // cozunurluk_sonucu is empty.
    s->cozunurluk_istekleri.emplace_back(w, h);
    return s->cozunurluk_sonucu;
  }
  ArkaSonucu<void> ac(const EkranBilgisi& e) override {
    // A failed open returns before the push, so the size of acilanlar counts successful opens
    // only.
    if (s->acma_hatasi) return *s->acma_hatasi;
    s->acilanlar.push_back(e);
    return {};
  }
  void kapat() override { ++s->kapatma; }
  ArkaSonucu<BeklemeSonucu> bekle(std::chrono::milliseconds sure) override {
    s->bekleme_sureleri.push_back(sure);
    if (s->beklemeler.empty()) return BeklemeSonucu::ZamanAsimi;
    auto b = std::move(s->beklemeler.front());
    s->beklemeler.pop_front();
    return b;
  }
  ArkaSonucu<AynaGoruntusu> yakala() override {
    if (s->yakalama_hatasi) return *s->yakalama_hatasi;
    // The capture takes its size from the last opened screen, so ac must have succeeded at least
    // once; back() on an empty vector is undefined.
    const auto& e = s->acilanlar.back();
    const std::size_t boy = std::size_t(e.genislik) * e.yukseklik * 4;
    // The fill happens only when the size changes. An 8 × 4 screen needs 128 bytes; once they
    // exist, pixels painted by a test survive later captures.
    if (s->ayna.size() != boy) s->ayna.assign(boy, 7);
    AynaGoruntusu a;
    a.veri = s->ayna.data();
    a.satir_adimi = std::size_t(e.genislik) * 4;
    a.genislik = e.genislik;
    a.yukseklik = e.yukseklik;
    // Whether a capture is full depends on the queue: with no entry the whole mirror counts as
    // changed, otherwise one entry becomes this capture's list.
    a.tam = s->degisenler.empty();
    if (!a.tam) {
      a.degisen = std::move(s->degisenler.front());
      s->degisenler.pop_front();
    }
    return a;
  }
};

// The callbacks made in kur hold this, so a Duzenek must stay in place and outlive its capturer.
// The tests declare it first, which destroys it last.
struct Duzenek {
  std::shared_ptr<SahteArka::Durum> s = std::make_shared<SahteArka::Durum>();
  std::vector<std::string> satirlar;
  std::vector<std::chrono::milliseconds> uykular;

  Sonuc<std::unique_ptr<EkranYakalayici>> kur() {
    // The sleep callback only records the duration, so backoff can be checked without real
    // waiting.
    return EkranYakalayici::kur(
        std::make_unique<SahteArka>(s), [this](const std::string& l) { satirlar.push_back(l); },
        [this](std::chrono::milliseconds m) { uykular.push_back(m); });
  }
};

TEST(EkranlariSirala, KonumaGoreSiralarAdlandirirBirinciliBulur) {
  // Order is by x, then by y: -1920, 0, and then the two screens at 1920, where -300 comes before
  // -200. Names are numbered after sorting.
  auto l = ekranlari_sirala({{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}, {1920, -200, 1280, 1024},
                             {1920, -300, 800, 600}});
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], (EkranBilgisi{"Ekran 1", -1920, 0, 1920, 1080, false}));
  // The primary screen is the one whose top left corner is 0,0, not the first one in the list.
  EXPECT_EQ(l[1], (EkranBilgisi{"Ekran 2", 0, 0, 1920, 1080, true}));
  EXPECT_EQ(l[2], (EkranBilgisi{"Ekran 3", 1920, -300, 800, 600, false}));
  EXPECT_EQ(l[3], (EkranBilgisi{"Ekran 4", 1920, -200, 1280, 1024, false}));
  // Eşit anahtarlar platform sırasını korur.
  auto e = ekranlari_sirala({{5, 5, 10, 10}, {5, 5, 20, 20}});
  EXPECT_EQ(e[0].genislik, 10u);
  EXPECT_EQ(e[1].genislik, 20u);
  EXPECT_TRUE(ekranlari_sirala({}).empty());
}

TEST(EkranYakalayici, BaslangictaBirincilSecilirVeIlkAcilisHatasiDoner) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  // The primary was given first, but the screen at -1920 sorts ahead of it, so the selected index
  // is 1.
  EXPECT_EQ((*y)->secili_ekran(), 1u);
  EXPECT_EQ((*y)->ekran_surumu(), 0u);
  ASSERT_EQ(d.s->acilanlar.size(), 1u);
  EXPECT_EQ(d.s->acilanlar[0].x, 0);

  // İlk açılış geçici hataları da döndürür.
  Duzenek g;
  g.s->ekranlar = {{0, 0, 800, 600}};
  // The second field marks the error as temporary. The first open in kur returns it anyway,
  // whereas kare_al later turns such an error into "no new frame".
  g.s->acma_hatasi = ArkaHatasi{Hata("erişim reddedildi"), true};
  auto h = g.kur();
  ASSERT_FALSE(h.tamam());
  EXPECT_EQ(h.hata().mesaj, "erişim reddedildi");

  Duzenek bos;
  auto b = bos.kur();
  ASSERT_FALSE(b.tamam());
  EXPECT_EQ(b.hata().mesaj, "monitör bulunamadı");
}

TEST(EkranYakalayici, BeklemeVeOlaylar) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 64, 32}};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  auto& yak = **y;
  // Four scripted waits for the four calls below: only Degisti gives a frame, the other three
  // succeed with an empty optional.
  d.s->beklemeler.push_back(BeklemeSonucu::Degisti);
  d.s->beklemeler.push_back(BeklemeSonucu::ZamanAsimi);
  d.s->beklemeler.push_back(BeklemeSonucu::YalnizImlec);
  d.s->beklemeler.push_back(BeklemeSonucu::ErisimKayboldu);
  auto r1 = yak.kare_al(33ms);
  ASSERT_TRUE(r1.tamam() && r1->has_value());
  EXPECT_EQ((*r1)->genislik, 64u);
  EXPECT_EQ(d.s->bekleme_sureleri.back(), 33ms);
  for (int i = 0; i < 3; ++i) {
    auto r = yak.kare_al(33ms);
    ASSERT_TRUE(r.tamam());
    EXPECT_FALSE(r->has_value());
  }
  // Erişim kayboldu: kapandı, sonraki çağrı yeniden açar (aynı ekranlar: sürüm aynı).
  EXPECT_FALSE(yak.acik());
  EXPECT_EQ(d.s->kapatma, 1);
  const auto surum = yak.ekran_surumu();
  d.s->beklemeler.push_back(BeklemeSonucu::Degisti);
  auto r = yak.kare_al(33ms);
  ASSERT_TRUE(r.tamam() && r->has_value());
  // One open comes from kur and one from the reopening inside the last kare_al.
  EXPECT_EQ(d.s->acilanlar.size(), 2u);
  EXPECT_EQ(yak.ekran_surumu(), surum);
  // Lost access is not followed by a pause; in these tests sleeps are recorded only when reopening
  // fails with a temporary error.
  EXPECT_TRUE(d.uykular.empty());
}

// Geri verilen kareler yeniden kullanılır; içerikleri o kareden bu yana değişen alanlarla aynaya
// yetişir, geçmişte olmayan bir eskilikte bütün ayna kopyalanır.
TEST(EkranYakalayici, GeriVerilenKareDegisenAlanlarlaYetisir) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 8, 4}};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  auto& yak = **y;
  // Scripts one change, captures it and moves the frame out of the optional, so the caller owns
  // its buffer until kare_iade.
  auto al = [&] {
    d.s->beklemeler.push_back(BeklemeSonucu::Degisti);
    auto r = yak.kare_al(10ms);
    EXPECT_TRUE(r.tamam() && r->has_value());
    return std::move(**r);
  };
  // Paints the mirror and queues the same area as the next capture's change list. It indexes ayna
  // directly, so a first al() must have filled it. Only three of the four bytes per pixel change.
  auto boya = [&](KareAlani a, std::uint8_t deger) {
    for (std::uint32_t yy = a.y; yy < a.y + a.yukseklik; ++yy)
      for (std::uint32_t xx = a.x; xx < a.x + a.genislik; ++xx)
        for (int b = 0; b < 3; ++b) d.s->ayna[(yy * 8 + xx) * 4 + b] = deger;
    d.s->degisenler.push_back({a});
  };

  Kare k1 = al();
  EXPECT_EQ(k1.surum, 1u);
  EXPECT_TRUE(k1.degisen_tam);
  EXPECT_EQ(k1.veri, d.s->ayna);
  // Moving a vector keeps its allocation, so this address still identifies the buffer after k1 has
  // been handed back.
  const std::uint8_t* bellek = k1.veri.data();

  boya({1, 1, 2, 1}, 9);
  yak.kare_iade(std::move(k1));
  Kare k2 = al();
  EXPECT_EQ(k2.surum, 2u);
  EXPECT_FALSE(k2.degisen_tam);
  EXPECT_EQ(k2.degisen, (std::vector<KareAlani>{{1, 1, 2, 1}}));
  // The list in k2 covers the step from version 1 to version 2, so it can answer for a holder of
  // version 1 but not for one already at version 2.
  EXPECT_TRUE(degisim_bilinir(k2, 1, 8, 4));
  EXPECT_FALSE(degisim_bilinir(k2, 2, 8, 4));
  EXPECT_EQ(k2.veri.data(), bellek);  // yeni bellek ayrılmadı
  EXPECT_EQ(k2.veri, d.s->ayna);

  // k2 tutulurken yakalanan kare yeni bellektir; sonra ikisi de geri verilir. İki kare eski bir
  // bellek iki karenin alanlarıyla yetişir.
  boya({0, 0, 1, 1}, 5);
  Kare k3 = al();
  EXPECT_EQ(k3.veri, d.s->ayna);
  yak.kare_iade(std::move(k2));
  yak.kare_iade(std::move(k3));
  boya({7, 3, 1, 1}, 4);
  Kare k4 = al();
  EXPECT_EQ(k4.surum, 4u);
  // The reported list holds only the newest change, even if the reused buffer also needed the {0,
  // 0} area to catch up.
  EXPECT_EQ(k4.degisen, (std::vector<KareAlani>{{7, 3, 1, 1}}));
  EXPECT_EQ(k4.veri, d.s->ayna);

  // Geçmişten eski bir kare: bütün ayna kopyalanır.
  Kare eski = std::move(k4);
  for (int i = 0; i < 6; ++i) {
    // Each pass paints another pixel with its own value (20 to 25), so an area skipped during
    // catch-up would show up as a mismatch.
    boya({static_cast<std::uint32_t>(i), 2, 1, 1}, static_cast<std::uint8_t>(20 + i));
    yak.kare_iade(al());
  }
  boya({3, 3, 2, 1}, 99);
  // Yedek yuvaları dolu; eski kare onların yerine geçemez ama boyutu uyan ilk yedek kullanılır.
  Kare k5 = al();
  EXPECT_EQ(k5.veri, d.s->ayna);
  yak.kare_iade(std::move(k5));
  (void)yak.kare_al(10ms);
  // By the capture below this buffer is eight captures behind: six from the loop, k5 and the last
  // one. The kare_al just before finds no scripted wait, times out and captures nothing.
  yak.kare_iade(std::move(eski));
  boya({0, 3, 1, 1}, 77);
  EXPECT_EQ(al().veri, d.s->ayna);
}

TEST(EkranYakalayici, YenidenAcilisHatalari) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 64, 32}};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  auto& yak = **y;
  // Selecting the screen that is already selected still closes the capture, which forces the next
  // kare_al through the reopening path.
  ASSERT_TRUE(yak.ekran_sec(0).tamam());  // kapatır
  // Geçici açılış hatası: uyku en çok 100 ms, yeni resim yok, hata düşer.
  d.s->acma_hatasi = ArkaHatasi{Hata("BadAccess"), true};
  auto r = yak.kare_al(1s);
  ASSERT_TRUE(r.tamam());
  EXPECT_FALSE(r->has_value());
  auto r2 = yak.kare_al(20ms);
  ASSERT_TRUE(r2.tamam());
  // The pause is the smaller of the caller's wait and 100 ms: 1 s becomes 100 ms, while 20 ms
  // stays 20 ms.
  EXPECT_EQ(d.uykular, (std::vector<std::chrono::milliseconds>{100ms, 20ms}));
  // Kalıcı hata döner.
  d.s->acma_hatasi = ArkaHatasi{Hata("desteklenmeyen ekran biçimi (16 bit)"), false};
  auto r3 = yak.kare_al(20ms);
  ASSERT_FALSE(r3.tamam());
  EXPECT_EQ(r3.hata().mesaj, "desteklenmeyen ekran biçimi (16 bit)");
  // Ekran kalmadı: "monitör bulunamadı" döner.
  d.s->acma_hatasi.reset();
  // The open error was cleared first, so the empty screen list is the only cause left for the
  // failure.
  d.s->ekranlar.clear();
  auto r4 = yak.kare_al(20ms);
  ASSERT_FALSE(r4.tamam());
  EXPECT_EQ(r4.hata().mesaj, "monitör bulunamadı");
  // Ekran geri geldi: açılır.
  d.s->ekranlar = {{0, 0, 64, 32}};
  // A returned error does not finish the capturer: the next call searches for screens again and
  // goes on to wait for a change.
  d.s->beklemeler.push_back(BeklemeSonucu::Degisti);
  auto r5 = yak.kare_al(20ms);
  ASSERT_TRUE(r5.tamam() && r5->has_value());
  // Yakalama sırasında geçici hata: kapanır, yeni resim yok; kalıcı hata döner.
  d.s->beklemeler.push_back(BeklemeSonucu::Degisti);
  // The scripted Degisti is needed to get as far as yakala, where this error is raised.
  d.s->yakalama_hatasi = ArkaHatasi{Hata("BadMatch"), true};
  auto r6 = yak.kare_al(20ms);
  ASSERT_TRUE(r6.tamam());
  EXPECT_FALSE(r6->has_value());
  EXPECT_FALSE(yak.acik());
  // This call first reopens, then fails in the wait. The capture error is still set, but yakala is
  // not reached.
  d.s->beklemeler.push_back(ArkaHatasi{Hata("X sunucusuyla bağlantı koptu"), false});
  auto r7 = yak.kare_al(20ms);
  ASSERT_FALSE(r7.tamam());
}

TEST(EkranYakalayici, SecimYenidenAcilistaKorunurSurumDegisiklikteArtar) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  auto& yak = **y;
  const auto s0 = yak.ekran_surumu();
  ASSERT_TRUE(yak.ekran_sec(1).tamam());
  EXPECT_FALSE(yak.acik());
  // With two screens the valid indices are 0 and 1. The refused choice leaves the selection alone,
  // as the next open at x 1920 shows.
  EXPECT_EQ(yak.ekran_sec(2).hata().mesaj, "böyle bir ekran yok");
  (void)yak.kare_al(10ms);
  EXPECT_EQ(d.s->acilanlar.back().x, 1920);
  // The version follows the screen list, not the selection, so choosing another screen leaves it
  // unchanged.
  EXPECT_EQ(yak.ekran_surumu(), s0);

  // Seçili ekranın boyutu değişti ama yeri aynı: seçim sürer, sürüm artar.
  d.s->ekranlar = {{0, 0, 1920, 1080}, {1920, 0, 1600, 900}};
  // Two calls are needed: the first learns that access is lost and closes, the second reads the
  // new list and reopens.
  d.s->beklemeler.push_back(BeklemeSonucu::ErisimKayboldu);
  (void)yak.kare_al(10ms);
  (void)yak.kare_al(10ms);
  EXPECT_EQ(yak.secili_ekran(), 1u);
  EXPECT_EQ(yak.ekran_surumu(), s0 + 1);
  EXPECT_EQ(d.s->acilanlar.back().genislik, 1600u);

  // Seçili ekran söküldü: birincil seçilir, sürüm artar.
  d.s->ekranlar = {{0, 0, 1920, 1080}};
  d.s->beklemeler.push_back(BeklemeSonucu::ErisimKayboldu);
  (void)yak.kare_al(10ms);
  (void)yak.kare_al(10ms);
  EXPECT_EQ(yak.secili_ekran(), 0u);
  // The screen at 1920,0 is gone, so its position matches nothing and the choice falls back to the
  // one at 0,0.
  EXPECT_EQ(yak.ekran_surumu(), s0 + 2);
  EXPECT_EQ(yak.ekranlar().size(), 1u);

  // Birincil de yok (yalnız sol üstü 0,0 olmayan ekranlar): ilk ekran.
  d.s->ekranlar = {{100, 0, 800, 600}, {-800, 0, 800, 600}};
  d.s->beklemeler.push_back(BeklemeSonucu::ErisimKayboldu);
  (void)yak.kare_al(10ms);
  (void)yak.kare_al(10ms);
  EXPECT_EQ(yak.secili_ekran(), 0u);
  // After sorting, the screen at -800 comes first, so index 0 opens that one although it was
  // listed second.
  EXPECT_EQ(d.s->acilanlar.back().x, -800);
}

TEST(EkranYakalayici, KucukEkranVeBassizCozunurluk) {
  Duzenek d;
  d.s->ekranlar = {{0, 0, 800, 600}};
  d.s->kucuk_sonucu = Boyut{1920, 1080};
  auto y = d.kur();
  ASSERT_TRUE(y.tamam());
  auto& yak = **y;
  ASSERT_EQ(d.satirlar.size(), 1u);
  EXPECT_EQ(d.satirlar[0], "ekran küçüktü; 1920×1080 yapıldı");

  // Fiziksel monitörlü host: istek yalnız yeniden açılışa yol açar.
  yak.boyut_iste(1600, 900);
  // A size request takes effect only on reopening, so the capture is closed at once and the next
  // kare_al does the work.
  EXPECT_FALSE(yak.acik());
  (void)yak.kare_al(10ms);
  EXPECT_TRUE(d.s->cozunurluk_istekleri.empty());

  // Başsız host: bir kez değiştirir ve satırını yazar; istek tüketilir.
  d.s->bassiz = true;
  d.s->cozunurluk_sonucu = Boyut{1600, 900};
  yak.boyut_iste(1600, 900);
  (void)yak.kare_al(10ms);
  ASSERT_EQ(d.s->cozunurluk_istekleri, (std::vector<Boyut>{{1600, 900}}));
  ASSERT_EQ(d.satirlar.size(), 2u);
  EXPECT_EQ(d.satirlar[1], "başsız sunucu: çözünürlük görüntüleyiciye göre 1600×900 yapıldı");
  d.s->beklemeler.push_back(BeklemeSonucu::ErisimKayboldu);
  (void)yak.kare_al(10ms);
  (void)yak.kare_al(10ms);
  // The host is still headless and the result still set, yet reopening without a new boyut_iste
  // sends no second request.
  EXPECT_EQ(d.s->cozunurluk_istekleri.size(), 1u);

  // Birden çok ekranda başsız kuralı uygulanmaz.
  d.s->ekranlar = {{0, 0, 800, 600}, {800, 0, 800, 600}};
  yak.boyut_iste(1920, 1080);
  (void)yak.kare_al(10ms);
  EXPECT_EQ(d.s->cozunurluk_istekleri.size(), 1u);
}

}  // namespace
}  // namespace kestrova

// H.264 döngüsünün ön yakalaması: ne zaman planlandığı ve planın yürütülmesi, geri alınması.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "cekirdek/oturum/on_yakalama.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(OnYakalama, GecikmeKodlamaninTahminiBitisindenYakalamaKadarOnce) {
  struct Durum {
    Sure gecen, aralik, kodlama, yakalama;
    std::optional<Sure> beklenen;
  };
  const Durum durumlar[] = {
      // Kodlama aralığa sığıyor: döngü her zamanki gibi kodlamadan sonra yakalar.
      {3ms, 33ms, 13ms, 3ms, std::nullopt},
      {23ms, 33ms, 10ms, 3ms, std::nullopt},
      // Kodlama aralıktan uzun: bitişinden yakalama süresi kadar önce.
      {5ms, 33ms, 41ms, 6ms, 35ms},
      // Yakalama aralıktan önce başlamaz (kare hızı korunur), yine de kodlama bitmeden başlar.
      {2ms, 33ms, 33ms, 10ms, 31ms},
      // Tahmin yok (ilk kare): ön yakalama yok.
      {0ms, 33ms, 0ms, 0ms, std::nullopt},
      // Yakalama kodlamadan uzun sürüyor: hemen başlar.
      {40ms, 33ms, 4ms, 6ms, 0ms},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(on_yakalama_gecikmesi(d.gecen, d.aralik, d.kodlama, d.yakalama), d.beklenen)
        << "gecen " << d.gecen.count() << " kodlama " << d.kodlama.count();
  }
}

// Sahte kaynakların ortağı: iade edilen karelerin sürümlerini tutar, ekran işlerini reddeder.
class IadeTutanKaynak : public Yakalayici {
 public:
  void kare_iade(Kare&& kare) override {
    std::lock_guard k(m);
    iadeler.push_back(kare.surum);
  }
  std::vector<EkranBilgisi> ekranlar() const override { return {}; }
  Bos ekran_sec(std::uint64_t) override { return Hata(kEkranYok); }
  std::uint64_t secili_ekran() const override { return 0; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}
  void tam_kare_iste() override {}

  std::mutex m;
  std::vector<std::uint64_t> iadeler;
};

// Her `kare_al` çağrısı serbest bırakılana dek bekler; iade edilen kareleri tutar.
class TutulanKaynak final : public IadeTutanKaynak {
 public:
  KareSonucu kare_al(std::chrono::milliseconds bekleme) override {
    std::unique_lock k(m);
    son_bekleme = bekleme;
    ++cagri;
    cv.wait(k, [&] { return serbest; });
    Kare kare;
    kare.genislik = kare.yukseklik = 2;
    kare.veri.assign(16, 7);
    kare.surum = 42;
    return std::optional<Kare>(std::move(kare));
  }
  std::uint32_t ekran_surumu() const override { return 5; }

  void birak() {
    {
      std::lock_guard k(m);
      serbest = true;
    }
    cv.notify_all();
  }
  int cagri_sayisi() {
    std::lock_guard k(m);
    return cagri;
  }

  std::condition_variable cv;
  bool serbest = false;
  int cagri = 0;
  std::chrono::milliseconds son_bekleme{-1};
};

Kare numarali_kare(std::uint64_t surum) {
  Kare k;
  k.genislik = k.yukseklik = 2;
  k.veri.assign(16, 0);
  k.surum = surum;
  return k;
}

TEST(OnYakalama, BaslayanYakalamaBeklenirIadeOnceKaynagaGider) {
  std::mutex kilit;
  auto kaynak = std::make_shared<TutulanKaynak>();
  OnYakalayici on(kilit, kaynak);
  on.planla(0ms, 4ms, numarali_kare(9));
  ASSERT_TRUE(on.planli());
  ASSERT_TRUE(test::bekle([&] { return kaynak->cagri_sayisi() == 1; }));
  // Yakalama kaynağın kilidi altında sürüyor: istek işleme o arada kaynağa giremez.
  const bool alindi = kilit.try_lock();
  if (alindi) kilit.unlock();
  EXPECT_FALSE(alindi);
  kaynak->birak();
  std::optional<Kare> iade;
  auto s = on.al(iade);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->kare);
  ASSERT_TRUE(s->kare->has_value());
  EXPECT_EQ((*s->kare)->surum, 42u);
  EXPECT_EQ(s->surum, 5u);
  EXPECT_FALSE(iade);
  EXPECT_EQ(kaynak->iadeler, std::vector<std::uint64_t>{9});
  EXPECT_EQ(kaynak->son_bekleme, 4ms);
  EXPECT_FALSE(on.planli());
  // Plan bittikten sonra sonuç bir daha verilmez.
  EXPECT_FALSE(on.al(iade));
}

TEST(OnYakalama, BaslamamisPlanGeriAlinirKareKaynagaGitmez) {
  std::mutex kilit;
  auto kaynak = std::make_shared<TutulanKaynak>();
  kaynak->birak();
  {
    OnYakalayici on(kilit, kaynak);
    on.planla(1h, 4ms, numarali_kare(9));
    std::optional<Kare> iade;
    EXPECT_FALSE(on.al(iade));
    ASSERT_TRUE(iade);
    EXPECT_EQ(iade->surum, 9u);
    EXPECT_FALSE(on.planli());
    // Geri alınan plan sonradan yürümez; yeni plan yürür.
    on.planla(0ms, 0ms, std::nullopt);
    ASSERT_TRUE(test::bekle([&] { return kaynak->cagri_sayisi() == 1; }));
    auto s = on.al(iade);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->kare && s->kare->has_value());
    // Zamanı gelmemiş bir planla yok edilen yakalayıcı beklemeden kapanır.
    on.planla(1h, 0ms, std::nullopt);
  }
  EXPECT_EQ(kaynak->cagri_sayisi(), 1);
  EXPECT_TRUE(kaynak->iadeler.empty());
}

// Sırayla verilen sonuçları döndüren kaynak: her `kare_al` beklemesini kaydeder ve saati bir
// adım ilerletir.
class Sirali final : public IadeTutanKaynak {
 public:
  explicit Sirali(std::atomic<std::int64_t>& saat) : saat_(saat) {}
  KareSonucu kare_al(std::chrono::milliseconds bekleme) override {
    std::lock_guard k(m);
    beklemeler.push_back(bekleme);
    saat_ += std::chrono::nanoseconds(1ms).count();
    if (sonuclar.empty()) return std::optional<Kare>();
    KareSonucu s = std::move(sonuclar.front());
    sonuclar.erase(sonuclar.begin());
    ++surum;
    return s;
  }
  std::uint32_t ekran_surumu() const override { return surum; }
  std::size_t cagri_sayisi() {
    std::lock_guard k(m);
    return beklemeler.size();
  }

  std::vector<KareSonucu> sonuclar;
  std::vector<std::chrono::milliseconds> beklemeler;
  std::uint32_t surum = 0;

 private:
  std::atomic<std::int64_t>& saat_;
};

// Ön yakalanan kare kodlanmadan önce ne kadar beklediyse: aralığı aşmadıysa olduğu gibi kodlanır;
// aştıysa kaynak beklemeden yoklanır ve gelen yeni kare (yoksa ön yakalanan) kodlanır.
TEST(OnYakalama, BayatlayanKareBeklemedenTazelenir) {
  enum class Taze { Yok, Yeni, Hata };
  struct Durum {
    const char* ad;
    Sure bekleyis;  // ön yakalamanın bitişinden `taze_al`a
    Taze taze;
    std::uint64_t beklenen_kare;  // kodlanacak karenin numarası
    std::size_t beklenen_cagri;
  };
  const Durum durumlar[] = {
      {"aralık içinde", 30ms, Taze::Yeni, 10, 1},
      {"bayat, yeni kare var", 60ms, Taze::Yeni, 11, 2},
      {"bayat, ekran durgun", 60ms, Taze::Yok, 10, 2},
      {"bayat, kaynak hatası", 60ms, Taze::Hata, 0, 2},
  };
  constexpr Sure ARALIK = 33ms;
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::mutex kilit;
    std::atomic<std::int64_t> saat{0};
    auto kaynak = std::make_shared<Sirali>(saat);
    kaynak->sonuclar.push_back(std::optional<Kare>(numarali_kare(10)));
    if (d.taze == Taze::Yeni) kaynak->sonuclar.push_back(std::optional<Kare>(numarali_kare(11)));
    if (d.taze == Taze::Hata) kaynak->sonuclar.push_back(KareSonucu(Hata("yakalama koptu")));
    OnYakalayici on(kilit, kaynak, [&] { return TekduzeAn(std::chrono::nanoseconds(saat.load())); });
    on.planla(0ms, 4ms, std::nullopt);
    // Ön yakalama 0 anında başladı (saati kaynağın kendisi ilerletir); bitişinden sonra beklenir.
    ASSERT_TRUE(test::bekle([&] { return kaynak->cagri_sayisi() == 1; }));
    const TekduzeAn yakalama_basi{};
    saat += std::chrono::nanoseconds(d.bekleyis).count();
    const TekduzeAn simdi(std::chrono::nanoseconds(saat.load()));
    std::optional<Kare> iade;
    auto s = on.taze_al(iade, ARALIK);
    ASSERT_TRUE(s);
    EXPECT_EQ(kaynak->cagri_sayisi(), d.beklenen_cagri);
    if (d.beklenen_cagri == 2) {
      EXPECT_EQ(kaynak->beklemeler.back(), 0ms);
    }
    if (d.taze == Taze::Hata) {
      EXPECT_FALSE(s->kare);
      continue;
    }
    ASSERT_TRUE(s->kare && s->kare->has_value());
    EXPECT_EQ((*s->kare)->surum, d.beklenen_kare);
    EXPECT_EQ(s->surum, kaynak->surum);
    if (d.beklenen_kare == 11) {
      // Kodlanmayan ön yakalanan kare kaynağa geri verilecek; tur tazelemenin başından sayılır.
      ASSERT_TRUE(iade);
      EXPECT_EQ(iade->surum, 10u);
      EXPECT_EQ(s->bas, simdi);
    } else {
      EXPECT_FALSE(iade);
      EXPECT_EQ(s->bas, yakalama_basi);
    }
  }
}

}  // namespace
}  // namespace kestrova

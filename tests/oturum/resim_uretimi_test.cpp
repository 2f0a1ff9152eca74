// Host iş parçacığının döngüleri sahte bir saatle: kip geçişleri ve gecikmeleri, numaralar,
// bırakılan parçadan sonra anahtar kare, durgun resmin bir kez tazelenmesi, iz satırları.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cekirdek/oturum/host_oturumu.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Zamanı yalnız uykular ve yakalamalar ilerletir; her şey sınamanın kendi iş parçacığında döner.
struct SahteZaman {
  // Starts one hour past the clock's epoch, so the current time can't be mistaken for a
  // default-constructed time point.
  TekduzeAn simdi{std::chrono::hours(1)};
  Sure gecen(TekduzeAn bas) const { return simdi - bas; }
};

// A capture source with three behaviours tried in order: a fresh synthetic frame while hareketli
// is set, then the single frame held in sabit, then an empty result after the whole wait. Each
// path moves the shared clock, so a loop that measures elapsed time makes progress without real
// sleeping.
class SaatliKaynak final : public Yakalayici {
 public:
  SaatliKaynak(SahteZaman& z) : z_(z), sentetik_(64, 64) {}
  KareSonucu kare_al(std::chrono::milliseconds bekleme) override {
    // Runs before a branch is chosen, so a hook can end the session, advance the clock or change
    // the fields and have this same call see the effect.
    if (her_cagri) her_cagri();
    if (hareketli) {
      z_.simdi += 1ms;
      return std::optional<Kare>(sentetik_.sonraki_kare());
    }
    if (sabit) {
      z_.simdi += 1ms;
      // The frame is moved out and the slot emptied, so a still picture is handed over once. Later
      // calls fall through to the wait below until tam_kare_iste fills the slot again.
      Kare k = std::move(*sabit);
      sabit.reset();
      return std::optional<Kare>(std::move(k));
    }
    // Nothing new counts as success with an empty optional, not as an error; the full wait is
    // charged to the clock, as a blocking capture would do.
    z_.simdi += bekleme;
    return std::optional<Kare>();
  }
  std::vector<EkranBilgisi> ekranlar() const override { return {}; }
  Bos ekran_sec(std::uint64_t) override { return Hata(kEkranYok); }
  std::uint64_t secili_ekran() const override { return 0; }
  std::uint32_t ekran_surumu() const override { return surum; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}
  // Gerçek ekran gibi: durgun ekranın resmi ancak bütün ekran istenince gelir.
  void tam_kare_iste() override {
    ++tam_istekleri;
    // Copies rather than moves, so every further full-screen request would give the picture again.
    // The number of requests therefore has to be checked through tam_istekleri.
    if (tam_kare) sabit = *tam_kare;
  }

  bool hareketli = true;
  std::optional<Kare> sabit;
  std::optional<Kare> tam_kare;
  int tam_istekleri = 0;
  std::uint32_t surum = 0;
  std::function<void()> her_cagri;

 private:
  SahteZaman& z_;
  SentetikKaynak sentetik_;
};

struct Teslim {
  ParcaKaydi parca;
  TekduzeAn an;
};

// Wires a production loop to the fake clock and source and records what it delivers. The lambdas
// capture this and o points at kilit, so an instance has to stay where it was constructed.
struct Kurulum {
  explicit Kurulum(std::uint32_t tavan, Sure rtt = 10ms, bool karo = false) {
    kaynak = std::make_shared<SaatliKaynak>(zaman);
    o.video = std::make_shared<PaylasilanVideoDurumu>();
    o.video->durum = oturum_video_durumu_kur(8000, rtt, karo);
    // Overrides the ceiling that the state was built with, so the rate each test names is the one
    // its loop starts from.
    o.video->durum.denetleyici.tavan = tavan;
    o.yakalayici_kilidi = &kilit;
    o.yakalayici = kaynak;
    o.karo = karo;
    o.simdi = [this] { return zaman.simdi; };
    o.uyu = [this](Sure s) { zaman.simdi += s; };
    o.duvar_saati = [] { return std::uint64_t{1'700'000'000'000'000}; };
    o.teslim = [this](ParcaKaydi p) {
      // Read before the push below moves p away; the acknowledgement still needs the number.
      const std::uint32_t sira = p.baslik.sira;
      teslimler.push_back({std::move(p), zaman.simdi});
      // Acknowledges the part at the very instant of delivery. The lock is confined to this block
      // because the teslimde hooks take the same lock themselves, for example through tavan_koy.
      if (onayla) {
        std::lock_guard k(o.video->kilit);
        kare_alindi_isle(o.video->durum, sira, o.video->durum.rtt, zaman.simdi);
      }
      if (teslimde) teslimde();
      // Returning false tells the loop that the sender has gone, and it then ends with Bitti. The
      // comparison is strict, so a delivery exactly at sinir is already the last.
      return zaman.gecen(bas) < sinir;
    };
  }
  std::uint32_t tavan() {
    std::lock_guard k(o.video->kilit);
    return o.video->durum.denetleyici.tavan;
  }
  void tavan_koy(std::uint32_t t) {
    std::lock_guard k(o.video->kilit);
    o.video->durum.denetleyici.tavan = t;
  }

  SahteZaman zaman;
  // Initialised from zaman.simdi, so it must stay declared after zaman.
  const TekduzeAn bas = zaman.simdi;
  std::mutex kilit;
  std::shared_ptr<SaatliKaynak> kaynak;
  UretimOrtami o;
  std::vector<Teslim> teslimler;
  bool onayla = true;
  Sure sinir = 60s;
  std::function<void()> teslimde;
};

// Yeni bir döngü (yeni oturum, kip değişimi) durgun bir ekranın resmini değişiklik beklemeden verir.
TEST(ResimUretimi, YeniDonguDurgunEkraninResminiHemenVerir) {
  for (const bool karo : {false, true}) {
    Kurulum k(8000, 10ms, karo);
    k.kaynak->hareketli = false;
    k.kaynak->tam_kare = SentetikKaynak(64, 64).sonraki_kare();
    // The stop has to come from the capture call, because a still screen may produce no further
    // delivery through which teslim could end the loop.
    k.kaynak->her_cagri = [&k] {
      if (k.zaman.gecen(k.bas) <= 3s) return;
      std::lock_guard kl(k.o.video->kilit);
      k.o.video->durum.oturum_bitti = true;
    };
    std::uint32_t sayac = 0;
    auto r = karo ? karo_kare_dongusu(k.o, sayac) : h264_kare_dongusu(k.o, sayac);
    ASSERT_TRUE(r) << r.hata().zincir();
    EXPECT_EQ(*r, DonguSonucu::Bitti);
    ASSERT_FALSE(k.teslimler.empty()) << (karo ? "karo" : "H.264");
    // sabit starts empty and hareketli is off, so a picture can only come from a full-screen
    // request; the 50 ms bound shows that the loop asks at once.
    EXPECT_LT(k.teslimler.front().an - k.bas, 50ms) << (karo ? "karo" : "H.264");
    EXPECT_EQ(k.kaynak->tam_istekleri, 1);
  }
}

TEST(ResimUretimi, H264tenKaroyaBesSaniyeSonraVeTavanDusunceYenidenSayar) {
  struct Durum {
    bool dusus;  // 4.9 s'de tavan bir kez 1499'a düşer
    Sure en_az;
    Sure en_cok;
  } durumlar[] = {{false, 5s, 5100ms}, {true, 9900ms, 10500ms}};
  // Without a drop the change comes after 5 s. A drop at 4.9 s starts the count again, so the
  // earliest change is 4.9 + 5 = 9.9 s.
  for (const auto& d : durumlar) {
    Kurulum k(1500, 10ms, true);
    bool dustu = false;
    k.teslimde = [&] {
      // The flag limits the drop to one delivery. Without it each later delivery would push the
      // ceiling below 1500 again and the count could not complete.
      if (d.dusus && !dustu && k.zaman.gecen(k.bas) >= 4900ms) {
        dustu = true;
        k.tavan_koy(1499);
      }
    };
    std::uint32_t sayac = 0;
    auto r = h264_kare_dongusu(k.o, sayac);
    ASSERT_TRUE(r) << r.hata().zincir();
    EXPECT_EQ(*r, DonguSonucu::KaroyaGec);
    EXPECT_GE(k.zaman.gecen(k.bas), d.en_az) << d.dusus;
    EXPECT_LT(k.zaman.gecen(k.bas), d.en_cok) << d.dusus;
    ASSERT_FALSE(k.teslimler.empty());
    EXPECT_TRUE(k.teslimler.front().parca.baslik.anahtar_kare);
    for (std::size_t i = 0; i < k.teslimler.size(); ++i) {
      // Numbers begin at 1 and have no holes, although sayac was passed in as 0.
      EXPECT_EQ(k.teslimler[i].parca.baslik.sira, i + 1);
      EXPECT_FALSE(k.teslimler[i].parca.karo);
    }
    // The counter leaves the loop holding the last number used, which lets a later loop continue
    // from it.
    EXPECT_EQ(sayac, k.teslimler.size());
  }
}

TEST(ResimUretimi, KarodanH264eBirSaniyeSonra) {
  struct Durum {
    std::uint32_t tavan;
    DonguSonucu sonuc;
  } durumlar[] = {{799, DonguSonucu::H264eGec}, {800, DonguSonucu::Bitti}};
  // The two ceilings lie on either side of the limit: 799 leaves tile mode after a second, while
  // 800 stays until the sender stops at 2 s and the result is Bitti.
  for (const auto& d : durumlar) {
    Kurulum k(d.tavan, 10ms, true);
    k.sinir = 2s;  // geçiş olmazsa gönderici 2 s sonra "gitti"
    k.teslimde = [&] { k.tavan_koy(d.tavan); };  // onaylar tavanı oynatmasın
    std::uint32_t sayac = 0;
    auto r = karo_kare_dongusu(k.o, sayac);
    ASSERT_TRUE(r) << r.hata().zincir();
    EXPECT_EQ(*r, d.sonuc) << d.tavan;
    if (d.sonuc == DonguSonucu::H264eGec) {
      EXPECT_GE(k.zaman.gecen(k.bas), 1s);
      EXPECT_LT(k.zaman.gecen(k.bas), 1100ms);
    }
    ASSERT_FALSE(k.teslimler.empty());
    for (std::size_t i = 0; i < k.teslimler.size(); ++i) {
      // Tile parts carry the top bit in their number, so the first is 0x80000001 and the two kinds
      // never share a number.
      EXPECT_EQ(k.teslimler[i].parca.baslik.sira, 0x80000001u + i);
      EXPECT_TRUE(k.teslimler[i].parca.karo);
      EXPECT_FALSE(k.teslimler[i].parca.baslik.anahtar_kare);
    }
  }
}

TEST(ResimUretimi, KipGecisindeSayaclarKorunurVeIlkH264KaresiAnahtar) {
  Kurulum k(799, 10ms, true);
  // Steers the ceiling by the kind of the part just delivered, which makes resim_uret change modes
  // in both directions within one run.
  k.teslimde = [&] {
    // Karo kipinde tavan düşük kalır; H.264'e geçince yükselir, 5 s sonra yine karolara.
    if (!k.teslimler.back().parca.karo) k.tavan_koy(3000);
    if (k.teslimler.back().parca.karo && k.teslimler.size() > 40) k.tavan_koy(799);
  };
  k.sinir = 20s;
  ASSERT_TRUE(resim_uret(k.o));
  std::vector<std::uint32_t> h264, karo;
  bool ilk_h264_anahtar = false;
  for (const auto& t : k.teslimler) {
    if (t.parca.karo) {
      karo.push_back(t.parca.baslik.sira);
    } else {
      if (h264.empty()) ilk_h264_anahtar = t.parca.baslik.anahtar_kare;
      h264.push_back(t.parca.baslik.sira);
    }
  }
  ASSERT_FALSE(h264.empty());
  ASSERT_FALSE(karo.empty());
  EXPECT_TRUE(ilk_h264_anahtar);
  // The index comparison runs over all periods of a kind together. A counter that restarted on
  // re-entering a mode would repeat 1, or 0x80000001, and fail here.
  for (std::size_t i = 0; i < h264.size(); ++i) EXPECT_EQ(h264[i], i + 1);
  for (std::size_t i = 0; i < karo.size(); ++i) EXPECT_EQ(karo[i], 0x80000001u + i);
  // Karo → H.264 → karo: ikinci karo dönemi de sürdü.
  EXPECT_TRUE(k.teslimler.front().parca.karo);
  // Tiles first and last with H.264 parts in between mean that tile mode was entered at least
  // twice, so the check on karo spans a mode change.
  EXPECT_TRUE(k.teslimler.back().parca.karo);
}

TEST(ResimUretimi, AlindisiGelmeyenParcaBirakilirVeAnahtarKareIstenir) {
  Kurulum k(1500, 50ms);
  k.onayla = false;
  // Long enough for one part to be given up at about 1 s and for the key frame that follows it.
  k.sinir = 1500ms;
  std::uint32_t sayac = 0;
  auto r = h264_kare_dongusu(k.o, sayac);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, DonguSonucu::Bitti);
  ASSERT_FALSE(k.teslimler.empty());
  EXPECT_TRUE(k.teslimler.front().parca.baslik.anahtar_kare);
  std::optional<Sure> ikinci_anahtar;
  // Begins at the second part, since the first is a key frame in any case.
  for (std::size_t i = 1; i < k.teslimler.size(); ++i)
    if (k.teslimler[i].parca.baslik.anahtar_kare) {
      ikinci_anahtar = k.teslimler[i].an - k.bas;
      break;
    }
  // 50 ms'lik rtt ile eşik max(0.75 s, 1 s) = 1 s, artı parçanın gönderim süresi.
  ASSERT_TRUE(ikinci_anahtar);
  EXPECT_GE(*ikinci_anahtar, 1s);
  EXPECT_LT(*ikinci_anahtar, 1200ms);
  // Kayıp örnekleri tavanı indirdi.
  EXPECT_LT(k.tavan(), 1500u);
}

// Her kare bir gidiş dönüşün taşıdığından büyük (kaydı büyütülür: 1080p videonun kareleri gibi):
// pencere her teslimden sonra onaya dek dolu. Onay
// teslimden 30 ms sonra gelir, bir yakalama (kodlamasıyla) 20 ms sürer. Sıradaki kare onay
// beklenirken hazırlanırsa kare süresi aralıktır (33 ms), sırayla yapılırsa toplamdır (30 + 20 ms
// ve yoklama payı). 20. parçanın onayı hiç gelmez: o bırakılınca beklemede hazırlanmış kare (kayıp
// kareye dayanır) gönderilmez, sonraki parça anahtar karedir.
TEST(ResimUretimi, PencereDoluykenSiradakiKareHazirlanir) {
  Kurulum k(8000, 10ms);
  k.onayla = false;
  k.sinir = 3s;
  constexpr std::uint32_t KAYIP = 20;
  // Stays sorted without effort: the clock only moves forward and every entry is due the same 30
  // ms after its delivery.
  std::vector<std::pair<TekduzeAn, std::uint32_t>> onaylar;
  std::size_t dolu_bulunan = 0;
  // Applies the acknowledgements that have fallen due. It is called wherever this test moves the
  // clock, in captures and in sleeps, so one can arrive while the loop is waiting or capturing.
  auto onaylari_isle = [&] {
    std::lock_guard l(k.o.video->kilit);
    while (!onaylar.empty() && onaylar.front().first <= k.zaman.simdi) {
      kare_alindi_isle(k.o.video->durum, onaylar.front().second, 10ms, k.zaman.simdi);
      onaylar.erase(onaylar.begin());
    }
  };
  k.teslimde = [&] {
    const std::uint32_t sira = k.teslimler.back().parca.baslik.sira;
    if (sira != KAYIP) onaylar.emplace_back(k.zaman.simdi + 30ms, sira);
    std::lock_guard l(k.o.video->kilit);
    // The last entry in yoldakiler is the part just delivered. Its size is raised because small 64
    // x 64 frames would not fill the window. Taking the lock here relies on the loop not holding
    // it while it calls teslim.
    k.o.video->durum.yoldakiler.back().bayt = 40000;
    if (pencere_durumu(k.o.video->durum) == Pencere::Dolu) ++dolu_bulunan;
  };
  k.kaynak->her_cagri = [&] {
    // Together with the 1 ms added by kare_al, one capture costs 21 ms.
    k.zaman.simdi += 20ms;
    onaylari_isle();
  };
  k.o.uyu = [&](Sure s) {
    k.zaman.simdi += s;
    onaylari_isle();
  };
  std::uint32_t sayac = 0;
  auto r = h264_kare_dongusu(k.o, sayac);
  ASSERT_TRUE(r) << r.hata().zincir();
  ASSERT_GT(k.teslimler.size(), KAYIP + 1);
  // Kurulum gerçekten pencereyi dolduruyor.
  EXPECT_EQ(dolu_bulunan, k.teslimler.size());
  // Kayba dek her kare aralığında bir kare.
  const Sure ilk_donem = k.teslimler[KAYIP - 1].an - k.teslimler[0].an;
  // Nineteen intervals of 35 ms make 665 ms. Capturing only after each acknowledgement would need
  // at least 19 x 50 = 950 ms, so this bound separates the two ways of working.
  EXPECT_LE(ilk_donem, (KAYIP - 1) * 35ms);
  for (std::size_t i = 1; i < KAYIP; ++i) EXPECT_GE(k.teslimler[i].an - k.teslimler[i - 1].an, 20ms) << i;
  // Bırakmadan sonraki ilk parça anahtar kare.
  EXPECT_GE(k.teslimler[KAYIP].an - k.teslimler[KAYIP - 1].an, 1s);
  // Index KAYIP is the 21st part, the first one sent after number 20 was given up.
  EXPECT_TRUE(k.teslimler[KAYIP].parca.baslik.anahtar_kare);
  for (std::size_t i = 1; i < KAYIP; ++i) EXPECT_FALSE(k.teslimler[i].parca.baslik.anahtar_kare) << i;
}

TEST(ResimUretimi, DurgunResimBirKezTazelenir) {
  Kurulum k(1000);
  k.kaynak->hareketli = false;
  k.kaynak->sabit = SentetikKaynak(64, 64).sonraki_kare();
  k.kaynak->her_cagri = [&] {
    if (k.zaman.gecen(k.bas) > 3s) {
      std::lock_guard l(k.o.video->kilit);
      k.o.video->durum.oturum_bitti = true;
    }
  };
  std::uint32_t sayac = 0;
  auto r = h264_kare_dongusu(k.o, sayac);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, DonguSonucu::Bitti);
  // Exactly two parts in 3 s: the picture itself and one refresh. A loop that kept refreshing
  // would deliver more.
  ASSERT_EQ(k.teslimler.size(), 2u);
  const auto& ilk = k.teslimler[0];
  const auto& ikinci = k.teslimler[1];
  EXPECT_TRUE(ikinci.parca.baslik.anahtar_kare);
  EXPECT_EQ(ikinci.parca.baslik.genislik, 64);
  EXPECT_EQ(ikinci.parca.baslik.sira, 2u);
  // The refresh waits for three times the sending time of the first part at this test's ceiling of
  // 1000, but at least 300 ms. The explicit type is needed because the arguments may be different
  // duration types.
  const Sure beklenen = std::max<Sure>(3 * serilestirme_suresi(ilk.parca.veri.size(), 1000), 300ms);
  EXPECT_GE(ikinci.an - ilk.an, beklenen);
  EXPECT_LT(ikinci.an - ilk.an, beklenen + 150ms);
}

TEST(ResimUretimi, EkranSurumuDegisinceIsaretlenir) {
  Kurulum k(1000);
  k.sinir = 300ms;
  k.teslimde = [&] {
    // The version moves from 0 to 7 in the middle of the run, so the loop has to compare it on
    // later rounds and not only at the start.
    if (k.teslimler.size() == 3) k.kaynak->surum = 7;
  };
  std::uint32_t sayac = 0;
  ASSERT_TRUE(h264_kare_dongusu(k.o, sayac));
  std::lock_guard l(k.o.video->kilit);
  EXPECT_TRUE(k.o.video->durum.ekran_degisti);
}

TEST(ResimUretimi, IzSatirlariSaniyedeBir) {
  for (bool karo : {false, true}) {
    // Each ceiling keeps its loop in its own mode: 3000 is well above the 800 below which tiles
    // are left, and 1000 is under the 1500 at which H.264 gives way to tiles.
    Kurulum k(karo ? 3000 : 1000, 10ms, karo);
    std::vector<std::string> satirlar;
    k.o.iz = true;
    k.o.iz_yazici = [&](const std::string& s) { satirlar.push_back(s); };
    // With one line a second, 2.5 s gives lines at about 1 s and 2 s, hence two.
    k.sinir = 2500ms;
    std::uint32_t sayac = 0;
    auto r = karo ? karo_kare_dongusu(k.o, sayac) : h264_kare_dongusu(k.o, sayac);
    ASSERT_TRUE(r);
    ASSERT_EQ(satirlar.size(), 2u) << karo;
    for (const auto& s : satirlar) {
      if (karo) {
        // rfind with start position 0 can only match at the beginning, so a result of 0 means that
        // the line starts with this text.
        EXPECT_EQ(s.rfind("[iz-karo] hedef Hedef { kbit: ", 0), 0u) << s;
        EXPECT_NE(s.find(" güncelleme "), std::string::npos) << s;
        EXPECT_NE(s.find(" kayıp "), std::string::npos) << s;
      } else {
        EXPECT_EQ(s.rfind("[iz] hedef Hedef { kbit: ", 0), 0u) << s;
        EXPECT_NE(s.find(" rtt 10ms yolda "), std::string::npos) << s;
        EXPECT_NE(s.find(" kbit anahtar ["), std::string::npos) << s;
      }
    }
  }
  // Kapalıyken hiç satır yok.
  Kurulum k(1000);
  std::vector<std::string> satirlar;
  k.o.iz_yazici = [&](const std::string& s) { satirlar.push_back(s); };
  // Long enough for one line to have appeared if tracing were on.
  k.sinir = 1500ms;
  std::uint32_t sayac = 0;
  ASSERT_TRUE(h264_kare_dongusu(k.o, sayac));
  EXPECT_TRUE(satirlar.empty());
}

TEST(ResimUretimi, YakalamaHatasiDonguyuBitirir) {
  // Fails on its first capture. It leaves tam_kare_iste to the base class, so the loop may still
  // request a full frame from it.
  struct Bozuk final : Yakalayici {
    KareSonucu kare_al(std::chrono::milliseconds) override { return Hata("ekran kayboldu"); }
    std::vector<EkranBilgisi> ekranlar() const override { return {}; }
    Bos ekran_sec(std::uint64_t) override { return {}; }
    std::uint64_t secili_ekran() const override { return 0; }
    std::uint32_t ekran_surumu() const override { return 0; }
    void boyut_iste(std::uint32_t, std::uint32_t) override {}
  };
  Kurulum k(1000);
  k.o.yakalayici = std::make_shared<Bozuk>();
  auto r = resim_uret(k.o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "ekran kayboldu");
}

// Aşama ölçümü: dosya verilince döngü kodladığı kareleri ve aşamalarda geçen süreyi yazar;
// toplamlar süreçte birikir (iki döngünün farkı ikincinin kareleridir); dosya verilmeyince hiçbir
// şey yazılmaz. Kodlayıcının adı ayrı bir satırdadır (`kodlayici_adi`), sayı değildir.
std::map<std::string, std::int64_t> olcum_oku(const std::filesystem::path& yol, std::string* kodlayici = nullptr) {
  std::map<std::string, std::int64_t> m;
  std::ifstream f(yol);
  for (std::string satir; std::getline(f, satir);) {
    std::istringstream g(satir);
    std::vector<std::string> p;
    for (std::string x; g >> x;) p.push_back(x);
    // Must be tested before the general case, which would hand the encoder's name to stoll and
    // throw.
    if (p.size() == 2 && p[0] == "kodlayici_adi") {
      if (kodlayici) *kodlayici = p[1];
      continue;
    }
    // A stage line holds a name, its elapsed time and its processor time. The last is stored under
    // the name with .islemci added, so both can be looked up in one map.
    if (p.size() == 4 && p[0] == "asama") {
      m[p[1]] = std::stoll(p[2]);
      m[p[1] + ".islemci"] = std::stoll(p[3]);
      continue;
    }
    // Reads the remaining lines as name and number pairs. With an odd word count the first word is
    // a label and is skipped: five words start at index 1 and give two pairs.
    for (std::size_t i = p.size() % 2; i + 1 < p.size(); i += 2) m[p[i]] = std::stoll(p[i + 1]);
  }
  return m;
}

TEST(ResimUretimi, AsamaOlcumuDosyayaYalnizIsteninceYazilir) {
  test::GeciciDizin d;
  const auto dosya = d / "asamalar";
  // Every call builds a new Kurulum, so whatever the second file has beyond the first comes from
  // totals kept outside the loop's own state.
  auto dongu = [&](const std::string& yol, Sure sure) {
    Kurulum k(8000);
    k.o.olcum_dosyasi = yol;
    k.sinir = sure;
    std::uint32_t sayac = 0;
    auto r = h264_kare_dongusu(k.o, sayac);
    EXPECT_TRUE(r);
    return k.teslimler.size();
  };
  dongu("", 300ms);
  EXPECT_TRUE(std::filesystem::is_empty(d.yol()));

  const std::size_t ilk = dongu(dosya.string(), 300ms);
  const auto a = olcum_oku(dosya);
  ASSERT_GT(ilk, 0u);
  const std::size_t ikinci = dongu(dosya.string(), 500ms);
  std::string kodlayici;
  const auto b = olcum_oku(dosya, &kodlayici);
  // Kareleri kodlayan kodlayıcı (donanımsız makinede "OpenH264"), boşluksuz tek sözcük.
  EXPECT_FALSE(kodlayici.empty());
  EXPECT_EQ(kodlayici.find(' '), std::string::npos);
  // Subtracting the first reading leaves the second run alone, whose encoded frames must equal its
  // deliveries.
  EXPECT_EQ(b.at("kodlanan") - a.at("kodlanan"), static_cast<std::int64_t>(ikinci));
  // Hareketli kaynakta her yakalama yeni bir karedir ve kodlanır ya da kodlayıcıca atlanır.
  EXPECT_EQ(b.at("yakalanan") - a.at("yakalanan"), b.at("kodlanan") - a.at("kodlanan") + b.at("atlanan") - a.at("atlanan"));
  EXPECT_GE(b.at("tur"), b.at("yakalanan"));
  // Kodlama çağrısının içi (dönüşüm, kodlayıcının kendi çağrısı) çağrının süresini aşmaz.
  EXPECT_GT(b.at("kodlama"), a.at("kodlama"));
  EXPECT_GT(b.at("cevirme"), 0);
  EXPECT_LE(b.at("cevirme") + b.at("kodlama"), b.at("kodla_cagrisi"));
  EXPECT_GT(b.at("kodla_cagrisi.islemci"), 0);
  EXPECT_GE(b.at("surec"), b.at("dongu"));
  EXPECT_GT(b.at("bayt"), a.at("bayt"));
  // Geçici dosya kalmaz.
  std::size_t dosyalar = 0;
  for ([[maybe_unused]] const auto& g : std::filesystem::directory_iterator(d.yol())) ++dosyalar;
  EXPECT_EQ(dosyalar, 1u);
}

}  // namespace
}  // namespace kestrova

// Bağlantı sürücüsü: durum satırları, anahtar sabitleme, bilet, yeniden bağlanma kuralları ve
// takvimi (sahte saatle), denemeler arasında isteklerin ve girdinin taşınması.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "kestrova/goruntuleyici/baglan_surucu.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
namespace go = goruntuleyici_olayi;
namespace pi = pencere_istegi;

// Uykuyu anında "geçiren" saat: her tamamlanan uykunun süresini kaydeder ve zamanı o kadar
// ilerletir. Tamamlanmadan önce birkaç tur verir: yarışan bir rapor önce gelebilsin.
class AnindaSaat final : public Saat {
 public:
  AnZaman simdi() const override {
    std::lock_guard k(m_);
    return t_;
  }
  Gorev<void> uyu(std::chrono::nanoseconds d) override {
    auto ex = co_await asio::this_coro::executor;
    for (int i = 0; i < 20; ++i) co_await asio::post(ex, asio::use_awaitable);
    // A sleep that lost its race ends with operation_aborted before the clock moves. It is not
    // recorded either, so uykular() lists completed waits: a report limit shows up there when it
    // ran out, not when the report came in time.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      throw asio::system_error(asio::error::operation_aborted);
    std::lock_guard k(m_);
    t_ += d;
    uykular_.push_back(d);
  }
  // Hands out a copy made under the lock, so the caller can compare it while the clock is still in
  // use.
  std::vector<std::chrono::nanoseconds> uykular() const {
    std::lock_guard k(m_);
    return uykular_;
  }

 private:
  mutable std::mutex m_;
  AnZaman t_{std::chrono::hours(1)};
  std::vector<std::chrono::nanoseconds> uykular_;
};

// Sahte oturumun bir denemedeki davranışı.
struct SahteDeneme {
  bool ulasilamaz = false;                    // yol bu metinle başarısız
  std::optional<BaglantiBilgisi> rapor{};     // kabul raporu (yoksa rapor yok)
  std::vector<OturumMesaji> host_iletileri{}; // rapordan sonra gelen kanalına
  std::optional<std::string> son{};           // bitiş hatası (yoksa hatasız)
  bool asili = false;                         // raporsuz, iptal edilene dek bekler
  bool test_bekler = false;                   // bitmeden önce `devam`ı bekler
  bool girdiden_once_bekler = false;          // girdiyi almadan önce `devam`ı bekler
  std::size_t al_girdi = 0, al_ileti = 0;     // bitmeden önce kanallarından alacakları
};

BaglantiBilgisi bilgi(std::uint32_t numara = 123456789, bool kalici = false) {
  BaglantiBilgisi b;
  b.numara = numara;
  b.ad = "Uzak Masa";
  b.klavye = "tr-q";
  // The host's key is all sevens and the viewer's own key in girdi_kur is all threes, so pinning
  // the wrong one of the two would show.
  b.acik.fill(7);
  b.kalici = kalici;
  return b;
}

// Test bench for the driver. girdi_kur builds its input from callbacks that write down what they
// are given, calistir runs it on one io_context, and the tests then read the records. All of it
// runs on the thread that calls calistir, so the records need no lock.
struct Duzen {
  asio::io_context io;  // ilk üye: kanallardan sonra yok olur
  std::string hedef = "10.0.0.5";
  std::deque<SahteDeneme> denemeler;
  SahteDeneme varsayilan;  // denemeler bitince hep bu

  // Kayıtlar.
  std::string cikti;
  std::vector<GoruntuleyiciOlayi> olaylar;
  std::vector<std::pair<std::string, SabitAnahtar>> sabitlenen;
  std::vector<std::uint32_t> bilet_istekleri;
  std::vector<std::optional<ImzaliBilet>> verilen_biletler;
  int yol_cagrisi = 0;
  std::vector<std::vector<GirdiOlayi>> alinan_girdiler;
  std::vector<std::vector<OturumMesaji>> alinan_iletiler;
  std::vector<std::vector<PencereYuklemesi>> alinan_yuklemeler;
  // The test's signal to a fake session: one value sent here lets one waiting step go on.
  std::shared_ptr<AsenkronKanal<int>> devam = std::make_shared<AsenkronKanal<int>>();
  int calisan_oturum = 0;
  bool bitti = false;

  std::shared_ptr<AnindaSaat> saat = std::make_shared<AnindaSaat>();
  std::shared_ptr<AsenkronKanal<GirdiOlayi>> girdi = pencere_girdi_kanali();
  std::shared_ptr<AsenkronKanal<PencereIstegi>> istekler = std::make_shared<AsenkronKanal<PencereIstegi>>();
  std::shared_ptr<AsenkronKanal<PencereYuklemesi>> yuklemeler = std::make_shared<AsenkronKanal<PencereYuklemesi>>();

  // Takes the scripted attempts in order and then repeats varsayilan without end, so a test can
  // describe a host that stays unreachable with a single entry.
  SahteDeneme siradaki_() {
    if (denemeler.empty()) return varsayilan;
    SahteDeneme d = denemeler.front();
    denemeler.pop_front();
    return d;
  }

  SurucuGirdisi girdi_kur() {
    SurucuGirdisi g;
    g.olay = [this](GoruntuleyiciOlayi o) {
      // The kind of event is checked before o is moved into the list, since afterwards it must not
      // be relied on. Returning true tells the driver that the window is still there.
      if (std::holds_alternative<go::BaglantiBitti>(o)) bitti = true;
      olaylar.push_back(std::move(o));
      return true;
    };
    g.hedef = hedef;
    g.acik.fill(3);
    g.pencere_girdisi = girdi;
    g.pencere_istekleri = istekler;
    g.yukleme_kuyrugu = yuklemeler;
    g.cikti = [this](std::string_view s) { cikti += s; };
    g.anahtar_kaydet = [this](const std::string& h, const SabitAnahtar& a) { sabitlenen.emplace_back(h, a); };
    g.saat = saat;
    g.bilet_al = [this](const SabitAnahtar&, std::uint32_t n) -> std::optional<ImzaliBilet> {
      bilet_istekleri.push_back(n);
      return ImzaliBilet{"bilet", "imza"};
    };
    // Shared by the two callbacks below. hedefe_ulas picks the attempt and oturum then plays it,
    // so the driver has to reach the target before it opens a session.
    auto simdiki = std::make_shared<SahteDeneme>();
    g.hedefe_ulas = [this, simdiki](std::optional<std::string>, std::string h) -> Gorev<Sonuc<SurucuUlasimi>> {
      ++yol_cagrisi;
      *simdiki = siradaki_();
      if (simdiki->ulasilamaz) co_return basarisiz(Hata("Kestrova sunucusuna ulaşılamadı"));
      SurucuUlasimi u;
      // An IP target yields no number. This is what the tests lean on when they expect no ticket
      // request for such a target.
      u.numara = ip_hedefi_mi(h) ? std::nullopt : std::optional<std::uint32_t>(123456789);
      u.yol = ip_hedefi_mi(h) ? "IP ile doğrudan" : "Aktarıcı üzerinden";
      co_return u;
    };
    g.oturum = [this, simdiki](OturumIstegi istek) -> Gorev<Bos> {
      // Copied because *simdiki is overwritten as soon as the next attempt begins.
      const SahteDeneme d = *simdiki;
      verilen_biletler.push_back(istek.bilet);
      ++calisan_oturum;
      // Counts the session out on every way of leaving, cancellation included, so calisan_oturum
      // shows whether a cancelled session has really ended.
      struct Say {
        int& n;
        ~Say() { --n; }
      } say{calisan_oturum};
      if (d.rapor) (void)istek.kanallar.kabul->hemen_gonder(*d.rapor);
      for (const auto& m : d.host_iletileri) (void)istek.kanallar.gelen->hemen_gonder(m);
      if (d.asili) {
        (void)co_await devam->al();  // iptal edilene dek
      }
      if (d.girdiden_once_bekler) (void)co_await devam->al();
      std::vector<GirdiOlayi> girdiler;
      // Waits for exactly al_girdi takes, in order. If the driver passes on fewer, the session
      // hangs and the test fails on the time limit in calistir; an empty result uses up a turn as
      // well.
      for (std::size_t i = 0; i < d.al_girdi; ++i)
      {
        auto o = co_await istek.kanallar.girdi->al();
        if (o) girdiler.push_back(*o);
      }
      std::vector<OturumMesaji> iletiler;
      for (std::size_t i = 0; i < d.al_ileti; ++i)
      {
        auto o = co_await istek.kanallar.giden->al();
        if (o) iletiler.push_back(*o);
      }
      if (d.test_bekler) (void)co_await devam->al();
      // Recorded at the end, so a session cancelled on the way leaves no entry here. Its ticket,
      // in contrast, was written down at the start.
      alinan_girdiler.push_back(std::move(girdiler));
      alinan_iletiler.push_back(std::move(iletiler));
      // Uploads are drained without waiting, so the list holds just what was queued by the time
      // the session ended.
      std::vector<PencereYuklemesi> yuk;
      while (auto y = istek.kanallar.yukleme->hemen_al()) yuk.push_back(*y);
      alinan_yuklemeler.push_back(std::move(yuk));
      if (d.son) co_return basarisiz(Hata(*d.son));
      co_return Bos{};
    };
    return g;
  }

  // Sürücüyü sonuna dek çalıştırır; `ara` sürücü çalışırken sınamanın adımlarıdır.
  template <class F>
  void calistir(F ara) {
    asio::co_spawn(io, goruntuleyici_baglan(girdi_kur()), asio::detached);
    // The coroutine's captures live in the lambda object and not in its frame. ara is a parameter
    // of calistir and so outlives run_for below; calling a temporary here would leave the captures
    // dangling.
    asio::co_spawn(io, ara(), asio::detached);
    // The limit is real time, while the driver's own waits pass at once on AnindaSaat. Schedules
    // of many seconds therefore finish quickly, and a driver that hangs is reported by the check
    // on bitti.
    io.run_for(20s);
    ASSERT_TRUE(bitti) << "sürücü bitmedi";
  }
  void calistir() {
    calistir([]() -> Gorev<void> { co_return; });
  }

  // Gives the reason of the first end event, or nothing if the driver never reported an end.
  std::optional<std::string> bitis() const {
    for (const auto& o : olaylar)
      if (auto* b = std::get_if<go::BaglantiBitti>(&o)) return b->neden;
    return std::nullopt;
  }
  std::vector<std::string> durum_metinleri() const {
    std::vector<std::string> v;
    // A status event without text is listed as an empty string, so clearing the status line would
    // be visible too.
    for (const auto& o : olaylar)
      if (auto* d = std::get_if<go::DurumMetni>(&o)) v.push_back(d->metin.value_or(""));
    return v;
  }
  // Olayların sıra numaraları (varyant indeksleri).
  std::vector<std::size_t> olay_turleri() const {
    std::vector<std::size_t> v;
    for (const auto& o : olaylar) v.push_back(o.index());
    return v;
  }
};

// Positions of the alternatives in the GoruntuleyiciOlayi variant, compared with index().
// Reordering the variant or inserting an alternative means changing these numbers as well.
constexpr std::size_t KURULDU = 1, DURUM = 3, YETKI = 4, EKRANLAR = 5, SAS = 6, HAZIR = 8, YOL = 11, BITTI = 13;

TEST(BaglanSurucusu, IpHedefiSatirlariYazarBiletIstemezAnahtarSabitlemezVeTemizBitisKapatildi) {
  Duzen d;
  d.hedef = "10.0.0.5:6000";
  d.denemeler.push_back({.rapor = bilgi()});
  d.calistir();
  EXPECT_EQ(d.cikti, "@baglandi 123456789 Uzak Masa\n@yol IP ile doğrudan\n");
  EXPECT_TRUE(d.bilet_istekleri.empty());
  ASSERT_EQ(d.verilen_biletler.size(), 1u);
  EXPECT_FALSE(d.verilen_biletler[0].has_value());
  EXPECT_TRUE(d.sabitlenen.empty());
  // One successful attempt gives these events in this order: connection, path, ready. BITTI closes
  // the list, and it comes once for the whole run, not once per attempt.
  EXPECT_EQ(d.olay_turleri(), (std::vector<std::size_t>{KURULDU, YOL, HAZIR, BITTI}));
  EXPECT_EQ(d.bitis(), "kapatıldı");
  const auto& k = std::get<go::BaglantiKuruldu>(d.olaylar[0]);
  EXPECT_EQ(k.ad, "Uzak Masa");
  EXPECT_EQ(k.klavye, "tr-q");
  EXPECT_EQ(std::get<go::BaglantiYolu>(d.olaylar[1]).metin, "IP ile doğrudan");
}

TEST(BaglanSurucusu, NumaraHedefiBiletAlirAnahtariSabitlerKaliciSatiriHemenArdindan) {
  Duzen d;
  d.hedef = "123 456 789";
  d.denemeler.push_back({.rapor = bilgi(123456789, true)});
  d.calistir();
  EXPECT_EQ(d.cikti, "@baglandi 123456789 Uzak Masa\n@kalici\n@yol Aktarıcı üzerinden\n");
  EXPECT_EQ(d.bilet_istekleri, (std::vector<std::uint32_t>{123456789}));
  ASSERT_EQ(d.verilen_biletler.size(), 1u);
  EXPECT_EQ(d.verilen_biletler[0], (ImzaliBilet{"bilet", "imza"}));
  ASSERT_EQ(d.sabitlenen.size(), 1u);
  // The key is stored under the target exactly as it was typed, spaces included; making spellings
  // equal is not the driver's task.
  EXPECT_EQ(d.sabitlenen[0].first, "123 456 789");
  EXPECT_EQ(d.sabitlenen[0].second, bilgi().acik);
}

TEST(BaglanSurucusu, IpHedefiBicimleri) {
  struct Durum {
    const char* hedef;
    bool ip;
  };
  // The port must fit in 16 bits and may not be empty, so 70000 and a bare colon are refused.
  // Brackets are for IPv6 alone. "::1:80" is accepted because it is a complete IPv6 address, not
  // ::1 with port 80.
  for (const Durum& du : {Durum{"10.0.0.5", true}, Durum{"10.0.0.5:6000", true}, Durum{"::1", true},
                          Durum{"[::1]:7070", true}, Durum{"[10.0.0.5]:7070", false}, Durum{"10.0.0.5:70000", false},
                          Durum{"10.0.0.5:", false}, Durum{" 10.0.0.5", false}, Durum{"ad@firma", false},
                          Durum{"123456789", false}, Durum{"::1:80", true}})
    EXPECT_EQ(ip_hedefi_mi(du.hedef), du.ip) << du.hedef;
}

TEST(BaglanSurucusu, IlkDenemedeYolYaDaOturumBasarisizsaHemenBiter) {
  {
    Duzen d;
    d.denemeler.push_back({.ulasilamaz = true});
    d.calistir();
    EXPECT_EQ(d.bitis(), "Kestrova sunucusuna ulaşılamadı");
    EXPECT_EQ(d.yol_cagrisi, 1);
    // No wait at all: retrying is reserved for connections that had been established once. A
    // failure on the first attempt goes straight to the user.
    EXPECT_TRUE(d.saat->uykular().empty());
  }
  {
    Duzen d;
    d.denemeler.push_back({.son = "şifre yanlış"});
    d.calistir();
    EXPECT_EQ(d.bitis(), "şifre yanlış");
    EXPECT_EQ(d.cikti, "");
    EXPECT_EQ(d.yol_cagrisi, 1);
  }
}

TEST(BaglanSurucusu, YetkiVerilinceBirBucukSaniyeSonraYenidenBaglanirUstSurecBitisGormez) {
  Duzen d;
  // The host never reports service mode here, and an ordinary host that drops the connection is
  // not retried (see the rules below). The granted permission alone causes the new attempt.
  d.denemeler.push_back({.rapor = bilgi(), .host_iletileri = {OturumMesaji::YetkiYaniti{true, std::nullopt}},
                         .son = "bağlantı kapandı"});
  d.denemeler.push_back({.rapor = bilgi()});
  d.calistir();
  EXPECT_EQ(d.cikti,
            "@baglandi 123456789 Uzak Masa\n@yol IP ile doğrudan\n"
            "@baglandi 123456789 Uzak Masa\n@yol IP ile doğrudan\n");
  EXPECT_EQ(d.durum_metinleri(), (std::vector<std::string>{"Yönetici yetkisiyle yeniden bağlanılıyor…"}));
  EXPECT_EQ(d.saat->uykular(), (std::vector<std::chrono::nanoseconds>{1500ms}));
  // BITTI appears once, at the very end. The first drop gives a DURUM event instead, so the window
  // stays open between the two connections.
  EXPECT_EQ(d.olay_turleri(),
            (std::vector<std::size_t>{KURULDU, YOL, HAZIR, YETKI, DURUM, KURULDU, YOL, HAZIR, BITTI}));
  EXPECT_EQ(d.bitis(), "kapatıldı");
}

// Hizmet altındaki hostun bağlantı bitişleri: hangileri yeniden bağlanır.
TEST(BaglanSurucusu, KopmadaYenidenBaglanmaKurallari) {
  struct Durum {
    const char* ad;
    bool hizmet;
    std::optional<std::string> son;
    bool yeniden;
  };
  const Durum durumlar[] = {
      {"hizmet, oturum kapandı", true, "bağlantı kapandı", true},
      {"hizmet, kullanıcı kesti", true, "Bağlantı karşı taraftan kesildi", false},
      {"hizmet, paylaşım kaldırıldı", true, "Paylaşım kaldırıldı; bağlantı kesildi", false},
      {"hizmet, meşgul", true, "mesgul", false},
      {"hizmet, hatasız bitiş", true, std::nullopt, false},
      {"uygulama, kopma", false, "bağlantı kapandı", false},
  };
  for (const auto& du : durumlar) {
    Duzen d;
    d.denemeler.push_back({.rapor = bilgi(), .host_iletileri = {OturumMesaji::HizmetModu{du.hizmet}}, .son = du.son});
    // A second attempt is scripted in every case. It is used just when the rule says to reconnect,
    // which is why yol_cagrisi tells the cases apart: 2 calls or 1.
    d.denemeler.push_back({.rapor = bilgi()});
    d.calistir();
    if (du.yeniden) {
      EXPECT_EQ(d.durum_metinleri(),
                (std::vector<std::string>{platform::metinler().oturum_degisiyor}))
          << du.ad;
      EXPECT_EQ(d.saat->uykular(), (std::vector<std::chrono::nanoseconds>{800ms})) << du.ad;
      EXPECT_EQ(d.yol_cagrisi, 2) << du.ad;
      EXPECT_EQ(d.bitis(), "kapatıldı") << du.ad;
    } else {
      EXPECT_TRUE(d.durum_metinleri().empty()) << du.ad;
      EXPECT_EQ(d.yol_cagrisi, 1) << du.ad;
      // Without a reconnect the session's own error text reaches the window unchanged, and an end
      // without error is reported as "kapatıldı".
      EXPECT_EQ(d.bitis(), du.son.value_or("kapatıldı")) << du.ad;
    }
    const auto turler = d.olay_turleri();
    // The SAS event is expected for both values of HizmetModu, so the window also learns that a
    // host is not in service mode.
    EXPECT_NE(std::find(turler.begin(), turler.end(), SAS), turler.end()) << du.ad;
  }
}

TEST(BaglanSurucusu, KopmadanSonraUlasilamayanHostTakvimi) {
  Duzen d;
  d.denemeler.push_back({.rapor = bilgi(), .host_iletileri = {OturumMesaji::HizmetModu{true}}, .son = "bağlantı kapandı"});
  d.varsayilan = {.ulasilamaz = true};
  d.calistir();
  // Bir kez 0,8 s sonra, sonra 1 s arayla 8 kez daha.
  std::vector<std::chrono::nanoseconds> beklenen{800ms};
  for (int i = 0; i < 8; ++i) beklenen.push_back(1s);
  EXPECT_EQ(d.saat->uykular(), beklenen);
  // One first connection plus nine attempts to get back. The driver gives up after 0.8 + 8 × 1 =
  // 8.8 s on the fake clock, and the last failure becomes the reason shown.
  EXPECT_EQ(d.yol_cagrisi, 1 + 9);
  EXPECT_EQ(d.bitis(), "Kestrova sunucusuna ulaşılamadı");
}

TEST(BaglanSurucusu, YenidenBaglanirkenDortSaniyedeRaporVermeyenOturumlar) {
  Duzen d;
  d.denemeler.push_back({.rapor = bilgi(), .host_iletileri = {OturumMesaji::HizmetModu{true}}, .son = "bağlantı kapandı"});
  d.varsayilan = {.asili = true};
  d.calistir();
  // 0,8 s; sonra her denemede 4 s rapor beklemesi; denemeler arası 1 s; en çok 8 deneme.
  std::vector<std::chrono::nanoseconds> beklenen{800ms};
  // No pause follows the last attempt, hence the i < 7. In total this is 0.8 + 8 × 4 + 7 × 1 =
  // 39.8 s on the fake clock.
  for (int i = 0; i < 8; ++i) {
    beklenen.push_back(4s);
    if (i < 7) beklenen.push_back(1s);
  }
  EXPECT_EQ(d.saat->uykular(), beklenen);
  EXPECT_EQ(d.yol_cagrisi, 1 + 8);
  EXPECT_EQ(d.calisan_oturum, 0) << "iptal edilen oturumlar bitmiş olmalı";
  EXPECT_EQ(d.bitis(), "yeniden bağlanılamadı");
}

TEST(BaglanSurucusu, YenidenBaglanmaBasarilirsaSayacSifirlanir) {
  Duzen d;
  SahteDeneme kopan{.rapor = bilgi(), .host_iletileri = {OturumMesaji::HizmetModu{true}}, .son = "bağlantı kapandı"};
  d.denemeler.push_back(kopan);
  d.denemeler.push_back({.ulasilamaz = true});
  d.denemeler.push_back(kopan);  // yeniden bağlandı, sonra yine koptu
  d.denemeler.push_back({.rapor = bilgi()});
  d.calistir();
  // The first drop waits 0.8 s, the unreachable attempt 1 s. The third attempt gets its report, so
  // the drop after it starts again at 0.8 s; without the reset it would go on with the 1 s steps.
  EXPECT_EQ(d.saat->uykular(), (std::vector<std::chrono::nanoseconds>{800ms, 1s, 800ms}));
  EXPECT_EQ(d.bitis(), "kapatıldı");
}

TEST(BaglanSurucusu, DenemelerArasindaIsteklerSirayleTasinirGirdidenYalnizBasiliTusBirakislari) {
  Duzen d;
  const GirdiOlayi a_bas = GirdiOlayi::Tus{0x1E, false, true}, a_birak = GirdiOlayi::Tus{0x1E, false, false};
  const GirdiOlayi b_bas = GirdiOlayi::Tus{0x30, false, true}, b_birak = GirdiOlayi::Tus{0x30, false, false};
  const GirdiOlayi ctrl_bas = GirdiOlayi::Tus{0x1D, true, true}, ctrl_birak = GirdiOlayi::Tus{0x1D, true, false};
  // İlk oturum bir girdi (A basışı) ve bir ileti alır, sonra sınamanın işaretiyle kopar.
  d.denemeler.push_back({.rapor = bilgi(),
                         .host_iletileri = {OturumMesaji::HizmetModu{true}},
                         .son = "bağlantı kapandı",
                         .test_bekler = true,
                         .al_girdi = 2,
                         .al_ileti = 1});
  // The two inputs and three messages are all that should be carried over. If one went missing,
  // this session would wait for it until the time limit; an extra one would push an expected one
  // out of the compared lists.
  d.denemeler.push_back({.rapor = bilgi(), .al_girdi = 2, .al_ileti = 3});
  d.calistir([&]() -> Gorev<void> {
    (void)d.girdi->hemen_gonder(a_bas);
    (void)d.girdi->hemen_gonder(ctrl_bas);
    (void)d.istekler->hemen_gonder(pi::Ekran{1});
    // An empty window channel shows that the driver has taken both inputs, not yet that the
    // session has them. The short wait below covers that last step.
    auto ilk_aldi = [&] { return d.alinan_girdiler.empty() && d.calisan_oturum == 1 && d.girdi->boyut() == 0; };
    co_await test::kosul_bekle(ilk_aldi);
    // Oturum ikisini de alana dek bekle, sonra kopmadan önce kuyruğa girenler.
    asio::steady_timer t(co_await asio::this_coro::executor);
    // This timer runs on real time, unlike the driver's waits, and gives the other coroutines on
    // the io_context room to run.
    t.expires_after(20ms);
    co_await t.async_wait(asio::use_awaitable);
    (void)d.girdi->hemen_gonder(b_bas);
    (void)d.girdi->hemen_gonder(GirdiOlayi::FareTus{0, true});
    (void)d.girdi->hemen_gonder(GirdiOlayi::FareTus{0, false});
    (void)d.girdi->hemen_gonder(a_birak);
    (void)d.girdi->hemen_gonder(b_birak);
    (void)d.istekler->hemen_gonder(pi::KlasorAc{"/ev"});
    (void)d.istekler->hemen_gonder(pi::Yukle{{"/yerel/a.txt"}, "/uzak"});
    (void)d.istekler->hemen_gonder(pi::Indir{{"/uzak/b.txt"}});
    (void)d.istekler->hemen_gonder(pi::CtrlAltDel{});
    t.expires_after(20ms);
    co_await t.async_wait(asio::use_awaitable);
    (void)d.devam->hemen_gonder(1);  // ilk oturum kopar
    // One recorded session and one running means that the second has started. It cannot finish
    // yet: it needs two inputs, and of those queued so far just the release of A is to be passed
    // on.
    auto koptu = [&] { return d.calisan_oturum == 1 && d.alinan_girdiler.size() == 1; };
    co_await test::kosul_bekle(koptu);
    // Kopuk aradayken gelen bir bırakış da (Ctrl) sonraki oturuma gider.
    (void)d.girdi->hemen_gonder(ctrl_birak);
  });
  ASSERT_EQ(d.alinan_girdiler.size(), 2u);
  EXPECT_EQ(d.alinan_girdiler[0], (std::vector<GirdiOlayi>{a_bas, ctrl_bas}));
  // B'nin basışı verilmediğinden bırakışı da gitmez; tıklama yeniden oynatılmaz.
  EXPECT_EQ(d.alinan_girdiler[1], (std::vector<GirdiOlayi>{a_birak, ctrl_birak}));
  ASSERT_EQ(d.alinan_iletiler.size(), 2u);
  EXPECT_EQ(d.alinan_iletiler[0], (std::vector<OturumMesaji>{OturumMesaji::EkranSec{1}}));
  // Four requests were queued but three messages arrive, because an upload does not travel as a
  // message; it goes through the upload queue checked below.
  EXPECT_EQ(d.alinan_iletiler[1], (std::vector<OturumMesaji>{OturumMesaji::KlasorIste{"/ev"},
                                                             OturumMesaji::IndirIste{{"/uzak/b.txt"}},
                                                             OturumMesaji::SasIste{}}));
  ASSERT_EQ(d.alinan_yuklemeler.size(), 2u);
  // Timing decides whether the first session still picks up the upload before it ends. Either
  // session may have it, so the sum is what gets checked.
  EXPECT_TRUE(d.alinan_yuklemeler[0].empty() || d.alinan_yuklemeler[0].size() == 1u);
  std::size_t toplam = d.alinan_yuklemeler[0].size() + d.alinan_yuklemeler[1].size();
  EXPECT_EQ(toplam, 1u) << "yükleme isteği kaybolmamalı ve iki kez gitmemeli";
}

// Pencerenin girdisi hiç düşmez: oturum okumazken gelen 1000 olay (denemenin 256'lık kanalını ve
// aktarıcının elindekini dolduracak kadar çok) oturuma eksiksiz ve sırasıyla varır; pencere hiç
// beklemez (gönderimlerin hepsi hemen kabul edilir).
TEST(BaglanSurucusu, PencereninGirdisiDoluncaDusmez) {
  Duzen d;
  constexpr std::size_t ADET = 1000;
  std::vector<GirdiOlayi> olaylar;
  // The running number serves as the x coordinate, so a lost, doubled or swapped event shows in
  // the comparison at the end.
  for (std::size_t i = 0; i < ADET; ++i) olaylar.push_back(GirdiOlayi::FareKonum{static_cast<std::uint16_t>(i), 7});
  d.denemeler.push_back({.rapor = bilgi(), .girdiden_once_bekler = true, .al_girdi = ADET});
  std::size_t kabul = 0;
  d.calistir([&]() -> Gorev<void> {
    auto oturum_basladi = [&] { return d.calisan_oturum == 1; };
    co_await test::kosul_bekle(oturum_basladi);
    // There is no co_await in this loop, so nothing can empty the channel meanwhile. The window's
    // channel itself must therefore take all 1000 events at once.
    for (const auto& o : olaylar) kabul += d.girdi->hemen_gonder(o) ? 1 : 0;
    // Aktarıcı denemenin kanalını doldurup beklemeye geçsin; sonra oturum okumaya başlar.
    auto deneme_doldu = [&] { return d.girdi->boyut() <= ADET - 256; };
    // Once the queue is down to 744, at least 256 events have left it while the session was still
    // not reading, enough to fill the attempt's channel.
    co_await test::kosul_bekle(deneme_doldu);
    (void)d.devam->hemen_gonder(1);
  });
  EXPECT_EQ(kabul, ADET);
  ASSERT_EQ(d.alinan_girdiler.size(), 1u);
  EXPECT_EQ(d.alinan_girdiler[0], olaylar);
}

// Resmin pencereye teslimi: pencerenin kuyruğu sınırdayken resim alınmaz (oturumda kalır), pencere
// gittiyse kapalıdır; alınan resim olduğu gibi (fark bilgisiyle) olaya girer.
TEST(BaglanSurucusu, ResmiPencereyeTeslim) {
  struct Durum {
    const char* ad;
    std::optional<std::size_t> bekleyen;  // pencerenin kuyruğundaki resimler (yok: sayılmaz)
    bool pencere_var;
    ResimTeslimi beklenen;
    std::size_t beklenen_olay;
  };
  const Durum durumlar[] = {
      {"sayaçsız", std::nullopt, true, ResimTeslimi::Alindi, 1},
      {"kuyruk boş", 0, true, ResimTeslimi::Alindi, 1},
      {"sınırın altında", 3, true, ResimTeslimi::Alindi, 1},
      {"sınırda", 4, true, ResimTeslimi::Dolu, 0},
      {"sınırın üstünde", 9, true, ResimTeslimi::Dolu, 0},
      {"pencere gitti", 0, false, ResimTeslimi::Kapali, 1},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::vector<GoruntuleyiciOlayi> olaylar;
    // A false return stands for a closed window. That is why the last case expects Kapali together
    // with one event: the loss of the window is noticed by offering the picture.
    OlayGonderici olay = [&](GoruntuleyiciOlayi o) {
      olaylar.push_back(std::move(o));
      return d.pencere_var;
    };
    std::function<std::size_t()> sayac;
    // Without a count the function object stays empty, and pencereye_teslim must then deliver
    // without a limit. With a count, 3 waiting pictures still let one in and 4 do not.
    if (d.bekleyen) sayac = [n = *d.bekleyen] { return n; };
    ResimTeslimIslevi teslim = pencereye_teslim(olay, sayac);
    const Kopya kopya{0, 0, 1, 1, 1, 0};
    Resim r{{1, 2}, 2, 1, {0}, {kopya}};
    EXPECT_EQ(teslim(std::move(r)), d.beklenen);
    // When the queue is full the window must not be called at all, so the list stays empty and the
    // checks below are skipped.
    ASSERT_EQ(olaylar.size(), d.beklenen_olay);
    if (olaylar.empty()) continue;
    const auto& k = std::get<go::YeniKare>(olaylar[0]);
    EXPECT_EQ(k.kare.pikseller, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(k.kare.genislik, 2u);
    EXPECT_EQ(k.kare.hucreler, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(k.kare.kopyalar, (std::vector<Kopya>{kopya}));
    EXPECT_EQ(k.yerine_gecen, 0u);
  }
}

TEST(BaglanSurucusu, YenilemeTiki) {
  asio::io_context io;
  std::vector<GoruntuleyiciOlayi> olaylar;
  // --kalan gives 1 on the first event, so sending goes on, and 0 on the second, which reports the
  // window as gone.
  int kalan = 2;
  OlayGonderici olay = [&](GoruntuleyiciOlayi o) {
    olaylar.push_back(std::move(o));
    return --kalan > 0;  // ikinci gönderim başarısız: pencere gitti
  };
  bool bitti = false;
  auto saat = std::make_shared<AnindaSaat>();
  // The completion handler runs however the coroutine ends, by return or by exception. If the loop
  // went on after the failed send, bitti would remain false.
  asio::co_spawn(io, yenileme_tiki(olay, saat), [&](std::exception_ptr) { bitti = true; });
  io.run_for(5s);
  EXPECT_TRUE(bitti);
  // Two waits for two events: the wait comes before each Tik, and none follows the failed send.
  EXPECT_EQ(saat->uykular(), (std::vector<std::chrono::nanoseconds>{500ms, 500ms}));  // her Tik 0,5 s sonra
  ASSERT_EQ(olaylar.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<go::Tik>(olaylar.back()));
}

}  // namespace
}  // namespace kestrova

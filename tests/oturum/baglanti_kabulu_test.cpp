// Bağlantı kabulü: tek oturum yeri, meşgul reddi, kabul öncesi süre sınırları, yerel onay ve
// tek kullanımlık şifrenin yenilenmesi; sahte saatle.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::BellekBaglantisi;
using test::SahteSaat;

// Shared setup for the admission tests: one host context, one event channel, one fake clock and a
// list of captured error lines per test. Connections are in-memory pairs, so a test plays the
// viewer itself and moves time by hand. A test that needs other settings changes baglam before the
// first call that builds the server.
class Kabul : public ::testing::Test {
 protected:
  Kabul() {
    test::ornek_host_kimligi(baglam);
    baglam.olay_gonderici = olaylar;
    // The writer is installed process-wide rather than per server, so servers that a test builds
    // for itself also report into satirlar.
    oturum_hatasi_yazicisi_kur([this](const std::string& s) {
      std::lock_guard k(satir_kilidi);
      satirlar.push_back(s);
    });
  }
  // The installed writer captures this, so it has to be removed before the members it writes to
  // are destroyed.
  ~Kabul() override { oturum_hatasi_yazicisi_kur(nullptr); }

  // Built on first use, which lets a test adjust baglam first. Later calls return the same server,
  // so the password, the lock counters and the busy flag carry over between the connections of one
  // test.
  std::shared_ptr<OturumSunucusu> sunucu() {
    if (!sunucu_) sunucu_ = host_durumu_kur(baglam, nullptr, nullptr, saat);
    return sunucu_;
  }

  // Each call makes a fresh key pair, so two viewers in one test don't share an identity. The name
  // and number are the values the approval tests expect to reach the hook.
  ElSikismaGirdisi izleyici(std::string sifre) {
    ElSikismaGirdisi g;
    g.sifre = std::move(sifre);
    g.anahtar = AnahtarCifti::uret();
    g.ad = "izleyici";
    g.numara = 987654321;
    return g;
  }

  // Sunucuya `kaynak`tan yeni bir bağlantı verir; görüntüleyici ucunu döndürür.
  std::shared_ptr<BellekBaglantisi> dagit(asio::any_io_executor ex, std::string kaynak = "192.0.2.1") {
    auto [g, h] = BellekBaglantisi::cift();
    baglantiyi_dagit(sunucu(), h, ex, std::move(kaynak));
    return g;
  }

  // Bütün bağlantı işleri bitti ve yer boş.
  Gorev<void> yer_bosalsin() {
    // Both conditions are needed: the place can be free while connections are still being handled,
    // as with the silent peers in SessizKarsiTarafYerTutmaz.
    auto s = sunucu();
    co_await test::kosul_bekle([&] { return s->karsilanan.load() == 0 && !s->mesgul.load(); });
  }
  std::size_t kanitsiz() { return sunucu()->kanitsizlar.ile([](KanitsizTablosu& t) { return t.sayi(); }); }

  // Empties the channel, so a second call returns only events sent since the first. Tests call it
  // after calistir has returned and then check the exact number and order.
  std::vector<HostOlayi> olaylari_al() {
    std::vector<HostOlayi> v;
    while (auto o = olaylar->hemen_al()) v.push_back(*o);
    return v;
  }
  // Returns a copy taken under the lock and leaves the list as it is, unlike olaylari_al.
  std::vector<std::string> satirlari_al() {
    std::lock_guard k(satir_kilidi);
    return satirlar;
  }

  void calistir(std::function<Gorev<void>(asio::any_io_executor)> g) {
    // The function and the executor are passed as parameters, not captured, so they live in the
    // coroutine frame and don't depend on the lifetime of the lambda object.
    test::calistir(io, [](auto g, auto ex) -> Gorev<void> { co_await g(ex); }(g, io.get_executor()));
  }

  asio::io_context io;
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>();
  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  HostBaglami baglam;
  std::mutex satir_kilidi;
  std::vector<std::string> satirlar;

 private:
  // Declared last, so it is released first, while the clock, the event channel and the context
  // still exist.
  std::shared_ptr<OturumSunucusu> sunucu_;
};

using test::metni;

// Both connections are dispatched before either handshake runs. The viewer that proves itself
// first takes the place; the other gets a readable answer and its connection is closed later, not
// at once.
TEST_F(Kabul, IkiIzleyiciBiriMesgulYanitiAlir) {
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g1 = dagit(ex);
    auto g2 = dagit(ex);
    auto r1 = co_await goruntuleyici_el_sikismasi(*g1, izleyici("abc234"));
    EXPECT_TRUE(r1.tamam()) << metni(r1);
    auto r2 = co_await goruntuleyici_el_sikismasi(*g2, izleyici("abc234"));
    EXPECT_EQ(metni(r2), "Bu bilgisayara şu an başka biri bağlı");
    // Meşgul bağlantısı 500 ms sonra "mesgul" gerekçesiyle kapanır.
    co_await saat->uyuyan_bekle(500ms);
    // The fake clock hasn't moved yet, so the connection must still be open. Waiting for the 500
    // ms sleeper first matters: time advanced before the sleep begins would not count towards it.
    EXPECT_FALSE(g2->kapali());
    saat->ilerlet(500ms);
    co_await test::kosul_bekle([&] { return g2->kapali(); });
    EXPECT_EQ(g2->kapanis(), std::make_pair(std::uint64_t{0}, std::string("mesgul")));
    // Closing the refused connection must not release the place that the first viewer still holds.
    EXPECT_TRUE(sunucu()->mesgul.load());
    g1->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  // Exactly one pair of events, both from the first viewer: the refused one sends none.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(o[1].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
}

// Host "bitti" dediği anda yer boştur: Bitti'yi görür görmez yeniden bağlanan izleyici girer.
// Sınama hostu Bitti'den sonraki adımında (bağlantının kapatılışı) durdurur ve yeni izleyiciyi
// tam o anda dağıtır.
TEST_F(Kabul, BittiGorulunceYenidenBaglananYerBulur) {
  std::vector<HostOlayi> gorulen;
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto [g1, h1] = BellekBaglantisi::cift();
    std::shared_ptr<BellekBaglantisi> g2;
    bool yer_doluydu = false;
    // Runs while the host closes h1. It first drains the channel, so whatever the host sent before
    // closing is in gorulen. Without a Bitti there it does nothing, and the g2 check keeps a
    // repeated call from dispatching another viewer.
    h1->kapat_kancasi([&, ex] {
      while (auto o = olaylar->hemen_al()) gorulen.push_back(*o);
      const bool bitti = std::any_of(gorulen.begin(), gorulen.end(), [](const HostOlayi& o) { return o.al<HostOlayi::Bitti>() != nullptr; });
      if (!bitti || g2) return;
      // Read before dagit, so the value describes the place as the first session left it and can't
      // be affected by the new viewer.
      yer_doluydu = sunucu()->mesgul.load();
      g2 = dagit(ex);
    });
    baglantiyi_dagit(sunucu(), h1, ex, "192.0.2.1");
    auto r1 = co_await goruntuleyici_el_sikismasi(*g1, izleyici("abc234"));
    EXPECT_TRUE(r1.tamam()) << metni(r1);
    g1->kapat(0, "bitti");
    KOSUL_BEKLE([&] { return g2 != nullptr; });
    // Ends the coroutine if the wait finished without a second connection, because the steps below
    // dereference g2.
    if (!g2) co_return;
    EXPECT_FALSE(yer_doluydu) << "Bitti gönderildiğinde yer hâlâ doluydu";
    auto r2 = co_await goruntuleyici_el_sikismasi(*g2, izleyici("abc234"));
    EXPECT_TRUE(r2.tamam()) << metni(r2);
    g2->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  while (auto o = olaylar->hemen_al()) gorulen.push_back(*o);
  // The hook and the loop above append to the same list, so it holds both sessions in sending
  // order: Baglandi, Bitti, Baglandi, Bitti.
  ASSERT_EQ(gorulen.size(), 4u);
  EXPECT_NE(gorulen[0].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(gorulen[1].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_NE(gorulen[2].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(gorulen[3].al<HostOlayi::Bitti>(), nullptr);
}

// A wrong password is an ordinary outcome: the host reports Bitti but writes no error line, and a
// single miss doesn't delay the next viewer.
TEST_F(Kabul, YanlisSifreSatirYazmazSonrakiHemenGirer) {
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g1 = dagit(ex);
    auto r1 = co_await goruntuleyici_el_sikismasi(*g1, izleyici("yanlis"));
    EXPECT_EQ(metni(r1), "Şifre yanlış");
    g1->kapat(0, "bitti");
    co_await yer_bosalsin();
    auto g2 = dagit(ex);
    auto r2 = co_await goruntuleyici_el_sikismasi(*g2, izleyici("abc234"));
    EXPECT_TRUE(r2.tamam()) << metni(r2);
    g2->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  // The failed attempt contributes only a Bitti, with no Baglandi before it; the successful one
  // contributes the usual pair.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_NE(o[1].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(o[2].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
  EXPECT_EQ(baglam.gecici_sifre->oku(), "abc234");  // yenileme istenmedi
}

// The peer opens with OnayBekleniyor, a message that viewers receive from the host. Unlike a wrong
// password, such a protocol error produces an error line as well as Bitti.
TEST_F(Kabul, HataSatiriVeBitti) {
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g = dagit(ex);
    auto a = co_await g->akis_ac();
    const OturumMesaji m = OturumMesaji::OnayBekleniyor{1};
    (void)co_await test::ileti_gonder(*a->yazma, m);
    co_await yer_bosalsin();
    // The test never closes g itself, so this shows that the host did.
    EXPECT_TRUE(g->kapali());
  });
  EXPECT_EQ(satirlari_al(), std::vector<std::string>{"oturum bitti: beklenmeyen ilk mesaj"});
  auto o = olaylari_al();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
}

TEST_F(Kabul, SessizKarsiTarafYerTutmaz) {
  // TLS'i bitirip susan karşı taraflar (akış açmayan ve merhabadan önce susan) tek oturum yerini
  // tutmaz: o sırada gelen şifreli izleyici hemen girer. Sessizler kendi süreleri (10 s) dolunca
  // düşer; oturum sürerken düştükleri için Bitti göndermezler.
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto s1 = dagit(ex, "198.51.100.7");
    auto s2 = dagit(ex, "198.51.100.8");
    // s2 opens a stream but sends nothing on it, while s1 doesn't even open one. The stream stays
    // in a local so that it remains open during the test.
    auto a = co_await s2->akis_ac();
    (void)a;
    // Makes sure both silent peers are registered as unproven before the real viewer arrives;
    // otherwise it might simply overtake them.
    co_await test::kosul_bekle([&] { return kanitsiz() == 2; });
    EXPECT_FALSE(sunucu()->mesgul.load());
    auto g = dagit(ex);
    auto r = co_await goruntuleyici_el_sikismasi(*g, izleyici("abc234"));
    EXPECT_TRUE(r.tamam()) << metni(r);
    EXPECT_TRUE(sunucu()->mesgul.load());
    co_await saat->uyuyan_bekle(10s);
    // 9 s leaves the 10 s limit one second short, so s1 must still be open; the next 1 s reaches
    // it exactly.
    saat->ilerlet(9s);
    EXPECT_FALSE(s1->kapali());
    saat->ilerlet(1s);
    co_await test::kosul_bekle([&] { return s1->kapali() && s2->kapali(); });
    g->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  auto s = satirlari_al();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], "oturum bitti: el sıkışma zaman aşımına uğradı");
  EXPECT_EQ(s[1], "oturum bitti: el sıkışma zaman aşımına uğradı");
  auto o = olaylari_al();
  // Both events belong to g. The two timeouts show up only as error lines.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(o[1].al<HostOlayi::Bitti>(), nullptr);
}

TEST_F(Kabul, KanitsizlarSinirdaEnEskisiKesilir) {
  // Sınır: toplam 4, kaynak başına 2. Her satır: sırayla bağlanan susan karşı tarafların
  // kaynakları, sonra şifreli izleyicinin kaynağı ve kesilmesi beklenen susanların sırası.
  struct Durum {
    const char* ad;
    std::vector<std::string> susanlar;
    std::string izleyici;
    // Positions in susanlar, in ascending order, because the loop that collects the closed ones
    // walks the list from the start.
    std::vector<std::size_t> kesilenler;
  };
  // In "pay" the fourth peer is the third from its source, over the share of 2, so index 0 is cut;
  // three remain and the viewer fits as the fourth. In "toplam" four peers fill the table without
  // breaking any share; the viewer would be the fifth, and the only source with two entries loses
  // its older one, index 1.
  const Durum durumlar[] = {
      // Aynı adresin (aynı NAT'ın) arkasındaki izleyici o adresin en eskisinin yerini alır.
      {"ayni adres", {"10.0.0.1", "10.0.0.1"}, "10.0.0.1", {0}},
      // Payını aşan kaynak kendi en eskisini keser, başkasınınkini değil.
      {"pay", {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.1"}, "10.0.0.3", {0}},
      // Toplam dolunca en kalabalık kaynağın en eskisi kesilir.
      {"toplam", {"10.0.0.2", "10.0.0.1", "10.0.0.1", "10.0.0.3"}, "10.0.0.4", {1}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new server for each case gives it an empty table and its own limits, so cuts in one case
    // can't affect the next.
    auto s = host_durumu_kur(baglam, nullptr, nullptr, saat);
    s->sinirlar = KanitsizSinirlar{4, 2};
    asio::io_context io2;
    test::calistir(io2, [&]() -> Gorev<void> {
      auto ex = co_await asio::this_coro::executor;
      std::vector<std::shared_ptr<BellekBaglantisi>> susanlar;
      for (const auto& k : d.susanlar) {
        auto [g, h] = BellekBaglantisi::cift();
        baglantiyi_dagit(s, h, ex, k);
        susanlar.push_back(g);
        // Sıra belli olsun: her biri tabloya girsin.
        const std::size_t n = susanlar.size();
        // Waiting on the count alone would hang in "pay": after the fourth peer one has been cut,
        // so the table holds 3 and never reaches 4. A closed peer therefore ends the wait too.
        co_await test::kosul_bekle([&] {
          return s->kanitsizlar.ile([](KanitsizTablosu& t) { return t.sayi(); }) == std::min<std::size_t>(n, 4) ||
                 std::any_of(susanlar.begin(), susanlar.end(), [](auto& x) { return x->kapali(); });
        });
      }
      auto [g, h] = BellekBaglantisi::cift();
      baglantiyi_dagit(s, h, ex, d.izleyici);
      auto r = co_await goruntuleyici_el_sikismasi(*g, izleyici("abc234"));
      EXPECT_TRUE(r.tamam()) << metni(r);
      std::vector<std::size_t> kesilen;
      for (std::size_t i = 0; i < susanlar.size(); ++i)
        if (susanlar[i]->kapali()) kesilen.push_back(i);
      EXPECT_EQ(kesilen, d.kesilenler);
      g->kapat(0, "bitti");
      // The clock isn't moved in this test, so the remaining silent peers must be closed by hand
      // for karsilanan to fall to 0.
      for (auto& x : susanlar) x->kapat(0, "bitti");
      co_await test::kosul_bekle([&] { return s->karsilanan.load() == 0; });
    }());
  }
  for (const auto& satir : satirlari_al()) {
    if (satir.find("kesildi") != std::string::npos) {
      EXPECT_EQ(satir, "oturum bitti: kanıtsız el sıkışma çok: en eskilerden bu, yenisine yer açmak için kesildi");
    }
  }
}

// Unlike IkiIzleyiciBiriMesgulYanitiAlir, the viewers come from different sources, which shows
// that the single place belongs to the whole host and not to each address.
TEST_F(Kabul, KanitlanipYeriDoluBulanMesgulYanitiAlir) {
  // İki izleyici de el sıkışmaya girer; yeri önce kanıtlanan alır, sonra kanıtlanan meşgul yanıtını
  // alır (olay göndermez, 500 ms sonra "mesgul" ile kapanır).
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g1 = dagit(ex, "192.0.2.1");
    auto g2 = dagit(ex, "192.0.2.2");
    auto r1 = co_await goruntuleyici_el_sikismasi(*g1, izleyici("abc234"));
    EXPECT_TRUE(r1.tamam()) << metni(r1);
    auto r2 = co_await goruntuleyici_el_sikismasi(*g2, izleyici("abc234"));
    EXPECT_EQ(metni(r2), "Bu bilgisayara şu an başka biri bağlı");
    co_await saat->uyuyan_bekle(500ms);
    saat->ilerlet(500ms);
    co_await test::kosul_bekle([&] { return g2->kapali(); });
    EXPECT_EQ(g2->kapanis(), std::make_pair(std::uint64_t{0}, std::string("mesgul")));
    g1->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(o[1].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
}

TEST_F(Kabul, KilitKaynakBasina) {
  // Bir adresten beş yanlış şifre o adresi kilitler; başka adresten gelen sahibi girer.
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    // Each round waits until the host has finished with the connection, so the failures are
    // counted one after another and the fifth is complete before the sixth attempt starts.
    for (int i = 0; i < 5; ++i) {
      auto g = dagit(ex, "203.0.113.9");
      EXPECT_EQ(metni(co_await goruntuleyici_el_sikismasi(*g, izleyici("yanlis"))), "Şifre yanlış");
      g->kapat(0, "bitti");
      co_await yer_bosalsin();
    }
    // The sixth attempt uses the correct password and is still refused: the lock is decided by the
    // source, whatever password is sent.
    auto g = dagit(ex, "203.0.113.9");
    EXPECT_EQ(metni(co_await goruntuleyici_el_sikismasi(*g, izleyici("abc234"))),
              "Çok fazla hatalı deneme; 11 dakika sonra yeniden deneyin");
    g->kapat(0, "bitti");
    co_await yer_bosalsin();
    auto sahip = dagit(ex, "192.0.2.1");
    auto r = co_await goruntuleyici_el_sikismasi(*sahip, izleyici("abc234"));
    EXPECT_TRUE(r.tamam()) << metni(r);
    sahip->kapat(0, "bitti");
    co_await yer_bosalsin();
    // Sahibin oturumu saldırganın kilidini açmaz.
    auto yine = dagit(ex, "203.0.113.9");
    EXPECT_EQ(metni(co_await goruntuleyici_el_sikismasi(*yine, izleyici("abc234"))),
              "Çok fazla hatalı deneme; 11 dakika sonra yeniden deneyin");
    yine->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  // Still 5 after two more attempts during the lock, so refused attempts don't raise the counter,
  // and a success from another source doesn't reset it.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("203.0.113.9").sayac, 5u);
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("192.0.2.1").sayac, 0u);
}

TEST_F(Kabul, GenelKilitCokKaynaktanTahminiYavaslatir) {
  // On kaynaktan beşer yanlış (50, genel eşik): her kaynak kilitlenir ve genel kilit başlar. Hiç
  // yanlışı olmayan kaynak doğru şifreyle yine girer; yeni bir kaynak ise tek yanlışla kilitlenir.
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    // Ten sources with five failures each give 10 x 5 = 50. Every source stops at its own limit,
    // so no attempt is lost to a lock that is already running.
    for (int k = 0; k < 10; ++k) {
      for (int i = 0; i < 5; ++i) {
        auto g = dagit(ex, "198.18.0." + std::to_string(k + 1));
        (void)co_await goruntuleyici_el_sikismasi(*g, izleyici("yanlis"));
        g->kapat(0, "bitti");
        co_await yer_bosalsin();
      }
    }
    auto sahibi = dagit(ex, "192.0.2.50");
    auto r = co_await goruntuleyici_el_sikismasi(*sahibi, izleyici("abc234"));
    EXPECT_TRUE(r.tamam()) << metni(r);
    sahibi->kapat(0, "bitti");
    co_await yer_bosalsin();
    // The order matters. The first miss from the new source still gets the normal answer, but it
    // is enough to lock that source, so the correct password that follows is refused. Without the
    // general lock this takes five misses, as in KilitKaynakBasina.
    const std::pair<const char*, std::string> sira[] = {
        {"yanlis", "Şifre yanlış"}, {"abc234", "Çok fazla hatalı deneme; 11 dakika sonra yeniden deneyin"}};
    for (const auto& [sifre, beklenen] : sira) {
      auto yeni = dagit(ex, "192.0.2.60");
      EXPECT_EQ(metni(co_await goruntuleyici_el_sikismasi(*yeni, izleyici(sifre))), beklenen);
      yeni->kapat(0, "bitti");
      co_await yer_bosalsin();
    }
  });
  EXPECT_TRUE(sunucu()->kilit.oku().genel.bitis.has_value());
}

// After a refusal the host leaves it to the viewer to close, but only for 5 s, so a viewer that
// stays connected can't occupy the host for good.
TEST_F(Kabul, RettenSonraKapatmayanIzleyiciBesSaniyedeDuser) {
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g = dagit(ex);
    auto r = co_await goruntuleyici_el_sikismasi(*g, izleyici("yanlis"));
    EXPECT_EQ(metni(r), "Şifre yanlış");
    co_await saat->uyuyan_bekle(5s);
    // The refused connection is still being handled, so yer_bosalsin can't finish until the clock
    // is advanced.
    EXPECT_EQ(sunucu()->karsilanan.load(), 1u);
    EXPECT_FALSE(g->kapali());
    saat->ilerlet(5s);
    co_await yer_bosalsin();
    EXPECT_TRUE(g->kapali());
  });
  EXPECT_TRUE(satirlari_al().empty());
}

TEST_F(Kabul, OturumdanSonraYenileBittidenOnce) {
  // Set before calistir, because the server is built from baglam at the first dagit.
  baglam.oturumdan_sonra_yenile = true;
  baglam.sifre_uzunlugu = 9;
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g = dagit(ex);
    auto r = co_await goruntuleyici_el_sikismasi(*g, izleyici("abc234"));
    EXPECT_TRUE(r.tamam()) << metni(r);
    g->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  // The new password comes before Bitti, so whoever reacts to Bitti by showing or using the
  // password already has the current one.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  ASSERT_NE(o[1].al<HostOlayi::YeniSifre>(), nullptr);
  EXPECT_NE(o[2].al<HostOlayi::Bitti>(), nullptr);
  const std::string yeni = o[1].al<HostOlayi::YeniSifre>()->sifre;
  EXPECT_EQ(yeni.size(), 9u);
  EXPECT_EQ(baglam.gecici_sifre->oku(), yeni);
  // Exact equality works because the fake clock is never advanced in this test.
  EXPECT_EQ(sunucu()->sifre_yenilenme.oku(), saat->simdi());
}

// ---------------------------------------------------------------------------------------------
// Yerel kullanıcının onayı.

struct OnayBetigi {
  // Yanitsiz returns at once with no decision, while Asili never returns and has to be ended from
  // outside. Both lead the viewer to the same message.
  enum Tur { Izin, Ret, Yanitsiz, Asili } tur = Izin;
  int cagri = 0;
  // Set only on the Asili path, when the waiting hook's coroutine is torn down.
  bool geri_cekildi = false;
  std::string ad;
  std::uint32_t numara = 0;
};

// Turns the script into a hook and records each call in it. The shared pointer keeps the script
// alive for as long as the hook exists, and the test reads the results through its own copy.
OnayKancasi onay_kancasi(std::shared_ptr<OnayBetigi> b) {
  return [b](std::string ad, std::uint32_t numara) -> Gorev<std::optional<bool>> {
    ++b->cagri;
    b->ad = ad;
    b->numara = numara;
    switch (b->tur) {
      case OnayBetigi::Izin:
        co_return true;
      case OnayBetigi::Ret:
        co_return false;
      case OnayBetigi::Yanitsiz:
        co_return std::nullopt;
      case OnayBetigi::Asili:
        break;
    }
    // Its destructor runs when the suspended coroutine is destroyed or unwound, which is how a
    // test sees that the question was withdrawn. It keeps its own shared pointer, so the write is
    // valid even if the hook object is already gone.
    struct Geri {
      std::shared_ptr<OnayBetigi> b;
      ~Geri() { b->geri_cekildi = true; }
    } geri{b};
    // Nothing ever signals this local object, so the wait ends only when the coroutine is ended
    // from outside, and the co_return after it isn't reached.
    Bildirim hic;
    co_await hic.bekle();
    co_return true;
  };
}

TEST_F(Kabul, OnayDurumlari) {
  struct Durum {
    OnayBetigi::Tur tur;
    // Zero leaves the clock alone, since those hooks answer by themselves. Only Asili needs time
    // to pass.
    std::chrono::seconds ilerlet;
    const char* beklenen;
  };
  const Durum durumlar[] = {
      {OnayBetigi::Izin, 0s, "(başarılı)"},
      {OnayBetigi::Ret, 0s, "Bilgisayardaki kullanıcı bağlantıyı reddetti"},
      {OnayBetigi::Yanitsiz, 0s, "Bilgisayardaki kullanıcı yanıt vermedi (ya da ekran başında oturum açmış kimse yok)"},
      {OnayBetigi::Asili, 32s, "Bilgisayardaki kullanıcı yanıt vermedi (ya da ekran başında oturum açmış kimse yok)"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.beklenen);
    auto betik = std::make_shared<OnayBetigi>();
    betik->tur = d.tur;
    // Each case works on its own copy of the context, so its hook stays out of the fixture's
    // context and the other cases.
    HostBaglami b = baglam;
    b.kancalar.onay_kancasi = onay_kancasi(betik);
    auto s = host_durumu_kur(b, nullptr, nullptr, saat);
    std::vector<std::uint32_t> bildirimler;
    asio::io_context io2;
    test::calistir(io2, [&]() -> Gorev<void> {
      auto [g, h] = BellekBaglantisi::cift();
      baglantiyi_dagit(s, h, co_await asio::this_coro::executor, "192.0.2.1");
      auto gd = izleyici("abc234");
      // Called when the viewer learns that approval is pending. The callback can't wait itself, so
      // the clock is advanced from a separate coroutine, which receives the clock and the duration
      // as parameters because it outlives this call.
      gd.onay_bildirimi = [&](const OturumMesaji::OnayBekleniyor& o) {
        bildirimler.push_back(o.sure);
        if (d.ilerlet.count()) {
          // Onay beklemesi başladığında sahte saati ilerlet.
          asio::co_spawn(
              io2, [](auto saat, auto sure) -> Gorev<void> {
                // The viewer is told 30 s but the host waits 32 s, so the helper has to look for a
                // 32 s sleeper. Advancing before that sleep starts would leave the handshake
                // hanging.
                co_await saat->uyuyan_bekle(32s);
                saat->ilerlet(sure);
              }(saat, d.ilerlet),
              asio::detached);
        }
      };
      auto r = co_await goruntuleyici_el_sikismasi(*g, gd);
      EXPECT_EQ(metni(r), d.beklenen);
      g->kapat(0, "bitti");
      co_await test::kosul_bekle([&] { return s->karsilanan.load() == 0 && !s->mesgul.load(); });
    }());
    // Exactly one notice with the 30 s value in every case, even when the hook answers
    // immediately.
    EXPECT_EQ(bildirimler, std::vector<std::uint32_t>{30});
    EXPECT_EQ(betik->cagri, 1);
    EXPECT_EQ(betik->ad, "izleyici");
    EXPECT_EQ(betik->numara, 987654321u);
    // On timeout the host must also end the pending question, not just answer the viewer.
    if (d.tur == OnayBetigi::Asili) {
      EXPECT_TRUE(betik->geri_cekildi);
    }
  }
}

TEST_F(Kabul, OnayBeklerkenIzleyiciGiderse) {
  auto betik = std::make_shared<OnayBetigi>();
  betik->tur = OnayBetigi::Asili;
  baglam.kancalar.onay_kancasi = onay_kancasi(betik);
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g = dagit(ex);
    auto gd = izleyici("abc234");
    auto gb = g;
    // The viewer leaves as soon as it hears that approval is pending. The clock is never advanced
    // here, so the hook can be withdrawn only because of the closed connection and not through the
    // 32 s limit.
    gd.onay_bildirimi = [gb](const OturumMesaji::OnayBekleniyor&) { gb->kapat(0, "bitti"); };
    auto r = co_await goruntuleyici_el_sikismasi(*g, gd);
    EXPECT_FALSE(r.tamam());
    co_await yer_bosalsin();
  });
  EXPECT_TRUE(betik->geri_cekildi);
  auto o = olaylari_al();
  // Only Bitti: the session was never admitted, so there is no Baglandi. A viewer leaving during
  // approval isn't an error either, so no line is written.
  ASSERT_EQ(o.size(), 1u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
}

TEST_F(Kabul, SorLuBiletSoruluKancayiKullanir) {
  auto betik = std::make_shared<OnayBetigi>();
  // The script is attached only to the hook for tickets that need a question, so the single call
  // counted below proves that this hook was chosen.
  baglam.kancalar.sorulu_onay_kancasi = onay_kancasi(betik);
  // Accepts any ticket without looking at its arguments. Setting sor makes the host ask the local
  // user despite the accepted ticket.
  baglam.kancalar.bilet_kancasi = [](const std::string&, const std::string&, const AcikAnahtar&) {
    BiletSonucu b;
    b.gorunen_ad = "Ali (kendi hesabınız)";
    b.sor = true;
    return std::optional<BiletSonucu>(b);
  };
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto g = dagit(ex);
    auto gd = izleyici("");
    gd.bilet = std::make_pair(std::string("b"), std::string("i"));
    auto r = co_await goruntuleyici_el_sikismasi(*g, gd);
    EXPECT_TRUE(r.tamam()) << metni(r);
    // The check is repeated because EXPECT_TRUE above doesn't stop the test, and r has to hold a
    // result before it is dereferenced.
    EXPECT_TRUE(r.tamam() && r->bilgi.hesapla);
    g->kapat(0, "bitti");
    co_await yer_bosalsin();
  });
  EXPECT_EQ(betik->cagri, 1);
  // The user is shown the name from the ticket result, not the "izleyici" that the viewer claims
  // for itself.
  EXPECT_EQ(betik->ad, "Ali (kendi hesabınız)");
}

// ---------------------------------------------------------------------------------------------
// Şifre ömrü.

TEST(SifreOmru, DenetimAraligi) {
  // The interval is a quarter of the lifetime, kept between 50 ms and 30 s: 60 s gives 15 s, 600 s
  // would give 150 s and is cut to 30 s, and 100 ms would give 25 ms and is raised to 50 ms. The
  // lower bound keeps a zero lifetime from making the check spin.
  const std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> durumlar[] = {
      {std::chrono::nanoseconds::max(), 30s}, {60s, 15s}, {600s, 30s}, {120s, 30s},
      {100ms, 50ms}, {0ns, 50ms}, {1s, 250ms},
  };
  for (auto [omur, aralik] : durumlar) EXPECT_EQ(sifre_denetim_araligi(omur), aralik) << omur.count();
}

TEST_F(Kabul, SuresiGecenSifreYenilenirOturumdaYenilenmez) {
  baglam.sifre_omru = 60s;
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto s = sunucu();
    auto izleme = test::arka_planda(ex, sifre_suresini_izle(s));
    // 15, 30, 45, 60 s: ömür henüz aşılmadı (tam 60 s aşmak değildir).
    std::uint64_t tur = 0;
    for (int i = 0; i < 4; ++i) {
      // A 60 s lifetime is checked every 15 s. Passing the last returned value plus one makes the
      // next wait accept only a later sleep, so each advance is matched by one finished check.
      tur = co_await saat->uyuyan_bekle(15s, tur) + 1;
      saat->ilerlet(15s);
    }
    // The watcher sleeps again only after its check at 60 s, so the unchanged password below is
    // the result of that check and not of one still to come.
    tur = co_await saat->uyuyan_bekle(15s, tur) + 1;
    EXPECT_EQ(baglam.gecici_sifre->oku(), "abc234");
    EXPECT_FALSE(olaylar->hemen_al());
    saat->ilerlet(15s);  // 75 s
    co_await test::kosul_bekle([&] { return baglam.gecici_sifre->oku() != "abc234"; });
    auto o = olaylar->hemen_al();
    EXPECT_TRUE(o && o->al<HostOlayi::YeniSifre>());
    if (o && o->al<HostOlayi::YeniSifre>()) {
      EXPECT_EQ(o->al<HostOlayi::YeniSifre>()->sifre, baglam.gecici_sifre->oku());
    }

    // Biri bağlıyken süre dolsa da yenilenmez.
    const std::string simdiki = baglam.gecici_sifre->oku();
    // The flag is set directly, without a real connection, because the watcher only needs to see
    // the place as taken.
    s->mesgul.store(true);
    tur = co_await saat->uyuyan_bekle(15s, tur) + 1;
    // 8 x 15 s = 120 s, twice the lifetime. Waiting for a new sleep in each round guarantees that
    // every one of these checks ran while the host was busy.
    for (int i = 0; i < 8; ++i) {
      saat->ilerlet(15s);
      tur = co_await saat->uyuyan_bekle(15s, tur) + 1;
    }
    EXPECT_EQ(baglam.gecici_sifre->oku(), simdiki);
    s->mesgul.store(false);
    // The password kept ageing during the session, so the first check after the place is free
    // renews it; no new 60 s has to pass.
    saat->ilerlet(15s);
    co_await test::kosul_bekle([&] { return baglam.gecici_sifre->oku() != simdiki; });
    co_return;
  });
}

// Leaves sifre_omru at its default. The watcher still wakes every 30 s, but ten jumps of 365 days
// must not change the password.
TEST_F(Kabul, HicEskimeyenSifre) {
  calistir([&](asio::any_io_executor ex) -> Gorev<void> {
    auto izleme = test::arka_planda(ex, sifre_suresini_izle(sunucu()));
    std::uint64_t tur = 0;
    for (int i = 0; i < 10; ++i) {
      tur = co_await saat->uyuyan_bekle(30s, tur) + 1;
      saat->ilerlet(std::chrono::hours(24 * 365));
    }
    // Waits for the sleep after the tenth jump, so the last check has finished before the password
    // is read.
    co_await saat->uyuyan_bekle(30s, tur);
  });
  EXPECT_EQ(baglam.gecici_sifre->oku(), "abc234");
}

}  // namespace
}  // namespace kestrova

// El sıkışmanın iki yanı gerçek QUIC bağlantısı üzerinde (geri döngü adresinde).
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/cerceve.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ham_izleyici.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;

// This fixture runs both ends by hand, with one accept per handshake and no accept loop or fake
// clock. The server object outlives a single connection, so a second run on the same Ortam also
// shows that the first session released its place.
struct Ortam : test::QuicCifti {
  Ortam() {
    HostBaglami b;
    test::ornek_host_kimligi(b);
    b.olay_gonderici = olaylar;
    sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
  }

  ElSikismaGirdisi izleyici(std::string sifre) const { return test::ornek_izleyici(std::move(sifre), izleyici_anahtari); }

  // Accepts exactly one connection and returns the session's final result, so each call must be
  // paired with one izleyici_yani call. An accept error comes back as a value and is not thrown.
  Gorev<OturumSonucu> host_yani() {
    auto b = co_await host.kabul_et();
    if (!b) co_return basarisiz(b.hata());
    auto ob = quic_oturum_baglantisi(*b);
    co_return co_await host_el_sikismasi(sunucu, ob);
  }

  Gorev<Sonuc<GoruntuleyiciElSikismasi>> izleyici_yani(ElSikismaGirdisi g) {
    auto b = co_await istemci.baglan(hedef());
    if (!b) co_return basarisiz(b.hata());
    auto ob = quic_oturum_baglantisi(*b);
    auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
    // Kabulden sonra host açılış iletilerini (ekran listesi, hizmet kipi) gönderir; izleyici
    // onları almadan kapatırsa host oturumu gönderim hatasıyla biter.
    if (s) {
      for (;;) {
        // The loop stops at HizmetModu or at the first read error, so a host that hangs up early
        // cannot keep it spinning.
        auto m = co_await test::ham_ileti_oku(*s->akis.okuma);
        if (!m || m->al<OturumMesaji::HizmetModu>()) break;
      }
    }
    // The close also runs after a refused handshake. The result is returned only afterwards, so
    // both coroutines in baglan can finish.
    ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return s;
  }

  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  std::shared_ptr<OturumSunucusu> sunucu;
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
};

// The starting values make an unfinished run visible: the viewer result is an error, and the host
// result holds false, which the check on *s.host would catch.
struct Sonuclar {
  OturumSonucu host = false;
  Sonuc<GoruntuleyiciElSikismasi> izleyici = Hata("çalışmadı");
};

Sonuclar baglan(Ortam& o, std::string sifre) {
  Sonuclar s;
  test::gorev_calistir([&]() -> Gorev<int> {
    auto g = o.izleyici(std::move(sifre));
    // The && operator runs both coroutines concurrently and resumes when both are done. Awaiting
    // them one after the other would hang, since the accept needs the connect and the handshake
    // needs answers from both sides.
    auto [h, i] = co_await (o.host_yani() && o.izleyici_yani(std::move(g)));
    s.host = std::move(h);
    s.izleyici = std::move(i);
    co_return 0;
  });
  return s;
}

TEST(OturumQuic, DogruSifreyleBaglanirYanlisSifreReddedilir) {
  Ortam o;
  auto s = baglan(o, "abc234");
  ASSERT_TRUE(s.izleyici) << s.izleyici.hata().zincir();
  EXPECT_EQ(s.izleyici->bilgi.numara, 123456789u);
  EXPECT_EQ(s.izleyici->bilgi.ad, "host-pc");
  ASSERT_TRUE(s.host) << s.host.hata().zincir();
  EXPECT_TRUE(*s.host);

  auto y = baglan(o, "yanlis1");
  ASSERT_FALSE(y.izleyici);
  // The search covers the whole error chain, so context added around the message does not break
  // the test.
  EXPECT_NE(y.izleyici.hata().zincir().find("Şifre yanlış"), std::string::npos) << y.izleyici.hata().zincir();
}

// ---------------------------------------------------------------------------------------------
// Hostun kabul görevi gerçek QUIC ucunda; süreler sahte saatle ilerler.

using namespace std::chrono_literals;
using test::SahteSaat;

// Turns a success into text as well, so a comparison with an expected error fails with a readable
// message and hata() is not called on a successful result.
std::string metni(const Sonuc<GoruntuleyiciElSikismasi>& s) { return s.tamam() ? "(başarılı)" : s.hata().mesaj; }

// Bir izleyici bağlantısı: el sıkışmanın sonucu ve bağlantının kendisi (kapatılmadan bırakılır).
struct Izleyici {
  // If the connection itself fails, sonuc carries that error while baglanti stays null, so code
  // that closes the connection has to check the pointer first. The quic handle is kept beside it
  // to observe how and when the host closes.
  Sonuc<GoruntuleyiciElSikismasi> sonuc = Hata("çalışmadı");
  std::shared_ptr<OturumBaglantisi> baglanti;
  Baglanti quic;
};

Gorev<KapanmaNedeni> kapanisi_bekle(Baglanti b) { co_return co_await b.kapanmayi_bekle(); }

// Fixture for the host's real accept loop. Tests adjust baglam, then calistir builds the server on
// first use, runs the loop in the background and drives the viewers from the body. Time moves only
// through saat->ilerlet, so a test first waits until the host sleeps for the expected span and
// then advances. Because calistir ends by closing the host endpoint, another calistir in the same
// test needs yeni_host() before it.
class QuicKabul : public ::testing::Test, public test::QuicCifti {
 protected:
  QuicKabul() {
    test::ornek_host_kimligi(baglam);
    baglam.olay_gonderici = olaylar;
    oturum_hatasi_yazicisi_kur([this](const std::string& s) {
      // The same mutex guards satirlar here, in satirlari_al and in the tests that clear it.
      std::lock_guard k(satir_kilidi);
      satirlar.push_back(s);
    });
  }
  ~QuicKabul() override {
    // The writer is installed through a free function and its lambda captures this, so it must be
    // removed before the fixture's members are destroyed.
    oturum_hatasi_yazicisi_kur(nullptr);
    kapat();
  }

  // Yeni bir host ucu ve (sonraki `sunucu()` çağrısında `baglam`dan kurulan) yeni sunucu.
  void yeni_host() {
    QuicCifti::yeni_host();
    // The lock records and the busy flag live in the server object, so dropping it makes each
    // table row start with a zero counter. The clock, the event channel and the collected lines
    // carry over.
    sunucu_.reset();
  }
  std::shared_ptr<OturumSunucusu> sunucu() {
    // Built once and then cached: replacing a field of baglam takes effect only before the first
    // call or after yeni_host().
    if (!sunucu_) sunucu_ = host_durumu_kur(baglam, nullptr, nullptr, saat);
    return sunucu_;
  }

  // Kabul görevini arka planda başlatır, gövdeyi çalıştırır, sonra ucu kapatır ve kabul görevinin
  // (şifre izleyicisiyle birlikte) bitmesini bekler.
  void calistir(std::function<Gorev<void>()> govde) {
    test::calistir(io, calistir_ic(sunucu(), host, govde));
  }
  // The server and endpoint are parameters held by value, so the coroutine frame keeps them alive.
  // The body is only a reference, valid because calistir keeps its function object until the run
  // is over.
  static Gorev<void> calistir_ic(std::shared_ptr<OturumSunucusu> s, Uc h, std::function<Gorev<void>()>& govde) {
    auto kabul = test::arka_planda(co_await asio::this_coro::executor, baglantilari_kabul_et(s, h));
    co_await govde();
    // Closing the endpoint is what makes the accept loop return; without it the wait on the next
    // line would never finish.
    h.kapat();
    co_await kabul->bekle();
    // The loop's end does not mean that every connection's work has ended, so the counter and the
    // busy flag are awaited separately.
    co_await test::kosul_bekle([&] { return s->karsilanan.load() == 0 && !s->mesgul.load(); });
  }

  ElSikismaGirdisi izleyici(std::string sifre) const { return test::ornek_izleyici(std::move(sifre), izleyici_anahtari); }

  Gorev<Izleyici> baglan(ElSikismaGirdisi g) { co_return co_await baglan_uctan(istemci, hedef(), std::move(g)); }
  // The endpoint and address are parameters so that the relay tests can send the viewer to the
  // middle endpoint instead of the host. The connection is left open for the caller to close.
  static Gorev<Izleyici> baglan_uctan(Uc uc, SoketAdresi hedef, ElSikismaGirdisi g) {
    Izleyici iz;
    auto b = co_await uc.baglan(hedef);
    if (!b) {
      iz.sonuc = b.hata();
      co_return iz;
    }
    iz.quic = *b;
    iz.baglanti = quic_oturum_baglantisi(*b);
    iz.sonuc = co_await goruntuleyici_el_sikismasi(*iz.baglanti, std::move(g));
    co_return iz;
  }
  // Kabulden sonra host açılış iletilerini (ekran listesi, hizmet kipi) gönderir; dürüst izleyici
  // onları okur (okumadan kapatırsa host oturumu gönderim hatasıyla biter).
  static Gorev<void> acilisi_oku(Izleyici& iz) {
    // A refused handshake has no akis to read from, so there is nothing to drain.
    if (!iz.sonuc) co_return;
    for (;;) {
      auto m = co_await test::ham_ileti_oku(*iz.sonuc->akis.okuma);
      if (!m || m->al<OturumMesaji::HizmetModu>()) break;
    }
  }
  // Dürüst izleyici: sonucu alınca (açılış iletilerini okuyup) bağlantıyı kapatır; host yeri
  // boşaltana dek bekler.
  Gorev<Sonuc<GoruntuleyiciElSikismasi>> baglan_ve_birak(ElSikismaGirdisi g) {
    auto iz = co_await baglan(std::move(g));
    co_await acilisi_oku(iz);
    // Closing from the viewer's side spares the host its 5 s wait after a refusal, so this helper
    // needs no clock step. The lock test depends on that for its exact times.
    if (iz.baglanti) iz.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_await yer_bosalsin();
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    co_return std::move(iz.sonuc);
  }
  // Bütün bağlantı işleri bitti ve yer boş.
  Gorev<void> yer_bosalsin() {
    auto s = sunucu();
    co_await test::kosul_bekle([&] { return s->karsilanan.load() == 0 && !s->mesgul.load(); });
  }
  // Geri döngüden gelen izleyicilerin kilit kaydı.
  KilitKaydi kilit() { return sunucu()->kilit.oku().kaynak("127.0.0.1"); }
  Gorev<void> yer_dolsun() {
    auto s = sunucu();
    co_await test::kosul_bekle([&] { return s->mesgul.load(); });
  }

  std::vector<HostOlayi> olaylari_al() {
    // Draining is destructive: a later call returns only newer events. satirlari_al, in contrast,
    // copies and leaves the lines in place.
    std::vector<HostOlayi> v;
    while (auto o = olaylar->hemen_al()) v.push_back(*o);
    return v;
  }
  std::vector<std::string> satirlari_al() {
    std::lock_guard k(satir_kilidi);
    return satirlar;
  }

  asio::io_context io;
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>();
  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  HostBaglami baglam;
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
  std::mutex satir_kilidi;
  std::vector<std::string> satirlar;

 private:
  std::shared_ptr<OturumSunucusu> sunucu_;
};

void uygulama_kapanisi_bekle(const KapanmaNedeni& n, std::uint64_t kod, std::string_view neden) {
  EXPECT_EQ(n.tur, KapanmaNedeni::Tur::Uygulama);
  // The value is read on the viewer's side, so karsidan being true proves that the host closed the
  // connection.
  EXPECT_TRUE(n.karsidan);
  EXPECT_EQ(n.kod, kod);
  EXPECT_EQ(n.neden, neden);
}

TEST_F(QuicKabul, SiraylaIzleyicilerVeUcunKapanmasi) {
  calistir([&]() -> Gorev<void> {
    // Yanlış şifre: ret Yanit'ından sonra kapatmayan izleyiciyi host 5 s sonra "bitti" ile kapatır.
    auto yanlis = co_await baglan(izleyici("yanlis"));
    EXPECT_EQ(metni(yanlis.sonuc), "Şifre yanlış");
    // The host must already be asleep before the clock moves. If ilerlet came first, the sleep
    // would start from the later time and the 5 s step would not end it.
    co_await saat->uyuyan_bekle(5s);
    // Still open before the clock moves, which shows that the close below comes from the timer and
    // not from the refusal itself.
    EXPECT_FALSE(yanlis.quic.kapanma_nedeni());
    saat->ilerlet(5s);
    uygulama_kapanisi_bekle(co_await kapanisi_bekle(yanlis.quic), KAPANIS_BITTI, GEREKCE_BITTI);
    co_await yer_bosalsin();

    // Sonraki izleyici hemen girer; kapatınca host da "bitti" ile kapatır.
    auto dogru = co_await baglan(izleyici("abc234"));
    EXPECT_TRUE(dogru.sonuc.tamam()) << metni(dogru.sonuc);
    EXPECT_TRUE(sunucu()->mesgul.load());
    co_await acilisi_oku(dogru);
    dogru.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  // The refused viewer yields a lone Bitti, and the accepted one yields Baglandi followed by
  // Bitti.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_NE(o[1].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_NE(o[2].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
  // A successful session does not use up or replace the temporary password.
  EXPECT_EQ(baglam.gecici_sifre->oku(), "abc234");
  // Uç kapanınca kabul görevi şifre izleyicisini de durdurdu: uyuyan kimse kalmadı.
  EXPECT_EQ(saat->uyuyan(), 0u);
}

TEST_F(QuicKabul, IkiIzleyiciAyniAnda) {
  calistir([&]() -> Gorev<void> {
    auto [a, b] = co_await (baglan(izleyici("abc234")) && baglan(izleyici("abc234")));
    // Tam biri el sıkışmaya ulaşır; öbürü meşgul yanıtını alır.
    EXPECT_NE(a.sonuc.tamam(), b.sonuc.tamam()) << metni(a.sonuc) << " / " << metni(b.sonuc);
    // Which connection wins the place is not fixed, so the roles are assigned from the results.
    // References are used so that the later close acts on the original objects.
    Izleyici& giren = a.sonuc.tamam() ? a : b;
    Izleyici& mesgul = a.sonuc.tamam() ? b : a;
    EXPECT_EQ(metni(mesgul.sonuc), "Bu bilgisayara şu an başka biri bağlı");
    // Meşgul bağlantısını host 500 ms sonra "mesgul" gerekçesiyle kapatır.
    co_await saat->uyuyan_bekle(500ms);
    EXPECT_FALSE(mesgul.quic.kapanma_nedeni());
    saat->ilerlet(500ms);
    uygulama_kapanisi_bekle(co_await kapanisi_bekle(mesgul.quic), KAPANIS_BITTI, GEREKCE_MESGUL);
    // Meşgul reddi yeri ve olayları etkilemez.
    EXPECT_TRUE(sunucu()->mesgul.load());
    // The single event belongs to the admitted viewer. This call empties the channel, which is why
    // only one event, Bitti, is expected after calistir.
    EXPECT_EQ(olaylari_al().size(), 1u);
    EXPECT_FALSE(giren.quic.kapanma_nedeni());
    co_await acilisi_oku(giren);
    giren.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_await yer_bosalsin();
  });
  auto o = olaylari_al();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
  EXPECT_TRUE(satirlari_al().empty());
}

TEST_F(QuicKabul, ParolaDurumlari) {
  struct Durum {
    const char* ad;
    const char* gecici;
    std::optional<std::string> kalici;
    const char* sifre;
    const char* hata;  // boş: kabul
    bool kalici_mi;
  };
  // The row with "esit99" in both places expects kalici_mi to be false: when both passwords match,
  // the temporary one takes precedence. The accepted "Uzun-Kalici-9" row is the one that expects
  // true.
  const Durum durumlar[] = {
      {"tek kullanimlik", "abc234", std::nullopt, "abc234", "", false},
      {"kalici", "abc234", "Uzun-Kalici-9", "Uzun-Kalici-9", "", true},
      {"ikisi esit", "esit99", "esit99", "esit99", "", false},
      {"yanlis", "abc234", "Uzun-Kalici-9", "abc235", "Şifre yanlış", false},
      {"bos", "abc234", std::nullopt, "", "Şifre yanlış", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Both passwords are replaced before calistir asks for the server, and yeni_host() discards
    // the old one, so the new server is built from this row's values.
    baglam.gecici_sifre = std::make_shared<Kilitli<std::string>>(d.gecici);
    baglam.kalici_sifre = std::make_shared<Kilitli<std::optional<std::string>>>(d.kalici);
    yeni_host();
    Sonuc<GoruntuleyiciElSikismasi> r = Hata("çalışmadı");
    calistir([&]() -> Gorev<void> { r = co_await baglan_ve_birak(izleyici(d.sifre)); });
    if (*d.hata) {
      EXPECT_EQ(metni(r), d.hata);
      // Exactly 1, because each row has a fresh server and makes a single attempt.
      EXPECT_EQ(kilit().sayac, 1u);
    } else {
      ASSERT_TRUE(r.tamam()) << metni(r);
      EXPECT_EQ(r->bilgi.kalici, d.kalici_mi);
      EXPECT_EQ(r->bilgi.numara, 123456789u);
      EXPECT_EQ(r->bilgi.acik, baglam.anahtar.acik());
      EXPECT_EQ(r->host_surumu, 3);
    }
  }
  EXPECT_TRUE(satirlari_al().empty());
}

TEST_F(QuicKabul, KilitSahteSaatle) {
  calistir([&]() -> Gorev<void> {
    // Four failures at 0, 1, 2 and 3 s stay below the limit; the fifth, at 4 s, sets bitis.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(metni(co_await baglan_ve_birak(izleyici("yanlis"))), "Şifre yanlış");
      saat->ilerlet(1s);
    }
    EXPECT_FALSE(kilit().bitis);
    EXPECT_EQ(metni(co_await baglan_ve_birak(izleyici("yanlis"))), "Şifre yanlış");
    EXPECT_TRUE(kilit().bitis);

    // Kilitteyken doğru şifre de reddedilir ve sayılmaz.
    saat->ilerlet(5s);
    EXPECT_EQ(metni(co_await baglan_ve_birak(izleyici("abc234"))),
              "Çok fazla hatalı deneme; 10 dakika sonra yeniden deneyin");
    // Counted from the fifth failure, the first refusal comes at 5 s and this one at 546 s. With a
    // 600 s lock that leaves 595 s and 54 s, reported as 10 minutes and 1 minute, so the remainder
    // is rounded up.
    saat->ilerlet(541s);
    EXPECT_EQ(metni(co_await baglan_ve_birak(izleyici("abc234"))),
              "Çok fazla hatalı deneme; 1 dakika sonra yeniden deneyin");
    EXPECT_EQ(kilit().sayac, 5u);

    // Süre dolunca sayım yeniden başlar; doğru şifre girer ve sayacı sıfırlar.
    saat->ilerlet(54s);
    // The last step of 54 s brings the total to 5 + 541 + 54 = 600 s, the exact end of the lock.
    // The attempt is judged as an ordinary wrong password again.
    EXPECT_EQ(metni(co_await baglan_ve_birak(izleyici("yanlis"))), "Şifre yanlış");
    EXPECT_EQ(kilit().sayac, 1u);
    auto dogru = co_await baglan_ve_birak(izleyici("abc234"));
    EXPECT_TRUE(dogru.tamam()) << metni(dogru);
    EXPECT_EQ(kilit().sayac, 0u);
  });
  EXPECT_TRUE(satirlari_al().empty());
}

// ---------------------------------------------------------------------------------------------
// Kurallara uymayan karşı taraflar: hiçbiri sonraki izleyiciyi el sıkışma sınırından uzun
// bekletemez; bozuk çerçeve hemen düşer.

// Akışa ham baytlar yazar (bayt dizisi eşyordamın kendi çerçevesinde yaşar).
Gorev<void> ham_yaz(GondermeAkisi g, Baytlar b) { (void)co_await g.yaz(b); }

// Büyük uçlu bir çerçeve uzunluğu ve ardından `govde` kadar bayt.
Baytlar cerceve_basi(std::uint32_t uzunluk, std::size_t govde = 0) {
  Baytlar b(4 + govde, 0x5a);
  // The shifts are 24, 16, 8 and 0, so the highest byte comes first. For example, 1048577 is
  // 0x00100001 and becomes 00 10 00 01; the filler after it stays 0x5a.
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(uzunluk >> (24 - 8 * i));
  return b;
}

// Each row is a peer that proves nothing. Rows with sure_dolmali wait out the handshake limit
// while another viewer comes and goes; the rest must be dropped without any clock step. In both
// kinds the next honest viewer has to get in.
TEST_F(QuicKabul, DogrulanmamisKarsiTarafYerTutmaz) {
  // Açılan akışlar sınama boyunca tutulur: bırakılan bir akış taşımada bitirilmiş sayılır.
  struct Tutulan {
    std::vector<CiftYonluAkis> cift;
    std::vector<GondermeAkisi> tek;
  };
  using Davranis = std::function<Gorev<void>(Baglanti, std::shared_ptr<Tutulan>)>;
  struct Durum {
    const char* ad;
    Davranis davranis;
    bool sure_dolmali;  // yer el sıkışma sınırına dek tutulur
    std::string satir;
  };
  const std::string zaman_asimi = "oturum bitti: el sıkışma zaman aşımına uğradı";
  const Durum durumlar[] = {
      {"hicbir sey gondermez", [](Baglanti, std::shared_ptr<Tutulan>) -> Gorev<void> { co_return; }, true, zaman_asimi},
      {"cok akis acar",
       [](Baglanti b, std::shared_ptr<Tutulan> tut) -> Gorev<void> {
         for (int i = 0; i < 40; ++i) {
           auto c = co_await b.cift_yonlu_ac();
           if (c) {
             tut->cift.push_back(*c);
             // A QUIC peer learns of a stream only once something is sent on it, so a byte is
             // written after opening. One byte is also shorter than the four-byte length, so no
             // frame is ever completed.
             co_await ham_yaz(c->gonderme, Baytlar(1, 0));
           }
           auto t = co_await b.tek_yonlu_ac();
           if (t) {
             tut->tek.push_back(*t);
             co_await ham_yaz(*t, Baytlar(3, 1));
           }
         }
       },
       true, zaman_asimi},
      {"yarim cerceve",
       [](Baglanti b, std::shared_ptr<Tutulan> tut) -> Gorev<void> {
         auto c = co_await b.cift_yonlu_ac();
         if (c) tut->cift.push_back(*c);
         // Announces the largest permitted length but delivers only 3 body bytes, so the header
         // passes and the host is left waiting for the rest.
         if (c) co_await ham_yaz(c->gonderme, cerceve_basi(CERCEVE_SINIRI, 3));
       },
       true, zaman_asimi},
      {"siniri asan cerceve",
       [](Baglanti b, std::shared_ptr<Tutulan> tut) -> Gorev<void> {
         auto c = co_await b.cift_yonlu_ac();
         if (c) tut->cift.push_back(*c);
         // One byte over the limit, with no body at all: the host has to refuse from the length
         // alone.
         if (c) co_await ham_yaz(c->gonderme, cerceve_basi(CERCEVE_SINIRI + 1));
       },
       false, "oturum bitti: çerçeve çok büyük (1048577 bayt)"},
      {"dev cerceve",
       [](Baglanti b, std::shared_ptr<Tutulan> tut) -> Gorev<void> {
         auto c = co_await b.cift_yonlu_ac();
         if (c) tut->cift.push_back(*c);
         // The largest 32-bit value, reported as 4294967295, checks that the length is handled as
         // unsigned.
         if (c) co_await ham_yaz(c->gonderme, cerceve_basi(0xffffffff));
       },
       false, "oturum bitti: çerçeve çok büyük (4294967295 bayt)"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    yeni_host();
    // Şifre izleyicisi 30 s uyur; el sıkışma sınırı ondan ayırt edilsin.
    sunucu()->sureler.el_sikisma = 31s;
    {
      // The writer only appends, so lines from the previous row must be removed before this row's
      // exact comparison.
      std::lock_guard k(satir_kilidi);
      satirlar.clear();
    }
    calistir([&]() -> Gorev<void> {
      auto b = co_await istemci.baglan(hedef());
      if (!b) {
        // ADD_FAILURE with co_return stands in for ASSERT_TRUE, whose plain return is not allowed
        // inside a coroutine.
        ADD_FAILURE() << b.hata().zincir();
        co_return;
      }
      auto tut = std::make_shared<Tutulan>();
      co_await d.davranis(*b, tut);
      if (d.sure_dolmali) {
        // Seeing a 31 s sleeper means the handshake limit is already running for the silent
        // connection.
        co_await saat->uyuyan_bekle(31s);
        // Kanıt vermeyen karşı taraf tek oturum yerini tutmaz: bu arada gelen izleyici girer.
        auto ara = co_await baglan(izleyici("abc234"));
        EXPECT_TRUE(ara.sonuc.tamam()) << metni(ara.sonuc);
        co_await acilisi_oku(ara);
        ara.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
        auto s = sunucu();
        // Only the busy flag is awaited here. yer_bosalsin would also wait for karsilanan to reach
        // zero, which cannot happen while the silent connection is open and the clock stands
        // still.
        co_await test::kosul_bekle([&] { return !s->mesgul.load(); });
        EXPECT_FALSE(b->kapanma_nedeni());
        saat->ilerlet(31s);
      }
      uygulama_kapanisi_bekle(co_await kapanisi_bekle(*b), KAPANIS_BITTI, GEREKCE_BITTI);
      co_await yer_bosalsin();
      auto sonraki = co_await baglan_ve_birak(izleyici("abc234"));
      EXPECT_TRUE(sonraki.tamam()) << metni(sonraki);
    });
    // Exactly one line: neither the viewer in between nor the one afterwards may add another.
    EXPECT_EQ(satirlari_al(), std::vector<std::string>{d.satir});
  }
}

// Betikli izleyici: ham iletileri kendisi yazar ve okur.
class QuicBetik : public QuicKabul {
 protected:
  using Betik = std::function<Gorev<void>(KontrolAkisi&, OturumBaglantisi&)>;
  // Bağlanır, akışı açar ve betiği yürütür; betikten sonra hostun kapanışını bekler.
  void betik_calistir(Betik betik, std::optional<KapanmaNedeni>* kapanis = nullptr) {
    calistir([&]() -> Gorev<void> {
      auto b = co_await istemci.baglan(hedef());
      if (!b) {
        ADD_FAILURE() << b.hata().zincir();
        co_return;
      }
      auto ob = quic_oturum_baglantisi(*b);
      auto akis = co_await ob->akis_ac();
      if (!akis) {
        ADD_FAILURE() << akis.hata().zincir();
        co_return;
      }
      co_await betik(*akis, *ob);
      // With a kapanis pointer the script leaves closing to the host and records the reason;
      // without one the viewer closes by itself. A caller passing the pointer must therefore use a
      // script that makes the host close without a clock step.
      if (kapanis) {
        *kapanis = co_await kapanisi_bekle(*b);
      } else {
        ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
      }
      co_await yer_bosalsin();
    });
  }

  // The greeting carries the public half of izleyici_anahtari, the same key that signs the account
  // proof in the tests below. The flag announces the account route instead of the password route.
  OturumMesaji merhaba(bool hesap = false) const {
    OturumMesaji::Merhaba m;
    m.numara = 987654321;
    m.ad = "betik";
    m.acik = izleyici_anahtari.acik();
    m.hesap = hesap;
    return m;
  }
};

TEST_F(QuicBetik, PakeMesajSayisiYanlis) {
  for (std::size_t n : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
    SCOPED_TRACE(n);
    yeni_host();
    {
      std::lock_guard k(satir_kilidi);
      satirlar.clear();
    }
    std::optional<KapanmaNedeni> kapanis;
    betik_calistir(
        [&](KontrolAkisi& a, OturumBaglantisi&) -> Gorev<void> {
          const OturumMesaji m = merhaba();
          (void)co_await test::ileti_gonder(*a.yazma, m, 3);
          // The host's greeting is consumed first, so the PAKE message is sent at its proper point
          // in the exchange and only the number of entries is wrong.
          auto hm = co_await test::ilk_ileti_al(*a.okuma);
          EXPECT_TRUE(hm.tamam() && hm->first.al<OturumMesaji::Merhaba>());
          OturumMesaji::PakeMesajlari p;
          // Every entry has the usual 33 bytes and starts with 0x53, so size and leading byte give
          // no other reason for the refusal.
          for (std::size_t i = 0; i < n; ++i) p.mesajlar.push_back(Baytlar(33, 0x53));
          (void)co_await test::ileti_gonder(*a.yazma, p);
        },
        &kapanis);
    // Protokol hatası: satır yazılır, bağlantı hemen "bitti" ile kapanır, sayaç değişmez.
    EXPECT_EQ(satirlari_al(), std::vector<std::string>{"oturum bitti: beklenmeyen el sıkışma mesajı"});
    ASSERT_TRUE(kapanis);
    uygulama_kapanisi_bekle(*kapanis, KAPANIS_BITTI, GEREKCE_BITTI);
    EXPECT_EQ(kilit().sayac, 0u);
  }
}

TEST_F(QuicBetik, HesapImzasiYanlisBoydaRetAlir) {
  int bilet_cagrisi = 0;
  baglam.kancalar.bilet_kancasi = [&](const std::string&, const std::string&,
                                      const AcikAnahtar&) -> std::optional<BiletSonucu> {
    // The counter must stay at zero: the signature is checked before the ticket hook is consulted.
    ++bilet_cagrisi;
    return BiletSonucu{};
  };
  for (std::size_t boy : {std::size_t{63}, std::size_t{65}, std::size_t{0}}) {
    SCOPED_TRACE(boy);
    yeni_host();
    std::optional<std::string> neden;
    std::string sonraki;
    betik_calistir([&](KontrolAkisi& a, OturumBaglantisi& ob) -> Gorev<void> {
      const OturumMesaji m = merhaba(true);
      (void)co_await test::ileti_gonder(*a.yazma, m, 3);
      (void)co_await test::ilk_ileti_al(*a.okuma);
      // Starts from a genuine signature tied to this connection. The resize then cuts it to 63
      // bytes, extends it to 65 with a 7, or empties it, so the length is what is wrong.
      auto imza = izleyici_anahtari.imzala(hesap_kaniti_metni(*ob.baglayici_cikar()));
      Baytlar i(imza.begin(), imza.end());
      i.resize(boy, 7);
      const OturumMesaji hk = OturumMesaji::HesapKaniti{"bilet", "bilet-imzasi", i};
      (void)co_await test::ileti_gonder(*a.yazma, hk);
      auto y = co_await test::ileti_al(*a.okuma);
      // neden remains unset if no Yanit arrives, so a missing answer fails the comparison below.
      if (y.tamam() && y->al<OturumMesaji::Yanit>()) neden = y->al<OturumMesaji::Yanit>()->neden;
      // Retten sonra host akışını temiz bitirir (okuma yarısını bırakıp akışı durdurmaz).
      auto son = co_await test::ileti_al(*a.okuma);
      sonraki = son.tamam() ? std::string("ileti") : son.hata().mesaj;
    });
    EXPECT_EQ(neden, "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
    EXPECT_EQ(sonraki, "early eof");
  }
  EXPECT_EQ(bilet_cagrisi, 0);
  // A refused account proof is an ordinary outcome and writes no line, unlike the protocol error
  // in PakeMesajSayisiYanlis.
  EXPECT_TRUE(satirlari_al().empty());
}

// ---------------------------------------------------------------------------------------------
// Aradaki adam: iki TLS oturumunu da kendisi sonlandırıp iletileri olduğu gibi aktaran bir aracı.
// İki bacağın dışa aktarılan değerleri farklıdır; hiçbir kanıt öbür bacakta tutmaz.

Gorev<void> aktar(AlmaAkisi o, GondermeAkisi y) {
  for (;;) {
    std::array<std::uint8_t, 512> t;
    auto n = co_await o.oku(t);
    if (!n || *n == 0) break;
    if (!(co_await y.yaz(std::span(t).first(*n)))) co_return;
  }
  (void)co_await y.bitir();
}

// Shared between the background relay and the test, so the connections stay alive after the relay
// coroutine ends. yukari is the leg to the viewer and asagi the leg to the host.
struct Araci {
  Baglanti yukari, asagi;
  bool farkli_baglayici = false;
};

Gorev<void> araci_yurut(Uc dinleyen, Uc baglanan, SoketAdresi host, std::shared_ptr<Araci> a) {
  auto y = co_await dinleyen.kabul_et();
  if (!y) co_return;
  a->yukari = *y;
  auto s = co_await baglanan.baglan(host);
  if (!s) co_return;
  a->asagi = *s;
  // Each leg has its own TLS session, so the exported values must differ. The tests rest on this,
  // because the relayed messages themselves are unchanged.
  a->farkli_baglayici = pake_baglayicisi_cikar(*y) != pake_baglayicisi_cikar(*s);
  auto ya = co_await y->cift_yonlu_kabul_et();
  if (!ya) co_return;
  auto aa = co_await s->cift_yonlu_ac();
  if (!aa) co_return;
  // Bir yön bitince (izleyici gitti ya da host akışı bitirdi) aktarım biter.
  co_await (aktar(ya->alma, aa->gonderme) || aktar(aa->alma, ya->gonderme));
}

class QuicAradakiAdam : public QuicKabul {
 protected:
  QuicAradakiAdam() {
    // Port 0 lets the system choose a free port, which aracili_baglan later reads back from the
    // endpoint. Failures throw because ASSERT macros cannot be used in a constructor.
    auto d = sunucu_ucu_kur(test::geri_dongu(0), OTURUM_ETIKETI);
    if (!d) throw std::runtime_error(d.hata().zincir());
    dinleyen = *d;
    auto b = istemci_ucu_kur(OTURUM_ETIKETI);
    if (!b) throw std::runtime_error(b.hata().zincir());
    baglanan = *b;
  }
  ~QuicAradakiAdam() override {
    dinleyen.kapat();
    baglanan.kapat();
  }

  Sonuc<GoruntuleyiciElSikismasi> aracili_baglan(ElSikismaGirdisi g) {
    Sonuc<GoruntuleyiciElSikismasi> r = Hata("çalışmadı");
    auto a = std::make_shared<Araci>();
    calistir([&]() -> Gorev<void> {
      auto ex = co_await asio::this_coro::executor;
      auto araci = test::arka_planda(ex, araci_yurut(dinleyen, baglanan, hedef(), a));
      const SoketAdresi ara_adres = test::geri_dongu(dinleyen.yerel_adres().port());
      auto iz = co_await baglan_uctan(istemci, ara_adres, std::move(g));
      r = std::move(iz.sonuc);
      // The order matters: closing the viewer's leg ends the relay, the relay is then awaited, and
      // only after that is the host's leg closed.
      if (iz.baglanti) iz.baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
      co_await araci->bekle();
      // Without this close the host would sit in its wait after the refusal, and no one advances
      // the clock here. The check covers a relay that returned before reaching the host.
      if (a->asagi) a->asagi.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
      co_await yer_bosalsin();
    });
    EXPECT_TRUE(a->farkli_baglayici);
    return r;
  }

  Uc dinleyen, baglanan;
};

TEST_F(QuicAradakiAdam, ParolaKanitiTutmaz) {
  // The password is correct, so the refusal can only come from the differing exported values that
  // enter the confirmation.
  auto r = aracili_baglan(izleyici("abc234"));
  EXPECT_EQ(metni(r), "Şifre yanlış");
  // Host için bu yanlış bir şifredir: sayılır, oturum olmaz.
  EXPECT_EQ(kilit().sayac, 1u);
  auto o = olaylari_al();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_NE(o[0].al<HostOlayi::Bitti>(), nullptr);
}

TEST_F(QuicAradakiAdam, HesapKanitiTutmaz) {
  int bilet_cagrisi = 0;
  baglam.kancalar.bilet_kancasi = [&](const std::string&, const std::string&,
                                      const AcikAnahtar&) -> std::optional<BiletSonucu> {
    ++bilet_cagrisi;
    return BiletSonucu{};
  };
  // Discards any server built earlier, so the hook set above is part of the one used here.
  yeni_host();
  auto g = izleyici("");
  g.bilet = std::make_pair(std::string("bilet"), std::string("bilet-imzasi"));
  auto r = aracili_baglan(std::move(g));
  EXPECT_EQ(metni(r), "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
  // The viewer signs the value of its own leg while the host checks against the other one, so the
  // signature fails before the ticket is looked at.
  EXPECT_EQ(bilet_cagrisi, 0);
}

}  // namespace
}  // namespace kestrova

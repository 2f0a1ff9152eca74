// Sunucu üzerinden ulaşma: bakma, anahtar denetimi, delik açma ya da aktarıcı ve kabul edilen
// oturum. Host gerçekten kaydolur; sunucu geri döngüdeki sınama sunucusudur.
#include <gtest/gtest.h>

#include <thread>

#include "cekirdek/baglanti/hedef.hpp"
#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/host_ortami.hpp"
#include "tests/ortak/kesif_yardimcilari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::SinyalSunucusu;
using test::SinyalSunucusuAyari;

// The same number as the default target "123 456 789" of bulus_ve_baglan, so lookups find the host
// that was registered.
constexpr std::uint32_t SABIT_NUMARA = 123456789;

SinyalSunucusuAyari sabit_numarali() {
  SinyalSunucusuAyari a;
  // The key is ignored: whichever host registers with this server gets SABIT_NUMARA, including the
  // second host in the alias test.
  a.numara_ver = [](const AcikAnahtar&) { return SABIT_NUMARA; };
  return a;
}

// Collects the lines printed for the user. The callback holds this, so the object must outlive the
// settings returned by ayar().
struct Gozlenen {
  std::vector<std::string> satirlar;
  HedefAyari ayar(bool delik_yok = false) {
    HedefAyari a;
    // The local search is off by default, so the host has to be found through the server although
    // it runs on the same machine.
    a.yerel_yok = true;
    a.delik.delik_yok = delik_yok;
    a.cikti = [this](const std::string& s) { satirlar.push_back(s); };
    return a;
  }
};

struct Sonuclar {
  // Starts as an error so that a run which never gets to hedefe_ulas can't look like a success.
  // The session result next to it is filled only after a successful ulasim.
  Sonuc<Ulasim> ulasim = Hata("çalışmadı");
  test::IzleyiciSonucu izleyici;
};

// Host kaydolur; izleyici hedefe ulaşır ve (ulaştıysa) oturumu açar.
Sonuclar bulus_ve_baglan(SinyalSunucusu& sunucu, test::HostOrtami& h, HedefAyari ayar, KayitAyari kayit,
                         std::string hedef = "123 456 789") {
  Sonuclar s;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), kayit);
    // The lookup must wait until the host is reachable; asked earlier, the server would not know
    // the number yet. EXPECT is used because ASSERT contains a plain return, which a coroutine
    // does not allow.
    const bool kayitli = co_await h.durum_bekle([](const auto& d) { return d && d->ulasilabilir; });
    EXPECT_TRUE(kayitli);
    const std::optional<std::string> adres = sunucu.adres();
    s.ulasim = co_await hedefe_ulas(adres, hedef, ayar);
    if (s.ulasim) {
      const std::string sifre(test::HOST_SIFRESI);
      // The session is opened inside the same coroutine, since the socket in ulasim belongs to
      // this io and can't be used once it has stopped.
      s.izleyici = co_await test::izleyici_oturumu(*s.ulasim, sifre);
    }
    // Reached after a failed ulasim too, so that the host does not keep running in the background
    // when the coroutine ends.
    co_await h.durdur();
    co_return 0;
  });
  return s;
}

// Sunucu, istemcinin kapatışını kendi iş parçacığında kaydeder: kayıt düşene dek (en çok 20 s) bekle.
std::vector<std::string> kapanislar(const SinyalSunucusu& sunucu, std::size_t en_az) {
  // When the time runs out, the list is returned as it is. The caller's comparison then fails with
  // the actual contents instead of the test hanging.
  for (int i = 0; i < 2000 && sunucu.gozlem().kapanis_nedenleri.size() < en_az; ++i)
    std::this_thread::sleep_for(10ms);
  return sunucu.gozlem().kapanis_nedenleri;
}

// The number and name come from the host's handshake answer, so they show that the session reached
// the right host. A failing ASSERT leaves only this helper, and the calling test goes on.
void oturum_kabul_edildi(const Sonuclar& s) {
  ASSERT_TRUE(s.izleyici.el_sikisma) << s.izleyici.el_sikisma.hata().zincir();
  EXPECT_EQ(s.izleyici.el_sikisma->bilgi.numara, SABIT_NUMARA);
  EXPECT_EQ(s.izleyici.el_sikisma->bilgi.ad, "host-pc");
}

TEST(SunucuYolu, GercekKarsiAdresleDogrudanYol) {
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  Gozlenen g;
  auto s = bulus_ve_baglan(sunucu, h, g.ayar(), h.ayar());
  ASSERT_TRUE(s.ulasim) << s.ulasim.hata().zincir();
  EXPECT_EQ(s.ulasim->yol, "Doğrudan");
  EXPECT_EQ(s.ulasim->numara, SABIT_NUMARA);
  // uc is set for a host found through the server, unlike IP targets, where it stays empty.
  EXPECT_TRUE(s.ulasim->uc);
  // The expected key is the host's own public key as reported by the server; nothing is pinned in
  // this test.
  EXPECT_EQ(s.ulasim->beklenen, h.acik());
  // The relay listens on udp_portu(), so a different port shows that the path does not run through
  // it.
  EXPECT_NE(s.ulasim->adres.port(), sunucu.udp_portu());
  ASSERT_EQ(g.satirlar.size(), 1u);
  EXPECT_EQ(g.satirlar[0], "Sunucu üzerinden bulundu: host-pc · Doğrudan (" + adres_metni(s.ulasim->adres) + ")");
  oturum_kabul_edildi(s);
  const auto go = sunucu.gozlem();
  EXPECT_EQ(kapanislar(sunucu, 1), std::vector<std::string>{"tamam"});
  EXPECT_GE(go.katilma_host, 1u);
  EXPECT_GE(go.katilma_izleyici, 1u);
  EXPECT_TRUE(h.hata_satirlari().empty());
}

// Yerel ağa yolu olmayan makine (yalnız geri döngü: yayın da öntanımlı yol da yok): yerel ağ
// sorgusu gönderilemez, bu "yerel ağda yok" sayılır ve yol sunucuyla sürer.
TEST(SunucuYolu, YerelAgaYolYoksaSunucuyaGecilir) {
  KESTROVA_YALNIZ_GERI_DONGUDE();
  auto bulgu = test::sonuc_calistir([]() -> Gorev<Sonuc<std::optional<YerelBulgu>>> {
    const std::string sorgu = "KSTV?123456789";
    const std::optional<std::uint32_t> istenen = SABIT_NUMARA;
    const KesifAgAyari yayin;
    co_return co_await yerelde_ara(sorgu, istenen, yayin);
  });
  // Two levels are checked: the search itself succeeds, and the optional inside it is empty. A
  // send error reported as a failure would stop hedefe_ulas before it could try the server.
  ASSERT_TRUE(bulgu) << bulgu.hata().zincir();
  EXPECT_FALSE(*bulgu);

  Gozlenen g;
  auto yerelli = g.ayar();
  // The local search is switched on here, so both calls below go through the failing broadcast
  // first.
  yerelli.yerel_yok = false;
  auto sunucusuz = test::sonuc_calistir([&]() -> Gorev<Sonuc<Ulasim>> {
    const std::optional<std::string> sunucu_yok;
    const std::string hedef = "123 456 789";
    co_return co_await hedefe_ulas(sunucu_yok, hedef, yerelli);
  });
  ASSERT_FALSE(sunucusuz);
  // Without a server the flow ends in the ordinary "not found" message, not in a network error
  // from the failed send.
  EXPECT_EQ(sunucusuz.hata().mesaj, "123 456 789 yerel ağda bulunamadı");

  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  // The same settings with a server: the empty local search is followed by the server lookup, and
  // a session is opened.
  auto s = bulus_ve_baglan(sunucu, h, yerelli, h.ayar());
  ASSERT_TRUE(s.ulasim) << s.ulasim.hata().zincir();
  EXPECT_EQ(s.ulasim->numara, SABIT_NUMARA);
  oturum_kabul_edildi(s);
}

TEST(SunucuYolu, KaraDelikteAktariciyaDuser) {
  SinyalSunucusuAyari sa = sabit_numarali();
  sa.kara_delik = true;
  SinyalSunucusu sunucu(sa);
  test::HostOrtami h;
  Gozlenen g;
  auto s = bulus_ve_baglan(sunucu, h, g.ayar(), h.ayar());
  ASSERT_TRUE(s.ulasim) << s.ulasim.hata().zincir();
  EXPECT_EQ(s.ulasim->yol, "Aktarıcı üzerinden");
  // On the relay path the address is the server's UDP port, not the host's. The host is still
  // identified by its key and number.
  EXPECT_EQ(s.ulasim->adres, SoketAdresi(asio::ip::make_address("127.0.0.1"), sunucu.udp_portu()));
  oturum_kabul_edildi(s);
  const auto go = sunucu.gozlem();
  EXPECT_GE(go.vazgec, 1u);     // izleyicinin '~' paketleri aktarıcıdan geçti
  EXPECT_GT(go.aktarilan, 4u);  // QUIC trafiği aktarıcıdan
}

TEST(SunucuYolu, DelikKapaliykenAktariciKayipliVeGecikmeli) {
  SinyalSunucusuAyari sa = sabit_numarali();
  // A tenth of the relayed packets is dropped and the rest arrive 20 ms late. The handshake must
  // still complete, which relies on QUIC sending lost data again.
  sa.aktarma_kaybi = 0.1;
  sa.aktarma_gecikmesi = 20ms;
  SinyalSunucusu sunucu(sa);
  test::HostOrtami h;
  auto kayit = h.ayar();
  // Hole punching is turned off on both sides: for the host here, and for the viewer through
  // g.ayar(true).
  kayit.delik.delik_yok = true;
  Gozlenen g;
  auto s = bulus_ve_baglan(sunucu, h, g.ayar(true), kayit);
  ASSERT_TRUE(s.ulasim) << s.ulasim.hata().zincir();
  EXPECT_EQ(s.ulasim->yol, "Aktarıcı üzerinden");
  EXPECT_EQ(s.ulasim->adres.port(), sunucu.udp_portu());
  oturum_kabul_edildi(s);
  EXPECT_EQ(sunucu.gozlem().vazgec, 0u);  // delik açılmadı
}

TEST(SunucuYolu, SabitAnahtarFarkliysaDelikAcilmaz) {
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  Gozlenen g;
  auto ayar = g.ayar();
  // The pinned key consists of 0x42 bytes and differs from the host's real key, so the answer from
  // the server fails the key check.
  ayar.bilinen_anahtar = [](std::string_view) {
    AcikAnahtar a{};
    a.fill(0x42);
    return std::optional<AcikAnahtar>(a);
  };
  // İzleyici vazgeçer; hostun boşa başlayan aktarılan oturumu çabuk bitsin.
  auto kayit = h.ayar();
  kayit.delik.sureler.karsi_host = 100ms;
  kayit.aktarici_bekleme = 100ms;
  auto s = bulus_ve_baglan(sunucu, h, ayar, kayit, "123456789");
  ASSERT_FALSE(s.ulasim);
  EXPECT_EQ(s.ulasim.hata().mesaj,
            "123456789 bilgisayarının kimliği değişti. Bilgisayar yeniden kurulduysa normaldir; emin "
            "değilseniz bağlanmayın.");
  // The refusal comes before the viewer sends its first join packet, so neither relay nor hole
  // punching is tried, and no "found" line is printed either.
  EXPECT_EQ(sunucu.gozlem().katilma_izleyici, 0u);
  EXPECT_TRUE(g.satirlar.empty());
}

TEST(SunucuYolu, YokVeBeklenmeyenYanitlar) {
  // No host registers here, so the server knows no such number. The message shows the number in
  // groups although it was typed without spaces.
  SinyalSunucusu sunucu;
  Gozlenen g;
  auto sonuc = test::sonuc_calistir([&]() -> Gorev<Sonuc<Ulasim>> {
    const std::optional<std::string> adres = sunucu.adres();
    const std::string hedef = "987654321";
    const HedefAyari ayar = g.ayar();
    co_return co_await hedefe_ulas(adres, hedef, ayar);
  });
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.hata().mesaj, "987 654 321 şu an çevrimdışı");
  // The connection to the server is closed properly after a negative answer too, with the same
  // reason as after a successful lookup.
  EXPECT_EQ(kapanislar(sunucu, 1), std::vector<std::string>{"tamam"});
}

TEST(SunucuYolu, SunucuYanitlamazsaVeUlasilamazsa) {
  SinyalSunucusuAyari sa;
  // The connection is established but the lookup gets no answer, so yanit_siniri ends the wait and
  // not the connection limit.
  sa.bul_yanitsiz = true;
  SinyalSunucusu sunucu(sa);
  asio::io_context io;
  // A bound socket that nobody reads. The port is taken, so the system sends no "port unreachable"
  // reply and the connection attempt runs into its time limit. It must stay open until the second
  // call is over.
  asio::ip::udp::socket bos(io, SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
  Gozlenen g;
  auto ayar = g.ayar();
  ayar.yanit_siniri = 200ms;
  auto yanitsiz = test::sonuc_calistir([&]() -> Gorev<Sonuc<Ulasim>> {
    const std::optional<std::string> adres = sunucu.adres();
    const std::string hedef = "987654321";
    co_return co_await hedefe_ulas(adres, hedef, ayar);
  });
  ASSERT_FALSE(yanitsiz);
  EXPECT_EQ(yanitsiz.hata().mesaj, "sunucu yanıt vermedi");

  // This limit covers setting up the connection, and it leads to a different message from that of
  // a server which connects but stays silent.
  ayar.baglanti_siniri = 200ms;
  auto ulasilamaz = test::sonuc_calistir([&]() -> Gorev<Sonuc<Ulasim>> {
    const std::optional<std::string> adres = adres_metni(bos.local_endpoint());
    const std::string hedef = "987654321";
    co_return co_await hedefe_ulas(adres, hedef, ayar);
  });
  ASSERT_FALSE(ulasilamaz);
  EXPECT_EQ(ulasilamaz.hata().mesaj, "Kestrova sunucusuna ulaşılamadı");
}

TEST(SunucuYolu, TakmaAdSunucudanAnahtarliGelir) {
  // Hesap sunucusu takma adı çözer; sunucunun bildirdiği anahtar onunla aynı olmalı.
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  Gozlenen g;
  auto ayar = g.ayar();
  ayar.takma_adi_coz = [&h](const std::string& ad) -> Sonuc<TakmaAdKaydi> {
    // The target is typed as "Ofis@Firma". Any spelling other than the lower-case one gives an
    // error here, so success also shows that the name was normalised before the lookup.
    if (ad != "ofis@firma") return basarisiz(Hata("yok"));
    // The alias record carries the host's real key, which must equal the key reported by the
    // signalling server.
    return TakmaAdKaydi{SABIT_NUMARA, h.acik()};
  };
  auto s = bulus_ve_baglan(sunucu, h, ayar, h.ayar(), "Ofis@Firma");
  ASSERT_TRUE(s.ulasim) << s.ulasim.hata().zincir();
  EXPECT_EQ(s.ulasim->numara, SABIT_NUMARA);
  oturum_kabul_edildi(s);

  // Hesap sunucusunun anahtarı başkaysa sinyal sunucusunun yanıtı reddedilir.
  test::HostOrtami h2;
  auto ayar2 = g.ayar();
  ayar2.takma_adi_coz = [](const std::string&) -> Sonuc<TakmaAdKaydi> {
    AcikAnahtar baska{};
    // A key of 0x01 bytes is not the key of h2. The number still leads to h2, but the key from the
    // alias record decides.
    baska.fill(1);
    return TakmaAdKaydi{SABIT_NUMARA, baska};
  };
  auto kayit2 = h2.ayar();
  // The viewer gives up after the key check, so the host waits for nobody. Short limits let its
  // started relay session end quickly, as in the pinned key test.
  kayit2.delik.sureler.karsi_host = 100ms;
  kayit2.aktarici_bekleme = 100ms;
  auto t = bulus_ve_baglan(sunucu, h2, ayar2, kayit2, "ofis@firma");
  ASSERT_FALSE(t.ulasim);
  EXPECT_NE(t.ulasim.hata().mesaj.find("kimliği değişti"), std::string::npos);
}

TEST(SunucuYolu, IkinciIzleyiciMesgulYanitiAlir) {
  // İki izleyici aynı hosta sunucu üzerinden gelir: ilki oturumdayken ikincisinin aktarılan
  // oturumu da kurulur, ama meşgul yanıtını alır.
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  Gozlenen g;
  Sonuc<Ulasim> ikinci_ulasim = Hata("çalışmadı");
  test::IzleyiciSonucu birinci, ikinci;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), h.ayar());
    EXPECT_TRUE(co_await h.durum_bekle([](const auto& d) { return d && d->ulasilabilir; }));
    const std::optional<std::string> adres = sunucu.adres();
    const std::string hedef = "123456789";
    const HedefAyari ayar = g.ayar();
    auto u = co_await hedefe_ulas(adres, hedef, ayar);
    EXPECT_TRUE(u) << u.hata().zincir();
    if (u) {
      const std::string sifre(test::HOST_SIFRESI);
      // Runs while the first session is open, which guarantees the order: the second viewer
      // arrives only when the host is already occupied. The function object is a named local and
      // stays alive until birinci is finished.
      std::function<Gorev<void>()> oturumda = [&]() -> Gorev<void> {
        ikinci_ulasim = co_await hedefe_ulas(adres, hedef, ayar);
        if (ikinci_ulasim) ikinci = co_await test::izleyici_oturumu(*ikinci_ulasim, sifre);
      };
      birinci = co_await test::izleyici_oturumu(*u, sifre, oturumda);
    }
    co_await h.durdur();
    co_return 0;
  });
  ASSERT_TRUE(birinci.el_sikisma) << birinci.el_sikisma.hata().zincir();
  ASSERT_TRUE(ikinci_ulasim) << ikinci_ulasim.hata().zincir();
  // Reaching the host succeeds and only the handshake fails, so the refusal comes from the host
  // and not from the server.
  ASSERT_FALSE(ikinci.el_sikisma);
  // The whole error chain is searched, because the host's text may be wrapped in outer errors.
  EXPECT_NE(ikinci.el_sikisma.hata().zincir().find("Bu bilgisayara şu an başka biri bağlı"), std::string::npos)
      << ikinci.el_sikisma.hata().zincir();
}

TEST(SunucuYolu, CevrimiciSorgusuSirayla) {
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  Sonuc<std::vector<bool>> durumlar = Hata("çalışmadı"), bos = Hata("çalışmadı");
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), h.ayar());
    EXPECT_TRUE(co_await h.durum_bekle([](const auto& d) { return d && d->ulasilabilir; }));
    const std::string adres = sunucu.adres();
    // The registered number stands between two unknown ones, so the expected {false, true, false}
    // also checks that answers keep the order of the question.
    const std::vector<std::uint32_t> numaralar{5, SABIT_NUMARA, 6};
    const HedefAyari ayar;
    durumlar = co_await cevrimici_sor(adres, numaralar, ayar);
    // An empty list is a valid question with an empty answer, not an error.
    const std::vector<std::uint32_t> hic;
    bos = co_await cevrimici_sor(adres, hic, ayar);
    co_await h.durdur();
    co_return 0;
  });
  ASSERT_TRUE(durumlar) << durumlar.hata().zincir();
  EXPECT_EQ(*durumlar, (std::vector<bool>{false, true, false}));
  ASSERT_TRUE(bos) << bos.hata().zincir();
  EXPECT_TRUE(bos->empty());
  // Two closings are expected, so the empty question opens a server connection of its own and
  // closes it again.
  EXPECT_EQ(kapanislar(sunucu, 2), (std::vector<std::string>{"tamam", "tamam"}));
}

TEST(SunucuYolu, IzleyiciGelmezseAktariciHatasi) {
  // Sunucu hosta bir belirteç duyurur ama hiçbir izleyici gelmez: host "aktarıcı: …" yazar ve
  // kaydı sürer.
  SinyalSunucusu sunucu(sabit_numarali());
  test::HostOrtami h;
  auto kayit = h.ayar();
  // The host waits 100 ms for a peer address, falls back to the relay and allows 150 ms more for a
  // connection there, so the error appears after a fraction of a second.
  kayit.delik.sureler.karsi_host = 100ms;
  kayit.aktarici_bekleme = 150ms;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), kayit);
    EXPECT_TRUE(co_await h.durum_bekle([](const auto& d) { return d && d->ulasilabilir; }));
    // Token 77 is pushed straight to the registered host without any lookup, so no viewer knows it
    // or will join with it.
    sunucu.kayitliya_gonder(SABIT_NUMARA, SinyalMesaji(SinyalMesaji::Gelen{77}));
    EXPECT_TRUE(co_await h.hata_satiri_bekle());
    // Checked after the error line has appeared: a failed relay session must not end the
    // registration with the server.
    EXPECT_TRUE(h.internet->oku()->ulasilabilir);
    co_await h.durdur();
    co_return 0;
  });
  EXPECT_EQ(h.hata_satirlari(), std::vector<std::string>{"aktarıcı: aktarıcıdan bağlantı gelmedi"});
  // The host did join the relay with the token, so the error stems from the missing viewer and not
  // from a failed join.
  EXPECT_GE(sunucu.gozlem().katilma_host, 1u);
}

}  // namespace
}  // namespace kestrova

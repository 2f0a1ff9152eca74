// Yerel ağ keşfinin soketleri: yanıtlayıcı ve sorgu. Geri döngüde tekil gönderimle, yayın ise
// yalnız testin kendi ağ ad alanında.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cekirdek/baglanti/hedef.hpp"
#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ag_kurulumu.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/kesif_yardimcilari.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// The same digits are written out by hand in the query strings, in the fake reply
// "KSTV!123456789;7171;dogru" and in the target "123-456-789", so a change here has to be made
// there too.
constexpr std::uint32_t NUMARA = 123456789;

// Geri döngüde, rastgele portta yanıtlayıcı; sorgu ona tekil gider.
KesifAgAyari geri_dongu_ayari() {
  KesifAgAyari a;
  a.dinleme_adresi = "127.0.0.1";
  // Port 0 lets the system pick a free port. Callers must copy the real port back into the
  // settings before they query.
  a.port = 0;
  // A loopback address is not widened to the interfaces' broadcast addresses (see the
  // YayinHedefleri table), so the query reaches this one address.
  a.yayin_adresi = "127.0.0.1";
  a.toplam_bekleme = 400ms;
  a.yineleme = 100ms;
  return a;
}

// One query: the text sent as it stands, and the number the reply must carry. With no number, the
// first reply that decodes is accepted.
struct Arama {
  std::string sorgu;
  std::optional<std::uint32_t> istenen;
};

// Bir yanıtlayıcı başlatır, sorguları sırayla sorar, yanıtlayıcıyı durdurur.
std::vector<std::optional<YerelBulgu>> sor(std::shared_ptr<TakmaAdHucresi> takma_ad, bool tarama,
                                           std::vector<Arama> aramalar,
                                           std::function<void()> aradaki = {}) {
  // The lambda captures by reference. That holds because gorev_calistir hands back the finished
  // result, so the arguments of sor outlive the coroutine.
  return test::gorev_calistir([&]() -> Gorev<std::vector<std::optional<YerelBulgu>>> {
    test::CalisanYanitici y;
    auto ayar = geri_dongu_ayari();
    std::string ad = "MASA";
    co_await y.baslat(NUMARA, 7070, ad, takma_ad, tarama, ayar);
    // EXPECT rather than ASSERT: a fatal gtest assertion contains a plain return, which a
    // coroutine body cannot have.
    EXPECT_NE(y.port(), 0) << y.hata();
    // Until now the port was 0. The queries need the one the responder was actually given, so this
    // must follow baslat.
    ayar.port = y.port();
    std::vector<std::optional<YerelBulgu>> sonuc;
    for (const auto& a : aramalar) {
      // Runs once, just before the query at index size / 2, because sonuc grows by one on every
      // pass. With four queries it fires when two results are in, so queries 0 and 1 see the old
      // state and 2 and 3 the new one.
      if (aradaki && sonuc.size() == aramalar.size() / 2) aradaki();
      auto b = co_await yerelde_ara(a.sorgu, a.istenen, ayar);
      EXPECT_TRUE(b) << b.hata().zincir();
      // A failed search is stored as an empty result too, which keeps sonuc[i] paired with
      // aramalar[i].
      sonuc.push_back(b ? *b : std::nullopt);
    }
    y.durdur();
    co_return sonuc;
  });
}

TEST(YerelAg, YanitlayiciSorgulariAyirir) {
  auto takma = std::make_shared<TakmaAdHucresi>(std::optional<std::string>("ofis@firma"));
  const auto s = sor(takma, false,
                     {
                         {"KSTV?123456789", NUMARA},   // kendi numarası
                         {"KSTV?123 456 789", std::nullopt},  // gruplu biçim eşleşmez
                         {"KSTV?0123456789", std::nullopt},   // öndeki sıfır eşleşmez
                         {"KSTV?@ofis@firma", std::nullopt},  // takma ad, harfi harfine
                         {"KSTV?@Ofis@firma", std::nullopt},  // büyük harf eşleşmez
                         {"KSTV?*", std::nullopt},            // tarama kapalı
                     });
  ASSERT_EQ(s.size(), 6u);
  // Fatal, because the next lines dereference s[0].
  ASSERT_TRUE(s[0]);
  // 7070 is the port handed to baslat for announcing, not the UDP port on which the responder
  // answered.
  EXPECT_EQ(s[0]->duyuru, (YerelDuyuru{NUMARA, 7070, "MASA"}));
  EXPECT_TRUE(s[0]->kaynak.address().is_loopback());
  EXPECT_FALSE(s[1]);
  EXPECT_FALSE(s[2]);
  EXPECT_TRUE(s[3]);
  EXPECT_FALSE(s[4]);
  EXPECT_FALSE(s[5]);
}

TEST(YerelAg, TaramaYalnizAyarAcikkenVeTakmaAdDegisinceYeniAd) {
  auto takma = std::make_shared<TakmaAdHucresi>();
  // Takma adı olmayan host hiçbir takma ad sorgusuna yanıt vermez; sonra verilen ad
  // sonraki sorgudan itibaren eşleşir.
  const auto s = sor(takma, true,
                     {{"KSTV?@", std::nullopt}, {"KSTV?*", std::nullopt}, {"KSTV?@yeni@firma", std::nullopt},
                      {"KSTV?*x", std::nullopt}},
                     [&] { takma->yaz(std::string("yeni@firma")); });
  // The alias is written between the second and third query: s[0] and s[1] ran with an empty cell,
  // s[2] and s[3] with "yeni@firma".
  ASSERT_EQ(s.size(), 4u);
  // "KSTV?@" carries an empty alias. An unset alias must not count as equal to it.
  EXPECT_FALSE(s[0]);
  EXPECT_TRUE(s[1]);
  EXPECT_TRUE(s[2]);
  EXPECT_FALSE(s[3]);  // 7 baytlık "KSTV?*x" tarama değildir
}

TEST(YerelAg, IkinciYanitlayiciPortuAlamaz) {
  test::gorev_calistir([&]() -> Gorev<int> {
    test::CalisanYanitici a, b;
    auto ayar = geri_dongu_ayari();
    std::string ad = "a";
    std::shared_ptr<TakmaAdHucresi> takma;
    co_await a.baslat(1, 1, ad, takma, false, ayar);
    // Reusing the port the first responder really got is what forces the collision. With 0 the
    // second would simply get another free port.
    ayar.port = a.port();
    co_await b.baslat(2, 2, ad, takma, false, ayar);
    // The failed bind is already visible when baslat returns: the responder has ended and hata()
    // holds the reason.
    EXPECT_TRUE(b.bitti());
    EXPECT_NE(b.hata().find("dinlenemedi"), std::string::npos) << b.hata();
    a.durdur();
    co_return 0;
  });
}

// Sahte bir yanıtlayıcı: her sorguya önce bozuk yanıtlar, sonra başka bir numara, en son istenen
// numara ile yanıt verir. Sorgu yalnız istenen numarayı ve geçerli duyuruyu almalı.
TEST(YerelAg, SorguUygunsuzYanitlariAtlar) {
  asio::io_context sahte_io;
  // Bound before the thread starts, so the port is known and an early query waits in the socket's
  // queue instead of being lost.
  asio::ip::udp::socket sahte(sahte_io, SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = sahte.local_endpoint().port();
  std::atomic<bool> dur{false};
  std::thread is([&] {
    std::array<std::uint8_t, 256> t{};
    SoketAdresi kaynak;
    // A blocking receive would not look at dur again once the queries stop, and the join below
    // would hang.
    sahte.non_blocking(true);
    while (!dur) {
      std::error_code ec;
      const auto n = sahte.receive_from(asio::buffer(t), kaynak, 0, ec);
      // An empty queue also arrives here as an error, so the loop naps for 1 ms and then checks
      // dur again.
      if (ec) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      (void)n;
      // Order matters. The first three do not decode as announcements, the fourth is valid but has
      // another number, and the fifth is the wanted one. A search for NUMARA must pass over four
      // replies, while a search without a number stops at the fourth.
      const std::string yanitlar[] = {"\xff\xfe bozuk", "KSTV?*", "KSTV!", "KSTV!111111111;7070;baska",
                                      "KSTV!123456789;7171;dogru"};
      // Send errors are ignored, so one failed reply does not end the loop.
      for (const auto& y : yanitlar) sahte.send_to(asio::buffer(y), kaynak, 0, ec);
    }
  });
  auto ayar = geri_dongu_ayari();
  ayar.port = port;
  auto b = test::sonuc_calistir([&]() -> Gorev<Sonuc<std::optional<YerelBulgu>>> {
    const std::string sorgu = "KSTV?123456789";
    const std::optional<std::uint32_t> istenen = NUMARA;
    co_return co_await yerelde_ara(sorgu, istenen, ayar);
  });
  auto herhangi = test::sonuc_calistir([&]() -> Gorev<Sonuc<std::optional<YerelBulgu>>> {
    const std::string sorgu = "KSTV?123456789";
    const std::optional<std::uint32_t> istenen;
    co_return co_await yerelde_ara(sorgu, istenen, ayar);
  });
  // Stop and join come before the ASSERTs: a fatal one returns from the test, and destroying a
  // thread that is still joinable calls std::terminate.
  dur = true;
  is.join();
  ASSERT_TRUE(b) << b.hata().zincir();
  // Two layers: the outer value says whether the search ran without error, the inner one whether
  // anybody suitable answered.
  ASSERT_TRUE(*b);
  EXPECT_EQ((*b)->duyuru, (YerelDuyuru{NUMARA, 7171, "dogru"}));
  // Numara istenmezse çözülen ilk duyuru kazanır.
  ASSERT_TRUE(herhangi && *herhangi);
  EXPECT_EQ((*herhangi)->duyuru.numara, 111111111u);
}

TEST(YerelAg, GecersizYayinAdresiHatadir) {
  KesifAgAyari ayar;
  ayar.yayin_adresi = "yayin";
  auto b = test::sonuc_calistir([&]() -> Gorev<Sonuc<std::optional<YerelBulgu>>> {
    const std::string sorgu = "KSTV?1";
    const std::optional<std::uint32_t> istenen;
    co_return co_await yerelde_ara(sorgu, istenen, ayar);
  });
  // It must be an error. A search that merely found nobody would be a successful result holding an
  // empty optional.
  EXPECT_FALSE(b);
}

asio::ip::address_v4 v4(const char* m) { return asio::ip::make_address_v4(m); }

TEST(YerelAg, YayinHedefleri) {
  // Each entry is an interface's own address followed by its broadcast address, if it has one.
  const std::vector<platform::AgArayuzu> arayuzler = {
      {v4("127.0.0.1"), std::nullopt},                // geri döngü: yayını yok
      {v4("10.0.0.5"), v4("10.0.0.255")},
      {v4("192.168.1.7"), v4("192.168.1.255")},
      {v4("10.0.0.6"), v4("10.0.0.255")},             // aynı ağda ikinci adres
      {v4("172.16.0.2"), std::nullopt},               // noktadan noktaya
  };
  struct Durum {
    const char* verilen;
    std::vector<const char*> beklenen;
  };
  const Durum durumlar[] = {
      {"255.255.255.255", {"255.255.255.255", "10.0.0.255", "192.168.1.255"}},
      {"127.0.0.1", {"127.0.0.1"}},        // tekil sorgu (sınamalar): yalnız kendisi
      {"10.0.0.255", {"10.0.0.255"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.verilen);
    std::vector<std::string> h;
    for (const auto& a : yayin_hedefleri(asio::ip::make_address(d.verilen), arayuzler)) h.push_back(a.to_string());
    EXPECT_EQ(h, std::vector<std::string>(d.beklenen.begin(), d.beklenen.end()));
  }
  std::vector<std::string> yalniz;
  // With no interfaces known, the limited broadcast is still tried.
  for (const auto& a : yayin_hedefleri(asio::ip::make_address("255.255.255.255"), {})) yalniz.push_back(a.to_string());
  EXPECT_EQ(yalniz, std::vector<std::string>{"255.255.255.255"});
}

TEST(YerelAg, BuMakineninAdresi) {
  const std::vector<platform::AgArayuzu> arayuzler = {{v4("10.0.0.5"), v4("10.0.0.255")}};
  const std::pair<const char*, bool> durumlar[] = {
      {"10.0.0.5", true}, {"127.0.0.1", true}, {"127.0.1.1", true}, {"::1", true},
      {"10.0.0.6", false}, {"192.168.1.40", false}, {"fe80::1", false},
      {"", true}, {"bilinmiyor", true},  // kaynağı bilinmeyen bu makineninki sayılır
  };
  for (const auto& [ip, beklenen] : durumlar) EXPECT_EQ(bu_makinenin_adresi(ip, arayuzler), beklenen) << ip;
}

// ---------------------------------------------------------------------------------------------
// Gerçek yayınla (255.255.255.255:7071), testin kendi ağ ad alanında.

struct YerelHedef {
  std::vector<std::string> satirlar;
  std::vector<std::string> sorulan_takma_adlar;
  // Both callbacks capture this, so the object must stay in place and outlive the settings it
  // returns.
  HedefAyari ayar() {
    HedefAyari a;
    a.yerel_yok = false;
    a.cikti = [this](const std::string& s) { satirlar.push_back(s); };
    // Records the name and always fails, which pushes an alias target on to the local network
    // search.
    a.takma_adi_coz = [this](const std::string& t) -> Sonuc<TakmaAdKaydi> {
      sorulan_takma_adlar.push_back(t);
      return basarisiz(Hata("takma ad bulunamadı"));
    };
    return a;
  }
};

// Every field starts as an error, so a step that did not run reads as a failure and not as an
// empty success.
struct YayinSonucu {
  Sonuc<Ulasim> numarayla = Hata("çalışmadı");
  Sonuc<Ulasim> takma_adla = Hata("çalışmadı");
  Sonuc<Ulasim> baskasi = Hata("çalışmadı");
  Sonuc<std::optional<YerelBulgu>> tarama = Hata("çalışmadı");
};

YayinSonucu yayinla(YerelHedef& h, bool tarama) {
  return test::gorev_calistir([&]() -> Gorev<YayinSonucu> {
    YayinSonucu s;
    test::CalisanYanitici y;
    auto takma = std::make_shared<TakmaAdHucresi>(std::optional<std::string>("ofis@firma"));
    std::string ad = "Ofis Bilgisayarı";
    // Default settings, so this uses the real discovery port and real broadcast, unlike
    // geri_dongu_ayari.
    const KesifAgAyari kesif;
    co_await y.baslat(NUMARA, 7443, ad, takma, tarama, kesif);
    EXPECT_NE(y.port(), 0) << y.hata();
    const std::optional<std::string> sunucu;
    const HedefAyari ayar = h.ayar();
    // The separators have to be dropped before the query is made, since the responder does not
    // match grouped digits.
    std::string hedef = "123-456-789";
    s.numarayla = co_await hedefe_ulas(sunucu, hedef, ayar);
    hedef = "  Ofis@Firma ";
    s.takma_adla = co_await hedefe_ulas(sunucu, hedef, ayar);
    // A well-formed number that the only responder here does not own.
    hedef = "987654321";
    s.baskasi = co_await hedefe_ulas(sunucu, hedef, ayar);
    const std::string tarama_sorgusu(TARAMA_SORGUSU);
    const std::optional<std::uint32_t> hic;
    s.tarama = co_await yerelde_ara(tarama_sorgusu, hic, kesif);
    y.durdur();
    co_return s;
  });
}

TEST(YerelAgYayini, NumarayaVeTakmaAdaYanitVerilirTaramaAyarla) {
  // A socket stays in the network namespace it was created in, so this has to come before yayinla
  // opens any.
  KESTROVA_AG_ALANINDA();
  YerelHedef h;
  auto s = yayinla(h, false);
  ASSERT_TRUE(s.numarayla) << s.numarayla.hata().zincir();
  EXPECT_EQ(s.numarayla->yol, "Yerel ağ");
  EXPECT_EQ(s.numarayla->numara, NUMARA);
  // The address to connect to combines the reply's source IP with the announced port, 7443, not
  // the discovery port.
  EXPECT_EQ(s.numarayla->adres.port(), 7443);
  EXPECT_FALSE(s.numarayla->uc);
  EXPECT_FALSE(s.numarayla->beklenen);
  const std::string kaynak = s.numarayla->adres.address().to_string();
  // Either address may be the source of the reply. The value is kept because the output line
  // checked below must show the same one.
  EXPECT_TRUE(kaynak == "10.71.0.1" || kaynak == "10.71.0.2") << kaynak;

  // Hesap sunucusu takma adı bilmiyor: kırpılmış, küçük harfli ad önce ona sorulur, sonra yerel ağa.
  ASSERT_TRUE(s.takma_adla) << s.takma_adla.hata().zincir();
  EXPECT_EQ(s.takma_adla->yol, "Yerel ağ");
  EXPECT_EQ(s.takma_adla->numara, NUMARA);
  // Three targets were tried but only one name was asked for: numeric targets do not go through
  // the alias resolver.
  ASSERT_EQ(h.sorulan_takma_adlar.size(), 1u);
  EXPECT_EQ(h.sorulan_takma_adlar[0], "ofis@firma");

  ASSERT_FALSE(s.baskasi);
  EXPECT_EQ(s.baskasi.hata().mesaj, "987 654 321 yerel ağda bulunamadı");

  ASSERT_TRUE(s.tarama);
  // With scanning off the search itself succeeds and is simply empty.
  EXPECT_FALSE(*s.tarama);

  // One line for each target found, by number and by alias. The failed third target prints none.
  ASSERT_EQ(h.satirlar.size(), 2u);
  EXPECT_EQ(h.satirlar[0], "Yerel ağda bulundu: Ofis Bilgisayarı (" + kaynak + ":7443)");
}

TEST(YerelAgYayini, TaramaAyarAcikkenYanitlanir) {
  KESTROVA_AG_ALANINDA();
  YerelHedef h;
  auto s = yayinla(h, true);
  ASSERT_TRUE(s.tarama) << s.tarama.hata().zincir();
  ASSERT_TRUE(*s.tarama);
  EXPECT_EQ((*s.tarama)->duyuru, (YerelDuyuru{NUMARA, 7443, "Ofis Bilgisayarı"}));
}

TEST(YerelAgYayini, KesifKapaliykenYayinYok) {
  KESTROVA_AG_ALANINDA();
  // Bir dinleyici 7071'de bekler; KESTROVA_YEREL_YOK boş değerle de keşfi kapatır.
  auto sonuc = test::sonuc_calistir([&]() -> Gorev<std::pair<Sonuc<Ulasim>, bool>> {
    auto ex = co_await asio::this_coro::executor;
    // Bound before the search, so a broadcast sent during it would be waiting in this socket's
    // queue afterwards.
    asio::ip::udp::socket dinleyici(ex, SoketAdresi(asio::ip::address_v4::any(), KESIF_PORTU));
    ::setenv("KESTROVA_YEREL_YOK", "", 1);
    HedefAyari a;
    const std::optional<std::string> sunucu;
    const std::string hedef = "123456789";
    auto u = co_await hedefe_ulas(sunucu, hedef, a);
    ::unsetenv("KESTROVA_YEREL_YOK");
    // Checked without waiting, once hedefe_ulas has returned. Any queued datagram means that
    // something was broadcast.
    const bool geldi = dinleyici.available() > 0;
    co_return std::make_pair(std::move(u), geldi);
  });
  ASSERT_FALSE(sonuc.first);
  EXPECT_EQ(sonuc.first.hata().mesaj, "123 456 789 yerel ağda bulunamadı");
  EXPECT_FALSE(sonuc.second);
}

// Öntanımlı yolu olmayan yerel ağ: sınırlı yayın hemen "Network is unreachable" ile düşer, sorgu
// arayüzün yönlü yayın adresinden komşu ad alanındaki gerçek hosta ulaşır (tarama da numarayla
// arama da).
TEST(YerelAgYayini, OntanimliYolsuzAgdaKomsuHostBulunur) {
  KESTROVA_AG_ALANINDA();
  test::KomsuAgAlani komsu;
  ASSERT_TRUE(komsu.hazir()) << komsu.hata();
  test::CalisanProgram host("nsenter", komsu.komut(test::program_yolu(), {"host", "--sentetik", "--sunucu-yok", "--port", "0"}),
                            {"DISPLAY"});
  ASSERT_TRUE(host.satiri_bekle("Bağlantı bekleniyor…")) << host.hata();
  std::uint32_t numara = 0;
  // The prefix "  Numara : " is 11 characters long, hence substr(11). Only digits are gathered, so
  // a grouped "123 456 789" becomes 123456789. If no such line exists the number stays 0, which
  // the check below catches.
  for (const auto& satir : host.satirlar())
    if (satir.starts_with("  Numara : "))
      for (char c : satir.substr(11))
        if (c >= '0' && c <= '9') numara = numara * 10 + static_cast<std::uint32_t>(c - '0');
  ASSERT_NE(numara, 0u);

  KesifAgAyari ayar;
  ayar.toplam_bekleme = 1200ms;
  const auto tarama = test::sonuc_calistir([&]() -> Gorev<Sonuc<std::vector<YerelBulgu>>> {
    co_return co_await yerelde_tara(ayar);
  });
  ASSERT_TRUE(tarama) << tarama.hata().zincir();
  // Exactly one entry: a host that answers more than one query must still be listed once.
  ASSERT_EQ(tarama->size(), 1u);
  EXPECT_EQ(tarama->front().duyuru.numara, numara);
  // The source must be the neighbour's address, which shows that the reply came from the other
  // namespace.
  EXPECT_EQ(tarama->front().kaynak.address().to_string(), test::KomsuAgAlani::adres());

  const auto arama = test::sonuc_calistir([&]() -> Gorev<Sonuc<std::optional<YerelBulgu>>> {
    // The number is read from the host's own output, so this follows the same path as a user
    // typing in what the host displays.
    const std::string sorgu = numara_sorgusu_yap(numara);
    const std::optional<std::uint32_t> istenen = numara;
    co_return co_await yerelde_ara(sorgu, istenen, ayar);
  });
  ASSERT_TRUE(arama) << arama.hata().zincir();
  ASSERT_TRUE(*arama);
  EXPECT_EQ((*arama)->kaynak.address().to_string(), test::KomsuAgAlani::adres());
}

}  // namespace
}  // namespace kestrova

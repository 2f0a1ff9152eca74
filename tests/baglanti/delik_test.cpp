// Buluşma ve delik açma (`delik_ac`) geri döngüde, sınama sunucusunun UDP portuyla: katılma
// onayının arızaları, karşı adres yokken aktarıcı, iki soket arasında delik, kara delik,
// KESTROVA_DELIK_YOK ve hostun QUIC trafiğini görünce dönmesi.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "cekirdek/baglanti/aktarma.hpp"
#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "tests/ortak/kesif_yardimcilari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::SinyalSunucusu;
using test::SinyalSunucusuAyari;

SoketAdresi udp_adresi_of(const SinyalSunucusu& s) {
  return SoketAdresi(s.quic_adresi().address(), s.udp_portu());
}

// Sonucun soketi testin io'suna bağlıdır; io bitmeden özetlenir.
struct Ozet {
  bool tamam = false;
  std::string hata;
  // Empty means that the relay is used; a value is the address at which the other side was reached
  // directly.
  std::optional<SoketAdresi> dogrudan;
  SoketAdresi yerel;
  bool acik = false;
  bool bloklamayan = false;
  // The two operators let tests write ASSERT_TRUE(r) and r->dogrudan on a summary just as they
  // would on the Sonuc it was made from.
  explicit operator bool() const { return tamam; }
  const Ozet* operator->() const { return this; }
};

// On failure only hata is filled and tamam stays false. On success the socket is queried here,
// while its io still exists, and only plain values leave the coroutine.
Ozet ozetle(const Sonuc<DelikSonucu>& r) {
  Ozet o;
  if (!r) {
    o.hata = r.hata().mesaj;
    return o;
  }
  o.tamam = true;
  o.dogrudan = r->dogrudan;
  // With the error_code overload a failing query leaves a default endpoint instead of throwing,
  // and acik still reports the state of the socket.
  std::error_code ec;
  o.yerel = r->soket.local_endpoint(ec);
  o.acik = r->soket.is_open();
  o.bloklamayan = r->soket.non_blocking();
  return o;
}

struct Sonuc2 {
  Ozet host, izleyici;
};

// Runs host and viewer with the same token on one io. A failed delik_ac arrives as a value in its
// Sonuc and not as an exception, so one side's failure does not cancel the other, and both
// summaries are filled.
Sonuc2 iki_taraf(const SinyalSunucusu& s, std::uint64_t belirtec, DelikAyari host_ayari, DelikAyari izleyici_ayari) {
  Sonuc2 r;
  test::gorev_calistir([&]() -> Gorev<int> {
    using namespace asio::experimental::awaitable_operators;
    const SoketAdresi adres = udp_adresi_of(s);
    auto h = [&]() -> Gorev<void> {
      auto d = co_await delik_ac(adres, belirtec, true, host_ayari);
      r.host = ozetle(d);
    };
    auto i = [&]() -> Gorev<void> {
      auto d = co_await delik_ac(adres, belirtec, false, izleyici_ayari);
      r.izleyici = ozetle(d);
    };
    // The coroutines read their captures through the closures h and i, so these must be named
    // locals that live until the co_await below ends. Calling them inline as temporaries would
    // leave dangling captures. Asio awaitables are lazy: neither side starts before the && is
    // awaited.
    auto hg = h();
    auto ig = i();
    co_await (std::move(hg) && std::move(ig));
    co_return 0;
  });
  return r;
}

TEST(Delik, KatilmaOnayiGelmezse) {
  using Onay = SinyalSunucusuAyari::Onay;
  // No confirmation, one with a wrong token and one from a different address must all end alike:
  // the packet is not accepted as a confirmation and the joining deadline runs out.
  for (auto onay : {Onay::Yok, Onay::YanlisBelirtec, Onay::BaskaAdresten}) {
    SCOPED_TRACE(static_cast<int>(onay));
    SinyalSunucusuAyari sa;
    sa.onay = onay;
    SinyalSunucusu s(sa);
    DelikAyari a;
    // One second keeps the three rounds short but still leaves room for the repeated join packet
    // that is checked below.
    a.sureler.katilma = 1s;
    auto r = test::gorev_calistir([&]() -> Gorev<Ozet> {
      const SoketAdresi adres = udp_adresi_of(s);
      auto d = co_await delik_ac(adres, 42, false, a);
      co_return ozetle(d);
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.hata, fmt::format("aktarıcıya bağlanılamadı (UDP {} kapalı olabilir)", s.udp_portu()));
    EXPECT_GE(s.gozlem().katilma_izleyici, 2u);  // katılma paketi yinelendi
  }
}

TEST(Delik, KarsiAdresGelmezseAktarici) {
  SinyalSunucusu s;
  // Each role runs alone against the same server. The tokens differ, 8 for the viewer and 7 for
  // the host, so the second round is not taken for the partner of the first.
  for (bool host : {false, true}) {
    SCOPED_TRACE(host);
    DelikAyari a;
    a.sureler.karsi_host = 300ms;
    auto r = test::gorev_calistir([&]() -> Gorev<Ozet> {
      const SoketAdresi adres = udp_adresi_of(s);
      auto d = co_await delik_ac(adres, host ? 7 : 8, host, a);
      co_return ozetle(d);
    });
    ASSERT_TRUE(r) << r.hata;
    // A missing partner is no error: the result succeeds with an open, non-blocking socket and no
    // direct address, which stands for the relay.
    EXPECT_FALSE(r.dogrudan);
    EXPECT_TRUE(r.acik);
    EXPECT_TRUE(r.bloklamayan);
  }
  EXPECT_EQ(s.gozlem().vazgec, 0u);  // hiç delik paketi gönderilmedi
  EXPECT_EQ(s.gozlem().aktarilan, 0u);
}

TEST(Delik, IkiSoketArasindaDelikAcilir) {
  SinyalSunucusu s;
  auto r = iki_taraf(s, 0x1122334455667788ull, {}, {});
  ASSERT_TRUE(r.host) << r.host.hata;
  ASSERT_TRUE(r.izleyici) << r.izleyici.hata;
  EXPECT_FALSE(r.host->dogrudan);  // host hiçbir zaman adres döndürmez
  ASSERT_TRUE(r.izleyici->dogrudan);
  // The port is that of the host's own socket, which shows that the viewer found the host itself
  // and not the relay's UDP port.
  EXPECT_EQ(r.izleyici->dogrudan->port(), r.host.yerel.port());
  EXPECT_TRUE(r.izleyici->dogrudan->address().is_loopback());
}

TEST(Delik, KaraDelikteIkiTarafAktariciya) {
  SinyalSunucusuAyari sa;
  sa.kara_delik = true;
  SinyalSunucusu s(sa);
  DelikAyari host;
  host.sureler.delik = 10s;  // host '~' ile dönmeli, süre dolmadan
  auto r = iki_taraf(s, 5, host, {});
  ASSERT_TRUE(r.host) << r.host.hata;
  ASSERT_TRUE(r.izleyici) << r.izleyici.hata;
  EXPECT_FALSE(r.host->dogrudan);
  EXPECT_FALSE(r.izleyici->dogrudan);
  // The viewer found no direct path and gave up. The packet may be repeated, so the count has only
  // a lower bound.
  EXPECT_GE(s.gozlem().vazgec, 1u);
}

TEST(Delik, OrtamDegiskeniBosDegerleDeDelikAcmaz) {
  SinyalSunucusuAyari sa;
  sa.karsi_adres_yok = true;  // delik açmaya kalkışsalar karşı adres bekleyip dururlardı
  SinyalSunucusu s(sa);
  ::setenv("KESTROVA_DELIK_YOK", "", 1);
  DelikAyari uzun;
  uzun.sureler.karsi_host = 60s;
  uzun.sureler.karsi_goruntuleyici = 60s;
  auto r = iki_taraf(s, 9, uzun, uzun);
  ::unsetenv("KESTROVA_DELIK_YOK");
  // The variable is already removed at this point. A failing ASSERT leaves the test body at once,
  // and a variable still set would switch off hole punching in the tests that follow.
  ASSERT_TRUE(r.host && r.izleyici);
  EXPECT_FALSE(r.host->dogrudan);
  EXPECT_FALSE(r.izleyici->dogrudan);
  // With the variable gone, default settings must report hole punching as available again.
  EXPECT_FALSE(delik_acma_kapali_mi({}));
}

TEST(Delik, HostAktaricidanGelenUzunDatagramlaDoner) {
  // Karşı adres kara deliktir; izleyici yerine elle bir soket katılır ve aktarıcıdan 100 baytlık
  // bir datagram yollar: host delik süresini beklemeden aktarıcı sonucuyla döner.
  SinyalSunucusuAyari sa;
  sa.kara_delik = true;
  SinyalSunucusu s(sa);
  DelikAyari host;
  host.sureler.delik = 30s;
  auto r = test::gorev_calistir([&]() -> Gorev<Ozet> {
    using namespace asio::experimental::awaitable_operators;
    auto ex = co_await asio::this_coro::executor;
    const SoketAdresi adres = udp_adresi_of(s);
    // Starts as an error so that h.tamam() stays false until the host's result is assigned; the
    // sending loop of the fake viewer uses it as its stop signal.
    Sonuc<DelikSonucu> h = Hata("çalışmadı");
    auto host_yani = [&]() -> Gorev<void> { h = co_await delik_ac(adres, 11, true, host); };
    auto sahte_izleyici = [&]() -> Gorev<void> {
      asio::ip::udp::socket soket(ex, SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
      const auto katilma = aktarici_paketi_yap(11, false);
      asio::steady_timer t(ex);
      // Host katılıp karşı adresi alana dek katılma ve ardından QUIC benzeri uzun datagramlar.
      const std::vector<std::uint8_t> uzun(100, 0xC3);
      // At most 200 rounds of 20 ms, about 4 s, far below the host's 30 s. Both packets are
      // repeated because the first ones may arrive before the host has joined.
      for (int i = 0; i < 200 && !h.tamam(); ++i) {
        soket.send_to(asio::buffer(katilma), adres);
        soket.send_to(asio::buffer(uzun), adres);
        t.expires_after(20ms);
        co_await t.async_wait(asio::use_awaitable);
      }
    };
    auto hg = host_yani();
    auto ig = sahte_izleyici();
    co_await (std::move(hg) && std::move(ig));
    co_return ozetle(h);
  });
  ASSERT_TRUE(r) << r.hata;
  EXPECT_FALSE(r->dogrudan);
}

TEST(Delik, Ipv6SunucuIcinIpv6Soket) {
  SinyalSunucusuAyari sa;
  sa.ip = "::1";
  std::unique_ptr<SinyalSunucusu> s;
  // The constructor throws when the server can't be set up on ::1, and the test is then skipped
  // instead of failing. The unique_ptr lets the server outlive the try block.
  try {
    s = std::make_unique<SinyalSunucusu>(sa);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "IPv6 geri döngü yok: " << e.what();
  }
  DelikAyari a;
  // No host joins, so the viewer waits just 100 ms for a peer address and then settles for the
  // relay.
  a.sureler.karsi_goruntuleyici = 100ms;
  auto r = test::gorev_calistir([&]() -> Gorev<Ozet> {
    const SoketAdresi adres = udp_adresi_of(*s);
    auto d = co_await delik_ac(adres, 3, false, a);
      co_return ozetle(d);
  });
  ASSERT_TRUE(r) << r.hata;
  EXPECT_TRUE(r.yerel.address().is_v6());
  EXPECT_FALSE(r->dogrudan);
}

}  // namespace
}  // namespace kestrova

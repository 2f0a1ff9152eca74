// Çerçeveler, ileti akışları, süre sınırlı bekleme ve dosya işi kancası: bellek içi akışta ve
// gerçek bir soket çiftinde.
#include "cekirdek/tel/cerceve.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cekirdek/tel/asio_akisi.hpp"
#include "cekirdek/tel/bellek_akisi.hpp"
#include "tests/ortak/bayt_yardimcilari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::io_gorevi_calistir;
using test::hx;
using Soket = asio::local::stream_protocol::socket;

// Testin iki ucu: bellek içi akış ya da soket çifti. `bitir` gönderme yönünü temiz kapatır.
struct Uclar {
  std::unique_ptr<OkumaYarisi> a_okuma_sahibi;
  // The raw pointers borrow from the owners below and are valid only while those live. Tests use
  // them so that the same body runs over either transport.
  OkumaYarisi* a_oku = nullptr;
  YazmaYarisi* a_yaz = nullptr;
  OkumaYarisi* b_oku = nullptr;
  YazmaYarisi* b_yaz = nullptr;
  std::function<void()> a_bitir;
  // SetUp() fills one pair, either ba and bb or sa and sb. The other pair stays null, so code
  // touching it directly must check GetParam() first.
  std::unique_ptr<BellekAkisi> ba, bb;
  std::unique_ptr<AsioAkisi<Soket>> sa, sb;
};

enum class Tur { Bellek, Soket };

class CerceveTest : public ::testing::TestWithParam<Tur> {
 protected:
  // Builds a fresh connected pair for the chosen transport. TemizBitenAkisErkenSon calls it again
  // inside its loop, so it has to work on a fixture that is already filled.
  void SetUp() override {
    if (GetParam() == Tur::Bellek) {
      auto [a, b] = bellek_akisi_cifti(io.get_executor());
      u.ba = std::move(a);
      u.bb = std::move(b);
      u.a_oku = u.ba.get();
      u.a_yaz = u.ba.get();
      u.b_oku = u.bb.get();
      u.b_yaz = u.bb.get();
      // Captures this rather than the stream, so the call acts on whatever pair u holds at that
      // moment, even after a second SetUp().
      u.a_bitir = [this] { u.ba->bitir(); };
    } else {
      Soket a(io), b(io);
      asio::local::connect_pair(a, b);
      u.sa = std::make_unique<AsioAkisi<Soket>>(std::move(a));
      u.sb = std::make_unique<AsioAkisi<Soket>>(std::move(b));
      u.a_oku = u.sa.get();
      u.a_yaz = u.sa.get();
      u.b_oku = u.sb.get();
      u.b_yaz = u.sb.get();
      // Closes only the sending direction. The reader still gets the bytes already sent and then
      // the end of the stream.
      u.a_bitir = [this] { u.sa->soket().shutdown(Soket::shutdown_send); };
    }
  }

  // A'dan ham baytlar yazar.
  void ham_yaz(const Baytlar& b) {
    auto s = io_gorevi_calistir(io, u.a_yaz->yaz(b));
    // ASSERT in a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(s.tamam());
  }
  // B'den tam n ham bayt okur.
  Baytlar ham_oku(std::size_t n) {
    Baytlar b(n);
    // tam_oku fills the whole buffer or fails. On failure the test is marked and b is still
    // returned with its full size, so the caller's comparison runs too.
    auto s = io_gorevi_calistir(io, tam_oku(*u.b_oku, b));
    EXPECT_TRUE(s.tamam());
    return b;
  }

  // Declared before u, so it is destroyed after it: the streams and sockets must go before the
  // context they run on.
  asio::io_context io;
  Uclar u;
};

TEST_P(CerceveTest, UzunlukOnekiVeIkiIleti) {
  Baytlar govde(300, 0x5A);
  ASSERT_TRUE(io_gorevi_calistir(io, cerceve_yaz(*u.a_yaz, govde)).tamam());
  // The prefix is four bytes, most significant first: 300 is 0x012C, hence 00 00 01 2C.
  EXPECT_EQ(ham_oku(4), hx("00 00 01 2C"));
  EXPECT_EQ(ham_oku(300), govde);

  using M = OturumMesaji;
  const M bir = M::KareAlindi{300};
  const M iki = M::KlasorIste{"C:\\"};
  ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, bir)).tamam());
  ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, iki)).tamam());
  // Length 3, then one byte for the message kind, then 300 as a variable-length number: the low
  // seven bits 0x2C with the continue bit make AC, and the remaining 300 >> 7 is 02.
  EXPECT_EQ(ham_oku(7), hx("00 00 00 03 07 AC 02"));
  auto okunan = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_TRUE(okunan.tamam()) << okunan.hata().mesaj;
  // Reading exactly the first frame's 7 bytes by hand leaves the stream at the start of the
  // second, so this also checks that frames sit back to back.
  EXPECT_EQ(*okunan, iki);
}

TEST_P(CerceveTest, HerOrnekIletiAkistanGecer) {
  for (const auto& m : test::ornek_oturum_mesajlari()) {
    // All of these are written before any is read, so over a socket the samples together must fit
    // in the kernel's buffer, or a write would never finish.
    ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, m)).tamam());
  }
  for (const auto& m : test::ornek_oturum_mesajlari()) {
    auto okunan = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
    ASSERT_TRUE(okunan.tamam()) << okunan.hata().mesaj;
    EXPECT_EQ(*okunan, m);
  }
  for (const auto& m : test::ornek_sinyal_mesajlari()) {
    // Signalling messages travel from B to A, so the other direction of the pair is exercised too.
    ASSERT_TRUE(io_gorevi_calistir(io, sinyal_mesaji_yaz(*u.b_yaz, m)).tamam());
    auto okunan = io_gorevi_calistir(io, sinyal_mesaji_oku(*u.a_oku));
    ASSERT_TRUE(okunan.tamam());
    EXPECT_EQ(*okunan, m);
  }
  for (const auto& g : test::ornek_girdi_olaylari()) {
    ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, g)).tamam());
    auto okunan = io_gorevi_calistir(io, mesaj_oku<GirdiOlayi>(*u.b_oku));
    ASSERT_TRUE(okunan.tamam());
    EXPECT_EQ(*okunan, g);
  }
}

TEST_P(CerceveTest, SinirTamOlarakKabulUstuGovdeOkunmadanRed) {
  // 0x00100000 is 1,048,576, exactly CERCEVE_SINIRI. The buffer then grows to the 4 prefix bytes
  // plus a full body of 01s.
  Baytlar tam = hx("00 10 00 00");
  tam.resize(4 + CERCEVE_SINIRI, 0x01);
  // Gönderen ile okuyan aynı io'da: soket tamponu dolmasın diye yazma ayrı bir eşyordamda.
  std::optional<Sonuc<Baytlar>> okunan;
  // The write works on tam, which must stay alive until io.run() returns.
  asio::co_spawn(io, u.a_yaz->yaz(tam), asio::detached);
  asio::co_spawn(io, [&]() -> Gorev<void> { okunan.emplace(co_await cerceve_oku(*u.b_oku)); }, asio::detached);
  io.run();
  // run() returned because the work ran out, which leaves the context stopped. Without restart()
  // the next run would return at once and do nothing.
  io.restart();
  ASSERT_TRUE(okunan && okunan->tamam());
  EXPECT_EQ((*okunan)->size(), CERCEVE_SINIRI);

  // One more than the limit. Only two body bytes follow, so the refusal has to come from the
  // prefix alone; waiting for the body would hang.
  ham_yaz(test::ekle(hx("00 10 00 01"), hx("AA BB")));
  auto buyuk = io_gorevi_calistir(io, cerceve_oku(*u.b_oku));
  ASSERT_FALSE(buyuk.tamam());
  EXPECT_EQ(buyuk.hata().mesaj, "çerçeve çok büyük (1048577 bayt)");
  // Gövdeden tek bayt okunmadı: akış uzunluk baytlarının hemen ardında.
  EXPECT_EQ(ham_oku(2), hx("AA BB"));
  // The largest prefix must be read as an unsigned number: 4294967295, not -1.
  ham_yaz(hx("FF FF FF FF"));
  auto en_buyuk = io_gorevi_calistir(io, cerceve_oku(*u.b_oku));
  ASSERT_FALSE(en_buyuk.tamam());
  EXPECT_EQ(en_buyuk.hata().mesaj, "çerçeve çok büyük (4294967295 bayt)");
}

TEST_P(CerceveTest, SinirdanBuyukIletiYineDeYazilir) {
  using M = OturumMesaji;
  // The limit is enforced when reading, not when writing. The body is 1,048,576 payload bytes plus
  // 1 for the kind and 3 for the variable-length size, which gives the 1,048,580 in the expected
  // message.
  const M buyuk = M::HostKaniti{Baytlar(CERCEVE_SINIRI, 7)};
  std::optional<Bos> yazildi;
  std::optional<Sonuc<OturumMesaji>> okunan;
  // Both sides are spawned together, since over a socket the write cannot finish without someone
  // reading. yazildi may stay empty, so nothing is asserted about it.
  asio::co_spawn(io, [&]() -> Gorev<void> { yazildi.emplace(co_await mesaj_yaz(*u.a_yaz, buyuk)); }, asio::detached);
  asio::co_spawn(io, [&]() -> Gorev<void> { okunan.emplace(co_await mesaj_oku<OturumMesaji>(*u.b_oku)); },
                 asio::detached);
  // Okuyan reddedince yazan (soket çiftinde) geri kalan gövdeyi tamponlayamaz: uçları kapatmak
  // yerine okuyanın sonucunu bekleyip io'yu durdururuz.
  while (!okunan) io.run_one();
  ASSERT_FALSE(okunan->tamam());
  EXPECT_EQ(okunan->hata().mesaj, "çerçeve çok büyük (1048580 bayt)");
  // Stops the context while the writer may still be waiting, then clears the stopped state.
  io.stop();
  io.restart();
}

TEST_P(CerceveTest, BosGovde) {
  // Eight zero bytes are two frames with empty bodies. The first is read as a raw frame, where an
  // empty body is valid; the second as a message, where decoding fails because even the kind byte
  // is absent.
  ham_yaz(hx("00 00 00 00 00 00 00 00"));
  auto govde = io_gorevi_calistir(io, cerceve_oku(*u.b_oku));
  ASSERT_TRUE(govde.tamam());
  EXPECT_TRUE(govde->empty());
  auto ileti = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_FALSE(ileti.tamam());
  EXPECT_EQ(ileti.hata().mesaj, "Hit the end of buffer, expected more data");
}

TEST_P(CerceveTest, FazlaBaytlarYokSayilirSonrakiCerceveyeGecilir) {
  using M = OturumMesaji;
  M merhaba = M::Merhaba{123456789, "pc", test::ornek_anahtar(1), "tr-q", false, false};
  Baytlar govde = ikili_kodla(merhaba);
  // Adds bytes after a complete message inside the same frame. The decoder must ignore them, and
  // the length prefix still covers them, so the next frame starts in the right place.
  surum_ekle(govde);
  ASSERT_TRUE(io_gorevi_calistir(io, cerceve_yaz(*u.a_yaz, govde)).tamam());
  ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, M(M::SasIste{}))).tamam());
  // Bozuk ama tam bir çerçeve: çözme hatası çerçeveyi tüketir.
  ham_yaz(hx("00 00 00 02 05 02"));
  // A good message after the broken one shows that a decoding error uses up its whole frame and
  // leaves the stream usable.
  ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, M(M::OturumuBitir{}))).tamam());
  auto bir = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_TRUE(bir.tamam());
  EXPECT_EQ(*bir, merhaba);
  auto iki = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_TRUE(iki.tamam());
  EXPECT_TRUE(iki->tur_mu<M::SasIste>());
  auto uc = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_FALSE(uc.tamam());
  // The body is 05 02, and its second byte is neither 0 nor 1 where a bool is expected.
  EXPECT_EQ(uc.hata().mesaj, "Found a bool that wasn't 0 or 1");
  auto dort = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
  ASSERT_TRUE(dort.tamam());
  EXPECT_TRUE(dort->tur_mu<M::OturumuBitir>());
}

// ad is more than a label for failure output: the test compares it to pick the case that needs a
// second read, so the two texts must stay equal.
struct KesikDurum {
  const char* ad;
  const char* baytlar;
};

// A clean end gives the same error wherever it falls: inside the prefix, inside a body (0x14
// announces 20 bytes, only 10 arrive) or between frames. Callers therefore cannot tell a tidy
// finish from a cut message by this text.
TEST_P(CerceveTest, TemizBitenAkisErkenSon) {
  for (const KesikDurum& d : {KesikDurum{"uzunluğun ortası", "00 00"},
                              KesikDurum{"gövdenin ortası", "00 00 00 14 01 02 03 04 05 06 07 08 09 0A"},
                              KesikDurum{"iki çerçevenin arası", "00 00 00 01 10"}}) {
    SCOPED_TRACE(d.ad);
    // Each case ends A's sending side, so the next one needs a new pair.
    SetUp();
    ham_yaz(hx(d.baytlar));
    u.a_bitir();
    auto ilk = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
    if (std::string(d.ad) == "iki çerçevenin arası") {
      ASSERT_TRUE(ilk.tamam());
      // The first read returned the complete one-byte message; only this one meets the end of the
      // stream.
      ilk = io_gorevi_calistir(io, mesaj_oku<OturumMesaji>(*u.b_oku));
    }
    ASSERT_FALSE(ilk.tamam());
    EXPECT_EQ(ilk.hata().mesaj, "early eof");
  }
}

TEST_P(CerceveTest, YazmaHatasiAkisinHatasidir) {
  if (GetParam() == Tur::Bellek) {
    // The reader's stop text must reach the writer unchanged. A socket has no such text, so that
    // branch just closes the peer and later checks only that some error message exists.
    u.bb->durdur("akış durduruldu (kod 5)");
  } else {
    u.sb->soket().close();
  }
  auto s = io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, OturumMesaji(OturumMesaji::SasIste{})));
  // Soket çiftinde ilk yazma çekirdek tamponuna gidebilir; ikinci denemede hata kesindir.
  if (s.tamam()) s = io_gorevi_calistir(io, mesaj_yaz(*u.a_yaz, OturumMesaji(OturumMesaji::SasIste{})));
  ASSERT_FALSE(s.tamam());
  if (GetParam() == Tur::Bellek) {
    EXPECT_EQ(s.hata().mesaj, "akış durduruldu (kod 5)");
  }
  EXPECT_FALSE(s.hata().mesaj.empty());
}

// Runs each TEST_P once per transport and names the runs after it, so a failure shows which
// transport broke.
INSTANTIATE_TEST_SUITE_P(Akislar, CerceveTest, ::testing::Values(Tur::Bellek, Tur::Soket),
                         [](const auto& i) { return i.param == Tur::Bellek ? "Bellek" : "Soket"; });

TEST(BellekAkisi, SifirlamaOkuyucuyaTasimaninMetniyleGelir) {
  asio::io_context io;
  auto [a, b] = bellek_akisi_cifti(io.get_executor());
  ASSERT_TRUE(io_gorevi_calistir(io, a->yaz(hx("00 00"))).tamam());
  // A reset after two of the four prefix bytes must surface with its own text, not as the "early
  // eof" of a clean end.
  a->sifirla("akış sıfırlandı (kod 7)");
  auto s = io_gorevi_calistir(io, cerceve_oku(*b));
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().mesaj, "akış sıfırlandı (kod 7)");
  // Bir uç yok olunca karşısı kopmuş bağlantı görür.
  auto [c, d] = bellek_akisi_cifti(io.get_executor());
  // Destroying an end without bitir() counts as a lost connection, which the reader sees as a
  // third, separate message.
  c.reset();
  auto k = io_gorevi_calistir(io, cerceve_oku(*d));
  ASSERT_FALSE(k.tamam());
  EXPECT_EQ(k.hata().mesaj, "bağlantı kapandı");
}

TEST(BellekAkisi, BekleyenOkumaYazmaylaUyanir) {
  asio::io_context io;
  auto cift = bellek_akisi_cifti(io.get_executor());
  auto& a = cift.first;
  auto& b = cift.second;
  std::optional<Sonuc<OturumMesaji>> okunan;
  asio::co_spawn(io, [&]() -> Gorev<void> { okunan.emplace(co_await mesaj_oku<OturumMesaji>(*b)); }, asio::detached);
  // poll() runs what is ready and returns without blocking. The read starts here and suspends, so
  // okunan must still be empty.
  io.poll();
  EXPECT_FALSE(okunan);
  // Bayt bayt yazılan çerçeve.
  const Baytlar c = hx("00 00 00 03 07 AC 02");
  // Feeds the 7-byte frame one byte at a time. The waiting read has to keep its place in both
  // prefix and body across these wake-ups.
  for (std::size_t i = 0; i < c.size(); ++i) {
    asio::co_spawn(io, a->yaz(std::span(c).subspan(i, 1)), asio::detached);
    io.poll();
  }
  ASSERT_TRUE(okunan && okunan->tamam());
  EXPECT_EQ(**okunan, OturumMesaji(OturumMesaji::KareAlindi{300}));
}

// ---------------------------------------------------------------------------------------------
// Süre sınırlı bekleme

TEST(SinirliBekle, SinirdanOnceGelenIletiDoner) {
  asio::io_context io;
  auto [a, b] = bellek_akisi_cifti(io.get_executor());
  asio::steady_timer t(io, 5ms);
  // The handler copies a raw pointer; ownership stays with the test, whose stream outlives the
  // run. The message is sent after 5 ms, far inside the 60 s limit.
  t.async_wait([&, a = a.get()](auto) {
    asio::co_spawn(io, mesaj_yaz(*a, SinyalMesaji(SinyalMesaji::Bul{5})), asio::detached);
  });
  auto s = io_gorevi_calistir(io, sinirli_bekle(sinyal_mesaji_oku(*b), 60s));
  ASSERT_FALSE(s.zaman_asimi());
  // The result has two layers: the outer one says whether time ran out, the inner one whether the
  // read itself succeeded. Hence **s for the message.
  ASSERT_TRUE(s->tamam());
  EXPECT_EQ(**s, SinyalMesaji(SinyalMesaji::Bul{5}));
}

TEST(SinirliBekle, SinirGecinceZamanAsimiHataDegil) {
  asio::io_context io;
  auto [a, b] = bellek_akisi_cifti(io.get_executor());
  // The prefix promises 5 bytes and only one follows, so the read cannot finish and the limit
  // decides.
  ASSERT_TRUE(io_gorevi_calistir(io, a->yaz(hx("00 00 00 05 03"))).tamam());  // yarım çerçeve
  auto s = io_gorevi_calistir(io, sinirli_bekle(sinyal_mesaji_oku(*b), 20ms));
  EXPECT_TRUE(s.zaman_asimi());
  // Bırakılan okuma iptal edilip bitti; io'da asılı iş kalmadı (io_gorevi_calistir döndü).
}

TEST(SinirliBekle, BitmisIslemSinirGecmisOlsaBileSonucunuVerir) {
  asio::io_context io;
  auto [a, b] = bellek_akisi_cifti(io.get_executor());
  ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*a, SinyalMesaji(SinyalMesaji::Hata{"x"}))).tamam());
  // With a zero or negative limit the time is already up at the start, yet a message that is
  // waiting must still win over the timeout.
  for (auto sinir : {BeklemeSuresi::zero(), -BeklemeSuresi(1s)}) {
    // The first pass uses the message written before the loop; the negative limit needs a new one
    // because that was consumed.
    if (sinir != BeklemeSuresi::zero()) {
      ASSERT_TRUE(io_gorevi_calistir(io, mesaj_yaz(*a, SinyalMesaji(SinyalMesaji::Hata{"x"}))).tamam());
    }
    auto s = io_gorevi_calistir(io, sinirli_bekle(sinyal_mesaji_oku(*b), sinir));
    ASSERT_FALSE(s.zaman_asimi());
    ASSERT_TRUE(s->tamam());
    EXPECT_EQ(**s, SinyalMesaji(SinyalMesaji::Hata{"x"}));
  }
  // İşlemin kendi başarısızlığı zaman aşımı değil, bir değerdir.
  a->bitir();
  auto h = io_gorevi_calistir(io, sinirli_bekle(sinyal_mesaji_oku(*b), 60s));
  ASSERT_FALSE(h.zaman_asimi());
  ASSERT_FALSE(h->tamam());
  EXPECT_EQ(h->hata().mesaj, "early eof");
}

TEST(SinirliBekle, SoketOkumasiIptalEdilir) {
  asio::io_context io;
  Soket x(io), y(io);
  asio::local::connect_pair(x, y);
  AsioAkisi<Soket> a(std::move(x)), b(std::move(y));
  // Nothing is ever written to the peer, so only cancelling the pending socket read can end this
  // wait.
  auto s = io_gorevi_calistir(io, sinirli_bekle(mesaj_oku<OturumMesaji>(b), 10ms));
  EXPECT_TRUE(s.zaman_asimi());
  asio::steady_timer uzun(io);
  // The timer is set an hour ahead, so a quick return proves that the cancellation reached the
  // inner wait.
  auto bekle = [](asio::steady_timer& t) -> Gorev<int> {
    t.expires_after(1h);
    co_await t.async_wait(asio::use_awaitable);  // iptalde istisna fırlar: zaman aşımı sayılır
    co_return 1;
  };
  auto z = io_gorevi_calistir(io, sinirli_bekle(bekle(uzun), 5ms));
  EXPECT_TRUE(z.zaman_asimi());
}

TEST(SinirliBekle, CokIsParcacikliYurutucude) {
  asio::io_context io(4);
  // Keeps run() from returning in the four threads before the first task is spawned.
  auto is = asio::make_work_guard(io);
  std::vector<std::thread> iplikler;
  for (int i = 0; i < 4; ++i) iplikler.emplace_back([&] { io.run(); });
  std::atomic<int> zaman_asimi{0}, deger{0};
  std::atomic<int> biten{0};
  constexpr int N = 200;
  for (int i = 0; i < N; ++i) {
    // The lambda takes i by value because the loop moves on, but the counters by reference. Those
    // locals stay valid because the test waits for all N tasks.
    asio::co_spawn(
        io,
        [&, i]() -> Gorev<void> {
          auto ex = co_await asio::this_coro::executor;
          auto islem = [](asio::any_io_executor e, int bekle) -> Gorev<int> {
            asio::steady_timer t(e, std::chrono::microseconds(bekle));
            co_await t.async_wait(asio::use_awaitable);
            co_return 7;
          };
          // Odd tasks wait 0 microseconds and can beat the 2 ms limit; even ones wait 200,000
          // microseconds, or 200 ms, far beyond it.
          auto s = co_await sinirli_bekle(islem(ex, (i % 2) ? 0 : 200000), 2ms);
          if (s.zaman_asimi()) ++zaman_asimi;
          else if (*s == 7) ++deger;
          // Counted last, so once biten reaches N the other two counters are final.
          ++biten;
        },
        asio::detached);
  }
  while (biten.load() < N) std::this_thread::sleep_for(1ms);
  // Releasing the guard lets run() return once the remaining work is done; joining before that
  // would hang.
  is.reset();
  for (auto& t : iplikler) t.join();
  // Each task must end as a timeout or with 7. Anything else is counted in neither and breaks the
  // sum. The exact split depends on scheduling, so only one timeout is demanded.
  EXPECT_EQ(zaman_asimi.load() + deger.load(), N);
  EXPECT_GE(zaman_asimi.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Dosya işi kancası ve hata metinleri

TEST(BlokluIsle, KancaKurallari) {
  auto is = [] { return 42; };
  // With no hook the job runs directly and its value comes back as a success.
  auto r1 = bloklu_isle(nullptr, is);
  ASSERT_TRUE(r1.tamam());
  EXPECT_EQ(*r1, 42);

  // A hook receives the job as a plain function and decides when to call it, then reports success
  // or an error text.
  auto calistiran = std::make_shared<const IsKancasi>([](const std::function<void()>& f) -> Sonuc<void, std::string> {
    f();
    f();  // ikinci çağrı işi yeniden çalıştırmaz
    return {};
  });
  int sayac = 0;
  auto r2 = bloklu_isle(calistiran, [&] { return ++sayac; });
  ASSERT_TRUE(r2.tamam());
  EXPECT_EQ(*r2, 1);
  // The hook called f twice but the counter moved once, so jobs with side effects are not
  // repeated.
  EXPECT_EQ(sayac, 1);

  // The job did run here, yet the hook's error wins and the value 42 is dropped.
  auto reddeden = std::make_shared<const IsKancasi>([](const std::function<void()>& f) -> Sonuc<void, std::string> {
    f();
    return basarisiz(std::string("Bu bilgisayarda oturum açmış kullanıcı yok"));
  });
  auto r3 = bloklu_isle(reddeden, is);
  ASSERT_FALSE(r3.tamam());
  EXPECT_EQ(r3.hata(), "Bu bilgisayarda oturum açmış kullanıcı yok");

  // This hook reports success without calling the job. There is no value to return, so bloklu_isle
  // must turn it into an error of its own.
  auto calistirmayan = std::make_shared<const IsKancasi>(
      [](const std::function<void()>&) -> Sonuc<void, std::string> { return {}; });
  auto r4 = bloklu_isle(calistirmayan, is);
  ASSERT_FALSE(r4.tamam());
  EXPECT_EQ(r4.hata(), "işlem yapılamadı");

  // Değeri kendisi başarı-ya-da-hata olan iş; boş dönen iş.
  auto r5 = bloklu_isle(calistiran, []() -> Sonuc<std::string, std::string> { return basarisiz(std::string("açılamadı")); });
  // The hook succeeded, so the outer result is a success; the job's own failure is carried inside
  // as its value.
  ASSERT_TRUE(r5.tamam());
  EXPECT_FALSE(r5->tamam());
  bool calisti = false;
  auto r6 = bloklu_isle(calistiran, [&] { calisti = true; });
  EXPECT_TRUE(r6.tamam());
  EXPECT_TRUE(calisti);
  // A job returning nothing has no value to miss, so that it never ran must be noticed in another
  // way.
  EXPECT_FALSE(bloklu_isle(calistirmayan, [] {}).tamam());
  auto r7 = bloklu_isle(nullptr, [] { return std::string("metin değer"); });
  ASSERT_TRUE(r7.tamam());
  EXPECT_EQ(*r7, "metin değer");
}

TEST(AktarimHatalari, Metinler) {
  EXPECT_EQ(kaydedilemedi_hatasi("rapor.pdf", "disk dolu").mesaj, "rapor.pdf kaydedilemedi: disk dolu");
  // The stream's error is left out on purpose of this message and of nedenler, so callers see only
  // the fixed text.
  EXPECT_EQ(ozet_gelmedi_hatasi(Hata("akış sıfırlandı")).mesaj, "aktarım yarıda kaldı (özet gelmedi)");
  EXPECT_TRUE(ozet_gelmedi_hatasi(Hata("akış sıfırlandı")).nedenler.empty());
}

}  // namespace
}  // namespace kestrova

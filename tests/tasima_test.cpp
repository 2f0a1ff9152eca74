// QUIC taşıması: loopback üzerinde uç noktalar, el sıkışma, akışlar, datagramlar, kapanış.
#include "cekirdek/tasima.hpp"

#include <atomic>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "ortak/gorev_calistir.hpp"

namespace kestrova {
namespace {

using test::gorev_calistir;
using namespace std::chrono_literals;

// Port 0 asks the operating system for a free port, so parallel tests do not collide. The real
// port is known only after binding and must be read back from the endpoint, as adresi() does.
SoketAdresi geri_donus() { return SoketAdresi(asio::ip::make_address("127.0.0.1"), 0); }

// Address a client dials to reach u. Only the port comes from the bound endpoint, because
// geri_donus() asked for port 0.
SoketAdresi adresi(const Uc& u) {
  return SoketAdresi(asio::ip::make_address("127.0.0.1"), u.yerel_adres().port());
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The cast keeps the
// low 8 bits of each generated number.
std::vector<std::uint8_t> desen(std::size_t n, std::uint32_t tohum = 1) {
  std::vector<std::uint8_t> v(n);
  std::minstd_rand r(tohum);
  for (auto& b : v) b = static_cast<std::uint8_t>(r());
  return v;
}

// Gathers a stream until a read returns 0, which marks its end. The sender must therefore call
// bitir(), or this keeps waiting. A read error drops what was gathered and returns the error
// alone.
Gorev<Sonuc<std::vector<std::uint8_t>>> sonuna_kadar_oku(AlmaAkisi& a) {
  std::vector<std::uint8_t> hepsi;
  std::vector<std::uint8_t> tampon(65536);
  for (;;) {
    auto n = co_await a.oku(tampon);
    if (!n) co_return basarisiz(n.hata());
    if (*n == 0) co_return hepsi;
    // Only the first *n bytes belong to this read. The rest of tampon may still hold bytes from an
    // earlier, longer one.
    hepsi.insert(hepsi.end(), tampon.begin(), tampon.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

// Sunucu ve istemci ucu, aralarında kurulu bir bağlantı.
struct Cift {
  Uc sunucu, istemci;
  // s is the side the server accepted, i the side the client dialled.
  Baglanti s, i;
};

// Builds both endpoints and connects them, returning the first error instead of a half-built pair.
// Callers must check the result before using it. Default options suit most tests; the idle timeout
// test passes its own.
Gorev<Sonuc<Cift>> cift_kur(UcSecenekleri ss = {}, UcSecenekleri is = {}) {
  Cift c;
  auto su = host_ucu_kur(geri_donus(), ss);
  if (!su) co_return basarisiz(su.hata());
  auto iu = es_ucu_kur(is);
  if (!iu) co_return basarisiz(iu.hata());
  c.sunucu = *su;
  c.istemci = *iu;
  using namespace asio::experimental::awaitable_operators;
  // Accepting and connecting must run together. Awaiting kabul_et() first would wait for a client
  // that has not started dialling.
  auto [kb, bb] = co_await (c.sunucu.kabul_et() && c.istemci.baglan(adresi(c.sunucu)));
  if (!bb) co_return basarisiz(bb.hata());
  if (!kb) co_return basarisiz(kb.hata());
  c.s = *kb;
  c.i = *bb;
  co_return c;
}

TEST(Tasima, ElSikismaCiftYonluAkisVeDisaAktarim) {
  auto sonuc = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await cift_kur();
    EXPECT_TRUE(c.tamam()) << (c ? "" : c.hata().mesaj);
    if (!c) co_return false;
    EXPECT_EQ(c->s.etiket(), "kestrova/1");
    EXPECT_EQ(c->i.etiket(), "kestrova/1");
    // Both ends derive this value on their own from the shared connection, so equality shows that
    // they agree without sending it.
    EXPECT_EQ(pake_baglayicisi_cikar(c->s), pake_baglayicisi_cikar(c->i));

    auto ak = co_await c->i.cift_yonlu_ac();
    EXPECT_TRUE(ak.tamam());
    std::string merhaba = "merhaba host";
    // The write comes before the server's accept because in QUIC a peer learns of a new stream
    // only when its first frame arrives.
    EXPECT_TRUE((co_await ak->gonderme.yaz({reinterpret_cast<const std::uint8_t*>(merhaba.data()), merhaba.size()})).tamam());
    auto gelen = co_await c->s.cift_yonlu_kabul_et();
    EXPECT_TRUE(gelen.tamam());
    std::array<std::uint8_t, 64> t{};
    auto n = co_await gelen->alma.oku(t);
    EXPECT_TRUE(n.tamam());
    // *n limits the comparison to the bytes read; the remainder of the 64-byte array is still
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data()), *n), merhaba);
    std::string yanit = "merhaba görüntüleyici";
    EXPECT_TRUE((co_await gelen->gonderme.yaz({reinterpret_cast<const std::uint8_t*>(yanit.data()), yanit.size()})).tamam());
    // Ending the send side is what lets sonuna_kadar_oku() see a 0 read and return.
    EXPECT_TRUE((co_await gelen->gonderme.bitir()).tamam());
    auto hepsi = co_await sonuna_kadar_oku(ak->alma);
    EXPECT_TRUE(hepsi.tamam());
    EXPECT_EQ(std::string(hepsi->begin(), hepsi->end()), yanit);
    EXPECT_GT(c->i.rtt().count(), 0);

    // İkinci bağlantı aynı uçlar arasında: başka bir dışa aktarım değeri.
    using namespace asio::experimental::awaitable_operators;
    auto [kb, bb] = co_await (c->sunucu.kabul_et() && c->istemci.baglan(adresi(c->sunucu)));
    EXPECT_TRUE(kb.tamam() && bb.tamam());
    if (kb && bb) {
      EXPECT_EQ(pake_baglayicisi_cikar(*kb), pake_baglayicisi_cikar(*bb));
      // The endpoints are the same but the connection is new, so a value tied to the endpoints
      // alone would fail here.
      EXPECT_NE(pake_baglayicisi_cikar(*bb), pake_baglayicisi_cikar(c->i));
    }
    co_return true;
  });
  EXPECT_TRUE(sonuc);
}

// Tries the mismatch in both directions. The coroutine turns each outcome into a string, so setup
// failure, unexpected success and handshake error can be told apart outside it.
TEST(Tasima, YanlisEtiketliSunucuylaElSikismaBasarisiz) {
  struct Durum {
    std::string_view sunucu, istemci;
  };
  for (auto d : {Durum{OTURUM_ETIKETI, SINYAL_ETIKETI}, Durum{SINYAL_ETIKETI, OTURUM_ETIKETI}}) {
    auto metin = gorev_calistir([d]() -> Gorev<std::string> {
      auto su = sunucu_ucu_kur(geri_donus(), d.sunucu);
      auto iu = istemci_ucu_kur(d.istemci);
      if (!su || !iu) co_return std::string("uç kurulamadı");
      // Nothing awaits kabul_et() on the server, so the refusal has to reach the client through
      // the handshake itself.
      auto b = co_await iu->baglan(adresi(*su));
      if (b) co_return std::string("bağlandı");
      co_return b.hata().mesaj;
    });
    EXPECT_NE(metin, "bağlandı") << d.sunucu;
    // This also catches the setup failure text, which the check above would let through.
    EXPECT_NE(metin.find("protokol etiketi"), std::string::npos) << metin;
  }
}

// Two settings made with the same label must still carry different certificates, so one server's
// certificate cannot stand for another's.
TEST(Tasima, IkiSunucuFarkliSertifika) {
  auto a = sunucu_tls_ayari(OTURUM_ETIKETI);
  auto b = sunucu_tls_ayari(OTURUM_ETIKETI);
  ASSERT_TRUE(a.tamam() && b.tamam());
  EXPECT_FALSE(a->sertifika_der().empty());
  EXPECT_NE(a->sertifika_der(), b->sertifika_der());
}

TEST(Tasima, HerSertifikaMetinleri) {
  HerSertifika h;
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(h.her_sertifika_goster().rfind("HerSertifika(", 0), 0u);
  EXPECT_EQ(h.her_sertifika_goster().back(), ')');
  EXPECT_EQ(h.tls12_imzasini_reddet().hata().mesaj, "TLS 1.2 desteklenmez");
  EXPECT_TRUE(h.sertifikayi_kabul_et({}).tamam());
  std::vector<ImzaSemasi> beklenen{ImzaSemasi::EcdsaP384Sha384, ImzaSemasi::EcdsaP256Sha256, ImzaSemasi::Ed25519,
                                   ImzaSemasi::RsaPssSha512,    ImzaSemasi::RsaPssSha384,    ImzaSemasi::RsaPssSha256,
                                   ImzaSemasi::RsaPkcs1Sha512,  ImzaSemasi::RsaPkcs1Sha384,  ImzaSemasi::RsaPkcs1Sha256};
  // Vector equality also compares order, so reordering the schemes fails the test just as dropping
  // one does.
  EXPECT_EQ(h.imza_semalari(), beklenen);
}

TEST(Tasima, BuyukTekYonluAkis) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await cift_kur();
    if (!c) co_return false;
    auto veri = desen(5 * 1000 * 1000);
    using namespace asio::experimental::awaitable_operators;
    auto gonder = [&]() -> Gorev<Bos> {
      auto a = co_await c->s.tek_yonlu_ac();
      if (!a) co_return a.hata();
      std::size_t o = 0;
      while (o < veri.size()) {
        // 5,000,000 bytes go out as 50 writes of 100,000. The min matters once the size is not a
        // multiple of that, when the last piece is shorter.
        std::size_t n = std::min<std::size_t>(100000, veri.size() - o);
        auto y = co_await a->yaz({veri.data() + o, n});
        if (!y) co_return y;
        o += n;
      }
      if (auto b = co_await a->bitir(); !b) co_return b;
      // Waits after bitir() so that the sender's result also covers the delivery step, not just
      // the handing over of bytes.
      co_return co_await a->alinmasini_bekle();
    };
    auto al = [&]() -> Gorev<Sonuc<std::vector<std::uint8_t>>> {
      auto a = co_await c->i.tek_yonlu_kabul_et();
      if (!a) co_return a.hata();
      co_return co_await sonuna_kadar_oku(*a);
    };
    // Sender and receiver run together because flow control may hold the writer back until the
    // other side reads.
    auto [g, a] = co_await (gonder() && al());
    EXPECT_TRUE(g.tamam()) << (g ? "" : g.hata().mesaj);
    EXPECT_TRUE(a.tamam());
    if (a) {
      EXPECT_TRUE(*a == veri);
    }
    co_return g.tamam() && a.tamam() && *a == veri;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, DatagramlarVeBoyutSiniri) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await cift_kur();
    if (!c) co_return false;
    auto en = c->i.en_buyuk_datagram();
    EXPECT_TRUE(en.has_value());
    if (!en) co_return false;
    EXPECT_GE(*en, 1100u);
    // One byte over the reported limit must be refused with an error, not cut short or split.
    std::vector<std::uint8_t> fazla(*en + 1, 7);
    auto red = c->i.datagram_gonder(fazla);
    EXPECT_FALSE(red.tamam());
    constexpr int SAYI = 1000;
    using namespace asio::experimental::awaitable_operators;
    auto gonder = [&]() -> Gorev<int> {
      int hata = 0;
      for (int k = 0; k < SAYI; ++k) {
        // The limit is asked again for each datagram because it may change while the connection
        // lives. 1100 is the fallback, matching the minimum checked above.
        auto en2 = c->i.en_buyuk_datagram().value_or(1100);
        std::vector<std::uint8_t> d(en2, static_cast<std::uint8_t>(k));
        // The first byte holds the high part of the counter and the others the low part: k = 300
        // gives 1, then 44s.
        d[0] = static_cast<std::uint8_t>(k >> 8);
        if (!(co_await c->i.datagram_gonder_bekle(d))) ++hata;
      }
      co_return hata;
    };
    auto al = [&]() -> Gorev<int> {
      int n = 0;
      while (n < SAYI) {
        auto d = co_await c->s.datagram_al();
        if (!d) break;
        ++n;
      }
      co_return n;
    };
    // QUIC does not resend lost datagrams, so the receiver drains them while the sender is still
    // running.
    auto [h, n] = co_await (gonder() && al());
    EXPECT_EQ(h, 0);
    EXPECT_EQ(n, SAYI);
    co_return h == 0 && n == SAYI;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, KapanisKoduVeNedeni) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await cift_kur();
    if (!c) co_return false;
    // The server closes, so the client must see the code and reason as coming from the peer, while
    // the server's own record says the close was local.
    c->s.kapat(1, "kesildi");
    auto n = co_await c->i.kapanmayi_bekle();
    EXPECT_EQ(n.tur, KapanmaNedeni::Tur::Uygulama);
    EXPECT_TRUE(n.karsidan);
    EXPECT_EQ(n.kod, 1u);
    EXPECT_EQ(n.neden, "kesildi");
    auto yerel = c->s.kapanma_nedeni();
    EXPECT_TRUE(yerel && !yerel->karsidan);
    // Kapanmış bağlantıda akış açmak hata verir, beklemez.
    auto a = co_await c->i.tek_yonlu_ac();
    EXPECT_FALSE(a.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, BostaKalmaSuresiBaglantiyiBitirir) {
  auto kisa = std::make_shared<TasimaAyari>();
  kisa->bosta_kalma_suresi = 300ms;
  // The 300 ms value lives in a separate object, so the shared default must still read 15000 ms.
  EXPECT_EQ(tasima_ayari()->bosta_kalma_suresi, 15000ms);
  auto tamam = gorev_calistir([kisa]() -> Gorev<bool> {
    UcSecenekleri s;
    s.tasima = kisa;
    auto c = co_await cift_kur(s, s);
    if (!c) co_return false;
    // Neither side sends application data after the handshake, so both reach the idle limit and
    // each must report it as the cause.
    auto n = co_await c->i.kapanmayi_bekle();
    EXPECT_EQ(n.tur, KapanmaNedeni::Tur::BostaKalma);
    auto m = co_await c->s.kapanmayi_bekle();
    EXPECT_EQ(m.tur, KapanmaNedeni::Tur::BostaKalma);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

}  // namespace
}  // namespace kestrova

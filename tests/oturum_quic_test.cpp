// El sıkışmanın iki yanı gerçek QUIC bağlantısı üzerinde (geri döngü adresinde).
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "cekirdek/oturum.hpp"
#include "ortak/gorev_calistir.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;

// Holds both ends of a loopback connection and the host's session state. One instance serves
// several connection attempts in turn.
struct Ortam {
  Ortam() {
    HostBaglami b;
    b.ad = "host-pc";
    b.klavye = "tr-q";
    b.numara->store(123456789);
    b.anahtar = AnahtarCifti::uret();
    b.gecici_sifre->yaz("abc234");
    b.olay_gonderici = olaylar;
    sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
    // Port 0 lets the system choose a free port; izleyici_yani reads the chosen one back from
    // yerel_adres.
    auto h = host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
    if (!h) throw std::runtime_error(h.hata().zincir());
    host = *h;
    auto i = istemci_ucu_kur(OTURUM_ETIKETI);
    if (!i) throw std::runtime_error(i.hata().zincir());
    istemci = *i;
  }
  ~Ortam() {
    istemci.kapat();
    host.kapat();
  }

  ElSikismaGirdisi izleyici(std::string sifre) const {
    ElSikismaGirdisi g;
    g.sifre = std::move(sifre);
    // The key pair belongs to the environment, so repeated attempts present the same viewer
    // identity and differ only in the password.
    g.anahtar = izleyici_anahtari;
    g.ad = "izleyici";
    g.klavye = "en-us";
    g.numara = 987654321;
    return g;
  }

  Gorev<OturumSonucu> host_yani() {
    auto b = co_await host.kabul_et();
    if (!b) co_return basarisiz(b.hata());
    auto ob = quic_oturum_baglantisi(*b);
    co_return co_await host_el_sikismasi(sunucu, ob);
  }

  Gorev<Sonuc<GoruntuleyiciElSikismasi>> izleyici_yani(ElSikismaGirdisi g) {
    auto hedef = SoketAdresi(asio::ip::make_address("127.0.0.1"), host.yerel_adres().port());
    auto b = co_await istemci.baglan(hedef);
    if (!b) co_return basarisiz(b.hata());
    auto ob = quic_oturum_baglantisi(*b);
    auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
    // Closes the connection whether or not the handshake succeeded; the result is already held in
    // s.
    ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return s;
  }

  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  std::shared_ptr<OturumSunucusu> sunucu;
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
  Uc host;
  Uc istemci;
};

// Both results start out as not connected, so a run that never fills them in can't pass for a
// success.
struct Sonuclar {
  OturumSonucu host = false;
  Sonuc<GoruntuleyiciElSikismasi> izleyici = Hata("çalışmadı");
};

Sonuclar baglan(Ortam& o, std::string sifre) {
  Sonuclar s;
  test::gorev_calistir([&]() -> Gorev<int> {
    auto g = o.izleyici(std::move(sifre));
    // The two sides must run together, because each waits for messages from the other. Failures
    // come back as values, so one side's refusal does not cancel the other and both results are
    // collected.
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

  // Uses the same environment again, so the host has to accept a second connection after a
  // completed session handshake.
  auto y = baglan(o, "yanlis1");
  ASSERT_FALSE(y.izleyici);
  EXPECT_NE(y.izleyici.hata().zincir().find("Şifre yanlış"), std::string::npos) << y.izleyici.hata().zincir();
}

}  // namespace
}  // namespace kestrova

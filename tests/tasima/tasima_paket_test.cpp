// QUIC ucunun paket düzeyindeki davranışı: sürüm anlaşması, durumsuz sıfırlama ve her kapanış
// yolundan sonra bağlantı kaydının uçtan silinmesi.
#include <random>

#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using test::adresi;
using test::geri_dongu;
using test::gorev_calistir;
using test::tasima_cifti_kur;
using namespace std::chrono_literals;
using Paket = std::vector<std::uint8_t>;

// Ham bir soketten gelen ilk yanıt (ya da sınır içinde gelmezse boş).
Gorev<std::optional<Paket>> yanit_al(asio::ip::udp::socket& s) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(10s);
  Paket p(2048);
  SoketAdresi kaynak;
  auto r = co_await (s.async_receive_from(asio::buffer(p), kaynak, asio::use_awaitable) ||
                     t.async_wait(asio::use_awaitable));
  if (r.index() != 0) co_return std::nullopt;
  p.resize(std::get<0>(r));
  co_return p;
}

// Uçtaki bağlantı kayıtları sıfıra inene kadar bekler (kapanış dönemi birkaç PTO sürer). Uç
// gösterici ile gelir: co_await ifadesinde geçici bir tutamak kopyası kurulmasın (g++ 12).
Gorev<bool> kayitlar_silinsin(const Uc* u) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer t(ex);
  for (int k = 0; k < 1000; ++k) {
    if (u->baglanti_sayisi() == 0) co_return true;
    t.expires_after(20ms);
    co_await t.async_wait(asio::use_awaitable);
  }
  co_return false;
}

Paket uzun_baslik(std::uint32_t surum, const Paket& dcid, const Paket& scid, std::size_t boy) {
  Paket p{0xc0, static_cast<std::uint8_t>(surum >> 24), static_cast<std::uint8_t>(surum >> 16),
          static_cast<std::uint8_t>(surum >> 8), static_cast<std::uint8_t>(surum)};
  p.push_back(static_cast<std::uint8_t>(dcid.size()));
  p.insert(p.end(), dcid.begin(), dcid.end());
  p.push_back(static_cast<std::uint8_t>(scid.size()));
  p.insert(p.end(), scid.begin(), scid.end());
  p.resize(boy, 0x5a);
  return p;
}

std::uint32_t oku32(const Paket& p, std::size_t i) {
  return (std::uint32_t(p[i]) << 24) | (std::uint32_t(p[i + 1]) << 16) | (std::uint32_t(p[i + 2]) << 8) | p[i + 3];
}

// Desteklenmeyen sürümle gelen bağlantı denemesi sürüm anlaşmasıyla yanıtlanır ve uçta kayıt
// açmaz; bağlantı kuramayacak kadar küçük denemeye yanıt verilmez.
TEST(TasimaPaket, SurumAnlasmasi) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto su = host_ucu_kur(geri_dongu());
    if (!su) co_return false;
    auto ex = co_await asio::this_coro::executor;
    asio::ip::udp::socket ham(ex, geri_dongu());
    Paket kucuk_dcid(8, 0x11), dcid(8, 0x22), scid(5, 0x33);
    constexpr std::uint32_t YABANCI = 0x1a2a3a4a;
    // Önce küçük deneme, sonra büyüğü: gelen ilk yanıt büyüğün olmalı.
    ham.send_to(asio::buffer(uzun_baslik(YABANCI, kucuk_dcid, scid, 1199)), adresi(*su));
    ham.send_to(asio::buffer(uzun_baslik(YABANCI, dcid, scid, 1200)), adresi(*su));
    auto y = co_await yanit_al(ham);
    EXPECT_TRUE(y.has_value());
    if (!y) co_return false;
    const Paket& p = *y;
    EXPECT_GE(p.size(), 1 + 4 + 1 + scid.size() + 1 + dcid.size() + 4);
    if (p.size() < 1 + 4 + 1 + scid.size() + 1 + dcid.size() + 4) co_return false;
    EXPECT_TRUE(p[0] & 0x80);
    EXPECT_EQ(oku32(p, 1), 0u);  // sürüm anlaşması paketi
    // Hedef kimlik bizim kaynak kimliğimiz, kaynak kimlik bizim hedef kimliğimiz.
    std::size_t i = 5;
    EXPECT_EQ(p[i], scid.size());
    EXPECT_EQ(Paket(p.begin() + 6, p.begin() + 6 + static_cast<std::ptrdiff_t>(scid.size())), scid);
    i = 6 + scid.size();
    EXPECT_EQ(p[i], dcid.size());
    EXPECT_EQ(Paket(p.begin() + static_cast<std::ptrdiff_t>(i + 1), p.begin() + static_cast<std::ptrdiff_t>(i + 1 + dcid.size())), dcid);
    i += 1 + dcid.size();
    bool v1 = false;
    for (; i + 4 <= p.size(); i += 4) v1 = v1 || oku32(p, i) == 1;
    EXPECT_TRUE(v1);
    EXPECT_EQ(su->baglanti_sayisi(), 0u);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Tanınmayan bir bağlantı kimliğine kısa başlıklı paket: tetikleyenden küçük bir durumsuz
// sıfırlama döner; sıfırlamayı tetikleyenden küçük yapmak mümkün değilse yanıt yoktur.
TEST(TasimaPaket, BilinmeyenKimligeDurumsuzSifirlama) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto su = host_ucu_kur(geri_dongu());
    if (!su) co_return false;
    auto ex = co_await asio::this_coro::executor;
    asio::ip::udp::socket ham(ex, geri_dongu());
    std::minstd_rand r(5);
    auto kisa = [&](std::size_t boy) {
      Paket p(boy);
      for (auto& b : p) b = static_cast<std::uint8_t>(r());
      p[0] = static_cast<std::uint8_t>(0x40 | (p[0] & 0x3f));
      return p;
    };
    // 31 bayt: en küçük sıfırlama (1 + 8 baytlık kimlik + 4 + 16 + 2) bundan küçük olamaz.
    ham.send_to(asio::buffer(kisa(31)), adresi(*su));
    ham.send_to(asio::buffer(kisa(100)), adresi(*su));
    ham.send_to(asio::buffer(kisa(50)), adresi(*su));
    auto y1 = co_await yanit_al(ham);
    auto y2 = co_await yanit_al(ham);
    EXPECT_TRUE(y1 && y2);
    if (!y1 || !y2) co_return false;
    EXPECT_EQ(y1->size(), 64u);
    EXPECT_EQ(y2->size(), 49u);
    EXPECT_EQ((*y1)[0] & 0xc0, 0x40);  // kısa başlık gibi görünür
    EXPECT_EQ(su->baglanti_sayisi(), 0u);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Durumunu kaybeden host: görüntüleyicinin sonraki paketine durumsuz sıfırlamayla yanıt verir,
// görüntüleyici bağlantıyı boşta kalma süresini beklemeden bitirir.
TEST(TasimaPaket, DurumunuKaybedenTarafSifirlar) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    c->sunucu.baglantilari_unut();
    bool unutuldu = co_await kayitlar_silinsin(&c->sunucu);
    EXPECT_TRUE(unutuldu);
    // Görüntüleyicinin geciken bir onayı sıfırlamayı zaten tetiklemiş olabilir; yoksa bu veri
    // tetikler.
    auto a = co_await c->i.tek_yonlu_ac();
    if (a) {
      std::vector<std::uint8_t> veri(200, 7);
      (void)co_await a->yaz(veri);
    }
    auto n = co_await c->i.kapanmayi_bekle();
    EXPECT_EQ(n.tur, KapanmaNedeni::Tur::Tasima);
    EXPECT_NE(n.metin().find("durumsuz sıfırlama"), std::string::npos) << n.metin();
    bool silindi = co_await kayitlar_silinsin(&c->istemci);
    EXPECT_TRUE(silindi);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Her kapanış yolundan sonra iki uçta da bağlantı kaydı kalmaz.
TEST(TasimaPaket, KapanistanSonraKayitKalmaz) {
  enum class Yol { IstemciKapatir, SunucuKapatir, BostaKalma, UcKapanir };
  struct Durum {
    const char* ad;
    Yol yol;
  };
  for (auto d : {Durum{"istemci kapatır", Yol::IstemciKapatir}, Durum{"sunucu kapatır", Yol::SunucuKapatir},
                 Durum{"boşta kalma", Yol::BostaKalma}, Durum{"istemci ucu kapanır", Yol::UcKapanir}}) {
    auto tamam = gorev_calistir([d]() -> Gorev<bool> {
      UcSecenekleri s;
      if (d.yol == Yol::BostaKalma) {
        auto kisa = std::make_shared<TasimaAyari>();
        kisa->bosta_kalma_suresi = 200ms;
        s.tasima = kisa;
      }
      auto c = co_await tasima_cifti_kur(s, s);
      if (!c) co_return false;
      // Kapanmadan önce biraz trafik: açık akışlar da kapanışla temizlenmeli.
      auto a = co_await c->i.cift_yonlu_ac();
      if (!a) co_return false;
      std::uint8_t x = 1;
      (void)co_await a->gonderme.yaz({&x, 1});
      switch (d.yol) {
        case Yol::IstemciKapatir: c->i.kapat(5, "bitti"); break;
        case Yol::SunucuKapatir: c->s.kapat(6, "bitti"); break;
        case Yol::BostaKalma: break;
        case Yol::UcKapanir: c->istemci.kapat(); break;
      }
      auto ns = co_await c->s.kapanmayi_bekle();
      auto ni = co_await c->i.kapanmayi_bekle();
      EXPECT_NE(ns.metin(), "") << d.ad;
      EXPECT_NE(ni.metin(), "") << d.ad;
      bool s_bos = co_await kayitlar_silinsin(&c->sunucu);
      bool i_bos = co_await kayitlar_silinsin(&c->istemci);
      EXPECT_TRUE(s_bos) << d.ad << ": sunucuda " << c->sunucu.baglanti_sayisi();
      EXPECT_TRUE(i_bos) << d.ad << ": istemcide " << c->istemci.baglanti_sayisi();
      co_return true;
    });
    EXPECT_TRUE(tamam) << d.ad;
  }
  // El sıkışması etiket yüzünden başarısız olan bağlantı da iki uçtan silinir.
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto su = sunucu_ucu_kur(geri_dongu(), SINYAL_ETIKETI);
    auto iu = es_ucu_kur();
    if (!su || !iu) co_return false;
    auto b = co_await iu->baglan(adresi(*su));
    EXPECT_FALSE(b.tamam());
    bool s_bos = co_await kayitlar_silinsin(&*su);
    bool i_bos = co_await kayitlar_silinsin(&*iu);
    EXPECT_TRUE(s_bos && i_bos);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

}  // namespace
}  // namespace kestrova

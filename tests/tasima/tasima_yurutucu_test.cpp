// Verilen bir io_context'te çalışan uç (kendi iş parçacığı yok): bütün işi o io_context'in iş
// parçacığında yapar, akışlar ve datagramlar kendi iş parçacıklı uçtaki gibi sırayla gelir, son
// tutamak bırakılınca bağlantılarını karşıya bildirip io_context'i serbest bırakır; io_context
// yıkılırken bırakılan uçlar da belleklerini geri verir (sızıntıyı ASan'ın denetimi yakalar).
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "tests/ortak/bayt_yardimcilari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using test::desen;
using test::io_gorevi_calistir;
using test::TasimaCifti;
using test::tasima_cifti_kur;

Gorev<Sonuc<std::vector<std::uint8_t>>> hepsini_oku(AlmaAkisi a) {
  std::vector<std::uint8_t> hepsi;
  std::vector<std::uint8_t> tampon(4096);
  for (;;) {
    auto n = co_await a.oku(tampon);
    if (!n) co_return basarisiz(n.hata());
    if (*n == 0) co_return hepsi;
    hepsi.insert(hepsi.end(), tampon.begin(), tampon.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

struct Gozlem {
  bool kuruldu = false;
  std::vector<std::uint8_t> host_aldi, istemci_aldi;
  std::vector<std::vector<std::uint8_t>> datagramlar;
  std::optional<KapanmaNedeni> host_kapanisi;
};

TEST(TasimaYurutucu, UcVerilenIoContextinIsParcacigindaCalisirVeBirakilincaKapanir) {
  asio::io_context io(1);
  const auto test_ipligi = std::this_thread::get_id();
  auto baska_iplik = std::make_shared<std::atomic<int>>(0);
  auto paket = std::make_shared<std::atomic<int>>(0);
  UcSecenekleri is;
  is.yurutucu = &io;
  is.paket_suzgeci = [=](bool, std::span<const std::uint8_t>) {
    paket->fetch_add(1);
    if (std::this_thread::get_id() != test_ipligi) baska_iplik->fetch_add(1);
    return false;
  };
  // Küçük yazmalar tek akışta (sıra), büyük bir akış karşıdan, datagramlar; sonra istemcinin
  // tutamakları kapatılmadan bırakılır.
  const auto kucukler = desen(64 * 37, 3);
  const auto buyuk = desen(300000, 5);
  auto g = io_gorevi_calistir(io, [&]() -> Gorev<Gozlem> {
    Gozlem o;
    auto c = co_await tasima_cifti_kur({}, is);
    if (!c) co_return o;
    o.kuruldu = true;
    Baglanti host = c->s;
    Uc host_ucu = c->sunucu;
    {
      auto a = co_await c->i.tek_yonlu_ac();
      if (!a) co_return o;
      for (std::size_t k = 0; k < 64; ++k) (void)co_await a->yaz(std::span(kucukler).subspan(k * 37, 37));
      (void)co_await a->bitir();
      auto gelen = co_await host.tek_yonlu_kabul_et();
      if (!gelen) co_return o;
      auto v = co_await hepsini_oku(*gelen);
      if (v) o.host_aldi = *v;
    }
    {
      auto a = co_await host.tek_yonlu_ac();
      if (!a) co_return o;
      (void)co_await a->yaz(buyuk);
      (void)co_await a->bitir();
      auto gelen = co_await c->i.tek_yonlu_kabul_et();
      if (!gelen) co_return o;
      auto v = co_await hepsini_oku(*gelen);
      if (v) o.istemci_aldi = *v;
    }
    for (std::uint8_t k = 0; k < 3; ++k) {
      const std::vector<std::uint8_t> d(100, k);
      (void)co_await c->i.datagram_gonder_bekle(d);
      auto gelen = co_await host.datagram_al();
      if (gelen) o.datagramlar.push_back(*gelen);
    }
    // İstemci yanı bütünüyle bırakılır: uç kapanırken bağlantıyı karşıya bildirir.
    c = Hata("bırakıldı");
    o.host_kapanisi = co_await host.kapanmayi_bekle();
    co_return o;
  }());
  // io.run() döndü: bırakılan uçtan io_context'te bekleyen iş kalmadı.
  ASSERT_TRUE(g.kuruldu);
  EXPECT_EQ(g.host_aldi, kucukler);
  EXPECT_EQ(g.istemci_aldi, buyuk);
  ASSERT_EQ(g.datagramlar.size(), 3u);
  for (std::uint8_t k = 0; k < 3; ++k) EXPECT_EQ(g.datagramlar[k], std::vector<std::uint8_t>(100, k));
  ASSERT_TRUE(g.host_kapanisi.has_value());
  EXPECT_TRUE(g.host_kapanisi->karsidan);
  EXPECT_EQ(g.host_kapanisi->tur, KapanmaNedeni::Tur::Uygulama);
  EXPECT_GT(paket->load(), 0);
  EXPECT_EQ(baska_iplik->load(), 0);
}

// io_context, uç bırakılmadan durur ve yıkılır: tutamaklar ya yıkılan bir eşyordamın içindedir ya
// da io_context durduktan sonra (kapanışı artık çalışmayacakken) bırakılır.
TEST(TasimaYurutucu, IoContextYikilirkenBirakilanUcBellekBirakir) {
  for (const bool esyordamda : {true, false}) {
    SCOPED_TRACE(esyordamda ? "eşyordamın içinde" : "io durduktan sonra");
    std::optional<TasimaCifti> disarida;
    {
      asio::io_context io(1);
      UcSecenekleri is;
      is.yurutucu = &io;
      bool kuruldu = false;
      asio::co_spawn(
          io,
          [&]() -> Gorev<void> {
            auto c = co_await tasima_cifti_kur({}, is);
            if (!c) co_return;
            kuruldu = true;
            auto a = co_await c->i.tek_yonlu_ac();
            if (a) (void)co_await a->yaz(desen(1000, 1));
            if (!esyordamda) {
              disarida = std::move(*c);
              io.stop();
              co_return;
            }
            io.stop();
            // Hiç gelmeyecek bir datagram: eşyordam tutamaklarla birlikte io_context'le yıkılır.
            (void)co_await c->i.datagram_al();
          },
          asio::detached);
      io.run();
      EXPECT_TRUE(kuruldu);
      if (!esyordamda) disarida.reset();
    }
  }
}

}  // namespace
}  // namespace kestrova

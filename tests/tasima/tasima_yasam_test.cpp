// QUIC ucunun yaşam süresi: son tutamak ucun kendi iş parçacığında bırakıldığında da uç
// düzgün kapanır, bağlantılarını karşıya bildirir ve belleğini geri verir; kayıplı bir akışın
// ortasında kapanan bağlantı da (sızıntıyı ASan'ın sızıntı denetimi program çıkışında yakalar).
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using test::adresi;
using test::geri_dongu;
using test::gorev_calistir;

// Ucun ve bağlantısının tek tutamakları burada durur; paket süzgeci (uç iş parçacığında
// çalışır) onları bırakır.
struct Yuva {
  std::mutex kilit;
  bool birak = false;
  std::optional<Uc> uc;
  std::optional<Baglanti> baglanti;
};

TEST(TasimaYasam, SonTutamakUcunIsParcacigindaBirakilir) {
  auto yuva = std::make_shared<Yuva>();
  UcSecenekleri ss;
  ss.paket_suzgeci = [yuva](bool giden, std::span<const std::uint8_t>) {
    if (giden) return false;
    std::optional<Uc> u;
    std::optional<Baglanti> b;
    {
      std::lock_guard k(yuva->kilit);
      if (!yuva->birak) return false;
      u = std::move(yuva->uc);
      b = std::move(yuva->baglanti);
      yuva->uc.reset();
      yuva->baglanti.reset();
    }
    // Son tutamaklar burada, ucun kendi iş parçacığında yıkılır.
    return false;
  };
  auto neden = gorev_calistir([ss, yuva]() -> Gorev<std::optional<KapanmaNedeni>> {
    auto su = host_ucu_kur(geri_dongu(), ss);
    auto iu = es_ucu_kur();
    if (!su || !iu) co_return std::nullopt;
    auto hedef = adresi(*su);
    using namespace asio::experimental::awaitable_operators;
    auto [kb, bb] = co_await (su->kabul_et() && iu->baglan(hedef));
    if (!kb || !bb) co_return std::nullopt;
    {
      std::lock_guard k(yuva->kilit);
      yuva->uc = std::move(*su);
      yuva->baglanti = std::move(*kb);
      yuva->birak = true;
    }
    su = Hata("taşındı");
    kb = Hata("taşındı");
    // Sunucuya bir paket gitsin: süzgeç tutamakları bırakır, uç kapanır ve bağlantıyı kapatır.
    auto a = co_await bb->tek_yonlu_ac();
    if (!a) co_return std::nullopt;
    std::uint8_t x = 1;
    (void)co_await a->yaz({&x, 1});
    co_return co_await bb->kapanmayi_bekle();
  });
  ASSERT_TRUE(neden.has_value());
  EXPECT_TRUE(neden->karsidan);
  EXPECT_EQ(neden->tur, KapanmaNedeni::Tur::Uygulama);
  std::lock_guard k(yuva->kilit);
  EXPECT_FALSE(yuva->uc.has_value());
}

// Küçük parçalarla yazılan akışlar, sunucudan çıkan her yedinci paket yolda kaybolur; kayıp
// anlaşılıp veri yeniden kuyruğa girdikten sonra bağlantı akışların ortasında kapanır. QUIC
// kitaplığının yeniden gönderim kuyruğuna aldığı akış çerçeveleri bağlantıyla birlikte bırakılmalı.
TEST(TasimaYasam, KayipliAkisOrtasindaKapananBaglantiBellekBirakmaz) {
  constexpr int TUR = 6;
  for (int tur = 0; tur < TUR; ++tur) {
    SCOPED_TRACE(tur);
    auto sayac = std::make_shared<std::atomic<int>>(0);
    UcSecenekleri ss;
    ss.paket_suzgeci = [sayac](bool giden, std::span<const std::uint8_t>) { return giden && ++*sayac % 7 == 0; };
    const auto kayip = gorev_calistir([&]() -> Gorev<std::uint64_t> {
      auto c = co_await test::tasima_cifti_kur(ss, {});
      if (!c) co_return 0;
      std::vector<GondermeAkisi> akislar;
      for (int k = 0; k < 8; ++k) {
        auto a = co_await c->s.tek_yonlu_ac();
        if (!a) break;
        // Paket başına birçok parça: her biri 37 ile 236 bayt arası.
        for (int p = 0; p < 400; ++p) {
          std::vector<std::uint8_t> v(static_cast<std::size_t>(37 + (p * 13) % 200), static_cast<std::uint8_t>(p));
          (void)co_await a->sahipli_yaz(std::move(v));
        }
        akislar.push_back(std::move(*a));
      }
      if (auto gelen = co_await c->i.tek_yonlu_kabul_et()) {
        std::array<std::uint8_t, 512> t{};
        for (int r = 0; r < 20; ++r) (void)co_await gelen->oku(t);
      }
      // Kaybın anlaşılıp verinin yeniden gönderim kuyruğuna girmesi beklenir, sonra kopma.
      KOSUL_BEKLE([&] { return c->s.istatistik().kayip_paket > 0; });
      const std::uint64_t k = c->s.istatistik().kayip_paket;
      c->s.kapat(0, "kopma");
      c->sunucu.kapat();
      c->istemci.kapat();
      co_return k;
    });
    EXPECT_GT(kayip, 0u);
  }
}

}  // namespace
}  // namespace kestrova

// QUIC ucunun yaşam süresi: son tutamak ucun kendi iş parçacığında bırakıldığında da uç
// düzgün kapanır, bağlantılarını karşıya bildirir ve belleğini geri verir (sızıntıyı ASan'ın
// sızıntı denetimi program çıkışında yakalar).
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

}  // namespace
}  // namespace kestrova

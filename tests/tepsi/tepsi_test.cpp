// Tepsinin pencere dışı parçaları: bir kez yazılan pencere hücresi, simge ve menü işleyicilerinin
// kuyruğa koyması ve yenilemesi, sürüm izleyicisi (hemen, sonra aralıkla; yalnız daha yeni yapı;
// hatalar sessiz).
#include "kestrova/tepsi/tepsi.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

class SayanYenileyici final : public Yenileyici {
 public:
  void yenile() override { ++sayi; }
  void yenile(std::chrono::milliseconds) override { ++sayi; }
  std::atomic<int> sayi{0};
};

TEST(Tepsi, PencereHucresiBirKezYazilir) {
  PencereHucresi h;
  h.yenile();  // pencere yokken: atlanır
  auto ilk = std::make_shared<SayanYenileyici>();
  auto ikinci = std::make_shared<SayanYenileyici>();
  h.koy(ilk);
  h.koy(ikinci);
  h.yenile();
  EXPECT_EQ(ilk->sayi, 1);
  EXPECT_EQ(ikinci->sayi, 0);
}

TEST(Tepsi, IsleyicilerKuyrugaKoyarVeYeniler) {
  auto kuyruk = std::make_shared<TepsiKuyrugu>();
  auto hucre = std::make_shared<PencereHucresi>();
  const SimgeIsleyicileri i = tepsi_isleyicileri(kuyruk, hucre);
  // Pencere yokken gelen olay kuyrukta bekler.
  SimgeOlayi o;
  o.tur = SimgeOlayi::Tur::CiftTik;
  i.simge(o);
  auto y = std::make_shared<SayanYenileyici>();
  hucre->koy(y);
  i.menu("kes");
  EXPECT_EQ(y->sayi, 1);
  auto a = kuyruk->hemen_al();
  ASSERT_TRUE(a);
  ASSERT_TRUE(std::holds_alternative<SimgeOlayi>(a->deger));
  EXPECT_EQ(std::get<SimgeOlayi>(a->deger).tur, SimgeOlayi::Tur::CiftTik);
  auto b = kuyruk->hemen_al();
  ASSERT_TRUE(b);
  EXPECT_EQ(std::get<TepsiOlayi::Menu>(b->deger).kimlik, "kes");
  // Kapanmış kuyruk (pencere gitti): gönderim sessizce düşer.
  kuyruk->kapat();
  i.menu("ac");
}

TEST(Tepsi, SurumIzleyicisi) {
  TepsiKuyrugu kuyruk;
  PencereHucresi hucre;
  auto y = std::make_shared<SayanYenileyici>();
  hucre.koy(y);
  std::atomic<int> cagri{0};
  std::vector<Sonuc<Surum>> yanitlar = {Hata("sunucuya ulaşılamadı"), Surum{"0.0.9", 100, 0, "", ""},
                                        Surum{"0.2.0", 2000000000, 0, "", ""}};
  SurumDenetleyici denetle = [&]() -> Sonuc<Surum> {
    const int i = cagri++;
    return yanitlar[static_cast<std::size_t>(std::min(i, 2))];
  };
  {
    std::jthread is([&](std::stop_token dur) { surum_izle(dur, denetle, 1794833193, kuyruk, hucre, 50ms); });
    // İlk denetim hemen; hata sessiz, eski yapı yok sayılır, yenisi bildirilir.
    const auto son = std::chrono::steady_clock::now() + 10s;
    while (cagri < 3 && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(cagri, 3);
  auto o = kuyruk.hemen_al();
  ASSERT_TRUE(o);
  EXPECT_EQ(std::get<TepsiOlayi::YeniSurum>(o->deger).surum, "0.2.0");
  EXPECT_GE(y->sayi, 1);
  // Durdurma uzun beklemeyi de keser.
  const auto t0 = std::chrono::steady_clock::now();
  {
    std::jthread is([&](std::stop_token dur) { surum_izle(dur, denetle, 1794833193, kuyruk, hucre, 3600s); });
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

}  // namespace
}  // namespace kestrova

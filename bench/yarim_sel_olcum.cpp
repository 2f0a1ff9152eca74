// Yarım el sıkışma selinde gerçek bir istemcinin bağlanma süresi, geri döngüde. Tek bir kaynak
// (127.0.0.2) saniyede 150 geçerli İlk paketle yeni bağlantı açar ve hiçbirini bitirmez; gerçek
// istemci (127.0.0.1) aynı hosta art arda bağlanır. Aynı koşuda üç durum ölçülür: sel yok, sel var
// (Retry'ı hiç görmeyen "sağır" selci ve Retry'ı izleyip el sıkışmayı bitirmeyen selci) ve
// karşılaştırma için sınırları kapatılmış (eski davranış) bir host, selde.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/calisma_sonu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Sure = std::chrono::duration<double, std::milli>;

constexpr double SEL_HIZI = 150.0;  // saniyede yeni bağlantı denemesi
constexpr auto BAGLANMA_SINIRI = 5s;

SoketAdresi adres(const char* ip, std::uint16_t kapi = 0) { return SoketAdresi(asio::ip::make_address(ip), kapi); }

// Sunucu ucu ve gelen her bağlantıyı kabul edip kapatan döngüsü, kendi iş parçacığında.
class Sunucu {
 public:
  explicit Sunucu(UcSecenekleri s) {
    auto u = host_ucu_kur(adres("127.0.0.1"), std::move(s));
    if (!u) return;
    uc = *u;
    asio::co_spawn(io_, kabul_dongusu(uc), asio::detached);
    is_ = std::thread([this] { io_.run(); });
  }
  ~Sunucu() {
    if (uc) uc.kapat();
    calisma_.reset();
    // Uç kapanınca bekleyen kabul hatayla döner ve döngü biter; io_context ancak o zaman durur
    // (önce durdurulursa uç, kabulün sonucunu yok edilmiş io_context'e postalar).
    std::vector<std::thread> isciler;
    isciler.push_back(std::move(is_));
    (void)kalan_isleri_bekle(io_, isciler, std::chrono::seconds(5));
  }
  SoketAdresi hedef() const { return adres("127.0.0.1", uc.yerel_adres().port()); }
  Uc uc;

 private:
  static Gorev<void> kabul_dongusu(Uc u) {
    for (;;) {
      auto b = co_await u.kabul_et();
      if (!b) co_return;
      b->kapat(0, "");
    }
  }
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> calisma_{io_.get_executor()};
  std::thread is_;
};

// 127.0.0.2'den saniyede SEL_HIZI yeni bağlantı denemesi; hiçbiri bitmez.
class Selci {
 public:
  Selci(SoketAdresi hedef, bool retry_izler) : hedef_(hedef) {
    UcSecenekleri s;
    if (retry_izler) {
      // Sunucunun her paketini işler (Retry'ı da), ama kendi el sıkışma ve 1-RTT paketlerini
      // göndermez: el sıkışma hiç bitmez.
      s.paket_suzgeci = [](bool giden, std::span<const std::uint8_t> p) {
        if (!giden || p.empty()) return false;
        return (p[0] & 0x80) == 0 || (p[0] & 0xf0) == 0xe0;
      };
    } else {
      s.paket_suzgeci = [](bool giden, std::span<const std::uint8_t>) { return !giden; };
    }
    asio::ip::udp::socket soket(io_, adres("127.0.0.2"));
    auto u = ucu_sokete_kur(std::move(soket), false, std::move(s));
    if (!u) return;
    uc_ = *u;
    asio::co_spawn(io_, yag(), asio::detached);
    is_ = std::thread([this] { io_.run(); });
  }
  ~Selci() {
    dur_ = true;
    if (uc_) uc_.kapat();
    // Bekleyen denemeler uç kapanınca hatayla biter; io_context işi kalmayınca durur.
    if (is_.joinable()) is_.join();
  }
  bool hazir() const { return static_cast<bool>(uc_); }
  std::size_t gonderilen() const { return gonderilen_.load(); }

 private:
  static Gorev<void> dene(Uc u, SoketAdresi h) { (void)co_await u.baglan(h); }
  Gorev<void> yag() {
    asio::steady_timer t(io_);
    const auto aralik = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / SEL_HIZI));
    auto sonraki = std::chrono::steady_clock::now();
    while (!dur_) {
      asio::co_spawn(io_, dene(uc_, hedef_), asio::detached);
      ++gonderilen_;
      sonraki += aralik;
      t.expires_at(sonraki);
      co_await t.async_wait(asio::use_awaitable);
    }
  }
  SoketAdresi hedef_;
  asio::io_context io_;
  Uc uc_;
  std::thread is_;
  std::atomic<bool> dur_{false};
  std::atomic<std::size_t> gonderilen_{0};
};

struct Olcum {
  std::vector<double> ms;  // başarılı bağlanmalar
  int zaman_asimi = 0;
  int hata = 0;
};

// Gerçek istemcinin art arda `adet` bağlanması (her biri yeni bir bağlantı, bitince kapatılır).
Olcum baglanmalari_olc(SoketAdresi hedef, int adet) {
  Olcum o;
  auto iu = es_ucu_kur();
  if (!iu) {
    o.hata = adet;
    return o;
  }
  for (int i = 0; i < adet; ++i) {
    asio::io_context io;
    std::optional<double> sure;
    bool zaman_asimi = false;
    asio::co_spawn(
        io,
        [&]() -> Gorev<void> {
          const auto t0 = std::chrono::steady_clock::now();
          auto b = co_await baglantiyi_bekle(*iu, hedef, BAGLANMA_SINIRI);
          if (b.zaman_asimi()) {
            zaman_asimi = true;
            co_return;
          }
          if (!*b) co_return;
          sure = Sure(std::chrono::steady_clock::now() - t0).count();
          b->deger().kapat(0, "");
        },
        asio::detached);
    io.run();
    if (sure)
      o.ms.push_back(*sure);
    else if (zaman_asimi)
      ++o.zaman_asimi;
    else
      ++o.hata;
  }
  iu->kapat();
  return o;
}

double yuzdelik(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void yaz(const char* ad, const Olcum& o, std::size_t sunucudaki) {
  // Genişlik Unicode karakteriyle (fmt), bayt değil: Türkçe adlar da hizalı.
  fmt::print("{:<36} ortanca {:7.2f} ms  p90 {:7.2f} ms  en çok {:7.2f} ms  başarılı {:3}  zaman aşımı {}  hata {}", ad,
             yuzdelik(o.ms, 0.5), yuzdelik(o.ms, 0.9), o.ms.empty() ? 0.0 : *std::max_element(o.ms.begin(), o.ms.end()),
             o.ms.size(), o.zaman_asimi, o.hata);
  if (sunucudaki != SIZE_MAX) fmt::print("  sunucudaki kayıt {}", sunucudaki);
  fmt::print("\n");
}

struct SelSonucu {
  Olcum olcum;
  std::size_t sunucudaki = 0;
};

SelSonucu selde_olc(UcSecenekleri ss, bool retry_izler, int adet, std::chrono::milliseconds isinma) {
  SelSonucu s;
  Sunucu sunucu(std::move(ss));
  if (!sunucu.uc) {
    s.olcum.hata = adet;
    return s;
  }
  Selci selci(sunucu.hedef(), retry_izler);
  if (!selci.hazir()) {
    s.olcum.hata = adet;
    return s;
  }
  std::this_thread::sleep_for(isinma);  // sel yuvaları doldurabilecek kadar sürsün
  s.sunucudaki = sunucu.uc.baglanti_sayisi();
  s.olcum = baglanmalari_olc(sunucu.hedef(), adet);
  return s;
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const bool kisa = olcum::kisa_kip();
  const int adet = kisa ? 10 : 60;
  // Eski davranışta 256 yuvanın 150/s ile dolması 1,7 s sürer; ısınma bunu aşar.
  const auto isinma = kisa ? 2500ms : 4000ms;

  std::printf("Yarım el sıkışma seli: tek kaynak, %.0f İlk paket/s, gerçek istemcinin %d bağlanması (sınır %lld s)\n",
              SEL_HIZI, adet, static_cast<long long>(BAGLANMA_SINIRI.count()));
  Olcum sel_yok;
  {
    Sunucu sunucu(UcSecenekleri{});
    if (sunucu.uc) sel_yok = baglanmalari_olc(sunucu.hedef(), adet);
  }
  yaz("sel yok", sel_yok, SIZE_MAX);
  const auto sagir = selde_olc(UcSecenekleri{}, false, adet, isinma);
  yaz("sel (sağır selci)", sagir.olcum, sagir.sunucudaki);
  const auto izleyen = selde_olc(UcSecenekleri{}, true, adet, isinma);
  yaz("sel (Retry'ı izleyen selci)", izleyen.olcum, izleyen.sunucudaki);

  // Karşılaştırma: sınırsız host (eski davranış). Her deneme sınırda biteceğinden birkaç deneme.
  UcSecenekleri sinirsiz;
  sinirsiz.el_sikisma.dogrulama_esigi = SIZE_MAX;
  sinirsiz.el_sikisma.kaynak_basina = SIZE_MAX;
  const auto eski = selde_olc(sinirsiz, false, kisa ? 1 : 3, isinma);
  yaz("sel, sınırsız host (karşılaştırma)", eski.olcum, eski.sunucudaki);

  const double oran = yuzdelik(sel_yok.ms, 0.5) > 0 ? yuzdelik(sagir.olcum.ms, 0.5) / yuzdelik(sel_yok.ms, 0.5) : 0;
  const double oran2 =
      yuzdelik(sel_yok.ms, 0.5) > 0 ? yuzdelik(izleyen.olcum.ms, 0.5) / yuzdelik(sel_yok.ms, 0.5) : 0;
  std::printf("ortanca oranı (sel / sel yok): sağır %.2f×, Retry'ı izleyen %.2f× (hedef ≤ 2×, zaman aşımı yok)\n", oran,
              oran2);
  const bool basarili = sel_yok.zaman_asimi == 0 && sagir.olcum.zaman_asimi == 0 && izleyen.olcum.zaman_asimi == 0 &&
                        sel_yok.hata == 0 && sagir.olcum.hata == 0 && izleyen.olcum.hata == 0;
  return basarili ? 0 : 1;
}

// Bağlan sayfasının ölçümleri (başsız ImGui, çizim verisi kurulana dek; GPU'nun payı yok):
// - 10 000 kayıtlı bir defterle, bütün kayıtlara uyan bir sorguyla açık öneri penceresi: bir karenin
//   süresi (öneriler her karede baştan kurulur, kareler arası bir şey saklanmaz); hedef ≤ 5 ms.
// - Aynı durum, kutu boşken: hedef ≤ 2 ms.
// - Ölçüt: aynı bağlamda boş bir kare.
// - `goruntuleyici_ac`ın UI iş parçacığındaki süresi (hemen biten bir programla: başlatma, şifre
//   satırı, iki okuyucunun başlaması); hedef < 5 ms.
#include <imgui.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

struct Ortam {
  kestrova::test::VeriOrtami veri;
  kestrova::test::BasliksizArayuz a{1200, 760};
  std::unique_ptr<Uygulama> u;
  Palet p = palet_yap(false);

  explicit Ortam(std::size_t kayit_sayisi) {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.hizmet_kurulu_mu = [] { return true; };
    auto k = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    if (!k) throw std::runtime_error(k.hata().mesaj);
    u = std::move(*k);
    DefterGorunumu g;
    g.subeler = {SubeGorunumu{"s1", "Kadıköy Mağaza", std::nullopt, 0}, SubeGorunumu{"s2", "Ataşehir", std::nullopt, 0}};
    for (std::size_t i = 0; i < kayit_sayisi; ++i) {
      KayitGorunumu kg;
      kg.id = fmt::format("k{}", i);
      kg.sube_id = i % 2 ? "s1" : "s2";
      kg.icerik.ad = fmt::format("KDK-KASA-{:05}", i);
      kg.icerik.adres = fmt::format("{:09}", 300000000 + i);
      kg.icerik.etiketler = {"kasa", "zemin"};
      if (i % 3 == 0) u->cevrimici[static_cast<std::uint32_t>(300000000 + i)] = i % 2 == 0;
      g.kayitlar.push_back(std::move(kg));
    }
    g.kasa_var = g.kasa_acik = true;
    u->defter_gorunumu = std::move(g);
    u->kendi_numarasi = 482915307;
    for (int i = 0; i < 12; ++i) {
      u->son_baglantilar.push_back(SonBaglanti{fmt::format("{:09}", 300000000 + i), fmt::format("KDK-KASA-{:05}", i),
                                               std::nullopt, 1700000000, KayitTuru::Kestrova});
    }
  }
  void kare() {
    std::vector<Eylem> eylemler;
    a.kare([&] { baglan_sayfasi(*u, p, eylemler); });
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
};

void BosKare(benchmark::State& st) {
  kestrova::test::BasliksizArayuz a{1200, 760};
  for (auto _ : st) {
    a.kare([] {});
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

void OneriPenceresi10000(benchmark::State& st) {
  Ortam o(10000);
  o.u->hedef_metni = "kasa";
  for (auto _ : st) {
    o.u->oneriler_acik = true;
    o.kare();
  }
}
BENCHMARK(OneriPenceresi10000)->Unit(benchmark::kMillisecond);

void BosKutu10000(benchmark::State& st) {
  Ortam o(10000);
  for (auto _ : st) o.kare();
}
BENCHMARK(BosKutu10000)->Unit(benchmark::kMillisecond);

void GoruntuleyiciAc(benchmark::State& st) {
  auto kanal = std::make_shared<SonucKanali>();
  std::uint64_t n = 0;
  for (auto _ : st) {
    const Bos r = goruntuleyici_ac("/bin/true", ++n, "127.0.0.1:7070", "gizli-sifre", kanal, nullptr);
    if (!r) st.SkipWithError(r.hata().mesaj.c_str());
    st.PauseTiming();
    // Okuyucular biter, sonucu alınır (bir sonraki ölçüm öncekinin iş parçacıklarıyla yarışmasın).
    while (true) {
      auto s = kanal->hemen_al();
      if (s && std::holds_alternative<sonuclar::GoruntuleyiciBitti>(s->deger)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    st.ResumeTiming();
  }
}
BENCHMARK(GoruntuleyiciAc)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

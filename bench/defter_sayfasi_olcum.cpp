// Adres defteri sayfasının yan ve ayrıntı sütunlarının bir karesi (başsız ImGui, çizim verisi
// kurulana dek): 1 000 ve 10 000 kayıtlı, 12 ve 100 şubeli bir defterle; sayımlar (görünümler,
// şube başına toplam ve çevrimiçi) her karede yeniden yapılır. Ölçüt: aynı bağlamda boş bir kare.
// Kaydın çevrimiçi durumu her çağrıda bütün çevrimiçi haritasını kopyalıyordu (10 000 kayıtta
// karesi 5,6 s); şimdi yalnız kaydın numarası bakılır.
#include <imgui.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

struct Ortam {
  kestrova::test::VeriOrtami veri;
  std::unique_ptr<Uygulama> u;
  DefterGorunumu g;
  kestrova::test::BasliksizArayuz a{1280, 800};

  Ortam(std::size_t kayit_sayisi, std::size_t sube_sayisi) {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    u = std::move(*Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c)));
    u->cihaz_kaydi = CihazKaydi{"firma", std::string("jeton")};
    for (std::size_t s = 0; s < sube_sayisi; ++s) {
      g.subeler.push_back(SubeGorunumu{"s" + std::to_string(s), "Şube " + std::to_string(s), std::nullopt, 1});
    }
    for (std::size_t i = 0; i < kayit_sayisi; ++i) {
      KayitGorunumu k;
      k.id = "k" + std::to_string(i);
      k.sube_id = "s" + std::to_string(i % sube_sayisi);
      k.icerik.ad = "KASA-" + std::to_string(i);
      const auto numara = static_cast<std::uint32_t>(300000000 + i);
      k.icerik.adres = numara_bicimle(numara);
      k.icerik.etiketler = {"Yazarkasa"};
      u->cevrimici[numara] = i % 3 != 0;
      g.kayitlar.push_back(std::move(k));
    }
    g.kasa_var = g.kasa_acik = true;
    u->secili_kayit = "k1";
    u->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  }
};

void BosKare(benchmark::State& st) {
  Ortam o(1, 1);
  for (auto _ : st) {
    o.a.kare([] {});
    benchmark::DoNotOptimize(o.a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

void YanVeAyrintiKaresi(benchmark::State& st) {
  Ortam o(static_cast<std::size_t>(st.range(0)), static_cast<std::size_t>(st.range(1)));
  const Palet p = palet_yap(false);
  std::vector<Eylem> eylemler;
  for (auto _ : st) {
    o.a.kare([&] {
      ImGui::BeginChild("defter-yan", ImVec2(244, 0));
      yan_sutun(*o.u, o.g, p, eylemler);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("defter-detay", ImVec2(318, 0));
      detay_sutunu(*o.u, o.g, p, eylemler);
      ImGui::EndChild();
    });
    benchmark::DoNotOptimize(o.a.cizim()->TotalVtxCount);
    eylemler.clear();
  }
}
BENCHMARK(YanVeAyrintiKaresi)->Args({1000, 12})->Args({10000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA();

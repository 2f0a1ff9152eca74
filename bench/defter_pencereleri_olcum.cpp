// Kayıt düzenleyicisinin bir karesinin işlemci süresi (başsız ImGui, çizim verisi kurulana dek):
// 2 000 kayıtlı, 200 şubeli bir adres defteri görünümüyle, şube listesi kapalı ve açık (açık
// listenin 201 öğesi yanında ayrı bir pencerede); altı firma
// etiketi, kayıtta iki etiket. Ölçüt: aynı bağlamda boş bir kare. Hedef: kare başına ≤ 2 ms.
#include <imgui.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/kayit_alanlari.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

struct Ortam {
  kestrova::test::VeriOrtami veri;
  std::unique_ptr<Uygulama> u;
  kestrova::test::BasliksizArayuz a{1200, 800};

  Ortam() {
    u = test::sinama_uygulamasi(std::make_shared<test::SahteDisIslemler>());
    if (!u) throw std::runtime_error("uygulama kurulamadı");
    DefterGorunumu g;
    for (int i = 0; i < 200; ++i) g.subeler.push_back(SubeGorunumu{fmt::format("g{}", i), fmt::format("Şube {:03}", i), std::nullopt, 0});
    for (int i = 0; i < 2000; ++i) {
      KayitGorunumu k;
      k.id = fmt::format("k{}", i);
      k.sube_id = fmt::format("g{}", i % 200);
      k.icerik.ad = fmt::format("KDK-KASA-{:04}", i);
      k.icerik.adres = fmt::format("{}", 300000000 + i);
      g.kayitlar.push_back(std::move(k));
    }
    g.etiketler = {{"Yazarkasa", Renk::Mavi}, {"Sunucu", Renk::Gri}, {"Kritik", Renk::Kirmizi},
                   {"Bakımda", Renk::Sari},   {"Depo", Renk::Mor},   {"Ofis", Renk::Yesil}};
    g.kasa_acik = true;
    u->defter_gorunumu = std::move(g);
    pencereler::Kayit k;
    tur_sec(k, KayitTuru::Rdp);
    k.id = "k1999";
    k.sube_id = "g199";  // listenin sonundaki şube: adı en uzun aramayla bulunur
    k.ad = "KDK-KASA-1999";
    k.adres = "10.0.0.9";
    k.kullanici = "ayse";
    k.etiketler = {"Kritik", "Sunucu"};
    u->acik_pencere = Pencere{std::move(k)};
  }
  void kare(bool liste_acik) {
    a.kare([&] {
      ImGui::SetNextWindowPos(ImVec2(200, 100));
      ImGui::Begin("pencere", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
      bool kapansin = false;
      std::vector<Eylem> eylemler;
      pencere_govdesi(*u->acik_pencere, *u, palet_yap(false), kapansin, eylemler);
      ImGui::End();
      // Açık şube listesinin öğeleri: açılır listenin içinde çizilenin aynısı, ayrı bir pencerede.
      if (liste_acik) {
        ImGui::SetNextWindowPos(ImVec2(700, 100));
        ImGui::SetNextWindowSize(ImVec2(212, 400));
        ImGui::Begin("sube-listesi", nullptr, ImGuiWindowFlags_NoDecoration);
        sube_secenekleri_ciz(u->acik_pencere->al<pencereler::Kayit>()->sube_id, u->defter_gorunumu->subeler);
        ImGui::End();
      }
    });
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
};

void BosKare(benchmark::State& st) {
  Ortam o;
  for (auto _ : st) {
    o.a.kare([] {});
    benchmark::DoNotOptimize(o.a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

void KayitDuzenleyicisi(benchmark::State& st, bool liste_acik) {
  Ortam o;
  for (auto _ : st) o.kare(liste_acik);
  st.counters["kose_sayisi"] = static_cast<double>(o.a.cizim()->TotalVtxCount);
}
BENCHMARK_CAPTURE(KayitDuzenleyicisi, sube_listesi_kapali, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KayitDuzenleyicisi, sube_listesi_acik, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

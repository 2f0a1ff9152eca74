// Ana pencerenin çerçevesinin ölçümleri:
// - Bir karenin işlemci süresi (başsız ImGui, çizim verisi kurulana dek): örnek verilerle üst
//   çubuk, on satırlık öneri listesi, kayıt ızgarası ve açık hesap menüsü; ölçüt: aynı pencerede
//   boş bir kare. GPU'nun payı (llvmpipe) burada yoktur.
// - İşaretin boştaki uyanışları: işaretin her karede istediği gecikmeyle (ışık koşarken 16 ms'lik
//   kareler) 104 s'lik benzetim; dönem başına kare sayısı ve ışık koşmazken uyanış sayısı. Ölçüt:
//   sürekli 60 kare/s çizen pencere.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/isaret_modeli.hpp"
#include "kestrova/arayuz/kayit_alanlari.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/oneri_listesi.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"

namespace kestrova::ana {
namespace {

// Başsız bağlam (programın yazıları ve görünümü) ve yenileme isteklerini tutan sahte pencere.
struct Baglam {
  test::BasliksizArayuz a{1200, 760};
  test::SahteArayuzPenceresi pencere{a.gorunum()};
};

void kare(Baglam& b, const std::function<void()>& ciz) {
  b.a.kare(ciz);
  benchmark::DoNotOptimize(b.a.cizim()->TotalVtxCount);
}

void BosKare(benchmark::State& st) {
  Baglam b;
  for (auto _ : st) kare(b, [] {});
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

void CerceveKaresi(benchmark::State& st) {
  Baglam b;
  const Palet p = palet_yap(false);
  const OrnekVeri v = ornek_verisi();
  std::vector<Oneri> oneriler{Oneri{YazilanOneri{"kdk"}}};
  for (std::size_t i = 0; i < 6; ++i) {
    const KayitGorunumu& k = v.defter.kayitlar[i];
    oneriler.push_back(Oneri{DefterOnerisi{k.id, k.icerik.ad, k.icerik.adres, 1, {}, {}, {}}});
  }
  for (int i = 0; i < 3; ++i) oneriler.push_back(Oneri{SonOnerisi{SonBaglanti{"300 006 00" + std::to_string(i), "KAD", {}, 0, {}}, {}}});
  UstCubukGirdisi g;
  g.sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  g.rozet = RozetGirdisi{true, false, std::nullopt, true, std::nullopt};
  g.hesap = HesapOzeti{Kullanici{"Ayşe Yılmaz", "a@ornek.invalid"}, "anadolu"};
  HesapMenusuGirdisi h;
  h.ad = "Ayşe Yılmaz";
  h.kullanici_var = true;
  const Menu menu = hesap_menusu_modeli(h);
  std::string ad = "KDK-POS-SUNUCU", adres = "10.7.1.10", port = "3389", hedef = "kdk";
  std::optional<std::string> sube = std::string("g6");
  const std::string sube_metni = "Kadıköy Mağaza";
  bool acik = true;
  std::vector<Eylem> eylemler;
  for (auto _ : st) {
    kare(b, [&] {
      ust_cubuk_ciz(b.pencere, g, nullptr, p, eylemler);
      ImGui::SetNextWindowPos(ImVec2(0, 58));
      ImGui::SetNextWindowSize(ImVec2(1200, 702));
      ImGui::Begin("sayfa", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::BeginChild("oneriler", ImVec2(420, 600));
      oneri_listesi(420, oneriler, p, OneriListesiDurumu{1, acik, hedef, hedef}, eylemler);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginGroup();
      KayitAlanlari k{ad, adres, port, sube, sube_metni, true, v.defter.subeler};
      kayit_alanlari_izgarasi(k, p);
      menu_ciz(b.pencere, p, menu, eylemler);
      ImGui::EndGroup();
      ImGui::End();
    });
  }
}
BENCHMARK(CerceveKaresi)->Unit(benchmark::kMicrosecond);

// İşaretin istediği gecikmelerle 104 s: dönem başına kare ve koşular arası uyanış.
void IsaretUyanislari(benchmark::State& st, bool olcut) {
  constexpr double SURE = 104.0, KARE = 1.0 / 60;
  std::uint64_t kareler = 0, bos_uyanis = 0;
  for (auto _ : st) {
    kareler = bos_uyanis = 0;
    for (double t = 0; t < SURE;) {
      ++kareler;
      const IsaretKaresi k = isaret_karesi(t, false);
      if (!k.isik) ++bos_uyanis;
      const double bekle = olcut ? KARE : std::max(KARE, k.yenile.count() / 1000.0);
      t += bekle;
    }
  }
  st.counters["donem_basina_kare"] = static_cast<double>(kareler) / (SURE / ISARET_DONEMI);
  st.counters["donem_basina_bos_uyanis"] = static_cast<double>(bos_uyanis) / (SURE / ISARET_DONEMI);
}
BENCHMARK_CAPTURE(IsaretUyanislari, isaret, false);
BENCHMARK_CAPTURE(IsaretUyanislari, olcut_60_kare, true);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

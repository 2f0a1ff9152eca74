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

namespace kestrova::ana {
namespace {

// Pencere katmanının başsız yerine geçeni: yalnız yenileme isteklerini tutar.
class OlcumPenceresi final : public kestrova::Pencere {
 public:
  ArayuzGorunumu g;
  void goster() override {}
  void gizle() override {}
  void kucult() override {}
  void geri_getir() override {}
  void odaklan() override {}
  void dikkat_iste(DikkatDuzeyi) override {}
  void kapat() override {}
  void kapatmayi_iptal_et() override {}
  void ic_boyut_ayarla(PencereBoyutu) override {}
  void konum_ayarla(float, float) override {}
  bool gorunur_mu() const override { return true; }
  bool kucultulmus_mu() const override { return false; }
  bool kapatma_istendi() const override { return false; }
  std::optional<PencereDikdortgeni> dis_dikdortgen() const override { return std::nullopt; }
  float olcek() const override { return 1; }
  std::optional<CalismaAlani> calisma_alani() const override { return std::nullopt; }
  std::optional<std::pair<int, int>> imlec_konumu() const override { return std::nullopt; }
  std::optional<std::uint64_t> yerel_tutamak() const override { return std::nullopt; }
  void sonraki_kare(std::chrono::milliseconds) override {}
  std::shared_ptr<Yenileyici> yenileyici() override { return nullptr; }
  void ekran_goruntusu_al(std::filesystem::path) override {}
  std::uint64_t kare_sayaci() const override { return 0; }
  std::optional<Doku> doku_yukle(const RgbaResim&) override { return std::nullopt; }
  ArayuzGorunumu& gorunum() override { return g; }
  bool koyu() const override { return false; }
};

struct Baglam {
  ImGuiContext* b = nullptr;
  OlcumPenceresi pencere;
  Baglam() {
    b = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 760);
    io.DeltaTime = 1.0f / 60;
    yazilari_kur(io);
    unsigned char* p = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&p, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    gorunumu_uygula(pencere.g);
    pencere.g.tercih = TemaTercihi::Acik;
  }
  ~Baglam() { ImGui::DestroyContext(b); }
};

void kare(Baglam& b, const std::function<void()>& ciz) {
  b.pencere.g.kare_basi();
  ImGui::NewFrame();
  ciz();
  ImGui::Render();
  benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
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
    oneriler.push_back(Oneri{DefterOnerisi{k.id, k.icerik.ad, k.icerik.adres, 1}});
  }
  for (int i = 0; i < 3; ++i) oneriler.push_back(Oneri{SonOnerisi{SonBaglanti{"300 006 00" + std::to_string(i), "KAD", {}, 0, {}}}});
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
      oneri_listesi(420, oneriler, p, OneriListesiDurumu{1, acik, hedef}, eylemler);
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

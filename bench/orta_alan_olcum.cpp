// Ana pencerenin orta alanının ölçümleri:
// - Bir karenin işlemci süresi (başsız ImGui, çizim verisi kurulana dek): örnek verilerle geçmiş
//   sayfası, adres defterinin çerçevesi 1059 ve 1060 genişlikte (ayrıntı sütunsuz ve sütunlu) ve
//   16 iletişim penceresinin her biri pencere ev sahibinde; ölçüt: aynı bağlamda boş bir kare.
//   Hedef: kare başına ≤ 2 ms, tek çekirdek.
// - Uyanışlar: orta alanın kendi yenileme istekleriyle 10 s'lik benzetim (saat benzetilir, her
//   kare gerçekten çizilir): boşta, gelen oturum şeridiyle, geçici bildirimle ve bağlantı isteği
//   penceresiyle. Kabuğun en geç 2 s'lik yenilemesi ayrıca sayılır (her durumda 10 s'de 5).
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/ana_sayfalar.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

// Yenileme isteklerinin en kısasını tutan yenileyici.
struct EnKisaYenileyici final : Yenileyici {
  // Empty means that no refresh has been asked for since the last reset; Uyanislar resets it
  // before each frame and reads it afterwards.
  std::optional<std::chrono::milliseconds> en_kisa;
  // An immediate refresh counts as a delay of 0 ms, the shortest non-negative request.
  void yenile() override { yenile(0ms); }
  void yenile(std::chrono::milliseconds s) override {
    if (!en_kisa || s < *en_kisa) en_kisa = s;
  }
};

// Holds what one application instance needs to draw without a window. Members are destroyed in
// reverse order, so u goes before the palette's neighbours it was built with: the refresher, the
// ImGui context and the data environment. Keep u declared after them.
struct Baglam {
  explicit Baglam(float genislik = 1200) : a(genislik, 760) {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    auto k = Uygulama::kur(yenileyici, AcilisSecenekleri{}, std::move(c));
    if (!k) std::abort();
    u = std::move(*k);
    // The application reads simulated time from simdi, which stands still unless a benchmark
    // advances it. The lambda captures this, so the object must stay at the same address while u
    // can call it.
    u->saat = [this] { return simdi; };
    ornek_durumu_kur(*u, "gecmis", std::nullopt);
  }
  // Draws the page and then the open window within a single frame. The actions they report are
  // collected in e and discarded, so no click or command is carried out here.
  void kare() {
    std::vector<Eylem> e;
    a.kare([&] {
      sayfa_ciz(*u, palet, e);
      acik_pencereyi_goster(*u, palet, e);
    });
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
  kestrova::test::VeriOrtami veri;
  kestrova::test::BasliksizArayuz a;
  std::shared_ptr<EnKisaYenileyici> yenileyici = std::make_shared<EnKisaYenileyici>();
  std::unique_ptr<Uygulama> u;
  Saat::time_point simdi = Saat::now();
  Palet palet = palet_yap(false);
};

// The baseline: the same headless context and size with nothing drawn, to be set against the frame
// times below.
void BosKare(benchmark::State& st) {
  kestrova::test::BasliksizArayuz a(1200, 760);
  for (auto _ : st) {
    a.kare([] {});
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

void GecmisSayfasi(benchmark::State& st) {
  Baglam b;
  for (auto _ : st) b.kare();
}
BENCHMARK(GecmisSayfasi)->Unit(benchmark::kMicrosecond);

void DefterCercevesi(benchmark::State& st) {
  Baglam b(static_cast<float>(st.range(0)));
  b.u->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  b.u->gelen_oturum = std::pair{std::string("DESTEK-PC"), 614207835u};
  b.u->baglanti_hatasi = "Adres defteri yüklenemedi";
  for (auto _ : st) b.kare();
}
BENCHMARK(DefterCercevesi)->Arg(1059)->Arg(1060)->Unit(benchmark::kMicrosecond);

// Maps the benchmark argument to a window type. Cases 0 to 14 and the default cover DenseRange(0,
// 15); any larger index would also land on the default, so a new type needs its own case and a
// wider range.
Pencere tur_penceresi(std::size_t i) {
  namespace p = pencereler;
  switch (i) {
    case 0: return Pencere{p::SifreKaydet{}};
    case 1: return Pencere{p::Hesap{}};
    case 2: return Pencere{p::KaliciSifre{}};
    case 3: return Pencere{p::Kayit{}};
    case 4: return Pencere{p::Sube{}};
    case 5: return Pencere{p::KasaSifresi{}};
    case 6: return Pencere{p::TakmaAd{}};
    case 7: return Pencere{p::Csv{}};
    case 8: return Pencere{p::Varkent{}};
    case 9: return Pencere{p::Etiketler{}};
    case 10: return Pencere{p::NumaraYenile{}};
    case 11: return Pencere{p::SubeSil{}};
    case 12: return Pencere{p::GozetimsizErisim{}};
    case 13: return Pencere{p::GorunenAd{}};
    case 14: return Pencere{p::BaglantiIstegi{"Ayşe", 1, Saat::now()}};
    default: return Pencere{p::Paylas{}};
  }
}

void IletisimPenceresi(benchmark::State& st) {
  Baglam b;
  const auto tur = static_cast<std::size_t>(st.range(0));
  for (auto _ : st) {
    // If a frame has closed the window, the next round opens it again, so that the rounds go on
    // measuring a drawn window rather than the bare page.
    if (!b.u->acik_pencere) {
      b.u->acik_pencere = tur_penceresi(tur);
      // tur_penceresi stamps the request with the real clock, while the application runs on simdi.
      // Setting acilis to simdi puts both on the same time base.
      if (auto* r = b.u->acik_pencere->al<pencereler::BaglantiIstegi>()) r->acilis = b.simdi;
    }
    b.kare();
  }
  st.SetLabel(std::string(pencere_basligi(tur_penceresi(tur))));
}
BENCHMARK(IletisimPenceresi)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

// 10 s: her kare orta alanın istediği gecikmede (yoksa kabuğun 2 s'sinde) çizilir.
void Uyanislar(benchmark::State& st, int durum) {
  std::uint64_t bizim = 0, kabuk = 0;
  for (auto _ : st) {
    Baglam b;
    b.u->sayfa = Sayfa{Sayfa::Tur::Gecmis, {}};
    const auto t0 = b.simdi;
    if (durum == 1) {
      b.u->gelen_oturum = std::pair{std::string("DESTEK-PC"), 614207835u};
      b.u->gelen_oturum_baslangici = t0;
    } else if (durum == 2) {
      b.u->bildirim = std::pair{std::string("Kopyalandı"), t0};
    } else if (durum == 3) {
      b.u->acik_pencere = Pencere{pencereler::BaglantiIstegi{"Ayşe", 1, t0}};
    }
    // The counts start again in each pass, so the counters reported after the loop belong to the
    // last one.
    bizim = kabuk = 0;
    while (b.simdi - t0 < 10s) {
      b.yenileyici->en_kisa.reset();
      b.kare();
      const auto istek = b.yenileyici->en_kisa;
      // A request of exactly 2000 ms counts as the shell's, because the shell would have redrawn
      // at that moment anyway. A 0 ms request is counted but leaves the simulated time where it
      // is.
      if (istek && *istek < 2000ms) {
        ++bizim;
        b.simdi += *istek;
      } else {
        ++kabuk;
        b.simdi += 2000ms;
      }
    }
  }
  st.counters["orta_alan_uyanisi_10s"] = static_cast<double>(bizim);
  st.counters["kabuk_uyanisi_10s"] = static_cast<double>(kabuk);
}
BENCHMARK_CAPTURE(Uyanislar, bosta, 0)->Iterations(1);
BENCHMARK_CAPTURE(Uyanislar, oturum_seridi, 1)->Iterations(1);
BENCHMARK_CAPTURE(Uyanislar, gecici_bildirim, 2)->Iterations(1);
BENCHMARK_CAPTURE(Uyanislar, baglanti_istegi, 3)->Iterations(1);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

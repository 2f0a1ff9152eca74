// Hesap penceresinin kare süresi (başsız ImGui, çizim verisi kurulana dek): iki aşamalı doğrulama
// kurulumu görünümü (QR kodu her karede metinden yeniden kodlanır ve çizilir), giriş görünümü ve
// yalnız QR kodlaması; ölçüt: aynı bağlamda boş bir kare. Hedef: kare ≤ 2 ms.
#include <imgui.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

// The compiler joins the two literals into one string. Its length matters to the result, since a
// longer text can need a larger QR symbol.
constexpr const char* OTPAUTH = "otpauth://totp/Kestrova:ayse.yilmaz@ornek-firma.com.tr?secret="
                                "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Kestrova&algorithm=SHA1&digits=6&period=30";

// Members are built in declaration order, so veri and the headless UI exist before Uygulama::kur
// runs, and u is destroyed before them. If kur fails, u stays null and users of it must check.
struct Baglam {
  kestrova::test::VeriOrtami veri;
  kestrova::test::BasliksizArayuz a{900, 700};
  std::unique_ptr<Uygulama> u;
  Baglam() {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    auto r = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    if (r) u = std::move(*r);
  }
};

// Reading the vertex count after the frame makes the finished draw data an observed result of the
// timed work.
void kare(Baglam& b, const std::function<void()>& ciz) {
  b.a.kare(ciz);
  benchmark::DoNotOptimize(b.a.cizim()->TotalVtxCount);
}

// This builds the same Baglam as the window benchmarks, so its time can be subtracted from theirs
// to get the cost of the window alone.
void BosKare(benchmark::State& st) {
  Baglam b;
  for (auto _ : st) kare(b, [] {});
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

// The model h, kapansin and eylemler live outside the loop and are not reset between frames, so
// changes made by one frame are seen by the next.
void hesap_karesi(benchmark::State& st, pencereler::Hesap h) {
  Baglam b;
  if (!b.u) {
    st.SkipWithError("uygulama kurulamadı");
    return;
  }
  const Palet p = palet_yap(false);
  std::vector<Eylem> eylemler;
  bool kapansin = false;
  for (auto _ : st) {
    kare(b, [&] { hesap_penceresi(*b.u, p, h, kapansin, eylemler); });
  }
  // Taken from the last frame drawn, so it shows how much geometry the measured view produces.
  st.counters["kose_sayisi"] = b.a.cizim()->TotalVtxCount;
}

void IkiAsamaliKurulumKaresi(benchmark::State& st) {
  pencereler::Hesap h;
  h.iki_adim_bileti = "bilet";
  h.kurulum_adimi = true;
  h.kurulum_sirri = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
  h.otpauth_adresi = OTPAUTH;
  // Five digits and a space: an entry still one digit short of the six named in OTPAUTH.
  h.kod = "123 45";
  hesap_karesi(st, std::move(h));
}
BENCHMARK(IkiAsamaliKurulumKaresi)->Unit(benchmark::kMicrosecond);

void GirisKaresi(benchmark::State& st) {
  pencereler::Hesap h;
  h.eposta = "ayse@ornek.com";
  hesap_karesi(st, std::move(h));
}
BENCHMARK(GirisKaresi)->Unit(benchmark::kMicrosecond);

void KarekodKodlama(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(karekod_yap(OTPAUTH));
  // Encoded once more after the loop, so reading the counter adds nothing to the timing.
  st.counters["modul"] = karekod_yap(OTPAUTH)->n;
}
BENCHMARK(KarekodKodlama)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

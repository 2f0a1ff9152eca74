// Adres defteri listesinin kare başına işi, 1 000 ve 10 000 kayıtla:
// - Liste: görünümün listesi, etiket süzgeci, arama (`aramaya_uyar`), şubeye göre sıra ve etiket
//   çipleri, çevrimiçi durumları ve sütun düzeni (`liste_modeli` + `kolon_duzeni`); aramasız,
//   aramalı ("kasa 3": sayfadaki gibi kareler arası önbellekle ve önbelleksiz) ve etiket
//   seçiliyken. Ölçüt: kayıtların üstünden tek bir geçiş (her kaydın çevrimiçi durumu).
// - Bağlan kutusunun önerileri (aynı arama ve önerilerin sırası) ve içe aktarma önizlemesinin
//   şube adları (sırala, tekille).
// - Sayfanın bir karesi (başsız ImGui, çizim verisi kurulana dek) 1 000 kayıtla; ölçüt: boş kare.
#include <imgui.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/ana_sayfalar.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"

namespace kestrova::ana {
namespace {

constexpr const char* ETIKETLER[] = {"Kritik", "kritik", "Yazarkasa", "Sunucu", "Kamera", "Müdür", "Arızalı",
                                     "Bakımda", "Depo", "Kasa", "Ofis", "Yedek", "Yazıcı", "ISIK", "Ağ"};

// n kayıt, n / 20 şube (biri kilitli); kayıtların yarısı çevrimiçi, onda biri Uzak Masaüstü.
struct Defter {
  DefterGorunumu g;
  CevrimiciBilgisi bilgi;
};

Defter defter_kur(std::size_t n) {
  Defter d;
  d.g.kasa_var = d.g.kasa_acik = true;
  const std::size_t sube_sayisi = std::max<std::size_t>(n / 20, 2);
  d.g.subeler.push_back(SubeGorunumu{"kilitli", std::nullopt, Ozel{}, 1});
  for (std::size_t i = 0; i < sube_sayisi; ++i) {
    d.g.subeler.push_back(SubeGorunumu{fmt::format("g{}", i), fmt::format("Şube {:04}", i), std::nullopt, 1});
  }
  for (std::size_t i = 0; i < n; ++i) {
    KayitGorunumu k;
    k.id = fmt::format("k{}", i);
    if (i % 17 != 0) k.sube_id = fmt::format("g{}", i % sube_sayisi);
    const std::uint32_t numara = 300000000u + static_cast<std::uint32_t>(i);
    k.icerik.ad = fmt::format("KASA-{:02}-İŞLEM {}", i % 40, i);
    if (i % 10 == 0) {
      k.icerik.tur = KayitTuru::Rdp;
      k.icerik.adres = fmt::format("10.0.{}.{}", i / 250, i % 250);
      k.icerik.port = 3390;
    } else {
      k.icerik.adres = fmt::format("{} {:03} {:03}", numara / 1000000, numara / 1000 % 1000, numara % 1000);
      d.bilgi.cevrimici_haritasi[numara] = i % 2 == 0;
    }
    k.icerik.etiketler = {ETIKETLER[i % std::size(ETIKETLER)], ETIKETLER[(i / 3) % std::size(ETIKETLER)]};
    d.g.kayitlar.push_back(std::move(k));
  }
  kayitlari_sirala(d.g.kayitlar);
  subeleri_sirala(d.g.subeler);
  return d;
}

void Olcut(benchmark::State& st) {
  const Defter d = defter_kur(static_cast<std::size_t>(st.range(0)));
  for (auto _ : st) {
    std::size_t n = 0;
    for (const auto& k : d.g.kayitlar) n += cevrimici_durumu(d.bilgi, k.icerik) == CevrimiciDurumu::Cevrimici;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(Olcut)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Sayfa gibi kareler arası önbellekle (`onbellekli`) ya da her karede her kaydı küçülterek.
void Liste(benchmark::State& st, std::string arama, std::optional<std::string> etiket, bool onbellekli) {
  const Defter d = defter_kur(static_cast<std::size_t>(st.range(0)));
  const std::set<std::string> sik{"k1", "k2", "k3"};
  const Sayfa tum{Sayfa::Tur::TumBilgisayarlar, {}};
  AramaOnbellegi onbellek;
  std::size_t satir = 0;
  for (auto _ : st) {
    const ListeModeli m = liste_modeli(d.g, tum, arama, etiket, sik, d.bilgi, onbellekli ? &onbellek : nullptr);
    const KolonDuzeni k = kolon_duzeni(700, m.gruplu);
    benchmark::DoNotOptimize(k);
    satir = m.satirlar.size();
  }
  st.counters["satir"] = static_cast<double>(satir);
}
BENCHMARK_CAPTURE(Liste, aramasiz, std::string(), std::nullopt, true)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Liste, arama, std::string("kasa 3"), std::nullopt, true)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Liste, arama_onbelleksiz, std::string("kasa 3"), std::nullopt, false)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Liste, etiket, std::string(), std::string("Kritik"), true)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

void Oneriler(benchmark::State& st) {
  const Defter d = defter_kur(static_cast<std::size_t>(st.range(0)));
  for (auto _ : st) {
    std::vector<const KayitGorunumu*> v;
    for (const auto& k : d.g.kayitlar) {
      if (aramaya_uyar("kasa 3", k.icerik, sube_adi(d.g, k.sube_id))) v.push_back(&k);
    }
    onerileri_sirala(v, turkce_kucult("kasa 3"), d.bilgi);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(Oneriler)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void IceAktarimSubeleri(benchmark::State& st) {
  const Defter d = defter_kur(static_cast<std::size_t>(st.range(0)));
  std::vector<std::string> adlar;
  for (const auto& k : d.g.kayitlar) adlar.push_back(sube_adi(d.g, k.sube_id));
  for (auto _ : st) {
    std::vector<std::string> v = adlar;
    metinleri_sirala(v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(IceAktarimSubeleri)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Sayfanın karesi: pencerenin durumu örnek kiptekine benzer, defter verilen büyüklükte.
struct Sayfa1000 {
  test::VeriOrtami veri;
  test::BasliksizArayuz a{1280, 800};
  std::unique_ptr<Uygulama> u;
  Sayfa1000() {
    UygulamaCevresi c;
    c.dis = yerlesik_dis_islemler();
    c.ag_gorevleri = false;
    auto k = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    if (!k) std::abort();
    u = std::move(*k);
    Defter d = defter_kur(1000);
    u->defter_gorunumu = std::move(d.g);
    u->cevrimici = std::move(d.bilgi.cevrimici_haritasi);
    u->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  }
};

void SayfaKaresi(benchmark::State& st) {
  Sayfa1000 s;
  const Palet p = palet_yap(false);
  std::vector<Eylem> eylemler;
  for (auto _ : st) {
    s.a.kare([&] {
      sayfa_ciz(*s.u, p, eylemler);
      eylemler.clear();
    });
    benchmark::DoNotOptimize(s.a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(SayfaKaresi)->Unit(benchmark::kMicrosecond);

void BosKare(benchmark::State& st) {
  test::BasliksizArayuz a{1280, 800};
  for (auto _ : st) {
    a.kare([] {});
    benchmark::DoNotOptimize(a.cizim()->TotalVtxCount);
  }
}
BENCHMARK(BosKare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova::ana

KESTROVA_OLCUM_ANA()

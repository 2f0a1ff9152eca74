// Görüntüleyici penceresinin bir tam yeniden çizimi (resim, çubuk, panel, kart) ve metin çizimi.
// Hedef: 1080p'de tek çekirdekte bir tam çizim 8 ms'nin epey altında kalsın.
#include <string>
#include <vector>

#include "bench/ortak/olcum.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"

namespace kestrova {
namespace {

namespace go = goruntuleyici_olayi;

// The surface y keeps a raw pointer to piksel's storage, so piksel must not be resized after the
// constructor, and a copied Sahne would still draw into the buffer of the original.
struct Sahne {
  Goruntuleyici g = goruntuleyici_kur("123456789", "tr-q", {}, {}, std::make_shared<AktarimPaylasimi>());
  std::vector<uint32_t> piksel;
  Yuzey y;
  uint32_t W, H;
  double s;
  std::optional<AracBildirimi> bildirim;

  // W_ and H_ size the window surface, while fw and fh size the remote frame; where the two
  // differ, the frame has to be scaled.
  Sahne(uint32_t W_, uint32_t H_, double s_, uint32_t fw, uint32_t fh, bool panel) : W(W_), H(H_), s(s_) {
    piksel.assign(static_cast<std::size_t>(W) * H, 0);
    y = Yuzey{piksel.data(), piksel.size(), W, H};
    Resim r{std::vector<uint32_t>(static_cast<std::size_t>(fw) * fh), fw, fh};
    // The product is cut to 32 bits and then to its low 24, so the top byte stays zero and
    // neighbouring pixels differ: i = 1 gives 0x3779B1, i = 2 gives 0x6EF362.
    for (std::size_t i = 0; i < r.pikseller.size(); ++i) r.pikseller[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    g.son_kare = std::move(r);
    g.kare_sayisi = 1;
    g.arac_cubugu.karsi_ad = "Muhasebe-PC";
    g.arac_cubugu.karsi_numara = "123 456 789";
    g.arac_cubugu.yol = "Doğrudan";
    g.arac_cubugu.gecikme = 23;
    g.arac_cubugu.sas = true;
    g.arac_cubugu.dosya_erisimi = true;
    g.arac_cubugu.ekran_sayisi = 2;
    if (panel) {
      g.dosya_paneli.acik = true;
      g.arac_cubugu.dosyalar_acik = true;
      g.dosya_paneli.yol = "C:\\Kullanıcılar\\Şükrü\\Belgeler";
      // Sixty rows with i % 5 == 0 set the flag on 12 of them. The names hold Turkish letters and
      // a dash, so text drawing also meets multi-byte characters.
      for (int i = 0; i < 60; ++i)
        g.dosya_paneli.girdiler.push_back({"Rapor dosyası numara " + std::to_string(i) + " — özet.docx", i % 5 == 0,
                                           static_cast<uint64_t>(i) * 123457, 1704069000});
      g.dosya_paneli.secim = {1, 3};
    }
    AracBildirimi b;
    // The shifts give 52,428,800 and 24,117,248 bytes, that is 50 and 23 MiB.
    b.aktarim = AktarimBildirimi{"yedek-arşiv-2024.zip", std::nullopt, 50u << 20, 23u << 20, 3.1e6, true};
    bildirim = b;
  }
  void ciz() { kareyi_olustur(g, y, W, H, s, bildirim); }
};

void tam_cizim(benchmark::State& st, uint32_t W, uint32_t H, double s, uint32_t fw, uint32_t fh, bool onbellek,
               bool panel) {
  // The scene, the shared font and one full draw are done before the loop, so first-use costs stay
  // out of the timing. With onbellek set, kare_sayisi stays at 1 and the timed draws repeat that
  // same frame.
  Sahne sh(W, H, s, fw, fh, panel);
  (void)ortak_yazi_tipi();
  sh.ciz();
  for (auto _ : st) {
    if (!onbellek) ++sh.g.kare_sayisi;  // her çizimde yeni bir kare: yeniden ölçeklenir
    sh.ciz();
    benchmark::DoNotOptimize(sh.piksel.data());
  }
  // A rate of iterations / 1000, inverted, is milliseconds per draw: 200 draws in 1 s give 0.2,
  // and its inverse is 5 ms.
  st.counters["ms_cizim"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-3,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Cizim_1280x760_onbellekli(benchmark::State& st) { tam_cizim(st, 1280, 760, 1, 1920, 1080, true, false); }
void BM_Cizim_1280x760_onbelleksiz(benchmark::State& st) { tam_cizim(st, 1280, 760, 1, 1920, 1080, false, false); }
void BM_Cizim_1920x1080_panel_onbellekli(benchmark::State& st) { tam_cizim(st, 1920, 1080, 1, 1920, 1080, true, true); }
// The source frame is 2560x1440 here but 1920x1080 in the cached variant, so the gap between the
// two results covers more than rescaling.
void BM_Cizim_1920x1080_panel_onbelleksiz(benchmark::State& st) {
  tam_cizim(st, 1920, 1080, 1, 2560, 1440, false, true);
}
void BM_Cizim_3840x2160_onbellekli(benchmark::State& st) { tam_cizim(st, 3840, 2160, 2, 3840, 2160, true, true); }
void BM_Cizim_3840x2160_onbelleksiz(benchmark::State& st) { tam_cizim(st, 3840, 2160, 2, 3840, 2160, false, true); }

void BM_Metin_40_karakter(benchmark::State& st) {
  auto yazi = ortak_yazi_tipi();
  // The strip is not cleared between iterations; each pass draws over the text of the previous
  // one.
  std::vector<uint32_t> p(600 * 40, 0x1B1F27);
  Yuzey y{p.data(), p.size(), 600, 40};
  const std::string m = "Karşı bilgisayarda yönetici izni bekleniyor";  // 43 karakter
  for (auto _ : st) benchmark::DoNotOptimize(metin_ciz(y, *yazi, 13.5f, 10, 20, m, 0xE8EAEF));
  // Inverting the rate gives microseconds per character. The 43 counts characters, not the 46
  // UTF-8 bytes, and must change together with the text.
  st.counters["us_glif"] = benchmark::Counter(static_cast<double>(st.iterations()) * 43 * 1e-6,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Text and size match BM_Metin_40_karakter, so measuring can be compared with drawing.
void BM_Metin_genisligi(benchmark::State& st) {
  auto yazi = ortak_yazi_tipi();
  const std::string m = "Karşı bilgisayarda yönetici izni bekleniyor";
  for (auto _ : st) benchmark::DoNotOptimize(metin_genisligi(*yazi, 13.5f, m));
}

// Registration runs during static initialisation. The unit changes only the time columns; ms_cizim
// and us_glif are scaled by their own factors.
BENCHMARK(BM_Cizim_1280x760_onbellekli)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cizim_1280x760_onbelleksiz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cizim_1920x1080_panel_onbellekli)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cizim_1920x1080_panel_onbelleksiz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cizim_3840x2160_onbellekli)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cizim_3840x2160_onbelleksiz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metin_40_karakter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Metin_genisligi)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()

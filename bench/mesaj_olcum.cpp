// İleti sözlüğünün hızı: tipik iletilerin kodlanması ve çözülmesi; 1 MiB'lık bloklu bir karo
// güncellemesinin çözülmesi, aynı turda aynı boyda düz bir memcpy'nin yanında (MB/s sütunu).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tel/mesaj.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"

namespace kestrova {
namespace {

// Call this after the measuring loop: SetBytesProcessed wants the total for the whole run, so the
// bytes of one round are multiplied by the number of rounds. Three rounds of 1048576 bytes are
// reported as 3145728.
void mb_sayaci(benchmark::State& durum, std::size_t bayt) {
  durum.SetBytesProcessed(static_cast<std::int64_t>(durum.iterations() * bayt));
}

// The list is built once, on the first call, and shared by the encoding and decoding benchmarks,
// which pick an entry by position. Both run DenseRange(0, 5), matching the six entries here; the
// index is not checked, so a shorter list needs smaller ranges, and an added message is measured
// only once the ranges grow.
const std::vector<OturumMesaji>& tipik_oturum_mesajlari() {
  using M = OturumMesaji;
  static const std::vector<OturumMesaji> v = {
      M::KareAlindi{2147483700u},
      M::Merhaba{123456789, "MASA-PC", test::ornek_anahtar(1), "tr-q", false, true},
      M::Yanit{true, std::nullopt, true, true, true},
      DosyaTeklifi{1, 2, 3, 400000000, "Belgeler/rapor-2024.pdf", 1234567, 1700000000, false, false, std::nullopt},
      M::EkranListesi{{EkranBilgisi{"Ekran 1", 0, 0, 1920, 1080, true}, EkranBilgisi{"Ekran 2", 1920, 0, 2560, 1440, false}}, 0},
      M::Pano{PanoIcerigi::Metin{std::string(200, 'x')}},
  };
  return v;
}

void BM_OturumMesajiKodla(benchmark::State& durum) {
  const auto& m = tipik_oturum_mesajlari()[static_cast<std::size_t>(durum.range(0))];
  Baytlar b;
  for (auto _ : durum) {
    // clear() drops the bytes but keeps the capacity, so later rounds do not pay for growing the
    // buffer again. After the loop b still holds the last encoding, whose size goes into the
    // label.
    b.clear();
    oturum_mesaji_kodla(m, b);
    benchmark::DoNotOptimize(b.data());
  }
  durum.SetLabel("etiket " + std::to_string(m.etiket()) + ", " + std::to_string(b.size()) + " bayt");
}
BENCHMARK(BM_OturumMesajiKodla)->DenseRange(0, 5);

void BM_OturumMesajiCoz(benchmark::State& durum) {
  const auto& m = tipik_oturum_mesajlari()[static_cast<std::size_t>(durum.range(0))];
  const Baytlar b = ikili_kodla(m);
  for (auto _ : durum) {
    // A new reader in each round makes decoding start again at the first byte of b. The encoding
    // was done once before the loop and is not timed.
    IkiliOkuyucu o(b);
    auto s = oturum_mesaji_coz(o);
    benchmark::DoNotOptimize(s);
  }
  durum.SetLabel("etiket " + std::to_string(m.etiket()) + ", " + std::to_string(b.size()) + " bayt");
}
BENCHMARK(BM_OturumMesajiCoz)->DenseRange(0, 5);

void BM_GirdiOlayiKodlaCoz(benchmark::State& durum) {
  const GirdiOlayi g = GirdiOlayi::FareKonum{40000, 12000};
  Baytlar b;
  for (auto _ : durum) {
    b.clear();
    girdi_olayi_kodla(g, b);
    IkiliOkuyucu o(b);
    auto s = girdi_olayi_coz(o);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_GirdiOlayiKodlaCoz);

void BM_SinyalDurumlari1000(benchmark::State& durum) {
  SinyalMesaji::Durum d;
  // The numbers are spread over the nine-digit range: the first is 100000000 and the last
  // 100000000 + 999 * 899999 = 999099001, which still fits in 32 bits.
  for (std::uint32_t i = 0; i < 1000; ++i) d.numaralar.push_back(100000000 + i * 899999);
  const Baytlar b = ikili_kodla(SinyalMesaji(d));
  for (auto _ : durum) {
    IkiliOkuyucu o(b);
    auto s = sinyal_mesaji_coz(o);
    benchmark::DoNotOptimize(s);
  }
  // The rate here is based on the encoded size, unlike the tile benchmarks below, which count the
  // 1 MiB block.
  mb_sayaci(durum, b.size());
}
BENCHMARK(BM_SinyalDurumlari1000);

constexpr std::size_t BLOK = 1 << 20;

void BM_KaroGuncellemesiCoz1MiB(benchmark::State& durum) {
  const Baytlar b = ikili_kodla(test::ornek_karo_guncellemesi(BLOK));
  for (auto _ : durum) {
    IkiliOkuyucu o(b);
    auto s = karo_guncellemesi_coz(o);
    benchmark::DoNotOptimize(s);
  }
  // Counting BLOK rather than b.size() keeps the MB/s column directly comparable with the memcpy
  // benchmarks; the encoded size appears in the label.
  mb_sayaci(durum, BLOK);
  durum.SetLabel(std::to_string(b.size()) + " bayt kodlu");
}
BENCHMARK(BM_KaroGuncellemesiCoz1MiB);

// Çözücünün bloğu için yaptığı işin alt sınırı: yeni bir vektöre 1 MiB kopya.
void BM_Memcpy1MiBYeniTampona(benchmark::State& durum) {
  const Baytlar kaynak(BLOK, 0x5A);
  for (auto _ : durum) {
    // Allocating and freeing the vector belong to the measured work, so hedef must stay inside the
    // loop.
    Baytlar hedef(kaynak.begin(), kaynak.end());
    benchmark::DoNotOptimize(hedef.data());
  }
  mb_sayaci(durum, BLOK);
}
BENCHMARK(BM_Memcpy1MiBYeniTampona);

// Düz memcpy, önceden ayrılmış tampona.
void BM_Memcpy1MiB(benchmark::State& durum) {
  const Baytlar kaynak(BLOK, 0x5A);
  Baytlar hedef(BLOK);
  for (auto _ : durum) {
    std::memcpy(hedef.data(), kaynak.data(), BLOK);
    benchmark::DoNotOptimize(hedef.data());
    // Together with DoNotOptimize this makes the compiler treat the copied bytes as read, so it
    // cannot drop a memcpy whose result is otherwise unused.
    benchmark::ClobberMemory();
  }
  mb_sayaci(durum, BLOK);
}
BENCHMARK(BM_Memcpy1MiB);

void BM_KaroGuncellemesiKodla1MiB(benchmark::State& durum) {
  const KaroGuncelleme g = test::ornek_karo_guncellemesi(BLOK);
  Baytlar b;
  for (auto _ : durum) {
    b.clear();
    karo_guncellemesi_kodla(g, b);
    benchmark::DoNotOptimize(b.data());
  }
  mb_sayaci(durum, BLOK);
}
BENCHMARK(BM_KaroGuncellemesiKodla1MiB);

// Aynı turda, aynı 1 MiB için düz MB/s özeti (Google Benchmark tablosunun ardından).
template <class F>
double mb_s(F&& is, int tekrar) {
  is();  // ısınma
  const auto bas = std::chrono::steady_clock::now();
  for (int i = 0; i < tekrar; ++i) is();
  const double sn = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
  return static_cast<double>(BLOK) * tekrar / sn / 1e6;
}

void ozet_yaz() {
  // Short mode cuts the rounds from 2000 to 20; the three measurements share the count, so their
  // averages cover equally many calls.
  const int tekrar = olcum::kisa_kip() ? 20 : 2000;
  const Baytlar kodlu = ikili_kodla(test::ornek_karo_guncellemesi(BLOK));
  const Baytlar kaynak(BLOK, 0x5A);
  Baytlar hedef(BLOK);
  const double coz = mb_s([&] {
    IkiliOkuyucu o(kodlu);
    auto s = karo_guncellemesi_coz(o);
    benchmark::DoNotOptimize(s);
  }, tekrar);
  const double yeni = mb_s([&] {
    Baytlar h(kaynak.begin(), kaynak.end());
    benchmark::DoNotOptimize(h.data());
  }, tekrar);
  const double duz = mb_s([&] {
    std::memcpy(hedef.data(), kaynak.data(), BLOK);
    benchmark::DoNotOptimize(hedef.data());
    benchmark::ClobberMemory();
  }, tekrar);
  std::printf("1 MiB blok: karo güncellemesi çözme %.0f MB/s | memcpy yeni tampona %.0f MB/s | "
              "memcpy %.0f MB/s | çözme/memcpy %.2f\n",
              coz, yeni, duz, coz / duz);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  // The table comes first and the summary after it. The exit code is that of the benchmark run;
  // the summary does not change it.
  const int r = kestrova::olcum::google_olcumlerini_calistir(argc, argv);
  kestrova::ozet_yaz();
  return r;
}

// JSON okuma ve yazma hızı: yaklaşık 1 MB'lık kayıt listesi (MB/s).
#include <string>
#include <vector>

#include "bench/ortak/olcum.hpp"
#include "kestrova/kayitlar/json_tanim.hpp"

namespace {

using kestrova::json::alan;
using kestrova::json::Varlik;

// One record of the roughly 1 MB list that the benchmarks below write and read. Member order
// matters: liste_kur fills the struct by position, so a reordered or inserted member has to be
// matched there as well as in json_tanimi.
struct Satir {
  std::string hedef;
  std::string ad;
  std::optional<std::uint32_t> numara;
  std::uint64_t zaman = 0;
  bool kalici = false;
  std::vector<std::string> etiketler;
  // The definition is a function-local static, so it is built on the first call and later calls
  // return the same object.
  static const kestrova::json::KayitTanimi& json_tanimi() {
    static const kestrova::json::KayitTanimi t(
        "Satir", {alan<&Satir::hedef>("hedef"), alan<&Satir::ad>("ad"), alan<&Satir::numara>("numara", Varlik::Secimli),
                  alan<&Satir::zaman>("zaman"), alan<&Satir::kalici>("kalici", Varlik::Varsayilanli),
                  alan<&Satir::etiketler>("etiketler", Varlik::Varsayilanli)});
    return t;
  }
};

std::vector<Satir> liste_kur() {
  std::vector<Satir> l;
  std::size_t boy = 0;
  // Stops at the first total of 1048576 bytes or more, so the size is overshot by less than one
  // record and the record count follows from the record length.
  for (std::uint32_t i = 0; boy < (1u << 20); ++i) {
    // Values depend only on i, so every run gets the same list. For i = 3, numara is empty and
    // kalici false; for i = 4, numara is 100000004 and kalici true. The quotes in ad and the tab
    // in the last label make the JSON code handle escapes.
    Satir s{"192.168.1." + std::to_string(i % 250), "Şube bilgisayarı \"" + std::to_string(i) + "\"",
            i % 3 ? std::optional<std::uint32_t>(100000000 + i) : std::nullopt, 1700000000ull + i, i % 2 == 0,
            {"muhasebe", "İstanbul", "ofis\t" + std::to_string(i % 7)}};
    // The extra 1 stands for the comma between array elements.
    boy += kestrova::json::yaz(s).size() + 1;
    l.push_back(std::move(s));
  }
  return l;
}

// Built on the first call and then shared, so the benchmarks all work on identical records.
const std::vector<Satir>& liste() {
  static const std::vector<Satir> l = liste_kur();
  return l;
}

void BM_SikisikYaz(benchmark::State& st) {
  std::size_t boy = 0;
  for (auto _ : st) {
    std::string s = kestrova::json::yaz(liste());
    boy = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  // The list is constant, so the length of the last output holds for each iteration and can be
  // multiplied by the count.
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * boy));
}
BENCHMARK(BM_SikisikYaz)->Unit(benchmark::kMillisecond);

void BM_GirintiliYaz(benchmark::State& st) {
  std::size_t boy = 0;
  for (auto _ : st) {
    std::string s = kestrova::json::girintili_yaz(liste());
    boy = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * boy));
}
BENCHMARK(BM_GirintiliYaz)->Unit(benchmark::kMillisecond);

void BM_KayitOku(benchmark::State& st) {
  // Written before the loop, so only reading is timed.
  const std::string s = kestrova::json::yaz(liste());
  for (auto _ : st) {
    auto r = kestrova::json::oku<std::vector<Satir>>(s);
    if (!r) st.SkipWithError("okunamadı");
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.size()));
}
BENCHMARK(BM_KayitOku)->Unit(benchmark::kMillisecond);

void BM_GirintiliKayitOku(benchmark::State& st) {
  const std::string s = kestrova::json::girintili_yaz(liste());
  for (auto _ : st) {
    auto r = kestrova::json::oku<std::vector<Satir>>(s);
    if (!r) st.SkipWithError("okunamadı");
    benchmark::DoNotOptimize(r);
  }
  // Counts the indentation too, so MB/s here relates to a longer text than in BM_KayitOku for the
  // same records.
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.size()));
}
BENCHMARK(BM_GirintiliKayitOku)->Unit(benchmark::kMillisecond);

// Takes the same compact text as BM_KayitOku but names no record type, so the two results compare
// generic with typed reading.
void BM_GenelDegerOku(benchmark::State& st) {
  const std::string s = kestrova::json::yaz(liste());
  for (auto _ : st) {
    auto r = kestrova::json_deger_oku(s);
    if (!r) st.SkipWithError("okunamadı");
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.size()));
}
BENCHMARK(BM_GenelDegerOku)->Unit(benchmark::kMillisecond);

void BM_GenelDegerYaz(benchmark::State& st) {
  // Parsed once ahead of the loop, which leaves only the writing of the generic value in the
  // measured time.
  auto d = kestrova::json_deger_oku(kestrova::json::yaz(liste()));
  std::size_t boy = 0;
  for (auto _ : st) {
    std::string s = kestrova::json_degeri_yaz(*d);
    boy = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * boy));
}
BENCHMARK(BM_GenelDegerYaz)->Unit(benchmark::kMillisecond);

}  // namespace

KESTROVA_OLCUM_ANA()

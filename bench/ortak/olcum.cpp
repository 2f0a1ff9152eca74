/*
 * Starts Google Benchmark for the measuring programs and, in short mode, appends a minimum-time
 * flag after the caller's arguments.
 */
#include "bench/ortak/olcum.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace kestrova::olcum {

bool kisa_kip() {
  const char* d = std::getenv("KESTROVA_OLCUM_KISA");
  // Unset, empty and exactly 0 mean off; another value turns it on.
  return d && *d && std::string(d) != "0";
}

int google_olcumlerini_calistir(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string kisa = "--benchmark_min_time=0.001";
  if (kisa_kip()) args.push_back(kisa.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kestrova::olcum

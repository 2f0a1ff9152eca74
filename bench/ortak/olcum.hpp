// Ölçüm programlarının ortak girişi.
#pragma once

#include <benchmark/benchmark.h>

namespace kestrova::olcum {

// KESTROVA_OLCUM_KISA ortam değişkeni verilmişse (CI) her ölçüm kısa sürer.
bool kisa_kip();

// Google Benchmark ölçümlerini çalıştırır; kısa kipte en az süreyi düşürür.
int google_olcumlerini_calistir(int argc, char** argv);

}  // namespace kestrova::olcum

#define KESTROVA_OLCUM_ANA()                                              \
  int main(int argc, char** argv) {                                       \
    return ::kestrova::olcum::google_olcumlerini_calistir(argc, argv);    \
  }

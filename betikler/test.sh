#!/usr/bin/env bash
# Bütün test takımı: paketleri kurar, AddressSanitizer + UBSan ile derler ve her testi ctest ile
# koşar; fuzz hedeflerini (clang + libFuzzer) derleyip tohumlarıyla kısaca çalıştırır; ölçüm
# programlarını sürüm derlemesinde derleyip birer kısa tur koşar.
set -euo pipefail
kok="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$kok"

bash betikler/kur.sh

is=$(nproc)
# ccache varsa derlemeler onu kullanır; yollar çalışma ağacına göre yazıldığından aynı
# kaynaklar başka bir kopyadan derlenmiş olsa da önbellekten gelir.
BAS=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$kok" CCACHE_NOHASHDIR=1
  BAS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
FUZZ_SURE="${KESTROVA_FUZZ_SURE:-10}"

# 1. Denetimli derleme (ASan + UBSan), uyarılar hata sayılır. Hata ayıklama bilgisi yalnız satır
# tablolarıdır (-g1): temizleyicinin yığın dökümleri dosya ve satır verir, derleme ağacı ise tam
# bilgiyle olduğunun yarısı kadar kalır (~29 GB yerine ~15 GB). Sınamalar programın kopyalarını da
# yazar; dolan disk sınamaları rastgele düşürür.
cmake -S . -B build/denetim -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DKESTROVA_TEMIZLEYICI=ON -DKESTROVA_UYARI_HATA=ON -DKESTROVA_OLCUMLER=OFF "${BAS[@]}" >/dev/null
cmake --build build/denetim -j "$is" -- -l "$is"

# 2. Fuzz hedefleri.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DKESTROVA_FUZZ=ON "${BAS[@]}" >/dev/null
cmake --build build/fuzz -j "$is" -- -l "$is"
fuzz_hata=0
for hedef in build/fuzz/fuzz/*_fuzz; do
  [ -x "$hedef" ] || continue
  ad="$(basename "$hedef")"
  tohum="fuzz/tohum/$ad"
  derlem="build/fuzz/derlem/$ad"
  rm -rf "$derlem"; mkdir -p "$derlem"
  [ -d "$tohum" ] && cp -r "$tohum/." "$derlem/"
  echo "fuzz: $ad (${FUZZ_SURE} s)"
  if ! "$hedef" -max_total_time="$FUZZ_SURE" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
       "$derlem" >"build/fuzz/$ad.log" 2>&1; then
    echo "fuzz: $ad BAŞARISIZ"; tail -n 40 "build/fuzz/$ad.log"; fuzz_hata=1
  fi
done

# 3. Ölçüm programları, sürüm derlemesinde, birer kısa tur.
cmake -S . -B build/surum -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTLER=OFF -DKESTROVA_UYARI_HATA=ON "${BAS[@]}" >/dev/null
cmake --build build/surum -j "$is" -- -l "$is"
olcum_hata=0
for olcum in build/surum/bench/*_olcum; do
  [ -x "$olcum" ] || continue
  echo "ölçüm: $(basename "$olcum")"
  if ! KESTROVA_OLCUM_KISA=1 timeout 300 "$olcum" >"build/surum/$(basename "$olcum").log" 2>&1; then
    echo "ölçüm: $(basename "$olcum") BAŞARISIZ"; tail -n 40 "build/surum/$(basename "$olcum").log"; olcum_hata=1
  fi
done

# 4. Testler (en son: özet satırı çıktının sonunda kalsın).
test_hata=0
ctest --test-dir build/denetim -j "$is" --output-on-failure --timeout 600 || test_hata=1

if [ "$fuzz_hata" -ne 0 ] || [ "$olcum_hata" -ne 0 ] || [ "$test_hata" -ne 0 ]; then
  echo "test takımı başarısız (fuzz=$fuzz_hata ölçüm=$olcum_hata test=$test_hata)"
  exit 1
fi

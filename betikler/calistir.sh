#!/usr/bin/env bash
# Programın ana işi: paketleri kurar, sürüm derlemesini yapar ve programı çalıştırır.
set -euo pipefail
kok="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$kok"
bash betikler/kur.sh
cmake -S . -B build/surum -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTLER=OFF >/dev/null
cmake --build build/surum -j "$(nproc)" --target kestrova
./build/surum/kestrova/kestrova version

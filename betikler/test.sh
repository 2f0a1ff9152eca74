#!/usr/bin/env bash
# Bütün test takımı: paketleri kurar; clang ile AddressSanitizer + UBSan (ve libFuzzer'ın kapsam
# izlemesiyle) derleyip her testi ctest ile koşar ve aynı ağacın fuzz hedeflerini tohumlarıyla
# kısaca çalıştırır; sürüm derlemesinde (g++) testleri de derler (iyileştirmeyle gelen uyarılar) ve
# ölçüm programlarını birer kısa tur koşar. Sonunda her aşamanın süresini yazar. Hiçbir şey
# yinelenmez: bir testin ya da ölçümün tek bir başarısızlığı takımı düşürür.
#
# Ölçümler, fuzz hedefleri ve testler makinenin kendi yerlerine dokunmaz: testler kendi makine
# köklerini kurar (tests/ortak/makine_kokleri.hpp), ölçümlerle fuzz hedefleri aynı köklerle
# çalıştırılır (kokte_calistir); takımdan önce ve sonra makinenin yerleri karşılaştırılır.
set -euo pipefail
kok="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$kok"

basla=$(date +%s)
sureler=()
asama_basi=$basla
# asama_bitti AD: son aşamanın süresini kaydeder.
asama_bitti() {
  local simdi
  simdi=$(date +%s)
  sureler+=("$(printf '%-28s %5d s' "$1" $((simdi - asama_basi)))")
  asama_basi=$simdi
}

bash betikler/kur.sh
asama_bitti "paketler"

is=$(nproc)
# ccache varsa derlemeler onu kullanır; yollar çalışma ağacına göre yazıldığından aynı
# kaynaklar başka bir kopyadan derlenmiş olsa da önbellekten gelir.
BAS=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$kok" CCACHE_NOHASHDIR=1
  BAS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
FUZZ_SURE="${KESTROVA_FUZZ_SURE:-10}"

# Makinenin programın kullandığı yerleri: takım bunlara hiçbir şey yazmamalı.
makine_yerleri() {
  local yerler=(/opt/Kestrova /var/lib/Kestrova /var/lib/kestrova-hizmetler /var/tmp/Kestrova /run/kestrova /run/kestrova-olaylar
                "$HOME/.local/share/Kestrova" "$HOME/.config/Kestrova" "$HOME/Downloads/Kestrova")
  find "${yerler[@]}" -printf '%p %s %T@\n' 2>/dev/null | LC_ALL=C sort || true
  find /tmp -maxdepth 1 -name 'Kestrova*' -printf '%p\n' 2>/dev/null | LC_ALL=C sort || true
  # Eski sürümlerin adlı olayları paylaşılan bellekteydi: oraya da bir şey bırakılmamalı.
  find /dev/shm -maxdepth 1 -name '*Kestrova*' -printf '%p\n' 2>/dev/null | LC_ALL=C sort || true
}
makine_once=$(makine_yerleri)

# 1. İki derleme ağacının yapılandırması, ikisi de birleşik (KESTROVA_BIRLESIK: sekizer kaynak bir
# birimde; ortak başlıklar birim başına bir kez derlenir).
# Denetimli derleme: clang, ASan + UBSan, uyarılar hata sayılır; aynı ağaç fuzz hedeflerini de
# derler (kapsam izlemesi, -fsanitize=fuzzer-no-link). -Og: temizleyicili eşyordam birimleri hızlı
# derlenir, sınanan kod yine iyileştirilmiş derlenir. Hata ayıklama bilgisi yalnız satır
# tablolarıdır (-g1): temizleyicinin yığın dökümleri dosya ve satır verir.
CC=clang CXX=clang++ cmake -S . -B build/denetim -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -Og" \
  -DKESTROVA_TEMIZLEYICI=ON -DKESTROVA_FUZZ=ON -DKESTROVA_UYARI_HATA=ON -DKESTROVA_OLCUMLER=OFF -DKESTROVA_BIRLESIK=ON \
  "${BAS[@]}" >/dev/null
# Sürüm derlemesi (g++): program, ölçümler ve testler (iyileştirmeyle gelen uyarılar için yalnız
# derlenir), uyarılar hata sayılır.
cmake -S . -B build/surum -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_UYARI_HATA=ON -DKESTROVA_BIRLESIK=ON "${BAS[@]}" >/dev/null
asama_bitti "yapılandırma"

# 2. Derlemeler. İş sayısı işlemci sayısıdır; yük ortalamasına göre kısılmaz (`-l`): iki
# işlemcili makinede iki derleyicinin yükü bile sınırı aşar ve derleme tek işe iner.
cmake --build build/denetim -j "$is"
asama_bitti "denetimli derleme (fuzz ile)"
cmake --build build/surum -j "$is"
asama_bitti "sürüm derlemesi (testlerle)"

kokte="$kok/build/denetim/tests/kokte_calistir"

# 3. Fuzz hedefleri, tohumlarıyla, işlemci başına bir hedef.
fuzz_hedefi() {
  local hedef="$1" ad tohum derlem
  ad="$(basename "$hedef")"
  tohum="fuzz/tohum/$ad"
  derlem="build/denetim/fuzz/derlem/$ad"
  rm -rf "$derlem"; mkdir -p "$derlem"
  [ -d "$tohum" ] && cp -r "$tohum/." "$derlem/"
  if "$kokte" "$hedef" -max_total_time="$FUZZ_SURE" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
       "$derlem" >"build/denetim/fuzz/$ad.log" 2>&1; then
    echo "fuzz: $ad (${FUZZ_SURE} s)"
  else
    echo "fuzz: $ad BAŞARISIZ"; tail -n 40 "build/denetim/fuzz/$ad.log"; return 1
  fi
}
export -f fuzz_hedefi
export kokte FUZZ_SURE
fuzz_hata=0
find build/denetim/fuzz -maxdepth 1 -name '*_fuzz' -type f -executable | LC_ALL=C sort |
  xargs -r -P "$is" -I{} bash -c 'fuzz_hedefi "$1"' _ {} || fuzz_hata=1
asama_bitti "fuzz koşuları"

# 4. Ölçüm programları, birer kısa tur (sırayla: işlemci ölçen ölçümler birbirini bozmasın).
olcum_hata=0
basarisiz_olcumler=()
for olcum in build/surum/bench/*_olcum; do
  [ -x "$olcum" ] || continue
  echo "ölçüm: $(basename "$olcum")"
  ad=$(basename "$olcum")
  kod=0
  KESTROVA_OLCUM_KISA=1 timeout 300 "$kokte" "$olcum" >"build/surum/$ad.log" 2>&1 || kod=$?
  if [ "$kod" -ne 0 ]; then
    echo "ölçüm: $ad BAŞARISIZ (çıkış $kod)"; tail -n 40 "build/surum/$ad.log"
    olcum_hata=1
    basarisiz_olcumler+=("$ad (çıkış $kod)|$ad.log")
  fi
done
asama_bitti "ölçümlerin kısa turu"

# 5. Testler (en son: özet satırı çıktının sonunda kalsın).
test_hata=0
# Süreç düzeyindeki testlerin çoğu birkaç süreç (host, görüntüleyici, Xvfb) çalıştırır: işlemci
# başına bir test makineyi üç katı yükler; testler işlemcilerin üçte ikisi kadar koşar (en az iki).
test_is=$(( is * 2 / 3 )); [ "$test_is" -lt 2 ] && test_is=2
ctest --test-dir build/denetim -j "$test_is" --output-on-failure --timeout 600 \
  2>&1 | tee build/denetim/ctest.log || test_hata=1
asama_bitti "testler (ctest)"

yer_hata=0
makine_sonra=$(makine_yerleri)
if [ "$makine_once" != "$makine_sonra" ]; then
  echo "takım makinenin kendi yerlerine yazdı:"
  diff <(printf '%s\n' "$makine_once") <(printf '%s\n' "$makine_sonra") || true
  yer_hata=1
fi

# Çıktının sonu kalır: başarısız testlerin ve ölçümlerin adı (ölçümlerin son satırları da) özetin
# önünde yinelenir.
if grep -q '\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception' build/denetim/ctest.log 2>/dev/null; then
  echo "başarısız testler:"
  grep -o 'Test *#[0-9]*: [^ ]* \.*\*\*\*[A-Za-z]*' build/denetim/ctest.log | sed 's/ \.*\*\*\*/ → /; s/^/    /'
fi
for kayit in "${basarisiz_olcumler[@]}"; do
  echo "başarısız ölçüm: ${kayit%%|*}, son satırları:"
  tail -n 12 "build/surum/${kayit##*|}" | sed 's/^/    /'
done

echo "süreler ($is işlemci):"
printf '  %s\n' "${sureler[@]}"
printf '  %-28s %5d s\n' "toplam" $(($(date +%s) - basla))

if [ "$fuzz_hata" -ne 0 ] || [ "$olcum_hata" -ne 0 ] || [ "$test_hata" -ne 0 ] || [ "$yer_hata" -ne 0 ]; then
  echo "test takımı başarısız (fuzz=$fuzz_hata ölçüm=$olcum_hata test=$test_hata makine yerleri=$yer_hata)"
  exit 1
fi

#!/usr/bin/env bash
# İçerme denetimi: her kaynak dosyanın `#include "…"` satırları, dosyanın klasörünün README.md'sindeki
# "Kullanabilir:" satırının izin verdiği klasörlere mi gidiyor.
#
#   betikler/icerme_denetimi.sh [KÖK]
#
# Kurallar:
# - İçerilen yol deponun tepesinden yazılır ve var olan bir dosyadır ("cekirdek/tasima/tasima.hpp").
# - cekirdek/<klasör>/ ve kestrova/<klasör>/ altındaki bir dosya kendi klasörünü ve README'sinin
#   "Kullanabilir:" satırında adı geçen klasörleri içerebilir ("yok": yalnız kendisini).
#   cekirdek/ hiçbir zaman kestrova/'yı içermez; ikisi de tests/, bench/, fuzz/'u içermez.
# - `*_ic.hpp` iç başlıklardır: yalnız kendi klasöründen içerilir (testler dahil hiç kimse dışarıdan).
# - tests/ çekirdeği, uygulamayı, tests/ortak ve tests/sunucular'ı; bench/ çekirdeği, uygulamayı,
#   bench/ortak'ı, tests/ortak'ın örnek verilerini ve tests/sunucular'ın sınama sunucularını; fuzz/
#   çekirdeği, uygulamayı ve fuzz/'un kendi başlıklarını içerebilir.
# Her ihlal "dosya:satır: neden" olarak yazılır; ihlal varsa çıkış kodu 1'dir.
set -euo pipefail

kok="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$kok"

kokler=()
for k in cekirdek kestrova tests bench fuzz; do [ -d "$k" ] && kokler+=("$k"); done
kaynaklar=""
if [ ${#kokler[@]} -gt 0 ]; then
  kaynaklar=$(find "${kokler[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | LC_ALL=C sort)
fi
[ -n "$kaynaklar" ] || { echo "icerme_denetimi: kaynak dosyası yok ($kok)" >&2; exit 1; }

# Klasörlerin izin listeleri: "klasör<TAB>izinli1 izinli2 ...". README'si ya da satırı olmayan
# klasör "-" alır ve o klasördeki her dosya için ayrıca yazılır.
izinler=$(
  for d in cekirdek/*/ kestrova/*/; do
    [ -d "$d" ] || continue
    d="${d%/}"
    satir=""
    if [ -f "$d/README.md" ]; then
      satir=$(grep -m1 '^Kullanabilir:' "$d/README.md" || true)
    fi
    if [ -z "$satir" ]; then
      printf '%s\t-\n' "$d"
    else
      printf '%s\t%s\n' "$d" "$(printf '%s' "${satir#Kullanabilir:}" | tr ',' ' ' | tr -s ' ')"
    fi
  done
)

# shellcheck disable=SC2086
{ grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $kaynaklar || true; } | LC_ALL=C awk -v izinler="$izinler" -v dosyalar="$kaynaklar" '
  function klasor(yol,   p, n) {
    n = split(yol, p, "/")
    if (n >= 3 && (p[1] == "cekirdek" || p[1] == "kestrova")) return p[1] "/" p[2]
    if (n >= 3 && (p[1] == "tests" || p[1] == "bench") && p[2] == "ortak") return p[1] "/ortak"
    if (n >= 3 && p[1] == "tests" && p[2] == "sunucular") return "tests/sunucular"
    return p[1]
  }
  function dizin(yol) { sub(/\/[^\/]*$/, "", yol); return yol }
  function ihlal(yer, neden) { print yer ": " neden; hata = 1 }
  BEGIN {
    n = split(dosyalar, d, "\n"); for (i = 1; i <= n; i++) var[d[i]] = 1
    n = split(izinler, s, "\n")
    for (i = 1; i <= n; i++) {
      split(s[i], a, "\t"); tanimli[a[1]] = 1; liste[a[1]] = a[2]
      m = split(a[2], b, " "); for (j = 1; j <= m; j++) izin[a[1], b[j]] = 1
    }
  }
  {
    # grep çıktısı: dosya:satır:#include "yol"
    dosya = $0; sub(/:.*/, "", dosya)
    kalan = substr($0, length(dosya) + 2); satir = kalan; sub(/:.*/, "", satir)
    hedef = kalan; sub(/^[^"]*"/, "", hedef); sub(/".*/, "", hedef)
    yer = dosya ":" satir
    if (!(hedef in var)) { ihlal(yer, "\"" hedef "\" deponun tepesinden bir yol değil ya da yok"); next }
    kaynak_k = klasor(dosya); hedef_k = klasor(hedef)
    if (hedef ~ /_ic\.hpp$/ && dizin(hedef) != dizin(dosya)) {
      ihlal(yer, "iç başlık \"" hedef "\" yalnız kendi klasöründen içerilir"); next
    }
    ust = kaynak_k; sub(/\/.*/, "", ust)
    hedef_ust = hedef_k; sub(/\/.*/, "", hedef_ust)
    if (ust == "cekirdek" || ust == "kestrova") {
      if (hedef_k == kaynak_k) next
      if (ust == "cekirdek" && hedef_ust == "kestrova") { ihlal(yer, "cekirdek/ kestrova/ içeremez (\"" hedef "\")"); next }
      if (!(kaynak_k in tanimli) || liste[kaynak_k] == "-") {
        if (!(kaynak_k in bildirildi)) { ihlal(kaynak_k "/README.md", "\"Kullanabilir:\" satırı yok"); bildirildi[kaynak_k] = 1 }
        next
      }
      if (!((kaynak_k, hedef_k) in izin))
        ihlal(yer, kaynak_k " klasörü " hedef_k " klasörünü kullanamaz (\"" hedef "\"; bkz. " kaynak_k "/README.md)")
      next
    }
    if (hedef_ust == "cekirdek" || hedef_ust == "kestrova") next
    if (ust == "tests" && (hedef_k == "tests/ortak" || hedef_k == "tests/sunucular")) next
    if (ust == "bench" && (hedef_k == "bench/ortak" || hedef_k == "tests/ortak" || hedef_k == "tests/sunucular")) next
    if (ust == "fuzz" && hedef_k == "fuzz") next
    ihlal(yer, kaynak_k " \"" hedef "\" içeremez")
  }
  END { exit hata }
'

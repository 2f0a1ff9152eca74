#!/usr/bin/env bash
# Programın ana yolu: paketleri kurar, sürüm derlemesini yapar, bu makinede bir host başlatır ve
# ona bağlanan bir görüntüleyici açar (`kestrova baglan 127.0.0.1:<kapı> --sifre-stdin`, şifre
# hostun yazdığı tek kullanımlık şifre). Ekran yoksa (DISPLAY boş) ikisi de ekransız çalışır: host
# sentetik kaynakla, görüntüleyicinin yerine `kestrova sina` gelen resmi bir PPM dosyasına yazar.
# Host ve görüntüleyici kendi veri klasörlerini build/calistir altında kullanır.
set -euo pipefail
kok="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$kok"
bash betikler/kur.sh
cmake -S . -B build/surum -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTLER=OFF -DKESTROVA_UYARI_HATA=ON >/dev/null
cmake --build build/surum -j "$(nproc)" --target kestrova
program="$kok/build/surum/kestrova/kestrova"

calisma="$kok/build/calistir"
mkdir -p "$calisma/host" "$calisma/goruntuleyici"
chmod 700 "$calisma/host" "$calisma/goruntuleyici"
gunluk="$calisma/host.log"

ekran=1
[ -n "${DISPLAY:-}" ] || ekran=0
host_secenekleri=(--sunucu-yok)
[ "$ekran" -eq 1 ] || host_secenekleri+=(--sentetik)

host_pid=""
bitir() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
}
trap bitir EXIT

# Host: kapıyı sistem seçer (--port 0); afişin şifre ve adres satırları beklenir.
LOCALAPPDATA="$calisma/host" "$program" host --port 0 "${host_secenekleri[@]}" >"$gunluk" 2>&1 </dev/null &
host_pid=$!
sifre=""
kapi=""
for _ in $(seq 1 300); do
  sifre="$(sed -n 's/^  Şifre  : //p' "$gunluk" | head -n 1)"
  kapi="$(sed -n 's/^  Adres  : .*:\([0-9][0-9]*\)$/\1/p' "$gunluk" | head -n 1)"
  [ -n "$sifre" ] && [ -n "$kapi" ] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$sifre" ] || [ -z "$kapi" ]; then
  echo "host başlatılamadı:" >&2
  cat "$gunluk" >&2
  exit 1
fi
echo "host çalışıyor: 127.0.0.1:$kapi (günlük: $gunluk)"

if [ "$ekran" -eq 1 ]; then
  printf '%s\n' "$sifre" | LOCALAPPDATA="$calisma/goruntuleyici" "$program" baglan "127.0.0.1:$kapi" --sifre-stdin
else
  resim="$calisma/gelen-resim.ppm"
  printf '%s\n' "$sifre" | LOCALAPPDATA="$calisma/goruntuleyici" "$program" sina "127.0.0.1:$kapi" --sifre-stdin --betik yok --cikti "$resim"
  echo "gelen resim: $resim"
fi

#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Kestrova needs.
# Safe to run again; needs root (or sudo).
set -euo pipefail

PAKETLER=(
  # derleme
  cmake ninja-build g++ pkg-config ccache lld
  # fuzz hedefleri (clang + libFuzzer çalışma zamanı)
  clang libclang-rt-14-dev
  # ağ, QUIC ve TLS 1.3
  libasio-dev libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
  # kriptografi
  libsodium-dev libargon2-dev
  # görüntü ve video
  libopenh264-dev libzstd-dev libturbojpeg0-dev libpng-dev libqrencode-dev
  # donanım H.264 kodlayıcıları (VA-API, NVENC, QSV) ve ölçümlerin x264'ü
  libavcodec-dev libavutil-dev
  # HTTPS istemcisi ve sistemin kök sertifikaları (hesap sunucusunun yerleşik güveni)
  libcurl4-openssl-dev ca-certificates
  # Unicode büyük/küçük harf ve özellikler
  libicu-dev
  # pencere, çizim ve yazı tipleri
  libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri libfreetype-dev fonts-dejavu-core
  libfmt-dev
  # X11: yakalama, girdi, ekranlar, pano
  libx11-dev libxext-dev libxtst-dev libxdamage-dev libxfixes-dev libxrandr-dev
  # X tuş simgeleriyle Unicode karakterler arası çeviri
  libxkbcommon-dev
  # logind'in oturumları (sd-login; program kitaplığı çalışırken yükler, başlığı derlemede)
  libsystemd-dev
  # görüntüleyicinin dosya seçme penceresi ("Yükle…")
  zenity
  # C kitaplığının Türkçe hata metinleri (sınamalar tr_TR.UTF-8 yerelini kullanır)
  locales libc-l10n
  # testler ve ölçümler
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool xclip iproute2 sudo procps
  # klavye düzeni sınamalarının setxkbmap'i
  x11-xkb-utils
  # tepsi simgesinin bir sistem tepsisine yerleşmesi (trayer) ve pencerelerin pencere
  # yöneticileri altında (evilwm; çerçeve ve başlık çizen openbox) sınamaları
  trayer evilwm openbox
  # başka bir hesabın tepsisinin sınamanın X sunucusuna bağlanabilmesi (xhost)
  x11-xserver-utils
  # QR kodlarının ekran resminden okunması (hesap penceresi sınaması)
  zbar-tools
)

# --olcum: kodlayıcı ölçümünün x264 karşılaştırması için ffmpeg (büyük; öntanımlı kurulumda yok),
# aktarım ölçümünün scp karşılaştırması için openssh-server (ölçüm kendi sshd'sini geçici anahtarla
# başlatır; paketin hizmeti kullanılmaz), ekran ölçümünün iş yükü (xterm, less, xsetroot, ffplay)
# ve aynı iş yükünde karşılaştırılan TigerVNC: kendisi X sunucusu olan Xvnc, var olan bir ekranı
# kazıyan x0vncserver (hostumuz gibi) ve vncviewer.
for arg in "$@"; do
  case "$arg" in
    --olcum) PAKETLER+=(ffmpeg openssh-server xterm less x11-xserver-utils
                        tigervnc-standalone-server tigervnc-scraping-server tigervnc-viewer) ;;
    *) echo "bilinmeyen seçenek: $arg" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

eksik=()
for p in "${PAKETLER[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    eksik+=("$p")
  fi
done

if [ ${#eksik[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${eksik[@]}"
fi

# Türkçe yerel: sistem hata metinlerinin kullanıcının dilinde çıktığını sınamalar denetler.
if ! locale -a 2>/dev/null | grep -qi '^tr_TR\.utf-\?8$'; then
  $SUDO localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
fi

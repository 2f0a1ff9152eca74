#!/usr/bin/env python3
# Tepsi sınamalarının sahte hostu: hizmet hostunun yerel kanalını (Unix soketi, satır başına bir
# sıkışık JSON nesnesi) konuşur.
#
#   sahte_host.py <soket> <denetim-fifo> <ilk-durum-json>
#
# - <soket>'te dinler (0666); her bağlanan istemciye önce <ilk-durum-json> satırını yollar.
# - İstemciden gelen her satırı standart çıktıya "istemci: <satır>" olarak yazar.
# - <denetim-fifo>'dan okuduğu her satırı bütün istemcilere yollar; "!kapat" bütün bağlantıları ve
#   soketi kapatıp çıkar (kanalın kopması).
# - Hazır olunca "hazir" yazar.
import os
import selectors
import socket
import sys


def main():
    soket_yolu, fifo_yolu, ilk_durum = sys.argv[1], sys.argv[2], sys.argv[3]
    try:
        os.unlink(soket_yolu)
    except FileNotFoundError:
        pass
    dinleyici = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    dinleyici.bind(soket_yolu)
    os.chmod(soket_yolu, 0o666)
    dinleyici.listen(16)
    dinleyici.setblocking(False)
    # FIFO'yu okuma-yazma açmak, yazan kapanınca sonsuz EOF'u önler.
    fifo = os.open(fifo_yolu, os.O_RDWR | os.O_NONBLOCK)

    sec = selectors.DefaultSelector()
    sec.register(dinleyici, selectors.EVENT_READ, "dinleyici")
    sec.register(fifo, selectors.EVENT_READ, "fifo")
    istemciler = {}
    fifo_tamponu = b""
    print("hazir", flush=True)

    def yolla(satir):
        for s in list(istemciler):
            try:
                s.sendall(satir.encode() + b"\n")
            except OSError:
                pass

    while True:
        for anahtar, _ in sec.select():
            if anahtar.data == "dinleyici":
                s, _ = dinleyici.accept()
                s.setblocking(True)
                s.sendall(ilk_durum.encode() + b"\n")
                s.setblocking(False)
                istemciler[s] = b""
                sec.register(s, selectors.EVENT_READ, "istemci")
                print("baglandi", flush=True)
            elif anahtar.data == "fifo":
                fifo_tamponu += os.read(fifo, 65536)
                while b"\n" in fifo_tamponu:
                    satir, fifo_tamponu = fifo_tamponu.split(b"\n", 1)
                    satir = satir.decode()
                    if satir == "!kapat":
                        for s in list(istemciler):
                            s.close()
                        dinleyici.close()
                        os.unlink(soket_yolu)
                        print("kapandi", flush=True)
                        return
                    yolla(satir)
            else:
                s = anahtar.fileobj
                try:
                    veri = s.recv(65536)
                except OSError:
                    veri = b""
                if not veri:
                    sec.unregister(s)
                    s.close()
                    del istemciler[s]
                    print("ayrildi", flush=True)
                    continue
                istemciler[s] += veri
                while b"\n" in istemciler[s]:
                    satir, istemciler[s] = istemciler[s].split(b"\n", 1)
                    print("istemci: " + satir.decode(), flush=True)


if __name__ == "__main__":
    main()

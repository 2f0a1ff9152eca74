#!/usr/bin/env python3
# Programa gömülen iki resmi üretir (yalnız standart kitaplık): sekiz biçimli şerit işareti.
#
#   betikler/logo_uret.py [ÇIKTI_KLASÖRÜ]   (öntanımlı: kestrova/arayuz/resimler)
#
# - simge-256.png: 256 × 256, mavi yuvarlak kare üstünde beyaz işaret (pencere ve tepsi simgesi).
# - logo-256x144.png: 256 × 144, saydam zemin üstünde beyaz işaret (şerit boyarken renklendirir).
#
# İşaret 64 × 64'lük tasarım alanında tanımlıdır (merkez 32, 32); tasarım birimi boy / 60 piksel,
# çizgi kalınlığı boy × 6 / 60, uçlar yuvarlak. Kenarlar piksel merkezinin çizgiye uzaklığıyla
# yumuşatılır. Çıktı her çalıştırmada bayt bayt aynıdır.
import math
import os
import struct
import sys
import zlib


def kubik(p0, p1, p2, p3, n=16):
    out = []
    for k in range(1, n + 1):
        t = k / n
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def yay(merkez, r, bas, yon, n=24):
    out = []
    for k in range(1, n + 1):
        a = math.radians(bas + yon * 180.0 * k / n)
        out.append((merkez[0] + r * math.cos(a), merkez[1] + r * math.sin(a)))
    return out


def isaret_noktalari():
    p = [(32.0, 32.0)]
    p += kubik((32, 32), (27, 24), (23, 19), (17, 19))
    p += yay((17, 32), 13, -90, -1)
    p += kubik((17, 45), (23, 45), (27, 40), (32, 32))
    p += kubik((32, 32), (37, 24), (41, 19), (47, 19))
    p += yay((47, 32), 13, -90, 1)
    p += kubik((47, 45), (45.3, 45), (43.8, 44.7), (42.6, 44.1))
    assert len(p) == 113
    return p


def dogru_uzakligi(px, py, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - a[0]) * dx + (py - a[1]) * dy) / l2))
    qx, qy = a[0] + t * dx, a[1] + t * dy
    return math.hypot(px - qx, py - qy)


def isaret_kaplamasi(w, h, boy, merkez):
    """Her piksel için işaretin kapladığı oran (0..1)."""
    birim = boy / 60.0
    kalinlik = boy * 6.0 / 60.0
    noktalar = [(merkez[0] + (x - 32) * birim, merkez[1] + (y - 32) * birim) for x, y in isaret_noktalari()]
    parcalar = list(zip(noktalar, noktalar[1:]))
    xs = [p[0] for p in noktalar]
    ys = [p[1] for p in noktalar]
    pay = kalinlik
    x0, x1 = max(0, int(min(xs) - pay)), min(w, int(max(xs) + pay) + 1)
    y0, y1 = max(0, int(min(ys) - pay)), min(h, int(max(ys) + pay) + 1)
    kap = [[0.0] * w for _ in range(h)]
    for y in range(y0, y1):
        cy = y + 0.5
        for x in range(x0, x1):
            cx = x + 0.5
            d = min(dogru_uzakligi(cx, cy, a, b) for a, b in parcalar)
            kap[y][x] = max(0.0, min(1.0, kalinlik / 2 - d + 0.5))
    return kap


def yuvarlak_kare_kaplamasi(w, h, yaricap):
    kap = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            cx, cy = x + 0.5, y + 0.5
            qx = max(abs(cx - w / 2) - (w / 2 - yaricap), 0.0)
            qy = max(abs(cy - h / 2) - (h / 2 - yaricap), 0.0)
            d = math.hypot(qx, qy) - yaricap
            kap[y][x] = max(0.0, min(1.0, 0.5 - d))
    return kap


def png_yaz(yol, w, h, rgba):
    satirlar = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def parca(tur, veri):
        return struct.pack(">I", len(veri)) + tur + veri + struct.pack(">I", zlib.crc32(tur + veri) & 0xFFFFFFFF)

    with open(yol, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(parca(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(parca(b"IDAT", zlib.compress(satirlar, 9)))
        f.write(parca(b"IEND", b""))


def bayt(v):
    return max(0, min(255, int(round(v))))


def simge(yol):
    w = h = 256
    zemin = yuvarlak_kare_kaplamasi(w, h, 56)
    isaret = isaret_kaplamasi(w, h, 196, (128, 128))
    mavi = (0x2F, 0x54, 0xEB)
    rgba = []
    for y in range(h):
        for x in range(w):
            z, m = zemin[y][x], isaret[y][x] * zemin[y][x]
            # Beyaz işaret mavinin üstünde; saydamlık zeminin kaplaması.
            rgba += [bayt(c + (255 - c) * m) for c in mavi] + [bayt(255 * z)]
    png_yaz(yol, w, h, rgba)


def logo(yol):
    w, h = 256, 144
    isaret = isaret_kaplamasi(w, h, 256, (128, 72))
    rgba = []
    for y in range(h):
        for x in range(w):
            rgba += [255, 255, 255, bayt(255 * isaret[y][x])]
    png_yaz(yol, w, h, rgba)


def main():
    klasor = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "kestrova",
                                                                  "arayuz", "resimler")
    os.makedirs(klasor, exist_ok=True)
    simge(os.path.join(klasor, "simge-256.png"))
    logo(os.path.join(klasor, "logo-256x144.png"))


if __name__ == "__main__":
    main()

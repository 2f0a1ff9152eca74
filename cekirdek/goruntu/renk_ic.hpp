// Renk dönüşümlerinin SSE2 satır çekirdekleri (olcekleme.cpp ve karo.cpp kullanır). Her biri bir satır
// parçasının baştaki, sabit boylu adımlara (16 piksel ya da 8 renk bloğu) sığan kısmını çevirir ve
// çevirdiği piksel ya da blok sayısını döndürür; geri kalanı çağıranın skaler döngüsü yazar. Sonuçlar
// skaler formüllerle bayt bayt aynıdır. SSE2'siz bir mimaride hiçbir şey yapmaz, 0 döndürür.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova::renk_ic {

// BGRA → I420, n adet 2 × 2 blok: `ust` ve `alt` iki kaynak satırının ilk pikselinde (ikisi aynı
// satır olabilir); `ya`, `yb` bu satırların 2n Y baytı, `u`, `v` blok başına birer bayt.
// Y = ((66R + 129G + 25B) >> 8) + 16; dört pikselin kanal ortalaması (toplam + 2) >> 2 ile
// U = ((−38R − 74G + 112B) >> 8) + 128, V = ((112R − 94G − 18B) >> 8) + 128.
std::size_t i420_bloklari(const std::uint8_t* ust, const std::uint8_t* alt, std::size_t n, std::uint8_t* ya,
                          std::uint8_t* yb, std::uint8_t* u, std::uint8_t* v);

// BGRA → NV12 Y, n piksel (bir satır): Y = ((66R + 129G + 25B + 128) >> 8) + 16.
std::size_t nv12_luma(const std::uint8_t* p, std::size_t n, std::uint8_t* y);

// BGRA → NV12, iki tam satırın n bloğu: `ya`, `yb` 2n Y baytı (yukarıdaki gibi), `uv` blok başına U, V:
// dört pikselin kanal ortalaması toplam >> 2 ile U = 128 + ((112B − 38R − 74G + 128) >> 8),
// V = 128 + ((112R − 18B − 94G + 128) >> 8).
std::size_t nv12_bloklari(const std::uint8_t* ust, const std::uint8_t* alt, std::size_t n, std::uint8_t* ya,
                          std::uint8_t* yb, std::uint8_t* uv);

// I420 → RGB, çift bir sütundan başlayan n piksel (`u`, `v` o sütunun renk örneğinde), 32 bit kayan
// noktada skaler koddaki işlem sırasıyla. `rgb_baytlari` piksel başına R, G, B baytı yazar;
// `rgb_piksel` 0x00RRGGBB.
std::size_t yuv_rgb_baytlari(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::size_t n,
                             std::uint8_t* rgb);
std::size_t yuv_rgb_piksel(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::size_t n,
                           std::uint32_t* o);

// Ölçeklemenin yatay geçişi, n çıktı pikseli: çıktı X'in K (1..4) dokunuşu `satir + bas[X]`ten
// başlayan K ardışık piksel, ağırlıkları `agirlik[X·K ..]` (her biri 32767'yi aşmamalı; aşan tabloyu
// çağıran skaler yoldan geçirir). Kanal başına (Σ a·kanal + 8192) >> 14, 255'te kırpılır; çıktı
// 0x00RRGGBB (kaynağın dördüncü baytı katılmaz).
std::size_t yatay_olcek(const std::uint32_t* satir, const std::uint32_t* bas, const std::uint32_t* agirlik,
                        std::size_t K, std::size_t n, std::uint32_t* cikti);

// Ölçeklemenin dikey geçişi, bir çıktı satırının ilk m pikselinden dörderli sığanlar: n ara satır
// (`ust`, satırlar arası `adim` piksel), ağırlıkları `agirlik[0 .. n)` (her biri 32767'yi aşmamalı,
// n en çok 256; değilse hiçbir şey yazılmaz). Kanal başına (Σ a·kanal + 8192) >> 14, 255'te kırpılır;
// çıktı 0x00RRGGBB (ara satırların dördüncü baytı katılmaz).
std::size_t dikey_olcek(const std::uint32_t* ust, std::size_t adim, const std::uint32_t* agirlik, std::size_t n,
                        std::size_t m, std::uint32_t* cikti);

// Kayıpsız karonun fark planları, bir satır: `p` satırın n pikseli (0x00RRGGBB, üst bayt katılmaz),
// `onceki` ilk pikselin öngörüsü (üstteki piksel ya da 0), sonrakilerin öngörüsü soldaki piksel. Her
// kanalın farkı (değer − öngörü, 256'da sarar) `b`, `g`, `r` planlarına (mavi, yeşil, kırmızı).
std::size_t fark_planlari(const std::uint32_t* p, std::size_t n, std::uint32_t onceki, std::uint8_t* b,
                          std::uint8_t* g, std::uint8_t* r);

}  // namespace kestrova::renk_ic

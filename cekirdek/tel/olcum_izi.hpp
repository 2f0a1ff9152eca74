#pragma once

// Ölçüm izi: bağlanmanın ve ilk resmin adımlarına zaman damgası. Yalnız `KESTROVA_OLCUM_ZAMAN_IZI`
// bir dosya yolu olarak kuruluyken yazılır (kurulu değilse hiçbir şey açılmaz, yazılmaz); ölçüm
// programları (bench/) host ile görüntüleyiciye aynı dosyayı verip adımları sürelere ayırır.
//
// Biçim: her adım bir satır, "<adım> <mikrosaniye>\n"; mikrosaniye monoton saatin
// (steady_clock, Linux'ta CLOCK_MONOTONIC) değeridir, yani aynı makinedeki süreçlerin ortak
// başlangıcıdır. Bir adımın anı, adımı bir sonrakine (başka bir iş parçacığına, sürece ya da karşı
// tarafa) devreden işten önce okunur: devredilen iş kendi adımını daha önce yazamaz. Devir
// başarısız olabiliyorsa an önce `olcum_ani` ile alınır, adım devir olunca o anla yazılır. Adımlar "h." (host) ya da "g." (görüntüleyici) ile başlar ("ana": sürecin main'i).
// Satır tek yazışla dosyanın sonuna eklenir (O_APPEND), iki süreç aynı dosyaya yazabilir. Adım
// adları sabit metinlerdir: iz hiçbir zaman şifre, anahtar ya da oturum numarası taşımaz.
#include <atomic>
#include <chrono>
#include <string_view>

namespace kestrova {

// İz açık mı (ortam sürecin başında bir kez okunur).
bool olcum_izi_acik();

using OlcumAni = std::chrono::steady_clock::time_point;

// Bir adımın zamanını (şimdiyi) yazar; iz kapalıyken hiçbir şey yapmaz.
void olcum_izi(std::string_view adim);
// Önceden alınmış bir anla.
void olcum_izi(std::string_view adim, OlcumAni an);
inline OlcumAni olcum_ani() { return std::chrono::steady_clock::now(); }

// Adım bu bayrakla ilk kez geçiliyorsa yazar (ilk yakalama, ilk resim...).
inline void olcum_izi_ilk(std::atomic<bool>& gecildi, std::string_view adim) {
  if (!olcum_izi_acik() || gecildi.exchange(true, std::memory_order_relaxed)) return;
  olcum_izi(adim);
}
inline void olcum_izi_ilk(std::atomic<bool>& gecildi, std::string_view adim, OlcumAni an) {
  if (!olcum_izi_acik() || gecildi.exchange(true, std::memory_order_relaxed)) return;
  olcum_izi(adim, an);
}

}  // namespace kestrova

// Ürün işareti: iki yuvarlak loptan oluşan, tek bir açık çizgiyle çizilen sekiz biçimli şerit ve
// zaman zaman onun üstünde koşan bir ışık. Şekil 64 × 64 birimlik bir tasarım alanında (merkez
// (32, 32), y aşağı doğru) 113 noktayla bir kez tanımlıdır; resim kullanılmaz.
//
// Başlık ImGui içermez: noktalar, yolun parçaları, ışığın zamanlaması ve boyanacak şekiller saf
// işlevlerdir; çizim isaret.hpp'dedir ve buradaki şekilleri olduğu gibi boyar.
#pragma once

#include <array>
#include <chrono>
#include <span>
#include <vector>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

inline constexpr std::size_t ISARET_NOKTA_SAYISI = 113;
// Işığın dönemi: olağan ve imleç üstündeyken (ya da sürekli istenince).
inline constexpr double ISARET_DONEMI = 10.4;
inline constexpr double ISARET_HIZLI_DONEM = 3.4;
// Her dönemin ışıklı kısmı; ışık 1,7 s'de yolun %86'sına gider, 1,7 s'de döner.
inline constexpr double ISARET_ISIK_SURESI = 3.4;
inline constexpr float ISARET_BAS = 0.14f;    // ışığın başı, yol boyunun oranı
inline constexpr float ISARET_KUYRUK = 0.16f; // kuyruğu
inline constexpr float ISARET_YOL = 0.86f;    // başın gittiği en uzak yer

// Tasarım alanındaki 113 nokta: başlangıç (32, 32); sol lobun üstüne bir Bézier, lobun solundan
// altına bir yay, kesişme noktasına bir Bézier; sağ lobun üstüne bir Bézier, sağından altına bir
// yay ve (42,6; 44,1)'de biten kısa bir Bézier. Bézier'ler k/16, yaylar k/24 adımlarıyla.
const std::array<Nokta, ISARET_NOKTA_SAYISI>& isaret_tasarim_noktalari();

// Noktaların ekrana yerleşimi: merkez + (p − (32, 32)) × boy / 60.
std::vector<Nokta> isaret_noktalari(Nokta merkez, float boy);
// Çizginin bölümlerinin uzunlukları toplamı.
float yol_uzunlugu(std::span<const Nokta> noktalar);
// Çizginin iki yay uzunluğu arasındaki parçası: [bas, son] ile örtüşen ilk bölümde `bas`taki nokta
// (bölüm içinde, oran 0..1'e kısılarak) bir kez, sonra örtüşen her bölüm için `son`un o bölüme
// kısılmış noktası (iç bölümler böylece uç noktalarını verir).
std::vector<Nokta> yol_parcasi(std::span<const Nokta> noktalar, float bas, float son);

// Bir karenin ışık kararı.
struct IsaretKaresi {
  double donem = ISARET_DONEMI;
  double faz = 0;           // geçen süre mod dönem
  bool isik = false;        // ışık koşuyor mu
  float bas_konumu = 0;     // ışığın arka ucu Q, yol boyunun oranı (0..0,86)
  // Sonraki yeniden çizim: ışık koşarken hemen (0), yoksa bir sonraki koşunun başına (en az 50 ms).
  std::chrono::milliseconds yenile{0};
};
// `gecen`: işaretin ilk çizildiğinden bu yana saniye; `hizli`: imleç üstünde ya da sürekli canlanma.
IsaretKaresi isaret_karesi(double gecen, bool hizli);

// Önçarpımlı verilen bir rengin düz saydamlıklı karşılığı (arayüz takımı düz renk bekler).
RenkRgba oncarpimli(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Uçları yuvarlak açık çizgi: en az iki noktada, ilk ve son noktada genişlik/2 yarıçaplı dolu
// daireler, sonra çizgi (genişlik pozitif değilse çizgi yok); daha az noktada hiçbir şey.
Sekiller cizgi_sekilleri(std::span<const Nokta> noktalar, float genislik, RenkRgba renk);

// Bir karede boyanacak bütün şekiller: yol (ışık koşarken taban rengi %55), ışık koşuyorsa üstüne
// hale (2,6 kat kalınlık), kuyruk ve beyaz baş.
Sekiller isaret_sekilleri(Nokta merkez, float boy, RenkRgba taban, const IsaretKaresi& kare);

// Çizim alanının ölçüsü: boy × (boy × 32 / 56); çizgi kalınlığı boy × 6 / 60.
Nokta isaret_alani(float boy);
float isaret_kalinligi(float boy);

}  // namespace kestrova

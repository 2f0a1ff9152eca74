// Resim farkları: bir resmin 64 × 64 hücrelerinden değişenler ve onların pikselleri.
//
// Görüntüleyici oturumu, pencereye her seferinde bütün resmi değil, bir önceki verdiğinden bu yana
// değişen hücreleri verir; pencere onları kendi kopyasına yazar ve yalnız onların değdiği yeri
// yeniden ölçekleyip çizer. Hücre ızgarası karo ızgarasıyla aynıdır (sol üstten 64 piksel; son
// sütun ve satır dar olabilir); hücre dizini satır × sütun sayısı + sütun. Bir fark, artan hücre
// dizinleri ve her hücrenin (kendi genişliğinde satır satır) pikselleri art arda. Farkın önünde
// kopyalar da olabilir (kaydırılan alan): bir önceki resimde sırayla uygulanırlar, hücreler ardından
// yazılır; kopyanın taşıdığı pikseller farkta yer almaz.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

inline constexpr std::uint32_t hucre_kenari = 64;

// Bir resimde değişen hücrelerin kümesi (her hücre bir kez).
class HucreIzi {
 public:
  // Izgarayı w × h resme kurar ve temizler; boyut değiştiyse iz "tam" olur.
  void boyutla(std::uint32_t w, std::uint32_t h);
  // Bütün resim değişmiş sayılır.
  void hepsi() { tam_ = true; }
  // Dikdörtgenin değdiği hücreler (resmin dışında kalan kısmı yok sayılır).
  void alan_ekle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  // Hücre yeni eklendiyse true (tam izde, ızgaranın dışında ya da zaten varsa false).
  bool hucre_ekle(std::uint32_t i);
  void temizle();

  bool tam() const { return tam_; }
  bool bos() const { return !tam_ && liste_.empty(); }
  std::uint32_t genislik() const { return w_; }
  std::uint32_t yukseklik() const { return h_; }
  std::uint32_t sutun_sayisi() const { return (w_ + hucre_kenari - 1) / hucre_kenari; }
  std::uint32_t hucre_sayisi() const { return static_cast<std::uint32_t>(isaret_.size()); }
  // Değişen hücreler artan sırada (tam izde anlamsızdır).
  std::vector<std::uint32_t> hucreler() const;
  // Değişen hücreleri satır satır birleştirilmiş dikdörtgenler olarak (tam izde bütün resim).
  struct Dikdortgen {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
  };
  std::vector<Dikdortgen> dikdortgenler() const;

 private:
  std::uint32_t w_ = 0, h_ = 0;
  bool tam_ = true;
  std::vector<std::uint8_t> isaret_;
  std::vector<std::uint32_t> liste_;
};

// İzin değişen yerleri bir kopyadan sonra da değişen sayılsın diye: hücrelerin kopyanın kaynağında
// kalan kısımları hedefe taşınmış olarak ize eklenir (kaynakta değişen bir yer, kopyadan sonra
// hedefte de eskisinden farklıdır). Kopya resmin içinde olmalıdır; tam ya da boş iz değişmez.
void kopyayla_tasi(HucreIzi& iz, const Kopya& kopya);

// Hücrenin resimdeki (w × h) yeri ve boyu (son sütun ve satırda dar).
struct HucreAlani {
  std::uint32_t x, y, w, h;
};
HucreAlani hucre_alani(std::uint32_t w, std::uint32_t h, std::uint32_t hucre);

// Hücrenin piksel sayısı (kenarda dar).
std::uint32_t hucre_piksel_sayisi(std::uint32_t w, std::uint32_t h, std::uint32_t hucre);

// `resim`in (w × h) verilen hücrelerini art arda `cikti`ya yazar (öncekini siler).
void hucreleri_cikar(std::span<const std::uint32_t> resim, std::uint32_t w, std::uint32_t h,
                     std::span<const std::uint32_t> hucreler, std::vector<std::uint32_t>& cikti);
// Farkı resme yazar; fark bu boyuttaki bir resmin farkı değilse (hücre ızgaranın dışında ya da
// piksel sayısı tutmuyor) hiçbir şey yazmadan false.
bool hucreleri_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h,
                      std::span<const std::uint32_t> hucreler, std::span<const std::uint32_t> pikseller);
// Kopyaları sırayla resme (w × h) uygular (kaynak ve hedef örtüşebilir; `kopya_uygula` ile aynı
// sonuç). Resmin dışına taşan bir kopya varsa hiçbirini uygulamadan false.
bool kopyalari_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h, std::span<const Kopya> kopyalar);
// Kopyalı farkın tamamı: önce kopyalar, sonra hücreler; ikisinden biri bu resme uymuyorsa hiçbir
// şey yazmadan false.
bool farki_uygula(std::span<std::uint32_t> resim, std::uint32_t w, std::uint32_t h, std::span<const Kopya> kopyalar,
                  std::span<const std::uint32_t> hucreler, std::span<const std::uint32_t> pikseller);
// Eski farkın üstüne yenisi: ikisinde de olan hücrede yeninin pikselleri geçer.
void farklari_birlestir(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t>& hucreler,
                        std::vector<std::uint32_t>& pikseller, std::span<const std::uint32_t> yeni_hucreler,
                        std::span<const std::uint32_t> yeni_pikseller);

}  // namespace kestrova

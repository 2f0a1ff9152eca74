// H.264 çözücüsü: görüntüleyicide karşı tarafın erişim birimlerini 0x00RRGGBB piksellere çevirir.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cekirdek/goruntu/kare_farki.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Çözülen bir H.264 karesi: 0x00RRGGBB pikseller, satırlar dolgusuz. (Adı, görüntüleyicinin PNG'den
// çözdüğü RGBA `CozulmusResim`'den ayrıdır: iki başlık birlikte içerilebilsin.)
struct CozulmusKare {
  std::vector<std::uint32_t> pikseller;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

// Çözücünün kabul ettiği en büyük resim (görüntüleyici tuvalinin sınırları).
inline constexpr std::uint32_t kCozucuEnBuyukGenislik = 7680;
inline constexpr std::uint32_t kCozucuEnBuyukYukseklik = 4320;

class H264Cozucu {
 public:
  H264Cozucu();
  ~H264Cozucu();
  H264Cozucu(H264Cozucu&&) noexcept;
  H264Cozucu& operator=(H264Cozucu&&) noexcept;
  H264Cozucu(const H264Cozucu&) = delete;
  H264Cozucu& operator=(const H264Cozucu&) = delete;

  struct Ic;

 private:
  friend Sonuc<std::unique_ptr<H264Cozucu>> cozucu_kur();
  friend Sonuc<const CozulmusKare*> h264_coz_yerinde(H264Cozucu&, std::span<const std::uint8_t>, std::uint32_t,
                                                    std::uint32_t, HucreIzi&);
  std::unique_ptr<Ic> ic_;
};

Sonuc<std::unique_ptr<H264Cozucu>> cozucu_kur();
// Kitaplığın önceden (ilk çözücü kurulurken) yüklenmesini erteler / ertelemeyi kaldırıp yüklemeyi
// başlatır. Yükleme süreçteki dinamik yükleyicinin kilidini onlarca ms tutar: o sırada açılan başka
// bir kitaplık (görüntüleyicinin pencere sistemi), işlev aramaları ve yeni iş parçacıkları bekler.
// Görüntüleyici bağlanırken erteler, ilk resmi sununca (ya da `cozucu_bostaysa_yukle`) başlatır.
// Erteleme sürerken gelen ilk erişim birimi kitaplığı yine kendisi yükler.
void cozucu_yuklemesini_ertele();
void cozucu_yuklemesini_baslat();
// Ertelenmiş yüklemeyi, henüz hiçbir resim parçası gelmediyse başlatır (`resim_parcasi_geldi`):
// pencere hazır olup resim beklenirken yükleme kimseyi bekletmez. H.264 oturumunda ilk erişim
// birimi host kodlayıcısını kurup ilk kareyi kodlarken gelir; kitaplık o sırada yüklenmiş olur.
// Parça gelmişse (karo kipinin ilk resmi yoldadır) yükleme ilk sunuma kalır.
void cozucu_bostaysa_yukle();
// Görüntüleyici oturumu bir resim parçası aldı (her parçada çağrılabilir).
void resim_parcasi_geldi();
// Bir erişim birimini çözer: hata, ya da henüz resim yok (boş), ya da bir resim.
Sonuc<std::optional<CozulmusKare>> h264_coz(H264Cozucu& c, std::span<const std::uint8_t> baytlar);
// Aynı çözüm, çözücünün kalıcı resmine: yalnız bir önceki çözülen resimden değişen 64 × 64 hücreler
// (YUV düzlemleri karşılaştırılarak) RGB'ye çevrilir ve `degisen`e eklenir; pikseller `h264_coz`unkilerle
// aynıdır. `genislik` × `yukseklik` gösterilen boydur (çözülen resmin sol üstü; 0 ise çözülen boy).
// Boy değişince bütün resim yazılır ve iz tam olur. Resim çıkmadıysa boş işaretçi; resim bir
// sonraki çağrıya dek geçerlidir.
Sonuc<const CozulmusKare*> h264_coz_yerinde(H264Cozucu& c, std::span<const std::uint8_t> baytlar,
                                           std::uint32_t genislik, std::uint32_t yukseklik, HucreIzi& degisen);

// Resmi sol üst köşesinden genislik × yukseklik'e kırpar (daha küçük değilse dokunmaz).
void resmi_kirp(CozulmusKare& resim, std::uint32_t genislik, std::uint32_t yukseklik);

}  // namespace kestrova

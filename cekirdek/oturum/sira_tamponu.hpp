// Görüntü parçalarının datagram biçimi ve görüntüleyicinin sıralama tamponu.
//
// Her parça (bütün bir H.264 karesi ya da bütün bir karo güncellemesi) hem kendi akışında hem,
// sığarsa, bir datagramda gelir; hangisi önce gelirse o eklenir, öteki numarasından tanınıp atılır.
// İki tampon vardır: H.264 tamponu bir boşlukta anahtar kare bekler, karo tamponu kayıp numaraları
// tek tek bildirir (host o karoları yeniden boyar).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// Datagramın başındaki karo işareti.
inline constexpr std::uint8_t KARO_ISARETI[2] = {0xFF, 0xFF};
// Bir resim akışının yükü en çok bu kadar olabilir.
inline constexpr std::uint32_t EN_BUYUK_KARE_YUKU = 8388608;

// Başlık uzunluğu (u16, büyük endian), kodlanmış başlık, yük. Karo işareti eklenmez.
Baytlar kare_parcasi_yap(const ParcaBasligi& baslik, std::span<const std::uint8_t> yuk);
// Karo işareti çıkarılmış bir datagramı çözer; bozuksa boş.
std::optional<std::pair<ParcaBasligi, std::span<const std::uint8_t>>> kare_parcasi_coz(
    std::span<const std::uint8_t> datagram);

// Okuyucuların alma döngüsüne verdiği bir kopya.
struct GelenParca {
  Baytlar veri;
  ParcaBasligi baslik;
  bool datagramla = false;
  bool karo = false;
};

struct SiraOgesi {
  struct Parca {
    std::uint32_t sira = 0;
    ParcaBasligi baslik;
    Baytlar veri;
  };
  // Kayıp işareti: karo kuralında kaybolan numara, H.264 kuralında numarasız.
  struct Kayip {
    std::optional<std::uint32_t> sira;
  };
  std::variant<Kayip, Parca> oge;
};

// Tamponun taşmaması için sınırlar: bir boşlukta anahtar kare beklenirken parçalar birikir.
// Sınır aşılınca en eski anahtar olmayan parça atılır (boşluğu kayıp kuralı bildirir).
inline constexpr std::size_t SIRA_TAMPONU_EN_COK_PARCA = 256;
inline constexpr std::size_t SIRA_TAMPONU_EN_COK_BAYT = 64u * 1024 * 1024;
// Karo kuralının bir boşluk için en çok bildireceği kayıp sayısı.
inline constexpr std::uint32_t EN_COK_KAYIP_ISARETI = 1024;

class SiraTamponu {
 public:
  using An = std::chrono::steady_clock::time_point;

  static SiraTamponu h264_tamponu();  // son 0, anahtar bekleniyor
  static SiraTamponu karo_tamponu();  // son 0x80000000

  // Teslim edilmiş ya da zaten bekleyen bir numara atılır.
  void siraya_ekle(const ParcaBasligi& baslik, Baytlar yuk, An simdi);
  // H.264 kuralı.
  std::vector<SiraOgesi> sira_tamponunu_bosalt(std::chrono::nanoseconds bekleme_siniri, An simdi);
  // Karo kuralı.
  std::vector<SiraOgesi> sirali_olanlari_al(std::chrono::nanoseconds bekleme_siniri, An simdi);

  // Kayıp kuralının bekleyen parçalar için bir sonraki işleyeceği an (ilk bekleyenin gelişinden
  // `bekleme_siniri` sonra); o ana dek yeni bir parça gelmezse tampon kendiliğinden bir şey vermez.
  // Bekleyen yoksa ya da (H.264 kuralında) anahtar kare beklenirken boş.
  std::optional<An> kayip_ani(std::chrono::nanoseconds bekleme_siniri) const;

  std::uint32_t son() const { return son_; }
  bool anahtar_bekleniyor() const { return anahtar_bekleniyor_; }
  std::size_t bekleyen_sayisi() const { return parcalar_.size(); }
  std::size_t bekleyen_bayt() const { return bayt_; }

 private:
  struct Bekleyen {
    ParcaBasligi baslik;
    Baytlar veri;
    An geldi;
  };
  SiraTamponu(std::uint32_t son, bool anahtar_bekleniyor) : son_(son), anahtar_bekleniyor_(anahtar_bekleniyor) {}
  void sirayla_al(std::vector<SiraOgesi>& cikti);
  void sinira_indir();
  void sil(std::map<std::uint32_t, Bekleyen>::iterator it);

  std::map<std::uint32_t, Bekleyen> parcalar_;
  std::uint32_t son_;
  bool anahtar_bekleniyor_;
  std::size_t bayt_ = 0;
};

}  // namespace kestrova

// Masaüstü denetimi: girdi alan masaüstüne geçiş, küçük ya da başsız bir ekranın çözünürlüğü,
// Ctrl+Alt+Del isteği ve DPI farkındalığı. Yakalayıcı ve girdi uygulayıcı bunları çağırır.
//
// Mod seçimleri saf işlevlerdir; ekran modlarını okuyup değiştiren kısım `ModDenetimi`
// arayüzünün arkasındadır (Linux'ta XRandR).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

using Boyut = std::pair<std::uint32_t, std::uint32_t>;  // genişlik, yükseklik

struct EkranModu {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::uint32_t bit_derinligi = 0;
  bool operator==(const EkranModu&) const = default;
};

// Birincil ekranın modlarını okuyan ve değiştiren platform arayüzü. Değişiklikler kalıcı değildir.
class ModDenetimi {
 public:
  virtual ~ModDenetimi() = default;
  virtual std::optional<EkranModu> gecerli_mod() = 0;
  // Sıralı mod listesi (platformun verdiği sırayla).
  virtual std::vector<EkranModu> modlar() = 0;
  // Birincil ekranı bu boyuta getirir; başarıyı döndürür.
  virtual bool mod_ayarla(std::uint32_t genislik, std::uint32_t yukseklik) = 0;
};

// Bu platformun birincil ekranı için mod denetimi; ekran yoksa boş.
std::unique_ptr<ModDenetimi> mod_denetimi_ac();

// 1024 × 720'den küçük bir ekranı 1920 × 1080'e kadarki en büyük alanlı moda (en az 24 bit)
// yükseltir; yapılan modu döndürür.
std::optional<Boyut> kucuk_ekrani_buyut(ModDenetimi& denetim);
// Birincil ekranı isteğe en uygun moda getirir (`sanal_mod_sec`); yapılan modu döndürür.
std::optional<Boyut> cozunurlugu_degistir(ModDenetimi& denetim, std::uint32_t istenen_genislik,
                                          std::uint32_t istenen_yukseklik);

// `kucuk_ekrani_buyut`un seçimi, yan etkisiz.
std::optional<Boyut> kucuk_mod_sec(std::span<const EkranModu> modlar, Boyut gecerli);
// `cozunurlugu_degistir`in seçimi, yan etkisiz: istek 2560 × 1600 ile sınırlanır, 1024 × 720'den
// küçük mod seçilmez, eşit alanlarda genişi kazanır; geçerli boyutla aynıysa boş.
std::optional<Boyut> sanal_mod_sec(std::span<const Boyut> modlar, std::uint32_t istenen_genislik,
                                   std::uint32_t istenen_yukseklik, std::uint32_t gecerli_genislik,
                                   std::uint32_t gecerli_yukseklik);

// Çağıran iş parçacığını girdi alan masaüstüne bağlar; başka bir masaüstüne geçtiyse true.
// Linux'ta ayrı bir güvenli masaüstü yoktur: her zaman false.
bool girdi_masaustune_gec();

// Bir masaüstü nesnesi: Windows'ta masaüstü tutamağı; Linux'ta bir X ekran bağlantısı (`Display*`).
struct MasaustuTutamagi {
  void* yerel = nullptr;
};
// Masaüstü nesnesinin adı; okunamazsa (boş tutamak dahil) yok. Linux'ta X ekranının adı (ör.
// ":0"): girdi hep o ekrana gider, kilit ekranı ayrı bir masaüstü değildir.
std::optional<std::string> masaustu_adi(MasaustuTutamagi masaustu);
// Adın 256 baytlık tampondan çözülüşü: sistemin döndürdüğü bayt sayısının yarısı eksi bir (sondaki
// sıfır) UTF-16LE birimi, 2 bayttan azsa boş ad; eşi olmayan vekil birimler U+FFFD olur.
std::string masaustu_adini_coz(std::span<const std::uint8_t> tampon, std::size_t bayt_sayisi);

// Hizmetin Ctrl+Alt+Del olayının adı.
inline constexpr std::string_view kSasOlayi = "Global\\Kestrova-SAS";
// Adlı olayları kuran modül burayı doldurur: olayın adını alır, olay kurulabildiyse true.
using OlayKurucu = std::function<bool(std::string_view)>;
void sas_olay_kurucusu_ayarla(OlayKurucu kurucu);

// Ctrl+Alt+Del ister: önce hizmetin olayı, o yoksa doğrudan yol. İstek yapıldıysa true.
bool sas_iste();
// Doğrudan yol (Linux'ta kaydedilen, etkisiz bir istek; günlüğe satırını yazar).
bool sas_dogrudan();

// Süreci ekran başına DPI farkındalığına alır (Linux'ta yapılacak bir şey yok).
Bos dpi_farkindaligini_ac();

}  // namespace kestrova

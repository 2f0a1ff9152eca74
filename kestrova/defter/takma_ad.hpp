// Takma ad yolları: bu bilgisayarın "ad@firma" biçimindeki takma adını almak ve bırakmak (cihaz
// başlıklarıyla, defter istemcisinin çerçevesinden), herhangi bir takma adı numaraya ve açık
// anahtara çözmek (istemcisiz, kayıtsız, cihaz başlığı olmadan; bağlantı sürücüsü bunu
// engelleyici havuzunda çalıştırır ve anahtarı sabitlenmiş olanla karşılaştırır).
//
// Çözülecek ad iki uçtan kırpılır, düz Unicode kurallarıyla küçültülür ve tek bir yol parçası
// olarak yüzde kodlanır ("@" kalır): hiçbir ad yola parça ya da sorgu ekleyemez. Bütün istekler
// bloklayıcıdır.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

struct Defter;
namespace json {
class Deger;
}

// POST ad {"ad": kırpılmış ad, "numara"}: sunucunun kaydettiği ad (yanıtta yoksa boş metin).
Sonuc<std::string> takma_ad_kaydet(const Defter& defter, std::string_view ad, std::uint32_t numara);
// DELETE ad.
Bos takma_adi_sil(const Defter& defter);

struct CozulenTakmaAd {
  std::uint32_t numara = 0;
  Bayt32 acik{};
};
// GET ad/<ad>; yanıt `takma_ad_yanitini_oku` ile okunur.
Sonuc<CozulenTakmaAd> takma_adi_coz(std::string_view ad);
// Çözme yanıtı: {numara: 32 bite sığan negatif olmayan tamsayı, acik: 32 bayta çözülen 64
// onaltılık hane (iki harf büyüklüğü de)} değilse "beklenmeyen yanıt".
Sonuc<CozulenTakmaAd> takma_ad_yanitini_oku(const json::Deger& yanit);

}  // namespace kestrova

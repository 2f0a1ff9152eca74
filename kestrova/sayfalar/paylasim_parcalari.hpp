// Paylaşım penceresinin parçaları: hesaba bağlama uyarısı ve kalıcı şifre alanı, izin ve süre
// seçicileri, var olan bir paylaşımın satır düzeni. Her parça penceresinin alanlarını yerinde
// değiştirir; sunucuyla konuşmaz. Genişlikleri geçerli öğe genişliğidir (`PushItemWidth`).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kestrova/arayuz/tema.hpp"

namespace kestrova::ana {

// Bilgisayar hesaba bağlı değilken: açıklama ve, şifre boşsa ya da alan bir kez gösterildiyse,
// gizli kalıcı şifre alanı (alanı göstermek `gorunur`u kurar; yazıldıkça kaybolmaz).
void bag_uyarisi(std::string& sifre, bool& gorunur, const Palet& p);
// "Tam denetim" / "Yalnız izleme".
void izin_secici(bool& yalniz_izleme, const Palet& p);
// "30 dk", "1 saat", "3 saat", "1 gün", "Süresiz"; sığmayan çip alt satıra geçer.
void sure_secici(std::optional<std::uint32_t>& sure_dk, const Palet& p);
// Bir paylaşımın satırı: solda ayrıntılar (sütun genişliği kullanılabilir − 96, en az 120; ona
// verilir), sağda, dikeyde ortalı düğmeler; ikisini de çağıran çizer.
void paylasim_satiri(const char* kimlik, const std::function<void(float genislik)>& ayrintilar,
                     const std::function<void()>& dugmeler);

}  // namespace kestrova::ana

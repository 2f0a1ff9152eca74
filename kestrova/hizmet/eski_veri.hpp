// Eski sürümlerin hizmet verisinin taşınması. Önceki sürümlerde hizmet ve onun hostu veri
// klasörünü (kimlik, numara, kalıcı şifre, takma ad, ayarlar, hesap bağı…) hizmet yöneticisini
// başlatanın ortamından (LOCALAPPDATA, XDG_DATA_HOME ya da HOME: çoğu zaman kökün ev klasörü)
// bulur, verisini korumanın anahtarını da onun yapılandırma klasöründe tutardı. Şimdi yönetici
// hizmeti sistem hesabının ortamıyla başlatır: veri ve anahtar sistem hesabının profilindedir
// (`sistem_profili_klasoru`). Yönetici, eski sürümün o başlangıçta kullanacağı yerleri hizmete
// bildirir; hizmet, profilde henüz kimlik yokken orada bir kimlik bulursa eski veriyi bir kez
// kopyalar: veri dosyaları yeni veri klasörüne (orada aynı adlı dosya varsa onunki kalır) ve anahtar
// klasörünün dosyaları. Eski yerdeki hiçbir şey silinmez: o, kökün kendi veri klasörüdür ve kök
// olarak açılan pencere onu kullanmaya devam eder (tema, bağlantı şeması, hesap, son bağlantılar).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {

// Yöneticinin hizmetin ortamına koyduğu eski yerler.
inline constexpr std::string_view ESKI_VERI_DEGISKENI = "KESTROVA_BASLATANIN_VERISI";
inline constexpr std::string_view ESKI_YAPILANDIRMA_DEGISKENI = "KESTROVA_BASLATANIN_YAPILANDIRMASI";

struct EskiVeriYeri {
  std::filesystem::path veri;          // eski veri klasörü
  std::filesystem::path yapilandirma;  // eski yapılandırma klasörü (koruma anahtarı)
};

// Yönetici için: bu sürecin ortamına göre veri ve yapılandırma klasörü, hizmetin ortamına eklenecek
// "AD=değer" satırları olarak.
std::vector<std::string> eski_veri_degiskenleri();

// Hizmet için: yöneticinin bildirdiği eski yer (değişkenler ortamdan silinir; hostun ortamına
// geçmez). Süreç başında, iş parçacıkları başlamadan.
EskiVeriYeri eski_veri_yerini_al();

// Gerekirse eski veriyi taşır ve bunu hizmet günlüğüne yazar.
void eski_veriyi_tasi(const EskiVeriYeri& eski);

}  // namespace kestrova

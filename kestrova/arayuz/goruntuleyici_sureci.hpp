// Görüntüleyici alt süreçleri: programın `baglan` komutuyla başlatılması, şifrenin standart
// girdiden verilmesi ve standart çıktı ile hatanın iki okuyucu iş parçacığıyla izlenmesi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Bir çıktı satırının anlamı.
struct BaglandiSatiri {
  std::uint32_t numara = 0;
  std::string ad;
};
// "@baglandi <numara> <ad>" (numaraya bir "+" olabilir); başka satır yok.
std::optional<BaglandiSatiri> baglandi_satiri(std::string_view satir);
// Standart hatanın "Hata: " ya da "Bağlantı bitti: " satırının metni; başka satır yok.
std::optional<std::string> hata_satiri(std::string_view satir);

// Hedef görüntüleyiciye argüman olarak verilebilir mi: '-' ile başlayan bir hedef (paylaşılan
// bir kayıttan da gelebilir) seçenek sanılırdı.
bool goruntuleyici_hedefi_gecerli(std::string_view hedef);
// Alt süreci başlatır; '-' ile başlayan hedefte "Adres geçersiz", başlamazsa
// "Görüntüleyici açılamadı: {}". Şifre yalnız standart girdiden gider.
Bos goruntuleyici_ac(const std::filesystem::path& program, std::uint64_t kimlik, const std::string& hedef,
                     const std::string& sifre, std::shared_ptr<SonucKanali> gonderici,
                     std::shared_ptr<Yenileyici> baglam);

// Okuyucuların gövdeleri (sınamalar kendi borularıyla çağırır); uç kapanınca biterler. Satır bir
// satır sonuna dek sürer (önündeki satır başı satırın değildir); satır sonsuz biten son satır da
// okunur; 64 KiB'yi aşan satır bütünüyle atılır. Çıktı okuyucusu "@kalici" ve `baglandi_satiri`
// satırlarını sonuç olarak gönderir (her birinden sonra yeniler), ötekileri yok sayar; hata
// okuyucusu `hata_satiri` satırlarının sonuncusunu `son_hata`ya koyar.
void goruntuleyici_ciktisini_oku(int cikti_ucu, std::uint64_t kimlik, SonucKanali& kanal, Yenileyici* baglam);
void goruntuleyici_hatalarini_oku(int hata_ucu, std::shared_ptr<std::mutex> kilit,
                                  std::shared_ptr<std::optional<std::string>> son_hata);

}  // namespace kestrova::ana

// Toplu içe aktarma: CSV dosyası ve cihaz yönetimi ürününün makine listesi `IceAktarimSatiri`
// satırlarına çevrilir; gönderme toplu eklemenin işidir. Sunucuya hiçbir şey gitmez.
//
// CSV: UTF-8 metin; alanın başındaki çift tırnak tırnaklı alanı açar, sonraki tırnak kapar, içindeki
// iki tırnak bir tırnaktır (kapanıştan sonra ayraca kadar gelenler alana eklenir; kapanmayan tırnak
// kaydı okunmaz kılar); CR, LF ya da CR LF kaydı bitirir; kayıtların alan sayısı farklı olabilir. Ayraç ilk satırdan
// seçilir: ';' ','den çoksa ';', değilse ','. İlk kayıt başlık satırıdır; başlıklar ve hücreler iki
// uçtan kırpılır, başlıklar düz Unicode kurallarıyla küçültülüp kabul edilen adlarla tam olarak
// karşılaştırılır (her sütun türünde en soldaki eşleşen kazanır).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view CSV_SUTUNLARI_EKSIK = "CSV'de en az \"ad\" ve \"adres\" (ya da \"numara\") sütunları olmalı";
// Cihaz yönetimi ürünü: konumu olmayan makinelerin şubesi.
inline constexpr std::string_view MDM_URUNU = "Varkent";

// Metnin satırları, dosyadaki sırayla. Adı ya da adresi boş kayıt sessizce atlanır; sonraki bir
// kayıt okunamazsa "{n}. satır: {neden}" (başlık 1. satırdır) ve hiç satır yok.
Sonuc<std::vector<IceAktarimSatiri>> csv_ice_aktar(std::string_view metin);

struct CsvDosyasi {
  std::string yol;                          // yolun gösterilecek metni
  std::vector<IceAktarimSatiri> satirlar;   // hata varsa boş
  std::optional<std::string> hata;          // okuma ya da ayrıştırma hatası
};
// Dosyayı okur, UTF-8 olmayan bayt dizilerini U+FFFD yapar, baştaki bütün bayt sırası işaretlerini
// (U+FEFF) atar ve `csv_ice_aktar`tan geçirir.
CsvDosyasi csv_dosyasini_oku(const std::filesystem::path& yol);

// Cihaz yönetiminin bir makinesi ({`numara`, `lokasyon`, `ad`}) → satır. `numara` negatif olmayan
// bir tamsayı değilse, 32 bite sığmıyorsa ya da `bilinen`de varsa makine atlanır. Şube
// `lokasyon` metniyse odur (boş metin şubesiz demektir), değilse "Varkent".
std::optional<IceAktarimSatiri> mdm_satiri(const std::set<std::uint32_t>& bilinen, const json::Deger& makine);

}  // namespace kestrova

// Bayt birleştirme ve UTF-16 çözme: özet ve imza girdileri, Windows'tan gelen geniş metinler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

using BaytDilimi = std::span<const std::uint8_t>;

// Parçaların düz art arda eklenmesi: uzunluk öneki, ayraç ya da sonlandırıcı yok. Parçalar arasında
// hiçbir şey olmadığından, değişken uzunluklu parçaları girdi belirsiz kalmayacak biçimde
// dizmek çağıranın işidir (sabit etiketten sonra sabit boylu anahtarlar ve sayılar).
std::vector<std::uint8_t> baytlari_birlestir(std::span<const BaytDilimi> parcalar);
std::vector<std::uint8_t> baytlari_birlestir(std::initializer_list<BaytDilimi> parcalar);

// Metnin baytları (etiketler ve UTF-8 metinler parça olarak verilirken).
inline BaytDilimi metin_baytlari(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// UTF-16 birimlerini çözer ve UTF-8 olarak `metin`in sonuna ekler. Eşi olmayan vekil birimler
// U+FFFD olur; sıfır birimi sıradan bir karakterdir (sabit boylu tamponları çağıran keser).
void genis_metni_coz(std::span<const std::uint16_t> birimler, std::string& metin);

// Bir Unicode skaler değerini UTF-8 olarak ekler (vekil ya da 0x10FFFF üstü: U+FFFD).
void utf8_ekle(char32_t c, std::string& metin);

}  // namespace kestrova

// Ortam değişkenleri ve metin denetimleri: klasör ve adres kararlarının okuduğu küçük yardımcılar.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Baytlar geçerli UTF-8 mi (aşırı uzun biçimler, vekil kod noktaları ve U+10FFFF üstü geçersiz).
bool gecerli_utf8(std::string_view metin);

// Geçersiz UTF-8 dizilerini U+FFFD ile değiştirerek metne çevirir (her geçersiz dizinin en uzun
// tamamlanabilir parçası bir U+FFFD olur).
std::string utf8_onar(std::string_view baytlar);

// UTF-8 metni karakterlere ayırır (bozuk baytlar U+FFFD olur) ve geri birleştirir.
std::u32string utf8_coz(std::string_view metin);
std::string utf8_yaz(std::u32string_view karakterler);

// Değişken tanımlı ve değeri geçerli UTF-8 ise değeri (boş olabilir); değilse yok.
std::optional<std::string> ortam_metni(const char* ad);

// Baştaki ve sondaki ASCII beyaz boşluğu atar.
std::string_view bosluk_kirp(std::string_view metin);

// Unicode White_Space özelliğindeki bir karakter mi (U+0009..U+000D, U+0020, U+0085, U+00A0, ...).
bool unicode_bosluk_mu(char32_t c);
// Baştaki ve sondaki Unicode beyaz boşluğu atar (geçersiz UTF-8 baytları boşluk sayılmaz).
std::string_view unicode_bosluk_kirp(std::string_view metin);

}  // namespace kestrova

// Testlerin çizdiği yüzeyleri bakılabilsin diye dosyaya yazan ve döküm dosyalarını okuyan yardımcılar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

// 0x00RRGGBB pikselleri PNG olarak yazar (libpng); başarıyı döndürür.
bool png_kaydet(const std::filesystem::path& yol, const uint32_t* pikseller, uint32_t genislik, uint32_t yukseklik);

// Testlerin bakılmak üzere bıraktığı dosyaların yeri: KESTROVA_TEST_CIKTI ya da test programının klasörü.
std::filesystem::path test_cikti_yolu(const std::string& ad);

struct PpmResmi {
  uint32_t genislik = 0, yukseklik = 0;
  std::vector<uint32_t> pikseller;  // 0x00RRGGBB
};
// "P6 W H 255\n" başlıklı ikili PPM okur; biçim bozuksa boş.
std::optional<PpmResmi> ppm_oku(const std::filesystem::path& yol);

}  // namespace kestrova::test

// Testlerin ortak yardımcıları.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::test {

// Test için boş, kendine ait geçici bir dizin; nesne yok olunca silinir.
class GeciciDizin {
 public:
  GeciciDizin();
  ~GeciciDizin();
  GeciciDizin(const GeciciDizin&) = delete;
  GeciciDizin& operator=(const GeciciDizin&) = delete;
  const std::filesystem::path& yol() const { return yol_; }
  std::filesystem::path operator/(const std::filesystem::path& ad) const { return yol_ / ad; }

 private:
  std::filesystem::path yol_;
};

// Derlenmiş `kestrova` programının yolu.
std::string program_yolu();

// Dosyanın bütün içeriği (ikili); dosya açılamazsa boş.
std::string oku(const std::filesystem::path& yol);
// İçeriği dosyaya yazar (ikili, öncekinin yerine); üst klasörleri kurar.
void yaz(const std::filesystem::path& yol, std::string_view icerik);

}  // namespace kestrova::test

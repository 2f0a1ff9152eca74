// Hesap sunucusu testlerinin ortamı: kendi klasörleri (veri, ortak, ev, geçici), bir sınama hesap
// sunucusu, ona güvenen bir güven dosyası ve sunucuya giden ortam değişkenleri. Kapsam bitince
// hepsi eski hâline döner.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova::test {

class HesapOrtami {
 public:
  // `guven`: güven dosyası sunucunun köküne ve sınama anahtarlarına güvenir.
  explicit HesapOrtami(bool guven = true);

  // Güven dosyasının ancak kök hesabında (yöneticide) geçerli olduğu için kök olmayan süreçte
  // testler atlanmalıdır.
  static bool kullanilabilir();

  // Alt süreç (`kestrova`) için aynı ortam: "AD=değer" satırları.
  std::vector<std::string> ortam() const;
  std::filesystem::path veri() const { return dizin / "veri" / "Kestrova"; }
  std::filesystem::path ortak() const { return dizin / "ortak"; }

  GeciciDizin dizin;
  HesapSunucusu sunucu{dizin / "sunucu"};

 private:
  OrtamDegiskeni api_, ortak_, veri_, ev_, gecici_, makine_, sudo_, pkexec_, vekil1_, vekil2_;
};

}  // namespace kestrova::test

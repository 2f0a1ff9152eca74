// Sınama hesap sunucusunu tek başına çalıştırır (elle deneme için): 127.0.0.1'de boş bir kapıda
// dinler, tabanını ve kök sertifikasının yolunu yazar, SIGINT ya da SIGTERM gelene dek çalışır.
//   hesap_sunucusu [--klasor KLASÖR]   (kök sertifika KLASÖR/ca.pem; öntanımlı: geçerli klasör)
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/sunucular/hesap_bag_yollari.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"
#include "tests/sunucular/sunucu_ana.hpp"

int main(int argc, char** argv) {
  std::filesystem::path klasor = ".";
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--klasor" && i + 1 < argc) {
      klasor = argv[i + 1];
    } else {
      std::fprintf(stderr, "kullanım: hesap_sunucusu [--klasor KLASÖR]\n");
      return 2;
    }
  }
  return kestrova::test::sinyale_dek_calistir([&]() -> std::shared_ptr<void> {
    struct Sunucular {
      explicit Sunucular(const std::filesystem::path& k) : sunucu(k), bag_yollari(sunucu) {}
      kestrova::test::HesapSunucusu sunucu;
      kestrova::test::BagYollari bag_yollari;
    };
    auto s = std::make_shared<Sunucular>(klasor);
    std::printf("hesap sunucusu: %s\nkök sertifika: %s\ngüncelleme anahtarı: %s\n", s->sunucu.taban().c_str(),
                s->sunucu.ca_yolu().c_str(),
                kestrova::test::acik_anahtar_hex(kestrova::test::SINAMA_GUNCELLEME_TOHUMU).c_str());
    return s;
  });
}

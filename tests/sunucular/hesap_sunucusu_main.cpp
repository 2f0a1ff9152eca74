// Sınama hesap sunucusunu tek başına çalıştırır (elle deneme için): 127.0.0.1'de boş bir kapıda
// dinler, tabanını ve kök sertifikasının yolunu yazar, SIGINT ya da SIGTERM gelene dek çalışır.
//   hesap_sunucusu [--klasor KLASÖR]   (kök sertifika KLASÖR/ca.pem; öntanımlı: geçerli klasör)
#include <csignal>
#include <cstdio>
#include <string>

#include "tests/sunucular/hesap_sunucusu.hpp"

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
  sigset_t sinyaller;
  sigemptyset(&sinyaller);
  sigaddset(&sinyaller, SIGINT);
  sigaddset(&sinyaller, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinyaller, nullptr);
  try {
    kestrova::test::HesapSunucusu sunucu(klasor);
    std::printf("hesap sunucusu: %s\nkök sertifika: %s\ngüncelleme anahtarı: %s\n", sunucu.taban().c_str(),
                sunucu.ca_yolu().c_str(),
                kestrova::test::acik_anahtar_hex(kestrova::test::SINAMA_GUNCELLEME_TOHUMU).c_str());
    std::fflush(stdout);
    int gelen = 0;
    sigwait(&sinyaller, &gelen);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Hata: %s\n", e.what());
    return 1;
  }
  return 0;
}

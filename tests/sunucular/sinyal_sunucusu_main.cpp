// Sınama sinyal sunucusunu tek başına çalıştırır (elle deneme için): geri döngüde dinler, adresini
// yazar ve SIGINT ya da SIGTERM gelene dek çalışır.
//   sinyal_sunucusu [--ip 127.0.0.1] [--port N] [--udp N]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/sunucular/sinyal_sunucusu.hpp"
#include "tests/sunucular/sunucu_ana.hpp"

int main(int argc, char** argv) {
  kestrova::test::SinyalSunucusuAyari ayar;
  ayar.quic_portu = 7070;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--ip") ayar.ip = argv[i + 1];
    else if (a == "--port") ayar.quic_portu = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else if (a == "--udp") ayar.udp_portu = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else {
      std::fprintf(stderr, "kullanım: sinyal_sunucusu [--ip IP] [--port N] [--udp N]\n");
      return 2;
    }
  }
  return kestrova::test::sinyale_dek_calistir([&]() -> std::shared_ptr<void> {
    auto sunucu = std::make_shared<kestrova::test::SinyalSunucusu>(ayar);
    std::printf("sinyal sunucusu: %s, buluşma UDP %u\n", sunucu->adres().c_str(), sunucu->udp_portu());
    return sunucu;
  });
}

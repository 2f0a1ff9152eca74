// Hizmet yöneticisinin sınamaları için küçük bir hizmet: yöneticiye kaydolur, çalıştığını bildirir
// ve ilk sözcüğüne göre davranır. Her başlayışında SAHTE_HIZMET_IZ dosyasına süreç numarasını ekler.
//   sahte_hizmet olagan       DURDUR/KAPAT gelince "durdu" bildirir ve 0 ile biter
//   sahte_hizmet coker <ms>   kaydolup çalıştığını bildirir, ms sonra durum bildirmeden biter
//   sahte_hizmet kayitsiz     kaydolmadan biter
//   sahte_hizmet yanlis-ad    başka bir adla kaydolmaya çalışır, hatasını standart hataya yazar
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "kestrova/hizmet/hizmet_yoneticisi.hpp"

using namespace kestrova;

int main(int argc, char** argv) {
  const std::string kip = argc > 1 ? argv[1] : "olagan";
  if (const char* iz = std::getenv("SAHTE_HIZMET_IZ")) std::ofstream(iz, std::ios::app) << ::getpid() << "\n";
  if (kip == "kayitsiz") return 0;
  auto kanal = HizmetKanali::ac();
  if (!kanal) {
    std::fprintf(stderr, "%s\n", kanal.hata().mesaj.c_str());
    return 1;
  }
  const char* ad = std::getenv("SAHTE_HIZMET_AD");
  std::atomic<bool> dur{false};
  auto r = (*kanal)->isleyici_kaydet(kip == "yanlis-ad" ? "baska" : (ad ? ad : "Sahte"), [&](std::uint32_t d) -> std::uint32_t {
    if (d == DENETIM_DURDUR || d == DENETIM_KAPAT) {
      dur = true;
      return 0;
    }
    return d == DENETIM_SORGULA ? 0 : HATA_GERCEKLENMEDI;
  });
  if (!r) {
    if (const char* iz = std::getenv("SAHTE_HIZMET_IZ")) std::ofstream(iz, std::ios::app) << "hata: " << r.hata().mesaj << "\n";
    return 1;
  }
  (*kanal)->durum_bildir(HizmetDurumu{HizmetHali::Calisiyor, KABUL_DURDUR | KABUL_KAPAT, 0, 10000, std::nullopt});
  if (kip == "coker") {
    std::this_thread::sleep_for(std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 0));
    ::_exit(3);
  }
  while (!dur) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  (*kanal)->durum_bildir(HizmetDurumu{HizmetHali::Durdu, 0, 0, 10000, std::nullopt});
  return 0;
}

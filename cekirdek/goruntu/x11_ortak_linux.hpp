// X11 modüllerinin ortak yardımcıları (yalnız Linux kaynaklarında kullanılır).
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace kestrova::x11 {

// Xlib'in öntanımlı hata işleyicisi süreci bitirir; bunun yerine hatalar, etkin bir tuzak varsa
// ona yazılır, yoksa yok sayılır. İlk X bağlantısından önce bir kez kurulur.
void hata_isleyicisini_kur();

// Bir istek dizisinin X hatalarını yakalar: kurulurken ve `bitir`de, işlendiği henüz bilinmeyen
// istek varsa XSync yapar (yanıtlı bir istekle biten dizi, görüntü alma gibi, gidiş dönüşsüz biter).
class HataTuzagi {
 public:
  explicit HataTuzagi(Display* d);
  ~HataTuzagi();
  HataTuzagi(const HataTuzagi&) = delete;
  HataTuzagi& operator=(const HataTuzagi&) = delete;
  // Bekleyen istekleri bitirir; ilk hatanın kodunu (yoksa 0) döndürür.
  int bitir();

 private:
  Display* d_;
  int kod_ = 0;
  int* onceki_;
  bool bitti_ = false;
};

struct EkranKapatici {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using EkranBaglantisi = std::unique_ptr<Display, EkranKapatici>;

// DISPLAY'deki X sunucusuna bağlanır (hata işleyicisini de kurar); olmazsa boş.
EkranBaglantisi baglan();

}  // namespace kestrova::x11

#include "cekirdek/goruntu/x11_ortak_linux.hpp"

#include <mutex>

namespace kestrova::x11 {

namespace {
thread_local int* etkin_tuzak = nullptr;

int isleyici(Display*, XErrorEvent* e) {
  if (etkin_tuzak && *etkin_tuzak == 0) *etkin_tuzak = e->error_code;
  return 0;
}
// Gönderilen her isteğin işlendiği biliniyor mu: son isteğin yanıtı (ya da hatası) alınmışsa önceki
// isteklerin hataları da alınmıştır (sunucu istekleri sırayla işler, hatayı yanıttan önce yollar);
// o zaman XSync'in gidiş dönüşü bir şey yakalamaz.
bool hepsi_islendi(Display* d) { return NextRequest(d) - 1 == LastKnownRequestProcessed(d); }
}  // namespace

void hata_isleyicisini_kur() {
  static std::once_flag bir_kez;
  std::call_once(bir_kez, [] {
    XInitThreads();
    XSetErrorHandler(isleyici);
  });
}

HataTuzagi::HataTuzagi(Display* d) : d_(d), onceki_(etkin_tuzak) {
  if (!hepsi_islendi(d_)) XSync(d_, False);
  etkin_tuzak = &kod_;
}

HataTuzagi::~HataTuzagi() {
  if (!bitti_) bitir();
}

int HataTuzagi::bitir() {
  if (!bitti_) {
    if (!hepsi_islendi(d_)) XSync(d_, False);
    etkin_tuzak = onceki_;
    bitti_ = true;
  }
  return kod_;
}

EkranBaglantisi baglan() {
  hata_isleyicisini_kur();
  return EkranBaglantisi(XOpenDisplay(nullptr));
}

}  // namespace kestrova::x11

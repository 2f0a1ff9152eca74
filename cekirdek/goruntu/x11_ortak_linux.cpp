/*
 * Routes X errors to per-thread traps and builds images in memory shared with the X server. The
 * handler stores the first error code in the current thread's active trap; traps nest, since each
 * one remembers its predecessor and puts it back when finished. ShmResmi::kur uses a trap to learn
 * whether the server accepted the segment, and birak releases whatever has been acquired so far.
 */
#include "cekirdek/goruntu/x11_ortak_linux.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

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
  // Errors of earlier requests must arrive before the switch, or this trap would take them instead
  // of the outer one.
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

bool ShmResmi::kur(Display* d, Visual* gorsel, int derinlik, unsigned w, unsigned h, bool salt_okunur, EkBoyu ek) {
  birak();
  d_ = d;
  resim_ = XShmCreateImage(d, gorsel, static_cast<unsigned>(derinlik), ZPixmap, nullptr, &bilgi_, w, h);
  if (!resim_) return false;
  const std::size_t toplam = boy() + (ek ? ek(*resim_) : 0);
  bilgi_.shmid = shmget(IPC_PRIVATE, toplam, IPC_CREAT | 0600);
  if (bilgi_.shmid < 0) {
    birak();
    return false;
  }
  bilgi_.shmaddr = resim_->data = static_cast<char*>(shmat(bilgi_.shmid, nullptr, 0));
  if (bilgi_.shmaddr == reinterpret_cast<char*>(-1)) {
    // shmat reports failure as -1, not null; without this reset birak would try to detach that
    // address.
    bilgi_.shmaddr = resim_->data = nullptr;
    birak();
    return false;
  }
  bilgi_.readOnly = salt_okunur ? True : False;
  HataTuzagi tuzak(d);
  const Status durum = XShmAttach(d, &bilgi_);
  bagli_ = tuzak.bitir() == 0 && durum;
  // Bölüt iki taraf da ayrılınca kendiliğinden silinsin.
  shmctl(bilgi_.shmid, IPC_RMID, nullptr);
  // The segment is already marked for removal, so birak must not remove it by id again.
  bilgi_.shmid = -1;
  if (!bagli_) {
    birak();
    return false;
  }
  return true;
}

void ShmResmi::birak() {
  if (bagli_) {
    XShmDetach(d_, &bilgi_);
    // Waits until the server has handled the detach before the memory below goes away.
    XSync(d_, False);
    bagli_ = false;
  }
  if (bilgi_.shmaddr) {
    shmdt(bilgi_.shmaddr);
    bilgi_.shmaddr = nullptr;
  }
  if (bilgi_.shmid >= 0) {
    shmctl(bilgi_.shmid, IPC_RMID, nullptr);
    bilgi_.shmid = -1;
  }
  if (resim_) {
    resim_->data = nullptr;  // paylaşılan bellek XDestroyImage'e ait değil
    XDestroyImage(resim_);
    resim_ = nullptr;
  }
}

}  // namespace kestrova::x11

#include "kestrova/arayuz/pencere_yerlesimi_linux.hpp"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace kestrova {

namespace {

// Pencerenin 32 bitlik bir özelliği (Xlib öğeleri long olarak verir); yoksa boş.
std::vector<long> uzun_ozellik(Display* d, ::Window w, Atom ad) {
  Atom tur = None;
  int bicim = 0;
  unsigned long n = 0, kalan = 0;
  unsigned char* veri = nullptr;
  std::vector<long> v;
  if (XGetWindowProperty(d, w, ad, 0, 1024, False, AnyPropertyType, &tur, &bicim, &n, &kalan, &veri) == Success &&
      veri && bicim == 32)
    v.assign(reinterpret_cast<const long*>(veri), reinterpret_cast<const long*>(veri) + n);
  if (veri) XFree(veri);
  return v;
}

std::optional<CerceveKenarlari> net_cerceve_kenarlari(Display* d, ::Window pencere) {
  const std::vector<long> v = uzun_ozellik(d, pencere, XInternAtom(d, "_NET_FRAME_EXTENTS", False));
  if (v.size() < 4) return std::nullopt;
  return CerceveKenarlari{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                          static_cast<float>(v[3])};
}

// Eşlenmemiş pencere için pencere yöneticisinden çerçevenin kenarlarını ister
// (_NET_REQUEST_FRAME_EXTENTS) ve yanıtı en çok 300 ms bekler. Yönetici yoksa, isteği
// desteklemiyorsa ya da yanıtı gecikirse boş (kenarlar pencere eşlenince ölçülür).
std::optional<CerceveKenarlari> cerceve_kenarlarini_iste(Display* d, ::Window pencere) {
  const ::Window kok = DefaultRootWindow(d);
  const Atom istek = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  if (uzun_ozellik(d, kok, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False)).empty()) return std::nullopt;
  const std::vector<long> desteklenen = uzun_ozellik(d, kok, XInternAtom(d, "_NET_SUPPORTED", False));
  if (std::find(desteklenen.begin(), desteklenen.end(), static_cast<long>(istek)) == desteklenen.end())
    return std::nullopt;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = pencere;
  e.xclient.message_type = istek;
  e.xclient.format = 32;
  XSendEvent(d, kok, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  do {
    if (auto k = net_cerceve_kenarlari(d, pencere)) return k;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < son);
  return std::nullopt;
}

int tamsayi(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::optional<XDisDikdortgen> x_dis_dikdortgen(Display* d, ::Window pencere) {
  const ::Window kok = DefaultRootWindow(d);
  XWindowAttributes oz{};
  ::Window cocuk = 0;
  int cx = 0, cy = 0;
  if (!XGetWindowAttributes(d, pencere, &oz) || !XTranslateCoordinates(d, pencere, kok, 0, 0, &cx, &cy, &cocuk))
    return std::nullopt;
  CerceveKenarlari k;
  if (auto n = net_cerceve_kenarlari(d, pencere)) {
    k = *n;
  } else {
    ::Window w = pencere, ata = pencere;
    for (;;) {
      ::Window r = 0, ust = 0, *cocuklar = nullptr;
      unsigned sayi = 0;
      if (!XQueryTree(d, w, &r, &ust, &cocuklar, &sayi)) break;
      if (cocuklar) XFree(cocuklar);
      ata = w;
      if (ust == r || ust == 0) break;
      w = ust;
    }
    XWindowAttributes a{};
    if (ata != pencere && XGetWindowAttributes(d, ata, &a)) {
      const int aw = a.width + 2 * a.border_width, ah = a.height + 2 * a.border_width;
      k = CerceveKenarlari{static_cast<float>(cx - a.x), static_cast<float>(a.x + aw - cx - oz.width),
                           static_cast<float>(cy - a.y), static_cast<float>(a.y + ah - cy - oz.height)};
    }
  }
  const PencereBoyutu ic{static_cast<float>(oz.width), static_cast<float>(oz.height)};
  return XDisDikdortgen{PencereDikdortgeni{cx - k.sol, cy - k.ust, ic.w + k.sol + k.sag, ic.h + k.ust + k.alt}, k, ic};
}

std::optional<CalismaAlani> ekranin_calisma_alani(SDL_Window* w) {
  int ekran = SDL_GetWindowDisplayIndex(w);
  if (ekran < 0) ekran = 0;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(ekran, &r) != 0 || r.w <= 0 || r.h <= 0) return std::nullopt;
  return CalismaAlani{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
                      static_cast<float>(r.y + r.h)};
}

XAcilisYerlesimi::XAcilisYerlesimi(SDL_Window* w, Display* d, ::Window pencere, const PencereSecenekleri& s)
    : w_(w),
      d_(d),
      pencere_(pencere),
      ic_(s.ic_boyut),
      en_kucuk_(s.yeniden_boyutlanir ? s.en_kucuk_boyut : std::optional<PencereBoyutu>(s.ic_boyut)),
      boyutlanir_(s.yeniden_boyutlanir) {}

PencereYerlesimi XAcilisYerlesimi::yerlesim(CerceveKenarlari k, CalismaAlani alan) const {
  return calisma_alanina_yerlestir(ic_, en_kucuk_, k, alan);
}

// Pencere yöneticisi yeri pencerenin yerçekimiyle (SDL'in pencerelerinde öntanımlı kuzeybatı)
// okur: istenen nokta dış çerçevenin sol üst köşesidir. Eşlenmemiş pencerenin boyu SDL'le verilir
// (SDL boyu hemen bilsin; ilk kare onunla dizilir).
void XAcilisYerlesimi::gosterilmeden() {
  const auto alan = ekranin_calisma_alani(w_);
  if (!alan) return;
  const CerceveKenarlari k = cerceve_kenarlarini_iste(d_, pencere_).value_or(CerceveKenarlari{});
  const PencereYerlesimi y = yerlesim(k, *alan);
  int gen = 0, yuk = 0;
  SDL_GetWindowSize(w_, &gen, &yuk);
  if (tamsayi(y.ic.w) != gen || tamsayi(y.ic.h) != yuk) SDL_SetWindowSize(w_, tamsayi(y.ic.w), tamsayi(y.ic.h));
  son_istek_ = {tamsayi(y.dis_x), tamsayi(y.dis_y)};
  XMoveWindow(d_, pencere_, son_istek_->first, son_istek_->second);
  XFlush(d_);
}

void XAcilisYerlesimi::gosterildi() {
  denetim_.baslat();
  eslendiyse_bak();
}

// Pencere ancak pencere yöneticisinin çerçevesi de eşlenince görünür (yönetici çerçeveyi iç
// pencereden sonra eşleyebilir; SDL'in beklediği, iç pencerenin eşlenmesidir): yer ondan sonra
// ölçülür. Görünür olunca gelen olay (açığa çıkma, yöneticinin bildirimi) yeniden baktırır.
void XAcilisYerlesimi::eslendiyse_bak() {
  if (!denetim_.eslenme_bekliyor()) return;
  XWindowAttributes oz{};
  if (XGetWindowAttributes(d_, pencere_, &oz) && oz.map_state == IsViewable && denetim_.eslendi()) bak();
}

void XAcilisYerlesimi::x_olayi(const XEvent& e) {
  // (Olayın bildirildiği pencere; yapılandırma bildirimi bir alt pencereninki de olabilir.)
  if (!denetim_.acik() || e.xany.window != pencere_) return;
  switch (e.type) {
    case MapNotify:
    case Expose:
    case VisibilityNotify:
      eslendiyse_bak();
      break;
    case ConfigureNotify:
      if (e.xconfigure.window != pencere_) break;
      eslendiyse_bak();
      if (denetim_.bildirim(e.xconfigure.serial)) bak();
      break;
    default:
      break;
  }
}

// Dış çerçeve çalışma alanının dışına taşıyorsa (çerçevenin kenarları önceden bilinmiyordu ya da
// pencere yöneticisi yeri kendi seçti) gerçek kenarlarla yeniden yerleştirilir.
void XAcilisYerlesimi::bak() {
  const auto d = x_dis_dikdortgen(d_, pencere_);
  const auto alan = ekranin_calisma_alani(w_);
  if (!d || !alan) {
    denetim_.bitir();
    return;
  }
  const PencereYerlesimi y = yerlesim(d->kenar, *alan);
  if (!denetim_.bakildi(alanin_icinde(d->dis, *alan) || yerlesime_uyuyor(d->dis, y, d->kenar))) return;
  // Önceki istekte iç pencere istenen yere kondu (dış çerçeve değil): yönetici isteği iç
  // pencerenin yeri sayıyor.
  if (son_istek_ && tamsayi(d->dis.x + d->kenar.sol) == son_istek_->first &&
      tamsayi(d->dis.y + d->kenar.ust) == son_istek_->second && (d->kenar.sol != 0 || d->kenar.ust != 0))
    istemci_konumu_ = true;
  son_istek_ = {tamsayi(y.dis_x + (istemci_konumu_ ? d->kenar.sol : 0)),
                tamsayi(y.dis_y + (istemci_konumu_ ? d->kenar.ust : 0))};
  XWindowChanges c{};
  c.x = son_istek_->first;
  c.y = son_istek_->second;
  c.width = tamsayi(y.ic.w);
  c.height = tamsayi(y.ic.h);
  unsigned maske = CWX | CWY;
  if (boyutlanir_ && (c.width != tamsayi(d->ic.w) || c.height != tamsayi(d->ic.h))) maske |= CWWidth | CWHeight;
  const unsigned long sira = NextRequest(d_);
  XConfigureWindow(d_, pencere_, maske, &c);
  XFlush(d_);
  denetim_.istek_gonderildi(sira);
}

}  // namespace kestrova

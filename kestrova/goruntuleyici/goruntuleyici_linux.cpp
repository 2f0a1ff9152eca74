// Linux: görüntüleyici penceresi SDL2 ile (X11), GPU'suz yazılım yüzeyiyle.
//
// - Pencerenin yüzeyi SDL'in pencere çerçeve tamponudur; biçimi 0x00RRGGBB ise doğrudan onun
//   içine boyanır, değilse ara tampondan dönüştürülür.
// - Başka iş parçacıklarından gelen olaylar OlayKuyrugu'nda bekler; kuyruk döngüyü bir eventfd ile
//   uyandırır. Döngü X bağlantısını ve eventfd'yi kendisi bekler (poll): SDL yalnız X'ten okunacak
//   bir şey varken pompalanır. SDL'in kendi beklemesi her turda X bağlantısını boşuna yoklar, başka
//   iş parçacığından uyandırılması da X sunucusu üzerinden bir iletiyle olur; X11 dışındaki bir
//   sürücüde (SDL_VIDEODRIVER) o bekleme ve kayıtlı bir SDL kullanıcı olayı kullanılır.
// - SDL tuş basışını ve ürettiği metni ayrı olaylar olarak verir; hemen ardından gelen metin olayı
//   basışa iliştirilir, böylece yazılabilir bir tuş metin kipinde yalnız karakterini gönderir. Metinsiz
//   basılan bir yazı tuşu (ölü tuş) bileşim diye işaretlenir; AltGr'si olan düzende sağ Alt, Alt
//   sayılmaz. Klavye düzeni ve grubu XKB'den izlenir (SDL grup değişimini bildirmez).
// - Ölçek: kullanıcının X kaynaklarındaki Xft.dpi ayarı ÷ 96 (masaüstlerinin ölçek ayarı budur);
//   ayar yoksa 1. Ekranın fiziksel ölçüsünden hesaplanan DPI kullanıcının seçtiği ölçek değildir.
// - Dosya seçme penceresi zenity ile ayrı bir iş parçacığında açılır; sonucu döngüye döner.
// - X hataları süreci bitirmez (ortak hata işleyicisi SDL'den önce kurulur): pencere ortadan
//   kalksa da (SDL'in geç kalan uyandırması, dışarıdan kapatılan pencere) döngü sürer ve düzgün biter.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <algorithm>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include "cekirdek/goruntu/girdi_xkb_linux.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"
#include "cekirdek/tel/isciler.hpp"
#include "cekirdek/tel/olcum_izi.hpp"
#include "kestrova/goruntuleyici/baglan_platform.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "kestrova/goruntuleyici/x_basligi_linux.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

extern char** environ;

namespace kestrova {

namespace {

namespace po = pencere_olayi;
namespace go = goruntuleyici_olayi;

std::optional<FizikselTus> sdl_tusu(SDL_Scancode k) {
  using T = FizikselTus;
  if (k >= SDL_SCANCODE_A && k <= SDL_SCANCODE_Z) {
    static constexpr T harfler[] = {T::HarfA, T::HarfB, T::HarfC, T::HarfD, T::HarfE, T::HarfF, T::HarfG,
                                    T::HarfH, T::HarfI, T::HarfJ, T::HarfK, T::HarfL, T::HarfM, T::HarfN,
                                    T::HarfO, T::HarfP, T::HarfQ, T::HarfR, T::HarfS, T::HarfT, T::HarfU,
                                    T::HarfV, T::HarfW, T::HarfX, T::HarfY, T::HarfZ};
    return harfler[k - SDL_SCANCODE_A];
  }
  if (k >= SDL_SCANCODE_1 && k <= SDL_SCANCODE_9)
    return static_cast<T>(static_cast<uint16_t>(T::Rakam1) + (k - SDL_SCANCODE_1));
  if (k >= SDL_SCANCODE_F1 && k <= SDL_SCANCODE_F10)
    return static_cast<T>(static_cast<uint16_t>(T::F1) + (k - SDL_SCANCODE_F1));
  if (k >= SDL_SCANCODE_F13 && k <= SDL_SCANCODE_F24)
    return static_cast<T>(static_cast<uint16_t>(T::F13) + (k - SDL_SCANCODE_F13));
  switch (k) {
    case SDL_SCANCODE_0: return T::Rakam0;
    case SDL_SCANCODE_RETURN: return T::Giris;
    case SDL_SCANCODE_ESCAPE: return T::Esc;
    case SDL_SCANCODE_BACKSPACE: return T::GeriSil;
    case SDL_SCANCODE_TAB: return T::Sekme;
    case SDL_SCANCODE_SPACE: return T::Bosluk;
    case SDL_SCANCODE_MINUS: return T::Eksi;
    case SDL_SCANCODE_EQUALS: return T::Esittir;
    case SDL_SCANCODE_LEFTBRACKET: return T::KoseliAc;
    case SDL_SCANCODE_RIGHTBRACKET: return T::KoseliKapa;
    case SDL_SCANCODE_BACKSLASH: return T::TersBolu;
    case SDL_SCANCODE_NONUSHASH: return T::TersBolu;  // ISO klavyede aynı konum
    case SDL_SCANCODE_SEMICOLON: return T::NoktaliVirgul;
    case SDL_SCANCODE_APOSTROPHE: return T::Tirnak;
    case SDL_SCANCODE_GRAVE: return T::TersTirnak;
    case SDL_SCANCODE_COMMA: return T::Virgul;
    case SDL_SCANCODE_PERIOD: return T::Nokta;
    case SDL_SCANCODE_SLASH: return T::Bolu;
    case SDL_SCANCODE_CAPSLOCK: return T::BuyukHarfKilidi;
    case SDL_SCANCODE_F11: return T::F11;
    case SDL_SCANCODE_F12: return T::F12;
    case SDL_SCANCODE_PRINTSCREEN: return T::EkranYazdir;
    case SDL_SCANCODE_SCROLLLOCK: return T::KaydirmaKilidi;
    case SDL_SCANCODE_PAUSE: return T::Duraklat;
    case SDL_SCANCODE_INSERT: return T::Ekle;
    case SDL_SCANCODE_HOME: return T::Baslangic;
    case SDL_SCANCODE_PAGEUP: return T::SayfaYukari;
    case SDL_SCANCODE_DELETE: return T::Sil;
    case SDL_SCANCODE_END: return T::Son;
    case SDL_SCANCODE_PAGEDOWN: return T::SayfaAsagi;
    case SDL_SCANCODE_RIGHT: return T::SagOk;
    case SDL_SCANCODE_LEFT: return T::SolOk;
    case SDL_SCANCODE_DOWN: return T::AsagiOk;
    case SDL_SCANCODE_UP: return T::YukariOk;
    case SDL_SCANCODE_NUMLOCKCLEAR: return T::SayiKilidi;
    case SDL_SCANCODE_KP_DIVIDE: return T::SayiBolu;
    case SDL_SCANCODE_KP_MULTIPLY: return T::SayiCarpi;
    case SDL_SCANCODE_KP_MINUS: return T::SayiEksi;
    case SDL_SCANCODE_KP_PLUS: return T::SayiArti;
    case SDL_SCANCODE_KP_ENTER: return T::SayiGiris;
    case SDL_SCANCODE_KP_1: return T::Sayi1;
    case SDL_SCANCODE_KP_2: return T::Sayi2;
    case SDL_SCANCODE_KP_3: return T::Sayi3;
    case SDL_SCANCODE_KP_4: return T::Sayi4;
    case SDL_SCANCODE_KP_5: return T::Sayi5;
    case SDL_SCANCODE_KP_6: return T::Sayi6;
    case SDL_SCANCODE_KP_7: return T::Sayi7;
    case SDL_SCANCODE_KP_8: return T::Sayi8;
    case SDL_SCANCODE_KP_9: return T::Sayi9;
    case SDL_SCANCODE_KP_0: return T::Sayi0;
    case SDL_SCANCODE_KP_PERIOD: return T::SayiNokta;
    case SDL_SCANCODE_NONUSBACKSLASH: return T::UluslararasiTersBolu;
    case SDL_SCANCODE_APPLICATION: return T::BaglamMenusu;
    case SDL_SCANCODE_MENU: return T::BaglamMenusu;
    case SDL_SCANCODE_KP_EQUALS: return T::SayiEsittir;
    case SDL_SCANCODE_KP_COMMA: return T::SayiVirgul;
    case SDL_SCANCODE_HELP: return T::Yardim;
    case SDL_SCANCODE_INTERNATIONAL1: return T::UluslararasiRo;
    case SDL_SCANCODE_INTERNATIONAL3: return T::UluslararasiYen;
    case SDL_SCANCODE_INTERNATIONAL4: return T::Cevir;
    case SDL_SCANCODE_INTERNATIONAL5: return T::Cevirme;
    case SDL_SCANCODE_INTERNATIONAL2: return T::KanaKipi;
    case SDL_SCANCODE_LANG1: return T::Dil1;
    case SDL_SCANCODE_LANG2: return T::Dil2;
    case SDL_SCANCODE_LCTRL: return T::CtrlSol;
    case SDL_SCANCODE_LSHIFT: return T::ShiftSol;
    case SDL_SCANCODE_LALT: return T::AltSol;
    case SDL_SCANCODE_LGUI: return T::MetaSol;
    case SDL_SCANCODE_RCTRL: return T::CtrlSag;
    case SDL_SCANCODE_RSHIFT: return T::ShiftSag;
    case SDL_SCANCODE_RALT: return T::AltSag;
    case SDL_SCANCODE_RGUI: return T::MetaSag;
    default: return std::nullopt;
  }
}

// X kaynak metninden "Xft.dpi: N" değeri; yoksa 0.
double xft_dpi(const char* kaynaklar) {
  const std::string m(kaynaklar);
  std::size_t bas = 0;
  while (bas < m.size()) {
    std::size_t son = m.find('\n', bas);
    if (son == std::string::npos) son = m.size();
    const std::string satir = m.substr(bas, son - bas);
    bas = son + 1;
    if (satir.rfind("Xft.dpi:", 0) != 0) continue;
    const char* d = satir.c_str() + 8;
    char* bitis = nullptr;
    const double v = std::strtod(d, &bitis);
    if (bitis != d && std::isfinite(v) && v > 0 && v < 10000) return v;
  }
  return 0;
}

// Pencerenin ölçeği: X kaynaklarındaki Xft.dpi ÷ 96, 1 ile 4 arasında; ayar yoksa 1.
double x_olcegi(Display* d) {
  const char* kaynaklar = XResourceManagerString(d);
  const double dpi = kaynaklar ? xft_dpi(kaynaklar) : 0;
  if (!(dpi > 0)) return 1.0;
  return std::clamp(dpi / 96.0, 1.0, 4.0);
}

// Pencere açılmadan önce, açılacağı monitör: SDL'in ilk ekranı, yani birincil çıkış (birincil yoksa
// CRTC'si olan ilk bağlı çıkış; RandR yoksa bütün ekran). Yeri belirsiz pencere ilk ekranda açılır.
MonitorBilgisi ilk_monitor(Display* d) {
  const int ekran = DefaultScreen(d);
  const Window kok = RootWindow(d, ekran);
  MonitorBilgisi m{static_cast<uint32_t>(DisplayWidth(d, ekran)), static_cast<uint32_t>(DisplayHeight(d, ekran)),
                   x_olcegi(d)};
  int olay = 0, hata = 0, ana = 0, alt = 0;
  if (!XRRQueryExtension(d, &olay, &hata) || !XRRQueryVersion(d, &ana, &alt) || ana < 1 || (ana == 1 && alt < 3))
    return m;
  x11::HataTuzagi tuzak(d);
  XRRScreenResources* k = XRRGetScreenResourcesCurrent(d, kok);
  if (!k) return m;
  const RROutput birincil = XRRGetOutputPrimary(d, kok);
  bool bulundu = false;
  for (int tur = 0; tur < 2 && !bulundu; ++tur) {
    for (int i = 0; i < k->noutput && !bulundu; ++i) {
      if (tur == 0 && k->outputs[i] != birincil) continue;
      XRROutputInfo* o = XRRGetOutputInfo(d, k, k->outputs[i]);
      if (!o) continue;
      if (o->connection == RR_Connected && o->crtc != None) {
        if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, k, o->crtc)) {
          if (c->width > 0 && c->height > 0) {
            m.genislik = c->width;
            m.yukseklik = c->height;
            bulundu = true;
          }
          XRRFreeCrtcInfo(c);
        }
      }
      XRRFreeOutputInfo(o);
    }
  }
  XRRFreeScreenResources(k);
  return m;
}

bool x11_surucusu_mu() {
  const char* surucu = std::getenv("SDL_VIDEODRIVER");
  return !surucu || !*surucu || std::strcmp(surucu, "x11") == 0;
}

bool ekran_adi_var_mi() {
  const char* ekran = std::getenv("DISPLAY");
  return ekran && *ekran;
}

Hata ekran_yok_hatasi() { return Hata("Pencere sistemi açılamadı", "X ekranı yok (DISPLAY ayarlı mı?)"); }

// SDL'in değiştiricileri pencerenin tuş durumuna. Sağ Alt, düzende AltGr (üçüncü düzey) ise Alt
// sayılmaz: AltGr ile yazılan karakter bir kısayol değil, metindir.
uint32_t sdl_degistiricileri(uint16_t mod, bool sag_alt_altgr) {
  uint32_t t = 0;
  if (mod & KMOD_SHIFT) t |= tus_maskesi::shift;
  if (mod & KMOD_CTRL) t |= tus_maskesi::ctrl;
  if ((mod & KMOD_LALT) || ((mod & KMOD_RALT) && !sag_alt_altgr)) t |= tus_maskesi::alt;
  if (mod & KMOD_GUI) t |= tus_maskesi::windows;
  return t;
}

// Metin yazan bir tuş mu: taban düzeyi bir karakter olan tuşlar ve SDL'in karakterini bilmediği
// tuşlar (taban düzeyi ölü tuş olanlar); denetim, işlev, tuş takımı ve değiştirici tuşlar değil.
// Böyle bir tuşun metinsiz basışı yerelde süren bir bileşimdir.
bool yazi_tusu_mu(SDL_Keycode k) {
  if (k & SDLK_SCANCODE_MASK) return k == SDLK_SCANCODE_MASK;
  return k >= 0x20 && k != SDLK_DELETE;
}

Hata sdl_hatasi(const char* ne) { return Hata(fmt::format("{}: {}", ne, SDL_GetError())); }

class SdlDongu;

// Yeni bir pencere yüzeyinin (X'le paylaşılan bellek) sayfaları önceden yazılabilir eşlenir: ilk
// çizim 1280 × 760'lık yüzeyde bine yakın sayfa hatasıyla yavaşlamaz (parça başına tek çağrı,
// hatalardan yaklaşık dörtte bir daha ucuz). Çekirdek desteklemiyorsa sayfalar yine ilk yazışta eşlenir.
void sayfalari_hazirla(void* pikseller, std::size_t bayt) {
  if (!pikseller || bayt == 0) return;
  const auto sayfa = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto bas = reinterpret_cast<std::uintptr_t>(pikseller) & ~(sayfa - 1);
  const std::uintptr_t son = reinterpret_cast<std::uintptr_t>(pikseller) + bayt;
  // Sayfaların kurulması (paylaşılan bellek: ayırma ve sıfırlama) çekirdekte işlemci işidir:
  // 1280 × 760'lık yüzeyde bir çekirdekte ~1,5 ms, dört parçada ~0,9 ms. Parçaları ölçekleme
  // işçileri de kurar (yüzey kurulurken boştadırlar).
  constexpr std::uintptr_t EN_AZ_PARCA = std::uintptr_t{1} << 20;
  const std::uintptr_t boy = son - bas;
  const std::size_t parca = std::clamp<std::size_t>(boy / EN_AZ_PARCA, 1, std::min(4u, mantiksal_islemci_sayisi()));
  const std::uintptr_t adim = (boy / parca + sayfa - 1) & ~(sayfa - 1);
  paralel_calistir(static_cast<unsigned>(parca), parca, [&](std::size_t i) {
    const std::uintptr_t a = bas + i * adim;
    const std::uintptr_t b = std::min(son, a + adim);
    if (a < b) (void)::madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
  });
}

void sayfalari_hazirla(const SDL_Surface& s) {
  if (s.pitch <= 0 || s.h <= 0) return;
  sayfalari_hazirla(s.pixels, static_cast<std::size_t>(s.pitch) * static_cast<std::size_t>(s.h));
}

// X11'de pencerenin resmi kendi paylaşılan bellek bölütümüzdedir (MIT-SHM): dikdörtgenler
// XShmPutImage ile konur, istekler Xlib'in tamponunda kalır: döngü uyumadan önce tamponu gönderir
// (`x_bekle`, SDL'in kendi beklemesi ve pompalaması da öyle). Her sunumda ayrıca göndermek
// (XFlush) bir de X bağlantısını iki kez boşuna okurdu. SDL'in pencere yüzeyi her sunumda X sunucusunu
// bekler (XSync: bir gidiş dönüş, döngünün bir uyuyup uyanışı); yazı yazılırken her güncellemede bir
// kez. Bekleme olmadan da sonuç aynıdır: bir dikdörtgenin her yeni hâli kendi isteğiyle gider, X
// sunucusu önceki isteği işlerken bölüte yazılan daha yeni pikseller yalnız erken görünür. X sunucusu
// geride kalırsa istekler birikmesin diye en çok EN_COK_GERIDE sunum onaysız kalır: sunucudan gelen
// her olay ya da yanıt önceki istekleri onaylar; onaysız sunumlar sınıra varınca bir kez beklenir.
// Paylaşılan bellek yoksa (uzak X sunucusu, uzantı yok) ya da görsel 0x00RRGGBB değilse SDL'in yüzeyi.
// SDL pencereyi DirectColor bir görselle de açabilir: renk tablosunu kendisi birebir kurar, pikseller
// kendi yüzeyindeki gibi yazılır.
class XShmResmi {
 public:
  static std::unique_ptr<XShmResmi> kur(SDL_Window* p) {
    SDL_SysWMinfo bilgi;
    SDL_VERSION(&bilgi.version);
    if (!SDL_GetWindowWMInfo(p, &bilgi) || bilgi.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* d = bilgi.info.x11.display;
    const Window w = bilgi.info.x11.window;
    if (!XShmQueryExtension(d)) return nullptr;
    XWindowAttributes a;
    {
      x11::HataTuzagi tuzak(d);
      const Status durum = XGetWindowAttributes(d, w, &a);
      if (tuzak.bitir() != 0 || durum == 0) return nullptr;
    }
    const Visual* v = a.visual;
    if (!v || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF || (a.depth != 24 && a.depth != 32))
      return nullptr;
    GC gc = XCreateGC(d, w, 0, nullptr);
    if (!gc) return nullptr;
    return std::unique_ptr<XShmResmi>(new XShmResmi(d, w, a.visual, a.depth, gc));
  }

  ~XShmResmi() {
    birak();
    XFreeGC(d_, gc_);
  }
  XShmResmi(const XShmResmi&) = delete;
  XShmResmi& operator=(const XShmResmi&) = delete;

  // Resmi w × h yapar (boy değişmediyse aynı bölüt, pikselleriyle); kurulamazsa boş.
  uint32_t* boyutla(uint32_t w, uint32_t h) {
    if (bolut_.resim() && genislik_ == w && yukseklik_ == h) return reinterpret_cast<uint32_t*>(bolut_.resim()->data);
    birak();
    if (w == 0 || h == 0 || !kur_(w, h)) {
      birak();
      return nullptr;
    }
    return reinterpret_cast<uint32_t*>(bolut_.resim()->data);
  }

  // Alanlar boşsa bütün resim.
  bool sun(std::span<const YuzeyAlani> alanlar) {
    XImage* resim = bolut_.resim();
    if (!resim) return false;
    // Sunucunun bu bağlantıdan okuduğu son istek, son sunumun isteğinden sonraysa hepsi işlenmiştir.
    if (LastKnownRequestProcessed(d_) >= son_sira_) geride_ = 0;
    const auto koy = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
      if (x >= genislik_ || y >= yukseklik_) return;
      w = std::min(w, genislik_ - x);
      h = std::min(h, yukseklik_ - y);
      if (w == 0 || h == 0) return;
      XShmPutImage(d_, pencere_, gc_, resim, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x),
                   static_cast<int>(y), w, h, False);
    };
    if (alanlar.empty()) koy(0, 0, genislik_, yukseklik_);
    for (const YuzeyAlani& a : alanlar) koy(a.x, a.y, a.w, a.h);
    son_sira_ = NextRequest(d_) - 1;
    if (++geride_ >= EN_COK_GERIDE) {
      XSync(d_, False);
      geride_ = 0;
    }
    return true;
  }

 private:
  static constexpr unsigned EN_COK_GERIDE = 4;

  XShmResmi(Display* d, Window w, Visual* v, int derinlik, GC gc)
      : d_(d), pencere_(w), gorsel_(v), derinlik_(derinlik), gc_(gc) {}

  bool kur_(uint32_t w, uint32_t h) {
    if (!bolut_.kur(d_, gorsel_, derinlik_, w, h, true)) return false;
    XImage* r = bolut_.resim();
    if (r->bits_per_pixel != 32 || r->byte_order != LSBFirst || r->bytes_per_line != static_cast<int>(w * 4))
      return false;
    genislik_ = w;
    yukseklik_ = h;
    sayfalari_hazirla(r->data, bolut_.boy());
    son_sira_ = 0;
    geride_ = 0;
    return true;
  }

  void birak() {
    bolut_.birak();
    genislik_ = yukseklik_ = 0;
  }

  Display* d_;
  Window pencere_;
  Visual* gorsel_;
  int derinlik_;
  GC gc_;
  x11::ShmResmi bolut_;
  uint32_t genislik_ = 0, yukseklik_ = 0;
  unsigned long son_sira_ = 0;  // son sunumun son isteğinin numarası
  unsigned geride_ = 0;         // sunucunun işlediği bilinmeyen sunumlar
};

class SdlYuzey final : public YuzeyArayuzu {
 public:
  // Yüzey pencere açılırken alınır: sayfaları ilk resim gelmeden hazırlanır.
  explicit SdlYuzey(SDL_Window* p) : pencere_(p), x_(XShmResmi::kur(p)) {
    if (x_) {
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(p, &w, &h);
      if (w > 0 && h > 0 && x_->boyutla(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) return;
      x_.reset();
    }
    if (SDL_Surface* s = SDL_GetWindowSurface(p)) yeni_yuzeyse_hazirla(*s);
  }
  ~SdlYuzey() override { kilidi_birak(); }

  // Çizilecek bir yer var: kendi paylaşılan bellek resmimiz ya da SDL'in yüzeyi.
  bool hazir() const { return x_ || pikseller_; }

  std::optional<Yuzey> boyutla(uint32_t w, uint32_t h) override {
    kilidi_birak();
    if (x_) {
      if (uint32_t* p = x_->boyutla(w, h)) return Yuzey{p, static_cast<std::size_t>(w) * h, w, h};
      // Paylaşılan bellek kurulamadı: bundan sonra SDL'in yüzeyi; ilk çizimi bütündür.
      x_.reset();
      tam_cizim_ = true;
    }
    SDL_Surface* s = SDL_GetWindowSurface(pencere_);
    if (!s || static_cast<uint32_t>(s->w) != w || static_cast<uint32_t>(s->h) != h) return std::nullopt;
    yeni_yuzeyse_hazirla(*s);
    yuzey_ = s;
    const uint32_t bicim = s->format->format;
    dogrudan_ = (bicim == SDL_PIXELFORMAT_RGB888 || bicim == SDL_PIXELFORMAT_ARGB8888) &&
                s->pitch == static_cast<int>(w * 4);
    if (dogrudan_) {
      if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return std::nullopt;
      kilitli_ = SDL_MUSTLOCK(s);
      return Yuzey{static_cast<uint32_t*>(s->pixels), static_cast<std::size_t>(w) * h, w, h};
    }
    // Ara tampon da pikselleri korur: yalnız boy değişince yeniden kurulur.
    if (ara_.size() != static_cast<std::size_t>(w) * h) ara_.assign(static_cast<std::size_t>(w) * h, 0);
    return Yuzey{ara_.data(), ara_.size(), w, h};
  }

  bool sun() override { return sunum({}); }

  // Pencerenin yazılım yüzeyi boyu değişmedikçe aynı kalır (X'te paylaşılan bellekteki resim);
  // SDL'in yüzeyine geçilen çizim bütündür.
  bool kalici() const override { return !tam_cizim_; }

  bool kismen_sun(std::span<const YuzeyAlani> alanlar) override { return sunum(alanlar); }

 private:
  bool sunum(std::span<const YuzeyAlani> alanlar) {
    tam_cizim_ = false;
    if (x_) return x_->sun(alanlar);
    if (!yuzey_) return false;
    if (!dogrudan_) {
      if (SDL_MUSTLOCK(yuzey_) && SDL_LockSurface(yuzey_) != 0) return false;
      SDL_ConvertPixels(yuzey_->w, yuzey_->h, SDL_PIXELFORMAT_RGB888, ara_.data(), yuzey_->w * 4,
                        yuzey_->format->format, yuzey_->pixels, yuzey_->pitch);
      if (SDL_MUSTLOCK(yuzey_)) SDL_UnlockSurface(yuzey_);
    }
    kilidi_birak();
    if (alanlar.empty()) return SDL_UpdateWindowSurface(pencere_) == 0;
    std::vector<SDL_Rect> r;
    r.reserve(alanlar.size());
    for (const YuzeyAlani& a : alanlar)
      r.push_back({static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.w), static_cast<int>(a.h)});
    return SDL_UpdateWindowSurfaceRects(pencere_, r.data(), static_cast<int>(r.size())) == 0;
  }

  // SDL yüzeyi boy değişince yeniden kurar: yeni belleğin sayfaları bir kez hazırlanır.
  void yeni_yuzeyse_hazirla(const SDL_Surface& s) {
    if (s.pixels == pikseller_) return;
    pikseller_ = s.pixels;
    sayfalari_hazirla(s);
  }

  void kilidi_birak() {
    if (kilitli_ && yuzey_) SDL_UnlockSurface(yuzey_);
    kilitli_ = false;
  }
  SDL_Window* pencere_;
  std::unique_ptr<XShmResmi> x_;
  SDL_Surface* yuzey_ = nullptr;
  void* pikseller_ = nullptr;
  bool dogrudan_ = false;
  bool kilitli_ = false;
  bool tam_cizim_ = false;
  std::vector<uint32_t> ara_;
};

// X11'de pencere sunucuda hâlâ var mı (başka istemci kaldırmış olabilir); başka sistemde hep var.
bool x_penceresi_yasiyor(SDL_Window* p) {
  SDL_SysWMinfo bilgi;
  SDL_VERSION(&bilgi.version);
  if (!SDL_GetWindowWMInfo(p, &bilgi) || bilgi.subsystem != SDL_SYSWM_X11) return true;
  Display* d = bilgi.info.x11.display;
  x11::HataTuzagi tuzak(d);
  XWindowAttributes nitelik;
  const Status durum = XGetWindowAttributes(d, bilgi.info.x11.window, &nitelik);
  return tuzak.bitir() == 0 && durum != 0;
}

// Başlık X11'de programın başlık yazıcısıyla pencerenin özelliklerine, yalnız onunla: SDL'in
// yazdığı WM_NAME yerelin kodlamasıyladır, _NET_WM_NAME'i yazmayabilir, ve SDL her başlıkta
// _NET_WM_NAME'in dönüştürme arabelleğini bırakmaz (başlık başına 28 bayt). Başka sistemde SDL'e.
void sdl_basligi_yaz(SDL_Window* p, const std::string& baslik) {
  SDL_SysWMinfo bilgi;
  SDL_VERSION(&bilgi.version);
  if (!SDL_GetWindowWMInfo(p, &bilgi) || bilgi.subsystem != SDL_SYSWM_X11) {
    SDL_SetWindowTitle(p, baslik.c_str());
    return;
  }
  x_basligi_yaz(bilgi.info.x11.display, bilgi.info.x11.window, baslik);
  XFlush(bilgi.info.x11.display);
}

class SdlPencere final : public PencereArayuzu {
 public:
  SdlPencere(SdlDongu& dongu, SDL_Window* p) : dongu_(dongu), pencere_(p) {}
  ~SdlPencere() override { SDL_DestroyWindow(pencere_); }
  SDL_Window* sdl() const { return pencere_; }

  void baslik_ayarla(const std::string& baslik) override { sdl_basligi_yaz(pencere_, baslik); }

  double olcek() const override {
    SDL_SysWMinfo bilgi;
    SDL_VERSION(&bilgi.version);
    if (!SDL_GetWindowWMInfo(pencere_, &bilgi) || bilgi.subsystem != SDL_SYSWM_X11) return 1.0;
    return x_olcegi(bilgi.info.x11.display);
  }

  void istemci_boyutu(uint32_t& w, uint32_t& h) const override {
    int iw = 0, ih = 0;
    SDL_GetWindowSizeInPixels(pencere_, &iw, &ih);
    w = iw > 0 ? static_cast<uint32_t>(iw) : 0;
    h = ih > 0 ? static_cast<uint32_t>(ih) : 0;
  }

  void cizim_iste() override;

  std::optional<MonitorBilgisi> monitor_bilgisi() const override {
    const int ekran = SDL_GetWindowDisplayIndex(pencere_);
    SDL_Rect r;
    if (ekran < 0 || SDL_GetDisplayBounds(ekran, &r) != 0 || r.w <= 0 || r.h <= 0) return std::nullopt;
    return MonitorBilgisi{static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h), olcek()};
  }

  Sonuc<std::unique_ptr<YuzeyArayuzu>> yuzey_olustur() override {
    auto y = std::make_unique<SdlYuzey>(pencere_);
    if (!y->hazir()) return sdl_hatasi("pencere yüzeyi alınamadı");
    return std::unique_ptr<YuzeyArayuzu>(std::move(y));
  }

  bool gorunur() const override {
    const uint32_t b = SDL_GetWindowFlags(pencere_);
    return (b & SDL_WINDOW_SHOWN) && !(b & SDL_WINDOW_HIDDEN);
  }
  bool simge_durumunda() const override { return SDL_GetWindowFlags(pencere_) & SDL_WINDOW_MINIMIZED; }
  bool on_planda() const override { return SDL_GetWindowFlags(pencere_) & SDL_WINDOW_INPUT_FOCUS; }
  void goster() override {
    // Başka bir istemcinin kaldırdığı pencereyi SDL eşlemeye çalışır ve eşlendi bildirimini
    // sonsuza dek bekler: kalkmış pencere gösterilmez.
    if (!x_penceresi_yasiyor(pencere_)) return;
    SDL_ShowWindow(pencere_);
  }
  void one_zorla() override { SDL_RaiseWindow(pencere_); }

  void dosyalari_sec(const std::string& baslik, std::function<void(Sonuc<std::vector<std::string>>)> bitince) override;

 private:
  SdlDongu& dongu_;
  SDL_Window* pencere_;
};

class SdlDongu final : public OlayDongusu, public DonguDenetimi {
 public:
  // Pencere sistemi burada açılmaz: SDL_Init (X bağlantısı, giriş yöntemi ve Compose tablosu,
  // klavye eşlemesi) onlarca ms sürer ve döngünün başında, görüntüleyici bağlanırken yapılır.
  // Burada yalnız X ekranının adı denetlenir: ekransız bir süreç hiç bağlanmadan hatayla biter.
  static Sonuc<std::unique_ptr<OlayDongusu>> kur() {
    if (x11_surucusu_mu() && !ekran_adi_var_mi()) return ekran_yok_hatasi();
    return std::unique_ptr<OlayDongusu>(new SdlDongu());
  }

  ~SdlDongu() override {
    kuyruk_->kapat();
    secim_bitir();
    if (acik_) SDL_Quit();
    if (uyandirma_ >= 0) ::close(uyandirma_);
  }

  OlayVekili vekil() override { return OlayVekili(kuyruk_); }

  Sonuc<std::shared_ptr<PencereArayuzu>> pencere_olustur(const std::string& baslik, uint32_t genislik,
                                                       uint32_t yukseklik) override {
    // Boyut mantıksal pikseldir: pencere gizli açılır, ölçek öğrenilince boyutlanıp gösterilir.
    // Başlıksız açılır, başlığı hemen ardından başlık yazıcısı koyar (pencere henüz gizli).
    SDL_Window* p = SDL_CreateWindow(nullptr, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     static_cast<int>(genislik), static_cast<int>(yukseklik),
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!p) return sdl_hatasi("pencere açılamadı");
    sdl_basligi_yaz(p, baslik);
    pencere_kimligi_ = SDL_GetWindowID(p);
    auto pencere = std::make_shared<SdlPencere>(*this, p);
    const double s = pencere->olcek();
    if (s != 1.0)
      SDL_SetWindowSize(p, static_cast<int>(std::lround(genislik * s)), static_cast<int>(std::lround(yukseklik * s)));
    SDL_ShowWindow(p);
    return std::shared_ptr<PencereArayuzu>(std::move(pencere));
  }

  void cikis_iste() override { cikis_ = true; }
  void cizim_bekliyor() { cizim_ = true; }

  Bos calistir(Goruntuleyici& g) override {
    duzen_izleyicisini_baslat();
    if (auto s = acilirken_bekle(g); !s) {
      kuyruk_->kapat();
      return s;
    }
    // Masaüstü pencere sistemlerindeki "resumed": pencere sistemi açılınca bir kez.
    if (auto s = pencere_ac(g, *this); !s) {
      kuyruk_->kapat();
      return s;
    }
    // Pencere yokken işlenen olayların istediği çizim pencere açılınca, pencere sisteminin ilk
    // olaylarını beklemeden yapılır: ilk resim hemen görünür.
    if (g.cizim_kapsami) pencere_olayi_isle(g, *this, po::CizimIstendi{});
    for (auto& olay : std::exchange(ertelenen_, {})) {
      if (cikis_) break;
      kullanici_olayi_isle(g, *this, std::move(olay));
    }
    // Pencere açıldıktan sonra döngü X bağlantısını kendisi bekler; o ana dek gelen uyandırmalar
    // SDL olayı olarak da bekler, bu yüzden ikisi arasında uyandırma kaybolmaz.
    Display* x = x_baglantisi(g);
    if (x) x_var_ = true;
    while (!cikis_) {
      SDL_Event e;
      if (x) {
        x_bekle(x);
      } else if (SDL_WaitEventTimeout(&e, GUVENLIK_BEKLEMESI_MS)) {
        // Döngüyü uyandıran her şey bir SDL olayıdır; süre yalnız güvenlik ağıdır.
        sdl_olayi(g, e);
      }
      // SDL'in kuyruğunda kalanlar yeniden okumadan alınır (SDL_PollEvent her çağrıda X bağlantısını
      // yeniden yoklar, çoğu boş dönen okumalarla).
      while (!cikis_ && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) sdl_olayi(g, e);
      kuyruk_->bosalt(alinan_);
      for (auto& olay : alinan_) {
        if (cikis_) break;
        kullanici_olayi_isle(g, *this, std::move(olay));
      }
      alinan_.clear();
      secim_sonuclari(g);
      if (!cikis_ && cizim_) {
        cizim_ = false;
        pencere_olayi_isle(g, *this, po::CizimIstendi{});
      }
    }
    kuyruk_->kapat();
    secim_bitir();
    g.yuzey.reset();
    g.pencere.reset();
    return {};
  }

  // Dosya seçme penceresi: zenity'yi ayrı bir iş parçacığında çalıştırır.
  void dosyalari_sec(const std::string& baslik, std::function<void(Sonuc<std::vector<std::string>>)> bitince) {
    if (secim_suruyor_) return;  // aynı anda tek pencere
    secim_bitir();
    secim_suruyor_ = true;
    secim_ = std::thread([this, baslik, bitince = std::move(bitince)]() mutable {
      Sonuc<std::vector<std::string>> dosyalar = zenity_calistir(baslik, secim_pid_);
      {
        std::lock_guard<std::mutex> k(secim_kilidi_);
        secim_sonucu_.emplace_back(std::move(bitince), std::move(dosyalar));
      }
      uyandir();
    });
  }

 private:
  SdlDongu() : kuyruk_(std::make_shared<OlayKuyrugu>()) {
    uyandirma_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }

  // Döngüyü başka bir iş parçacığından uyandırır. Sayaç her zaman artırılır; döngü X bağlantısını
  // kendisi beklemeye geçmediyse (ya da geçerken) SDL olayı da gönderilir: döngü hangi beklemede
  // olursa olsun uyanır.
  bool uyandir() {
    const bool oldu = uyandirma_ >= 0 && sayaci_artir();
    if (oldu && x_var_.load()) return true;
    SDL_Event e{};
    e.type = tur_;
    return SDL_PushEvent(&e) == 1;
  }

  // Pencerenin X bağlantısı (SDL'inki); X11 sürücüsü ya da eventfd yoksa boş.
  Display* x_baglantisi(const Goruntuleyici& g) {
    const auto* sp = dynamic_cast<const SdlPencere*>(g.pencere.get());
    SDL_Window* p = sp ? sp->sdl() : nullptr;
    SDL_SysWMinfo b;
    SDL_VERSION(&b.version);
    if (uyandirma_ < 0 || !p || !SDL_GetWindowWMInfo(p, &b) || b.subsystem != SDL_SYSWM_X11) return nullptr;
    return b.info.x11.display;
  }

  // Bir sonraki işi bekler: X bağlantısından okunacak bir şey, kuyruğun uyandırması ya da güvenlik
  // süresi; X'ten gelen (ya da Xlib'in daha önce okuyup sakladığı) bir şey varsa, süre dolunca ve bir
  // sinyal gelince SDL pompalanır (SDL sinyali kapatma olayına o zaman çevirir). Olay veren
  // pompalamanın ardından bir kez daha pompalanır: giriş yönteminin (D-Bus'taki IBus/Fcitx) tuşa
  // yanıtı X bağlantısına gelmez, SDL onu sonraki pompalamada dağıtır; metin tuşun ardında kuyruğa
  // girer, tuşa iliştirilebilir.
  void x_bekle(Display* x) {
    SDL_Event e;
    bool pompala = XEventsQueued(x, QueuedAlready) > 0;
    if (!pompala && SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0 && !cizim_) {
      // Bekleyen istekler (son sunum) gider; XFlush bağlantıda bekleyeni de okur: okunan bir olay
      // Xlib'in kuyruğundadır, bağlantı artık okunacak bir şey göstermez, beklenmeden pompalanır.
      XFlush(x);
      pompala = XEventsQueued(x, QueuedAlready) > 0;
      if (!pompala) {
        pollfd p[2] = {{ConnectionNumber(x), POLLIN, 0}, {uyandirma_, POLLIN, 0}};
        const int r = ::poll(p, 2, GUVENLIK_BEKLEMESI_MS);
        if (r > 0 && (p[1].revents & POLLIN)) {
          // Sayaç kuyruk boşaltılmadan önce okunur: sonra gelen bir uyandırma kaybolmaz.
          std::uint64_t v;
          (void)::read(uyandirma_, &v, sizeof v);
        }
        pompala = r <= 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
      }
    }
    if (!pompala) return;
    SDL_PumpEvents();
    if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) SDL_PumpEvents();
  }

  int uyandirma_ = -1;  // eventfd
  std::atomic<bool> x_var_{false};  // döngü X bağlantısını ve eventfd'yi kendisi bekliyor

  // SDL'i açar (SDL_Init): kitaplığın yüklenmesi, X bağlantısı, giriş yöntemi. Kuyruğa ve
  // döngünün durumuna dokunmaz; yan bir iş parçacığında da çalışabilir.
  static Bos sdl_ac() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGINT ve SIGTERM, SDL'in işleyicisiyle pencereyi kapatmak gibidir (SDL_QUIT): oturum düzgün
    // biter, host hemen boşalır. Öldürülen görüntüleyicinin oturumunu host ancak boşta kalma
    // süresinin sonunda bırakırdı.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Pencere X11'dedir (pano, girdi ve ekranlar da X11'le); SDL başka sürücüleri denemez. Yoksa
    // ekransız bir makinede Wayland kitaplığı kendi İngilizce uyarısını standart hataya yazar
    // ("XDG_RUNTIME_DIR is invalid or not set"). SDL_VIDEODRIVER ortam değişkeni yine geçerlidir.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    olcum_izi("g.pencere_sistemi_aciliyor");
    // Ortadan kalkmış bir pencereyle ilgili X hatası süreci bitirmesin: SDL, başka bir iş
    // parçacığının uyandırmasını (SDL_PushEvent) ayrı bir bağlantıdan pencereye gönderir; pencere o
    // istek sunucuya varmadan kapanmışsa hata o bağlantıya gelir ve SDL kapanırken okunur. SDL'in
    // hata işleyicisi, kendisinden önce kurulu olanı çağırır: Xlib'in öntanımlısı süreci bitirirdi.
    if (x11_surucusu_mu()) x11::hata_isleyicisini_kur();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      if (x11_surucusu_mu() && !ekran_adi_var_mi()) return ekran_yok_hatasi();
      return sdl_hatasi("Pencere sistemi açılamadı");
    }
    olcum_izi("g.pencere_sistemi");
    return {};
  }

  // SDL açıldıktan sonra, döngü iş parçacığında: olay türü ve kuyruğun uyandırıcısı. Açılıştan
  // önce gelen olaylar kuyrukta bekler; bir uyandırma, döngünün onları ilk turda almasını sağlar.
  Bos sistem_acildi() {
    acik_ = true;
    const Uint32 tur = SDL_RegisterEvents(1);
    if (tur == static_cast<Uint32>(-1)) return sdl_hatasi("Pencere olay türü ayrılamadı");
    tur_ = tur;
    kuyruk_->uyandirici_ayarla([this] { return uyandir(); });
    (void)uyandir();
    return {};
  }

  Bos sistemi_ac() {
    if (Bos s = sdl_ac(); !s) return s;
    return sistem_acildi();
  }

  // Pencere sistemi yan bir iş parçacığında açılırken döngü iş parçacığı kuyruğun olaylarını işler
  // (pencere yokken olaylar yalnız durumu değiştirir) ve gelen resmi pencerenin açılacağı boya
  // ölçekler. SDL_Init'in çoğu giriş yönteminin açılışıdır (Compose tablosunun ayrıştırılması, kök
  // hesabında her seferinde baştan): ilk resim çoğu zaman o sürerken gelir; pencere açılınca
  // ölçeklenmiş olarak yalnız kopyalanır. Ölçekleme tek iş parçacığıyla yapılır: işlemcileri
  // pencere sisteminin açılışıyla paylaşır. Kuyruk bu sırada yalnız eventfd'yi uyandırır (SDL henüz
  // açık değil). Bağlantının sonu ve ardından gelenler pencere sistemi açılınca işlenir: pencere
  // açılamazsa komut yalnız onun hatasıyla biter. Yan iş parçacığı kurulamazsa SDL burada açılır.
  Bos acilirken_bekle(Goruntuleyici& g) {
    if (uyandirma_ < 0 || !x11_surucusu_mu()) return sistemi_ac();
    kuyruk_->uyandirici_ayarla([this] { return sayaci_artir(); });
    std::future<Bos> acilis;
    // Yan iş parçacığı işini bitirdiğini uyandırmadan önce bildirir: gelecek (future) ancak işlev
    // döndükten sonra hazırdır; uyandırmayla onu denetleyen döngü arasında kalsaydı döngü bir
    // sonraki olaya (yarım saniyelik tike) dek uyurdu.
    std::atomic<bool> bitti{false};
    try {
      acilis = std::async(std::launch::async, [this, &bitti] {
        Bos s = sdl_ac();
        // SDL'in bu iş parçacığı için ayırdığı veriler (hata metni) iş parçacığıyla bırakılır.
        SDL_TLSCleanup();
        bitti.store(true, std::memory_order_release);
        (void)sayaci_artir();
        return s;
      });
    } catch (const std::system_error&) {
      kuyruk_->uyandirici_ayarla({});
      return sistemi_ac();
    }
    while (!bitti.load(std::memory_order_acquire)) {
      pollfd p{uyandirma_, POLLIN, 0};
      if (::poll(&p, 1, GUVENLIK_BEKLEMESI_MS) > 0) {
        std::uint64_t v;
        (void)::read(uyandirma_, &v, sizeof v);
      }
      for (auto& olay : kuyruk_->bosalt()) {
        if (!ertelenen_.empty() || std::holds_alternative<go::BaglantiBitti>(olay)) {
          ertelenen_.push_back(std::move(olay));
          continue;
        }
        kullanici_olayi_isle(g, *this, std::move(olay));
      }
      if (!g.son_kare || !ertelenen_.empty()) continue;
      // Ölçek açılıştan önce okunmadıysa (monitör bilinmiyor) 1 sayılır; pencere başka boyda
      // açılırsa ilk çizim baştan ölçekler.
      const double s = g.acilis_olcegi.value_or(1.0);
      const auto W = static_cast<uint32_t>(s != 1.0 ? std::lround(PENCERE_GENISLIGI * s) : PENCERE_GENISLIGI);
      const auto H = static_cast<uint32_t>(s != 1.0 ? std::lround(PENCERE_YUKSEKLIGI * s) : PENCERE_YUKSEKLIGI);
      olcekli_onbellegi_hazirla(g, W, H, s, 1);
    }
    if (Bos s = acilis.get(); !s) return s;
    return sistem_acildi();
  }

  bool sayaci_artir() {
    const std::uint64_t bir = 1;
    return ::write(uyandirma_, &bir, sizeof bir) == sizeof bir;
  }

  void sdl_olayi(Goruntuleyici& g, SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        pencere_olayi_isle(g, *this, po::KapatmaIstendi{});
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != pencere_kimligi_) break;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          pencere_olayi_isle(g, *this, po::Boyutlandi{});
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
          pencere_olayi_isle(g, *this, po::Boyutlandi{});  // açığa çıkan yer: bütün çizim
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
          pencere_olayi_isle(g, *this, po::KapatmaIstendi{});
        break;
      case SDL_KEYMAPCHANGED:
        duzeni_izle(g);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        duzeni_izle(g);
        const uint32_t tuslar = sdl_degistiricileri(e.key.keysym.mod, duzen() && duzen()->sag_alt_altgr());
        if (tuslar != son_tuslar_) {
          son_tuslar_ = tuslar;
          pencere_olayi_isle(g, *this, po::Degistiriciler{tuslar});
        }
        po::Klavye k;
        k.tus = sdl_tusu(e.key.keysym.scancode);
        k.basili = e.type == SDL_KEYDOWN;
        k.tekrar = e.key.repeat != 0;
        if (k.basili) {
          SDL_Event sonraki;
          if (SDL_PeepEvents(&sonraki, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
              sonraki.type == SDL_TEXTINPUT &&
              SDL_PeepEvents(&sonraki, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
            k.metin = sonraki.text.text;
          }
          k.bilesim = k.metin.empty() && yazi_tusu_mu(e.key.keysym.sym);
        }
        pencere_olayi_isle(g, *this, k);
        break;
      }
      case SDL_TEXTINPUT: {
        // Bir tuş basışına iliştirilmemiş metin (giriş yönteminin kendisi üretti).
        po::Klavye k;
        k.basili = true;
        k.metin = e.text.text;
        pencere_olayi_isle(g, *this, k);
        break;
      }
      case SDL_MOUSEMOTION:
        pencere_olayi_isle(g, *this, po::ImlecHareketi{static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)});
        break;
      case SDL_MOUSEWHEEL: {
        double x = e.wheel.preciseX, y = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) x = -x, y = -y;
        pencere_olayi_isle(g, *this, po::Tekerlek{false, x, y});
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        po::FareDugmesi d;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: d = po::FareDugmesi::Sol; break;
          case SDL_BUTTON_RIGHT: d = po::FareDugmesi::Sag; break;
          case SDL_BUTTON_MIDDLE: d = po::FareDugmesi::Orta; break;
          case SDL_BUTTON_X1: d = po::FareDugmesi::Geri; break;
          case SDL_BUTTON_X2: d = po::FareDugmesi::Ileri; break;
          default: d = po::FareDugmesi::Diger; break;
        }
        pencere_olayi_isle(g, *this, po::FareTiklamasi{d, e.type == SDL_MOUSEBUTTONDOWN});
        break;
      }
      default:
        break;  // kalanlar (IME düzenlemesi, sürükleme, dokunma) yok sayılır
    }
  }

  // Bu bilgisayarın klavye düzenindeki değişiklikler (grup değişimini SDL bildirmez): tuş
  // olaylarından önce bekleyen XKB bildirimlerine bakılır. Başlangıçtaki düzen komutun okuduğudur.
  void duzeni_izle(Goruntuleyici& g) {
    if (xkb::DuzenIzleyici* d = duzen(); d && d->degisti()) pencere_olayi_isle(g, *this, po::DuzenDegisti{d->kod()});
  }

  // Klavye düzeninin izleyicisi kendi X bağlantısını açar ve XKB'yi sorgular (birkaç gidiş dönüş):
  // pencere sistemi açılırken yan bir iş parçacığında kurulur, ilk resmin yolunda beklenmez. Yan
  // iş parçacığı SDL_Init'ten önce açılır (SDL kitaplıkları yüklenirken iş parçacığı açılamaz).
  // Xlib'in iş parçacığı kipi ve hata işleyicisi ondan önce, bu iş parçacığında kurulur.
  void duzen_izleyicisini_baslat() {
    if (x11_surucusu_mu()) x11::hata_isleyicisini_kur();
    try {
      duzen_kurulumu_ = std::async(std::launch::async, [] { return std::make_unique<xkb::DuzenIzleyici>(); });
    } catch (const std::system_error&) {
      duzen_ = std::make_unique<xkb::DuzenIzleyici>();
    }
  }

  // İzleyici (kurulumu sürüyorsa bitmesi beklenir); ilk tuş olayında alınır.
  xkb::DuzenIzleyici* duzen() {
    if (duzen_kurulumu_.valid()) duzen_ = duzen_kurulumu_.get();
    return duzen_.get();
  }

  void secim_sonuclari(Goruntuleyici&) {
    decltype(secim_sonucu_) sonuclar;
    {
      std::lock_guard<std::mutex> k(secim_kilidi_);
      sonuclar.swap(secim_sonucu_);
    }
    for (auto& [bitince, dosyalar] : sonuclar) {
      secim_suruyor_ = false;
      if (bitince) bitince(std::move(dosyalar));
    }
  }

  void secim_bitir() {
    const pid_t p = secim_pid_.load();
    if (p > 0) kill(p, SIGTERM);
    if (secim_.joinable()) secim_.join();
    secim_suruyor_ = false;
  }

  // Seçilen dosyalar; vazgeçildiyse boş liste; zenity çalıştırılamadıysa ya da penceresini
  // açamadıysa hata.
  static Sonuc<std::vector<std::string>> zenity_calistir(const std::string& baslik, std::atomic<pid_t>& secim_pid) {
    int boru[2];
    if (pipe2(boru, O_CLOEXEC) != 0) return Hata("dosya seçme penceresi açılamadı", std::system_category().message(errno));
    posix_spawn_file_actions_t eylem;
    posix_spawn_file_actions_init(&eylem);
    posix_spawn_file_actions_adddup2(&eylem, boru[1], STDOUT_FILENO);
    // Seçici yalnız çıktı borusunu alır; görüntüleyicinin öteki tanımlayıcıları kapanır.
    posix_spawn_file_actions_addclosefrom_np(&eylem, 3);
    const std::string baslik_arg = "--title=" + baslik;
    const char* argv[] = {"zenity", "--file-selection", "--multiple", "--separator=\n", baslik_arg.c_str(), nullptr};
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, "zenity", &eylem, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&eylem);
    close(boru[1]);
    if (r != 0) {
      close(boru[0]);
      return Hata("dosya seçme programı (zenity) çalıştırılamadı", std::system_category().message(r));
    }
    secim_pid = pid;
    std::string cikti;
    char tampon[4096];
    ssize_t n;
    while ((n = read(boru[0], tampon, sizeof tampon)) > 0 && cikti.size() < (1u << 20)) cikti.append(tampon, n);
    close(boru[0]);
    int durum = 0;
    waitpid(pid, &durum, 0);
    secim_pid = -1;
    std::vector<std::string> dosyalar;
    // 1: vazgeçildi; sinyal: pencere kapanırken durdurduk. Başka her çıkış kodu (ör. 255: ekran
    // açılamadı) pencerenin hiç açılamadığıdır.
    if (WIFEXITED(durum) && WEXITSTATUS(durum) != 0 && WEXITSTATUS(durum) != 1)
      return Hata(fmt::format("dosya seçme penceresi açılamadı (zenity çıkış kodu {})", WEXITSTATUS(durum)));
    if (!WIFEXITED(durum) || WEXITSTATUS(durum) != 0) return dosyalar;
    std::size_t bas = 0;
    while (bas < cikti.size()) {
      std::size_t son = cikti.find('\n', bas);
      if (son == std::string::npos) son = cikti.size();
      if (son > bas) dosyalar.push_back(cikti.substr(bas, son - bas));
      bas = son + 1;
    }
    return dosyalar;
  }

  static constexpr int GUVENLIK_BEKLEMESI_MS = 1000;
  std::deque<GoruntuleyiciOlayi> ertelenen_;  // pencere sistemi açılırken gelen bağlantı sonu ve ardındakiler
  std::deque<GoruntuleyiciOlayi> alinan_;     // döngünün kuyruktan aldıkları; işlenince temizlenir, belleği kalır
  bool acik_ = false;
  Uint32 tur_ = 0;
  std::shared_ptr<OlayKuyrugu> kuyruk_;
  Uint32 pencere_kimligi_ = 0;
  bool cikis_ = false;
  bool cizim_ = false;
  uint32_t son_tuslar_ = 0;
  std::unique_ptr<xkb::DuzenIzleyici> duzen_;
  std::future<std::unique_ptr<xkb::DuzenIzleyici>> duzen_kurulumu_;
  std::thread secim_;
  std::atomic<pid_t> secim_pid_{-1};
  bool secim_suruyor_ = false;
  std::mutex secim_kilidi_;
  std::vector<std::pair<std::function<void(Sonuc<std::vector<std::string>>)>, Sonuc<std::vector<std::string>>>> secim_sonucu_;
};

void SdlPencere::cizim_iste() { dongu_.cizim_bekliyor(); }

void SdlPencere::dosyalari_sec(const std::string& baslik, std::function<void(Sonuc<std::vector<std::string>>)> bitince) {
  dongu_.dosyalari_sec(baslik, std::move(bitince));
}

}  // namespace

Sonuc<std::unique_ptr<OlayDongusu>> olay_dongusu_kur() { return SdlDongu::kur(); }

namespace {

// Giriş yöntemi açılırken (SDL_Init) libX11 yerelin Compose dosyasını (yarım MB) baştan ayrıştırır:
// pencere sisteminin açılışının ~20 ms'si. Ayrıştırılmış tabloyu bir önbellek klasörüne yazar ve
// sonraki açılışlarda oradan eşler; kullanıcının önbellek yeri yoksa (XCOMPOSECACHE kurulu değil,
// ~/.compose-cache yok) veri klasöründeki yalnız sahibine açık bir klasör verilir. libX11 kök
// hesabında önbelleği hiç kullanmaz; orada hiçbir şey yapılmaz.
void compose_onbellegi_hazirla() {
  if (::getuid() == 0 || ::geteuid() != ::getuid()) return;
  if (const char* v = std::getenv("XCOMPOSECACHE"); v && *v) return;
  if (const char* ev = std::getenv("HOME"); ev && *ev) {
    struct stat st;
    if (::stat((std::string(ev) + "/.compose-cache").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  }
  const std::filesystem::path klasor = veri_klasoru() / COMPOSE_ONBELLEGI;
  if (!ozel_klasor_hazirla(klasor)) return;
  ::setenv("XCOMPOSECACHE", klasor.c_str(), 1);
}

}  // namespace

void pencere_ortamini_hazirla() {
  compose_onbellegi_hazirla();
  // SDL pencere sistemini açarken oturum D-Bus'ına bağlanır (giriş yöntemi, ekran koruyucu). Oturum
  // veriyolu yoksa libdbus onu başlatmak için süreci çatallar (dbus-launch --autolaunch); iş
  // parçacıkları çalışan bir süreçte çatallanan çocuk, başka bir iş parçacığının tuttuğu bir kilitte
  // asılı kalabilir. Veriyolu yoksa bağlanma denemesi baştan kapatılır; alt süreçler de bunu alır.
  const char* adres = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (adres && *adres) return;
  if (const char* calisma = std::getenv("XDG_RUNTIME_DIR"); calisma && *calisma) {
    struct stat st;
    if (::stat((std::string(calisma) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

PencereOnBilgisi pencere_on_bilgisi() {
  PencereOnBilgisi b;
  if (!x11_surucusu_mu()) return b;
  auto d = x11::baglan();
  if (!d) {
    b.ulasilamaz = true;
    return b;
  }
  b.monitor = ilk_monitor(d.get());
  return b;
}

}  // namespace kestrova

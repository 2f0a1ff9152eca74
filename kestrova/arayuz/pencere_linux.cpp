// Linux: pencere katmanı SDL2 (X11 sürücüsü), OpenGL 3 ve ImGui'nin OpenGL3 arka ucuyla.
//
// - Pencere gizli yaratılır; X11 sınıfı (WM_CLASS) ve seçenekler gösterilmeden önce ayarlanır.
//   "Görev çubuğunda yok" _NET_WM_STATE_SKIP_TASKBAR, "gösterilince etkinleşmez"
//   SDL_WINDOW_NO_ACTIVATION_WHEN_SHOWN ipucu (SDL bunu _NET_WM_USER_TIME 0 ile yapar). Başlık
//   programın başlık yazıcısıyla (_NET_WM_NAME, doğru kodlanmış WM_NAME). Açılış boyu ve yeri, pencere
//   yöneticisinin çerçevesi dahil, ekranın çalışma alanına sığdırılır: kenarlar önceden istenir
//   (_NET_REQUEST_FRAME_EXTENTS), bilinmiyorsa pencere eşlenince ölçülüp yer düzeltilir
//   (pencere_yerlesimi_linux: pencere yöneticisinin yanıtlarına bağlı, süresiz).
// - SIGTERM ve SIGINT pencereyi uygulamanın kapatma kararına bakmadan kapatır (BitiriciSinyaller).
// - Döngü kare_surucusu'dur; bu dosya onun arka ucudur. Olaylar SDL_WaitEventTimeout ile beklenir;
//   fare, tuş ve metin olayları (yerleriyle) girdi kuyruğuna girer ve ImGui'ye kuyruktan verilir
//   (ImGui'nin SDL arka ucunun olay işleyicisi ve kare başı kullanılmaz: o, düğme ve tuş durumunu
//   karede bir kez okur ve fareyi karenin başındaki yerinden alır). SDL arka ucu yalnız tuş
//   eşlemesi (SDL tarama kodları) ve pano için kurulur; imleç biçimi burada ayarlanır.
// - Başka iş parçacıklarının yenileme istekleri kayıtlı bir SDL kullanıcı olayıyla döngüyü uyandırır
//   (SDL_PushEvent iş parçacığı güvenlidir); yolda bir uyandırma varken yenisi gönderilmez.
// - Takas, sürücü veriyorsa dikey eşitlemeyle (aralık 1) yapılır; kare saatinin dönemi ekranın
//   yenileme hızıdır (bilinmiyorsa 60/s).
// - Yalnız değişen çizilir (cizim_hasari): önceki kareyle aynı çizim verisinde ne çizim ne takas
//   yapılır; arka tampon takastan sonra korunuyorsa (açılışta sınanır; yazılımla çizen sürücüler)
//   yalnız hasar kutusu temizlenip kesme kutusuyla yeniden çizilir ve sürücü veriyorsa yalnız o kutu
//   pencereye kopyalanır (GLX_MESA_copy_sub_buffer; takas bütün pencereyi gönderirdi). Boyut
//   değişince, pencere yeniden görününce ya da gösterilince bütün kare çizilip takas edilir.
// - Ekran görüntüsü: kare çizildikten sonra arka tampon glReadPixels ile okunur, satırlar ters
//   çevrilir, PNG olarak bütün dosya yazılır.
// - Farenin yerleri ve düğmeleri X olaylarından (SDL_SYSWMEVENT) alınır: SDL düğme olayına bildiği
//   son yeri koyar, pencere durağan imlecin altında taşınınca (X gidiş olayı göndermez) o yer eskir.
//   Pencere taşınınca (ConfigureNotify) imlecin yeri sunucuya sorulur. Pencereye ulaşmayan bir
//   bırakış, sonraki işaretçi olaylarının düğme durumundan anlaşılıp eklenir.
// - Ölçek 1: X11'de nokta pikseldir.
// - Yalnız X11 sürücüsü: X ekranı yoksa pencere açılamaz.
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <fcntl.h>
#include <imgui.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrova/arayuz/cizim_hasari.hpp"
#include "kestrova/arayuz/kare_surucusu.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/pencere_yerlesimi_linux.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/goruntuleyici/x_basligi_linux.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

class SdlYenileyici final : public Yenileyici {
 public:
  explicit SdlYenileyici(std::shared_ptr<YenilemeIstekleri> d) : d_(std::move(d)) {}
  void yenile() override { d_->iste(SabitSaat::now()); }
  void yenile(std::chrono::milliseconds sonra) override { d_->iste(SabitSaat::now() + sonra); }

 private:
  std::shared_ptr<YenilemeIstekleri> d_;
};

struct X11Bilgisi {
  Display* gosterge = nullptr;
  ::Window pencere = 0;
};

std::optional<X11Bilgisi> x11_bilgisi(SDL_Window* w) {
  SDL_SysWMinfo bilgi;
  SDL_VERSION(&bilgi.version);
  if (!SDL_GetWindowWMInfo(w, &bilgi) || bilgi.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Bilgisi{bilgi.info.x11.display, bilgi.info.x11.window};
}

void x11_sinifi_ayarla(const X11Bilgisi& x, const std::string& ad) {
  XClassHint ipucu;
  std::string ad_kopya = ad;
  ipucu.res_name = ad_kopya.data();
  ipucu.res_class = ad_kopya.data();
  XSetClassHint(x.gosterge, x.pencere, &ipucu);
}

// Eşlenmemiş pencerenin _NET_WM_STATE'ine bir durum ekler (pencere yöneticisi eşlerken okur).
void x11_durum_ekle(const X11Bilgisi& x, const char* durum) {
  const Atom net_wm_state = XInternAtom(x.gosterge, "_NET_WM_STATE", False);
  const Atom a = XInternAtom(x.gosterge, durum, False);
  XChangeProperty(x.gosterge, x.pencere, net_wm_state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&a), 1);
}

// GLX_MESA_copy_sub_buffer: arka tamponun bir dikdörtgeni pencereye kopyalanır, takas edilmez
// (arka tampon olduğu gibi kalır). Yazılımla çizen sürücüde bir takas bütün pencerenin resmini X
// sunucusuna gönderir; yalnız değişen kutu gönderilince kare o kadar ucuzlar. Sürücü vermiyorsa boş.
using AltTamponKopyasi = void (*)(Display*, ::Window, int x, int y, int w, int h);

AltTamponKopyasi alt_tampon_kopyasi(const X11Bilgisi& x) {
  using UzantiSorgusu = const char* (*)(Display*, int);
  const auto sorgu = reinterpret_cast<UzantiSorgusu>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  if (!sorgu) return nullptr;
  const char* uzantilar = sorgu(x.gosterge, DefaultScreen(x.gosterge));
  if (!uzantilar) return nullptr;
  const std::string_view u(uzantilar);
  constexpr std::string_view AD = "GLX_MESA_copy_sub_buffer";
  bool var = false;
  for (std::size_t i = u.find(AD); i != std::string_view::npos && !var; i = u.find(AD, i + 1))
    var = (i == 0 || u[i - 1] == ' ') && (i + AD.size() == u.size() || u[i + AD.size()] == ' ');
  if (!var) return nullptr;
  return reinterpret_cast<AltTamponKopyasi>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
}

// Bitirici sinyaller (SIGTERM, SIGINT: `kill`, `timeout`, masaüstü oturumunun sonu, Ctrl+C): pencere
// uygulamanın kapatma kararına bakılmadan kapanır ve süreç çıkış yolundan biter (kapatma düğmesi
// gibi değil: tepsisi olan pencere de gizlenmez). İşleyici yalnız bir boruya yazar; bir iş parçacığı
// borudan okuyup döngüyü bildirimle uyandırır. İşleyici bir kez çalışır: kapanış asılı kalırsa
// ikinci sinyal süreci öntanımlı davranışla bitirir. Pencere kapanınca önceki işleyiciler geri gelir.
class BitiriciSinyaller {
 public:
  explicit BitiriciSinyaller(std::function<void()> bildir) {
    if (::pipe2(boru_, O_CLOEXEC) != 0) return;
    yazma_ucu.store(boru_[1]);
    struct sigaction is {};
    is.sa_handler = [](int) {
      const char c = 's';
      const int fd = yazma_ucu.load();
      if (fd >= 0) (void)!::write(fd, &c, 1);
    };
    sigemptyset(&is.sa_mask);
    is.sa_flags = SA_RESETHAND | SA_RESTART;
    for (std::size_t i = 0; i < std::size(SINYALLER); ++i) ::sigaction(SINYALLER[i], &is, &eski_[i]);
    izleyici_ = std::thread([this, bildir = std::move(bildir)] {
      char c = 0;
      while (::read(boru_[0], &c, 1) == 1 && c == 's') bildir();
    });
  }
  ~BitiriciSinyaller() {
    if (!izleyici_.joinable()) return;
    for (std::size_t i = 0; i < std::size(SINYALLER); ++i) ::sigaction(SINYALLER[i], &eski_[i], nullptr);
    yazma_ucu.store(-1);
    const char c = 'q';
    (void)!::write(boru_[1], &c, 1);
    izleyici_.join();
    ::close(boru_[0]);
    ::close(boru_[1]);
  }
  BitiriciSinyaller(const BitiriciSinyaller&) = delete;
  BitiriciSinyaller& operator=(const BitiriciSinyaller&) = delete;

 private:
  static constexpr int SINYALLER[] = {SIGTERM, SIGINT};
  static inline std::atomic<int> yazma_ucu{-1};
  int boru_[2] = {-1, -1};
  struct sigaction eski_[std::size(SINYALLER)] {};
  std::thread izleyici_;
};

// SDL'in tarama kodlarıyla değiştirici tuşlar (ImGui'nin SDL arka ucu tuşları bu kodlarla dizinler).
DegistiriciKodlari sdl_degistiricileri() {
  DegistiriciKodlari d;
  d.ctrl = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL};
  d.shift = {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT};
  d.alt = {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT};
  d.super = {SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI};
  return d;
}

int fare_dugmesi(Uint8 sdl) {
  switch (sdl) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// Çizim tamponunda tamsayı piksel kutusu [x0, x1) × [y0, y1), satırlar yukarıdan aşağı.
struct PikselKutusu {
  int x0, y0, x1, y1;
};

PikselKutusu piksel_kutusu(const HasarDikdortgeni& h, ImVec2 konum, int w, int hy) {
  auto sinirla = [](float v, int en_cok) { return std::clamp(static_cast<int>(v), 0, en_cok); };
  return PikselKutusu{sinirla(std::floor(h.x0 - konum.x), w), sinirla(std::floor(h.y0 - konum.y), hy),
                      sinirla(std::ceil(h.x1 - konum.x), w), sinirla(std::ceil(h.y1 - konum.y), hy)};
}

// Her komutun kesme dikdörtgenini, ImGui'nin OpenGL arka ucunun ondan kuracağı tamsayı kesme
// kutusuna çevirip hasar kutusuyla keser (ölçek 1). Böylece kutunun içinde her piksel bütün
// karedeki gibi çizilir, dışında hiçbir şey çizilmez.
void kesmeleri_daralt(ImDrawData& veri, const PikselKutusu& k, int hy) {
  const ImVec2 o = veri.DisplayPos;
  for (int i = 0; i < veri.CmdListsCount; ++i) {
    for (ImDrawCmd& c : veri.CmdLists[i]->CmdBuffer) {
      const float x0 = c.ClipRect.x - o.x, y0 = c.ClipRect.y - o.y, x1 = c.ClipRect.z - o.x, y1 = c.ClipRect.w - o.y;
      if (x1 <= x0 || y1 <= y0) continue;
      // Arka ucun kutusu: x = (int)x0, gen = (int)(x1 - x0), y_gl = (int)(hy - y1), yuk = (int)(y1 - y0).
      const int ax0 = static_cast<int>(x0);
      const int ax1 = ax0 + static_cast<int>(x1 - x0);
      const int ay1 = hy - static_cast<int>(static_cast<float>(hy) - y1);
      const int ay0 = ay1 - static_cast<int>(y1 - y0);
      const int kx0 = std::max(ax0, k.x0), ky0 = std::max(ay0, k.y0);
      const int kx1 = std::min(ax1, k.x1), ky1 = std::min(ay1, k.y1);
      if (kx1 <= kx0 || ky1 <= ky0) {
        c.ClipRect = ImVec4(o.x, o.y, o.x, o.y);  // boş: arka uç atlar
        continue;
      }
      c.ClipRect = ImVec4(o.x + static_cast<float>(kx0), o.y + static_cast<float>(ky0), o.x + static_cast<float>(kx1),
                          o.y + static_cast<float>(ky1));
    }
  }
}

// Ekranın yenileme dönemi; bilinmiyorsa 60/s.
std::chrono::nanoseconds yenileme_donemi(SDL_Window* w) {
  int ekran = SDL_GetWindowDisplayIndex(w);
  if (ekran < 0) ekran = 0;
  SDL_DisplayMode kip{};
  int hiz = 60;
  if (SDL_GetCurrentDisplayMode(ekran, &kip) == 0 && kip.refresh_rate >= 20 && kip.refresh_rate <= 500)
    hiz = kip.refresh_rate;
  return std::chrono::nanoseconds(1'000'000'000LL / hiz);
}

class SdlPencere final : public Pencere, public KareArkaUcu {
 public:
  SdlPencere(SDL_Window* w, const PencereSecenekleri& s)
      : w_(w),
        secenekler_(s),
        olay_turu_(SDL_RegisterEvents(2)),
        istekler_(std::make_shared<YenilemeIstekleri>([t = olay_turu_] {
          SDL_Event e{};
          e.type = t;
          SDL_PushEvent(&e);
        })),
        yenileyici_(std::make_shared<SdlYenileyici>(istekler_)),
        kuyruk_([d = sdl_degistiricileri()](int kod) { return d.iceriyor(kod); }),
        zamanlayici_(s.olcum_kipi ? std::chrono::nanoseconds(0) : yenileme_donemi(w)),
        x11_(x11_bilgisi(w)) {
    if (x11_) yerlesim_.emplace(w, x11_->gosterge, x11_->pencere, s);
  }
  ~SdlPencere() override {
    istekler_->kapat();
    for (SDL_Cursor* c : imlecler_)
      if (c) SDL_FreeCursor(c);
  }

  // Pencere.
  void goster() override {
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, secenekler_.gosterilince_etkinlesir ? "0" : "1");
    const bool ilk = !gosterildi_;
    gosterildi_ = true;
    SDL_ShowWindow(w_);
    // İlk gösterilişte, pencere yöneticisi pencereyi yerleştirip eşleyince açılış yeri denetlenir
    // (uygulama yeri kendisi vermediyse; SDL gösterirken eşlenmeyi bekler).
    if (ilk && !kendi_yerlesimi_ && yerlesim_) yerlesim_->gosterildi();
    zamanlayici_.iste(SabitSaat::now());
  }
  void gizle() override { SDL_HideWindow(w_); }
  void kucult() override { SDL_MinimizeWindow(w_); }
  void geri_getir() override {
    SDL_RestoreWindow(w_);
    zamanlayici_.iste(SabitSaat::now());
  }
  void odaklan() override {
    if (kucultulmus_mu()) return;
    SDL_RaiseWindow(w_);
  }
  void dikkat_iste(DikkatDuzeyi d) override {
    SDL_FlashWindow(w_, d == DikkatDuzeyi::Kritik ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_BRIEFLY);
  }
  void kapat() override { kapat_ = true; }
  void kapatmayi_iptal_et() override { kapatma_iptal_ = true; }
  void ic_boyut_ayarla(PencereBoyutu b) override {
    kendi_yerlesimi_ = true;
    if (yerlesim_) yerlesim_->birak();
    const float s = olcek();
    SDL_SetWindowSize(w_, static_cast<int>(b.w * s + 0.5f), static_cast<int>(b.h * s + 0.5f));
    zamanlayici_.iste(SabitSaat::now());
  }
  void konum_ayarla(float x, float y) override {
    kendi_yerlesimi_ = true;
    if (yerlesim_) yerlesim_->birak();
    int sol = 0, ust = 0;
    SDL_GetWindowBordersSize(w_, &ust, &sol, nullptr, nullptr);
    const float s = olcek();
    SDL_SetWindowPosition(w_, static_cast<int>(x * s + 0.5f) + sol, static_cast<int>(y * s + 0.5f) + ust);
  }

  bool gorunur_mu() const override { return (SDL_GetWindowFlags(w_) & SDL_WINDOW_SHOWN) != 0; }
  bool kucultulmus_mu() const override { return (SDL_GetWindowFlags(w_) & SDL_WINDOW_MINIMIZED) != 0; }
  bool kapatma_istendi() const override { return kapatma_istendi_; }
  std::vector<std::filesystem::path> birakilan_dosyalar() const override { return birakilanlar_; }
  std::optional<PencereDikdortgeni> dis_dikdortgen() const override {
    // Sunucudan: SDL'in bildiği yer, pencere yöneticisi pencereyi kendi çerçevesine aldıktan sonra
    // yanlış olabilir (ilk yerin iki katı görüldü).
    if (x11_) {
      if (auto d = x_dis_dikdortgen(x11_->gosterge, x11_->pencere)) return d->dis;
    }
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(w_, &x, &y);
    SDL_GetWindowSize(w_, &w, &h);
    return PencereDikdortgeni{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                              static_cast<float>(h)};
  }
  float olcek() const override { return 1.0f; }
  std::optional<CalismaAlani> calisma_alani() const override { return ekranin_calisma_alani(w_); }
  std::optional<std::pair<int, int>> imlec_konumu() const override {
    // Bu karede bir düğme durum değiştirdiyse imlecin yeri o olayınkidir.
    if (auto d = kuyruk_.son_dugme_ekranda()) return d;
    // SDL'in bildiği yer, son okunan girdi olayınınkidir; sunucuya taze bir soru sorulur.
    if (x11_) {
      ::Window kok = 0, cocuk = 0;
      int kx = 0, ky = 0, px = 0, py = 0;
      unsigned maske = 0;
      if (XQueryPointer(x11_->gosterge, x11_->pencere, &kok, &cocuk, &kx, &ky, &px, &py, &maske))
        return std::pair{kx, ky};
    }
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return std::pair{x, y};
  }
  std::optional<std::uint64_t> yerel_tutamak() const override {
    auto x = x11_bilgisi(w_);
    if (!x) return std::nullopt;
    return static_cast<std::uint64_t>(x->pencere);
  }

  void sonraki_kare(std::chrono::milliseconds en_gec) override { zamanlayici_.iste(SabitSaat::now() + en_gec); }
  std::shared_ptr<Yenileyici> yenileyici() override { return yenileyici_; }
  void ekran_goruntusu_al(std::filesystem::path yol) override { goruntu_yolu_ = std::move(yol); }
  std::uint64_t kare_sayaci() const override { return surucu_ ? surucu_->sayilar().kare : 0; }
  std::uint64_t cizilen_kare_sayaci() const override { return surucu_ ? surucu_->sayilar().cizilen : 0; }
  TakasSayilari takas_sayilari() const override { return takaslar_; }

  std::optional<Doku> doku_yukle(const RgbaResim& r) override {
    if (r.genislik == 0 || r.yukseklik == 0 || r.rgba.size() != std::size_t{r.genislik} * r.yukseklik * 4)
      return std::nullopt;
    GLuint t = 0;
    glGenTextures(1, &t);
    if (t == 0) return std::nullopt;
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(r.genislik), static_cast<GLsizei>(r.yukseklik), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, r.rgba.data());
    dokular_.push_back(t);
    hasar_.hepsi_bozuk();
    return Doku{t, r.genislik, r.yukseklik};
  }
  ArayuzGorunumu& gorunum() override { return gorunum_; }
  bool koyu() const override { return koyu_; }

  // Kare arka ucu.
  SabitSaat::time_point simdi() override { return SabitSaat::now(); }
  void olaylari_bekle(std::optional<SabitSaat::time_point> son) override {
    SDL_Event e;
    bool var = false;
    if (!son) {
      var = SDL_WaitEventTimeout(&e, 60 * 60 * 1000) != 0;
    } else {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*son - SabitSaat::now()).count();
      var = ms > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(ms, 60 * 60 * 1000))) != 0
                   : SDL_PollEvent(&e) != 0;
    }
    while (var) {
      olay_isle(e);
      var = SDL_PollEvent(&e) != 0;
    }
    birakislari_denetle();
  }
  bool cizilebilir() override {
    const Uint32 f = SDL_GetWindowFlags(w_);
    const bool c = (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
    if (!c) hasar_.hepsi_bozuk();  // görününce ilk kare bütün çizilir
    return c;
  }
  void gecis_basi() override {
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, cw = 0, ch = 0;
    SDL_GetWindowSize(w_, &w, &h);
    SDL_GL_GetDrawableSize(w_, &cw, &ch);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    if (w > 0 && h > 0)
      io.DisplayFramebufferScale = ImVec2(static_cast<float>(cw) / static_cast<float>(w),
                                          static_cast<float>(ch) / static_cast<float>(h));
    ImGui_ImplOpenGL3_NewFrame();
    kapatma_iptal_ = false;
    koyu_ = gorunum_.kare_basi();
  }
  bool gecis_sonu() override {
    imleci_guncelle();
    const bool kapan = kapat_ || sonlandirma_istendi_ || (kapatma_istendi_ && !kapatma_iptal_);
    kapatma_istendi_ = false;
    birakilanlar_.clear();
    return kapan;
  }
  void ciz() override {
    ImDrawData* veri = ImGui::GetDrawData();
    if (!veri) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(w_, &w, &h);
    if (w != tampon_w_ || h != tampon_h_) {
      tampon_w_ = w;
      tampon_h_ = h;
      hasar_.hepsi_bozuk();
    }
    if (ImGui::GetIO().Fonts->TexID != yazi_dokusu_) {
      yazi_dokusu_ = ImGui::GetIO().Fonts->TexID;
      hasar_.hepsi_bozuk();
    }
    if (secenekler_.olcum_kipi) hasar_.hepsi_bozuk();
    HasarDikdortgeni hasar = hasar_.karsilastir(*veri);
    bool parcali_cizildi = false;
    const bool goruntu = goruntu_yolu_.has_value();
    if (hasar.bos() && !goruntu) return;  // ekranda değişen yok: ne çizim ne takas
    // Arka tampon takastan sonra korunmuyorsa ya da ölçek 1 değilse yalnız bütün kare çizilebilir.
    const bool parcali = arka_korunur_ && veri->FramebufferScale.x == 1.0f && veri->FramebufferScale.y == 1.0f;
    if (!parcali && (goruntu || !hasar.bos()))
      hasar = {veri->DisplayPos.x, veri->DisplayPos.y, veri->DisplayPos.x + veri->DisplaySize.x,
               veri->DisplayPos.y + veri->DisplaySize.y};
    if (!hasar.bos()) {
      const RenkRgba& t = secenekler_.temizleme_rengi;
      glViewport(0, 0, w, h);
      const PikselKutusu k = piksel_kutusu(hasar, veri->DisplayPos, w, h);
      const bool tam = k.x0 == 0 && k.y0 == 0 && k.x1 == w && k.y1 == h;
      parcali_cizildi = !tam;
      if (!tam) {
        kesmeleri_daralt(*veri, k, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(k.x0, h - k.y1, k.x1 - k.x0, k.y1 - k.y0);
      }
      glClearColor(t.r / 255.0f, t.g / 255.0f, t.b / 255.0f, t.a / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(veri);
      glDisable(GL_SCISSOR_TEST);
    }
    goruntuyu_yaz();
    if (!hasar.bos()) {
      if (kopya_ && parcali_cizildi && kopya_boyu_ == std::pair{w, h}) {
        // Arka tampon bütün karedir: yalnız değişen kutu pencereye gider. Bütün kare (ilk kare,
        // boyut değişince, yeniden görününce) takasla gider: tamponun boyu o zaman sunucudakiyle
        // yeni eşitlenir.
        const PikselKutusu k = piksel_kutusu(hasar, veri->DisplayPos, w, h);
        kopya_(x11_->gosterge, x11_->pencere, k.x0, h - k.y1, k.x1 - k.x0, k.y1 - k.y0);
      } else {
        SDL_GL_SwapWindow(w_);
        kopya_boyu_ = {w, h};  // sürücü çizim tamponunun boyunu takasta sunucudan okur
      }
      ++takaslar_.takas;
      if (parcali_cizildi) ++takaslar_.parcali;
    }
  }
  // Takastan sonra arka tamponun içeriği kalıyor mu (yazılımla çizen sürücülerde kalır): iki
  // farklı renkle temizleyip takas eder, arka tampondan ikincisini okursa kalır. Pencerede
  // görünen son renk temizleme rengidir.
  void arka_tamponu_sina() {
    const RenkRgba& t = secenekler_.temizleme_rengi;
    const RenkRgba once{t.r, t.g, static_cast<std::uint8_t>(t.b ^ 1), 255};
    const RenkRgba sonra{t.r, t.g, t.b, 255};
    for (const RenkRgba& r : {once, sonra}) {
      glClearColor(r.r / 255.0f, r.g / 255.0f, r.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(w_);
    }
    std::uint8_t piksel[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, piksel);
    arka_korunur_ = piksel[0] == sonra.r && piksel[1] == sonra.g && piksel[2] == sonra.b;
    // Kutu kopyası yalnız yazılımla çizen sürücüde (takası zaten ekranın yenilenmesini beklemez;
    // donanımda kopya dikey eşitlemesiz olurdu).
    if (arka_korunur_ && x11_ && !secenekler_.olcum_kipi) kopya_ = alt_tampon_kopyasi(*x11_);
  }

  // pencereyi_calistir'ın kullandıkları.
  // Açılış boyu ve yeri, gösterilmeden: pencere yöneticisi çerçevenin kenarlarını önceden
  // bildirirse onlarla, yoksa kenarsız; gerçek çerçeve görününce düzeltilir (XAcilisYerlesimi).
  void acilis_yerlesimi() {
    if (yerlesim_) yerlesim_->gosterilmeden();
  }
  void calistir(PencereUygulamasi& uygulama) {
    BitiriciSinyaller sinyaller([t = olay_turu_ + 1] {
      SDL_Event e{};
      e.type = t;
      SDL_PushEvent(&e);
    });
    KareSurucusu surucu(*this, *this, uygulama, kuyruk_, zamanlayici_, *istekler_, sdl_degistiricileri());
    surucu_ = &surucu;
    arka_tamponu_sina();
    zamanlayici_.iste(SabitSaat::now());  // ilk kare hemen
    surucu.calistir();
    surucu_ = nullptr;
  }
  void dokulari_birak() {
    if (!dokular_.empty()) glDeleteTextures(static_cast<GLsizei>(dokular_.size()), dokular_.data());
    dokular_.clear();
  }

 private:
  bool bu_pencere(Uint32 kimlik) const { return kimlik == SDL_GetWindowID(w_); }
  // Klavye olayları odaktaki pencereye gider; odak henüz bilinmiyorsa (0) süreçteki tek pencereye.
  bool klavyesi(Uint32 kimlik) const { return kimlik == 0 || bu_pencere(kimlik); }

  void olay_isle(const SDL_Event& e) {
    const auto hemen = [&] { zamanlayici_.iste(SabitSaat::now()); };
    if (e.type == olay_turu_) {
      istekler_->uyandirma_alindi();
      return;
    }
    if (e.type == olay_turu_ + 1) {
      sonlandirma_istendi_ = true;
      hemen();
      return;
    }
    switch (e.type) {
      case SDL_QUIT:
        kapatma_istendi_ = true;
        hemen();
        break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          birakilanlar_.emplace_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        hemen();
        break;
      case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) x_olayi(e.syswm.msg->msg.x11.event);
        break;
      case SDL_MOUSEMOTION:
        if (bu_pencere(e.motion.windowID))
          kuyruk_.ekle(PencereGirdisi::fare(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // X11'de düğmeler X olaylarından alınır (x_olayi): SDL düğme olayına farenin bildiği son
        // yerini koyar (pencere durağan imlecin altında taşındıysa eskidir) ve basılı sandığı bir
        // düğmenin yeni basışını atar. SDL'in olayları yalnız X bilgisi yoksa kullanılır.
        if (x11_) break;
        const bool basildi = e.type == SDL_MOUSEBUTTONDOWN;
        // İmleç pencereden çıkınca SDL farenin odağını bırakır; pencerenin dışında bırakılan düğmenin
        // olayı (basış bu pencerede, pencere onu tutuyordu: sürükleme) pencere kimliksiz gelir. O
        // bırakış da bu pencerenindir; basılı olmayan bir düğmenin bırakılışını kuyruk saymaz.
        if (const int d = fare_dugmesi(e.button.button);
            d >= 0 && (bu_pencere(e.button.windowID) || (!basildi && e.button.windowID == 0))) {
          kuyruk_.ekle(PencereGirdisi::fare_tusu(d, basildi, static_cast<float>(e.button.x),
                                                 static_cast<float>(e.button.y)));
        }
        break;
      }
      case SDL_MOUSEWHEEL:
        if (bu_pencere(e.wheel.windowID)) {
          const float yon = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
          kuyruk_.ekle(PencereGirdisi::teker(yon * e.wheel.preciseX, yon * e.wheel.preciseY));
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (klavyesi(e.key.windowID)) {
          const int kod = static_cast<int>(e.key.keysym.scancode);
          // SDL'in X11 sürücüsü aynı anda gelen bir bırakma ve basmayı (tuşun yinelenmesi; kısa art
          // arda basışlar da böyle görünür) bırakmasız bir "yineleme" basışına çevirir: o, bir
          // bırakma ve yeni bir basıştır.
          if (e.type == SDL_KEYDOWN && e.key.repeat) kuyruk_.ekle(PencereGirdisi::tus(kod, false));
          kuyruk_.ekle(PencereGirdisi::tus(kod, e.type == SDL_KEYDOWN));
        }
        break;
      case SDL_TEXTINPUT:
        if (klavyesi(e.text.windowID)) kuyruk_.ekle(PencereGirdisi::yazi(e.text.text));
        break;
      case SDL_WINDOWEVENT:
        if (!bu_pencere(e.window.windowID)) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            kapatma_istendi_ = true;
            hemen();
            break;
          case SDL_WINDOWEVENT_LEAVE:
            kuyruk_.ekle(PencereGirdisi::fare_ayrildi());
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            kuyruk_.ekle(PencereGirdisi::odak(true));
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            kuyruk_.ekle(PencereGirdisi::odak(false));
            break;
          case SDL_WINDOWEVENT_MOVED:
            if (!secenekler_.olcum_kipi) zamanlayici_.donem_ayarla(yenileme_donemi(w_));
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (!secenekler_.olcum_kipi) zamanlayici_.donem_ayarla(yenileme_donemi(w_));
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            hasar_.hepsi_bozuk();  // pencerenin içeriği yeniden gösterilmeli
            hemen();
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }

  // SDL'e ulaşan X olayı (SDL onu işlemeden önce kuyruğa koyar; ardından gelen SDL olayları bundandır).
  void x_olayi(const XEvent& xe) {
    if (!x11_) return;
    switch (xe.type) {
      case ButtonPress:
      case ButtonRelease: {
        if (xe.xbutton.window != x11_->pencere) break;
        // SDL'in düğme numaraları: 1-3 aynı, 4-7 tekerlek (SDL'in tekerlek olayından alınır), 8 ve
        // sonrası yan düğmeler (X1, X2).
        const unsigned b = xe.xbutton.button;
        const Uint8 sdl = b > 7 ? static_cast<Uint8>(b - (8 - SDL_BUTTON_X1)) : static_cast<Uint8>(b);
        // Olayın durumu olaydan önceki düğmelerdir: basılı bildiğimiz bir düğme orada bırakılmışsa
        // (bırakışı ulaşmadı) önce o bırakılır.
        kayip_birakislar(xe.xbutton.state, xe.xbutton.x, xe.xbutton.y, xe.xbutton.x_root, xe.xbutton.y_root);
        if (const int d = fare_dugmesi(sdl); d >= 0)
          dugme_ekle(d, xe.type == ButtonPress, xe.xbutton.x, xe.xbutton.y, xe.xbutton.x_root, xe.xbutton.y_root);
        break;
      }
      case MotionNotify:
        // SDL, yeri bildiğiyle aynı gidişi atar; bildiği yer pencere taşınınca eskidiğinden gerçek
        // bir gidiş de atılabilir. Gidiş X olayının yeriyle girer (aynısı gelirse birleşir).
        if (xe.xmotion.window == x11_->pencere) {
          kayip_birakislar(xe.xmotion.state, xe.xmotion.x, xe.xmotion.y, xe.xmotion.x_root, xe.xmotion.y_root);
          kuyruk_.ekle(PencereGirdisi::fare(static_cast<float>(xe.xmotion.x), static_cast<float>(xe.xmotion.y)));
        }
        break;
      case ConfigureNotify:
        // Pencere taşındı ya da boyu değişti (SDL kendi taşımasını zaten bildiği için bildirmez).
        if (xe.xconfigure.window == x11_->pencere) {
          imleci_sor();
          if (yerlesim_) yerlesim_->x_olayi(xe);
        }
        break;
      case MapNotify:
      case Expose:
      case VisibilityNotify:
        if (yerlesim_) yerlesim_->x_olayi(xe);
        break;
      case EnterNotify:
        if (xe.xcrossing.window == x11_->pencere) {
          kayip_birakislar(xe.xcrossing.state, xe.xcrossing.x, xe.xcrossing.y, xe.xcrossing.x_root, xe.xcrossing.y_root);
          kuyruk_.ekle(PencereGirdisi::fare(static_cast<float>(xe.xcrossing.x), static_cast<float>(xe.xcrossing.y)));
        }
        break;
      case LeaveNotify:
        if (xe.xcrossing.window == x11_->pencere)
          kayip_birakislar(xe.xcrossing.state, xe.xcrossing.x, xe.xcrossing.y, xe.xcrossing.x_root, xe.xcrossing.y_root);
        break;
      default:
        break;
    }
  }

  void dugme_ekle(int d, bool basildi, int x, int y, int kok_x, int kok_y) {
    if (basildi)
      x_basililar_ |= 1u << d;
    else
      x_basililar_ &= ~(1u << d);
    kuyruk_.ekle(PencereGirdisi::fare_tusu(d, basildi, static_cast<float>(x), static_cast<float>(y), std::pair{kok_x, kok_y}));
  }

  // Bir düğmenin bırakılışı pencereye hiç ulaşmayabilir: pencere basışla tutulurken taşınır, sunucu
  // bırakışı başka yere verir ya da hiç vermez (Xvfb'de hızlı bir bas-yürü-bırak). Arayüz takımı
  // düğmeyi basılı sanıp bir sonraki basışı görmezdi. Basılı bildiğimiz bir düğme, sonraki bir
  // işaretçi olayının (düğme, geçiş; gidişler SDL'e XInput2'yle gelir) ya da sunucuya sorulan
  // durumda bırakılmışsa bırakış o yerde eklenir.
  void kayip_birakislar(unsigned durum, int x, int y, int kok_x, int kok_y) {
    static constexpr unsigned MASKE[3] = {Button1Mask, Button3Mask, Button2Mask};  // sol, sağ, orta
    for (int d = 0; d < 3; ++d)
      if ((x_basililar_ & (1u << d)) && !(durum & MASKE[d])) dugme_ekle(d, false, x, y, kok_x, kok_y);
  }

  // Olaylar bitince: basılı bildiğimiz bir düğme varsa işaretçinin durumu sunucuya sorulur. Soru
  // gidiş-dönüştür: ondan önce doğan olaylar yanıttan önce gelir; kuyrukta olay varsa onlar önce
  // işlenir (bir sonraki bekleyişte).
  void birakislari_denetle() {
    if (!x11_ || !(x_basililar_ & 7u)) return;
    ::Window kok = 0, cocuk = 0;
    int kx = 0, ky = 0, px = 0, py = 0;
    unsigned maske = 0;
    if (!XQueryPointer(x11_->gosterge, x11_->pencere, &kok, &cocuk, &kx, &ky, &px, &py, &maske)) return;
    if (XEventsQueued(x11_->gosterge, QueuedAlready) > 0) return;
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    kayip_birakislar(maske, px, py, kx, ky);
  }

  // Pencere durağan imlecin altında taşınınca X gidiş olayı göndermez: imlecin pencere içindeki
  // yeni yeri sunucuya sorulur (dışındaysa ayrılış olayı gelir). Yoksa arayüz takımı imleci eski
  // yerinde sanır: orada başka bir öğe varsa o öğe önceki karede imlecin altında sayılır ve
  // üstüne binilebilen bir öğe (şeridin tutamağı) sonraki basışı almaz.
  void imleci_sor() {
    if (!x11_) return;
    ::Window kok = 0, cocuk = 0;
    int kx = 0, ky = 0, px = 0, py = 0;
    unsigned maske = 0;
    if (!XQueryPointer(x11_->gosterge, x11_->pencere, &kok, &cocuk, &kx, &ky, &px, &py, &maske)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(w_, &w, &h);
    if (px >= 0 && py >= 0 && px < w && py < h)
      kuyruk_.ekle(PencereGirdisi::fare(static_cast<float>(px), static_cast<float>(py)));
  }

  void imleci_guncelle() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return;
    const ImGuiMouseCursor c = ImGui::GetMouseCursor();
    if (c == imlec_) return;
    imlec_ = c;
    if (io.MouseDrawCursor || c == ImGuiMouseCursor_None) {
      SDL_ShowCursor(SDL_FALSE);
      return;
    }
    static constexpr SDL_SystemCursor SISTEM[ImGuiMouseCursor_COUNT] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO};
    const int i = c >= 0 && c < ImGuiMouseCursor_COUNT ? c : ImGuiMouseCursor_Arrow;
    if (!imlecler_[i]) imlecler_[i] = SDL_CreateSystemCursor(SISTEM[i]);
    if (imlecler_[i]) SDL_SetCursor(imlecler_[i]);
    SDL_ShowCursor(SDL_TRUE);
  }

  void goruntuyu_yaz() {
    if (!goruntu_yolu_) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(w_, &w, &h);
    if (w <= 0 || h <= 0) {
      goruntu_yolu_.reset();
      return;
    }
    // Pencere bu karede büyüdüyse ya da küçüldüyse kare eski boya göre dizilmiştir (ImGui boyu karenin
    // başında okur): görüntü, yeni boyla çizilen sonraki karede alınır.
    if (const ImDrawData* dd = ImGui::GetDrawData();
        dd && (std::lround(dd->DisplaySize.x * dd->FramebufferScale.x) != w ||
               std::lround(dd->DisplaySize.y * dd->FramebufferScale.y) != h)) {
      sonraki_kare(std::chrono::milliseconds(0));
      return;
    }
    const auto yol = std::move(*goruntu_yolu_);
    goruntu_yolu_.reset();
    std::vector<std::uint8_t> ham(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, ham.data());
    std::vector<std::uint8_t> ters(ham.size());
    const std::size_t satir = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
      std::copy_n(ham.data() + static_cast<std::size_t>(h - 1 - y) * satir, satir, ters.data() + y * satir);
    if (auto png = png_kodla(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), ters)) {
      if (Bos r = dosya_atomik_yaz(yol, *png); !r)
        fmt::print(stderr, "ekran görüntüsü yazılamadı: {}\n", r.hata().zincir());
    }
  }

  SDL_Window* w_;
  PencereSecenekleri secenekler_;
  Uint32 olay_turu_;
  std::shared_ptr<YenilemeIstekleri> istekler_;
  std::shared_ptr<SdlYenileyici> yenileyici_;
  GirdiKuyrugu kuyruk_;
  KareZamanlayicisi zamanlayici_;
  std::optional<X11Bilgisi> x11_;
  unsigned x_basililar_ = 0;  // X olaylarından kuyruğa basılı girmiş düğmeler (kuyruğun numarasıyla)
  KareSurucusu* surucu_ = nullptr;
  ArayuzGorunumu gorunum_;
  bool koyu_ = false;
  bool kapat_ = false;
  bool kapatma_istendi_ = false;
  bool kapatma_iptal_ = false;
  bool sonlandirma_istendi_ = false;  // bitirici bir sinyal geldi
  std::vector<std::filesystem::path> birakilanlar_;
  std::optional<std::filesystem::path> goruntu_yolu_;
  std::vector<GLuint> dokular_;
  CizimHasari hasar_;
  TakasSayilari takaslar_;
  bool arka_korunur_ = false;
  AltTamponKopyasi kopya_ = nullptr;
  std::pair<int, int> kopya_boyu_{-1, -1};  // son takasın boyu: kutu kopyası yalnız bu boyda
  // Açılış yeri ve gösterilişten sonraki denetimi (X yoksa hiç).
  std::optional<XAcilisYerlesimi> yerlesim_;
  bool gosterildi_ = false;
  bool kendi_yerlesimi_ = false;
  int tampon_w_ = 0, tampon_h_ = 0;
  ImTextureID yazi_dokusu_ = nullptr;
  ImGuiMouseCursor imlec_ = ImGuiMouseCursor_COUNT;
  std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> imlecler_{};
};

// Pencere, GL bağlamı ve ImGui bağlamı; nesneyle birlikte kapanır. SDL'in video alt sistemi süreç
// boyunca açık kalır: kapatılınca OpenGL sürücüsü bellekten atılır ve sürücünün kendi iç
// ayırmaları sahipsiz kalır; süreç başına bir iki pencere açıldığından açık tutmanın bedeli yoktur.
struct SdlOturumu {
  SDL_Window* pencere = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  bool sdl_arka_ucu = false;
  bool gl_arka_ucu = false;
  std::string durum_dosyasi;
  ~SdlOturumu() {
    if (gl_arka_ucu) ImGui_ImplOpenGL3_Shutdown();
    if (sdl_arka_ucu) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext(imgui);
    if (gl) SDL_GL_DeleteContext(gl);
    if (pencere) SDL_DestroyWindow(pencere);
  }
};

Uint32 pencere_bayraklari(const PencereSecenekleri& s) {
  Uint32 b = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (s.yeniden_boyutlanir) b |= SDL_WINDOW_RESIZABLE;
  if (s.kenarsiz) b |= SDL_WINDOW_BORDERLESS;
  if (s.hep_ustte) b |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (!s.gorev_cubugunda) b |= SDL_WINDOW_SKIP_TASKBAR;
  return b;
}

void simgeyi_ayarla(SDL_Window* w, const RgbaResim& r) {
  if (r.genislik == 0 || r.yukseklik == 0 || r.rgba.size() != std::size_t{r.genislik} * r.yukseklik * 4) return;
  SDL_Surface* y = SDL_CreateRGBSurfaceFrom(const_cast<std::uint8_t*>(r.rgba.data()), static_cast<int>(r.genislik),
                                            static_cast<int>(r.yukseklik), 32, static_cast<int>(r.genislik * 4),
                                            0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  if (!y) return;
  SDL_SetWindowIcon(w, y);
  SDL_FreeSurface(y);
}

}  // namespace

Bos pencereyi_calistir(const PencereSecenekleri& s, const PencereKurucu& kurucu) {
  SdlOturumu o;
  SDL_SetHint(SDL_HINT_APP_NAME, s.uygulama_adi.c_str());
  // Yalnız X11: ekran yoksa SDL'in ekransız sürücülerine düşülmez (görünmez bir pencere olurdu);
  // pencere sistemi açılamaz.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Bitirici sinyalleri pencere kendisi işler (BitiriciSinyaller); SDL'in işleyicisi onları
  // kapatma isteğine (SDL_QUIT) çevirirdi, o da tepsisi olan pencereyi yalnız gizlerdi. Son pencerenin
  // kapatılması da SDL_QUIT üretmez: kapatma düğmesi pencerenin kapatma olayıdır.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return Hata(fmt::format("pencere sistemi açılamadı: {}", SDL_GetError()));
  // X olayları da gelir: düğme olaylarının kendi yerleri onlardadır.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

  // X11'de başlığı yalnız programın başlık yazıcısı koyar (SDL'in başlık yazışı _NET_WM_NAME'in
  // dönüştürme arabelleğini bırakır); başka sistemde SDL.
  o.pencere = SDL_CreateWindow(nullptr, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(s.ic_boyut.w + 0.5f), static_cast<int>(s.ic_boyut.h + 0.5f),
                               pencere_bayraklari(s));
  if (!o.pencere) return Hata(fmt::format("pencere açılamadı: {}", SDL_GetError()));
  const auto x = x11_bilgisi(o.pencere);
  if (!x) SDL_SetWindowTitle(o.pencere, s.baslik.c_str());
  if (x) {
    x11_sinifi_ayarla(*x, s.uygulama_adi);
    x_basligi_yaz(x->gosterge, x->pencere, s.baslik);
    if (!s.gorev_cubugunda) {
      x11_durum_ekle(*x, "_NET_WM_STATE_SKIP_TASKBAR");
      x11_durum_ekle(*x, "_NET_WM_STATE_SKIP_PAGER");
    }
    if (s.hep_ustte) x11_durum_ekle(*x, "_NET_WM_STATE_ABOVE");
    XFlush(x->gosterge);
  }
  if (s.en_kucuk_boyut)
    SDL_SetWindowMinimumSize(o.pencere, static_cast<int>(s.en_kucuk_boyut->w + 0.5f),
                             static_cast<int>(s.en_kucuk_boyut->h + 0.5f));
  if (s.simge) simgeyi_ayarla(o.pencere, *s.simge);

  o.gl = SDL_GL_CreateContext(o.pencere);
  if (!o.gl) return Hata(fmt::format("OpenGL bağlamı açılamadı: {}", SDL_GetError()));
  SDL_GL_MakeCurrent(o.pencere, o.gl);
  // Sürücü veriyorsa takas ekranın yenilenmesini bekler; vermese de kareler kare saatine bağlıdır.
  if (s.olcum_kipi || SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);

  IMGUI_CHECKVERSION();
  o.imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  if (s.durum_dosyasi) {
    o.durum_dosyasi = s.durum_dosyasi->string();
    io.IniFilename = o.durum_dosyasi.c_str();
    io.IniSavingRate = static_cast<float>(s.durum_kayit_araligi.count());
  } else {
    io.IniFilename = nullptr;
  }
  io.LogFilename = nullptr;
  if (!ImGui_ImplSDL2_InitForOpenGL(o.pencere, o.gl)) return Hata("arayüz takımı pencereye bağlanamadı");
  o.sdl_arka_ucu = true;
  if (!ImGui_ImplOpenGL3_Init("#version 150")) return Hata("arayüz takımı OpenGL'e bağlanamadı");
  o.gl_arka_ucu = true;

  SdlPencere p(o.pencere, s);
  p.acilis_yerlesimi();
  auto sonuc = kurucu(p);
  if (!sonuc) return std::move(sonuc).hata();
  std::unique_ptr<PencereUygulamasi> uygulama = std::move(*sonuc);
  if (s.baslangicta_gorunur) p.goster();
  p.calistir(*uygulama);
  if (io.IniFilename) ImGui::SaveIniSettingsToDisk(io.IniFilename);
  uygulama.reset();
  p.dokulari_birak();
  return {};
}

void hata_kutusu_goster(std::string_view metin) {
  std::fwrite(metin.data(), 1, metin.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // Ekran yoksa kutu gösterilemez; SDL'in yedek yolu (zenity) o zaman kendi uyarısını standart
  // hataya yazardı.
  const char* ekran = std::getenv("DISPLAY");
  if (!ekran || !*ekran) return;
  const std::string m(metin);
  (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kestrova", m.c_str(), nullptr);
}

}  // namespace kestrova

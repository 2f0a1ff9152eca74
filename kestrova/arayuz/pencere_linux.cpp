// Linux: pencere katmanı SDL2 (X11 sürücüsü), OpenGL 3 ve ImGui'nin SDL2/OpenGL3 arka uçlarıyla.
//
// - Pencere gizli yaratılır; X11 sınıfı (WM_CLASS) ve seçenekler gösterilmeden önce ayarlanır.
//   "Görev çubuğunda yok" _NET_WM_STATE_SKIP_TASKBAR, "gösterilince etkinleşmez"
//   SDL_WINDOW_NO_ACTIVATION_WHEN_SHOWN ipucu (SDL bunu _NET_WM_USER_TIME 0 ile yapar).
// - Döngü olay bekler: SDL_WaitEventTimeout, bekleme süresi en yakın kare isteğine göre. Başka iş
//   parçacıklarının yenileme istekleri kayıtlı bir SDL kullanıcı olayıyla döngüyü uyandırır
//   (SDL_PushEvent iş parçacığı güvenlidir). Girdiden sonra iki kare daha çizilir: ImGui bir
//   tıklamanın ve üstüne gelmenin sonucunu bir sonraki karede gösterir.
// - Ekran görüntüsü: kare çizildikten sonra arka tampon glReadPixels ile okunur, satırlar ters
//   çevrilir, PNG olarak bütün dosya yazılır.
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
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Yenileme isteklerinin ortak durumu: pencere kapanınca `acik` düşer, istekler yok sayılır.
struct YenilemeDurumu {
  std::mutex kilit;
  bool acik = true;
  Uint32 olay_turu = 0;
  std::atomic<std::int64_t> en_erken{INT64_MAX};  // SabitSaat'in nanosaniyesi

  void iste(SabitSaat::time_point zaman) {
    const std::int64_t ns = zaman.time_since_epoch().count();
    std::int64_t eski = en_erken.load();
    while (ns < eski && !en_erken.compare_exchange_weak(eski, ns)) {
    }
    std::lock_guard k(kilit);
    if (!acik) return;
    SDL_Event e{};
    e.type = olay_turu;
    SDL_PushEvent(&e);
  }
};

class SdlYenileyici final : public Yenileyici {
 public:
  explicit SdlYenileyici(std::shared_ptr<YenilemeDurumu> d) : d_(std::move(d)) {}
  void yenile() override { d_->iste(SabitSaat::now()); }
  void yenile(std::chrono::milliseconds sonra) override { d_->iste(SabitSaat::now() + sonra); }

 private:
  std::shared_ptr<YenilemeDurumu> d_;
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

class SdlPencere final : public Pencere {
 public:
  SdlPencere(SDL_Window* w, const PencereSecenekleri& s) : w_(w), secenekler_(s) {
    durum_ = std::make_shared<YenilemeDurumu>();
    durum_->olay_turu = SDL_RegisterEvents(1);
    yenileyici_ = std::make_shared<SdlYenileyici>(durum_);
  }
  ~SdlPencere() override {
    std::lock_guard k(durum_->kilit);
    durum_->acik = false;
  }

  void goster() override {
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, secenekler_.gosterilince_etkinlesir ? "0" : "1");
    SDL_ShowWindow(w_);
  }
  void gizle() override { SDL_HideWindow(w_); }
  void kucult() override { SDL_MinimizeWindow(w_); }
  void geri_getir() override { SDL_RestoreWindow(w_); }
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
    const float s = olcek();
    SDL_SetWindowSize(w_, static_cast<int>(b.w * s + 0.5f), static_cast<int>(b.h * s + 0.5f));
  }
  void konum_ayarla(float x, float y) override {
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
    int x = 0, y = 0, w = 0, h = 0, ust = 0, sol = 0, alt = 0, sag = 0;
    SDL_GetWindowPosition(w_, &x, &y);
    SDL_GetWindowSize(w_, &w, &h);
    SDL_GetWindowBordersSize(w_, &ust, &sol, &alt, &sag);
    const float s = olcek();
    return PencereDikdortgeni{(x - sol) / s, (y - ust) / s, (w + sol + sag) / s, (h + ust + alt) / s};
  }
  float olcek() const override { return 1.0f; }
  std::optional<CalismaAlani> calisma_alani() const override {
    int ekran = SDL_GetWindowDisplayIndex(w_);
    if (ekran < 0) ekran = 0;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(ekran, &r) != 0) return std::nullopt;
    return CalismaAlani{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
                        static_cast<float>(r.y + r.h)};
  }
  std::optional<std::pair<int, int>> imlec_konumu() const override {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return std::pair{x, y};
  }
  std::optional<std::uint64_t> yerel_tutamak() const override {
    auto x = x11_bilgisi(w_);
    if (!x) return std::nullopt;
    return static_cast<std::uint64_t>(x->pencere);
  }

  void sonraki_kare(std::chrono::milliseconds en_gec) override {
    const auto z = SabitSaat::now() + en_gec;
    if (z < sonraki_) sonraki_ = z;
  }
  std::shared_ptr<Yenileyici> yenileyici() override { return yenileyici_; }
  void ekran_goruntusu_al(std::filesystem::path yol) override { goruntu_yolu_ = std::move(yol); }
  std::uint64_t kare_sayaci() const override { return kare_; }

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
    return Doku{t, r.genislik, r.yukseklik};
  }
  ArayuzGorunumu& gorunum() override { return gorunum_; }
  bool koyu() const override { return koyu_; }

  // Döngünün kullandıkları.
  void olay_isle(const SDL_Event& e) {
    if (e.type == SDL_QUIT) kapatma_istendi_ = true;
    if (e.type == SDL_DROPFILE && e.drop.file) {
      birakilanlar_.emplace_back(e.drop.file);
      SDL_free(e.drop.file);
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
        e.window.windowID == SDL_GetWindowID(w_))
      kapatma_istendi_ = true;
  }
  Uint32 uyandirma_turu() const { return durum_->olay_turu; }
  SabitSaat::time_point sonraki_zaman() const {
    const auto istek = SabitSaat::time_point(SabitSaat::duration(durum_->en_erken.load()));
    return std::min(sonraki_, istek);
  }
  void kare_basla() {
    sonraki_ = SabitSaat::time_point::max();
    // Zamanı gelmiş istekler bu karede karşılanır; daha ilerisi için olanlar (o arada başka bir iş
    // parçacığından gelmiş olabilir) yerinde kalır.
    std::int64_t v = durum_->en_erken.load();
    if (v <= SabitSaat::now().time_since_epoch().count()) durum_->en_erken.compare_exchange_strong(v, INT64_MAX);
    kapatma_iptal_ = false;
    koyu_ = gorunum_.kare_basi();
  }
  // Kare bitti: kapanmalı mı.
  bool kare_bitti() {
    ++kare_;
    const bool kapan = kapat_ || (kapatma_istendi_ && !kapatma_iptal_);
    kapatma_istendi_ = false;
    birakilanlar_.clear();
    return kapan;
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
  void dokulari_birak() {
    if (!dokular_.empty()) glDeleteTextures(static_cast<GLsizei>(dokular_.size()), dokular_.data());
    dokular_.clear();
  }

 private:
  SDL_Window* w_;
  PencereSecenekleri secenekler_;
  std::shared_ptr<YenilemeDurumu> durum_;
  std::shared_ptr<SdlYenileyici> yenileyici_;
  ArayuzGorunumu gorunum_;
  bool koyu_ = false;
  bool kapat_ = false;
  bool kapatma_istendi_ = false;
  bool kapatma_iptal_ = false;
  std::vector<std::filesystem::path> birakilanlar_;
  SabitSaat::time_point sonraki_ = SabitSaat::time_point::min();
  std::optional<std::filesystem::path> goruntu_yolu_;
  std::uint64_t kare_ = 0;
  std::vector<GLuint> dokular_;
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
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return Hata(fmt::format("pencere sistemi açılamadı: {}", SDL_GetError()));

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

  o.pencere = SDL_CreateWindow(s.baslik.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(s.ic_boyut.w + 0.5f), static_cast<int>(s.ic_boyut.h + 0.5f),
                               pencere_bayraklari(s));
  if (!o.pencere) return Hata(fmt::format("pencere açılamadı: {}", SDL_GetError()));
  if (auto x = x11_bilgisi(o.pencere)) {
    x11_sinifi_ayarla(*x, s.uygulama_adi);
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
  SDL_GL_SetSwapInterval(0);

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
  auto sonuc = kurucu(p);
  if (!sonuc) return std::move(sonuc).hata();
  std::unique_ptr<PencereUygulamasi> uygulama = std::move(*sonuc);
  if (s.baslangicta_gorunur) p.goster();

  const RenkRgba& t = s.temizleme_rengi;
  int ek_kare = 1;  // ilk kare hemen
  bool bitti = false;
  while (!bitti) {
    SDL_Event e;
    bool olay_var = false;
    if (ek_kare > 0) {
      olay_var = SDL_PollEvent(&e) != 0;
    } else {
      const auto kalan = p.sonraki_zaman() - SabitSaat::now();
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(kalan).count();
      if (ms > 0) {
        olay_var = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(ms, 60 * 60 * 1000))) != 0;
      } else {
        olay_var = SDL_PollEvent(&e) != 0;
      }
    }
    // Basılan düğmenin yeri: arayüz takımı imleci karenin başında SDL'in son durumundan okur; bir
    // kareye birikmiş bas-yürü-bırak olaylarında basış o yerde görülmezdi (hızlı sürükleme basılan
    // öğeyi hiç tutmazdı). Düğme olayı kareyi bitirir, kalanlar sonraki karelere kalır.
    std::optional<ImVec2> basis;
    while (olay_var) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      p.olay_isle(e);
      // Yenileme isteği dışındaki her olay (girdi, pencere olayları) iki kare çizdirir.
      if (e.type != p.uyandirma_turu()) ek_kare = 2;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        basis = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
      }
      if (e.type == SDL_MOUSEBUTTONUP) break;
      olay_var = SDL_PollEvent(&e) != 0;
    }
    if (ek_kare == 0 && p.sonraki_zaman() > SabitSaat::now()) continue;
    if (ek_kare > 0) --ek_kare;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (basis) io.MousePos = *basis;
    p.kare_basla();
    ImGui::NewFrame();
    uygulama->kare(p);
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(o.pencere, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(t.r / 255.0f, t.g / 255.0f, t.b / 255.0f, t.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    p.goruntuyu_yaz();
    SDL_GL_SwapWindow(o.pencere);
    bitti = p.kare_bitti();
  }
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

// SDL2 ve OpenGL kitaplıkları program açılırken değil, ilk çağrıldıklarında yüklenir (dlopen).
//
// SDL2 Debian'da ses (PulseAudio, ALSA, libsndfile ve kodekleri), D-Bus, systemd, Wayland ve DRM
// kitaplıklarıyla gelir: programın açılışta yüklediği 81 kitaplığın 34'ü onundur ve her sürecin
// (host, hizmet, boru komutları, görüntüleyici) açılışını ~8 ms uzatır. Pencereli kipler SDL'i ilk
// çağrılarında yükler; görüntüleyici bunu bağlantı kurulurken yapar.
//
// Buradaki işlevler SDL'in ve OpenGL'in kendi bildirimleriyle tanımlanır (başlıklarındaki
// imzalarla derleyici denetler) ve kitaplıktaki asıl işleve geçer. Programın çağırdığı her işlev
// burada olmalıdır: eksik olan bağlamada tanımsız kalır. Kitaplık yüklenemezse SDL_Init -1 döndürür
// ve SDL_GetError nedenini verir; SDL_Init'ten önce çağrılabilenler (SDL_SetHint, SDL_WasInit,
// SDL_Quit, SDL_ShowSimpleMessageBox) başarısız bir yanıt döndürür. Başka bir işlevin yüklenmemiş
// kitaplıkla çağrılması bir programlama hatasıdır: satırını yazıp süreci durdurur.
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

class Kitaplik {
 public:
  explicit Kitaplik(const char* dosya) : dosya_(dosya) {}

  // Programın çağırdığı bir işlev (program başlarken, main'den önce kaydedilir).
  bool kaydet(const char* ad) {
    adlar_.push_back({ad, nullptr});
    return true;
  }

  // Kitaplığı ilk çağrıda açar ve kayıtlı bütün işlevleri o anda bulur; kitaplık ya da işlev
  // yoksa boş. İşlevler sonradan tek tek aranmaz: dlsym dinamik yükleyicinin kilidini alır ve
  // süreçte başka bir kitaplık yüklenirken (H.264 çözücüsünün onlarca ms süren yüklemesi) bekler;
  // pencerenin ilk kez çağrılan her işlevi o yüklemenin bitmesini beklerdi.
  //
  // Kitaplık RTLD_LAZY ile açılır: SDL'in getirdiği kitaplıkların (ses, Wayland, D-Bus, systemd…)
  // kendi işlev bağlantıları açılışta değil, ilk çağrıldıklarında çözülür; görüntüleyicinin
  // çağırmadığı binlercesi hiç çözülmez. İlk çağrıdaki çözüm, işlev çağıranın kendi bağımlılığında
  // bulunduğunda, dlsym gibi yükleyicinin kilidini almaz.
  void* islev(const char* ad) {
    std::call_once(bir_kez_, [this] {
      tutamak_ = ::dlopen(dosya_, RTLD_LAZY | RTLD_LOCAL);
      if (!tutamak_) {
        const char* h = ::dlerror();
        hata_ = h ? h : dosya_;
        return;
      }
      for (auto& [a, f] : adlar_) f = ::dlsym(tutamak_, a);
    });
    if (!tutamak_) return nullptr;
    for (const auto& [a, f] : adlar_)
      if (std::strcmp(a, ad) == 0) return f;
    return ::dlsym(tutamak_, ad);
  }

  const char* hata() const { return hata_.c_str(); }

 private:
  const char* dosya_;
  std::vector<std::pair<const char*, void*>> adlar_;
  std::once_flag bir_kez_;
  void* tutamak_ = nullptr;
  std::string hata_;
};

Kitaplik& sdl_kitapligi() {
  static Kitaplik k("libSDL2-2.0.so.0");
  return k;
}

Kitaplik& gl_kitapligi() {
  static Kitaplik k("libOpenGL.so.0");
  return k;
}

const char* sdl_yukleme_hatasi() {
  static const std::string metin = std::string("SDL2 kitaplığı yüklenemedi: ") + sdl_kitapligi().hata();
  return metin.c_str();
}

template <class F>
F istege_bagli(Kitaplik& k, const char* ad) {
  return reinterpret_cast<F>(k.islev(ad));
}

template <class F>
F gerekli(Kitaplik& k, const char* ad) {
  void* f = k.islev(ad);
  if (!f) {
    std::fprintf(stderr, "%s kitaplıkta yok: %s\n", ad, k.hata());
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

}  // namespace
}  // namespace kestrova

// Her işlev kitaplığına program başlarken kaydedilir: kitaplık açılınca hepsi birden bulunur.
#define KITAPLIGA_KAYDET(kitaplik, ad) \
  namespace {                          \
  [[maybe_unused]] const bool ad##_kayitli = kitaplik.kaydet(#ad); \
  }

// Kitaplık yüklenmeden çağrılamayan işlev.
#define SDL_AKTAR(donus, ad, parametreler, argumanlar)                                       \
  KITAPLIGA_KAYDET(::kestrova::sdl_kitapligi(), ad)                                         \
  extern "C" donus ad parametreler {                                                        \
    static const auto asil = ::kestrova::gerekli<decltype(&ad)>(::kestrova::sdl_kitapligi(), #ad); \
    return asil argumanlar;                                                                 \
  }

// Kitaplık yüklenemediyse `yoksa` döndüren işlev.
#define SDL_OZEL(donus, ad, parametreler, argumanlar, yoksa)                                      \
  KITAPLIGA_KAYDET(::kestrova::sdl_kitapligi(), ad)                                              \
  extern "C" donus ad parametreler {                                                             \
    static const auto asil = ::kestrova::istege_bagli<decltype(&ad)>(::kestrova::sdl_kitapligi(), #ad); \
    if (!asil) return yoksa;                                                                     \
    return asil argumanlar;                                                                      \
  }

#define GL_AKTAR(donus, ad, parametreler, argumanlar)                                       \
  KITAPLIGA_KAYDET(::kestrova::gl_kitapligi(), ad)                                         \
  extern "C" donus ad parametreler {                                                       \
    static const auto asil = ::kestrova::gerekli<decltype(&ad)>(::kestrova::gl_kitapligi(), #ad); \
    return asil argumanlar;                                                                \
  }

// SDL2 (programın, ImGui arka ucunun ve görüntüleyici penceresinin kullandıkları).
SDL_AKTAR(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))
SDL_AKTAR(int, SDL_ConvertPixels, (int width, int height, Uint32 src_format, const void * src, int src_pitch, Uint32 dst_format, void * dst, int dst_pitch), (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))
SDL_AKTAR(SDL_Surface *, SDL_CreateRGBSurfaceFrom, (void *pixels, int width, int height, int depth, int pitch, Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask), (pixels, width, height, depth, pitch, Rmask, Gmask, Bmask, Amask))
SDL_AKTAR(SDL_Cursor *, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))
SDL_AKTAR(SDL_Window *, SDL_CreateWindow, (const char *title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))
SDL_AKTAR(void, SDL_DestroyWindow, (SDL_Window * window), (window))
SDL_AKTAR(Uint8, SDL_EventState, (Uint32 type, int state), (type, state))
SDL_AKTAR(int, SDL_FlashWindow, (SDL_Window * window, SDL_FlashOperation operation), (window, operation))
SDL_AKTAR(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))
SDL_AKTAR(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
SDL_AKTAR(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
SDL_AKTAR(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
SDL_AKTAR(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_AKTAR(void *, SDL_GL_GetProcAddress, (const char *proc), (proc))
SDL_AKTAR(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
SDL_AKTAR(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
SDL_AKTAR(int, SDL_GL_SetSwapInterval, (int interval), (interval))
SDL_AKTAR(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))
SDL_AKTAR(Sint16, SDL_GameControllerGetAxis, (SDL_GameController *gamecontroller, SDL_GameControllerAxis axis), (gamecontroller, axis))
SDL_AKTAR(Uint8, SDL_GameControllerGetButton, (SDL_GameController *gamecontroller, SDL_GameControllerButton button), (gamecontroller, button))
SDL_AKTAR(SDL_GameController *, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
SDL_AKTAR(char *, SDL_GetClipboardText, (), ())
SDL_AKTAR(int, SDL_GetCurrentDisplayMode, (int displayIndex, SDL_DisplayMode * mode), (displayIndex, mode))
SDL_AKTAR(const char *, SDL_GetCurrentVideoDriver, (), ())
SDL_AKTAR(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect))
SDL_AKTAR(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect))
SDL_OZEL(const char *, SDL_GetError, (), (), ::kestrova::sdl_yukleme_hatasi())
SDL_AKTAR(Uint32, SDL_GetGlobalMouseState, (int *x, int *y), (x, y))
SDL_AKTAR(SDL_Window *, SDL_GetKeyboardFocus, (), ())
SDL_AKTAR(SDL_Keymod, SDL_GetModState, (), ())
SDL_AKTAR(SDL_Window *, SDL_GetMouseFocus, (), ())
SDL_AKTAR(Uint32, SDL_GetMouseState, (int *x, int *y), (x, y))
SDL_AKTAR(Uint64, SDL_GetPerformanceCounter, (), ())
SDL_AKTAR(Uint64, SDL_GetPerformanceFrequency, (), ())
SDL_AKTAR(int, SDL_GetWindowBordersSize, (SDL_Window * window, int *top, int *left, int *bottom, int *right), (window, top, left, bottom, right))
SDL_AKTAR(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
SDL_AKTAR(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
SDL_AKTAR(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
SDL_AKTAR(void, SDL_GetWindowPosition, (SDL_Window * window, int *x, int *y), (window, x, y))
SDL_AKTAR(void, SDL_GetWindowSize, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_AKTAR(void, SDL_GetWindowSizeInPixels, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_AKTAR(SDL_Surface *, SDL_GetWindowSurface, (SDL_Window * window), (window))
SDL_AKTAR(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info))
SDL_AKTAR(void, SDL_HideWindow, (SDL_Window * window), (window))
SDL_OZEL(int, SDL_Init, (Uint32 flags), (flags), -1)
SDL_OZEL(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
SDL_AKTAR(int, SDL_LockSurface, (SDL_Surface * surface), (surface))
SDL_AKTAR(void, SDL_MinimizeWindow, (SDL_Window * window), (window))
SDL_AKTAR(int, SDL_PeepEvents, (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType), (events, numevents, action, minType, maxType))
SDL_AKTAR(int, SDL_PollEvent, (SDL_Event * event), (event))
SDL_AKTAR(void, SDL_PumpEvents, (), ())
SDL_AKTAR(int, SDL_PushEvent, (SDL_Event * event), (event))
SDL_OZEL(void, SDL_Quit, (), (), )
SDL_AKTAR(void, SDL_RaiseWindow, (SDL_Window * window), (window))
SDL_AKTAR(Uint32, SDL_RegisterEvents, (int numevents), (numevents))
SDL_AKTAR(void, SDL_RestoreWindow, (SDL_Window * window), (window))
SDL_AKTAR(int, SDL_SetClipboardText, (const char *text), (text))
SDL_AKTAR(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))
SDL_OZEL(SDL_bool, SDL_SetHint, (const char *name, const char *value), (name, value), SDL_FALSE)
SDL_AKTAR(void, SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface * icon), (window, icon))
SDL_AKTAR(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))
SDL_AKTAR(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
SDL_AKTAR(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
SDL_AKTAR(void, SDL_SetWindowTitle, (SDL_Window * window, const char *title), (window, title))
SDL_AKTAR(int, SDL_ShowCursor, (int toggle), (toggle))
SDL_OZEL(int, SDL_ShowSimpleMessageBox, (Uint32 flags, const char *title, const char *message, SDL_Window *window), (flags, title, message, window), -1)
SDL_AKTAR(void, SDL_ShowWindow, (SDL_Window * window), (window))
SDL_OZEL(void, SDL_TLSCleanup, (), (), )
SDL_AKTAR(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface))
SDL_AKTAR(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
SDL_AKTAR(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect * rects, int numrects), (window, rects, numrects))
SDL_AKTAR(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
SDL_AKTAR(void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y))
SDL_OZEL(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)
SDL_AKTAR(void, SDL_free, (void *mem), (mem))

// OpenGL (ana pencere; ImGui'nin OpenGL 3 arka ucu kendi yükleyicisini kullanır).
GL_AKTAR(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
GL_AKTAR(void, glClear, (GLbitfield mask), (mask))
GL_AKTAR(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha))
GL_AKTAR(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
GL_AKTAR(void, glDisable, (GLenum cap), (cap))
GL_AKTAR(void, glEnable, (GLenum cap), (cap))
GL_AKTAR(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
GL_AKTAR(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
GL_AKTAR(void, glReadBuffer, (GLenum mode), (mode))
GL_AKTAR(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels))
GL_AKTAR(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
GL_AKTAR(void, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalFormat, width, height, border, format, type, pixels))
GL_AKTAR(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
GL_AKTAR(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

#include "kestrova/hesap/curl_kitapligi.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace kestrova {

namespace {

struct Yukleme {
  CurlKitapligi k;
  bool tamam = false;
  std::string neden;
};

template <class F>
bool bul(void* kitaplik, F& islev, const char* ad, std::string& neden) {
  islev = reinterpret_cast<std::remove_reference_t<F>>(dlsym(kitaplik, ad));
  if (!islev && neden.empty()) neden = std::string(ad) + " bulunamadı";
  return islev != nullptr;
}

Yukleme yukle() {
  Yukleme y;
  // Kitaplık süreç bitene dek açık kalır (bağlantı tutamakları ve küresel durumu ona aittir).
  void* l = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!l) {
    const char* e = dlerror();
    y.neden = e ? e : "libcurl.so.4 açılamadı";
    return y;
  }
  // libcurl'ün TLS kitaplığı (OpenSSL) süreç kapanırken kendini temizlemesin: arka plandaki bir HTTPS
  // isteği (sürüm denetimi gibi) kapanış sırasında sürüyorsa temizlenmiş kitaplığa dokunup çökerdi.
  if (void* tls = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    constexpr std::uint64_t KAPANISTA_TEMIZLEME_YOK = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
    using Hazirla = int (*)(std::uint64_t, const void*);
    if (auto f = reinterpret_cast<Hazirla>(dlsym(tls, "OPENSSL_init_crypto"))) (void)f(KAPANISTA_TEMIZLEME_YOK, nullptr);
  }
  CURLcode (*global_init)(long) = nullptr;
  CurlKitapligi& k = y.k;
  std::string& n = y.neden;
  // Her işlev aranır (eksiklerin hepsi nedene yazılsın diye kısa devre yok).
  bool hepsi = true;
  hepsi = bul(l, global_init, "curl_global_init", n) && hepsi;
  hepsi = bul(l, k.easy_init, "curl_easy_init", n) && hepsi;
  hepsi = bul(l, k.easy_cleanup, "curl_easy_cleanup", n) && hepsi;
  hepsi = bul(l, k.easy_reset, "curl_easy_reset", n) && hepsi;
  hepsi = bul(l, k.easy_setopt, "curl_easy_setopt", n) && hepsi;
  hepsi = bul(l, k.easy_perform, "curl_easy_perform", n) && hepsi;
  hepsi = bul(l, k.easy_getinfo, "curl_easy_getinfo", n) && hepsi;
  hepsi = bul(l, k.easy_strerror, "curl_easy_strerror", n) && hepsi;
  hepsi = bul(l, k.slist_append, "curl_slist_append", n) && hepsi;
  hepsi = bul(l, k.slist_free_all, "curl_slist_free_all", n) && hepsi;
  hepsi = bul(l, k.url, "curl_url", n) && hepsi;
  hepsi = bul(l, k.url_cleanup, "curl_url_cleanup", n) && hepsi;
  hepsi = bul(l, k.url_set, "curl_url_set", n) && hepsi;
  hepsi = bul(l, k.url_get, "curl_url_get", n) && hepsi;
  hepsi = bul(l, k.bellek_birak, "curl_free", n) && hepsi;
  if (!hepsi) return y;
  if (const CURLcode r = global_init(CURL_GLOBAL_DEFAULT); r != CURLE_OK) {
    y.neden = "curl_global_init başarısız";
    return y;
  }
  y.tamam = true;
  return y;
}

std::mutex& yukleme_kilidi() {
  static std::mutex m;
  return m;
}

Yukleme yuklenen;
bool denendi = false;
bool kapaniyor = false;
std::atomic<const CurlKitapligi*> hazir{nullptr};

// Süreç kapanırken yükleme başlamaz, süren bir yükleme de bitmeden kapanış ilerlemez: arka plandaki
// bir iş parçacığının (sürüm denetimi gibi) kitaplığı ve TLS kitaplığını yüklemesi, sürecin kitaplık
// kapanışlarıyla çakışmasın.
struct KapanisBekcisi {
  KapanisBekcisi() {
    std::atexit([] {
      std::lock_guard k(yukleme_kilidi());
      kapaniyor = true;
    });
  }
} kapanis_bekcisi;

}  // namespace

const CurlKitapligi* curl_kitapligi(std::string* neden) {
  if (const CurlKitapligi* k = hazir.load(std::memory_order_acquire)) return k;
  std::lock_guard kilit(yukleme_kilidi());
  if (!denendi) {
    if (kapaniyor) {
      if (neden) *neden = "program kapanıyor";
      return nullptr;
    }
    yuklenen = yukle();
    denendi = true;
    if (yuklenen.tamam) hazir.store(&yuklenen.k, std::memory_order_release);
  }
  if (!yuklenen.tamam) {
    if (neden) *neden = yuklenen.neden;
    return nullptr;
  }
  return &yuklenen.k;
}

}  // namespace kestrova

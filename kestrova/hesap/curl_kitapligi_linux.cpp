#include "kestrova/hesap/curl_kitapligi.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "cekirdek/tel/gec_kitaplik.hpp"

namespace kestrova {

namespace {

struct Yukleme {
  CurlKitapligi k;
  bool tamam = false;
  std::string neden;
};

Yukleme yukle() {
  Yukleme y;
  // Kitaplığın açılışı, işlevlerin aranışı ve hata metni öteki geç yüklenen kitaplıklarınkiyle
  // ortak (cekirdek/tel/gec_kitaplik.hpp). Kitaplık süreç bitene dek açık kalır (bağlantı
  // tutamakları ve küresel durumu ona aittir).
  GecKitaplik l("libcurl.so.4", "libcurl");
  // Açılmamış kitaplıkta arama bir şey bulmaz; hata (açılış ya da eksik işlev) tek yerde okunur.
  CURLcode (*global_init)(long) = nullptr;
  CurlKitapligi& k = y.k;
  l.bul(global_init, "curl_global_init")
      .bul(k.easy_init, "curl_easy_init")
      .bul(k.easy_cleanup, "curl_easy_cleanup")
      .bul(k.easy_reset, "curl_easy_reset")
      .bul(k.easy_setopt, "curl_easy_setopt")
      .bul(k.easy_perform, "curl_easy_perform")
      .bul(k.easy_getinfo, "curl_easy_getinfo")
      .bul(k.easy_strerror, "curl_easy_strerror")
      .bul(k.slist_append, "curl_slist_append")
      .bul(k.slist_free_all, "curl_slist_free_all")
      .bul(k.url, "curl_url")
      .bul(k.url_cleanup, "curl_url_cleanup")
      .bul(k.url_set, "curl_url_set")
      .bul(k.url_get, "curl_url_get")
      .bul(k.bellek_birak, "curl_free");
  if (auto s = l.sonuc(); !s) {
    const Hata& h = s.hata();
    y.neden = h.nedenler.empty() ? h.mesaj : h.nedenler.front();
    return y;
  }
  // libcurl'ün TLS kitaplığı (OpenSSL) süreç kapanırken kendini temizlemesin: arka plandaki bir HTTPS
  // isteği (sürüm denetimi gibi) kapanış sırasında sürüyorsa temizlenmiş kitaplığa dokunup çökerdi.
  // curl_global_init OpenSSL'i hazırlamadan önce söylenir.
  if (void* tls = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    constexpr std::uint64_t KAPANISTA_TEMIZLEME_YOK = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
    using Hazirla = int (*)(std::uint64_t, const void*);
    if (auto f = reinterpret_cast<Hazirla>(dlsym(tls, "OPENSSL_init_crypto"))) (void)f(KAPANISTA_TEMIZLEME_YOK, nullptr);
  }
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

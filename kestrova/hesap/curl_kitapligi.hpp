// libcurl program açılırken değil, ilk HTTPS isteğinde yüklenir: görüntüleyici, tepsi ve hizmet
// onu ve otuz kadar bağımlılığını yüklemeyi beklemez. Başlık yalnız türler ve sabitler içindir.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kestrova {

struct CurlKitapligi {
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  CURLU* (*url)() = nullptr;
  void (*url_cleanup)(CURLU*) = nullptr;
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int) = nullptr;
  void (*bellek_birak)(void*) = nullptr;
};

// Yüklenmiş ve `curl_global_init` ile hazırlanmış kitaplık (süreçte bir kez); yüklenemediyse boş,
// `neden` (verildiyse) nedenini söyler.
const CurlKitapligi* curl_kitapligi(std::string* neden = nullptr);

}  // namespace kestrova

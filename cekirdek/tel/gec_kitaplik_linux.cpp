/*
 * Opens a library and keeps the first failure as text, so lookups can be chained and the outcome
 * asked for once, after the last one.
 */
#include "cekirdek/tel/gec_kitaplik.hpp"

#include <dlfcn.h>

#include <utility>

namespace kestrova {

GecKitaplik::GecKitaplik(const char* dosya, std::string ad) : ad_(std::move(ad)) {
  // RTLD_LOCAL: kitaplığın simgeleri süreçteki başka kitaplıkların aramalarına karışmaz.
  tutamak_ = ::dlopen(dosya, RTLD_NOW | RTLD_LOCAL);
  if (!tutamak_) {
    const char* h = ::dlerror();
    neden_ = h ? h : dosya;
  }
}

void* GecKitaplik::simge_bul(const char* simge) {
  if (!tutamak_) return nullptr;
  void* f = ::dlsym(tutamak_, simge);
  // Later missing names do not replace the first; a failed dlopen returned above with its own
  // reason.
  if (!f && neden_.empty()) neden_ = std::string(simge) + " işlevi kitaplıkta yok";
  return f;
}

Bos GecKitaplik::sonuc() const {
  if (neden_.empty()) return {};
  return Hata(ad_ + " yüklenemedi", neden_);
}

}  // namespace kestrova

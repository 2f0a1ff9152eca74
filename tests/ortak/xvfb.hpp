// Testlere kendi Xvfb sunucusu: boş bir ekran numarasını Xvfb kendisi seçer (-displayfd).
#pragma once

#include <sys/types.h>

#include <string>

namespace kestrova::test {

class XvfbSunucusu {
 public:
  // Sunucuyu başlatır ve hazır olunca döner; DISPLAY ortam değişkenini ona ayarlar.
  explicit XvfbSunucusu(unsigned genislik = 1280, unsigned yukseklik = 720, unsigned derinlik = 24);
  ~XvfbSunucusu();
  XvfbSunucusu(const XvfbSunucusu&) = delete;
  XvfbSunucusu& operator=(const XvfbSunucusu&) = delete;

  bool hazir() const { return !ekran_.empty(); }
  // ":N" biçiminde ekran adı; başlamadıysa boş.
  const std::string& ekran() const { return ekran_; }
  const std::string& hata() const { return hata_; }

 private:
  pid_t pid_ = -1;
  std::string ekran_;
  std::string hata_;
};

}  // namespace kestrova::test

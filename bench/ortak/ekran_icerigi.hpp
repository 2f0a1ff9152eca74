// Ölçümlerin ekran içeriği kareleri ve kendi Xvfb sunucusu.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova::olcum {

// Sabit bir masaüstü (yazı dolu bir panel, görev çubuğu) üstünde her karede 12 piksel kayan
// 640 × 480'lik bir yazı penceresi: ekran içeriği kodlamasının tipik yükü.
std::vector<Kare> masaustu_kareleri(std::uint32_t genislik, std::uint32_t yukseklik, int adet);

// Ölçüm süresince kendi Xvfb sunucusu (-displayfd); DISPLAY'i ona ayarlar.
class XvfbOlcum {
 public:
  XvfbOlcum(unsigned genislik, unsigned yukseklik);
  ~XvfbOlcum();
  XvfbOlcum(const XvfbOlcum&) = delete;
  XvfbOlcum& operator=(const XvfbOlcum&) = delete;
  bool hazir() const { return !ekran_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string ekran_;
};

}  // namespace kestrova::olcum

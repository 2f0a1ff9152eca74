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

// Beyaz zemin üstünde `satir_yuksekligi` aralıklı koyu yazı satırları (bir terminalin uzun metni):
// genislik × yukseklik BGRA, satır adımı genislik × 4.
Kare yazi_sayfasi(std::uint32_t genislik, std::uint32_t yukseklik, std::uint32_t satir_yuksekligi, std::uint32_t tohum);

// Bütün ekranı kaplayan, her karede değişen gürültülü renk geçişi (videonun kodlama yükü).
Kare video_karesi(std::uint32_t genislik, std::uint32_t yukseklik, int n);

// Ölçüm süresince kendi Xvfb sunucusu (-displayfd); DISPLAY'i ona ayarlar.
class XvfbOlcum {
 public:
  XvfbOlcum(unsigned genislik, unsigned yukseklik);
  ~XvfbOlcum();
  XvfbOlcum(const XvfbOlcum&) = delete;
  XvfbOlcum& operator=(const XvfbOlcum&) = delete;
  bool hazir() const { return !ekran_.empty(); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string ekran_;
};

}  // namespace kestrova::olcum

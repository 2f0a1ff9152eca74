// Ölçümlerin karşılaştırma kodlayıcısı: x264 (libavcodec'in libx264'ü, ultrafast, zerolatency),
// süreç içinde. Süresi yalnız kodlama çağrılarıdır (kare gönderme ve paket alma); I420'ye dönüşüm
// çağıranın işidir.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova::olcum {

class X264 {
 public:
  // libx264 yoksa ya da açılamazsa hata.
  static Sonuc<std::unique_ptr<X264>> ac(std::uint32_t genislik, std::uint32_t yukseklik, std::uint32_t kbit,
                                         int is_parcacigi);
  ~X264();
  X264(const X264&) = delete;
  X264& operator=(const X264&) = delete;

  // Bir kareyi kodlar; çıkan bayt sayısı (x264 zerolatency her kareye bir paket verir).
  Sonuc<std::size_t> kodla(const I420Resim& resim);
  std::chrono::nanoseconds sure() const { return sure_; }

 private:
  X264() = default;
  struct Ic;
  std::unique_ptr<Ic> ic_;
  std::chrono::nanoseconds sure_{0};
};

}  // namespace kestrova::olcum

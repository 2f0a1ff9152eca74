// X seçiminin özellik yanıtlarının okunuşu (X'ten bağımsız, fuzz edilebilir parça): bir özelliğin
// kabul edilip edilmediği ve INCR ile parça parça gelen içeriğin birleştirilmesi. X çağrıları
// pano_izleyici_linux.cpp'dedir; karşıdaki seçim sahibi başka bir programdır, ne gönderdiği bilinmez.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

// Okunan bir seçimin en çok boyu (tek parça ya da INCR'le birleşmiş bütün).
inline constexpr std::size_t PANO_OKUMA_SINIRI = 64u * 1024 * 1024;

// XGetWindowProperty'nin bir yanıtı.
struct PanoOzelligi {
  int bicim = 0;               // 8, 16 ya da 32
  bool incr = false;           // türü INCR
  unsigned long kalan = 0;     // okunmadan kalan bayt (0 değilse özellik sınırdan büyüktü)
  std::span<const std::uint8_t> veri;
};

// Özelliğin içeriği: eksiksiz okunmuş 8 bitlik bir değer baytlarıyla; eksiksiz bir INCR işareti
// (32 bit) boş içerik (parçalar ardından gelir); başka her şey yok.
std::optional<Baytlar> pano_ozelligi_icerigi(const PanoOzelligi& o);

// INCR parçalarının birleştirilmesi: her parça eklenir, boş parça sonu gösterir. Sınırı aşan ya
// da okunamayan bir parça birleştirmeyi bozar.
class PanoParcaBirlestirici {
 public:
  enum class Durum { Suruyor, Bitti, Bozuldu };
  // Bir parçanın içeriği (`pano_ozelligi_icerigi`nin sonucu).
  Durum ekle(const std::optional<Baytlar>& parca);
  Durum durum() const { return durum_; }
  // Bitti ise bütün içerik.
  const Baytlar& icerik() const { return icerik_; }

 private:
  Durum durum_ = Durum::Suruyor;
  Baytlar icerik_;
};

}  // namespace kestrova

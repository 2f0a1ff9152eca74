// Görüntüleyici oturumunun aktarım ve pano teklifi durumu: oturumun görevleri yazar, pencere okur.
//
// Sayaçlar kilitsiz okunan atomik değerlerdir; adlar, hata metni, bekleyen pano teklifi ve son
// kaydedilen dosya ayrı ayrı kilitlidir ve her kilit kısa süre, tek başına tutulur.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kestrova {

// Kendi kilidiyle korunan bir değer.
template <class T>
class Kilitli {
 public:
  T oku() const {
    std::lock_guard<std::mutex> k(m_);
    return d_;
  }
  void yaz(T v) {
    std::lock_guard<std::mutex> k(m_);
    d_ = std::move(v);
  }
  // Değeri boşaltıp eski halini döndürür (optional alanlar için "al").
  T al() {
    std::lock_guard<std::mutex> k(m_);
    return std::exchange(d_, T{});
  }
  template <class F>
  auto ile(F&& f) {
    std::lock_guard<std::mutex> k(m_);
    return f(d_);
  }

 private:
  mutable std::mutex m_;
  T d_{};
};

struct PanoTeklifi {
  uint64_t toplam = 0;  // bayt
  uint32_t adet = 0;
  uint8_t taraf = 2;  // 0 bu bilgisayarda, 1 karşı bilgisayarda kopyalandı, 2 yok
  bool operator==(const PanoTeklifi&) const = default;
};

struct AktarimPaylasimi {
  std::atomic<uint64_t> alinan_bayt{0};
  std::atomic<uint64_t> alinacak_bayt{0};
  std::atomic<uint64_t> gonderilen_bayt{0};
  std::atomic<uint64_t> gonderilecek_bayt{0};
  Kilitli<std::string> alinan_ad;
  Kilitli<std::string> gonderilen_ad;
  Kilitli<std::optional<std::string>> aktarim_hatasi;
  Kilitli<PanoTeklifi> pano_teklifi;
  // Bir indirmenin kaydettiği son dosyanın yolu; pencere alır ve boşaltır.
  Kilitli<std::optional<std::string>> son_kaydedilen;
};

}  // namespace kestrova

// Oturumun aktarım ilerlemesi: oturumun aktarım ve pano görevleri yazar, uygulama (görüntüleyici
// penceresi, hostun durum göstergesi) okur.
//
// Sayaçlar kilitsiz okunan atomik değerlerdir; adlar, son ileti, duyurulan aktarım ve son alınan
// öğe ayrı ayrı kilitlidir ve her kilit kısa süre, tek başına tutulur. Saf başlıktır (Asio yok):
// pencere kodu da içerir.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "cekirdek/tel/kilitli.hpp"

namespace kestrova {

// Oturumun tek duyurulmuş (büyük, henüz gönderilmemiş) aktarımı.
struct AktarimOzetDurumu {
  std::uint64_t aktarim = 0;
  std::uint64_t toplam = 0;  // bayt
  std::uint32_t adet = 0;
  // 0: bu taraf duyurdu ve bekletiyor, 1: karşı taraf duyurdu, 2: bekleyen yok.
  std::uint8_t asama = 2;
  bool operator==(const AktarimOzetDurumu&) const = default;
};

// Uygulamanın "duyurulan dosyaları istiyorum" bildirimi. Uygulama `ver` ile kaldırır; oturumun
// bekleyen görevi kendi uyandırıcısını kurar. Kimse beklemiyorken verilen istek sayılır ve
// bekleyen görev ilk fırsatta görür.
class IstekBildirimi {
 public:
  void ver() {
    std::function<void()> u;
    {
      std::lock_guard k(kilit_);
      ++sayac_;
      u = uyandirici_;
    }
    if (u) u();
  }
  std::uint64_t sayac() const {
    std::lock_guard k(kilit_);
    return sayac_;
  }
  void uyandirici_kur(std::function<void()> u) {
    std::lock_guard k(kilit_);
    uyandirici_ = std::move(u);
  }

 private:
  mutable std::mutex kilit_;
  std::uint64_t sayac_ = 0;
  std::function<void()> uyandirici_;
};

struct AktarimIlerlemesi {
  std::atomic<std::uint64_t> alinan_bayt{0};
  std::atomic<std::uint64_t> alinacak_bayt{0};
  std::atomic<std::uint64_t> gonderilen_bayt{0};
  std::atomic<std::uint64_t> gonderilecek_bayt{0};
  Kilitli<std::string> alinan_ad;
  Kilitli<std::string> gonderilen_ad;
  // Kullanıcıya gösterilen son hata ya da ret metni.
  Kilitli<std::optional<std::string>> mesaj;
  Kilitli<AktarimOzetDurumu> ozet;
  IstekBildirimi istek;
  // Dosya yöneticisinden başlatılan bir aktarımın son biten öğesinin adı; pencere alır ve boşaltır.
  Kilitli<std::optional<std::string>> son_alinan;
  // Dosya yöneticisinden başlatılan aktarımlar için panelin durum satırı (indirilemeyen bir öğe,
  // biten ya da başarısız bir yükleme); pencere alır ve boşaltır.
  Kilitli<std::optional<std::string>> panel_durumu;

  void sayaclari_sifirla() {
    alinan_bayt = 0;
    alinacak_bayt = 0;
    gonderilen_bayt = 0;
    gonderilecek_bayt = 0;
  }
};

// Pencerenin eski adı: aynı kayıt.
using AktarimPaylasimi = AktarimIlerlemesi;

}  // namespace kestrova

// Tarayıcıyla girişin geri dönüşü için 127.0.0.1 üzerinde bir TCP dinleyicisi ve kabul edilen
// bağlantı: işletim sisteminin soketlerine ince bir katman (Linux'ta yerel_dinleyici_linux.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

class YerelBaglanti {
 public:
  explicit YerelBaglanti(int tutamak) : tutamak_(tutamak) {}
  ~YerelBaglanti();
  YerelBaglanti(YerelBaglanti&& o) noexcept : tutamak_(o.tutamak_) { o.tutamak_ = -1; }
  YerelBaglanti& operator=(YerelBaglanti&& o) noexcept;
  YerelBaglanti(const YerelBaglanti&) = delete;
  YerelBaglanti& operator=(const YerelBaglanti&) = delete;

  // Bloklayıcı kipe geçer; okuma ve yazma en çok `sure` bekler. Başarısızlıklar önemsenmez.
  void bekleme_suresi_koy(std::chrono::milliseconds sure);
  // Okunan bayt sayısı; karşı kapattıysa 0; okuma başarısızsa ya da süre dolduysa yok.
  std::optional<std::size_t> oku(std::span<char> tampon);
  // Hepsini gönderir; başarısızlıklar önemsenmez.
  void gonder(std::string_view veri);

 private:
  int tutamak_ = -1;
};

class YerelDinleyici {
 public:
  // 127.0.0.1'de sistemin seçtiği kapıda, bloklamayan kipte dinler. Açılamazsa
  // "Giriş hazırlanamadı: {}"; kapısı okunamaz ya da kipi kurulamazsa sistemin metni.
  static Sonuc<YerelDinleyici> ac();
  ~YerelDinleyici();
  YerelDinleyici(YerelDinleyici&& o) noexcept : tutamak_(o.tutamak_), kapi_(o.kapi_) { o.tutamak_ = -1; }
  YerelDinleyici& operator=(YerelDinleyici&& o) noexcept;
  YerelDinleyici(const YerelDinleyici&) = delete;
  YerelDinleyici& operator=(const YerelDinleyici&) = delete;

  std::uint16_t kapi() const { return kapi_; }
  // Bekleyen bir bağlantı; kuyruk boşsa yok; başka bir kabul hatası sistemin metni.
  Sonuc<std::optional<YerelBaglanti>> kabul();

 private:
  YerelDinleyici(int tutamak, std::uint16_t kapi) : tutamak_(tutamak), kapi_(kapi) {}
  int tutamak_ = -1;
  std::uint16_t kapi_ = 0;
};

}  // namespace kestrova

// X11 modüllerinin ortak yardımcıları (yalnız Linux kaynaklarında kullanılır).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kestrova::x11 {

// Xlib'in öntanımlı hata işleyicisi süreci bitirir; bunun yerine hatalar, etkin bir tuzak varsa
// ona yazılır, yoksa yok sayılır. İlk X bağlantısından önce bir kez kurulur.
void hata_isleyicisini_kur();

// Bir istek dizisinin X hatalarını yakalar: kurulurken ve `bitir`de, işlendiği henüz bilinmeyen
// istek varsa XSync yapar (yanıtlı bir istekle biten dizi, görüntü alma gibi, gidiş dönüşsüz biter).
class HataTuzagi {
 public:
  explicit HataTuzagi(Display* d);
  ~HataTuzagi();
  HataTuzagi(const HataTuzagi&) = delete;
  HataTuzagi& operator=(const HataTuzagi&) = delete;
  // Bekleyen istekleri bitirir; ilk hatanın kodunu (yoksa 0) döndürür.
  int bitir();

 private:
  Display* d_;
  int kod_ = 0;
  int* onceki_;
  bool bitti_ = false;
};

struct EkranKapatici {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using EkranBaglantisi = std::unique_ptr<Display, EkranKapatici>;

// DISPLAY'deki X sunucusuna bağlanır (hata işleyicisini de kurar); olmazsa boş.
EkranBaglantisi baglan();

// X sunucusuyla paylaşılan bellekteki bir ZPixmap resmi (MIT-SHM). Bölüt, sunucu bağlandıktan sonra
// silinmek üzere işaretlenir: iki taraf da ayrılınca (süreç ölse de) kendiliğinden gider. Uzak bir
// X sunucusu bölüte bağlanamaz; `kur` bunu hatasıyla yakalar ve false döner.
class ShmResmi {
 public:
  // Resmin ardından bölüte eklenecek bayt sayısı, resmin satır uzunluğu belli olunca.
  using EkBoyu = std::size_t (*)(const XImage&);

  ShmResmi() = default;
  ~ShmResmi() { birak(); }
  ShmResmi(const ShmResmi&) = delete;
  ShmResmi& operator=(const ShmResmi&) = delete;

  // w × h'lik resmi (varsa öncekini bırakıp) kurar ve sunucuya bağlar. `salt_okunur`: sunucu
  // bölüte yazmaz (yalnız resim koyma); görüntü almak için yazabilmelidir. Olmazsa false; yarım
  // kalan bırakılmıştır.
  bool kur(Display* d, Visual* gorsel, int derinlik, unsigned w, unsigned h, bool salt_okunur, EkBoyu ek = nullptr);
  // Sunucu bölütten ayrılır (XSync ile: ayrıldığı bilinmeden bellek bırakılmaz), sonra bellek.
  void birak();

  XImage* resim() const { return resim_; }
  // Resmin bayt sayısı; ek bölge bunun hemen ardındadır.
  std::size_t boy() const { return resim_ ? std::size_t(resim_->bytes_per_line) * std::size_t(resim_->height) : 0; }
  char* ek() const { return resim_ ? resim_->data + boy() : nullptr; }

 private:
  Display* d_ = nullptr;
  XImage* resim_ = nullptr;
  XShmSegmentInfo bilgi_{0, -1, nullptr, False};
  bool bagli_ = false;
};

}  // namespace kestrova::x11

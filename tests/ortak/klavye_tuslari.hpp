// Sınamanın X ekranındaki klavyesi: düzeni setxkbmap ile kurmak, ana bloğun tuşlarının 1.–4.
// düzeylerindeki karakterleri ve ölü tuşları saymak (ekranın kendi haritasından, Xlib'in çözdüğü
// gibi) ve tuşlara XTest ile tuş kodlarıyla basmak (bir insanın klavyesi gibi).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace kestrova::test {

// setxkbmap'i ekranda çalıştırır, ör. {"tr"} ya da {"-layout", "tr", "-variant", "f"}; başarıda true.
bool duzen_kur(const std::string& gosterge, const std::vector<std::string>& setxkbmap);

struct DuzeyliTus {
  unsigned kod = 0;    // X tuş kodu
  bool shift = false;  // sol Shift ile
  bool altgr = false;  // üçüncü düzey kaydırmasıyla (AltGr)
  std::uint32_t simge = 0;
  char32_t karakter = 0;  // ölü tuşta 0
};

// Ana bloğun yazı tuşlarının (TLDE … AB10, BKSL, LSGT, boşluk) birinci gruptaki 1.–4. düzeylerinin
// yazılabilir karakterleri, tuş ve düzey sırasıyla; karakter, `kilitler` (ör. LockMask) açıkken
// Xlib'in bu tuş ve değiştiricilerle çözdüğüdür. Ölü tuşlar yoktur. Bağlantı düzen kurulduktan
// sonra açılmış olmalı (Xlib haritayı ilk kullanışta okur).
std::vector<DuzeyliTus> duzey_tuslari(Display* d, unsigned kilitler = 0);
// Aynı tuşların ölü tuş düzeyleri (karakter 0, simge ölü tuşunki).
std::vector<DuzeyliTus> olu_tuslar(Display* d);
// Listede bu karakteri yazan ilk tuş.
std::optional<DuzeyliTus> karakter_tusu(const std::vector<DuzeyliTus>& tuslar, char32_t c);

// Ekranın klavyesine XTest ile basar. Basılan her tuş kodu sırasıyla kaydedilir.
class TusBasici {
 public:
  // `ara_ms`: sunucu her olayı bir öncekinden bu kadar sonra işler (sunucu zamanı milisaniyedir:
  // aynı anda bırakılıp yeniden basılan tuşu pencere sistemi kitaplıkları, ör. SDL, kendiliğinden
  // tekrar sanır; bir insanın iki vuruşu arasında da zaman vardır).
  explicit TusBasici(const std::string& gosterge, unsigned ara_ms = 2);
  ~TusBasici();
  TusBasici(const TusBasici&) = delete;
  TusBasici& operator=(const TusBasici&) = delete;
  bool hazir() const { return d_ != nullptr; }
  Display* ekran() const { return d_; }

  // XKB tuş adının (ör. "RALT", "KP7") tuş kodu; yoksa 0.
  unsigned ad_kodu(const char* ad);
  void bas(unsigned kod, bool basili);
  void vur(unsigned kod);
  // Tuşa düzeyinin değiştiricileriyle basar (Shift, AltGr; önce basılır, sonra bırakılır).
  void yaz(const DuzeyliTus& t);
  // Pencereye klavye odağını verir ve sunucu onu işleyene dek bekler.
  bool odakla(unsigned long pencere);
  // Gönderilenler sunucuda işlensin.
  void esitle();
  const std::vector<unsigned>& basilanlar() const { return basilanlar_; }
  void kaydi_sil() { basilanlar_.clear(); }

 private:
  Display* d_ = nullptr;
  unsigned ara_ms_;
  unsigned shift_ = 0, altgr_ = 0;
  std::vector<unsigned> basilanlar_;
};

}  // namespace kestrova::test

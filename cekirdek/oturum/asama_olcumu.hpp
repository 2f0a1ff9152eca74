// H.264 döngüsünün aşama ölçümü (ölçüm programları içindir; öntanımlı olarak kapalıdır).
//
// `KESTROVA_OLCUM_H264` bir dosya yolu verirse hostun H.264 döngüsü her turda yakalama,
// küçültme, dönüşüm, kodlama çağrısı, teslim, aralık uykusu ve dolu pencerenin beklenmesinde geçen
// duvar süresini ve döngü iş parçacığının işlemci süresini toplar; toplamları sürecin bütün
// işlemci süresiyle birlikte en çok 250 ms arayla o dosyaya yazar (geçici dosyaya yazıp adını
// değiştirerek: okuyan hep bütün bir dosya görür). Toplamlar sürecin başından beridir (bütün
// oturumların döngüleri); okuyan iki okuma arasındaki farkı alır. Değişken yoksa ya da boşsa hiçbir şey ölçülmez ve
// yazılmaz.
//
// Dosya biçimi: her satırda bir ad ve boşlukla ayrılmış ondalık sayılar.
//   sure <ölçümün başından beri duvar ns>
//   tur <tur> yakalanan <yeni kare> kodlanan <gönderilen kare> atlanan <kodlayıcının atladığı>
//   tazeleme <durgun resim tazelemesi> bayt <gönderilen bayt> pencere_dolu <pencere dolu başlayan
//   tur> bayat <pencere beklenirken bir parça bırakıldığı için atılan hazır kare>
//   asama <ad> <duvar ns> <döngü iş parçacığının işlemci ns>   (ad: yakalama, olcekleme,
//       kodla_cagrisi, teslim, bekleme: kare aralığının kalanı, pencere_bekleme: kodlanmış kare
//       onay beklerken)
//   kodlayici cevirme <duvar ns> kodlama <duvar ns>   (kodla_cagrisi'nin içinden: BGRA → I420
//       dönüşümü ve kodlayıcının kendi kodlama çağrısı)
//   islemci dongu <ns> surec <ns>
//   kodlayici_adi <son kodlayan döngünün kodlayıcısının adı, boşluksuz yazılır>
// Döngünün dışındaki iş parçacıkları (çerçeve göndericisi ve taşıma: paketleme, gönderme; büyük
// alanlarda dönüşümün işçileri) yalnız `surec - dongu` farkında görünür.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cekirdek/goruntu/kodlama.hpp"

namespace kestrova {

enum class Asama : std::uint8_t { Yakalama, Olcekleme, KodlaCagrisi, Teslim, Bekleme, PencereBekleme };
inline constexpr std::size_t kAsamaSayisi = 6;

// Çağıran iş parçacığının ve sürecin şimdiye dek harcadığı işlemci süresi.
std::chrono::nanoseconds iplik_islemci_suresi();
std::chrono::nanoseconds surec_islemci_suresi();

// Bir döngünün ölçümü: kapalıysa her işlemi boştur.
class AsamaOlcumu {
 public:
  // `dosya` boşsa kapalı.
  explicit AsamaOlcumu(std::string dosya);
  bool acik() const { return !dosya_.empty(); }

  // Aşamaların kronometresi: kurulduğu ya da son `ekle`nin çağrıldığı andan bu yana geçen duvar ve
  // iş parçacığı işlemci süresini bir aşamaya yazar.
  class Sayac {
   public:
    explicit Sayac(AsamaOlcumu& o);
    // Başlangıçtan bu yana geçeni `a`ya ekler ve yeniden başlatır.
    void ekle(Asama a);

   private:
    AsamaOlcumu& o_;
    std::chrono::steady_clock::time_point duvar_{};
    std::chrono::nanoseconds islemci_{0};
  };

  void tur() { ++tur_; }
  void yakalandi() { ++yakalanan_; }
  void tazelendi() { ++tazeleme_; }
  void atlandi() { ++atlanan_; }
  void pencere_dolu() { ++pencere_dolu_; }
  void bayatladi() { ++bayat_; }
  void kodlandi(std::uint64_t bayt) {
    ++kodlanan_;
    bayt_ += bayt;
  }
  // Kodlayıcının kendi sayaçları (toplam; döngünün kodlayıcısının kuruluşundan beri).
  void kodlayici(const KodlayiciSayaclari& s) { kodlayici_ = s; }
  // Kareleri kodlayan kodlayıcının adı (`kodlayici_adi`: donanım kodlayıcısı ya da "OpenH264").
  void kodlayici_adi(std::string ad) { kodlayici_adi_ = std::move(ad); }
  // Zamanı geldiyse (ya da `simdi_yaz`) toplamları sürecin toplamlarına katıp dosyaya yazar.
  void belki_yaz(bool simdi_yaz = false);
  ~AsamaOlcumu();
  AsamaOlcumu(const AsamaOlcumu&) = delete;
  AsamaOlcumu& operator=(const AsamaOlcumu&) = delete;

 private:
  friend class Sayac;
  std::string dosya_;
  std::chrono::steady_clock::time_point son_yazim_{};
  std::uint64_t tur_ = 0, yakalanan_ = 0, kodlanan_ = 0, atlanan_ = 0, tazeleme_ = 0, bayt_ = 0, pencere_dolu_ = 0,
                bayat_ = 0;
  std::chrono::nanoseconds duvar_[kAsamaSayisi]{}, islemci_[kAsamaSayisi]{};
  // Kodlayıcının toplamları ve bunların sürecin toplamlarına katılmış kısmı.
  KodlayiciSayaclari kodlayici_, katilan_;
  std::string kodlayici_adi_;
  std::chrono::nanoseconds dongu_islemci_{0};  // son yazımdaki iş parçacığı süresi
};

}  // namespace kestrova

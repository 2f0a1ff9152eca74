// H.264 kodlayıcı tutucusu ve bit akışı yardımcıları.
//
// `Kodlayici` yakalanan kareleri H.264 erişim birimlerine çevirir: önce donanım kodlayıcısını
// (mf.hpp) dener, açılamaz ya da hata verirse o tutucu için kalıcı olarak OpenH264'e geçer.
// `KESTROVA_KODLAYICI=yazilim` donanım kodlayıcısını baştan yasaklar. Çözücü cozucu.hpp'dedir.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cekirdek/goruntu/kare_farki.hpp"
#include "cekirdek/goruntu/mf.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Yazılım kodlayıcısının en büyük resmi (yatay; dik tutulan ekranlarda 2160 × 3840).
inline constexpr std::uint32_t kYazilimEnBuyukGenislik = 3840;
inline constexpr std::uint32_t kYazilimEnBuyukYukseklik = 2160;
// Bit hızı üst sınırı (bit/sn), kuruluşta da canlı değişiklikte de.
inline constexpr std::uint32_t kEnBuyukBitHizi = 40000000;

// Bir kodlamanın sonucu.
struct KodlanmisKare {
  // Annex-B erişim birimi; kodlayıcı bu kareyi atladıysa boş.
  std::vector<std::uint8_t> veri;
  // Erişim birimi bir anahtar (IDR) resim taşıyor.
  bool anahtar = false;
  // Kodlanan resmin asıl boyutu. Yazılım yolunda tek sayılı kenarlar çifte doldurulur (son sütun
  // ya da satır tekrarlanır) ve çok büyük ekranlar önce küçültülür; görüntüleyici çözdüğü resmi
  // bu boyuta kırpar (`resmi_kirp`).
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

// Kodlayıcının kendisinden okunan hız ayarları (bit/sn, kare/sn), bkz. `yazilim_hizlari`.
struct KodlayiciHizlari {
  std::uint32_t hedef_bit = 0;
  std::uint32_t en_buyuk_bit = 0;
  float kare_hizi = 0;
};

class Kodlayici {
 public:
  // `donanim_serbest` yanlışsa donanım kodlayıcısı hiç denenmez.
  explicit Kodlayici(bool donanim_serbest, DonanimAcici acici = mf_kodlayici_ac,
                     SatirYazici satir = {});
  ~Kodlayici();
  Kodlayici(Kodlayici&&) noexcept;
  Kodlayici& operator=(Kodlayici&&) noexcept;
  Kodlayici(const Kodlayici&) = delete;
  Kodlayici& operator=(const Kodlayici&) = delete;

  struct Ic;  // kodlama.cpp'de

 private:
  friend std::string kodlayici_adi(const Kodlayici&);
  friend std::optional<KodlayiciHizlari> yazilim_hizlari(const Kodlayici&);
  friend std::chrono::nanoseconds yazilim_kodlama_suresi(const Kodlayici&);
  friend struct KodlayiciSayaclari yazilim_sayaclari(const Kodlayici&);
  friend Sonuc<KodlanmisKare> kare_kodla(Kodlayici&, const Kare&, std::uint32_t, std::uint8_t,
                                         bool);
  std::unique_ptr<Ic> ic_;
};

// Yazılım kodlayıcısının bir resmi böldüğü dilim (ve dilimleri kodlayan iş parçacığı) sayısı:
// mantıksal işlemci sayısı, en az 1, en çok `kEnCokDilim` ve resmin makro blok satırı sayısı.
inline constexpr unsigned kEnCokDilim = 8;
unsigned dilim_sayisi(unsigned islemci, std::uint32_t yukseklik);
// Bir w × h resmin dilim sayısı: 1080p'den büyük resimde (birden çok işlemciyle) iş parçacığı
// başına iki dilim, yoksa `dilim_sayisi`.
unsigned resim_dilim_sayisi(unsigned islemci, std::uint32_t w, std::uint32_t h);

// Ortamı okuyup yeni bir tutucu kurar; henüz hiçbir kodlayıcı açılmaz.
Kodlayici kodlayici_kur();
// `KESTROVA_KODLAYICI` değeri donanımı yasaklıyor mu (tam olarak "yazilim").
bool donanim_yasak_mi(const char* ortam_degeri);

// Açık donanım kodlayıcısının adı, yoksa "OpenH264".
std::string kodlayici_adi(const Kodlayici& k);
// Açık yazılım kodlayıcısının hız ayarları, kodlayıcının kendisinden okunur (canlı hız
// değişikliklerinin ona ulaştığını gösterir); yazılım kodlayıcısı açık değilse yok.
std::optional<KodlayiciHizlari> yazilim_hizlari(const Kodlayici& k);
// OpenH264'ün kendi kodlama çağrısında bugüne dek geçen toplam süre (hazırlık ve dönüşüm hariç;
// ölçümler yolun geri kalanını bununla karşılaştırır).
std::chrono::nanoseconds yazilim_kodlama_suresi(const Kodlayici& k);
// Yazılım yolunun toplamları: kareleri kodlayıcının I420 resmine çevirmekte geçen süre ve
// kodlayıcının kendi çağrısının süresi.
struct KodlayiciSayaclari {
  std::chrono::nanoseconds cevirme{0};
  std::chrono::nanoseconds kodlama{0};
};
KodlayiciSayaclari yazilim_sayaclari(const Kodlayici& k);

// Bir kareyi kodlar: bit hızı kbit/sn, kare hızı kare/sn, `anahtar_iste` bir anahtar resim ister.
// Donanım sorunları çağırana ulaşmaz (yazılıma geçilir, standart hataya bir satır yazılır);
// yazılım kodlayıcısının hataları döner.
Sonuc<KodlanmisKare> kare_kodla(Kodlayici& k, const Kare& kare, std::uint32_t kbit,
                                std::uint8_t kare_hizi, bool anahtar_iste);

// Erişim biriminde bir IDR dilimi (NAL türü 5) var mı.
bool idr_var_mi(std::span<const std::uint8_t> baytlar);

}  // namespace kestrova

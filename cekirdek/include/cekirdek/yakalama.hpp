// Ekran yakalama arayüzü: kareler, ekran bilgileri ve yakalama kaynakları.
//
// Host ekranın resmini tek bir arayüzden, `Yakalayici`'dan alır. İki uygulaması var: gerçek
// ekranı yakalayan platform yakalayıcısı (`yakalayici_kur`) ve ekran donanımı gerektirmeyen,
// hareketli bir deneme deseni çizen `SentetikKaynak`.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/hata.hpp"
#include "cekirdek/mesaj.hpp"

namespace kestrova {

// Yakalanmış bir resim: satırlar yukarıdan aşağıya, dolgusuz (satır uzunluğu genislik × 4);
// her piksel mavi, yeşil, kırmızı, alfa sırasında dört bayt. Sahibi alandır; kopyalanmaz, taşınır.
struct Kare {
  std::vector<std::uint8_t> veri;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

// Bir ekran (`EkranBilgisi`, cekirdek/mesaj.hpp: ekran listesiyle tele de çıkan kayıt): görünen
// adı ("Ekran {}", listedeki 1'den başlayan sırası), sanal masaüstündeki sol üst köşesi, boyutu
// ve birincil olup olmadığı.

// `kare_al` sonucu: hata, ya da yeni resim yok (boş), ya da bir kare.
using KareSonucu = Sonuc<std::optional<Kare>>;

inline constexpr const char* kEkranYok = "böyle bir ekran yok";

// Yakalama kaynağı. Host onu bir kilidin arkasında tutar; her işlem o kilitle çağrılır, bu yüzden
// uygulamalar başka bir iş parçacığına taşınabilir olmalı ve `kare_al` kilidi en çok beklemesi
// kadar tutmalı.
class Yakalayici {
 public:
  virtual ~Yakalayici() = default;

  // En çok yaklaşık `bekleme` kadar, son verilenden farklı bir resim bekler. Yeni resim yoksa
  // boş döner (olağan durum; çağıran yeniden dener). Hata yalnız kaynağın kendiliğinden
  // toparlanamayacağı durumlarda döner.
  virtual KareSonucu kare_al(std::chrono::milliseconds bekleme) = 0;
  // Güncel ekran listesinin kopyası, kararlı sırasıyla.
  virtual std::vector<EkranBilgisi> ekranlar() const = 0;
  // Sonraki `kare_al` çağrılarının yakalayacağı ekranı seçer; dizin ekran sayısından küçük
  // değilse "böyle bir ekran yok".
  virtual Bos ekran_sec(std::uint64_t indeks) = 0;
  virtual std::uint64_t secili_ekran() const = 0;
  // Ekran listesi her değiştiğinde bir artan sayaç.
  virtual std::uint32_t ekran_surumu() const = 0;
  // Görüntüleyicinin istediği çözünürlüğü kaydeder; yalnız başsız bir hostta, yakalamanın bir
  // sonraki açılışında etkili olur.
  virtual void boyut_iste(std::uint32_t genislik, std::uint32_t yukseklik) = 0;

 protected:
  Yakalayici() = default;
  Yakalayici(const Yakalayici&) = default;
  Yakalayici& operator=(const Yakalayici&) = default;
};

// Deneme kaynağı: yatay mavi, dikey yeşil rampa, seçili ekrana göre sabit kırmızı ve her karede
// 7 piksel sağa, 3 piksel aşağı kayan beyaz bir kare.
class SentetikKaynak final : public Yakalayici {
 public:
  // Host 1280 × 720 ve tek ekranla, kodlayıcı ölçümü 1920 × 1080 ile kurar.
  SentetikKaynak(std::uint32_t genislik, std::uint32_t yukseklik, std::uint64_t ekran_sayisi = 1);

  KareSonucu kare_al(std::chrono::milliseconds bekleme) override;
  std::vector<EkranBilgisi> ekranlar() const override;
  Bos ekran_sec(std::uint64_t indeks) override;
  std::uint64_t secili_ekran() const override { return secili_; }
  std::uint32_t ekran_surumu() const override { return 0; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}

  // Beklemeden, sıradaki kareyi çizer (kare_al'ın uykusuz hâli; ölçümler ve testler için).
  Kare sonraki_kare();
  std::uint32_t kare_no() const { return kare_no_; }
  void kare_no_ayarla(std::uint32_t n) { kare_no_ = n; }

 private:
  std::uint64_t ekran_sayisi_;
  std::uint64_t secili_ = 0;
  std::uint32_t genislik_;
  std::uint32_t yukseklik_;
  std::uint32_t kare_no_ = 0;
};

// Bu platformun gerçek ekran yakalayıcısı (Linux'ta X11). İlk açılış her hatayı döndürür: host
// çalışan bir ilk yakalama olmadan başlamaz.
Sonuc<std::unique_ptr<Yakalayici>> yakalayici_kur();

}  // namespace kestrova

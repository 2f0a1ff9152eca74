// Donanım H.264 kodlayıcısı: ekran kartının kodlayıcısı, NV12 resimlerle beslenir.
//
// Kodlayıcı tutucusu (`Kodlayici`) önce bunu açmayı dener; açılamaz ya da hata verirse o oturum
// için kalıcı olarak OpenH264'e geçer. Linux'ta kullanabileceğimiz bir donanım kodlayıcısı yok:
// `mf_kodlayici_ac` açılamadığını bildirir, böylece yazılım kodlayıcısına geçiş kendi satırıyla
// işler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Açık bir donanım kodlayıcısı; bir boyut için açılır, boyutu hiç değişmez.
class DonanimKodlayici {
 public:
  virtual ~DonanimKodlayici() = default;
  // Kodlayıcının görünen adı (adı yoksa "donanım kodlayıcısı").
  virtual std::string ad() const = 0;
  virtual std::uint32_t genislik() const = 0;
  virtual std::uint32_t yukseklik() const = 0;
  // Bir kareyi kodlar; Annex-B baytları (boş olabilir; önceki karelerin çıktısını da taşıyabilir).
  // Başka boyutta bir kare "boyut değişti" hatasıdır.
  virtual Sonuc<std::vector<std::uint8_t>> kare_kodla(const Kare& kare, std::uint32_t kbit,
                                                      bool anahtar_iste) = 0;

 protected:
  DonanimKodlayici() = default;
};

// Donanım kodlayıcısı açan işlev (genişlik, yükseklik, kbit/sn, kare/sn); testler kendi
// sahtesini verir.
using DonanimAcici = std::function<Sonuc<std::unique_ptr<DonanimKodlayici>>(
    std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t)>;

// Bu platformun donanım kodlayıcısını açar.
Sonuc<std::unique_ptr<DonanimKodlayici>> mf_kodlayici_ac(std::uint32_t genislik,
                                                         std::uint32_t yukseklik,
                                                         std::uint32_t kbit,
                                                         std::uint8_t kare_hizi);

}  // namespace kestrova

// Donanım H.264 kodlayıcısı: ekran kartının kodlayıcısı, NV12 resimlerle beslenir.
//
// Kodlayıcı tutucusu (`Kodlayici`) önce bunu açmayı dener; açılamaz ya da hata verirse o oturum
// için kalıcı olarak OpenH264'e geçer. Linux'ta donanım kodlayıcıları libavcodec'ten gelir
// (`mf_linux.cpp`): aygıtı bulunan h264_vaapi, h264_nvenc, h264_qsv sırayla denenir.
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

// Bir donanım kodlayıcısı adayı: adı ve açılışı.
struct DonanimAdayi {
  std::string ad;
  std::function<Sonuc<std::unique_ptr<DonanimKodlayici>>()> ac;
};

// Adayları sırayla açmayı dener ve açılan ilkini döner (sonrakiler denenmez). Aday yoksa
// "donanım H.264 kodlayıcısı yok"; hepsi açılamazsa sonuncunun hatası, adıyla ("{ad} açılamadı").
Sonuc<std::unique_ptr<DonanimKodlayici>> ilk_acilan_kodlayici(std::vector<DonanimAdayi> adaylar);

// Bu platformun donanım kodlayıcısını açar.
Sonuc<std::unique_ptr<DonanimKodlayici>> mf_kodlayici_ac(std::uint32_t genislik,
                                                         std::uint32_t yukseklik,
                                                         std::uint32_t kbit,
                                                         std::uint8_t kare_hizi);

}  // namespace kestrova

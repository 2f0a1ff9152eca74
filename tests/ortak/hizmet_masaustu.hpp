// Hizmeti kurulabilen bir masaüstü, kullanıcının gördüğü gibi: kendi Xvfb'si (her hesaba açık) ve
// geçici makine kökleri (HizmetMakinesi). İki türü var:
//  - `Kullanici`: oturum tablosunda oturum 1'e o ekranda girmiş geçici, yetkisiz bir kullanıcı;
//    kullanıcının programları (kurulu kopyanın penceresi, tepsisi) onun kimliğiyle ve ortamıyla
//    başlar.
//  - `TekKonsol`: oturum tablosu ve logind yok (sınama kendi bağlama ad alanında logind'i
//    gizlemiş olmalı: `logindi_gizle`), X sunucusunu kök çalıştırıyor; masaüstü tek bir konsol
//    oturumudur, kullanıcısı bilinmez; pencere kökün kimliğiyle açılır.
// Ana pencere ve tepsinin onay istemi ekranda bulunur. Bitişte kurulu kopyanın bütün süreçleri
// biter, hizmet ve program kaldırılır.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::test {

class HizmetMasaustu {
 public:
  enum class Tur : std::uint8_t { Kullanici, TekKonsol };
  explicit HizmetMasaustu(Tur tur = Tur::Kullanici);
  ~HizmetMasaustu();
  HizmetMasaustu(const HizmetMasaustu&) = delete;
  HizmetMasaustu& operator=(const HizmetMasaustu&) = delete;

  bool hazir() const { return x.hazir() && d != nullptr && (tur_ == Tur::TekKonsol || a.hazir()); }
  // `hizmet kur`; host oturum 1'in kanalında yanıt verene dek.
  bool kur();
  // Onayı kanaldan açar: host ayarla kapanır, hizmet yenisini başlatır; yeni host onaylı ayarlarla
  // yanıt verene dek.
  bool onayi_ac();
  // Kurulu kopyanın `tepsi` süreçleri.
  std::vector<pid_t> tepsiler() const;
  // Kurulu kopyanın penceresi ya da başka bir komutu (argümanlar ve ek ortamla), masaüstünün
  // kullanıcısının kimliğiyle.
  std::unique_ptr<CalisanProgram> kurulu_kopyayi_ac(const std::vector<std::string>& argumanlar = {},
                                            const std::vector<std::string>& ek_ortam = {});
  // Görünen ana pencere (sınıfı "Kestrova", en az 600 geniş).
  std::optional<std::uint64_t> ana_pencere_bekle(std::chrono::seconds sinir);
  // Tepsinin görünen onay istemi (520 × 226).
  struct Istem {
    std::uint64_t pencere = 0;
    PencereYeri yer;
  };
  std::optional<Istem> istem_bekle(std::chrono::seconds sinir);
  // Kullanıcının ortamı (pencereye ve tepsiye verilen).
  std::vector<std::string> kullanici_ortami() const;

  XSunucusu x{"1280x800x24"};
  HizmetMakinesi m;
  GeciciKullanici a{m.dizin.yol()};
  Display* d = nullptr;

 private:
  Tur tur_;
};

}  // namespace kestrova::test

// Hizmeti kurulabilen bir masaüstü, kullanıcının gördüğü gibi: kendi Xvfb'si (her hesaba açık),
// geçici makine kökleri (HizmetMakinesi) ve o ekranda oturum 1'e girmiş geçici, yetkisiz bir
// kullanıcı. Kullanıcının programları (kurulu kopyanın penceresi, tepsisi) onun kimliğiyle ve
// ortamıyla başlar; ana pencere ve tepsinin onay istemi ekranda bulunur. Bitişte kurulu kopyanın
// bütün süreçleri biter, hizmet ve program kaldırılır.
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
  // `kok`: oturumun kullanıcısı kök (kökün masaüstü); değilse geçici kullanıcı.
  explicit HizmetMasaustu(bool kok = false);
  ~HizmetMasaustu();
  HizmetMasaustu(const HizmetMasaustu&) = delete;
  HizmetMasaustu& operator=(const HizmetMasaustu&) = delete;

  bool hazir() const { return x.hazir() && d != nullptr && (kok_ || a.hazir()); }
  // `hizmet kur`; host oturum 1'in kanalında yanıt verene dek.
  bool kur();
  // Onayı kanaldan açar: host ayarla kapanır, hizmet yenisini başlatır; yeni host onaylı ayarlarla
  // yanıt verene dek.
  bool onayi_ac();
  // Kurulu kopyanın `tepsi` süreçleri.
  std::vector<pid_t> tepsiler() const;
  // Kurulu kopyanın penceresi (argümanlar ve ek ortamla), kullanıcının kimliğiyle.
  std::unique_ptr<CalisanProgram> pencere_ac(const std::vector<std::string>& argumanlar = {},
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
  bool kok_ = false;
};

}  // namespace kestrova::test

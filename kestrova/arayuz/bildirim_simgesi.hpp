// Bildirim alanı simgesi ve bağlam menüsü: 32 × 32 RGBA simge, ipucu metni, kimlikli metin öğeleri
// (etkin/devre dışı) ve ayırıcılar; menü sağ tuşla açılır. Olaylar (simgeye tıklama, üstüne
// gelme, menü seçimi) süreç genelindeki işleyicilere gider; işleyiciler simgenin kendi iş
// parçacığında çağrılır, işlerini bir kuyruğa bırakıp hemen dönmelidir.
//
// Gerçeklemeler: X11'de sistem tepsisi (XEmbed) yöneticisine yerleşen bir pencere
// (bildirim_simgesi_linux.cpp; yönetici yoksa, beklenmesi istenmediyse simge yaratılamaz) ve
// sınamaların kaydedicisi
// (bildirim_simgesi_kaydedici.hpp). KESTROVA_SIMGE_KAYDI bir dosya yolu verirse `bildirim_simgesi_kur`
// kaydediciyi kurar ve durumu her değişiklikte o dosyaya JSON olarak yazar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

// Simgenin bir olayı; türlerin sırası tepsinin olay numaralarıdır (tıklama 0 … ayrılma 4).
struct SimgeOlayi {
  enum class Tur : std::uint8_t { Tik, CiftTik, Giris, Hareket, Cikis };
  enum class Tus : std::uint8_t { Sol, Sag, Orta };
  enum class TusDurumu : std::uint8_t { Birakildi, Basildi };
  Tur tur = Tur::Tik;
  std::string simge_kimligi;
  int imlec_x = 0, imlec_y = 0;  // ekranda, piksel
  PencereDikdortgeni simge_alani;
  // Yalnız tıklamalarda anlamlı.
  Tus tus = Tus::Sol;
  TusDurumu durum = TusDurumu::Birakildi;
};

struct MenuOgesi {
  std::string kimlik;
  std::string metin;
  bool etkin = true;
  bool ayirici = false;  // ayırıcıda kimlik ve metin boştur

  static MenuOgesi cizgi() { return MenuOgesi{{}, {}, false, true}; }
  bool operator==(const MenuOgesi&) const = default;
};

class BildirimSimgesi {
 public:
  virtual ~BildirimSimgesi() = default;
  // 32 × 32 RGBA (düz saydamlık).
  virtual Bos resim_ayarla(const RgbaResim& resim) = 0;
  virtual Bos ipucu_ayarla(const std::string& metin) = 0;
  // Kimliği verilen öğenin metni ve etkinliği; bilinmeyen kimlik yok sayılır.
  virtual void oge_metni_ayarla(std::string_view kimlik, const std::string& metin) = 0;
  virtual void oge_etkin_ayarla(std::string_view kimlik, bool etkin) = 0;
};

// Süreç genelindeki işleyiciler (sonradan kurulan öncekinin yerine geçer).
struct SimgeIsleyicileri {
  std::function<void(const SimgeOlayi&)> simge;
  std::function<void(const std::string& kimlik)> menu;
};
void simge_isleyicilerini_kur(SimgeIsleyicileri isleyiciler);
// Gerçeklemelerin olayları teslim ettiği yer.
void simge_olayini_bildir(const SimgeOlayi& olay);
void menu_secimini_bildir(const std::string& kimlik);

struct SimgeKurulumu {
  std::string kimlik;  // simgenin kimliği (olaylarda döner)
  RgbaResim resim;
  std::string ipucu;
  std::vector<MenuOgesi> menu;
  // Bildirim alanı (sistem tepsisi) henüz yoksa simge yine yaratılır ve alan ne zaman belirirse
  // oraya yerleşir (oturumda geç başlayan bir panel). Yanlışsa alan yokken simge yaratılamaz.
  bool alani_bekle = false;
};

// Simgeyi yaratır (KESTROVA_SIMGE_KAYDI varsa kaydediciyi). Yaratılamazsa hata: çağıran simgesiz
// sürer.
Sonuc<std::unique_ptr<BildirimSimgesi>> bildirim_simgesi_kur(SimgeKurulumu kurulum);

namespace platform {
Sonuc<std::unique_ptr<BildirimSimgesi>> bildirim_simgesi_kur(SimgeKurulumu kurulum);
}

}  // namespace kestrova

// Bir X ekranında sınamanın kendi yazı alanı: ekranı kaplayan, odağı alan bir pencere; gelen tuşları
// sıradan bir uygulama gibi çözer (giriş yöntemiyle: ölü tuşlar ve Compose birleşir) ve bir metne
// yazar. Kendi iş parçacığında, kendi X bağlantısıyla çalışır.
//
// Düzenleme: Enter satır sonu, Tab sekme, BackSpace ve Delete siler, oklar, Home ve End (tuş
// takımınınkiler de) imleci taşır (yukarı/aşağı aynı sütuna). Ctrl, Alt ya da Windows tuşuyla
// basılan tuş metin yazmaz, kısayol diye "<C-c>", "<A-x>", "<W-r>" biçiminde metne geçer. Escape ve
// değiştiriciler bir şey yazmaz.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

class YaziAlani {
 public:
  using Saat = std::chrono::steady_clock;
  struct Giris {
    Saat::time_point zaman;  // tuş olayının alana ulaştığı an
    std::string metin;       // eklenen metin (UTF-8) ya da kısayol
  };

  // `gosterge`: ":N". Pencere açılıp odağı alınca `hazir()` doğrudur.
  explicit YaziAlani(const std::string& gosterge, int genislik = 640, int yukseklik = 480);
  ~YaziAlani();
  YaziAlani(const YaziAlani&) = delete;
  YaziAlani& operator=(const YaziAlani&) = delete;

  bool hazir() const;
  // Alanın şimdiki metni (UTF-8).
  std::string metin() const;
  // Eklenen metinler ve kısayollar, geliş sırasıyla.
  std::vector<Giris> girisler() const;
  // Basılan tuşların kodları (değiştiriciler ve ölü tuşlar dahil), sırasıyla.
  std::vector<unsigned> tus_kodlari() const;
  // En az `adet` giriş olana dek (en çok `sinir`) bekler; olduysa true.
  bool giris_bekle(std::size_t adet, std::chrono::milliseconds sinir) const;
  // Metin koşulu sağlayana dek (en çok `sinir`) bekler; sağladıysa true.
  bool bekle(const std::function<bool(const std::string&)>& kosul,
             std::chrono::milliseconds sinir = std::chrono::seconds(60)) const;
  // Metni, girişleri ve tuş kodlarını siler.
  void temizle();
  // Pencereye odağı yeniden verir.
  void odaklan();

 private:
  struct Ic;
  std::unique_ptr<Ic> ic_;
};

}  // namespace kestrova::test

// X gerektiren testler için: kendi Xvfb sunucusu (boş ekran numarasını Xvfb -displayfd ile seçer)
// ve X araçlarını (xdotool, xprop) çalıştırma.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrova::test {

class XSunucusu {
 public:
  // Örnek: "1920x1080x24". Başlatılamazsa `hazir()` yanlıştır.
  explicit XSunucusu(const std::string& ekran = "1920x1080x24");
  ~XSunucusu();
  XSunucusu(const XSunucusu&) = delete;
  XSunucusu& operator=(const XSunucusu&) = delete;
  bool hazir() const { return !gosterge_.empty(); }
  // DISPLAY değeri, ":N".
  const std::string& gosterge() const { return gosterge_; }
  // Bu süreçte açılacak X bağlantıları bu sunucuya gitsin diye DISPLAY'i ona ayarlar.
  void ortama_yaz() const;

 private:
  pid_t pid_ = -1;
  std::string gosterge_;
};

// Kök pencerenin RESOURCE_MANAGER özelliğini (masaüstlerinin yazdığı X kaynakları) değiştirir.
bool x_kaynaklarini_yaz(const std::string& gosterge, const std::string& kaynaklar);

struct KomutSonucu {
  int durum = -1;  // çıkış kodu; çalışamadıysa -1
  std::string cikti;
};
// Programı kabuk olmadan çalıştırır (PATH'te arar), standart çıktısını toplar.
KomutSonucu komut_calistir(const std::vector<std::string>& argumanlar);

}  // namespace kestrova::test

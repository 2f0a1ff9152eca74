// Sınamaların pencere yöneticisi: Debian'ın openbox'ı (pencereleri çerçeveleyip başlık çizen) ya
// da evilwm'i (ince kenarlı, başlıksız) sınamanın X ekranında, kendi geçici HOME'uyla. Yönetici
// kökün alt yapı yönlendirmesini seçip açılışını bitirene (openbox'ın açılış komutu) ve olay
// döngüsüne girene dek (bir yoklama penceresini alıp bırakana dek) beklenir. Yöneticinin çerçevelediği pencere kökün
// çocuğu olmadığından pencereler ağaçta aranır; dış çerçeve, yöneticinin yazdığı
// _NET_FRAME_EXTENTS'ten ya da en üstteki atanın (çerçeve penceresinin) yerinden okunur.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::test {

enum class YoneticiTuru { Openbox, Evilwm };

class PencereYoneticisi {
 public:
  // Yönetici kurulu değilse ya da kökü seçip yoklama penceresini işlemezse (her adım en çok 20 s)
  // `hazir()` yanlıştır.
  PencereYoneticisi(YoneticiTuru tur, const std::string& gosterge);
  ~PencereYoneticisi();
  PencereYoneticisi(const PencereYoneticisi&) = delete;
  PencereYoneticisi& operator=(const PencereYoneticisi&) = delete;

  static bool kurulu(YoneticiTuru tur);
  static const char* ad(YoneticiTuru tur);
  bool hazir() const { return hazir_; }
  // Yöneticinin standart hatası (açılmadıysa nedenini söyler).
  std::string hata() const;
  // Yöneticiyi durdurur (SIGSTOP) ve sürdürür (SIGCONT): yanıtları gecikmeli bir yönetici (yüklü
  // bir makinede olduğu gibi). Nesne yok olurken duran yönetici de biter.
  void duraklat();
  void surdur();

 private:
  GeciciDizin ev_;
  std::unique_ptr<CalisanProgram> surec_;
  bool hazir_ = false;
};

// Kökün alt yapı yönlendirmesini bir istemci (pencere yöneticisi) seçmiş mi.
bool pencere_yoneticisi_var(Display* d);

// Kökün altındaki bütün ağaçta WM_CLASS'ının ikinci yarısı `sinif` olan ilk pencere; `eslenmis`
// ise yalnız görünür olanı. Gezilirken kapanan pencerelerin hataları yutulur.
std::optional<std::uint64_t> agacta_sinifli_pencere(Display* d, const std::string& sinif, bool eslenmis = true);

struct CerceveKenarlari {
  int sol = 0, sag = 0, ust = 0, alt = 0;
};
// Yöneticinin yazdığı _NET_FRAME_EXTENTS; yoksa boş.
std::optional<CerceveKenarlari> cerceve_kenarlari(Display* d, std::uint64_t pencere);
// Pencerenin dış çerçevesinin ekrandaki yeri: kökün çocuğu olan atasının yeri ve boyu (kenar
// çizgisi dahil); pencere kökün çocuğuysa kendi yeri, kenar çizgisiyle.
PencereYeri dis_cerceve(Display* d, std::uint64_t pencere);
// Kökün _NET_WORKAREA'sının ilk masaüstü için olanı (x, y, w, h); yoksa boş.
std::optional<PencereYeri> calisma_alani(Display* d);
// Pencerenin bir metin özelliğinin ham baytları ve türünün adı ("UTF8_STRING", "STRING",
// "COMPOUND_TEXT"); özellik yoksa boş.
struct MetinOzelligi {
  std::string tur;
  std::string bayt;
};
std::optional<MetinOzelligi> metin_ozelligi(Display* d, std::uint64_t pencere, const char* ad);

}  // namespace kestrova::test

// X gerektiren testler için: kendi Xvfb sunucusu (boş ekran numarasını Xvfb -displayfd ile seçer),
// X araçlarını (xdotool, xprop) çalıştırma ve pencereleri dışarıdan sürme (bulma, yeri ve resmi,
// gerçek fare tıklamaları).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"

typedef struct _XDisplay Display;

namespace kestrova::test {

class CalisanProgram;

class XSunucusu {
 public:
  // Örnek: "1920x1080x24". `ek`: Xvfb'nin ek değiştirgeleri (örneğin {"-auth", dosya}: yalnız
  // çerezi bilenlere açık sunucu). `onek`: Xvfb'yi başlatan komut (örneğin {"setpriv", "--reuid=…",
  // …}: sunucu başka bir hesapla çalışır). Başlatılamazsa `hazir()` yanlıştır.
  explicit XSunucusu(const std::string& ekran = "1920x1080x24", const std::vector<std::string>& ek = {},
                     const std::vector<std::string>& onek = {});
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

// Sınamanın baktığı pencereler başka süreçlerindir: bakılırken kapanan bir pencerenin BadWindow
// hatası Xlib'in öntanımlı işleyicisiyle sınama sürecini bitirmesin (çağrı yalnız başarısız döner).
// Kurulurken ve yok olurken XSync yapar; aradaki isteklerin hataları yutulur.
class HatalariYut {
 public:
  explicit HatalariYut(Display* d);
  ~HatalariYut();
  HatalariYut(const HatalariYut&) = delete;
  HatalariYut& operator=(const HatalariYut&) = delete;

 private:
  Display* d_;
  void (*eski_)() = nullptr;  // önceki işleyici (Xlib'in türü başlığa girmesin)
};

// Kök pencerenin RESOURCE_MANAGER özelliğini (masaüstlerinin yazdığı X kaynakları) değiştirir.
bool x_kaynaklarini_yaz(const std::string& gosterge, const std::string& kaynaklar);

struct KomutSonucu {
  int durum = -1;  // çıkış kodu; çalışamadıysa -1
  std::string cikti;
};
// Programı kabuk olmadan çalıştırır (PATH'te arar), standart çıktısını toplar.
KomutSonucu komut_calistir(const std::vector<std::string>& argumanlar);
// Sondaki satır sonları atılmış metin (komut çıktısının tek satırı için).
inline std::string kirp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Kökün, sınıfı (WM_CLASS'ın ikinci yarısı) verilen çocuğu; `eslenmis` ise yalnız görünür olanı.
std::optional<std::uint64_t> sinifli_pencere(Display* d, const std::string& sinif, bool eslenmis = true);
// Bütün ağaçta (pencere yöneticisinin ya da bir sistem tepsisinin kabına alınmış olsa da) sınıfı
// verilen ilk pencere.
std::optional<std::uint64_t> agactaki_sinifli_pencere(Display* d, const std::string& sinif);
// Kökün, pencere yöneticisine kapalı (override-redirect), görünür ve sınıfı verilen çocukları.
std::vector<std::uint64_t> acilir_pencereler(Display* d, const std::string& sinif);

struct PencereYeri {
  int x = 0, y = 0, w = 0, h = 0;
  bool gorunur = false;
};
// Pencerenin ekrandaki yeri ve görünürlüğü; pencere yoksa boş bir yer.
PencereYeri pencere_yeri(Display* d, std::uint64_t pencere);
// Pencerenin ya da ekranın bir bölgesinin resmi (RGBA, saydamlık 255).
CozulmusResim pencere_resmi(Display* d, std::uint64_t pencere);
CozulmusResim ekran_resmi(Display* d, int x, int y, int w, int h);

// XTest ile gerçek fare: taşıma ve tıklama (basma, bırakma; tuş 1 sol, 3 sağ).
void fare_tasi(Display* d, int x, int y);
void fare_tusu(Display* d, unsigned tus, bool basili);
void tikla(Display* d, int x, int y, unsigned tus = 1);

// Pencere yöneticisinin "kapat" düğmesinin ilettiği WM_DELETE_WINDOW.
void kapatma_iletisi_gonder(Display* d, std::uint64_t pencere);

// `kestrova baglan` penceresinin bağlanmasını bekler: ekranda görünen "Kestrova — {ad} · {numara}"
// başlıklı (artık "bağlanıyor" demeyen) pencere; kimliği, süre dolarsa boş.
std::optional<std::string> bagli_izleyici_penceresi(CalisanProgram& izleyici, const std::string& gosterge,
                                                    std::chrono::seconds sinir);

// Resmi, çalışılan klasörün ciktilar/ klasörüne PNG olarak yazar (sınamanın gözle bakılacak resmi).
void ciktiya_yaz(const CozulmusResim& resim, const std::string& ad);

}  // namespace kestrova::test

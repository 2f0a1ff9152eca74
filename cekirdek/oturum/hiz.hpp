// Gönderim hızı denetimi ve oturumun video durumu.
//
// Host, resmini bağlantının kaldırdığı hızda gönderir. `HizDenetleyici` tek bir sayı tutar,
// gönderim tavanı (kbit/s), ve onu her parçanın (bir H.264 karesi ya da bir karo güncellemesi)
// alındı ya da kayıp bildirimiyle oynatır: alındı süresinden baytların tavanda gereken süresini
// düşer, kalanı kuyruk gecikmesi sayar; gecikme büyürse tavanı beşte bir indirir, art arda
// sakin örneklerden sonra %8 artırır.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

using Sure = std::chrono::nanoseconds;
using TekduzeAn = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t ALT_HIZ = 120;  // kbit/s, her oturumda
inline constexpr std::uint32_t UST_HIZ = 8000;  // kbit/s (`ust_hiz`)

struct HizDenetleyici {
  std::deque<bool> son_durumlar;  // en son örneklerin tıkanıklık kararları, eskiden yeniye, en çok 6
  std::optional<Sure> en_az_rtt;
  std::optional<Sure> en_az_gecikme;  // bu örnek penceresinin en küçük kuyruk gecikmesi
  std::uint32_t pencere_sayaci = 0;
  std::uint32_t alt = 0;
  std::uint32_t ust = 0;
  std::uint32_t tavan = 0;
  std::uint32_t iyi_seri = 0;
};

// alt > ust bir programlama hatasıdır (program durur).
HizDenetleyici hiz_denetleyici_kur(std::uint32_t alt, std::uint32_t ust);
void ilk_rtt_ver(HizDenetleyici& d, Sure rtt);
// Bir örnek: `bayt` boyutlu bir parça `gecen` sürede alındı (kayıpta 0 bayt ve kayıp eşiği).
void kuyruk_gecikmesi_olc(HizDenetleyici& d, std::uint64_t bayt, Sure gecen, Sure rtt);
// Alındısı bu süre (artı serileştirme süresi) içinde gelmeyen parça bırakılır.
Sure kayip_esigi(Sure rtt);
// n baytın `tavan` kbit/s'de gönderilme süresi (tavan 0 ise 1 kbit/s sayılır).
Sure serilestirme_suresi(std::uint64_t bayt, std::uint32_t tavan);

// Çerçeve göndericisine verilmiş, henüz alındısı ya da kaybı gelmemiş bir parça.
struct GonderimKaydi {
  TekduzeAn gonderildi;
  std::uint32_t sira = 0;
  std::uint64_t bayt = 0;
};

// Karo numaralarında 31. bit kurulur.
inline constexpr std::uint32_t KARO_BITI = 0x8000'0000u;

// Bir host oturumunun video ve hız durumu; bütün alanlar tek bir kilidin ardında.
struct OturumVideoDurumu {
  HizDenetleyici denetleyici;
  std::deque<GonderimKaydi> yoldakiler;  // en eskisi önde
  std::vector<std::pair<std::uint32_t, bool>> karo_yanitlari;  // (sira, alindi)
  Sure rtt{};
  bool anahtar_iste = true;
  bool oturum_bitti = false;
  bool ekran_degisti = false;
  bool karo = false;

  // Oturum başında: denetleyici (ALT_HIZ, ust) ve bağlantının ilk RTT tahmini.
  static OturumVideoDurumu kur(std::uint32_t ust, Sure baglanti_rtt, bool karo_kipi);

  // Yoldaki baytların toplamı.
  std::uint64_t yoldaki_bayt() const;
};

// `KareAlindi`: rtt tazelenir; kayıt bulunursa çıkarılır ve örnek verilir. Karo numarası ve karo
// kipi ise (sira, true) kayıt bulunmasa da `karo_yanitlari`na eklenir. Kilit çağıranda.
void kare_alindi_isle(OturumVideoDurumu& d, std::uint32_t sira, Sure guncel_rtt, TekduzeAn simdi);
// `KareKayip`: kayıt bulunursa çıkarılır ve kayıp örneği verilir (rtt tazelenmez).
void kare_kayip_isle(OturumVideoDurumu& d, std::uint32_t sira);
// Bekleme süresi dolmuş en eski parçayı bırakır: kayıp örneği verir ve kaydı döndürür.
std::optional<GonderimKaydi> en_eskiyi_birak(OturumVideoDurumu& d);

// Bırakılma zamanı gelmiş parçaları (en eskiden başlayarak) çıkarır, her biri için kayıp örneği
// verir ve çıkarılanları döndürür: gönderilişinden bu yana kayıp eşiği artı baytlarının tavandaki
// süresinden fazlası geçmiş olanlar.
std::vector<GonderimKaydi> gecikenleri_birak(OturumVideoDurumu& d, TekduzeAn simdi);

// Yoldaki veri penceresi: hiç veri yoksa boş; bir gidiş-dönüşün tavanda taşıdığından
// (en az 20 ms'lik) azsa açık; değilse dolu.
enum class Pencere { Bos, Acik, Dolu };
Pencere pencere_durumu(const OturumVideoDurumu& d);

// Merdiven: bir tavan için kare hızı ve (yalnız H.264'te) ölçek.
struct Hedef {
  std::uint32_t kbit = 0;
  std::uint8_t fps = 0;
  float olcek = 1.0f;
  bool operator==(const Hedef&) const = default;
};
Hedef hedef_sec(std::uint32_t tavan);
// 1000 / fps milisaniye (tamsayı bölmesi).
std::chrono::milliseconds kare_araligi(const Hedef& h);
// Karo güncellemesinin bayt bütçesi: bir kare aralığının tavandaki baytı, en az 8192.
std::uint64_t karo_butcesi(const Hedef& h);
// İz satırlarındaki biçimler: "Hedef { kbit: 1500, fps: 30, olcek: 1.0 }" ve "12.5ms".
std::string hedef_metni(const Hedef& h);
std::string sure_metni(Sure s);

// Kip geçişinin gecikmesi: koşul kesintisiz `gereken` kadar sürünce true döner; koşul bozulunca
// sayaç sıfırlanır.
struct GecisSayaci {
  std::optional<TekduzeAn> basladi;
  bool guncelle(bool kosul, Sure gereken, TekduzeAn simdi);
};

// Paylaşılan kayıt: host iş parçacığı, çerçeve göndericisi ve istek işleyicisi kullanır.
struct PaylasilanVideoDurumu {
  std::mutex kilit;
  OturumVideoDurumu durum;
  // Görüntüleyicinin her yanıtında (alındı, uygulanamadı) ve oturum bitince uyarılır: pencere
  // doluyken bekleyen host iş parçacığı yoklama aralığını beklemeden sürer.
  std::condition_variable yanit_geldi;
};

}  // namespace kestrova

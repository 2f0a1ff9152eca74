// Hesap sunucusunun HTTPS + JSON istemcisi: bütün hesap çağrılarının ortak kuralları.
//
// Adres: `api_adresi()` ("/api" ile biten HTTPS tabanı) ve doğrudan ardına çağıranın "/" ile
// başlayan yolu; hiçbir şey kırpılmaz, birleştirilmez ya da kaçışlanmaz.
//
// İstemci (`api_istemcisi`): her çağrı kendi istemcisini kurar ve sonra bırakır; çağrılar arasında
// hiçbir şey paylaşılmaz (bir çağrının yönlendirmeleri aynı bağlantıyı kullanabilir). İsteğin tamamı
// (ad çözme, bağlanma, gönderme, gövdenin sonuna dek okuma) 10 saniyeyle sınırlıdır. Vekil sunucu
// kullanılmaz (`*_proxy` ortam değişkenleri de): istemci sunucuya doğrudan bağlanır. Yalnız HTTPS
// konuşulur; sunucu sertifikası her zaman sistemin kök sertifikalarıyla, güven dosyası
// (sunucu_guveni.hpp) bir kök verdiyse yalnız onunla doğrulanır. Yönlendirmeler yalnız aynı
// kökene (şema, ana bilgisayar, kapı) izlenir: başka bir kökene yönlendirme, cihaz başlıkları
// oraya gitmesin diye bir taşıma hatasıdır. `http://` bir taban da taşıma hatasıdır.
//
// Sonuç üç türlüdür: başarı (400'ün altında bir durum kodu), hata durumu (400 ya da üstü, yanıtıyla)
// ve taşıma hatası (hiç yanıt yok). `sunucu_hata_metni` başarısız bir çağrıyı kullanıcının göreceği
// tek bir metne çevirir.
//
// Bütün çağrılar bloklayıcıdır: pencerenin iş parçacıklarında, hostun kendi iş parçacıklarında ya
// da konsol komutlarında çalışır, hiçbir zaman arayüz iş parçacığında değil. Hiçbir kilit tutulmaz.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

inline constexpr std::string_view YERLESIK_API_ADRESI = "https://hesap.kestrova.example/api";
inline constexpr std::string_view SUNUCUYA_ULASILAMADI = "Kestrova sunucusuna ulaşılamadı";
inline constexpr std::string_view JSON_OKUNAMADI = "Failed to read JSON: ";

// `KESTROVA_API` tanımlı ve geçerli UTF-8 ise olduğu gibi (boş da); yoksa yerleşik taban. Ortam her
// çağrıda okunur.
std::string api_adresi();

using Basliklar = std::vector<std::pair<std::string, std::string>>;

struct Istek {
  std::string yontem = "GET";  // "GET", "POST", "PUT", "DELETE"
  std::string url;
  Basliklar basliklar;
  std::optional<std::string> govde;  // yoksa gövde ve Content-Type gönderilmez
};

// Bir çağrının sonucu.
struct ApiYaniti {
  enum class Tur : std::uint8_t { Basari, HataDurumu, Ulasilamadi };
  Tur tur = Tur::Ulasilamadi;
  long durum = 0;    // son yanıtın durum kodu (Ulasilamadi'da 0)
  std::string govde;  // bellekteki gövde (akışlı çağrıda yalnız hata durumunun gövdesi)
  // Durum kodu geldi ama gövde sonuna dek okunamadı (süre doldu, bağlantı kesildi, sınır aşıldı):
  // hatanın metni. Gövdeyi okuyan çağıran bu metni alır.
  std::optional<std::string> govde_hatasi;
  // Akışlı çağrıda alıcı aktarımı kendisi durdurdu (hata değil).
  bool durduruldu = false;
  // Taşıma hatasının ayrıntısı (günlükler için; kullanıcıya `sunucu_hata_metni` gider).
  std::string ayrinti;

  bool basarili() const { return tur == Tur::Basari; }
};

// Akışlı yanıt gövdesinin alıcısı (indirme). Yalnız son yanıtın (yönlendirme olmayan, 400'ün
// altındaki) gövdesi buraya gelir; hata durumunun gövdesi `ApiYaniti::govde`ye alınır.
class GovdeAlici {
 public:
  virtual ~GovdeAlici() = default;
  // Başlıklar bitti, gövde başlıyor. false: aktarım burada durdurulur.
  virtual bool basla(long durum) = 0;
  // Gövdenin bir parçası (en çok istemcinin tampon boyu). false: aktarım burada durdurulur.
  virtual bool parca(std::span<const std::uint8_t> veri) = 0;
};

struct IstemciAyari {
  // İsteğin tamamı için süre (yönlendirmeler dahil); yoksa sınırsız.
  std::optional<std::chrono::milliseconds> toplam_sure = std::chrono::seconds(10);
  // Bağlantı kurma süresi.
  std::chrono::milliseconds baglanma_suresi = std::chrono::seconds(10);
  // Verilirse: bu kadar süre hiç bayt gelmezse okuma başarısızdır (libcurl saniyede en az bir kez
  // sorduğundan duyarlılık bir saniye kadardır).
  std::optional<std::chrono::milliseconds> okuma_suresi;
  // Belleğe alınan gövdenin üst sınırı (dışarıdan gelen boy belleği büyütemesin).
  std::size_t govde_siniri = 16u * 1024 * 1024;
  // Akışlı okumada bir parçanın en büyük boyu.
  std::size_t parca_boyu = 64u * 1024;
};

class ApiIstemcisi {
 public:
  explicit ApiIstemcisi(IstemciAyari ayar = {});
  ~ApiIstemcisi();
  ApiIstemcisi(ApiIstemcisi&&) noexcept;
  ApiIstemcisi& operator=(ApiIstemcisi&&) noexcept;
  ApiIstemcisi(const ApiIstemcisi&) = delete;
  ApiIstemcisi& operator=(const ApiIstemcisi&) = delete;

  // İsteği gönderir; gövde belleğe alınır.
  ApiYaniti gonder(const Istek& istek);
  // İsteği gönderir; başarılı yanıtın gövdesi `alici`ya akar.
  ApiYaniti gonder(const Istek& istek, GovdeAlici& alici);

  struct Ic;

 private:
  std::unique_ptr<Ic> ic_;
};

// Yeni bir istemci: 10 saniyelik toplam süre.
ApiIstemcisi api_istemcisi();

// Değeri sıkışık JSON olarak (nesne anahtarları artan bayt sırasında) gövde yapar, Content-Type
// verilmemişse "application/json" ekler ve gönderir.
ApiYaniti json_gonder(ApiIstemcisi& istemci, Istek istek, const json::Deger& deger);

// Başarısız bir çağrının kullanıcı metni: taşıma hatası "Kestrova sunucusuna ulaşılamadı"; hata
// durumunda gövdenin JSON `message` metni (ya da `message` dizisinin ilk elemanı olan metin),
// yoksa "sunucu {} döndü".
std::string sunucu_hata_metni(const ApiYaniti& yanit);

// Başarılı yanıtın gövdesi tek bir JSON değeri olarak (en çok 127 düzey iç içe). Okunmazsa
// "Failed to read JSON: " ve okuyucunun iletisi; gövde okunamadıysa onun metni.
Sonuc<json::Deger> yanit_json_oku(const ApiYaniti& yanit);

// Ortak çağrı: `api_adresi()` + `yol`, yeni bir istemciyle. Hata durumu ya da taşıma hatası
// `sunucu_hata_metni`; başarıda gövde JSON olarak.
Sonuc<json::Deger> api_json_cagir(std::string_view yontem, std::string_view yol, const Basliklar& basliklar,
                                  const std::optional<json::Deger>& govde);
// Aynı çağrı, yanıtın gövdesi okunmadan: başarı durum kodudur.
Bos api_cagir(std::string_view yontem, std::string_view yol, const Basliklar& basliklar,
              const std::optional<json::Deger>& govde);

// Yanıttaki bir üyenin metni; üye yoksa ya da metin değilse boş.
std::string json_metin_uyesi(const json::Deger& d, std::string_view anahtar);

}  // namespace kestrova

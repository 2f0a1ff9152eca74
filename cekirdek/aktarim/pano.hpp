// Oturum boyunca pano paylaşımı: pano erişim arayüzü, oturumla izleyici arasındaki iki kanal,
// değişiklik kuralları (özetler, dosya listelerinin karşılaştırma biçimi) ve her oturum yanının
// kendi iş parçacığında çalıştırdığı izleyici `pano_izleyicisi`.
//
// Kurallar: izleyicinin ilk okuduğu hiç gönderilmez; karşıdan gelip panoya yazılan geri
// gönderilmez (özeti ya da dosyaları hatırlanır); metin 1..262144 karakter, resim 1..921600 bayt
// PNG ise gönderilir; bir turda dosya listesi değiştiyse içeriğe o tur bakılmaz.
//
// Saf başlıktır (Asio yok). Sistem panosu uygulamadadır (kestrova/goruntuleyici/pano_izleyici*).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

inline constexpr std::size_t PANO_METIN_SINIRI = 262144;  // Unicode karakteri
inline constexpr std::size_t PANO_RESIM_SINIRI = 921600;  // PNG baytı
inline constexpr std::chrono::milliseconds PANO_TUR_ARALIGI{400};

// Oturumun iki pano kanalının öğesi: bir içerik (metin ya da resim) ya da yerel dosya yolları
// (panoya kopyalanmış dosyalar ya da biten bir gelen aktarımın üst öğeleri).
struct PanoDegisikligi {
  struct Dosyalar {
    std::vector<std::string> yollar;
    bool operator==(const Dosyalar&) const = default;
  };
  std::variant<PanoIcerigi, Dosyalar> deger;
  bool operator==(const PanoDegisikligi&) const = default;
};

// Sınırsız, çok üreticili, iş parçacıkları arası kanal. Gönderim beklemez; kapalı kanala
// gönderilen düşer. Alıcı isterse bir uyandırıcı kurar (ör. asenkron tarafın zamanlayıcısı).
class PanoKanali {
 public:
  bool gonder(PanoDegisikligi d);
  std::optional<PanoDegisikligi> hemen_al();
  // En çok `sure` bekler; boşsa (süre doldu ya da kanal kapandı) boş.
  std::optional<PanoDegisikligi> al(std::chrono::nanoseconds sure);
  void kapat();
  bool kapali() const;
  // Kapalı ve boş: bir daha değer gelmeyecek.
  bool bitti() const;
  // Kanal kapanana ya da süre dolana dek bekler (değer almaz); kapandıysa true.
  bool kapanmayi_bekle(std::chrono::nanoseconds sure);
  void uyandirici_kur(std::function<void()> u);

 private:
  mutable std::mutex kilit_;
  std::condition_variable kosul_;
  std::deque<PanoDegisikligi> kuyruk_;
  bool kapali_ = false;
  std::function<void()> uyandirici_;
};

// Panoya erişim (sistem panosu ya da testlerin bellek panosu). Her işlem kendi başına başarısız
// olabilir; başarısız okuma "içerik yok / liste boş", başarısız yazma yok sayılır.
class PanoErisimi {
 public:
  virtual ~PanoErisimi() = default;
  virtual std::optional<PanoIcerigi> pano_oku() = 0;
  virtual void pano_yaz(const PanoIcerigi& icerik) = 0;
  virtual std::vector<std::string> dosya_listesini_oku() = 0;
  virtual void dosya_listesini_yaz(const std::vector<std::string>& yollar) = 0;
  // İzleyicinin turlar arası beklemesi: en çok `sure`, `gelenler` kapanınca hemen biter. Panonun
  // değişimini bildirebilen bir erişim (X11'de XFixes) süre yerine pano değişene, `gelenler`e bir
  // öğe gelene ya da kanal kapanana dek bekler: değişmeyen pano için tur atılmaz.
  virtual void degisimi_bekle(PanoKanali& gelenler, std::chrono::milliseconds sure) {
    (void)gelenler.kapanmayi_bekle(sure);
  }
};
using PanoKaynagi = PanoErisimi;

// Testler için bellek panosu: sistem panosu gibi tek bir şey tutar (metin, resim ya da dosya
// listesi); bir yazma öncekini siler.
class BellekPanosu final : public PanoErisimi {
 public:
  std::optional<PanoIcerigi> pano_oku() override;
  void pano_yaz(const PanoIcerigi& icerik) override;
  std::vector<std::string> dosya_listesini_oku() override;
  void dosya_listesini_yaz(const std::vector<std::string>& yollar) override;
  // Yerel kullanıcının kopyalaması.
  void kopyala(PanoIcerigi icerik) { pano_yaz(icerik); }
  void dosya_kopyala(std::vector<std::string> yollar) { dosya_listesini_yaz(yollar); }
  std::size_t yazma_sayisi() const;

 private:
  mutable std::mutex kilit_;
  std::optional<PanoIcerigi> icerik_;
  std::vector<std::string> dosyalar_;
  std::size_t yazma_ = 0;
};

// Özet: SHA-256(tür baytı ‖ yük); metin 'm', resim 'r'.
Bayt32 pano_ozeti(const PanoIcerigi& icerik);
std::optional<Bayt32> pano_ozeti_al(const std::optional<PanoIcerigi>& icerik);
// Yeni okunan içeriğin gönderilip gönderilmeyeceği; saklanan özet güncellenir.
bool pano_degisti_mi(std::optional<Bayt32>& son_ozet, const std::optional<PanoIcerigi>& icerik);

// Dosya listelerinin karşılaştırma biçimi: çözülebilen yol kanonik yoluyla (bağlar, göreli
// parçalar çözülür); çözülemeyen kendi parçalarından yeniden kurulur (boş ve "." parçalar, sondaki
// ayırıcı düşer; ".." kalır).
std::vector<std::filesystem::path> kanonik_yollar(const std::vector<std::string>& yollar);

struct PanoIzleyici {
  std::optional<Bayt32> son_ozet;
  std::optional<std::vector<std::filesystem::path>> son_liste;
  std::set<std::filesystem::path> yazilanlar;
};

void yazdigimiz_listeyi_kaydet(PanoIzleyici& iz, const std::vector<std::string>& liste);
bool dosya_listesi_degisti_mi(PanoIzleyici& iz, const std::vector<std::string>& liste);

// İzleyicinin bir turu: gelenleri panoya uygular, sonra yerel değişikliği (en çok bir) gönderir.
// Gönderilecek kanal kapalıysa false (izleyici biter).
bool pano_turu(PanoIzleyici& iz, PanoErisimi& pano, PanoKanali& yerel_degisiklikler, PanoKanali& gelenler);

struct PanoIzleyiciAyari {
  // Turlar arası bekleme; testler kısaltır ya da sahte saat verir.
  std::function<void(std::chrono::milliseconds)> uyu;
};

// İzleyici iş parçacığının gövdesi: `dur` kurulana ya da yerel değişiklik kanalı kapanana dek
// tur atar; turlar arasında panonun `degisimi_bekle`siyle (en çok 400 ms ya da değişime dek) bekler.
// Değişime dek bekleyen pano için durmak, `gelenler`in de kapatılmasıdır.
void pano_izleyicisi(std::shared_ptr<PanoErisimi> pano, std::shared_ptr<PanoKanali> yerel_degisiklikler,
                     std::shared_ptr<PanoKanali> gelenler, std::shared_ptr<std::atomic<bool>> dur,
                     PanoIzleyiciAyari ayar = {});

// İzleyiciyi kendi (bırakılmış, adsız) iş parçacığında başlatır. Başlatılamazsa hata.
Bos pano_iscisini_baslat(std::shared_ptr<PanoErisimi> pano, std::shared_ptr<PanoKanali> yerel_degisiklikler,
                         std::shared_ptr<PanoKanali> gelenler, std::shared_ptr<std::atomic<bool>> dur,
                         PanoIzleyiciAyari ayar = {});

}  // namespace kestrova

// Alt süreç başlatma: programı verilen argümanlarla (kabuk olmadan), istenirse başka bir hesabın
// kimliğiyle, çıktısı bir boruya yönlendirilmiş olarak çalıştırır.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova {

struct SurecSecenekleri {
  std::filesystem::path program;
  std::vector<std::string> argumanlar;  // program adından sonrakiler
  // Bu hesabın (kullanıcı numarası) kimliğiyle çalıştır; yalnız yönetici süreçte.
  std::optional<std::uint32_t> hesap;
  // "AD=değer" satırları; yoksa çağıranın ortamı.
  std::optional<std::vector<std::string>> ortam;
  // Standart çıktı ve hata aynı boruya (`CiktiliSurec`); değilse çağıranınkiler.
  bool cikti_yakala = false;
  // `cikti_yakala` ile: standart hata boruya değil /dev/null'a gider (boruda yalnız standart çıktı).
  bool hata_ciktisi_atilsin = false;
  // Standart girdi boş (/dev/null).
  bool girdi_kapali = true;
  // `cikti_yakala` olmadan: standart çıktı ve hata /dev/null'a gider (çağıranınkiler açık kalmaz).
  bool cikti_atilsin = false;
  // Çağıranın oturumundan ve süreç grubundan ayrılır (çağıran bitince yaşamaya devam eder).
  bool ayri = false;
  // Çağıran ölünce (öldürülse de) çocuk da SIGKILL ile biter; çağıranın gözettiği bir süreç
  // gözetmensiz kalmaz. Çağıran, başlatan iş parçacığı bitmeden süreci bırakmamalıdır (Linux'ta
  // ölüm bildirimi onu başlatan iş parçacığına bağlıdır).
  bool ust_olunce_bitsin = false;
  std::optional<std::filesystem::path> calisma_klasoru;
  // Çocuğa aynı numarayla geçen tanımlayıcılar. Çocuk standart girdi, çıktı ve hatanın yanında
  // yalnız bunları alır: çağıranın öteki her tanımlayıcısı (kendiliğinden kapanmayanlar da) exec'te
  // kapanır.
  std::vector<int> aktarilacaklar;
};

// Sahibin tuttuğu süreç tutamacı. Beklenmeden bırakılan bir sürecin sonu arka planda toplanır.
class Surec {
 public:
  static Sonuc<Surec> baslat(const SurecSecenekleri& secenekler);
  Surec(Surec&& o) noexcept;
  Surec& operator=(Surec&& o) noexcept;
  Surec(const Surec&) = delete;
  Surec& operator=(const Surec&) = delete;
  ~Surec();

  std::int64_t kimlik() const { return kimlik_; }
  // Bittiyse çıkış kodu (sinyalle bittiyse 128 + sinyal).
  std::optional<int> bitti_mi();
  int bekle();
  // En çok `sure` bekler; bitmediyse yok.
  std::optional<int> bekle(std::chrono::milliseconds sure);
  // Süreci (ve ayrıysa grubunu) sonlandırır ve toplar.
  void sonlandir();
  // Çıktı borusunun okuma ucu (cikti_yakala ile); yoksa -1.
  int cikti_ucu() const { return cikti_; }

 private:
  Surec() = default;
  void kapat();
  std::int64_t kimlik_ = -1;
  int pidfd_ = -1;
  int cikti_ = -1;
  std::optional<int> kod_;
};

struct CiktiSonucu {
  std::string cikti;           // standart çıktı ve hata, geldiği sırayla
  std::optional<int> kod;      // süre dolduysa yok
  bool sinir_asildi = false;   // çıktı `sinir`ı aştı (fazlası atıldı)
};

// Başlatır, çıktısını çalışırken okur (dolan boru çocuğu kilitleyemez), en çok `sure` bekler;
// süre dolarsa süreci sonlandırır.
Sonuc<CiktiSonucu> calistir_ve_topla(SurecSecenekleri secenekler, std::chrono::milliseconds sure,
                                     std::size_t sinir = 4u * 1024 * 1024);

// Programı PATH'te arar (yol ayırıcı içeren ad olduğu gibi döner).
std::optional<std::filesystem::path> programi_bul(const std::string& ad);

}  // namespace kestrova

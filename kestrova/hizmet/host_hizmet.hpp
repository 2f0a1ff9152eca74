// Hizmet kipindeki hostun küçük parçaları: çıktının `host.log`'a yönlendirilmesi, tepsiyi canlı
// tutan iş parçacığı, hizmetin "kapan" olayını bekleyen iş parçacığı ve adlı olaylar.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Hizmetin hosta "kapan" dediği olay ve hostun Ctrl+Alt+Del istediği olay.
inline constexpr std::string_view HOST_KAPAN_OLAYI = "Global\\Kestrova-HostKapan";
inline constexpr std::string_view SAS_OLAYI = "Global\\Kestrova-SAS";

// Elle sıfırlanan, süreçler arası adlı olay. Linux'ta paylaşılan bellek dosyasında tek bir futex
// sözcüğü: kilit tutulmaz, bekleyen ya da kuran bir süreç herhangi bir anda ölse de olay çalışmayı
// sürdürür. "Global\" adlıları yalnız kökün (bu sürecin hesabının) yazabildiği bir
// klasördedir (KESTROVA_OLAY_KLASORU, öntanımlı /run/kestrova-olaylar), öbürleri oturum
// kullanıcısının geçici klasöründe; başka bir hesabın yarattığı olay açılmaz. Dosya adının önüne
// KESTROVA_OLAY_ONEKI eklenir (paralel sınamalar ayrı olay kullanır).
class AdliOlay {
 public:
  // Yoksa yaratır (kurulu değil), varsa açar.
  static Sonuc<AdliOlay> yarat(std::string_view ad);
  // Yalnız varsa açar.
  static Sonuc<AdliOlay> ac(std::string_view ad);
  // Olayı (ad ve paylaşılan belleği) sistemden kaldırır; açık tutamaklar çalışmaya devam eder.
  // Son genel olay gidince klasörü de kalkar.
  static void kaldir(std::string_view ad);

  AdliOlay(AdliOlay&&) noexcept;
  AdliOlay& operator=(AdliOlay&&) noexcept;
  ~AdliOlay();

  void kur();
  void sifirla();
  bool kurulu_mu() const;
  // Kurulana dek bekler.
  void bekle() const;
  // En çok `sure` bekler; kurulduysa true.
  bool bekle(std::chrono::milliseconds sure) const;
  // Kendiliğinden sıfırlanan olay gibi: en çok `sure` bekler; kurulduysa sıfırlar ve true döner
  // (iki kurma arasında bekleyen yoksa bir kez sayılır).
  bool bekle_ve_sifirla(std::chrono::milliseconds sure);

 private:
  AdliOlay() = default;
  bool sureli_bekle(std::chrono::milliseconds sure, bool sifirla) const;
  struct Ic;
  std::unique_ptr<Ic> ic_;
};

// Hizmetin başlattığı host mu. Yalnız host komutu, başka iş parçacıkları başlamadan kurar.
bool hizmet_kipi();
void hizmet_kipini_kur();

// Bundan sonra standart çıktı ve hata hizmet klasöründeki `host.log`'a gider; 1 MiB'den büyük bir
// günlük önce `host.1.log` olur. Host çalışırken de günlük sınırı aştığı anda döndürülür (eski
// `host.1.log` gider): iki parça birlikte birkaç MiB'yi geçmez. Günlük açılamazsa çıktı olduğu
// yerde kalır.
inline constexpr std::uintmax_t HOST_GUNLUGU_SINIRI = 1048576;
void host_gunlugunu_yonlendir();
std::filesystem::path host_gunlugu_yolu();

// Tepsi kapatıldı (borunun TepsiKapat isteği): bekçi artık tepsi başlatmaz.
void tepsi_kapatildi_kur();

// Tepsi bekçisinin durumu ve bir turu (sınamalar sahte başlatıcıyla kullanır).
struct TepsiBekcisi {
  // Tutulan tepsi hâlâ çalışıyor mu; tepsi tutulmuyorsa boş.
  using Yoklama = std::function<bool()>;
  // Oturum kullanıcısı için tepsiyi başlatır; başlatamazsa (ör. kimse oturum açmamış) boş.
  std::function<Yoklama()> baslat;
  Yoklama tepsi;
  // Biten tepsiyi bırakır; tepsi yoksa ve kapatılmadıysa yenisini başlatır.
  void tur(bool kapatildi);
};

// Tepsi bekçisi: her 5 saniyede bir, çalışan tepsi yoksa oturum kullanıcısı için `tepsi` başlatır.
// İlk turu yerel kanal dinlemeye başlayınca (ya da açılamayınca) yapar: daha önce başlayan bir tepsi
// kanalı bulamayıp biterdi. Ayrı iş parçacığında, süreç boyunca çalışır.
inline constexpr std::chrono::seconds TEPSI_BEKCI_ARALIGI{5};
void tepsi_bekcisini_baslat();
// Yerel kanal dinliyor (ya da açılamadı); tepsi bekçisi ilk turunu yapabilir.
void boru_hazir_bildir();
// Bildirilene dek bekler.
void boru_hazirini_bekle();

// Ayarlar boru üzerinden değişince: 0,6 s sonra süreç 0 koduyla biter (hizmet yeni ayarlarla yeni
// bir host başlatır). Ayrı iş parçacığında çalışır.
inline constexpr std::chrono::milliseconds KISA_CIKIS_SURESI{600};
void kisa_surede_cik();

// Kapanış bekçisi: kapan olayı açılana dek 2 s arayla dener, kurulmasını bekler, `kapanirken`i
// çağırır (süren oturumları bitirir), 0,5 s sonra süreci 0 koduyla bitirir. Hiç dönmez.
void kapanis_olayini_bekle(const std::function<void()>& kapanirken);

}  // namespace kestrova

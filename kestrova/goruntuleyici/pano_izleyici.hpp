// Sistem panosu: metin, resim (PNG) ve dosya listesi; büyük resimlerin geçici PNG dosyası olarak
// taşınması, resim önbelleği ve PNG çözücü/yazıcısı.
//
// Taşınabilir kural katmanı (`SistemPanosu`) platformun ham pano işlemleri (`HamPano`, X11'de
// pano_izleyici_linux.cpp) üzerinde çalışır; cekirdek/aktarim/pano.hpp'deki izleyici onu `PanoErisimi`
// olarak kullanır.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cekirdek/aktarim/pano.hpp"
#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

// PNG çözmenin her çağıranda aynı olan sınırı: kenar başına 16384 piksel.
inline constexpr std::uint32_t PNG_KENAR_SINIRI = 16384;
// Karşıdan gelen pano resimlerinin sınırı: 256 MiB RGBA piksel verisi (5120 × 1440'lık bir ekran
// görüntüsü rahatça sığar).
inline constexpr std::uint64_t PNG_PIKSEL_BAYT_SINIRI = 256ull * 1024 * 1024;
inline constexpr std::uint64_t PANO_PIKSEL_SINIRI = PNG_PIKSEL_BAYT_SINIRI / 4;

// Panodaki bir resim: 8 bit RGBA, satırlar yukarıdan aşağı. Platform resmi zaten PNG olarak
// veriyorsa (X11 `image/png`) `png` o baytlardır ve yeniden kodlanmaz.
struct PanoResmi {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  Baytlar rgba;
  std::optional<Baytlar> png;
};

struct CozulmusResim {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  Baytlar rgba;
};

// PNG'yi RGBA'ya çözer (paletler, gri ve 16 bit kanallar 8 bit RGBA olur). Piksel sayısı
// (genişlik × yükseklik) `piksel_siniri`nı ya da bir kenar PNG_KENAR_SINIRI'nı aşıyorsa, piksel
// belleği ayrılmadan boş döner; bozuk resim de boş. Her çağıran kendi sınırını verir: dışarıdan
// gelen küçük resimler (logo, simge) küçük bir sınırla çözülür.
std::optional<CozulmusResim> png_coz(std::span<const std::uint8_t> png, std::uint64_t piksel_siniri);
// 8 bit RGBA PNG; kodlanamazsa boş.
std::optional<Baytlar> png_kodla(std::uint32_t genislik, std::uint32_t yukseklik, std::span<const std::uint8_t> rgba);

// Platformun ham pano işlemleri. Her işlem panoyu kendisi açar; başarısızlık "yok" demektir.
class HamPano {
 public:
  virtual ~HamPano() = default;
  virtual std::optional<std::string> metin_oku() = 0;
  virtual std::optional<PanoResmi> resim_oku() = 0;
  virtual std::vector<std::string> dosyalari_oku() = 0;
  virtual bool metin_yaz(const std::string& metin) = 0;
  virtual bool resim_yaz(const PanoResmi& resim) = 0;
  virtual bool dosyalari_yaz(const std::vector<std::string>& yollar) = 0;
  // Panonun değişim sayacı: pano her yeniden sahiplenildiğinde (içerik konduğunda) artar. Yalnız
  // eşitliği anlamlıdır; pahalı bir okumanın yeniden gerekip gerekmediğini söyler.
  virtual std::uint64_t degisim_sayaci() = 0;
  // Okunan içerik sayaç değişene dek tutulabilir mi: sayaç içeriğin her değişiminde (aynı programın
  // yeni kopyasında da) artıyorsa ve son sorudan beri hiçbir okuma yanıtsız kalmadıysa doğru.
  virtual bool okunan_tutulabilir() { return false; }
  // Sayaç `bilinen`den ayrılana, `gelenler`e bir öğe gelene ya da kanal kapanana dek bekler (pano
  // sahibinin değişim bildirimleriyle, süresiz); sonra true. Bekleyemiyorsa hemen false: bildirim
  // yoksa ya da son `okunan_tutulabilir` sorusundan beri yanıtsız kalan bir okuma olduysa (o okuma
  // süreyle yeniden denenmeli).
  virtual bool degisimi_bekle(std::uint64_t bilinen, PanoKanali& gelenler) {
    (void)bilinen;
    (void)gelenler;
    return false;
  }
};

// Bu platformun sistem panosu; bağlanılamazsa boş.
std::unique_ptr<HamPano> ham_pano_ac();

// Bir pano resmi dosyasının adı mı ("Kestrova-pano-<ms>.png").
bool pano_resmi_dosyasi_mi(const std::filesystem::path& yol);

// Hizmetin başlattığı host, oturum kullanıcısının kopyaladığı dosyaları kendi panosunda göremez;
// listeyi o kullanıcı olarak çalışan bir çocuk süreçten (`pano-dosyalar`) alır. Sorgu çocuğun
// standart çıktısını verir; çocuk başarısız olduysa ya da süresi dolduysa yok.
using CocukListeSorgusu = std::function<std::optional<std::string>()>;

// Çocuk sürecin en uzun süresi.
inline constexpr std::chrono::seconds PANO_COCUK_SURESI{3};

// Hizmet kipinin sorgusu: programın kendisi `pano-dosyalar` komutuyla, oturum kullanıcısı olarak.
std::optional<std::string> pano_dosyalarini_cocuktan_al();

// Sistem panosu, izleyicinin kurallarıyla.
class SistemPanosu final : public PanoErisimi {
 public:
  // `hizmet_sorgusu` yalnız hizmet kipinde verilir; yoksa panoda dosya listesi yokken liste boştur.
  SistemPanosu(std::unique_ptr<HamPano> ham, std::filesystem::path resim_klasoru,
               CocukListeSorgusu hizmet_sorgusu = {});

  std::optional<PanoIcerigi> pano_oku() override;
  void pano_yaz(const PanoIcerigi& icerik) override;
  std::vector<std::string> dosya_listesini_oku() override;
  void dosya_listesini_yaz(const std::vector<std::string>& yollar) override;
  // Okunanlar tutuluyorsa pano değişene dek (ham panonun bildirimleriyle), değilse süreyle.
  void degisimi_bekle(PanoKanali& gelenler, std::chrono::milliseconds sure) override;

  // Panodaki resim: PNG baytları (en çok 921600) ya da büyükse yazılan pano resmi dosyasının yolu.
  using ResimSonucu = std::variant<Baytlar, std::filesystem::path>;
  std::optional<ResimSonucu> pano_resmi_al();

 private:
  struct Onbellek {
    std::uint64_t iz = 0;
    std::uint32_t genislik = 0, yukseklik = 0;
    Baytlar veri;  // isabeti tam karşılaştırmayla doğrulamak için
    ResimSonucu sonuc;
  };
  bool onbellekte(const PanoResmi& r, std::uint64_t iz) const;

  // Çocuk sürecin listesi; yalnız panonun değişim sayacı değiştiyse sorulur, yoksa tutulan liste.
  std::vector<std::string> cocugun_listesi();

  // Ham okumaların sonuçları, sayaç `okuma_sayaci_` iken. Her okuma seçimin sahibine gidip gelir
  // (izleyici her turda birkaçını ister); pano değişmedikçe tutulan sonuç verilir.
  struct Okunanlar {
    std::optional<std::vector<std::string>> dosyalar;
    std::optional<std::optional<std::string>> metin;
    std::optional<std::optional<ResimSonucu>> resim;
  };
  void okunanlari_denetle();
  const std::vector<std::string>& ham_dosyalar();
  const std::optional<std::string>& ham_metin();
  std::optional<ResimSonucu> resim_sonucu();
  std::optional<ResimSonucu> resmi_oku();

  std::unique_ptr<HamPano> ham_;
  std::filesystem::path resim_klasoru_;
  std::optional<Onbellek> onbellek_;
  CocukListeSorgusu hizmet_sorgusu_;
  std::optional<std::uint64_t> son_sayac_;
  std::vector<std::string> cocuk_listesi_;
  std::optional<std::uint64_t> okuma_sayaci_;
  Okunanlar okunanlar_;
};

// Uygulamanın pano erişimi: sistem panosuna bağlanılamazsa boş (o zaman pano paylaşılmaz).
// Resim klasörü: hizmetin başlattığı hostta genel klasör, yoksa kullanıcının geçici klasörü.
// Hizmet kipinde (`hizmet_kipi()`) dosya listesi gerektiğinde `pano_dosyalarini_cocuktan_al` ile
// de sorulur. Her çağrı yeni bir nesne verir: boş resim önbelleği, sayaç ve liste.
std::shared_ptr<PanoErisimi> sistem_panosu_ac(const std::filesystem::path& resim_klasoru);
// Aynısı, hizmet kipinin sorgusu elle verilerek (boşsa çocuk hiç çalışmaz).
std::shared_ptr<PanoErisimi> sistem_panosu_ac(const std::filesystem::path& resim_klasoru,
                                              CocukListeSorgusu hizmet_sorgusu);

}  // namespace kestrova

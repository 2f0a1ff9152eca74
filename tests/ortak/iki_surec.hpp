// İki süreçli sınamalar: ayrı bir süreçte gerçek `kestrova host --sentetik --port 0` (sunucusuz ya da bir sinyal sunucusuyla)
// (kendi veri, geçici ve alma klasörleriyle; istenirse kendi X ekranıyla) ve bu süreçte, kendi iş
// parçacığında yürüyen gerçek bir görüntüleyici oturumu (geri döngüde QUIC, afişteki şifreyle
// gerçek el sıkışma).
//
// Bekleyen her işlevin sınırı yalnız asılı kalmaya karşıdır; yüklü makinede de dolmayacak kadar
// geniştir.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova::test {

// Ayrı süreçteki host. Bütün klasörleri `kok`un altındadır; aynı kökle yeniden başlatılan host
// aynı kimliği, aynı alma klasörünü ve aynı yarım dosyaları görür.
class AyriHost {
 public:
  // `ekran`: hostun DISPLAY'i (yoksa ekransız; pano da olmaz). `sunucu`: sinyal sunucusunun adresi
  // (yoksa `--sunucu-yok`). `ek_ortam`: hostun ortamına eklenen "AD=değer" satırları.
  AyriHost(std::filesystem::path kok, std::optional<std::string> ekran = std::nullopt,
           std::optional<std::string> sunucu = std::nullopt, std::vector<std::string> ek_ortam = {});
  ~AyriHost();
  AyriHost(const AyriHost&) = delete;
  AyriHost& operator=(const AyriHost&) = delete;

  // Afiş okunduysa (şifre ve kapı bilindi) true.
  bool hazir() const { return kapi_ != 0 && !sifre_.empty(); }
  std::uint16_t kapi() const { return kapi_; }
  const std::string& sifre() const { return sifre_; }
  // Hostun alma klasörü (hizmet dışı host: kullanıcının geçici klasörü).
  std::filesystem::path alma_klasoru() const;
  // Yarım dosyaların klasörü.
  std::filesystem::path parcalar_klasoru() const { return alma_klasoru() / ".parcalar"; }
  const std::filesystem::path& kok() const { return kok_; }
  // `kok`un altındaki klasörleri kurar ve bir hostun ortamını verir (aynı kökle başka bir `kestrova`
  // komutu, ör. hostu başlatmadan önce kalıcı şifre belirlemek için).
  static std::vector<std::string> ortam_kur(const std::filesystem::path& kok, const std::optional<std::string>& ekran,
                                            const std::vector<std::string>& ek_ortam);
  // Hostun ortamı.
  const std::vector<std::string>& ortam() const { return ortam_; }
  // Hostun veri klasörü (LOCALAPPDATA/Kestrova).
  std::filesystem::path veri() const { return kok_ / "yerel" / "Kestrova"; }

  // Süreci haber vermeden öldürür (SIGKILL) ve bitişini bekler.
  void oldur();
  // Şimdiye dek okunan standart çıktı ve hata (sınama iletileri için).
  std::string gunluk();
  CalisanProgram& program() { return *program_; }
  // Hostun son yazdığı tek kullanımlık şifre: afişteki ya da her oturumdan sonraki "Yeni şifre: ".
  std::string son_sifre();

 private:
  std::filesystem::path kok_;
  std::vector<std::string> ortam_;
  std::unique_ptr<CalisanProgram> program_;
  std::uint16_t kapi_ = 0;
  std::string sifre_;
};

// Sınamanın kendi pano erişimi: bellek panosu gibi tek bir şey tutar, üstelik oturumun her
// yazmasını sırasıyla kaydeder (yankı ve gönderilmeyen içerik denetimleri için).
class KayitliPano final : public PanoErisimi {
 public:
  std::optional<PanoIcerigi> pano_oku() override;
  void pano_yaz(const PanoIcerigi& icerik) override;
  std::vector<std::string> dosya_listesini_oku() override;
  void dosya_listesini_yaz(const std::vector<std::string>& yollar) override;

  // Yerel kullanıcının kopyalaması (kayda girmez).
  void kopyala(PanoIcerigi icerik);
  // Karşıdan gelip panoya yazılanlar.
  std::vector<PanoIcerigi> yazilan_icerikler() const;
  std::vector<std::vector<std::string>> yazilan_listeler() const;

 private:
  mutable std::mutex kilit_;
  std::optional<PanoIcerigi> icerik_;
  std::vector<std::string> dosyalar_;
  std::vector<PanoIcerigi> yazilan_icerikler_;
  std::vector<std::vector<std::string>> yazilan_listeler_;
};

struct IzleyiciAyari {
  std::uint16_t kapi = 0;
  std::string sifre;
  // Hesapla bağlanan izleyici: bilet zarfı (belge, imza) ve biletin adlandırdığı cihaz anahtarının
  // tohumu; yoksa yeni bir anahtar.
  std::optional<std::pair<std::string, std::string>> bilet;
  std::optional<Bayt32> tohum;
  std::optional<std::filesystem::path> alma_klasoru;
  std::optional<std::filesystem::path> tasima_klasoru;
  std::shared_ptr<PanoErisimi> pano;
};

// Bu süreçte, kendi io_context'i ve iş parçacığıyla yürüyen görüntüleyici oturumu. Ucun bütün
// UDP trafiği sayılır: sürdürülen bir aktarımın eksik kısmı kadar veri taşıdığı böyle görülür.
class TestIzleyicisi {
 public:
  explicit TestIzleyicisi(IzleyiciAyari ayar);
  ~TestIzleyicisi();
  TestIzleyicisi(const TestIzleyicisi&) = delete;
  TestIzleyicisi& operator=(const TestIzleyicisi&) = delete;

  // Hostun kabulü (el sıkışma bitti); oturum kabulsüz biterse ya da süre dolarsa boş.
  std::optional<BaglantiBilgisi> kabulu_bekle(std::chrono::seconds sinir = std::chrono::seconds(60));
  // Hosta bir ileti (pencerenin gönderdikleri gibi).
  void gonder(OturumMesaji m);
  // Yerel dosyaları hosta teklif ettirir.
  void yukle(YuklemeIstegi istek);
  // Hosttan gelen (oturumun kendisinin işlemediği) iletilerden koşulu sağlayan ilki; o ana dek
  // gelenler de dahil.
  std::optional<OturumMesaji> ileti_bekle(const std::function<bool(const OturumMesaji&)>& kosul,
                                          std::chrono::seconds sinir = std::chrono::seconds(60));
  // Oturumu bitirir (pencerenin kapanması gibi) ve oturum görevinin bitmesini bekler.
  void bitir();
  // Oturum bittiyse sonucu: hatasız ya da hata metni.
  std::optional<std::optional<std::string>> sonuc() const;

  std::uint64_t giden_bayt() const { return sayac_->giden.load(); }
  std::uint64_t gelen_bayt() const { return sayac_->gelen.load(); }
  // Ucun paket göndermesini durdurur ya da sürdürür.
  void gonderimi_beklet(bool beklet);

  const std::shared_ptr<AktarimIlerlemesi>& ilerleme() const { return ilerleme_; }

 private:
  struct Sayac {
    std::atomic<std::uint64_t> giden{0};
    std::atomic<std::uint64_t> gelen{0};
  };
  struct Paylasilan {
    std::mutex kilit;
    std::condition_variable kosul;
    std::vector<OturumMesaji> gelenler;
    std::optional<BaglantiBilgisi> kabul;
    bool kabul_kapandi = false;
    std::optional<std::optional<std::string>> sonuc;
  };

  asio::io_context io_;
  std::shared_ptr<Sayac> sayac_ = std::make_shared<Sayac>();
  std::shared_ptr<Paylasilan> p_ = std::make_shared<Paylasilan>();
  std::shared_ptr<AktarimIlerlemesi> ilerleme_ = std::make_shared<AktarimIlerlemesi>();
  Uc uc_;
  std::shared_ptr<Kanal<GelenKare>> kareler_;
  std::shared_ptr<Kanal<BaglantiBilgisi>> kabul_;
  std::shared_ptr<Kanal<OturumMesaji>> giden_;
  std::shared_ptr<Kanal<OturumMesaji>> gelen_;
  std::shared_ptr<Kanal<YuklemeIstegi>> yuklemeler_;
  std::atomic<std::uint64_t> boyut_{(std::uint64_t{1280} << 32) | 720};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> is_koruyucu_;
  std::atomic<bool> calisma_bitti_{false};
  std::thread is_;
};

// Dosyanın SHA-256'sı (okunamazsa boş).
std::optional<Bayt32> dosya_ozeti(const std::filesystem::path& yol);
// `boyut` baytlık, içeriği tohumdan belirlenen bir dosya yazar.
void ornek_dosya_yaz(const std::filesystem::path& yol, std::uint64_t boyut, std::uint32_t tohum);
// Bir ağacın içeriği: göreli yol -> dosyanın özeti (klasörler boş özetle, "/" ile biter).
std::map<std::string, std::string> agac_ozeti(const std::filesystem::path& kok);

}  // namespace kestrova::test

// Hizmet yöneticisi: makinenin hizmetlerinin veritabanı (yapılandırmaları), hizmetleri başlatan ve
// gözeten yönetici süreçleri ve bir hizmet sürecinin yöneticisiyle kanalı.
//
// İstemci yanı (kurulum, kaldırma, `hizmet_kurulu_mu`): yöneticiye bağlanır, hizmeti açar ya da
// yaratır, yapılandırmasını değiştirir, başlatır, denetim (durdur, kapat, sorgula) gönderir, durumunu
// sorar, siler. Hizmet yanı (`hizmet` sözcüğü): yöneticinin başlattığı süreç kanalını açar, denetim
// işleyicisini kaydeder ve durumunu bildirir.
//
// Linux'ta veritabanı makine kökünde bir klasördür (hizmet başına yapılandırma dosyası); çalışan her
// hizmetin kendi yönetici süreci vardır: hizmet sürecini başlatır, onunla bir soket çifti üstünden
// konuşur, denetim soketinden istemcilere yanıt verir ve hizmet çökerse hata eylemlerini uygular.
// Açılışta `hizmet-yoneticisi` sözcüğü kendiliğinden başlayan hizmetleri başlatır.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Hizmetin halleri (değerleri sabit).
enum class HizmetHali : std::uint32_t {
  Durdu = 1,
  Basliyor = 2,
  Duruyor = 3,
  Calisiyor = 4,
};

// Denetimler ve kabul bitleri.
inline constexpr std::uint32_t DENETIM_DURDUR = 1;
inline constexpr std::uint32_t DENETIM_SORGULA = 4;
inline constexpr std::uint32_t DENETIM_KAPAT = 5;
inline constexpr std::uint32_t KABUL_DURDUR = 1;
inline constexpr std::uint32_t KABUL_KAPAT = 4;
// Hizmet sürecinin kendi türü.
inline constexpr std::uint32_t KENDI_SURECINDE = 0x10;
inline constexpr std::uint32_t KENDILIGINDEN_BASLAR = 2;
inline constexpr std::uint32_t OLAGAN_HATA_DENETIMI = 1;
inline constexpr std::uint32_t EYLEM_YENIDEN_BASLAT = 1;

// Yöneticinin hata kodları.
inline constexpr std::uint32_t HATA_ERISIM_ENGELLENDI = 5;
inline constexpr std::uint32_t HATA_GERCEKLENMEDI = 120;
inline constexpr std::uint32_t HATA_GECERSIZ_DENETIM = 1052;
inline constexpr std::uint32_t HATA_ZAMANINDA_YANIT_YOK = 1053;
inline constexpr std::uint32_t HATA_ZATEN_CALISIYOR = 1056;
inline constexpr std::uint32_t HATA_HIZMET_YOK = 1060;
inline constexpr std::uint32_t HATA_CALISMIYOR = 1062;
inline constexpr std::uint32_t HATA_YONETICIYE_BAGLANAMADI = 1063;
inline constexpr std::uint32_t HATA_SILINMEK_UZERE = 1072;
inline constexpr std::uint32_t HATA_ZATEN_VAR = 1073;
// Kodun kullanıcıya gösterilen metni.
std::string yonetici_hata_metni(std::uint32_t kod);

struct HataEylemi {
  std::uint32_t tur = EYLEM_YENIDEN_BASLAT;
  std::uint32_t gecikme_ms = 0;
  bool operator==(const HataEylemi&) const = default;
};

// Bir hizmetin kaydı.
struct HizmetYapilandirmasi {
  std::string ad;
  std::string gorunen_ad;
  std::uint32_t tur = KENDI_SURECINDE;
  std::uint32_t baslatma = KENDILIGINDEN_BASLAR;
  std::uint32_t hata_denetimi = OLAGAN_HATA_DENETIMI;
  std::filesystem::path program;
  std::vector<std::string> argumanlar;
  std::string hesap = "LocalSystem";  // Linux'ta kök
  std::vector<std::string> bagimliliklar;
  std::string aciklama;
  // Hizmet süreci durmadan biterse: n. bitişte n. eylem (sonuncusu yinelenir).
  std::vector<HataEylemi> hata_eylemleri;
  // Hatasız bu kadar saniyeden sonra hata sayısı sıfırlanır.
  std::uint32_t sifirlama_sn = 0;
  bool operator==(const HizmetYapilandirmasi&) const = default;
};

struct HizmetDurumu {
  HizmetHali hal = HizmetHali::Durdu;
  std::uint32_t kabul = 0;
  std::uint32_t cikis_kodu = 0;
  std::uint32_t bekleme_ipucu_ms = 0;
  std::optional<std::uint32_t> surec;
  bool operator==(const HizmetDurumu&) const = default;
};

// Hatanın metni ve kodu (yöneticinin kodlarından biri ya da 0).
Hata yonetici_hatasi(std::uint32_t kod);

// Açılmış bir hizmet.
class Hizmet {
 public:
  const std::string& ad() const { return ad_; }
  Sonuc<HizmetYapilandirmasi> yapilandirma() const;
  // Yapılandırmayı değiştirir (açıklama ve hata eylemleri dahil bütün kayıt).
  Bos yapilandir(const HizmetYapilandirmasi& yeni);
  Bos aciklama_yaz(const std::string& aciklama);
  Bos hata_eylemleri_yaz(const std::vector<HataEylemi>& eylemler, std::uint32_t sifirlama_sn);
  // Başlatır: hizmet süreci yöneticiye kaydolunca (en çok 30 s) döner.
  Bos baslat();
  // Denetimi gönderir; hizmetin yanıtından sonraki durumu döner.
  Sonuc<HizmetDurumu> denetim_gonder(std::uint32_t denetim);
  Sonuc<HizmetDurumu> durum_sor() const;
  // Siler; çalışıyorsa durunca silinir.
  Bos sil();

 private:
  friend class HizmetYoneticisi;
  explicit Hizmet(std::string ad) : ad_(std::move(ad)) {}
  std::string ad_;
};

// Yöneticiye bağlantı.
class HizmetYoneticisi {
 public:
  // `yarat`: hizmet yaratma hakkı da istenir (yalnız yönetici).
  static Sonuc<HizmetYoneticisi> baglan(bool yarat = false);
  // Hizmet yoksa "Belirtilen hizmet yüklü bir hizmet olarak yok".
  Sonuc<Hizmet> ac(std::string_view ad) const;
  Sonuc<Hizmet> yarat(const HizmetYapilandirmasi& yapilandirma) const;

 private:
  HizmetYoneticisi() = default;
  bool yaratabilir_ = false;
};

// ---- Hizmet yanı ----

// Hizmet sürecinin yöneticiyle kanalı. Denetim işleyicisi yöneticinin iş parçacığında (kanalın
// okuyucusunda) çalışır; yanıtı 0 (başarı) ya da bir hata kodudur. Yönetici giderse işleyici bir
// kez KAPAT denetimini alır.
class HizmetKanali {
 public:
  using Isleyici = std::function<std::uint32_t(std::uint32_t denetim)>;
  // Yöneticinin başlattığı süreçte kanalı açar; başka süreçte yöneticinin bağlanamama iletisi.
  static Sonuc<std::unique_ptr<HizmetKanali>> ac();
  ~HizmetKanali();
  Bos isleyici_kaydet(std::string_view ad, Isleyici isleyici);
  void durum_bildir(const HizmetDurumu& durum);
  // Yönetici, hizmet ondan durmasını istemeden gitti (kanal koptu ya da kayda yanıt gelmedi).
  bool yonetici_kayboldu() const;

 private:
  HizmetKanali() = default;
  struct Ic;
  std::unique_ptr<Ic> ic_;
};

// ---- Yöneticinin kendisi ----

// `hizmet-yoneticisi` sözcüğü: ad verilirse o hizmetin yöneticisi olarak çalışır (hizmet durunca
// biter); verilmezse kendiliğinden başlayan bütün hizmetleri başlatır ve döner.
Bos hizmet_yoneticisini_calistir(const std::vector<std::string>& sozcukler);

// Hata eylemlerinin seçimi (yan etkisiz): bu bitişle hata sayısı ve bekleme; eylem yoksa yok.
struct HataKarari {
  std::uint32_t sayi = 0;
  std::optional<std::chrono::milliseconds> yeniden_baslat;
};
HataKarari hata_eylemi_sec(const HizmetYapilandirmasi& y, std::uint32_t onceki_sayi,
                           std::optional<std::chrono::steady_clock::time_point> son_hata,
                           std::chrono::steady_clock::time_point simdi);

// Yapılandırmanın dosya biçimi (JSON).
std::string hizmet_yapilandirmasi_yaz(const HizmetYapilandirmasi& y);
Sonuc<HizmetYapilandirmasi> hizmet_yapilandirmasi_oku(std::string_view metin);

}  // namespace kestrova

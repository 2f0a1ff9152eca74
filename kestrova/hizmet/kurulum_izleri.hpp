// Kurulumun makinede bıraktığı izler: programın gelen bağlantılarına izin veren güvenlik duvarı
// kuralı, bütün kullanıcıların başlat menüsünde ve ortak masaüstünde birer kısayol, kurulu
// programlar listesindeki kaldırma kaydı. Hizmetin kaldırılması ve programın kaldırılması kuralı,
// programın kaldırılması kısayolları ve kaydı da siler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::string_view KURAL_ADI = "Kestrova";
inline constexpr const char* KALDIRMA_ANAHTARI = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova";
// Linux'ta güvenlik duvarı kurallarının kayıt deposundaki yeri (kural başına bir metin değeri).
inline constexpr const char* GUVENLIK_DUVARI_ANAHTARI =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";
inline constexpr const char* SISTEM_ILKE_ANAHTARI = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// Bir çağrıda aynı adlı kurallardan en çok bu kadarı kaldırılır.
inline constexpr int EN_COK_KURAL_KALDIRMA = 7;

// Gelen bağlantı kuralı: sekiz özellik.
struct GuvenlikDuvariKurali {
  std::string ad;
  std::string aciklama;
  std::string uygulama;
  std::uint32_t protokol = 17;          // UDP
  std::uint32_t yon = 1;                // gelen
  std::uint32_t eylem = 1;              // izin
  std::uint32_t profiller = 2147483647; // hepsi
  bool etkin = true;
  bool operator==(const GuvenlikDuvariKurali&) const = default;
};

// Kural deposu (platform; sınamalar sahtesini verir).
class GuvenlikDuvari {
 public:
  virtual ~GuvenlikDuvari() = default;
  virtual Sonuc<bool> var_mi(std::string_view ad) = 0;
  // Bu adlı bir kuralı kaldırır.
  virtual Bos kaldir(std::string_view ad) = 0;
  virtual Bos ekle(const GuvenlikDuvariKurali& kural) = 0;
};
Sonuc<std::unique_ptr<GuvenlikDuvari>> guvenlik_duvarini_ac();

// "Kestrova" adlı kuralları (en çok 7 kez) kaldırır; program verilirse onun kuralını ekler.
// Kaldırmadaki bir hata kaldırmayı bitirir ama hata sayılmaz.
Bos guvenlik_duvari_kuralini_ayarla(GuvenlikDuvari& duvar, const std::optional<std::filesystem::path>& program);
Bos guvenlik_duvari_kuralini_ayarla(const std::optional<std::filesystem::path>& program);

// Kısayol: masaüstünün menüsünü dolduran sistem uygulamalar klasöründeki masaüstü girdisi
// (`kestrova.desktop`) ve simgesi (kurulu programın yanında `kestrova.png`), bu sırayla.
// Uygulamalar klasörü KESTROVA_UYGULAMALAR_KLASORU'dur (yoksa /usr/local/share/applications).
// Bütün kullanıcıların masaüstüne simge konmaz: Linux'ta herkesin ortak bir masaüstü klasörü
// yoktur (her hesabın ~/Desktop'ı kendinindir).
std::filesystem::path uygulamalar_klasoru();
std::pair<std::filesystem::path, std::filesystem::path> kisayol_yollari();
// Simgeyi ve masaüstü girdisini, sonra kaldırma kaydını yazar; ilk hata döner (sonrakiler
// yazılmaz). Kaydın sayı değerlerinin hataları yok sayılır.
Bos kisayol_ve_kayit_yaz(const std::filesystem::path& program);
// Kaldırma anahtarının altına bir metin değeri.
Bos kaldirma_degeri_yaz(const std::string& ad, const std::string& metin);

namespace platform {
// Kısayol dosyası (Linux'ta masaüstü girdisi metni); `simge` girdinin Icon değeri.
Bos kisayol_yaz(const std::filesystem::path& yol, const std::filesystem::path& program, const std::filesystem::path& simge,
                std::string_view aciklama);
// Kısayolun simgesi (uygulama simgesi, PNG) bu yola.
Bos kisayol_simgesini_yaz(const std::filesystem::path& yol);
}  // namespace platform

}  // namespace kestrova

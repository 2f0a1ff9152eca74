// Bildirim simgesinin kaydedicisi: hiçbir şey göstermez, kendisine verilen her şeyi tutar. Süreç
// içi sınamalar durumu doğrudan okur; başka bir süreçteki sınama, verilen dosyaya her değişiklikte
// (bütün dosya olarak) yazılan JSON'u okur:
//
//   {"kimlik":"…","ipucu":"…","resim":"<32×32×4 baytın onaltılığı>","resim_sayisi":N,
//    "menu":[{"kimlik":"…","metin":"…","etkin":true},{"ayirici":true},…]}
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "kestrova/arayuz/bildirim_simgesi.hpp"

namespace kestrova {

class KaydediciSimge final : public BildirimSimgesi {
 public:
  explicit KaydediciSimge(SimgeKurulumu kurulum, std::optional<std::filesystem::path> dosya = std::nullopt);

  Bos resim_ayarla(const RgbaResim& resim) override;
  Bos ipucu_ayarla(const std::string& metin) override;
  void oge_metni_ayarla(std::string_view kimlik, const std::string& metin) override;
  void oge_etkin_ayarla(std::string_view kimlik, bool etkin) override;

  RgbaResim resim() const;
  std::string ipucu() const;
  std::vector<MenuOgesi> menu() const;
  // Kurulumdan bu yana resim_ayarla çağrılarının sayısı.
  std::size_t resim_sayisi() const;
  std::string json() const;

 private:
  void yaz() const;  // kilit tutulurken
  std::string json_kilitli() const;
  mutable std::mutex kilit_;
  SimgeKurulumu durum_;
  std::size_t resim_sayisi_ = 0;
  std::optional<std::filesystem::path> dosya_;
};

}  // namespace kestrova

// `kestrova host`: bu bilgisayarı host yapar. Kalıcı şifre seçeneklerini işler (süreç biter),
// hizmet kipini hazırlar, hostu başlatır, afişi yazar ve ilk iş parçacığını konsol döngüsüne verir.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct HostDurumu;

inline constexpr std::uint16_t VARSAYILAN_HOST_KAPISI = 7070;
// Olay yayınında geride kalan bir alıcı için tutulan olay sayısı.
inline constexpr std::size_t HOST_OLAY_YAYINI_ODASI = 16;
inline constexpr std::string_view KALICI_SIFRE_YONETICI_GEREKIR =
    "Kalıcı şifre için Kestrova'yı yönetici olarak çalıştırın";
inline constexpr std::string_view KALICI_SIFRE_KAYDEDILDI = "Kalıcı şifre kaydedildi";
inline constexpr std::string_view KALICI_SIFRE_SILINDI = "Kalıcı şifre silindi";

// Host komutunun seçenekleri (bayrak: herhangi bir sözcük; değer: ilk geçişten sonraki sözcük).
struct HostKomutuSecenekleri {
  std::optional<std::string> kalici_belirle;
  bool kalici_sil = false;
  std::optional<std::filesystem::path> devam;
  std::uint16_t port = VARSAYILAN_HOST_KAPISI;
  bool sinama = false;
  bool sentetik = false;
  bool pano = true;
  std::optional<std::string> sunucu;
  bool hizmet = false;
};
HostKomutuSecenekleri host_secenekleri_oku(const std::vector<std::string>& sozcukler);

// Onlu, isteğe bağlı "+" ile; başka her şey (boş, işaret yalnız, "-", 65535'ten büyük) 7070.
std::uint16_t host_kapisi_ayristir(const std::optional<std::string>& deger);

// Afiş satırları (satır sonları olmadan). `sifreyi_gizle`: çıktı günlüğe gidiyor.
std::vector<std::string> afis_satirlari(const HostDurumu& d, bool sifreyi_gizle);

// Komutun kendisi; `sozcukler` ilk sözcük ("host") dahil.
Bos host_komutu(const std::vector<std::string>& sozcukler);

}  // namespace kestrova

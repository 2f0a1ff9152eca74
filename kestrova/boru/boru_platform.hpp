// Yerel kanalın işletim sistemine dokunan parçaları (yalnız boru klasörü kullanır). Linux'ta kanal,
// kökün sahibi olduğu 0755 bir klasörde herkesin bağlanabildiği (0666) bir Unix soketidir; ilk
// örnek, soketin yanındaki kilit dosyasında beklemeden alınan bir kilittir.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

namespace kestrova::platform {

// Kanalların klasörü: KESTROVA_BORU_KLASORU (sınamalar), yoksa sistemin çalışma klasörü altında.
std::filesystem::path boru_klasoru();

// Dinleyen kanal: soket ve onu bu sürece ayıran kilit.
struct BoruDinleyicisi {
  int soket = -1;
  DosyaKilidi kilit;
};

// Oturumun kanalını açar. Kanalı başka bir süreç tutuyorsa, klasör güvenilir değilse ya da soket
// kurulamazsa hata (kullanıcıya gösterilecek metin).
Sonuc<BoruDinleyicisi> boru_dinle(std::uint32_t oturum);

// Bağlı ucun süreci ve hesabı (kullanıcı numarası); okunamazsa yok.
struct UcKimligi {
  std::uint32_t surec = 0;
  std::uint32_t hesap = 0;
};
std::optional<UcKimligi> uc_kimligi(int soket);

// Oturumun kanalına bağlanır; kanal yoksa ya da bağlanılamazsa yok. Kanal varsa ama meşgulse
// (kabul bekleyen bağlantılar dolu) en çok `son`a dek yer açılmasını bekler.
std::optional<int> boruya_baglan(std::uint32_t oturum, std::chrono::steady_clock::time_point son);
inline std::optional<int> boruya_baglan(std::uint32_t oturum,
                                        std::chrono::milliseconds bekleme = std::chrono::seconds(3)) {
  return boruya_baglan(oturum, std::chrono::steady_clock::now() + bekleme);
}

// Dinleyen kanaldan kabul bekleyen bir bağlantıyı beklemeden alır (exec'te kapanan soket). Bekleyen
// yoksa -1; dinleyen soket bozulduysa hata.
Sonuc<int> bekleyen_baglantiyi_al(int dinleyen);

// Kabul bekleyen bağlantı kuyruğunun boyu: olağan (büyük; bağlantı patlamaları kuyrukta bekler) ya
// da kısa. Kısa kuyrukta yeni bağlanan, bir hesabın bağlantı seli sürerken önündeki az sayıda
// bağlantıdan sonra alınır; kuyruk doluysa bağlanma yer açılmasını bekler.
void kabul_kuyrugunu_kisalt(int dinleyen, bool kisa);

// Soketi kapatır.
void soket_kapat(int soket);

}  // namespace kestrova::platform

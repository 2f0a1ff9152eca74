// Dosya okuma ve bütün dosya yazma: her "bütün yazılan" dosya aynı klasörde geçici bir dosyaya
// yazılır, diske indirilir ve eskisinin üstüne taşınır; okuyan ya eskisini ya yenisini görür.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

using Baytlar = std::vector<std::uint8_t>;

// Küçük durum dosyaları için üst sınır: bundan büyük bir dosya okunmaz (bellek dışarıdan
// büyütülemesin).
inline constexpr std::size_t KUCUK_DOSYA_SINIRI = 16u * 1024 * 1024;

// Dosyanın bütün içeriği; okunamazsa ya da `sinir`dan büyükse hata.
Sonuc<Baytlar> dosya_oku(const std::filesystem::path& yol, std::size_t sinir = KUCUK_DOSYA_SINIRI);
Sonuc<std::string> metin_dosyasi_oku(const std::filesystem::path& yol,
                                     std::size_t sinir = KUCUK_DOSYA_SINIRI);

// Geçici dosya (".<ad>.<8 onaltılık>.gecici", aynı klasörde) + diske indirme + yeniden
// adlandırma. `izin` yeni dosyanın kipi (ör. 0600). Yazarken öldürülmüş bir yazıcının aynı dosya
// için bıraktığı, bir dakikadan eski ve bu hesaba ait geçici dosyalar önce silinir.
Bos dosya_atomik_yaz(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik,
                     unsigned izin = 0644);
Bos dosya_atomik_yaz(const std::filesystem::path& yol, std::string_view icerik, unsigned izin = 0644);

// Bir dosyayı, süreçler arası özel bir kilit (kilit dosyası) altında tutar; nesne yok olunca
// kilit bırakılır.
class DosyaKilidi {
 public:
  // Kilit alınana kadar bekler.
  static Sonuc<DosyaKilidi> al(const std::filesystem::path& kilit_yolu);
  // Beklemeden dener; başkası tutuyorsa hata.
  static Sonuc<DosyaKilidi> dene(const std::filesystem::path& kilit_yolu);
  DosyaKilidi(DosyaKilidi&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  DosyaKilidi& operator=(DosyaKilidi&& o) noexcept;
  DosyaKilidi(const DosyaKilidi&) = delete;
  DosyaKilidi& operator=(const DosyaKilidi&) = delete;
  ~DosyaKilidi();

 private:
  explicit DosyaKilidi(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// İşletim sisteminin hata kodunun kısa metni.
std::string sistem_hata_metni(int kod);

// Çalışan program dosyasının yolu.
Sonuc<std::filesystem::path> calisan_program_yolu();

}  // namespace kestrova

// Güncelleyicinin dosya işleri, platforma bağlı (Linux'ta guncelleme_linux.cpp): bağlantı izlemeden
// açma, sahip ve kip denetimi, var olanın üstüne yazmadan yaratma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Açık bir dosya; nesne yok olunca kapanır.
class GuncellemeDosyasi {
 public:
  explicit GuncellemeDosyasi(int tutamak = -1) : tutamak_(tutamak) {}
  ~GuncellemeDosyasi();
  GuncellemeDosyasi(GuncellemeDosyasi&& o) noexcept : tutamak_(o.tutamak_) { o.tutamak_ = -1; }
  GuncellemeDosyasi& operator=(GuncellemeDosyasi&& o) noexcept;
  GuncellemeDosyasi(const GuncellemeDosyasi&) = delete;
  GuncellemeDosyasi& operator=(const GuncellemeDosyasi&) = delete;

  // Hepsini yazar; hata işletim sisteminin metnidir.
  Bos yaz(std::span<const std::uint8_t> veri);
  // `konum`dan okur; 0 dosyanın sonu.
  Sonuc<std::size_t> oku(std::uint64_t konum, std::span<std::uint8_t> tampon);
  // Kapatır; `diske_indir` doğruysa önce içeriği diske indirir.
  Bos kapat(bool diske_indir = true);
  // Kipi değiştirir (ör. 0700: çalıştırılabilir).
  Bos kip_koy(unsigned kip);

 private:
  int tutamak_ = -1;
};

// İndirme dosyası: bağlantı izlenmeden yaratılır ya da boşaltılır, yalnız sahibine açık (0700).
Sonuc<GuncellemeDosyasi> indirme_dosyasi_yarat(const std::filesystem::path& yol);
// Doğrulanacak dosya: bağlantı izlenmeden açılır; sıradan bir dosya ve bu hesabın olmalıdır.
// Boyu da döner.
Sonuc<GuncellemeDosyasi> indirilen_dosyayi_ac(const std::filesystem::path& yol, std::uint64_t& boy);
// Yeni program dosyası: yalnız yoksa yaratılır, kipi 0755.
Sonuc<GuncellemeDosyasi> program_dosyasi_yarat(const std::filesystem::path& yol);
// Dosya yoksa içeriği bütün olarak (yalnız sahibine açık) yazar ve true döner; dosya varsa
// dokunmadan false döner.
Sonuc<bool> yoksa_yarat(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik);

}  // namespace kestrova::platform

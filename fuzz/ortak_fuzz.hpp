// Fuzz hedeflerinin ortak sınaması: bir kayıt okuyucusu rastgele girdide çökmemeli, ayırmayı
// girdiye göre sınırlamalı ve başarıyla çözdüğünü aynı değere geri kodlamalı.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <stdlib.h>

#include "cekirdek/tel/akis.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova::fuzz {

// Dosya okuyucularının hedefleri için: sürecin bütün klasörleri (veri, makine, ev) yeni bir geçici
// klasörde; LLVMFuzzerInitialize'dan bir kez çağrılır, klasörü döndürür.
inline std::filesystem::path gecici_klasorlere_al() {
  std::error_code hk;
  auto gecici = std::filesystem::temp_directory_path(hk);
  if (hk) gecici = "/tmp";
  std::string sablon = (gecici / "kestrova-fuzz-XXXXXX").string();
  const char* k = ::mkdtemp(sablon.data());
  if (!k) std::abort();
  const std::filesystem::path kok(k);
  ::setenv("HOME", (kok / "ev").c_str(), 1);
  ::setenv("LOCALAPPDATA", (kok / "yerel").c_str(), 1);
  ::setenv("ProgramData", (kok / "makine").c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("SUDO_UID");
  ::unsetenv("PKEXEC_UID");
  return kok;
}

// Girdiyi dosyaya bütün olarak yazar.
inline void dosyaya_yaz(const std::filesystem::path& yol, const std::uint8_t* veri, std::size_t boy) {
  std::FILE* f = std::fopen(yol.c_str(), "wb");
  if (!f) std::abort();
  if (boy && std::fwrite(veri, 1, boy, f) != boy) std::abort();
  std::fclose(f);
}

// Karşı tarafın akışa yazdığı baytlar: küçük parçalarla okunur (kısmi okumalar da sınansın).
class SabitOkuma final : public OkumaYarisi {
 public:
  SabitOkuma(std::span<const std::uint8_t> v, std::size_t parca) : v_(v), parca_(parca) {}
  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> t) override {
    const std::size_t n = std::min({t.size(), v_.size(), parca_});
    std::copy_n(v_.begin(), n, t.begin());
    v_ = v_.subspan(n);
    co_return n;
  }

 private:
  std::span<const std::uint8_t> v_;
  std::size_t parca_;
};

// Yazılanı sayıp atan akış yarısı.
class Yutan final : public YazmaYarisi {
 public:
  Gorev<Bos> yaz(std::span<const std::uint8_t> v) override {
    yazilan += v.size();
    co_return Bos{};
  }
  std::size_t yazilan = 0;
};

// `coz` okuyucuyu girdinin başından çalıştırır. Başarılıysa: okunan bayt sayısı girdiyi aşmaz,
// değer yeniden kodlanıp çözüldüğünde aynıdır ve ikinci kodlama birincisiyle bayt bayt aynıdır.
template <class T, class Coz>
void kayit_sina(const std::uint8_t* veri, std::size_t boy, Coz coz) {
  IkiliOkuyucu o(std::span<const std::uint8_t>(veri, boy));
  auto sonuc = coz(o);
  if (!sonuc.tamam()) return;
  if (o.konum() > boy) std::abort();
  const Baytlar bir = ikili_kodla(*sonuc);
  if (bir.size() > o.konum()) std::abort();  // en kısa biçim: yeniden kodlama daha uzun olamaz
  IkiliOkuyucu o2(bir);
  auto ikinci = coz(o2);
  if (!ikinci.tamam()) std::abort();
  if (!(*ikinci == *sonuc)) std::abort();
  if (o2.kalan() != 0) std::abort();
  if (ikili_kodla(*ikinci) != bir) std::abort();
}

}  // namespace kestrova::fuzz

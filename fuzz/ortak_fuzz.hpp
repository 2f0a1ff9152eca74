// Fuzz hedeflerinin ortak sınaması: bir kayıt okuyucusu rastgele girdide çökmemeli, ayırmayı
// girdiye göre sınırlamalı ve başarıyla çözdüğünü aynı değere geri kodlamalı.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova::fuzz {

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

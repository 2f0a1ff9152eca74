/*
 * Calls each candidate's opener in turn until one yields a non-null encoder; a missing opener or
 * null result counts as failure, and each failure replaces the previous one.
 */
#include "cekirdek/goruntu/mf.hpp"

#include <fmt/format.h>

namespace kestrova {

Sonuc<std::unique_ptr<DonanimKodlayici>> ilk_acilan_kodlayici(std::vector<DonanimAdayi> adaylar) {
  if (adaylar.empty()) return Hata("donanım H.264 kodlayıcısı yok");
  Hata son;
  for (DonanimAdayi& a : adaylar) {
    auto k = a.ac ? a.ac() : Sonuc<std::unique_ptr<DonanimKodlayici>>(Hata("açılış yok"));
    if (k && *k) return std::move(*k);
    son = (k ? Hata("kodlayıcı verilmedi") : std::move(k).hata()).sarmala(fmt::format("{} açılamadı", a.ad));
  }
  return son;
}

}  // namespace kestrova

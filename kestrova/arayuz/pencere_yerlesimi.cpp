/*
 * Computes a window's opening placement and decides when it must be measured again. The placement
 * functions and the two predicates keep no state; AcilisDenetimi keeps only its own and leaves
 * measuring and requests to the caller. A true from eslendi or bildirim means measure and call
 * bakildi; a true from bakildi means send a request and pass its number to istek_gonderildi.
 */
#include "kestrova/arayuz/pencere_yerlesimi.hpp"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Bir eksende: iç boy ve dış dikdörtgenin başı.
std::pair<float, float> eksene_yerlestir(float ic, float en_kucuk, float kenarlar, float bas, float son) {
  const float alan = son - bas;
  // The minimum is applied last, so it beats the area: with area 1000, edges 10, ic 1200 and
  // minimum 1100, 990 becomes 1100.
  const float yeni = std::max(std::min(ic, alan - kenarlar), en_kucuk);
  const float dis = yeni + kenarlar;
  // An oversized window gives a negative gap, and the clamp pins it to bas. Floor keeps the offset
  // whole: a gap of 205 gives 102.
  const float konum = bas + std::max(0.0f, std::floor((alan - dis) / 2));
  return {yeni, konum};
}

}  // namespace

PencereYerlesimi calisma_alanina_yerlestir(PencereBoyutu ic, std::optional<PencereBoyutu> en_kucuk,
                                           CerceveKenarlari k, CalismaAlani a) {
  const PencereBoyutu e = en_kucuk.value_or(PencereBoyutu{1, 1});
  const auto [w, x] = eksene_yerlestir(ic.w, e.w, k.sol + k.sag, a.sol, a.sag);
  const auto [h, y] = eksene_yerlestir(ic.h, e.h, k.ust + k.alt, a.ust, a.alt);
  return PencereYerlesimi{PencereBoyutu{w, h}, x, y};
}

bool alanin_icinde(const PencereDikdortgeni& d, CalismaAlani a) {
  return d.x > a.sol - 0.5f && d.y > a.ust - 0.5f && d.x + d.w < a.sag + 0.5f && d.y + d.h < a.alt + 0.5f;
}

// Also accepts a window whose minimum size overflows the area, which alanin_icinde rejects, so no
// pointless correction is requested.
bool yerlesime_uyuyor(const PencereDikdortgeni& dis, const PencereYerlesimi& y, CerceveKenarlari k) {
  const auto yakin = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
  return yakin(dis.x, y.dis_x) && yakin(dis.y, y.dis_y) && yakin(dis.w, y.ic.w + k.sol + k.sag) &&
         yakin(dis.h, y.ic.h + k.ust + k.alt);
}

bool AcilisDenetimi::eslendi() {
  if (durum_ != Durum::EslenmeBekliyor) return false;
  durum_ = Durum::Bakiliyor;
  return true;
}

bool AcilisDenetimi::bakildi(bool uygun) {
  if (durum_ != Durum::Bakiliyor) return false;
  // Unsuitable looks one to three return true; the fourth finds duzeltme_ at 3 and ends the check.
  if (uygun || duzeltme_ >= EN_COK_DUZELTME) {
    durum_ = Durum::Bitti;
    return false;
  }
  // The state stays Bakiliyor, so bildirim ignores notifications until istek_gonderildi is called.
  ++duzeltme_;
  return true;
}

void AcilisDenetimi::istek_gonderildi(unsigned long sira) {
  if (durum_ != Durum::Bakiliyor) return;
  durum_ = Durum::YanitBekliyor;
  bekleyen_ = sira;
}

bool AcilisDenetimi::bildirim(unsigned long sira) {
  // Equality counts as the answer: while 120 is pending, 119 is dropped and 120 accepted.
  if (durum_ != Durum::YanitBekliyor || sira < bekleyen_) return false;
  durum_ = Durum::Bakiliyor;
  return true;
}

}  // namespace kestrova

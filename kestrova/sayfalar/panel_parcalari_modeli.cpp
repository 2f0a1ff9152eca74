/*
 * Turns a session's start time and a transfer's byte counts into display text, and picks the width
 * of the history column. The overload for shared progress copies the fields first, then leaves the
 * choice and the formatting to the other one.
 */
#include "kestrova/sayfalar/panel_parcalari_modeli.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "cekirdek/aktarim/aktarim_paylasimi.hpp"

namespace kestrova::ana {

std::uint64_t gecen_saniye(const std::optional<std::chrono::steady_clock::time_point>& baslangic,
                           std::chrono::steady_clock::time_point simdi) {
  // A negative difference cast to an unsigned type would become a huge count.
  if (!baslangic || *baslangic > simdi) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(simdi - *baslangic).count());
}

// 3725 seconds gives "62:05".
std::string oturum_suresi_metni(std::uint64_t saniye) { return fmt::format("{:02}:{:02}", saniye / 60, saniye % 60); }

namespace {

// A total of 0 counts as not running, which also keeps yuzde from dividing by zero.
bool suruyor(const AktarimYonu& y) { return y.toplam > 0 && y.biten < y.toplam; }

// biten × 100 / toplam, tam sayı bölmesi; çarpım 64 bite sığmasa da taşmaz.
std::uint64_t yuzde(const AktarimYonu& y) {
  __extension__ using genis = unsigned __int128;
  // 1 of 3 gives 33. Callers ensure biten < toplam, so 999 of 1000 gives 99 and 100 is never
  // shown.
  return static_cast<std::uint64_t>(static_cast<genis>(y.biten) * 100 / y.toplam);
}

}  // namespace

std::optional<std::string> aktarim_satiri(const AktarimYonu& gelen, const AktarimYonu& giden) {
  if (suruyor(gelen)) return fmt::format("↓ {} geliyor · {}%", gelen.ad, yuzde(gelen));
  if (suruyor(giden)) return fmt::format("↑ {} karşıya gidiyor · {}%", giden.ad, yuzde(giden));
  return std::nullopt;
}

std::optional<std::string> aktarim_satiri(const AktarimIlerlemesi& a) {
  // The fields are loaded one by one and may belong to slightly different moments, but the check
  // and the percentage use the same local copies.
  const AktarimYonu gelen{a.alinan_ad.oku(), a.alinan_bayt.load(), a.alinacak_bayt.load()};
  const AktarimYonu giden{a.gonderilen_ad.oku(), a.gonderilen_bayt.load(), a.gonderilecek_bayt.load()};
  return aktarim_satiri(gelen, giden);
}

float gecmis_sutun_genisligi(float kullanilabilir) { return std::clamp(kullanilabilir - 72, 420.0f, 860.0f); }

}  // namespace kestrova::ana

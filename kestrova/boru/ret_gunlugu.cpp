/*
 * Caps log lines per interval: ret passes a refusal's line through or counts it, ozet turns the
 * count into one line once the interval is over, and ozet_ani gives that moment.
 */
#include "kestrova/boru/ret_gunlugu.hpp"

#include <fmt/core.h>

namespace kestrova {

std::string RetGunlugu::ozet_satiri() const {
  const auto sn = std::chrono::duration_cast<std::chrono::seconds>(ayar_.aralik).count();
  return fmt::format("başka oturumdan {} yetkisiz bağlantı daha reddedildi (son {} saniyede)", sayilan_, sn);
}

std::vector<std::string> RetGunlugu::ret(std::string satir, An simdi) {
  std::vector<std::string> satirlar;
  // Must run before a new interval opens below, since ozet measures against the old start. With
  // the defaults, 8 refusals at second 0 give 5 lines and a count of 3; one at second 60 returns
  // the summary for 3, then its own line.
  if (auto o = ozet(simdi)) satirlar.push_back(std::move(*o));
  if (!aralik_basi_ || simdi >= *aralik_basi_ + ayar_.aralik) {
    aralik_basi_ = simdi;
    yazilan_ = 0;
  }
  if (yazilan_ < ayar_.satir_siniri) {
    ++yazilan_;
    satirlar.push_back(std::move(satir));
  } else {
    ++sayilan_;
  }
  return satirlar;
}

std::optional<std::string> RetGunlugu::ozet(An simdi) {
  if (sayilan_ == 0 || !aralik_basi_ || simdi < *aralik_basi_ + ayar_.aralik) return std::nullopt;
  std::string s = ozet_satiri();
  sayilan_ = 0;
  return s;
}

std::optional<RetGunlugu::An> RetGunlugu::ozet_ani() const {
  if (sayilan_ == 0 || !aralik_basi_) return std::nullopt;
  return *aralik_basi_ + ayar_.aralik;
}

}  // namespace kestrova

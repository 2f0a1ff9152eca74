#include "kestrova/hizmet/yetki.hpp"

namespace kestrova {

bool HizmetSorusu::sor() {
  std::lock_guard<std::mutex> kilit(kilit_);
  const auto simdi = saat_();
  // Saat geri gitmişse de saklanan cevap geçerlidir.
  if (son_ && simdi - *son_ < std::chrono::seconds(2)) return cevap_;
  cevap_ = sorgu_();
  son_ = simdi;
  return cevap_;
}

}  // namespace kestrova

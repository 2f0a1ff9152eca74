#include "kestrova/hizmet/yetki.hpp"

#include <cstdio>
#include <cstdlib>

#include "kestrova/hizmet/surec.hpp"

namespace kestrova {

void yeniden_baslat(std::optional<std::filesystem::path> program) {
  if (!program) program = kurulu_program_varsa();
  if (!program) {
    if (auto c = calisan_program_yolu()) program = *c;
  }
  if (program) {
    SurecSecenekleri s;
    s.program = *program;
    s.argumanlar = {"--yeniden"};
    s.ayri = true;
    (void)Surec::baslat(s);
  }
  std::fflush(nullptr);
  // Öteki iş parçacıkları çalışırken statik yıkıcılar koşturulmaz.
  std::_Exit(0);
}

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

#include "kestrova/hizmet/hizmet_gunlugu.hpp"

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/klasorler.hpp"

namespace kestrova {

void hizmet_gunlugune_yaz(std::string_view ileti) {
  // Klasör yaratılmaz (kurulum onu yalnız yöneticilere açık hazırlar); yoksa satır düşer.
  const auto klasor = hizmet_veri_klasoru();
  std::error_code hk;
  const auto yol = klasor / "hizmet.log";
  if (std::filesystem::file_size(yol, hk) > 1048576 && !hk)
    std::filesystem::rename(yol, klasor / "hizmet.1.log", hk);
  const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string satir = fmt::format("{} {}\n", static_cast<long long>(std::time(nullptr)), ileti);
  // Tek bir ekleme yazısı: aynı anda yazan süreçlerin satırları birbirine karışmaz.
  (void)!::write(fd, satir.data(), satir.size());
  ::close(fd);
}

}  // namespace kestrova

#include "kestrova/hizmet/hizmet_gunlugu.hpp"

#include <ctime>
#include <fstream>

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
  std::ofstream f(yol, std::ios::app | std::ios::binary);
  if (!f) return;
  f << fmt::format("{} {}\n", static_cast<long long>(std::time(nullptr)), ileti);
}

}  // namespace kestrova

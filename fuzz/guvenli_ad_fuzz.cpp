// Karşıdan gelen dosya adları: güvenli göreli yol hiçbir zaman kök, sürücü, "." ya da ".." taşımaz,
// en çok 32 parçadır ve her parça dosya sisteminin ad sınırına sığar.
#include <cstdlib>
#include <string_view>

#include "cekirdek/aktarim/aktarim_dosya.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  const std::string_view ad(reinterpret_cast<const char*>(veri), boy);
  const fs::path p = guvenli_goreli_yol(ad);
  if (p.empty() || p.has_root_path() || p.is_absolute()) std::abort();
  std::size_t parca = 0;
  for (const auto& x : p) {
    const std::string s = x.string();
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos || s.size() > 255) std::abort();
    ++parca;
  }
  if (parca > GORELI_YOL_PARCA_SINIRI) std::abort();
  return 0;
}

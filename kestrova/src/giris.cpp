#include "giris.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "surum.hpp"

namespace kestrova {

int kestrova_ana(const std::vector<std::string>& sozcukler) {
  const std::string ilk = sozcukler.empty() ? std::string() : sozcukler[0];
  if (ilk == "surum") {
    fmt::print("{}\n", YAPI_NUMARASI);
    return 0;
  }
  if (ilk == "version" || ilk == "--version") {
    fmt::print("kestrova {}\n", fmt::format("{} ({})", SURUM_METNI, YAPI_NUMARASI));
    return 0;
  }
  fmt::print(stderr, "Hata: bu komut henüz yok: {}\n", ilk);
  return 1;
}

}  // namespace kestrova

/*
 * Dispatches on the first word and returns the exit code: 0 on success, 1 on failure. Results go
 * to stdout and errors to stderr.
 */
#include "giris.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "kodlayici_sina.hpp"
#include "surum.hpp"

namespace kestrova {

int kestrova_ana(const std::vector<std::string>& sozcukler) {
  // An empty list becomes an empty word, which matches no command and ends in the final error.
  const std::string ilk = sozcukler.empty() ? std::string() : sozcukler[0];
  if (ilk == "surum") {
    fmt::print("{}\n", YAPI_NUMARASI);
    return 0;
  }
  if (ilk == "version" || ilk == "--version") {
    fmt::print("kestrova {}\n", fmt::format("{} ({})", SURUM_METNI, YAPI_NUMARASI));
    return 0;
  }
  if (ilk == "kodlayici-sina") {
    if (auto s = kodlayici_sinamasi(sozcukler); !s) {
      fmt::print(stderr, "Hata: {}\n", s.hata().mesaj);
      return 1;
    }
    return 0;
  }
  fmt::print(stderr, "Hata: bu komut henüz yok: {}\n", ilk);
  return 1;
}

}  // namespace kestrova

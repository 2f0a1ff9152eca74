/*
 * Appends timing steps to a file named by the environment. Both writers go through one cached
 * path, which also serves as the on/off switch. The file is opened and closed for each step, so no
 * handle is shared between threads.
 */
#include "cekirdek/tel/olcum_izi.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace kestrova {

namespace {

const std::optional<std::string>& iz_dosyasi() {
  // A local static is initialised once, even when several threads arrive together.
  static const std::optional<std::string> yol = []() -> std::optional<std::string> {
    const char* d = std::getenv("KESTROVA_OLCUM_ZAMAN_IZI");
    if (!d || !*d) return std::nullopt;
    return std::string(d);
  }();
  return yol;
}

}  // namespace

bool olcum_izi_acik() { return iz_dosyasi().has_value(); }

void olcum_izi(std::string_view adim) {
  if (!iz_dosyasi()) return;
  olcum_izi(adim, olcum_ani());
}

void olcum_izi(std::string_view adim, OlcumAni an) {
  const auto& yol = iz_dosyasi();
  if (!yol) return;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(an.time_since_epoch()).count();
  const std::string satir = fmt::format("{} {}\n", adim, us);
  // "a" kipi dosyanın sonuna ekler; satır tamponun içinde kalır, kapanışta tek yazışla gider.
  std::FILE* f = std::fopen(yol->c_str(), "a");
  // A step that cannot be written is dropped silently.
  if (!f) return;
  (void)std::fwrite(satir.data(), 1, satir.size(), f);
  (void)std::fclose(f);
}

}  // namespace kestrova

#include "tests/ortak/test_ortak.hpp"

#include <stdexcept>

#include <stdlib.h>

namespace kestrova::test {

GeciciDizin::GeciciDizin() {
  std::string sablon = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
  if (!mkdtemp(sablon.data())) throw std::runtime_error("geçici dizin açılamadı");
  yol_ = sablon;
}

GeciciDizin::~GeciciDizin() {
  std::error_code hk;
  std::filesystem::remove_all(yol_, hk);
}

std::string program_yolu() { return KESTROVA_PROGRAM; }

}  // namespace kestrova::test

/*
 * Gives tests a self-deleting temporary directory and whole-file reading and writing.
 */
#include "tests/ortak/test_ortak.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

namespace kestrova::test {

GeciciDizin::GeciciDizin() {
  // mkdtemp replaces the X characters in place, so it needs a writable buffer.
  std::string sablon = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
  if (!mkdtemp(sablon.data())) throw std::runtime_error("geçici dizin açılamadı");
  yol_ = sablon;
}

GeciciDizin::~GeciciDizin() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code hk;
  std::filesystem::remove_all(yol_, hk);
}

std::string program_yolu() { return KESTROVA_PROGRAM; }

std::string oku(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::filesystem::create_directories(yol.parent_path());
  // Opening truncates, so no old content remains behind a shorter text.
  std::ofstream(yol, std::ios::binary) << icerik;
}

}  // namespace kestrova::test

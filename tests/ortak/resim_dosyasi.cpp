/*
 * Writes test surfaces as PNG, reads binary PPM dumps and picks the folder for output files.
 * Pixels in memory are 0x00RRGGBB words, while the files' side uses three bytes per pixel, so the
 * writer unpacks with the same shifts the reader packs with. A failed write gives false and a
 * rejected file an empty optional.
 */
#include "tests/ortak/resim_dosyasi.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <png.h>

namespace kestrova::test {

std::filesystem::path test_cikti_yolu(const std::string& ad) {
  // A variable that is set but empty counts as unset.
  if (const char* d = std::getenv("KESTROVA_TEST_CIKTI"); d && *d) return std::filesystem::path(d) / ad;
  std::error_code hk;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", hk);
  // Without the link the bare name is returned, which is relative to the working directory.
  if (hk) return ad;
  return program.parent_path() / ad;
}

bool png_kaydet(const std::filesystem::path& yol, const uint32_t* pikseller, uint32_t genislik, uint32_t yukseklik) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(genislik) * yukseklik * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(genislik) * yukseklik; ++i) {
    // The cast keeps the low eight bits, so 0x00112233 becomes the bytes 11, 22, 33.
    rgb[i * 3] = static_cast<unsigned char>(pikseller[i] >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(pikseller[i] >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(pikseller[i]);
  }
  png_image resim;
  std::memset(&resim, 0, sizeof(resim));
  resim.version = PNG_IMAGE_VERSION;
  resim.width = genislik;
  resim.height = yukseklik;
  resim.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are tightly packed.
  return png_image_write_to_file(&resim, yol.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::optional<PpmResmi> ppm_oku(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  if (!f) return std::nullopt;
  std::string sihir;
  uint32_t w = 0, h = 0, en = 0;
  f >> sihir >> w >> h >> en;
  if (sihir != "P6" || en != 255 || w == 0 || h == 0 || w > 16384 || h > 16384) return std::nullopt;
  // Exactly one newline is taken, because the first pixel bytes may themselves look like
  // whitespace.
  if (f.get() != '\n') return std::nullopt;
  std::vector<unsigned char> bayt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The length must match exactly: a 2x2 image needs 12 bytes, and extra bytes at the end are
  // rejected too.
  if (bayt.size() != static_cast<std::size_t>(w) * h * 3) return std::nullopt;
  PpmResmi r{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
  for (std::size_t i = 0; i < r.pikseller.size(); ++i)
    r.pikseller[i] = (uint32_t{bayt[i * 3]} << 16) | (uint32_t{bayt[i * 3 + 1]} << 8) | bayt[i * 3 + 2];
  return r;
}

}  // namespace kestrova::test

// Programın açılışta yüklediği kitaplıklar: yalnız hostun ya da seyrek işlerin kullandığı
// kitaplıklar, durağan bağlananlar ve C++ kitaplığı açılışta yüklenmez (her sürecin, bağlanırken
// görüntüleyicinin de main'e varışını uzatırlardı). Yükleyici, LD_TRACE_LOADED_OBJECTS ile programı
// çalıştırmadan yükleyeceği kitaplıkların listesini yazar.
#include <gtest/gtest.h>

#include <string>

#include "tests/ortak/program_ortak.hpp"

namespace kestrova::test {
namespace {

TEST(AcilisKitapliklari, GecYuklenenVeDuraganBaglananlarAcilistaYuklenmez) {
  const auto s = program_calistir(KESTROVA_PROGRAM, {"--version"}, {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_EQ(s.kod, 0) << s.hata;
  // Kitaplıkların kendileri yüklendiğinde listede görünür; X'in çekirdeği orada olmalıdır.
  ASSERT_NE(s.cikti.find("libX11.so"), std::string::npos) << s.cikti;
  const char* const yuklenmeyenler[] = {
      "libXtst.so",    "libqrencode.so", "libargon2.so", "libSDL2",     "libOpenGL.so", "libavcodec.so",
      "libcurl",       "libsystemd.so",  "libopenh264",  "libngtcp2",   "libsodium.so", "libturbojpeg.so",
      "libicuuc.so",   "libfmt.so",      "libstdc++.so", "libgcc_s.so",
  };
  for (const char* k : yuklenmeyenler) EXPECT_EQ(s.cikti.find(k), std::string::npos) << k << "\n" << s.cikti;
}

}  // namespace
}  // namespace kestrova::test

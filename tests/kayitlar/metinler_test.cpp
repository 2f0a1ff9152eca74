// Platform metinleri: Linux'un tablosu bu makinede olmayan bir olanağı (Windows hizmeti, UAC,
// Ctrl+Alt+Del, Windows'un ya da macOS'un ayarları, saatin yanındaki tepsi) anmaz; her metin dolu
// ve geçerli UTF-8'dir.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "kestrova/kayitlar/metinler_platform.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {
namespace {

TEST(PlatformMetinleri, LinuxtaOlmayanOlanagiAnmaz) {
  const auto& m = platform::metinler();
  const std::pair<const char*, const char*> metinler[] = {
      {"otomatik_baslat", m.otomatik_baslat},
      {"hizmetle_baslar", m.hizmetle_baslar},
      {"gozetimsiz_satiri", m.gozetimsiz_satiri},
      {"yetki_istenebilir", m.yetki_istenebilir},
      {"sistem_gorunumu", m.sistem_gorunumu},
      {"gozetimsiz_kurulu", m.gozetimsiz_kurulu},
      {"gozetimsiz_kurulmamis", m.gozetimsiz_kurulmamis},
      {"kurulum_seridi", m.kurulum_seridi},
      {"uzak_masaustu_sifresi", m.uzak_masaustu_sifresi},
      {"karsida_yetki_bekleniyor", m.karsida_yetki_bekleniyor},
      {"sina_yetki_bekleniyor", m.sina_yetki_bekleniyor},
      {"oturum_degisiyor", m.oturum_degisiyor},
      {"hizmet_aciklamasi", m.hizmet_aciklamasi},
  };
  static_assert(sizeof(platform::Metinler) == sizeof(metinler) / 2, "her metin sınanır");
  for (const auto& [ad, metin] : metinler) {
    SCOPED_TRACE(ad);
    ASSERT_NE(metin, nullptr);
    const std::string_view s(metin);
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(gecerli_utf8(s));
    for (std::string_view yasak : {"Windows", "UAC", "macOS", "RDP", "Ctrl+Alt+Del", "saatin yanında"})
      EXPECT_EQ(s.find(yasak), std::string_view::npos) << yasak << ": " << s;
  }
}

}  // namespace
}  // namespace kestrova

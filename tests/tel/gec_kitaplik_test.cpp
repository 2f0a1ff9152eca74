// İlk kullanımda yüklenen kitaplık: var olan kitaplığın işlevleri çağrılabilir; kitaplık ya da
// istenen bir işlev yoksa sonuç kitaplığın adını ve nedeni (dosyanın ya da işlevin adı) verir.
#include "cekirdek/tel/gec_kitaplik.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace kestrova {
namespace {

struct Durum {
  const char* dosya;
  const char* islev;
  const char* nedende;  // boşsa yükleme başarılı
};

TEST(GecKitaplik, VarOlaniYukler_EksikKitaplikVeIslevNedeniyleBildirilir) {
  const Durum durumlar[] = {
      {"libz.so.1", "zlibVersion", nullptr},
      {"libkestrova-olmayan.so.0", "zlibVersion", "libkestrova-olmayan.so.0"},
      {"libz.so.1", "kestrova_olmayan_islev", "kestrova_olmayan_islev"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(std::string(d.dosya) + " " + d.islev);
    decltype(&zlibVersion) surum = nullptr;
    decltype(&zlibVersion) olmayan = nullptr;
    GecKitaplik k(d.dosya, "Sınama kitaplığı");
    k.bul(surum, "zlibVersion").bul(olmayan, d.islev);
    const Bos s = k.sonuc();
    if (!d.nedende) {
      ASSERT_TRUE(s) << s.hata().zincir();
      ASSERT_NE(surum, nullptr);
      EXPECT_STREQ(surum(), zlibVersion());
      continue;
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().mesaj, "Sınama kitaplığı yüklenemedi");
    EXPECT_NE(s.hata().zincir().find(d.nedende), std::string::npos) << s.hata().zincir();
    EXPECT_EQ(olmayan, nullptr);
  }
}

}  // namespace
}  // namespace kestrova

// Dosya işleri: bütün yazılan dosyaların yazıcısı.
#include "kestrova/kayitlar/dosya_islemleri.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::yaz;

// Dosyanın son değişme zamanını `once` kadar geriye alır (bağlantının kendisini, izlemeden).
void eskit(const fs::path& yol, std::chrono::seconds once) {
  timespec zaman[2];
  ::clock_gettime(CLOCK_REALTIME, &zaman[0]);
  zaman[0].tv_sec -= once.count();
  zaman[1] = zaman[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, yol.c_str(), zaman, AT_SYMLINK_NOFOLLOW), 0) << yol;
}

// Yazarken öldürülen bir yazıcının geçici dosyaları sonraki yazımda silinir: yalnız aynı dosyanın,
// bir dakikadan eski, bu hesaba ait sıradan dosyaları.
TEST(AtomikYazim, BayatGeciciDosyalariSilinir) {
  test::GeciciDizin dizin;
  const fs::path k = dizin.yol();
  struct Durum {
    const char* ad;
    std::chrono::seconds yas;
    bool silinir;
  };
  const std::vector<Durum> durumlar = {
      {".kimlik.bin.0badc0de.gecici", std::chrono::seconds(120), true},
      {".kimlik.bin.00000001.gecici", std::chrono::seconds(0), false},       // süren bir yazım olabilir
      {".kimlik.bin.0000002.gecici", std::chrono::seconds(120), false},      // biçim tutmuyor
      {".kimlik.bin.0000000G.gecici", std::chrono::seconds(120), false},
      {".baska.bin.12345678.gecici", std::chrono::seconds(120), false},      // başka dosyanın
      {".kimlik.bin.12345678.gecici.yedek", std::chrono::seconds(120), false},
      {"kimlik.bin.12345678.gecici", std::chrono::seconds(120), false},
  };
  for (const auto& d : durumlar) {
    yaz(k / d.ad, "yarım");
    eskit(k / d.ad, d.yas);
  }
  // Eski bir bağlantı (hedefi silinmez, bağlantı da silinmez) ve eski bir klasör.
  yaz(k / "hedef", "dokunulmaz");
  fs::create_symlink(k / "hedef", k / ".kimlik.bin.deadbeef.gecici");
  eskit(k / ".kimlik.bin.deadbeef.gecici", std::chrono::seconds(120));
  fs::create_directory(k / ".kimlik.bin.cafebabe.gecici");
  eskit(k / ".kimlik.bin.cafebabe.gecici", std::chrono::seconds(120));
  // Başka bir hesabın eski geçici dosyası (yalnız kök sahibini değiştirebilir).
  const bool kok = ::geteuid() == 0;
  if (kok) {
    yaz(k / ".kimlik.bin.aaaaaaaa.gecici", "başkasının");
    ASSERT_EQ(::chown((k / ".kimlik.bin.aaaaaaaa.gecici").c_str(), 65534, 65534), 0);
    eskit(k / ".kimlik.bin.aaaaaaaa.gecici", std::chrono::seconds(120));
  }

  ASSERT_TRUE(dosya_atomik_yaz(k / "kimlik.bin", "yeni", 0600).tamam());
  EXPECT_EQ(*metin_dosyasi_oku(k / "kimlik.bin"), "yeni");
  for (const auto& d : durumlar) EXPECT_EQ(fs::exists(fs::symlink_status(k / d.ad)), !d.silinir) << d.ad;
  EXPECT_TRUE(fs::is_symlink(k / ".kimlik.bin.deadbeef.gecici"));
  EXPECT_EQ(*metin_dosyasi_oku(k / "hedef"), "dokunulmaz");
  EXPECT_TRUE(fs::is_directory(k / ".kimlik.bin.cafebabe.gecici"));
  if (kok) {
    EXPECT_TRUE(fs::exists(k / ".kimlik.bin.aaaaaaaa.gecici"));
  }
  // Yazımın kendi geçici dosyası kalmaz: klasörde yalnız testin koyduğu adlar var.
  std::set<std::string> konan = {"kimlik.bin", "hedef", ".kimlik.bin.deadbeef.gecici", ".kimlik.bin.cafebabe.gecici",
                                 ".kimlik.bin.aaaaaaaa.gecici"};
  for (const auto& d : durumlar) konan.insert(d.ad);
  for (const auto& g : fs::directory_iterator(k)) EXPECT_TRUE(konan.count(g.path().filename().string())) << g.path();
}

}  // namespace
}  // namespace kestrova

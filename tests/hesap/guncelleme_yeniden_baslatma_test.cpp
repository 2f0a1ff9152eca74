// Güncellemenin kurulup yeniden başlatılışı gerçek süreçle: çalışan program dosyası (bu sınama
// programının bir kopyası, geçici klasörde `kestrova`) doğrulanmış yeni dosyayla değiştirilir ve
// gerçek yeniden başlatma çalışır. Yeniden başlayan, yerine konan yeni dosyadır (bir betik: kendi
// yolunu ve argümanlarını yazar), ".eski"ye taşınmış eski program değil.
#include "kestrova/hesap/guncelleme.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr const char* ICERIDE = "KESTROVA_TEST_GUNCELLEME_ICERIDE";

TEST(GuncellemeYenidenBaslatma, YeniDosyaBaslar) {
  if (const char* i = std::getenv(ICERIDE)) {
    // Eski program yeniden başlatıldıysa (yanlış dosya) hiçbir şey yapmaz: döngü olmasın.
    if (metin_dosyasi_oku("/proc/self/cmdline").deger_yoksa("").find("--yeniden") != std::string::npos) return;
    // Kopyalanmış programın içinde: gerçek kurulum ortamıyla kur (başarıda süreç burada biter).
    const std::filesystem::path dosya = i;
    const std::string icerik = metin_dosyasi_oku(dosya).deger_yoksa("");
    IndirilenGuncelleme g{dosya, icerik.size(), onaltilik_yaz(sha256_ozeti(icerik))};
    Bos r = guncellemeyi_kur(g);
    ADD_FAILURE() << (r ? std::string("kurulum döndü") : r.hata().mesaj);
    return;
  }
  test::GeciciDizin dizin;
  const auto klasor = dizin / "program";
  std::filesystem::create_directories(klasor);
  const auto program = klasor / "kestrova";
  std::error_code hk;
  std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), program, hk);
  ASSERT_FALSE(hk) << hk.message();
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const auto iz = dizin / "baslayan.txt";
  const auto yeni = dizin / "indirilen" / "kestrova-yeni";
  std::filesystem::create_directories(yeni.parent_path());
  ::chmod(yeni.parent_path().c_str(), 0700);
  {
    std::ofstream f(yeni);
    f << "#!/bin/sh\necho \"$0 $*\" > " << iz.string() << "\n";
  }
  ::chmod(yeni.c_str(), 0700);
  const auto sonuc = test::program_calistir(
      program, {"--gtest_filter=GuncellemeYenidenBaslatma.YeniDosyaBaslar"},
      {std::string(ICERIDE) + "=" + yeni.string(), "ProgramFiles=" + (dizin / "pf").string(),
       "ProgramData=" + (dizin / "pd").string(), "HOME=" + (dizin / "ev").string(),
       "LOCALAPPDATA=" + (dizin / "veri").string()});
  EXPECT_EQ(sonuc.kod, 0) << sonuc.cikti << sonuc.hata;
  ASSERT_TRUE(test::bekle([&] { return !metin_dosyasi_oku(iz).deger_yoksa("").empty(); }, 20s)) << sonuc.cikti;
  EXPECT_EQ(metin_dosyasi_oku(iz).deger_yoksa(""), program.string() + " --yeniden\n");
  EXPECT_TRUE(std::filesystem::exists(klasor / "kestrova.eski"));
}

}  // namespace
}  // namespace kestrova

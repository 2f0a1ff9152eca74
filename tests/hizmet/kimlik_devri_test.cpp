// Kimlik devri: kurulumun yazdığı devir dosyası ve hizmetin onu alışı, geçici klasörlerle (kaynak
// veri klasörü, hizmetin veri klasörü, hizmet klasörü).
#include "kestrova/hizmet/kimlik_devri.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::OrtamDegiskeni;

// The key is the byte b repeated, so two keys are equal only when both b and n match. The default
// n is the 32 bytes that a device key must have; the tests pass 31 to get one that is a byte
// short.
Baytlar anahtar(std::uint8_t b, std::size_t n = 32) { return Baytlar(n, b); }

// Both sides of the handover run in this one process. devri_yaz turns the files under kaynak into
// the file at devir_yolu(), devri_devral moves its contents into veri_klasoru(), and the helpers
// read back what the service ended up with.
class Devir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(kaynak);
    std::filesystem::create_directories(hizmet_veri_klasoru());
  }

  // A missing optional writes no file, and it does not delete one left by an earlier call. A
  // failed ASSERT here returns only from this helper, so the calling test carries on.
  void kaynaga_yaz(const Baytlar& kimlik, const std::optional<std::string>& kalici,
                   const std::optional<std::string>& numara, const std::optional<std::string>& takma) {
    ASSERT_TRUE(korumali_dosya_yaz(kaynak / "kimlik.bin", kimlik));
    if (kalici) {
      // The password goes to disk as a protected container, while the number and the alias below
      // are written as plain text.
      auto kap = koru(bayt_gorunumu(*kalici));
      ASSERT_TRUE(kap);
      ASSERT_TRUE(dosya_atomik_yaz(kaynak / "kalici-sifre.bin", std::span<const std::uint8_t>(*kap)));
    }
    if (numara) {
      ASSERT_TRUE(dosya_atomik_yaz(kaynak / "numara.txt", *numara));
    }
    if (takma) {
      ASSERT_TRUE(dosya_atomik_yaz(kaynak / "takma-ad.txt", *takma));
    }
  }

  // An absent key file and one that cannot be opened both give nullopt.
  std::optional<Baytlar> hizmetin_anahtari() {
    auto k = korumali_dosya_oku(veri_klasoru() / "kimlik.bin");
    if (!k) return std::nullopt;
    return k->baytlar;
  }
  std::optional<std::string> hizmetin(const char* ad) {
    auto m = metin_dosyasi_oku(veri_klasoru() / ad);
    if (!m) return std::nullopt;
    return *m;
  }
  // A missing log reads as an empty string, so comparing with "" also passes when nothing has ever
  // been logged.
  std::string gunluk() { return metin_dosyasi_oku(hizmet_veri_klasoru() / "hizmet.log").deger_yoksa(""); }

  // Must stay the first member: the initialisers below build their paths from it. Members are
  // destroyed in reverse order, so it also outlives the variables that point into it.
  test::GeciciDizin dizin;
  OrtamDegiskeni ev{"HOME", (dizin / "ev").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  OrtamDegiskeni hizmetin_verisi{"LOCALAPPDATA", (dizin / "hizmetin").string()};
  std::filesystem::path kaynak = dizin / "kullanici";
};

// Having nothing to hand over counts as success. That holds for an empty source folder and also
// for a 31-byte key, which is treated as no identity at all.
TEST_F(Devir, KimligiOlmayanKullaniciDevirYazmaz) {
  ASSERT_TRUE(devri_yaz(kaynak, false));
  EXPECT_FALSE(std::filesystem::exists(devir_yolu()));
  kaynaga_yaz(anahtar(1, 31), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(devri_yaz(kaynak, false));
  EXPECT_FALSE(std::filesystem::exists(devir_yolu()));
}

TEST_F(Devir, IlkKurulumKimligiSifreyiNumarayiTakmaAdiTasir) {
  kaynaga_yaz(anahtar(7), "uzun-kalici-sifre", "123456789\n", "ofis@firma");
  ASSERT_TRUE(devri_yaz(kaynak, false));
  struct stat st {};
  ASSERT_EQ(::stat(devir_yolu().c_str(), &st), 0);
  // The mask 07777 also covers the set-id and sticky bits, so the mode must be exactly 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Dosya düz anahtarı taşımaz (makine kapsamında korunmuş kap).
  auto ham = dosya_oku(devir_yolu());
  ASSERT_TRUE(ham);
  EXPECT_EQ(std::string(ham->begin(), ham->end()).find("uzun-kalici-sifre"), std::string::npos);
  devri_devral();
  EXPECT_EQ(hizmetin_anahtari(), anahtar(7));
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("uzun-kalici-sifre"));
  EXPECT_EQ(hizmetin("numara.txt"), std::optional<std::string>("123456789\n"));  // kırpılmadan
  EXPECT_EQ(hizmetin("takma-ad.txt"), std::optional<std::string>("ofis@firma"));
  // A completed takeover consumes the file; the failure cases further down leave it in place.
  EXPECT_FALSE(std::filesystem::exists(devir_yolu()));
  EXPECT_NE(gunluk().find(" kimlik devralındı\n"), std::string::npos);
}

// On a first install the handover replaces the whole identity, so a value it lacks is deleted on
// the service's side. The service starts with all three optional values here, which makes each
// deletion visible.
TEST_F(Devir, OlmayanDegerlerHizmetinDosyalariniSiler) {
  ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "takma-ad.txt", "eski@firma"));
  ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "numara.txt", "111111111"));
  ASSERT_TRUE(kalici_sifreyi_yaz(std::string("eski-kalici-sifre")));
  kaynaga_yaz(anahtar(8), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(devri_yaz(kaynak, false));
  devri_devral();
  EXPECT_EQ(hizmetin_anahtari(), anahtar(8));
  EXPECT_FALSE(hizmetin("takma-ad.txt"));
  EXPECT_FALSE(hizmetin("numara.txt"));
  EXPECT_FALSE(kalici_sifreyi_oku());
}

// The second argument of devri_yaz, true, marks an update. As the service already holds key 1, key
// 2 and everything else from the user is dropped, yet the handover file is still consumed.
TEST_F(Devir, GuncellemeHizmetinKimliginiKorur) {
  ASSERT_TRUE(korumali_dosya_yaz(veri_klasoru() / "kimlik.bin", anahtar(1)));
  ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "takma-ad.txt", "hizmet@firma"));
  kaynaga_yaz(anahtar(2), "kullanici-sifresi", "222222222", "kullanici@firma");
  ASSERT_TRUE(devri_yaz(kaynak, true));
  devri_devral();
  EXPECT_EQ(hizmetin_anahtari(), anahtar(1));
  EXPECT_EQ(hizmetin("takma-ad.txt"), std::optional<std::string>("hizmet@firma"));
  // The service had no password before the update, and the user's one is not used to fill the gap.
  EXPECT_FALSE(kalici_sifreyi_oku());
  EXPECT_FALSE(std::filesystem::exists(devir_yolu()));
  EXPECT_NE(gunluk().find(" güncelleme: hizmetin kimliği, kalıcı şifresi ve numarası korundu\n"), std::string::npos);
}

// In an update without a service key only the key is taken: key 3 arrives, while the service keeps
// its own alias and the user's password is left out.
TEST_F(Devir, AnahtariOlmayanHizmetteGuncellemeYalnizAnahtariAlir) {
  ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "takma-ad.txt", "hizmet@firma"));
  kaynaga_yaz(anahtar(3), "kullanici-sifresi", std::nullopt, "kullanici@firma");
  ASSERT_TRUE(devri_yaz(kaynak, true));
  devri_devral();
  EXPECT_EQ(hizmetin_anahtari(), anahtar(3));
  EXPECT_EQ(hizmetin("takma-ad.txt"), std::optional<std::string>("hizmet@firma"));
  EXPECT_FALSE(kalici_sifreyi_oku());
  EXPECT_FALSE(std::filesystem::exists(devir_yolu()));
}

TEST_F(Devir, BaskaMakineninDevriCozulemezVeKalir) {
  // Başka makinenin anahtarıyla korunmuş gibi: sürüm ve kapsam baytları doğru, gerisi rastgele.
  Baytlar kap(2 + 24 + 40 + 16, 0x5a);
  kap[0] = 1;
  kap[1] = 1;
  ASSERT_TRUE(dosya_atomik_yaz(devir_yolu(), std::span<const std::uint8_t>(kap), 0600));
  devri_devral();
  EXPECT_TRUE(std::filesystem::exists(devir_yolu()));
  EXPECT_NE(gunluk().find(" devir çözülemedi\n"), std::string::npos);
  EXPECT_FALSE(hizmetin_anahtari());
}

// This container is protected on the same machine, so it opens, but the text inside cannot be
// parsed. The file stays as in the previous case, only without a log line.
TEST_F(Devir, OkunmayanDevirSessizceKalir) {
  auto kap = makine_icin_koru(bayt_gorunumu("{bozuk"));
  ASSERT_TRUE(kap);
  ASSERT_TRUE(dosya_atomik_yaz(devir_yolu(), std::span<const std::uint8_t>(*kap), 0600));
  devri_devral();
  EXPECT_TRUE(std::filesystem::exists(devir_yolu()));
  EXPECT_EQ(gunluk(), "");
}

TEST_F(Devir, AnahtarYazilamayincaDevirKalir) {
  // 32 bayt olmayan anahtar reddedilir: yeni kimlik ve numarayla başlamaktansa devir beklemede kalır.
  ASSERT_TRUE(devir_dosyasi_yaz(devir_yolu(), kestrova::Devir{anahtar(4, 31), std::nullopt, std::nullopt, std::nullopt, false}));
  // The file was written directly with devir_dosyasi_yaz because devri_yaz would have skipped a
  // 31-byte key. The length check therefore has to hold on the receiving side too.
  devri_devral();
  EXPECT_TRUE(std::filesystem::exists(devir_yolu()));
  EXPECT_FALSE(hizmetin_anahtari());
  EXPECT_NE(gunluk().find(" devir alınmadı: cihaz anahtarı 31 bayt (32 olmalı)\n"), std::string::npos);
  // Anahtar dosyası yazılamıyor (yerinde bir klasör var): şifre, numara, takma ad da değişmez.
  std::filesystem::create_directories(veri_klasoru() / "kimlik.bin");
  ASSERT_TRUE(dosya_atomik_yaz(veri_klasoru() / "takma-ad.txt", "hizmet@firma"));
  kaynaga_yaz(anahtar(5), std::nullopt, std::nullopt, std::nullopt);
  // This puts a valid 32-byte key in the pending file, so the next attempt passes the length check
  // and fails only when writing the key.
  ASSERT_TRUE(devri_yaz(kaynak, false));
  devri_devral();
  EXPECT_TRUE(std::filesystem::exists(devir_yolu()));
  // The handover carries no alias, so a takeover that went through would have deleted this file.
  // Its survival shows that a failed key write stops everything after it.
  EXPECT_EQ(hizmetin("takma-ad.txt"), std::optional<std::string>("hizmet@firma"));
  EXPECT_NE(gunluk().find(" devir alınmadı: cihaz anahtarı yazılamadı: "), std::string::npos);
}

}  // namespace
}  // namespace kestrova

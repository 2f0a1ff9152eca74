// Kurulumun izleri geçici makine kökünde: güvenlik duvarı kuralları, kısayollar, kaldırma kaydı.
#include "kestrova/hizmet/kurulum_izleri.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::OrtamDegiskeni;

// The tests read rules and uninstall values back from the stored registry data, so they check what
// was persisted and not just what the calls returned.
class Izler : public ::testing::Test {
 protected:
  // Bu adlı kuralların metinleri.
  std::vector<std::string> kurallar(std::string_view ad) {
    std::vector<std::string> v;
    for (const auto& [kimlik, deger] : degerleri_oku(KayitKoku::YerelMakine, GUVENLIK_DUVARI_ANAHTARI)) {
      const auto& m = std::get<std::string>(deger);
      // The bars on both sides make this match the whole name field: "Kestrova" finds neither a
      // longer name that starts with it nor a description that mentions it.
      if (m.find("|Name=" + std::string(ad) + "|") != std::string::npos) v.push_back(m);
    }
    return v;
  }
  int kural_sayisi(std::string_view ad) { return static_cast<int>(kurallar(ad).size()); }
  void eski_kurallar(int n) {
    auto d = guvenlik_duvarini_ac();
    ASSERT_TRUE(d);
    // Rules with the same name do not replace one another, so n calls leave n separate rules.
    for (int i = 0; i < n; ++i) ASSERT_TRUE((*d)->ekle(GuvenlikDuvariKurali{"Kestrova", "eski", "/eski/kestrova"}));
    // A rule under another name shows that removal goes by name and spares the rest.
    ASSERT_TRUE((*d)->ekle(GuvenlikDuvariKurali{"Baska", "", "/usr/bin/baska"}));
  }

  // Declared first because the paths below are built from it.
  test::GeciciDizin dizin;
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  OrtamDegiskeni genel{"PUBLIC", (dizin / "genel").string()};
  OrtamDegiskeni program_dosyalari{"ProgramFiles", (dizin / "pf").string()};
  OrtamDegiskeni uygulamalar{"KESTROVA_UYGULAMALAR_KLASORU", (dizin / "uygulamalar").string()};
};

// Setting a path first removes the old rules of that name and then adds one: 3 become 0, then 1.
TEST_F(Izler, UcEskiKuralBirYeniKuralOlur) {
  eski_kurallar(3);
  ASSERT_TRUE(guvenlik_duvari_kuralini_ayarla(std::filesystem::path("/opt/Kestrova/kestrova")));
  EXPECT_EQ(kural_sayisi("Kestrova"), 1);
  EXPECT_EQ(kural_sayisi("Baska"), 1);
  EXPECT_EQ(kurallar("Kestrova"), std::vector<std::string>{
                                      "v2.30|Name=Kestrova|Desc=Kestrova uzaktan destek (gelen bağlantı)|"
                                      "App=/opt/Kestrova/kestrova|Protocol=17|Dir=In|Action=Allow|Profile=2147483647|Active=TRUE|"});
}

// One call removes at most seven rules: 9 - 7 leaves 2, and the next call takes those. With
// nullopt no new rule is added afterwards.
TEST_F(Izler, EnCokYediKuralKaldirilir) {
  eski_kurallar(9);
  ASSERT_TRUE(guvenlik_duvari_kuralini_ayarla(std::nullopt));
  EXPECT_EQ(kural_sayisi("Kestrova"), 2);
  // Kural yokken kaldırma da başarılıdır.
  ASSERT_TRUE(guvenlik_duvari_kuralini_ayarla(std::nullopt));
  // The call above removed the last two rules, so this is the one that runs with none left.
  ASSERT_TRUE(guvenlik_duvari_kuralini_ayarla(std::nullopt));
  EXPECT_EQ(kural_sayisi("Kestrova"), 0);
}

TEST_F(Izler, KisayolYollari) {
  // Masaüstünün menüsünü dolduran uygulamalar klasöründe girdi, kurulu programın yanında simgesi.
  const auto [girdi, simge] = kisayol_yollari();
  EXPECT_EQ(girdi, dizin / "uygulamalar" / "kestrova.desktop");
  EXPECT_EQ(simge, dizin / "pf" / "Kestrova" / "kestrova.png");
  // An empty value counts as unset, so the entry path falls back to the system-wide folder.
  OrtamDegiskeni bos{"KESTROVA_UYGULAMALAR_KLASORU", ""};
  EXPECT_EQ(kisayol_yollari().first, std::filesystem::path("/usr/local/share/applications/kestrova.desktop"));
}

TEST_F(Izler, KisayollarVeKaldirmaKaydi) {
  // The folder name contains a space, so the quotes around the program path in Exec and
  // UninstallString matter.
  const auto program = dizin / "program dosyalari" / "Kestrova" / "kestrova";
  std::filesystem::create_directories(program.parent_path());
  // The file must really exist with this size, since EstimatedSize is derived from it. The
  // temporary stream closes at the end of the statement, so all 5000 bytes are written before the
  // next call.
  std::ofstream(program) << std::string(5000, 'x');
  ASSERT_TRUE(kisayol_ve_kayit_yaz(program));
  const auto [girdi_yolu, simge] = kisayol_yollari();
  const auto girdi = metin_dosyasi_oku(girdi_yolu);
  ASSERT_TRUE(girdi);
  EXPECT_EQ(*girdi, "[Desktop Entry]\nType=Application\nName=Kestrova\nComment=Kestrova uzaktan destek\nExec=\"" +
                        program.string() + "\"\nPath=" + program.parent_path().string() + "\nIcon=" + simge.string() +
                        "\nTerminal=false\nCategories=Network;RemoteAccess;\n");
  // Simge, uygulama simgesinin PNG'sidir.
  const auto png = metin_dosyasi_oku(simge).deger_yoksa("");
  EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << png.size();
  // The fallback "?" differs from the "" used for the installed icon, so two unreadable files
  // cannot pass as equal.
  EXPECT_EQ(png, metin_dosyasi_oku(std::filesystem::path(KESTROVA_KAYNAK_DIZINI) / "kestrova/arayuz/resimler/simge-256.png")
                     .deger_yoksa("?"));
  auto deger = [](const char* ad) { return deger_oku(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, std::string(ad)); };
  EXPECT_EQ(deger("DisplayName"), std::optional<KayitDegeri>(std::string("Kestrova")));
  EXPECT_EQ(deger("DisplayVersion"), std::optional<KayitDegeri>(std::string("0.1.0 (1794833193)")));
  EXPECT_EQ(deger("Publisher"), std::optional<KayitDegeri>(std::string("Dalvoren")));
  EXPECT_EQ(deger("DisplayIcon"), std::optional<KayitDegeri>(fmt::format("\"{}\",0", program.string())));
  EXPECT_EQ(deger("InstallLocation"), std::optional<KayitDegeri>(program.parent_path().string()));
  EXPECT_EQ(deger("UninstallString"), std::optional<KayitDegeri>(fmt::format("\"{}\" kaldir", program.string())));
  EXPECT_EQ(deger("NoModify"), std::optional<KayitDegeri>(std::uint32_t{1}));
  EXPECT_EQ(deger("NoRepair"), std::optional<KayitDegeri>(std::uint32_t{1}));
  EXPECT_EQ(deger("EstimatedSize"), std::optional<KayitDegeri>(std::uint32_t{4}));  // 5000 >> 10
  // Anahtar bütün değerleriyle silinir.
  ASSERT_TRUE(anahtar_sil(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI));
  EXPECT_FALSE(deger("DisplayName"));
  // Deleting a key that is already gone reports failure, unlike removing firewall rules, which
  // succeeds with none left.
  EXPECT_FALSE(anahtar_sil(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI));
}

TEST_F(Izler, GirdiYazilamazsaKayitYazilmaz) {
  // Uygulamalar klasörü yerine bir dosya var.
  const auto [girdi, simge] = kisayol_yollari();
  // Only the parent of the applications folder is created. The next line puts a regular file where
  // that folder should be, so the entry cannot be written beneath it.
  std::filesystem::create_directories(girdi.parent_path().parent_path());
  std::ofstream(girdi.parent_path()) << "klasör değil";
  EXPECT_FALSE(kisayol_ve_kayit_yaz("/opt/Kestrova/kestrova"));
  // The menu entry has to succeed before the uninstall record is written, so a failed call leaves
  // no DisplayName behind.
  EXPECT_FALSE(deger_var_mi(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, "DisplayName"));
}

}  // namespace
}  // namespace kestrova

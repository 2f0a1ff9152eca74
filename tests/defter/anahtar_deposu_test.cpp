// Yerel anahtar deposu ve kayıtlı şifreler: çıplak kullanıcı kapsamlı kap, firma denetimi, başka
// hesabın ve yırtık dosyanın boş okunması, atomik 0600 yazım, şifre haritasının anahtarı.
#include "kestrova/defter/anahtar_deposu.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::OrtamDegiskeni;

// Each test gets a fresh fixture and so a fresh data folder; that is why the tests can start from
// a store that does not exist yet.
class DepoTest : public ::testing::Test {
 protected:
  test::VeriOrtami dizin;

  // An unreadable file gives a marker text instead of an error, so comparing contents before and
  // after a step also shows a file that has vanished.
  static std::string dosya_metni(const std::filesystem::path& yol) {
    auto m = metin_dosyasi_oku(yol);
    return m ? *m : std::string("(yok)");
  }
  // Replaces the whole file with the raw bytes, bypassing the store's own write path, so that
  // damaged contents can be planted.
  static void yaz(const std::filesystem::path& yol, std::string_view icerik) {
    std::ofstream(yol, std::ios::binary) << icerik;
  }
  // Wraps the JSON in genuine protection, so the container opens and only the JSON inside decides
  // the result. A failed ASSERT leaves just this helper, not the calling test.
  static void korunmus_yaz(const std::filesystem::path& yol, std::string_view json) {
    auto kap = koru(bayt_gorunumu(json));
    ASSERT_TRUE(kap);
    yaz(yol, std::string_view(reinterpret_cast<const char*>(kap->data()), kap->size()));
  }
  // The mask drops the file type and keeps the permission and special bits. A failed stat gives 0,
  // which cannot pass for 0600.
  static unsigned kip(const std::filesystem::path& yol) {
    struct stat st {};
    return ::stat(yol.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
};

// firma_id is left unset on purpose: anahtarlari_kaydet takes it from its argument, so a test
// expecting the loaded value has to fill it in first.
Anahtarlar ornek_depo() {
  Anahtarlar a;
  a.firma = SurumluAnahtar{6, base64_yaz(Baytlar(32, 0xAB))};
  a.gruplar["g1"] = {2, base64_yaz(Baytlar(32, 0x11))};
  return a;
}

TEST_F(DepoTest, FirmayaGoreKaydetVeYukle) {
  EXPECT_EQ(anahtarlari_yukle("firma-1"), Anahtarlar{});
  EXPECT_EQ(anahtar_dosyasi_yolu(), dizin.yol() / "yerel" / "Kestrova" / "defter-anahtarlari.bin");
  ASSERT_TRUE(anahtarlari_kaydet("firma-1", ornek_depo()));
  Anahtarlar beklenen = ornek_depo();
  beklenen.firma_id = "firma-1";
  EXPECT_EQ(anahtarlari_yukle("firma-1"), beklenen);
  EXPECT_EQ(anahtarlari_yukle("firma-2"), Anahtarlar{});
  // The firm id is compared exactly, so a difference in case alone yields an empty store.
  EXPECT_EQ(anahtarlari_yukle("Firma-1"), Anahtarlar{});
  EXPECT_EQ(anahtarlari_yukle(""), Anahtarlar{});

  // Dosya: çıplak kap, ön ek ve düz metin yok; yalnız sahibine açık.
  const std::string kap = dosya_metni(anahtar_dosyasi_yolu());
  EXPECT_FALSE(kap.starts_with("KSK1"));
  EXPECT_FALSE(kap.starts_with("dp1:"));
  EXPECT_EQ(kap.find("firma_id"), std::string::npos);
  EXPECT_EQ(kap.find("firma-1"), std::string::npos);
  EXPECT_EQ(kip(anahtar_dosyasi_yolu()), 0600u);
  // Opening the container again proves that it holds exactly the text of anahtarlar_yaz, including
  // the firma_id added on saving.
  auto duz = korumayi_coz(bayt_gorunumu(kap));
  ASSERT_TRUE(duz);
  EXPECT_EQ(std::string(duz->begin(), duz->end()), anahtarlar_yaz(beklenen));

  // İkinci firma için kayıt dosyayı değiştirir; birincinin anahtarları gider.
  Anahtarlar ikinci;
  ikinci.gruplar["g9"] = {1, base64_yaz(Baytlar(32, 0x22))};
  ASSERT_TRUE(anahtarlari_kaydet("firma-2", ikinci));
  EXPECT_EQ(anahtarlari_yukle("firma-1"), Anahtarlar{});
  EXPECT_EQ(anahtarlari_yukle("firma-2").gruplar.size(), 1u);

  anahtar_dosyasini_sil();
  EXPECT_FALSE(std::filesystem::exists(anahtar_dosyasi_yolu()));
  anahtar_dosyasini_sil();  // olmayan dosya
}

TEST_F(DepoTest, OkunmayanDosyaBosDepo) {
  ASSERT_TRUE(anahtarlari_kaydet("f", ornek_depo()));
  const auto yol = anahtar_dosyasi_yolu();
  const std::string iyi = dosya_metni(yol);
  struct Durum {
    std::string ad;
    std::function<void()> hazirla;
    // True when the load must come back without a firma_id; the last row is valid and keeps it.
    bool bos;
  };
  // The first four rows spoil the container itself, while the later ones put unsuitable JSON into
  // a valid container. Each row rewrites the whole file from scratch, so the rows do not depend on
  // one another.
  const std::vector<Durum> durumlar = {
      {"yarım yazılmış", [&] { yaz(yol, iyi.substr(0, iyi.size() / 2)); }, true},
      {"bir bayt değişmiş", [&] { std::string b = iyi; b[b.size() - 3] ^= 1; yaz(yol, b); }, true},
      {"düz JSON", [&] { yaz(yol, R"({"firma_id":"f","firma":null,"gruplar":{}})"); }, true},
      {"boş dosya", [&] { yaz(yol, ""); }, true},
      {"gruplar yok", [&] { korunmus_yaz(yol, R"({"firma_id":"f","firma":null})"); }, true},
      {"firma yok", [&] { korunmus_yaz(yol, R"({"firma":null,"gruplar":{}})"); }, true},
      {"firma null", [&] { korunmus_yaz(yol, R"({"firma_id":null,"firma":null,"gruplar":{}})"); }, true},
      {"JSON değil", [&] { korunmus_yaz(yol, "x"); }, true},
      {"anahtarsız firma", [&] { korunmus_yaz(yol, R"({"firma_id":"f","firma":null,"gruplar":{}})"); }, false},
  };
  for (const auto& d : durumlar) {
    d.hazirla();
    const Anahtarlar a = anahtarlari_yukle("f");
    // Only firma_id tells a rejected file from a valid store without keys; firma and gruplar are
    // empty in both cases, so the checks below hold for each row.
    EXPECT_EQ(a.firma_id.has_value(), !d.bos) << d.ad;
    EXPECT_FALSE(a.firma) << d.ad;
    EXPECT_TRUE(a.gruplar.empty()) << d.ad;
  }
}

// Koruma başarısız olursa hiçbir şey yazılmaz: dosya eski içeriğini tutar.
TEST_F(DepoTest, KorumaOlmazsaEskiDosyaKalir) {
  ASSERT_TRUE(anahtarlari_kaydet("f", ornek_depo()));
  ASSERT_TRUE(kayitli_sifre_yaz("a", "1"));
  const std::string eski_depo = dosya_metni(anahtar_dosyasi_yolu());
  const std::string eski_sifreler = dosya_metni(sifre_dosyasi_yolu());
  // A regular file stands where a folder would be needed, so nothing can be created beneath it,
  // not even by root, whom permissions alone would not stop.
  yaz(dizin.yol() / "dosya", "x");
  {
    // Koruma anahtarının klasörü yaratılamayan bir ev.
    OrtamDegiskeni bozuk_ev{"HOME", (dizin.yol() / "dosya" / "ev").string()};
    // Cleared so that an inherited value cannot lead the protection key to a usable folder outside
    // the broken HOME.
    OrtamDegiskeni xdg{"XDG_DATA_HOME", std::nullopt};
    // Probes the premise first: if protection still succeeds here, the refusals expected below
    // would mean nothing.
    if (koru(bayt_gorunumu("x"))) GTEST_SKIP() << "koruma bu ortamda başarısız kılınamadı";
    Anahtarlar yeni;
    yeni.gruplar["x"] = {1, "y"};
    EXPECT_FALSE(anahtarlari_kaydet("f", yeni));
    EXPECT_FALSE(kayitli_sifre_yaz("b", "2"));
  }
  EXPECT_EQ(dosya_metni(anahtar_dosyasi_yolu()), eski_depo);
  EXPECT_EQ(dosya_metni(sifre_dosyasi_yolu()), eski_sifreler);
  // Loading needs the working protection key again, which is available because the overrides ended
  // with the block above. Finding g1 shows that the attempted store with group x left no trace.
  EXPECT_EQ(anahtarlari_yukle("f").gruplar.count("g1"), 1u);
}

// Bir hesabın kaydettiği depo ikinci, yetkisiz bir hesaba (ve tersine) boş görünür.
TEST_F(DepoTest, BaskaHesabinDeposuBos) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (kök değil ya da useradd yok)";
  ASSERT_TRUE(anahtarlari_kaydet("firma-1", ornek_depo()));
  ASSERT_EQ(anahtarlari_yukle("firma-1").firma_id, "firma-1");
  const auto kullanici_veri = kullanici.ev() / "yerel";
  const auto kopya = kullanici_veri / "Kestrova" / "defter-anahtarlari.bin";
  std::filesystem::create_directories(kopya.parent_path());
  std::filesystem::copy_file(anahtar_dosyasi_yolu(), kopya);
  // The copy must belong to the second account. Otherwise file permissions would already stop the
  // read, and the empty result would say nothing about protection.
  for (const auto& p : {kullanici_veri, kopya.parent_path(), kopya})
    ASSERT_EQ(::chown(p.c_str(), kullanici.uid(), kullanici.gid()), 0);
  // The returned code names the step that failed: 3 wrong path, 4 copy missing, 1 foreign store
  // opened, 5 own save failed, 2 own store not readable. Only 0 passes.
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici,
                                           [&] {
                                             ::setenv("LOCALAPPDATA", kullanici_veri.c_str(), 1);
                                             if (anahtar_dosyasi_yolu() != kopya) return 3;
                                             if (!std::filesystem::exists(kopya)) return 4;
                                             // Must come before the save below, which replaces the
                                             // foreign copy with the account's own store.
                                             if (!(anahtarlari_yukle("firma-1") == Anahtarlar{})) return 1;
                                             // Kendi kaydettiği deposu ise açılır.
                                             if (!anahtarlari_kaydet("firma-1", ornek_depo())) return 5;
                                             return anahtarlari_yukle("firma-1").firma ? 0 : 2;
                                           }),
            0);
  // Kullanıcının dosyası kök hesabına da boştur.
  std::filesystem::copy_file(kopya, anahtar_dosyasi_yolu(), std::filesystem::copy_options::overwrite_existing);
  // Root can read the file whatever its mode, so the empty result comes from the protection and
  // not from access rights.
  EXPECT_EQ(anahtarlari_yukle("firma-1"), Anahtarlar{});
}

TEST(AnahtarMetni, KanonikVe32Bayt) {
  const Baytlar b32(32, 0x5A);
  const std::string iyi = base64_yaz(b32);
  ASSERT_EQ(iyi.size(), 44u);
  auto a = anahtar_metninden(iyi);
  ASSERT_TRUE(a);
  EXPECT_TRUE(std::equal(a->baytlar().begin(), a->baytlar().end(), b32.begin()));
  // Base64 turns 31, 32 and 33 bytes alike into 44 characters, differing only in padding, so the
  // text length cannot reveal a wrong key size; the decoded length has to be checked. The last
  // sample also keeps 44 characters, with a space in place of the first.
  for (const std::string& kotu : {iyi.substr(0, 43), base64_yaz(Baytlar(31, 1)), base64_yaz(Baytlar(33, 1)),
                                  std::string(""), iyi + "\n", " " + iyi.substr(1)})
    EXPECT_FALSE(anahtar_metninden(kotu)) << kotu;
}

TEST(SifreAnahtari, HedefMetinleri) {
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"123 456 789", "123456789"},
      {"123-456-789", "123456789"},
      {" 123456789\t", "123456789"},
      {"012345678", "012345678"},
      {"  Sunucu.Local \u00a0", "sunucu.local"},
      {"sunucu.local", "sunucu.local"},
      {"IŞIK", "işik"},
      {"İzmir", "i\u0307zmir"},
      {"", ""},
  };
  for (const auto& [hedef, anahtar] : durumlar) EXPECT_EQ(sifre_anahtari(hedef), anahtar) << hedef;
}

TEST_F(DepoTest, KayitliSifreler) {
  EXPECT_EQ(sifre_dosyasi_yolu(), dizin.yol() / "yerel" / "Kestrova" / "kayitli-sifreler.bin");
  EXPECT_TRUE(kayitli_sifreleri_yukle().empty());
  // Şifresi olmayanı kaldırmak da dosyayı yazar; önceden dosya yoksa boş nesne.
  ASSERT_TRUE(kayitli_sifre_yaz("123 456 789", std::nullopt));
  ASSERT_TRUE(std::filesystem::exists(sifre_dosyasi_yolu()));
  auto duz = korumayi_coz(bayt_gorunumu(dosya_metni(sifre_dosyasi_yolu())));
  ASSERT_TRUE(duz);
  EXPECT_EQ(std::string(duz->begin(), duz->end()), "{}");
  EXPECT_EQ(kip(sifre_dosyasi_yolu()), 0600u);

  ASSERT_TRUE(kayitli_sifre_yaz("123 456 789", "gizli-1"));
  ASSERT_TRUE(kayitli_sifre_yaz(" Sunucu.Local ", "gizli-2"));
  // Lookup normalises the target just as saving does, so a different spelling of the number finds
  // the same entry.
  EXPECT_EQ(kayitli_sifre_al("123-456-789"), "gizli-1");
  EXPECT_EQ(kayitli_sifre_al("123456789"), "gizli-1");
  EXPECT_EQ(kayitli_sifre_al("sunucu.local"), "gizli-2");
  // Keys match as a whole; a prefix of a stored name finds nothing.
  EXPECT_EQ(kayitli_sifre_al("sunucu"), std::nullopt);
  EXPECT_EQ(dosya_metni(sifre_dosyasi_yolu()).find("gizli"), std::string::npos);
  // Aynı hedefin yeni şifresi eskisinin yerine geçer.
  ASSERT_TRUE(kayitli_sifre_yaz("SUNUCU.local", "gizli-3"));
  // SUNUCU.local is reduced to the existing key sunucu.local, so the map still has two entries
  // instead of three.
  EXPECT_EQ(kayitli_sifreleri_yukle(), (MetinHaritasi{{"123456789", "gizli-1"}, {"sunucu.local", "gizli-3"}}));
  ASSERT_TRUE(kayitli_sifre_yaz("123456789", std::nullopt));
  EXPECT_EQ(kayitli_sifreleri_yukle(), (MetinHaritasi{{"sunucu.local", "gizli-3"}}));

  // Bozuk dosyanın üstüne kayıt yalnız yeni kaydı tutar.
  yaz(sifre_dosyasi_yolu(), "bozuk");
  EXPECT_TRUE(kayitli_sifreleri_yukle().empty());
  ASSERT_TRUE(kayitli_sifre_yaz("10.0.0.5", "s"));
  EXPECT_EQ(kayitli_sifreleri_yukle(), (MetinHaritasi{{"10.0.0.5", "s"}}));
  // Metin olmayan değerli harita okunmaz.
  korunmus_yaz(sifre_dosyasi_yolu(), R"({"a":"b","c":1})");
  // One value that is not text rejects the whole map; the valid entry "a" is not salvaged.
  EXPECT_TRUE(kayitli_sifreleri_yukle().empty());
}

}  // namespace
}  // namespace kestrova

// Programın okuduğu her ortam değişkeni sınamalarda ya yalıtılır (makine kökleri, silinenler,
// KESTROVA_ ayarları) ya da bilerek olduğu gibi bırakılır. Makine çapında yeni bir yer okuyan kod,
// yeri sınama köklerine eklenene dek bu sınamayı düşürür.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/ortak/makine_kokleri.hpp"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Sınamada olduğu gibi kalan değişkenler: makine çapında bir yer değil.
const std::map<std::string, std::string> BIRAKILANLAR{
    {"PATH", "programların aranması (sınamalar sahte programları PATH'in önüne koyar)"},
    {"HOSTNAME", "bilgisayarın görünen adının öntanımlısı"},
    {"COMPUTERNAME", "bilgisayarın görünen adının öntanımlısı"},
};

bool ad_karakteri(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// `metin`in `konum`undaki tırnaklı adı (ör. "ProgramData") okur; ad değilse boş.
std::string tirnakli_ad(const std::string& metin, std::size_t konum) {
  if (konum >= metin.size() || metin[konum] != '"') return {};
  std::size_t son = konum + 1;
  while (son < metin.size() && ad_karakteri(metin[son])) ++son;
  if (son == konum + 1 || son >= metin.size() || metin[son] != '"') return {};
  return metin.substr(konum + 1, son - konum - 1);
}

// Kaynaklarda okunan değişkenler: ortam_metni("AD"), getenv("AD"), ve adı bir sabitte duran
// KESTROVA_ değişkenleri. Değer: ilk göründüğü yer.
std::map<std::string, std::string> okunan_degiskenler() {
  std::map<std::string, std::string> sonuc;
  for (const char* kok : {"cekirdek", "kestrova"}) {
    for (const auto& g : fs::recursive_directory_iterator(fs::path(KESTROVA_KAYNAK_DIZINI) / kok)) {
      const auto uzanti = g.path().extension();
      if (!g.is_regular_file() || (uzanti != ".cpp" && uzanti != ".hpp")) continue;
      std::ifstream f(g.path());
      std::stringstream ss;
      ss << f.rdbuf();
      const std::string metin = ss.str();
      const auto yer = fs::relative(g.path(), KESTROVA_KAYNAK_DIZINI).string();
      for (std::string_view okuyucu : {"ortam_metni(", "getenv("}) {
        for (auto p = metin.find(okuyucu); p != std::string::npos; p = metin.find(okuyucu, p + 1)) {
          auto q = p + okuyucu.size();
          while (q < metin.size() && metin[q] == ' ') ++q;
          if (auto ad = tirnakli_ad(metin, q); !ad.empty()) sonuc.emplace(ad, yer);
        }
      }
      for (auto p = metin.find("\"KESTROVA_"); p != std::string::npos; p = metin.find("\"KESTROVA_", p + 1)) {
        if (auto ad = tirnakli_ad(metin, p); !ad.empty()) sonuc.emplace(ad, yer);
      }
    }
  }
  return sonuc;
}

TEST(SinamaKokleri, PrograminOkuduguHerDegiskenYalitilir) {
  std::set<std::string> yalitilan;
  for (const auto& d : kok_degiskenleri()) yalitilan.emplace(d.ad);
  for (auto ad : silinen_degiskenler()) yalitilan.emplace(ad);
  const auto okunan = okunan_degiskenler();
  // Tarayıcı kendini sınasın: bilinen okumalar bulunur.
  ASSERT_TRUE(okunan.count("ProgramData")) << "kaynak taraması okumaları bulamıyor";
  ASSERT_TRUE(okunan.count("KESTROVA_BORU_KLASORU"));
  for (const auto& [ad, yer] : okunan) {
    // KESTROVA_ ayarları test programı açılırken silinir; gereken sınama kendisi verir.
    if (ad.starts_with("KESTROVA_")) continue;
    EXPECT_TRUE(yalitilan.count(ad) || BIRAKILANLAR.count(ad))
        << ad << " (" << yer << ") sınama köklerinde yok: tests/ortak/makine_kokleri.cpp'ye ekleyin";
  }
}

// Kökler kurulunca programın makine çapındaki yerleri kökün altındadır; kök kalkınca eski ortam
// geri gelir.
TEST(SinamaKokleri, YerlerKokunAltindaVeOrtamGeriGelir) {
  const auto* kokler = makine_kokleri();
  ASSERT_NE(kokler, nullptr) << "test programının ana işlevi kökleri kurmadı";
  for (const auto& d : kok_degiskenleri()) {
    const char* deger = std::getenv(std::string(d.ad).c_str());
    using T = KokDegiskeni::Tur;
    if (d.tur == T::klasor || d.tur == T::yol) {
      ASSERT_NE(deger, nullptr) << d.ad;
      EXPECT_TRUE(std::string_view(deger).starts_with(kokler->kok().string())) << d.ad << "=" << deger;
      if (d.tur == T::klasor) {
        EXPECT_TRUE(fs::is_directory(deger)) << d.ad;
      }
    } else if (d.tur == T::sil) {
      EXPECT_EQ(deger, nullptr) << d.ad;
    } else if (d.tur == T::sabit) {
      EXPECT_EQ(std::string_view(deger ? deger : ""), d.alt) << d.ad;
    } else {
      EXPECT_NE(deger, nullptr) << d.ad;
    }
  }
  for (auto ad : silinen_degiskenler()) EXPECT_EQ(std::getenv(std::string(ad).c_str()), nullptr) << ad;
  const std::string ev = std::getenv("HOME");
  fs::path kok;
  {
    ::setenv("XDG_DATA_HOME", "/baska", 1);
    MakineKokleri ic;
    kok = ic.kok();
    EXPECT_NE(std::string(std::getenv("HOME")), ev);
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
  }
  EXPECT_EQ(std::string(std::getenv("HOME")), ev);
  EXPECT_STREQ(std::getenv("XDG_DATA_HOME"), "/baska");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(fs::exists(kok));
}

}  // namespace
}  // namespace kestrova::test

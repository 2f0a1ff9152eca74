// Ürün adından sonraki ekler adın yazılışına uyar: "Kestrova" kalın ünlüyle (a) biter, eki
// "Kestrova'yı", "Kestrova'ya", "Kestrova'dan", "Kestrova'nın", "Kestrova'ların" gibidir
// ("Kestrova'i", "Kestrova'e", "Kestrova'ten" değil). Programın ve çekirdeğin bütün kaynakları
// taranır.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(UrunAdiEkleri, AdinYazilisinaUyar) {
  // Kalın ünlü uyumuyla, ünlüyle biten ada gelen ekler (kaynaşma ünlüsüyle).
  const std::set<std::string> uygun = {"yı", "ya",  "da",   "dan",  "daki",  "dır",   "nın",  "yla",
                                       "sı", "sına", "sını", "lar", "ları", "ların", "larda", "lardan"};
  // Ekin harfleri: ASCII küçük harfler ve Türkçe küçük harfler (UTF-8).
  const std::regex ek("Kestrova'((?:[a-z]|ç|ğ|ı|ö|ş|ü)+)");
  std::size_t taranan = 0;
  for (const char* klasor : {"kestrova", "cekirdek"}) {
    for (const auto& g : fs::recursive_directory_iterator(fs::path(KESTROVA_KAYNAK_DIZINI) / klasor)) {
      const auto uzanti = g.path().extension();
      if (!g.is_regular_file() || (uzanti != ".cpp" && uzanti != ".hpp")) continue;
      std::ifstream f(g.path(), std::ios::binary);
      const std::string metin((std::istreambuf_iterator<char>(f)), {});
      ++taranan;
      for (std::sregex_iterator it(metin.begin(), metin.end(), ek), son; it != son; ++it)
        EXPECT_TRUE(uygun.count((*it)[1].str())) << g.path().string() << ": " << (*it)[0].str();
    }
  }
  EXPECT_GT(taranan, 100u);
}

}  // namespace
}  // namespace kestrova

// İçerme denetimi (betikler/icerme_denetimi.sh): deponun kendisi temiz çıkar; küçük bir örnek
// ağaçta her kural bozulduğunda denetim başarısız olur ve ihlali dosyası ve satırıyla yazar.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Built from the source directory macro, so the script under test comes from the repository itself
// even when the tree being checked is a temporary one.
const fs::path BETIK = fs::path(KESTROVA_KAYNAK_DIZINI) / "betikler" / "icerme_denetimi.sh";

// The root to check is passed as the script's only argument, which lets the real repository and
// the small sample trees go through the same call. Starting it through bash means the script needs
// no execute permission.
ProgramSonucu denetle(const fs::path& kok) { return program_calistir("bash", {BETIK.string(), kok.string()}); }

TEST(IcermeDenetimi, DeponunKendisiTemiz) {
  const auto s = denetle(KESTROVA_KAYNAK_DIZINI);
  EXPECT_EQ(s.kod, 0) << s.cikti << s.hata;
  // Exit code 0 is not enough here: a run that succeeds but prints anything to standard output
  // fails too.
  EXPECT_EQ(s.cikti, "");
}

// Katmanlı küçük bir ağaç: tel hiçbir şeyi, oturum teli kullanabilir; uygulamanın bir klasörü
// çekirdeğin oturum klasörünü kullanabilir.
void temiz_agac(const fs::path& kok) {
  yaz(kok / "cekirdek/tel/README.md", "# tel\n\nKullanabilir: yok\n");
  yaz(kok / "cekirdek/tel/hata.hpp", "#pragma once\n");
  yaz(kok / "cekirdek/oturum/README.md", "# oturum\n\nKullanabilir: cekirdek/tel\n");
  yaz(kok / "cekirdek/oturum/oturum.hpp", "#pragma once\n#include \"cekirdek/tel/hata.hpp\"\n");
  yaz(kok / "cekirdek/oturum/oturum_ic.hpp", "#pragma once\n");
  // A folder including its own _ic header is the permitted case; the clean tree holds it so that a
  // check rejecting every such include would fail.
  yaz(kok / "cekirdek/oturum/oturum.cpp",
      "#include \"cekirdek/oturum/oturum.hpp\"\n#include \"cekirdek/oturum/oturum_ic.hpp\"\n");
  yaz(kok / "kestrova/host/README.md", "# host\n\nKullanabilir: cekirdek/tel, cekirdek/oturum\n");
  yaz(kok / "kestrova/host/host.cpp", "#include <vector>\n#include \"cekirdek/oturum/oturum.hpp\"\n");
  // tests/oturum gets no README, yet the clean case must pass, so a test folder without a
  // permission line has to be accepted.
  yaz(kok / "tests/oturum/oturum_test.cpp", "#include \"cekirdek/oturum/oturum.hpp\"\n");
}

TEST(IcermeDenetimi, KuralaUymayanHerIcermeYakalanir) {
  struct Durum {
    const char* ad;
    std::map<std::string, std::string> ekle;  // yol -> içerik (temiz ağacın üstüne)
    std::string beklenen;                     // çıktıda geçmeli; boşsa denetim geçer
  };
  // Expected texts carry the line number: in hata.cpp the upward include follows one include and a
  // blank line, hence ":3:". Some cases also add an empty target header, so the include resolves
  // and the layer rule is what fails, not the missing path rule.
  const std::vector<Durum> durumlar = {
      {"temiz", {}, ""},
      {"alt katman ust katmani iceriyor",
       {{"cekirdek/tel/hata.cpp", "#include \"cekirdek/tel/hata.hpp\"\n\n#include \"cekirdek/oturum/oturum.hpp\"\n"}},
       "cekirdek/tel/hata.cpp:3: cekirdek/tel klasörü cekirdek/oturum klasörünü kullanamaz"},
      {"cekirdek uygulamayi iceriyor",
       {{"cekirdek/oturum/x.cpp", "#include \"kestrova/host/host.hpp\"\n"}, {"kestrova/host/host.hpp", ""}},
       "cekirdek/oturum/x.cpp:1: cekirdek/ kestrova/ içeremez"},
      {"ic baslik disaridan",
       {{"kestrova/host/y.cpp", "#include \"cekirdek/oturum/oturum_ic.hpp\"\n"}},
       "kestrova/host/y.cpp:1: iç başlık \"cekirdek/oturum/oturum_ic.hpp\" yalnız kendi klasöründen içerilir"},
      {"testten ic baslik",
       {{"tests/oturum/z_test.cpp", "#include \"cekirdek/oturum/oturum_ic.hpp\"\n"}},
       "tests/oturum/z_test.cpp:1: iç başlık"},
      {"goreli ya da olmayan yol",
       {{"kestrova/host/w.cpp", "#include \"oturum.hpp\"\n"}},
       "kestrova/host/w.cpp:1: \"oturum.hpp\" deponun tepesinden bir yol değil ya da yok"},
      {"izin satiri olmayan klasor",
       {{"kestrova/boru/README.md", "# boru\n"}, {"kestrova/boru/b.cpp", "#include \"cekirdek/tel/hata.hpp\"\n"}},
       "kestrova/boru/README.md: \"Kullanabilir:\" satırı yok"},
      {"uygulama testleri iceriyor",
       {{"kestrova/host/t.cpp", "#include \"tests/ortak/o.hpp\"\n"}, {"tests/ortak/o.hpp", ""}},
       "kestrova/host/t.cpp:1: kestrova/host klasörü tests/ortak klasörünü kullanamaz"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new directory for each case keeps one case's violation out of the next.
    GeciciDizin kok;
    temiz_agac(kok.yol());
    for (const auto& [yol, icerik] : d.ekle) yaz(kok / yol, icerik);
    const auto s = denetle(kok.yol());
    if (d.beklenen.empty()) {
      EXPECT_EQ(s.kod, 0) << s.cikti << s.hata;
    } else {
      // Exactly 1 is required, since bash itself returns other codes, such as 127 when the script
      // can't be found.
      EXPECT_EQ(s.kod, 1) << s.cikti << s.hata;
      EXPECT_NE(s.cikti.find(d.beklenen), std::string::npos) << s.cikti << s.hata;
    }
  }
}

}  // namespace
}  // namespace kestrova::test

/*
 * Checks the path from a clipboard file list to the JSON that another process reads. The first
 * tests call the two conversions directly: URI list to paths, and paths to a JSON array. The
 * PanoTest fixture then has xclip fill the clipboard of a private X server and runs the program's
 * pano-dosyalar command as a child, checking its output and exit code. The last test runs that
 * command as the session user and lets SistemPanosu decode the result.
 */
#include "kestrova/hizmet/pano_dosyalari.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hizmet/oturum_kullanicisi.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(PanoDosyalari, UriListesi) {
  EXPECT_EQ(uri_listesinden_yollar("file:///ev/a%20b.txt\r\n# yorum\r\nfile:///ev/%C3%A7%c3%b6p\r\n"),
            (std::vector<std::string>{"/ev/a b.txt", "/ev/çöp"}));
  // Blank lines, other schemes and files on another host are skipped; localhost and the
  // single-slash form count as local.
  EXPECT_EQ(uri_listesinden_yollar("file://localhost/x\nfile://baska/y\nhttps://a/b\nfile:/z\n\nfile:///son"),
            (std::vector<std::string>{"/x", "/z", "/son"}));
  // An incomplete escape is kept as it stands instead of dropping the path.
  EXPECT_EQ(uri_listesinden_yollar("file:///yuzde%2"), (std::vector<std::string>{"/yuzde%2"}));
  EXPECT_TRUE(uri_listesinden_yollar("").empty());
}

TEST(PanoDosyalari, Json) {
  EXPECT_EQ(*yol_dizisi_json({}), "[]");
  EXPECT_EQ(*yol_dizisi_json({"/a \"b\"\\c", "/ğ\t\x01"}), "[\"/a \\\"b\\\"\\\\c\",\"/ğ\\t\\u0001\"]");
  // One path that is not valid UTF-8 fails the whole list, not just its own entry.
  auto r = yol_dizisi_json({"/iyi", "/k\xffotu"});
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "path contains invalid UTF-8 characters");
}

// Hizmetin hostu gibi kendi panosunda hiçbir şey görmeyen ham pano.
struct BosPano : HamPano {
  std::optional<std::string> metin_oku() override { return std::nullopt; }
  std::optional<PanoResmi> resim_oku() override { return std::nullopt; }
  std::vector<std::string> dosyalari_oku() override { return {}; }
  bool metin_yaz(const std::string&) override { return false; }
  bool resim_yaz(const PanoResmi&) override { return false; }
  bool dosyalari_yaz(const std::vector<std::string>&) override { return false; }
  // Constant, so this clipboard never reports a change.
  std::uint64_t degisim_sayaci() override { return 1; }
};

// Xvfb altında, panoya xclip ile konan listeyle.
class PanoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ekran.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  }
  // xclip listeyi panoya koyar ve tek bir isteğe cevap verip çıkar.
  void panoya_koy(const std::string& tur, const std::string& icerik) {
    const auto dosya = dizin.yol() / "girdi";
    std::ofstream(dosya, std::ios::binary) << icerik;
    // xclip moves to the background once it owns the selection, so system returns while it waits
    // for its one request. Each run of the command therefore needs a fresh panoya_koy. The content
    // travels in a file, which spares it from shell quoting.
    const std::string komut = "DISPLAY=" + ekran.gosterge() + " xclip -selection clipboard -loops 1 -t '" + tur +
                              "' -i '" + dosya.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(komut.c_str()), 0);
  }
  test::ProgramSonucu calistir() {
    return test::program_calistir(test::program_yolu(), {"pano-dosyalar"}, {"DISPLAY=" + ekran.gosterge()});
  }
  test::GeciciDizin dizin;
  test::XSunucusu ekran{"640x480x24"};
};

TEST_F(PanoTest, BosPanoVeYalnizMetin) {
  auto r = calistir();
  EXPECT_EQ(r.cikti, "[]\n");
  EXPECT_EQ(r.kod, 0);
  panoya_koy("UTF8_STRING", "yalnız metin");
  r = calistir();
  EXPECT_EQ(r.cikti, "[]\n");
  EXPECT_EQ(r.kod, 0);
  // Ekran yoksa da boş liste.
  r = test::program_calistir(test::program_yolu(), {"pano-dosyalar"}, {"DISPLAY=:65000"});
  EXPECT_EQ(r.cikti, "[]\n");
  EXPECT_EQ(r.kod, 0);
}

TEST_F(PanoTest, IkiDosya) {
  // %5C%22 decodes to a backslash and a quote, and JSON then escapes each of them with a further
  // backslash.
  panoya_koy("text/uri-list", "file:///ev/belgeler/rapor%20son.pdf\r\nfile:///ev/%C3%A7i%C3%A7ek%5C%22.txt\r\n");
  auto r = calistir();
  EXPECT_EQ(r.cikti, "[\"/ev/belgeler/rapor son.pdf\",\"/ev/çiçek\\\\\\\".txt\"]\n");
  EXPECT_EQ(r.hata, "");
  EXPECT_EQ(r.kod, 0);
}

TEST_F(PanoTest, GecersizUtf8Yol) {
  panoya_koy("text/uri-list", "file:///ev/iyi\r\nfile:///ev/k%FFt%C3\r\n");
  auto r = calistir();
  // The valid first path is not printed either, so the reader does not get a partial list.
  EXPECT_EQ(r.cikti, "");
  EXPECT_EQ(r.hata, "Hata: path contains invalid UTF-8 characters\n");
  EXPECT_EQ(r.kod, 1);
}

// Hizmetin yönetici host'u komutu oturum kullanıcısı olarak çalıştırır ve çıktısını okur.
TEST_F(PanoTest, OturumKullanicisiOlarak) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı";
  // Program dosyasına bu hesap da erişebilmeli.
  test::OrtamDegiskeni oturum{"KESTROVA_OTURUM_KULLANICISI", kullanici.ad()};
  test::OrtamDegiskeni ekran_adi{"DISPLAY", ekran.gosterge()};
  const auto kopya = kullanici.ev() / "kestrova";
  std::filesystem::copy_file(test::program_yolu(), kopya);
  std::filesystem::permissions(kopya, std::filesystem::perms::all);
  panoya_koy("text/uri-list", "file:///tmp/a.txt\n");
  auto r = kullanici_olarak_cikti_al(kopya, {"pano-dosyalar"}, 30s);
  ASSERT_TRUE(r.has_value());
  // This call also collects the error output, so an exact match means the child wrote nothing
  // there.
  EXPECT_EQ(*r, "[\"/tmp/a.txt\"]\n");
  // Hizmet kipindeki pano aynı çocuğu yalnız standart çıktısıyla okur ve listeyi çözer.
  panoya_koy("text/uri-list", "file:///tmp/b%20c.txt\n");
  int cagri = 0;
  // BosPano has no files, so the list can only come from the callback.
  SistemPanosu pano(std::make_unique<BosPano>(), dizin.yol(), [&] {
    ++cagri;
    return kullanici_olarak_standart_cikti_al(kopya, {"pano-dosyalar"}, 30s);
  });
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/tmp/b c.txt"});
  // xclip has answered its single request by now, so a second child would find no list.
  EXPECT_EQ(cagri, 1);
}

}  // namespace
}  // namespace kestrova

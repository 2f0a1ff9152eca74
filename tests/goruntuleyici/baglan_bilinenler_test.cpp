// Bilinen bilgisayarlar deposu: anahtar biçimi, bozuk dosyalar ve paralel yazıcılar.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

// Exercises the store that maps a target name to its pinned key in a JSON file, including damaged
// files and several writers at once. Each test works in its own temporary directory: some plant
// raw content with yaz, then save and look up through the store, and count the backups that
// yedekler finds. The parallel tests let several writers run yazici on one file, wait for all of
// them, and then call hepsi_var to see that no record was lost.
SabitAnahtar anahtar(std::uint8_t tohum) {
  SabitAnahtar a{};
  // The sum wraps to a byte. Since 31 is odd, two different seeds give different first bytes and
  // so different keys; seed 1 starts 31, 32, 33.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(tohum * 31 + i);
  return a;
}

using test::oku;

void yaz(const std::filesystem::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

// Directory order is unspecified, so callers rely on the number of backups, or on the first one
// when there is exactly one.
std::vector<std::filesystem::path> yedekler(const std::filesystem::path& klasor) {
  std::vector<std::filesystem::path> v;
  for (const auto& g : std::filesystem::directory_iterator(klasor))
    if (g.path().filename().string().find(".bozuk-") != std::string::npos) v.push_back(g.path());
  return v;
}

TEST(BilinenBilgisayarlar, HedefKirpilipKucultulerekSaklanirVeHerYazimlaBulunur) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
  EXPECT_FALSE(bilinen_anahtar_bul(yol, "ad@firma").has_value());  // dosya yok: boş depo
  // İki uçtaki Unicode boşluğu da atılır; küçültme Unicode'un genel kuralıyla (İ → i̇).
  EXPECT_EQ(bilinen_hedef_anahtari(" \u00a0Ad@FIRMA\u3000\t"), "ad@firma");
  // U+0130 becomes two code points, a plain i and the combining dot U+0307, so this key differs
  // from the one for "ad@firma".
  EXPECT_EQ(bilinen_hedef_anahtari("Ad@F\u0130rma"), "ad@fi\u0307rma");
  ASSERT_TRUE(bilinen_anahtar_kaydet(yol, " \u00a0Ad@FIRMA\t", anahtar(1)));
  for (const char* yazim : {"ad@firma", "  AD@FIRMA  ", "aD@fIrMa"}) {
    auto a = bilinen_anahtar_bul(yol, yazim);
    ASSERT_TRUE(a.has_value()) << yazim;
    EXPECT_EQ(*a, anahtar(1));
  }
  // Girintili biçim: üye başına bir satır, kapanan ayraç kendi satırında; 64 küçük onaltılık hane.
  EXPECT_EQ(oku(yol), "{\n  \"ad@firma\": \"" + onaltilik_yaz(anahtar(1)) + "\"\n}");
}

TEST(BilinenBilgisayarlar, GecersizDegerAnahtarSayilmazVeSonrakiKayitYerineYazar) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
  const std::string iyi(64, 'A');  // büyük harf onaltılık da kabul
  struct Durum {
    const char* ad;
    std::string deger;
    bool bulunur;
  };
  const Durum durumlar[] = {
      {"62 hane", std::string(62, 'a'), false}, {"66 hane", std::string(66, 'a'), false},
      {"tek uzunluk", std::string(63, 'a'), false}, {"onaltılık dışı", std::string(63, 'a') + "g", false},
      {"büyük harf", iyi, true},
  };
  for (const auto& du : durumlar) {
    // The neighbour "baska" holds a valid key. A wrong value under "h" must count as no key for
    // "h" alone and must not make the whole file count as damaged.
    yaz(yol, "{\"h\": \"" + du.deger + "\", \"baska\": \"" + std::string(64, 'b') + "\"}");
    EXPECT_EQ(bilinen_anahtar_bul(yol, "h").has_value(), du.bulunur) << du.ad;
    ASSERT_TRUE(bilinen_anahtar_kaydet(yol, "h", anahtar(2)));
    EXPECT_EQ(bilinen_anahtar_bul(yol, "h"), anahtar(2)) << du.ad;
    EXPECT_TRUE(bilinen_anahtar_bul(yol, "baska").has_value()) << du.ad;  // öteki üye kalır
    EXPECT_TRUE(yedekler(d.yol()).empty()) << du.ad;                     // dosya geçerli JSON'du
  }
}

TEST(BilinenBilgisayarlar, BozukDosyaBosSayilirAmaYenisiYazilmadanOnceYedeklenir) {
  // The second text is valid JSON but its value is not a string, which counts as damage to the
  // whole file. A string of the wrong length, as in the test above, spoils just its own entry.
  const std::string bozuklar[] = {"[\"dizi\"]", "{\"sayi\": 5}", "{bozuk", ""};
  for (const auto& icerik : bozuklar) {
    test::GeciciDizin d;
    const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
    yaz(yol, icerik);
    EXPECT_TRUE(bilinen_bilgisayarlar_yukle(yol).empty()) << icerik;
    EXPECT_TRUE(yedekler(d.yol()).empty()) << "bakmak dosyaya dokunmaz";
    ASSERT_TRUE(bilinen_anahtar_kaydet(yol, "yeni", anahtar(3))) << icerik;
    const auto y = yedekler(d.yol());
    ASSERT_EQ(y.size(), 1u) << icerik;
    EXPECT_EQ(oku(y[0]), icerik);
    EXPECT_EQ(bilinen_bilgisayarlar_yukle(yol).size(), 1u);
    // İkinci bozulma öncekinin yedeğini ezmez.
    yaz(yol, icerik + "x");
    // The two backups can be made within the same instant, so their names must differ by more than
    // a coarse time.
    ASSERT_TRUE(bilinen_anahtar_kaydet(yol, "yeni", anahtar(3)));
    EXPECT_EQ(yedekler(d.yol()).size(), 2u) << icerik;
  }
}

TEST(BilinenBilgisayarlar, OkunamayanDosyaTasinarakSaklanir) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
  std::filesystem::create_directory(yol);  // dosya yerine klasör: okunamaz
  std::filesystem::create_directory(yol / "icerik");
  // Saving needs the path free for a file, so the directory is moved aside with its contents;
  // deleting it would lose what it holds.
  ASSERT_TRUE(bilinen_anahtar_kaydet(yol, "h", anahtar(4)));
  EXPECT_EQ(bilinen_anahtar_bul(yol, "h"), anahtar(4));
  const auto y = yedekler(d.yol());
  ASSERT_EQ(y.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(y[0] / "icerik"));
}

// Her yazıcı kendi hedeflerini kaydeder; sonunda hiçbirinin kaydı eksik olmamalı.
void yazici(const std::filesystem::path& yol, int no, int adet) {
  // Each save rereads and rewrites the shared file, so writers without a common lock would drop
  // each other's entries. Results are ignored here because hepsi_var finds any loss. With 4
  // writers of 15 the seeds run from 0 to 59, fit in a byte and do not repeat.
  for (int i = 0; i < adet; ++i)
    (void)bilinen_anahtar_kaydet(yol, "hedef-" + std::to_string(no) + "-" + std::to_string(i),
                                 anahtar(static_cast<std::uint8_t>(no * adet + i)));
}

void hepsi_var(const std::filesystem::path& yol, int yazici_sayisi, int adet) {
  const auto h = bilinen_bilgisayarlar_yukle(yol);
  EXPECT_EQ(h.size(), static_cast<std::size_t>(yazici_sayisi * adet));
  for (int no = 0; no < yazici_sayisi; ++no)
    for (int i = 0; i < adet; ++i)
      EXPECT_EQ(bilinen_anahtar_bul(yol, "hedef-" + std::to_string(no) + "-" + std::to_string(i)),
                anahtar(static_cast<std::uint8_t>(no * adet + i)));
}

TEST(BilinenBilgisayarlar, ParalelSureclerBirbirininKaydiniSilmez) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
  constexpr int SUREC = 4, ADET = 15;
  std::vector<pid_t> cocuklar;
  for (int no = 0; no < SUREC; ++no) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    // The child leaves through _exit, so it neither runs the destructor of d nor goes on with the
    // rest of the test program.
    if (p == 0) {
      yazici(yol, no, ADET);
      ::_exit(0);
    }
    cocuklar.push_back(p);
  }
  for (pid_t p : cocuklar) {
    int durum = 0;
    ASSERT_EQ(::waitpid(p, &durum, 0), p);
    EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0);
  }
  hepsi_var(yol, SUREC, ADET);
}

TEST(BilinenBilgisayarlar, ParalelIsParcaciklariBirbirininKaydiniSilmez) {
  test::GeciciDizin d;
  const auto yol = d.yol() / "bilinen-bilgisayarlar.json";
  constexpr int IS = 4, ADET = 15;
  std::vector<std::thread> t;
  // no is captured by value because the loop changes it while the thread runs. The rest is
  // captured by reference, which holds because the threads are joined before the function returns.
  for (int no = 0; no < IS; ++no) t.emplace_back([&, no] { yazici(yol, no, ADET); });
  // Yazılırken bakanlar yarım dosya görmez: her an okunan depo geçerli bir nesnedir.
  for (int i = 0; i < 50; ++i) (void)bilinen_bilgisayarlar_yukle(yol);
  for (auto& x : t) x.join();
  hepsi_var(yol, IS, ADET);
  // No backup may exist: one would mean that a writer had read a half-written file and taken it
  // for a damaged one.
  EXPECT_TRUE(yedekler(d.yol()).empty());
}

}  // namespace
}  // namespace kestrova

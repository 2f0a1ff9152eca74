/*
 * Tests an encoder probe from the inside out: the option parser, the text of the measurement line,
 * the rule for how many frames must decode, the measuring loop, and last the built program run
 * through a shell. The loop tests pass in a fake clock and a synthetic source, so frame counts
 * follow from arithmetic and can be compared exactly. The program tests run on real time, so they
 * match the same line against a digit pattern instead of fixed numbers. Tests that call the loop
 * directly set the encoder environment variable first, so each can run alone.
 */
#include "kestrova/host/kodlayici_sina.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// ---------------------------------------------------------------------------------------------
// Seçenekler

struct AyarDurumu {
  std::vector<std::string> sozcukler;
  std::uint64_t sure;
  std::uint32_t kbit;
  bool sentetik;
  // Keeps "no screen given" apart from an explicit 0: the row with "--ekran 0" expects 0, while
  // "-1" and "bir" expect no value at all.
  std::optional<std::uint64_t> ekran;
};

TEST(KodlayiciSinaAyarlari, SecenekKurallariVeOntanimliyaDonus) {
  const std::string k = "kodlayici-sina";
  // A value that can't be read falls back to that option's default and leaves the others
  // untouched: "--sentetik --kbit abc" still turns the flag on and keeps 4000. One leading plus is
  // accepted, so "+7" gives 7, but a sign alone, a second sign, a leading space or a trailing
  // letter rejects the whole value.
  const std::vector<AyarDurumu> durumlar = {
      {{k}, 5, 4000, false, std::nullopt},
      {{k, "--sure", "2", "--kbit", "800", "--sentetik", "--ekran", "2"}, 2, 800, true, 2},
      {{k, "--sentetik", "--kbit", "abc"}, 5, 4000, true, std::nullopt},
      {{k, "--sure", "-3"}, 5, 4000, false, std::nullopt},
      {{k, "--sure", "+7", "--kbit", "+1"}, 7, 1, false, std::nullopt},
      {{k, "--sure", "+"}, 5, 4000, false, std::nullopt},
      {{k, "--sure", "-"}, 5, 4000, false, std::nullopt},
      {{k, "--sure", ""}, 5, 4000, false, std::nullopt},
      {{k, "--sure", " 3"}, 5, 4000, false, std::nullopt},
      {{k, "--sure", "3s"}, 5, 4000, false, std::nullopt},
      {{k, "--sure", "++3"}, 5, 4000, false, std::nullopt},
      {{k, "--sure"}, 5, 4000, false, std::nullopt},
      // İlk geçiş sayılır; sonrakiler yok sayılır.
      {{k, "--sure", "3", "--sure", "4"}, 3, 4000, false, std::nullopt},
      {{k, "--sure", "x", "--sure", "4"}, 5, 4000, false, std::nullopt},
      // Değer yerinde duran bayrak hem değer (çözülemez) hem bayraktır.
      {{k, "--sure", "--sentetik"}, 5, 4000, true, std::nullopt},
      // Genişlik sınırları.
      {{k, "--sure", "18446744073709551615"}, 18446744073709551615u, 4000, false, std::nullopt},
      {{k, "--sure", "18446744073709551616"}, 5, 4000, false, std::nullopt},
      {{k, "--kbit", "4294967295"}, 5, 4294967295u, false, std::nullopt},
      {{k, "--kbit", "4294967296"}, 5, 4000, false, std::nullopt},
      {{k, "--kbit", "00012"}, 5, 12, false, std::nullopt},
      {{k, "--ekran", "0"}, 5, 4000, false, 0},
      {{k, "--ekran", "-1"}, 5, 4000, false, std::nullopt},
      {{k, "--ekran", "bir"}, 5, 4000, false, std::nullopt},
      // Adlar tam ve büyük/küçük harfe duyarlı karşılaştırılır.
      {{k, "--Sentetik", "--SURE", "2", "--sure=2"}, 5, 4000, false, std::nullopt},
  };
  for (const auto& d : durumlar) {
    std::string ad;
    // The brackets make empty words and leading spaces visible in a failure message, as in
    // [--sure][] or [--sure][ 3].
    for (const auto& s : d.sozcukler) ad += "[" + s + "]";
    SCOPED_TRACE(ad);
    const auto a = kodlayici_sina_ayarlari(d.sozcukler);
    EXPECT_EQ(a.sure, d.sure);
    EXPECT_EQ(a.kbit, d.kbit);
    EXPECT_EQ(a.sentetik, d.sentetik);
    EXPECT_EQ(a.ekran, d.ekran);
  }
}

// ---------------------------------------------------------------------------------------------
// Ölçüm satırı ve çözüm denetimi

// `kalip` içindeki her '#' bir ya da daha çok rakamla eşleşir, kalan her karakter kendisiyle. Tam
// eşleşmede '#' yerlerine düşen sayılar sırasıyla döner, eşleşmezse boş bir liste.
std::vector<std::string> kaliba_uyar(const std::string& metin, const std::string& kalip) {
  std::vector<std::string> sayilar;
  std::size_t i = 0;
  for (const char k : kalip) {
    if (k == '#') {
      const std::size_t bas = i;
      while (i < metin.size() && metin[i] >= '0' && metin[i] <= '9') ++i;
      // A '#' needs at least one digit; without this, "(.4/sn)" would match and yield an empty
      // number.
      if (i == bas) return {};
      sayilar.push_back(metin.substr(bas, i - bas));
    } else {
      if (i >= metin.size() || metin[i] != k) return {};
      ++i;
    }
  }
  // Text left over after the pattern ends is a mismatch. This is what rejects the sample line with
  // a trailing space.
  if (i != metin.size()) return {};
  return sayilar;
}

// Ölçüm satırının biçimi; sayılar: kare, hız (tam, ondalık), kodlama ms (tam, ondalık), KB (tam,
// ondalık), kbit/sn, anahtar, çözülen.
constexpr const char* kSatirKalibi =
    "# kare (#.#/sn) · kodlama ort. #.# ms · ort. #.# KB/kare · # kbit/sn · anahtar # · çözülen #";

TEST(KodlayiciSinaSatiri, KalipDenetimininKendisi) {
  EXPECT_EQ(kaliba_uyar("12 kare (3.4/sn) · kodlama ort. 5.6 ms · ort. 7.8 KB/kare · 9 kbit/sn · "
                        "anahtar 1 · çözülen 12",
                        kSatirKalibi),
            (std::vector<std::string>{"12", "3", "4", "5", "6", "7", "8", "9", "1", "12"}));
  // The rate has no decimal part here: after 3 the pattern wants a dot but finds a slash, so the
  // match fails midway.
  EXPECT_TRUE(kaliba_uyar("12 kare (3/sn) · kodlama ort. 5.6 ms · ort. 7.8 KB/kare · 9 kbit/sn · "
                          "anahtar 1 · çözülen 12",
                          kSatirKalibi)
                  .empty());
  EXPECT_TRUE(kaliba_uyar("1 kare (3.4/sn) · kodlama ort. 5.6 ms · ort. 7.8 KB/kare · 9 kbit/sn · "
                          "anahtar 1 · çözülen 1 ",
                          kSatirKalibi)
                  .empty());
}


TEST(KodlayiciSinaSatiri, BicimlerVeBolenler) {
  struct Durum {
    KodlayiciSinaSayaclari s;
    // Two separate spans: kare divides the frame count, bit divides the bits sent.
    nanoseconds kare, bit;
    std::string beklenen;
  };
  // The counters are, in order, frames, key frames, decoded frames, bytes and total encoding time.
  // In the 150-frame row, 750 ms / 150 gives 5.0 ms, 1500 KB / 150 gives 10.0 KB, and 12288 kbit /
  // 5 s is 2457.6, printed as 2458. The first row has zero frames, so the averages must print 0.0
  // rather than divide by zero. In the 40000-frame row the bit count is 32768000000, which needs
  // more than 32 bits.
  const std::vector<Durum> durumlar = {
      {{}, milliseconds(1), milliseconds(1),
       "0 kare (0.0/sn) · kodlama ort. 0.0 ms · ort. 0.0 KB/kare · 0 kbit/sn · anahtar 0 · "
       "çözülen 0"},
      // KB 1024'e, kbit 1000'e bölünür: 1 536 000 bayt = 1500 KB, 12 288 kbit.
      {{150, 3, 148, 1536000, milliseconds(750)}, std::chrono::seconds(5), std::chrono::seconds(5),
       "150 kare (30.0/sn) · kodlama ort. 5.0 ms · ort. 10.0 KB/kare · 2458 kbit/sn · anahtar 3 · "
       "çözülen 148"},
      // Büyük değerler de üstel gösterime geçmeden, sabit ondalıkla yazılır.
      {{40000, 1, 40000, 4096000000, std::chrono::seconds(4)}, milliseconds(1000),
       milliseconds(2000),
       "40000 kare (40000.0/sn) · kodlama ort. 0.1 ms · ort. 100.0 KB/kare · 16384000 kbit/sn · "
       "anahtar 1 · çözülen 40000"},
      // Kare ve bit hızı kendi sürelerine bölünür.
      {{3, 1, 3, 3000, nanoseconds(1500000)}, milliseconds(1500), milliseconds(3000),
       "3 kare (2.0/sn) · kodlama ort. 0.5 ms · ort. 1.0 KB/kare · 8 kbit/sn · anahtar 1 · "
       "çözülen 3"},
      // Sıfır süre "nan" ya da "inf" değil 0 yazar.
      {{2, 1, 2, 2048, nanoseconds(0)}, nanoseconds(0), nanoseconds(0),
       "2 kare (0.0/sn) · kodlama ort. 0.0 ms · ort. 1.0 KB/kare · 0 kbit/sn · anahtar 1 · "
       "çözülen 2"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(kodlayici_sina_satiri(d.s, d.kare, d.bit), d.beklenen);
  }
}

TEST(KodlayiciSina, CozulenKareDenetimi) {
  struct Durum {
    std::uint32_t cozulen, kodlanan;
    bool gecer;
  };
  // Up to two frames may be missing, but at least one must have decoded: 148 of 150 passes, 147
  // fails, and 0 of 1 fails although only one is missing. The rows near 4294967295 catch
  // wraparound, since adding 2 to that value in 32 bits would give 1 and turn a full success into
  // a failure.
  const std::vector<Durum> durumlar = {
      {0, 0, false}, {0, 1, false}, {1, 1, true},   {1, 3, true},      {1, 4, false},
      {148, 150, true}, {147, 150, false}, {150, 150, true}, {4294967295u, 4294967295u, true},
      {4294967293u, 4294967295u, true}, {4294967292u, 4294967295u, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(fmt::format("{}/{}", d.cozulen, d.kodlanan));
    const auto s = cozulen_yeterli_mi(d.cozulen, d.kodlanan);
    EXPECT_EQ(s.tamam(), d.gecer);
    // The error is read only on failure, as a passing result carries none to compare.
    if (!s) {
      EXPECT_EQ(s.hata().mesaj,
                fmt::format("OpenH264 kareleri çözemedi ({}/{})", d.cozulen, d.kodlanan));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Ölçüm döngüsü, adım adım ilerleyen sahte saatle

// Her okunuşta `adim` ilerleyen saat: döngünün kaç tur döneceği gerçek zamana bağlı değildir.
struct AdimSaati {
  nanoseconds adim;
  std::chrono::steady_clock::time_point su{};
  std::chrono::steady_clock::time_point operator()() {
    // Advances before returning, so the first reading is already one step past the starting point.
    // Only differences between readings matter, so starting at the epoch is harmless.
    su += adim;
    return su;
  }
};

// Keeps the result and the printed lines together, so a test can also check what was written
// before a run failed.
struct Calisma {
  Bos sonuc;
  std::vector<std::string> satirlar;
};

Calisma calistir(const KodlayiciSinaAyarlari& a, Yakalayici& kaynak, nanoseconds adim) {
  Calisma c;
  AdimSaati saat{adim};
  // std::ref makes the loop advance this one clock even if the callable is copied along the way.
  // The lambda appends to c by reference, which is valid because c outlives the call.
  c.sonuc = kodlayici_sina_calistir(a, kaynak, std::ref(saat),
                                    [&](const std::string& s) { c.satirlar.push_back(s); });
  return c;
}

TEST(KodlayiciSina, SahteSaatleDongu) {
  // The final 1 replaces a value inherited from the environment, so the "OpenH264" text expected
  // below doesn't depend on the machine running the test.
  setenv("KESTROVA_KODLAYICI", "yazilim", 1);
  SentetikKaynak kaynak(64, 48);
  KodlayiciSinaAyarlari a;
  a.sure = 1;
  // Saat her okunuşta 10 ms ilerler; bir tur üç okuma (süre sınaması, kodlama öncesi ve sonrası)
  // alır: sınamalar 10, 40, …, 970 ms'de geçer, 1000 ms'de durur: 33 kare, her biri 10 ms kodlama.
  const auto c = calistir(a, kaynak, milliseconds(10));
  // The asserts stop the test before a missing line is indexed, and the error text is read only if
  // the run failed.
  ASSERT_TRUE(c.sonuc.tamam()) << c.sonuc.hata().mesaj;
  ASSERT_EQ(c.satirlar.size(), 2u);  // tek ekranlı kaynak ekran listelemez
  EXPECT_EQ(c.satirlar[0], "Kodlayıcı: OpenH264 · 64x48");
  const auto n = kaliba_uyar(c.satirlar[1], kSatirKalibi);
  ASSERT_EQ(n.size(), 10u) << c.satirlar[1];
  EXPECT_EQ(n[0], "33");
  // The loop's first reading is its starting point, and one more reading after the stop at 1000 ms
  // closes the span at 1010 ms. 33 / 1.01 is 32.67, printed as 32.7.
  EXPECT_EQ(n[1] + "." + n[2], "32.7");  // 33 kare / 1,01 sn
  EXPECT_EQ(n[3] + "." + n[4], "10.0");  // her kodlama tam bir saat adımı
  EXPECT_NE(n[8], "0");                  // ilk kare anahtar istenerek kodlanır
  // Applies the same allowance of two lost frames: at least 31 of the 33 must have decoded.
  EXPECT_GE(std::stoi(n[9]) + 2, 33) << c.satirlar[1];
}

TEST(KodlayiciSina, SifirSureHicKareKodlamazVeBasarisizOlur) {
  setenv("KESTROVA_KODLAYICI", "yazilim", 1);
  SentetikKaynak kaynak(64, 48);
  KodlayiciSinaAyarlari a;
  // The first time test already sees 10 ms elapsed, so the loop ends before asking the source for
  // a picture. With 0 of 0 decoded the run has to fail, because a measurement without frames
  // proves nothing.
  a.sure = 0;
  const auto c = calistir(a, kaynak, milliseconds(10));
  ASSERT_FALSE(c.sonuc.tamam());
  EXPECT_EQ(c.sonuc.hata().mesaj, "OpenH264 kareleri çözemedi (0/0)");
  // Hiç resim yakalanmadı: boyut boş; ölçüm satırı denetimden önce yazılır.
  EXPECT_EQ(c.satirlar, (std::vector<std::string>{
                            "Kodlayıcı: OpenH264 · ",
                            "0 kare (0.0/sn) · kodlama ort. 0.0 ms · ort. 0.0 KB/kare · 0 kbit/sn "
                            "· anahtar 0 · çözülen 0"}));
}

TEST(KodlayiciSina, EkranSatirlariVeSecim) {
  setenv("KESTROVA_KODLAYICI", "yazilim", 1);
  const std::vector<std::string> ekran_satirlari = {"* Ekran 1: 32x32 @ (0, 0) birincil",
                                                    "  Ekran 2: 32x32 @ (32, 0)"};
  struct Durum {
    std::optional<std::uint64_t> ekran;
    std::uint64_t secilen;
  };
  // 0 da 1 de ilk ekranı seçer; değer yoksa seçime dokunulmaz.
  for (const Durum d : {Durum{std::nullopt, 0}, Durum{0, 0}, Durum{1, 0}, Durum{2, 1}}) {
    SCOPED_TRACE(d.ekran ? std::to_string(*d.ekran) : "yok");
    // The selection lives in the source, so each case gets a new one; otherwise a choice made by
    // one case would carry into the next.
    SentetikKaynak kaynak(32, 32, 2);
    KodlayiciSinaAyarlari a;
    a.sure = 0;
    a.ekran = d.ekran;
    const auto c = calistir(a, kaynak, milliseconds(10));
    EXPECT_EQ(kaynak.secili_ekran(), d.secilen);
    // Two screen lines, the encoder line and the measurement line. The zero duration makes the run
    // itself fail, which doesn't matter here, as the selection happens before the loop.
    ASSERT_EQ(c.satirlar.size(), 4u);
    EXPECT_EQ(c.satirlar[0], ekran_satirlari[0]);
    EXPECT_EQ(c.satirlar[1], ekran_satirlari[1]);
  }
  // Olmayan ekran kaynağın hatasıyla biter; ekran satırları yazılmış kalır.
  SentetikKaynak kaynak(32, 32, 2);
  KodlayiciSinaAyarlari a;
  // Only two screens exist. The run must stop at the selection, so no encoder line follows the
  // screen list.
  a.ekran = 9;
  const auto c = calistir(a, kaynak, milliseconds(10));
  ASSERT_FALSE(c.sonuc.tamam());
  EXPECT_EQ(c.sonuc.hata().mesaj, kEkranYok);
  EXPECT_EQ(c.satirlar, ekran_satirlari);
}

// Yeni resim vermeyen kaynak: son resim yeniden kodlanır; hiç resim yoksa kodlanacak bir şey yok.
class DuranKaynak final : public Yakalayici {
 public:
  explicit DuranKaynak(int verilecek) : verilecek_(verilecek) {}
  // Returns at once and ignores the wait time, so no real time passes. An empty optional is a
  // success meaning "no new picture", not an error, and the loop is expected to carry on after it.
  KareSonucu kare_al(milliseconds) override {
    ++istenen;
    if (verilecek_ == 0) return std::optional<Kare>();
    --verilecek_;
    return std::optional<Kare>(ic_.sonraki_kare());
  }
  // An empty list means no screen lines are printed, so the encoder line comes first in the
  // output.
  std::vector<EkranBilgisi> ekranlar() const override { return {}; }
  Bos ekran_sec(std::uint64_t i) override { return ic_.ekran_sec(i); }
  std::uint64_t secili_ekran() const override { return 0; }
  std::uint32_t ekran_surumu() const override { return 0; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}
  // Counts every request, including those answered with no picture, which shows how many turns the
  // loop made.
  int istenen = 0;

 private:
  // Pictures still to be handed out; once it reaches 0, each later request gets an empty answer.
  int verilecek_;
  SentetikKaynak ic_{48, 32};
};

TEST(KodlayiciSina, DegismeyenEkranYenidenKodlanir) {
  setenv("KESTROVA_KODLAYICI", "yazilim", 1);
  KodlayiciSinaAyarlari a;
  a.sure = 1;
  {
    DuranKaynak kaynak(1);
    const auto c = calistir(a, kaynak, milliseconds(10));
    ASSERT_TRUE(c.sonuc.tamam()) << c.sonuc.hata().mesaj;
    // The source gives one picture and then 32 empty answers, yet 33 frames are encoded: each
    // empty turn encodes the last picture again and costs the same three clock readings.
    EXPECT_EQ(kaynak.istenen, 33);
    EXPECT_EQ(c.satirlar[0], "Kodlayıcı: OpenH264 · 48x32");
    // Only the start of the line is compared, since the sizes and bit rate after it depend on what
    // the encoder produces.
    EXPECT_EQ(c.satirlar[1].rfind("33 kare (32.7/sn) · kodlama ort. 10.0 ms", 0), 0u)
        << c.satirlar[1];
  }
  {
    // Hiç resim gelmezse her tur yalnız süre sınaması ve bekleme: 100 tur, 0 kare.
    DuranKaynak kaynak(0);
    const auto c = calistir(a, kaynak, milliseconds(10));
    ASSERT_FALSE(c.sonuc.tamam());
    EXPECT_EQ(c.sonuc.hata().mesaj, "OpenH264 kareleri çözemedi (0/0)");
    // Without a picture a turn reads the clock once, so the time tests pass at 10, 20, up to 990
    // ms. The hundredth, at 1000 ms, ends the loop before another request, which leaves 99.
    EXPECT_EQ(kaynak.istenen, 99);
    EXPECT_EQ(c.satirlar[0], "Kodlayıcı: OpenH264 · ");
  }
}

// ---------------------------------------------------------------------------------------------
// Program dosyası üzerinden

struct ProgramSonucu {
  std::string cikti, hata;
  int durum;
};

// Reads bytes unchanged, so newlines can be checked exactly. A file that can't be opened gives an
// empty string.
std::string dosya_oku(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs the program through the shell with ortam placed before it, either as a variable assignment
// or as an env command. popen captures one stream only, so standard error goes to a file, whose
// path is quoted in case it contains spaces.
ProgramSonucu programi_calistir(const std::string& ortam, const std::string& argumanlar) {
  test::GeciciDizin dizin;
  const auto hata_dosyasi = dizin.yol() / "hata.txt";
  const std::string komut = ortam + " " + KESTROVA_PROGRAM + " " + argumanlar + " 2>'" +
                            hata_dosyasi.string() + "'";
  FILE* p = popen(komut.c_str(), "r");
  ProgramSonucu s;
  char tampon[256];
  while (size_t n = fread(tampon, 1, sizeof tampon, p)) s.cikti.append(tampon, n);
  // pclose waits for the command to end, so the error file is complete when it is read below. An
  // abnormal end is recorded as -1, which no normal exit code can equal.
  const int d = pclose(p);
  s.durum = WIFEXITED(d) ? WEXITSTATUS(d) : -1;
  s.hata = dosya_oku(hata_dosyasi);
  return s;
}

TEST(KodlayiciSinaProgrami, SentetikKaynaklaIkiSaniye) {
  const auto s = programi_calistir("KESTROVA_KODLAYICI=yazilim",
                                   "kodlayici-sina --sentetik --sure 2");
  EXPECT_EQ(s.durum, 0) << s.hata;
  const std::string ilk = "Kodlayıcı: OpenH264 · 1920x1080\n";
  // rfind with position 0 can match only at the start, so this is a prefix test. It also
  // guarantees that the output is long enough for the substr call below.
  ASSERT_EQ(s.cikti.rfind(ilk, 0), 0u) << s.cikti;
  ASSERT_FALSE(s.cikti.empty());
  ASSERT_EQ(s.cikti.back(), '\n');
  // Cuts off the first line and the final newline, because the pattern has to cover the whole
  // remaining text.
  const auto n = kaliba_uyar(s.cikti.substr(ilk.size(), s.cikti.size() - ilk.size() - 1),
                             kSatirKalibi);
  ASSERT_EQ(n.size(), 10u) << s.cikti;
  // Real time and machine speed decide the frame count, so it only has to be nonzero, with
  // decoding at most two frames behind.
  EXPECT_NE(n[0], "0");
  EXPECT_NE(n[8], "0");
  EXPECT_GE(std::stoul(n[9]) + 2, std::stoul(n[0]));
}

TEST(KodlayiciSinaProgrami, SifirSureHataSatiriVeCikisKodu) {
  const auto s = programi_calistir("KESTROVA_KODLAYICI=yazilim",
                                   "kodlayici-sina --sentetik --sure 0");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti,
            "Kodlayıcı: OpenH264 · \n"
            "0 kare (0.0/sn) · kodlama ort. 0.0 ms · ort. 0.0 KB/kare · 0 kbit/sn · anahtar 0 · "
            "çözülen 0\n");
  EXPECT_EQ(s.hata, "Hata: OpenH264 kareleri çözemedi (0/0)\n");
}

TEST(KodlayiciSinaProgrami, EkranYoksaKaynakHatasiyleBiter) {
  // Görüntü sunucusu olmadan gerçek ekran yakalayıcısı kurulamaz: tek bir "Hata: " satırı, durum 1.
  const auto s = programi_calistir("env -u DISPLAY -u WAYLAND_DISPLAY", "kodlayici-sina --sure 0");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, "");
  EXPECT_EQ(s.hata.rfind("Hata: ", 0), 0u) << s.hata;
  // The first newline must also be the last character, which proves there is exactly one line. An
  // empty string would satisfy this too, because both sides become the largest size value, so the
  // prefix check above is needed as well.
  EXPECT_EQ(s.hata.find('\n'), s.hata.size() - 1) << s.hata;
}

}  // namespace
}  // namespace kestrova

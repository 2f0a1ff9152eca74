/*
 * Follows a program update from the signed version information through download and installation
 * to the maker's signing commands. The server publishes an envelope holding a document and its
 * signature; surum_denetle checks the signature before reading the document, guncellemeyi_indir
 * fetches the file and checks size and digest, and guncellemeyi_kur checks the file again before
 * putting it in place. Installation takes its outside actions from a KurulumOrtami, so the tests
 * can record the administrator call and the restart instead of performing them. The remaining
 * tests cover cleanup of leftovers, reading a program's build number and handling the signing key.
 */
#include "kestrova/hesap/guncelleme.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova {
namespace {

using test::HesapOrtami;
using test::HttpIstegi;
using test::HttpYaniti;
using namespace std::chrono_literals;

// One above this program's own build number, 1794833193, and so the smallest value that counts as
// newer.
constexpr std::uint64_t YENI_YAPI = 1794833194;

// The doubled braces are fmt escapes for single ones. ek lands just before the closing brace, so
// it has to start with its own comma, as in ,"notlar":"Yenilikler".
std::string belge_yaz(std::uint64_t yapi, std::uint64_t boyut, const std::string& sha, std::string_view ek = "") {
  return fmt::format(R"({{"surum":"0.2.0","yapi":{},"boyut":{},"sha256":"{}"{}}})", yapi, boyut, sha, ek);
}

std::string sha_hex(std::string_view icerik) { return onaltilik_yaz(sha256_ozeti(icerik)); }

// Belirlenimli, sıkıştırılamaz içerik.
std::string icerik_uret(std::size_t boy, std::uint8_t tohum = 1) {
  std::string s(boy, '\0');
  // A xorshift generator: the same boy and tohum give the same bytes, and a shorter boy gives a
  // prefix of a longer one. The state must not be zero, because it would then stay zero; with this
  // start value an 8-bit tohum can neither reach zero nor overflow.
  std::uint32_t x = 2463534242u + tohum;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// The mode is set with chmod after writing, because the mode of a newly created file depends on
// the umask and that of an existing file would simply stay.
void dosyaya_yaz(const std::filesystem::path& yol, std::string_view icerik, unsigned kip = 0644) {
  std::filesystem::create_directories(yol.parent_path());
  std::ofstream(yol, std::ios::binary | std::ios::trunc) << icerik;
  ::chmod(yol.c_str(), kip);
}

unsigned kip(const std::filesystem::path& yol) {
  struct stat st {};
  // lstat looks at a link itself and not at its target. 0xFFFF lies outside the 07777 mask, so a
  // missing file cannot match an expected mode.
  return ::lstat(yol.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

TEST(Guncelleme, SurumVeTarihMetinleri) {
  EXPECT_EQ(yapi_numarasi(), 1794833193u);
  EXPECT_EQ(surum_metni(), "0.1.0 (1794833193)");
  EXPECT_EQ(utc_tarih_metni(0), "01.01.1970");
  EXPECT_EQ(utc_tarih_metni(1794833193), "16.11.2026");
  // Day boundaries are the risk here: 951782400 is midnight on the leap day of 2000, and 86399 is
  // the last second that still belongs to the first day.
  EXPECT_EQ(utc_tarih_metni(951782400), "29.02.2000");
  EXPECT_EQ(utc_tarih_metni(86399), "01.01.1970");
}

class GuncellemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
  }
  // İçeriği indirmeye koyar ve ona uyan imzalı bilgiyi yayımlar.
  Surum yayinla(const std::string& icerik, std::uint64_t yapi = YENI_YAPI) {
    ortam->sunucu.indirme_koy(icerik);
    ortam->sunucu.surum_yayinla(belge_yaz(yapi, icerik.size(), sha_hex(icerik)));
    // Built by hand and not through surum_denetle, so no request is logged. It has to equal what
    // the server publishes, because guncellemeyi_indir asks for the information again and
    // compares.
    return Surum{"0.2.0", yapi, icerik.size(), sha_hex(icerik), ""};
  }
  // Version and download requests in order of arrival. "/kestrova/" is 10 characters long, so
  // substr(10) leaves "surum" or "indir".
  std::vector<std::string> indirme_gunlugu() const {
    std::vector<std::string> r;
    for (const auto& i : ortam->sunucu.istekler())
      if (i.yol == "/kestrova/surum" || i.yol == "/kestrova/indir") r.push_back(i.yol.substr(10));
    return r;
  }
  // A success becomes a marker text, so a comparison with an expected error fails cleanly instead
  // of asking a successful result for its error.
  std::string hata(const Sonuc<Surum>& s) { return s ? "(başarılı)" : s.hata().mesaj; }

  std::unique_ptr<HesapOrtami> ortam;
  // Three attempts with hardly any pause between them. KesikGovdeUcKezDener leaves this out
  // because it measures the default pause.
  IndirmeAyari hizli{3, 10ms, 10s, 30s};
};

TEST_F(GuncellemeTest, ImzaDenetimi) {
  const std::string belge = belge_yaz(YENI_YAPI, 100, std::string(64, 'a'));
  const std::string imza = test::imzala(test::SINAMA_GUNCELLEME_TOHUMU, belge);
  auto baytlar = base64_oku(imza);
  ASSERT_TRUE(baytlar && baytlar->size() == 64);
  // S + L: kanonik olmayan skaler (gevşek doğrulayıcılar kabul eder).
  Baytlar kanonik_degil = *baytlar;
  static constexpr std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds L to the second half of the signature, lowest byte first. Each step keeps the low 8 bits
  // and carries the rest: a sum of 0x1F0 stores 0xF0 and carries 1. The final carry must be zero,
  // otherwise the sum would have wrapped and would no longer be S + L.
  unsigned elde = 0;
  for (int i = 0; i < 32; ++i) {
    elde += kanonik_degil[32 + i] + L[i];
    kanonik_degil[32 + i] = static_cast<std::uint8_t>(elde);
    elde >>= 8;
  }
  ASSERT_EQ(elde, 0u);
  const Baytlar kisa(baytlar->begin(), baytlar->end() - 1);
  Baytlar uzun = *baytlar;
  uzun.push_back(0);
  auto zarf = [](std::string_view b, std::string_view i) { return test::zarf_yaz(b, i); };
  struct Durum {
    std::string zarf;
    std::string hata;  // boş: geçerli
  };
  const std::string gecersiz(IMZA_GECERSIZ);
  // Blanks around the signature are tolerated, including a no-break space, and so are extra
  // envelope fields: substr(9) cuts off {"belge": so that x can go in front. Missing base64
  // padding is refused, as are 63 or 65 decoded bytes. One blank added to the document breaks the
  // signature, because it covers the exact bytes. A correct signature made with the ticket key is
  // refused as well, so keys are not interchangeable.
  const Durum durumlar[] = {
      {zarf(belge, imza), ""},
      {zarf(belge, imza + "\n"), ""},
      {zarf(belge, "  " + imza + "\u00a0\t"), ""},
      {R"({"x":1,"belge":)" + zarf(belge, imza).substr(9), ""},
      {zarf(belge, imza.substr(0, imza.size() - 2)), gecersiz},
      {zarf(belge, base64_yaz(kisa)), gecersiz},
      {zarf(belge, base64_yaz(uzun)), gecersiz},
      {zarf(belge, base64_yaz(kanonik_degil)), gecersiz},
      {zarf(belge + " ", imza), gecersiz},
      {zarf(" " + belge, test::imzala(test::SINAMA_BILET_TOHUMU, " " + belge)), gecersiz},
      {R"({"belge":")" + std::string("x") + R"(","imza":5})", gecersiz},
      {"[1,2]", gecersiz},
      {"{}", gecersiz},
  };
  for (const auto& d : durumlar) {
    ortam->sunucu.zarf_yayinla(d.zarf);
    auto s = surum_denetle();
    if (d.hata.empty()) {
      ASSERT_TRUE(s.tamam()) << d.zarf << ": " << s.hata().mesaj;
      EXPECT_EQ(*s, (Surum{"0.2.0", YENI_YAPI, 100, std::string(64, 'a'), ""}));
    } else {
      EXPECT_EQ(hata(s), d.hata) << d.zarf;
    }
  }
  // A reply that is not JSON and an error from the server keep their own texts; they are not
  // reported as a bad signature.
  ortam->sunucu.ariza_koy("GET", "/kestrova/surum", test::Ariza::JsonDegil200);
  EXPECT_TRUE(hata(surum_denetle()).starts_with("Failed to read JSON: "));
  ortam->sunucu.ariza_koy("GET", "/kestrova/surum", test::Ariza::MesajMetin);
  EXPECT_EQ(hata(surum_denetle()), "Sınama hatası");
}

TEST_F(GuncellemeTest, BelgeImzadanSonraOkunur) {
  struct Durum {
    std::string belge;
    bool gecerli;
  };
  const std::string sha(64, 'b');
  // These documents are all signed correctly, so only their content decides. Unknown fields, a
  // positional array and a trailing newline pass; a zero size, a digest that is not 64 characters
  // long, a missing field or text after the document do not. The refusals share the text of a bad
  // signature, so callers cannot tell the two apart.
  const Durum durumlar[] = {
      {belge_yaz(YENI_YAPI, 5, sha, R"(,"notlar":"Yenilikler")"), true},
      {fmt::format(R"(["0.2.0",{},5,"{}"])", YENI_YAPI, sha), true},
      {belge_yaz(YENI_YAPI, 5, sha) + "\n", true},
      {belge_yaz(YENI_YAPI, 0, sha), false},
      {belge_yaz(YENI_YAPI, 5, std::string(63, 'b')), false},
      {belge_yaz(YENI_YAPI, 5, std::string(65, 'b')), false},
      {belge_yaz(YENI_YAPI, 5, std::string(64, 'B')), true},  // büyük harf denetimden geçer
      {fmt::format(R"({{"surum":"0.2.0","yapi":{},"sha256":"{}"}})", YENI_YAPI, sha), false},
      {belge_yaz(YENI_YAPI, 5, sha) + " x", false},
      {"değil", false},
  };
  for (const auto& d : durumlar) {
    ortam->sunucu.surum_yayinla(d.belge);
    auto s = surum_denetle();
    EXPECT_EQ(s.tamam(), d.gecerli) << d.belge << ": " << hata(s);
    if (!d.gecerli) {
      EXPECT_EQ(hata(s), IMZA_GECERSIZ) << d.belge;
    }
  }
}

TEST_F(GuncellemeTest, AnahtarGuvenDosyasindan) {
  ortam->sunucu.surum_yayinla(belge_yaz(YENI_YAPI, 5, std::string(64, 'c')));
  // Yerleşik anahtar sınama sunucusunun imzasını tanımaz.
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu(), std::nullopt);
  EXPECT_EQ(hata(surum_denetle()), IMZA_GECERSIZ);
  // Kullanılamayan anahtarlar: onaltılık değil, boyu yanlış, geçerli bir nokta değil (küçük dereceli).
  for (const std::string& a : {std::string(64, 'z'), std::string(62, '0'), std::string(64, '0'),
                              std::string("0100000000000000000000000000000000000000000000000000000000000000")}) {
    // A key that is present but unusable stops the check with its own error. Falling back to the
    // built-in key would give IMZA_GECERSIZ instead, as it did just above.
    test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu(), a);
    EXPECT_EQ(hata(surum_denetle()), GUNCELLEME_ANAHTARI_YOK) << a;
  }
  // Büyük harfli yazımı da okunur.
  std::string buyuk = test::acik_anahtar_hex(test::SINAMA_GUNCELLEME_TOHUMU);
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (auto& c : buyuk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu(), buyuk);
  EXPECT_TRUE(surum_denetle().tamam());
}

TEST_F(GuncellemeTest, YeniMi) {
  // Only a strictly greater build number is an update. An equal or smaller one is still a
  // successful check, with an empty optional inside.
  for (const auto& [yapi, yeni] : {std::pair<std::uint64_t, bool>{1794833193, false}, {YENI_YAPI, true}, {5, false}}) {
    ortam->sunucu.surum_yayinla(belge_yaz(yapi, 5, std::string(64, 'd')));
    auto v = guncelleme_var_mi();
    ASSERT_TRUE(v.tamam()) << v.hata().mesaj;
    EXPECT_EQ(v->has_value(), yeni) << yapi;
  }
}

TEST_F(GuncellemeTest, IndirirDogrularVeKurar) {
  // A working script that prints its build number, so it can be questioned after installation.
  // "exit 0" stops the shell before it reaches the random bytes that give the file its size.
  const std::string yeni_program = "#!/bin/sh\necho " + std::to_string(YENI_YAPI) + "\nexit 0\n" + icerik_uret(300000);
  const Surum s = yayinla(yeni_program);
  // Starts at a stale value to show that the download sets the counter itself and does not add to
  // what it finds.
  std::atomic<std::uint64_t> ilerleme{77};
  auto i = guncellemeyi_indir(s, ilerleme, hizli);
  ASSERT_TRUE(i.tamam()) << i.hata().mesaj;
  EXPECT_EQ(ilerleme.load(), yeni_program.size());
  EXPECT_EQ(i->dosya, ortam->dizin / "gecici" / "Kestrova" / "Kestrova-guncelleme" / "Kestrova 1794833194.exe");
  EXPECT_EQ(kip(i->dosya.parent_path()), 0700u);
  EXPECT_EQ(kip(i->dosya.parent_path().parent_path()), 0700u);
  EXPECT_EQ(metin_dosyasi_oku(i->dosya).deger_yoksa(""), yeni_program);
  // The information is requested again before the download, although the caller already passed a
  // Surum.
  EXPECT_EQ(indirme_gunlugu(), (std::vector<std::string>{"surum", "indir"}));
  for (const auto& istek : ortam->sunucu.istekler()) EXPECT_FALSE(istek.baslik("X-Kestrova-Cihaz"));

  // Cihaz kopyası üzerinde düz kurulum: eskisi ".eski", yenisi yerinde ve çalıştırılabilir.
  const auto klasor = ortam->dizin / "program";
  std::filesystem::create_directories(klasor);
  const auto program = klasor / "kestrova";
  // A copy of the real program is needed here, because the replaced file is run below to read its
  // build number.
  std::filesystem::copy_file(test::program_yolu(), program);
  std::vector<std::optional<std::filesystem::path>> yeniden;
  // No service is installed, so the administrator call must not happen; it returns an error that
  // would make the installation fail.
  KurulumOrtami ko{[] { return false; }, [&] { return Sonuc<std::filesystem::path>(program); },
                   [](const auto&, const auto&) -> Sonuc<int> { return Hata("çağrılmamalı"); },
                   [&](const std::optional<std::filesystem::path>& p) { yeniden.push_back(p); }};
  ASSERT_TRUE(guncellemeyi_kur(*i, ko).tamam());
  // Yeniden başlayan, yerine konan yeni dosyadır (çalışan sürecin /proc/self/exe'si değil).
  EXPECT_EQ(yeniden, (std::vector<std::optional<std::filesystem::path>>{program}));
  EXPECT_EQ(yapi_numarasi_sor(program), YENI_YAPI);
  EXPECT_EQ(yapi_numarasi_sor(klasor / "kestrova.eski"), 1794833193u);
  EXPECT_EQ(kip(program), 0755u);
  // The downloaded file is gone after a successful installation; KopyaOlmazsaEskisiGeriGelir shows
  // that it stays after a failed one.
  EXPECT_FALSE(std::filesystem::exists(i->dosya));
}

TEST_F(GuncellemeTest, KesikGovdeUcKezDener) {
  const std::string tam = icerik_uret(1572864);
  const Surum s = yayinla(tam);
  // 1572864 bytes are announced and 1048576 are sent, which the message shows as 1.0 / 1.5 MB.
  ortam->sunucu.indirme_koy(tam.substr(0, 1048576));
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(s, ilerleme);
  ASSERT_FALSE(i.tamam());
  EXPECT_EQ(i.hata().mesaj, "İndirme eksik kaldı (1.0 / 1.5 MB); kurulmadı");
  // Each attempt asks for the version again before downloading, so a release published in the
  // meantime would be picked up.
  EXPECT_EQ(indirme_gunlugu(), (std::vector<std::string>{"surum", "indir", "surum", "indir", "surum", "indir"}));
  const auto indirmeler = ortam->sunucu.istekler("GET", "/kestrova/indir");
  ASSERT_EQ(indirmeler.size(), 3u);
  for (std::size_t k = 1; k < indirmeler.size(); ++k) {
    const auto ara = indirmeler[k].zaman - indirmeler[k - 1].zaman;
    // The default pause is measured here. The lower bound sits a little under two seconds to allow
    // for timer tolerance, and the upper one only catches a pause that is far too long.
    EXPECT_GE(ara, 1900ms);
    EXPECT_LT(ara, 6s);
  }
  EXPECT_EQ(ilerleme.load(), 1048576u);  // son denemenin değeri kalır
  // The partial file is removed after the failure, but the folder stays.
  EXPECT_TRUE(std::filesystem::is_empty(guncelleme_klasoru()));
}

TEST_F(GuncellemeTest, FazlaGovdeBoyutArtiBirdeDurur) {
  const std::string tam = icerik_uret(1572864);
  const Surum s = yayinla(tam);
  ortam->sunucu.indirme_koy(tam + icerik_uret(5000, 2));
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(s, ilerleme, hizli);
  ASSERT_FALSE(i.tamam());
  EXPECT_EQ(i.hata().mesaj, "İndirme eksik kaldı (1.5 / 1.5 MB); kurulmadı");
  // Reading stops one byte past the announced size. That byte is enough to prove the body too
  // long, so the other 4999 are not counted. In the message both sizes round to 1.5.
  EXPECT_EQ(ilerleme.load(), 1572865u);
  EXPECT_EQ(ortam->sunucu.istekler("GET", "/kestrova/indir").size(), 3u);
}

TEST_F(GuncellemeTest, OzetTutmazsaBilgiDegismediyseBirKez) {
  const std::string icerik = icerik_uret(4096);
  std::string buyuk = sha_hex(icerik);
  for (auto& c : buyuk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ortam->sunucu.indirme_koy(icerik);
  // The digest is published in upper case. It passes surum_denetle but does not equal the
  // lower-case digest computed from the file, which gives a mismatch with intact content.
  ortam->sunucu.surum_yayinla(belge_yaz(YENI_YAPI, icerik.size(), buyuk));
  auto s = surum_denetle();
  ASSERT_TRUE(s.tamam()) << s.hata().mesaj;
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(*s, ilerleme, hizli);
  ASSERT_FALSE(i.tamam());
  EXPECT_EQ(i.hata().mesaj, OZET_TUTMUYOR);
  // The first entry is the test's own check. After the mismatch the information is requested once
  // more, and since it has not changed the download is not repeated.
  EXPECT_EQ(indirme_gunlugu(), (std::vector<std::string>{"surum", "surum", "indir", "surum"}));
}

TEST_F(GuncellemeTest, IndirirkenYeniSurumYayimlanirsa) {
  const std::string eski = icerik_uret(4096, 1), yeni = icerik_uret(5000, 2);
  ortam->sunucu.indirme_koy(eski);
  // The size of the old content is paired with the digest of the new one, so the first download
  // has the right length and fails on the digest.
  ortam->sunucu.surum_yayinla(belge_yaz(YENI_YAPI, eski.size(), sha_hex(yeni)));  // özet tutmaz
  auto s = surum_denetle();
  ASSERT_TRUE(s.tamam());
  // İlk indirmeden sonra sunucu yeni bir sürüm yayımlar.
  test::HesapSunucusu& sunucu = ortam->sunucu;
  // The counter sits behind a shared pointer because the lambda is not mutable and copies of it
  // must count together. It is raised while the body is chosen, so 1 below means the first
  // download, and the new release appears before that reply goes out.
  sunucu.yol_ekle("GET", "/kestrova/indir", [&sunucu, eski, yeni, n = std::make_shared<int>(0)](const HttpIstegi&) {
    HttpYaniti y;
    y.govde = (*n)++ == 0 ? eski : yeni;
    if (*n == 1) sunucu.surum_yayinla(belge_yaz(YENI_YAPI + 1, yeni.size(), sha_hex(yeni)));
    return y;
  });
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(*s, ilerleme, hizli);
  ASSERT_TRUE(i.tamam()) << i.hata().mesaj;
  // The second attempt works with the newly published information, so the file carries the new
  // build number and not the one that was passed in.
  EXPECT_EQ(i->dosya.filename(), "Kestrova 1794833195.exe");
  EXPECT_EQ(i->sha256, sha_hex(yeni));
}

TEST_F(GuncellemeTest, OkumaKesilirseVeSunucuHataVerirse) {
  const Surum s = yayinla(icerik_uret(1572864));
  HttpYaniti duran = HttpYaniti::json(200, icerik_uret(100));
  duran.duraklama = HttpYaniti::Duraklama::GovdeOrtasinda;
  duran.duraklama_yeri = 60;
  // The server pauses after 60 bytes for longer than the one second read limit, so every attempt
  // ends in a timeout and not in a short body.
  duran.duraklama_suresi = 10s;
  ortam->sunucu.yol_ekle("GET", "/kestrova/indir", [duran](const HttpIstegi&) { return duran; });
  IndirmeAyari ayar = hizli;
  ayar.okuma = 1s;
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(s, ilerleme, ayar);
  ASSERT_FALSE(i.tamam());
  // 60 bytes round to 0.0 MB. An interrupted read has its own text, unlike a body that ends too
  // early, and it is also tried three times.
  EXPECT_EQ(i.hata().mesaj, "İndirme yarıda kesildi (0.0 / 1.5 MB): yanıt okunurken süre doldu");
  EXPECT_EQ(ilerleme.load(), 60u);
  EXPECT_EQ(ortam->sunucu.istekler("GET", "/kestrova/indir").size(), 3u);
  EXPECT_TRUE(std::filesystem::is_empty(guncelleme_klasoru()));

  ortam->sunucu.ariza_koy("GET", "/kestrova/indir", test::Ariza::MesajMetin);
  ortam->sunucu.istekleri_temizle();
  i = guncellemeyi_indir(s, ilerleme, hizli);
  ASSERT_FALSE(i.tamam());
  // The server's own message is passed on without a prefix, and such replies are retried too.
  EXPECT_EQ(i.hata().mesaj, "Sınama hatası");
  EXPECT_EQ(ortam->sunucu.istekler("GET", "/kestrova/indir").size(), 3u);
}

TEST_F(GuncellemeTest, BaglantiIzlenmezTekIndirme) {
  const Surum s = yayinla(icerik_uret(4096));
  // The folders must exist beforehand, so that the link can sit exactly where the download will
  // create its file.
  ASSERT_TRUE(ozel_klasor_hazirla(gecici_klasor()).tamam());
  ASSERT_TRUE(ozel_klasor_hazirla(guncelleme_klasoru()).tamam());
  const auto hedef = ortam->dizin / "baska-dosya";
  dosyaya_yaz(hedef, "dokunulmamalı");
  std::filesystem::create_symlink(hedef, guncelleme_klasoru() / "Kestrova 1794833194.exe");
  std::atomic<std::uint64_t> ilerleme{0};
  auto i = guncellemeyi_indir(s, ilerleme, hizli);
  ASSERT_FALSE(i.tamam());
  // ELOOP is what opening a link yields when links must not be followed. Writing through it would
  // have overwritten baska-dosya.
  EXPECT_NE(i.hata().mesaj.find(sistem_hata_metni(ELOOP)), std::string::npos) << i.hata().mesaj;
  EXPECT_EQ(metin_dosyasi_oku(hedef).deger_yoksa(""), "dokunulmamalı");
  EXPECT_EQ(ortam->sunucu.istekler("GET", "/kestrova/indir").size(), 1u);  // bilgi değişmedi

  // Aynı anda ikinci bir indirme.
  std::filesystem::remove(guncelleme_klasoru() / "Kestrova 1794833194.exe");
  // The link is removed first, so the failure below can come only from the lock. The lock file
  // lies beside the update folder and not in it, so emptying or deleting that folder leaves it
  // alone.
  auto kilit = DosyaKilidi::dene(gecici_klasor() / "Kestrova-guncelleme.kilit");
  ASSERT_TRUE(kilit.tamam());
  i = guncellemeyi_indir(s, ilerleme, hizli);
  ASSERT_FALSE(i.tamam());
  EXPECT_EQ(i.hata().mesaj, "Başka bir güncelleme indirmesi sürüyor");
}

class KurulumTest : public GuncellemeTest {
 protected:
  void SetUp() override {
    GuncellemeTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so the derived one has to stop
    // by itself.
    if (IsSkipped()) return;
    std::filesystem::create_directories(klasor);
    dosyaya_yaz(program, "eski program", 0755);
    dosyaya_yaz(indirilen.dosya, yeni, 0700);
  }
  // The callbacks read the fixture's fields when they are called, so a test can change
  // yonetici_sonucu between installations. yonetici_cagrisi holds the latest call only, with the
  // program first and its arguments after it.
  KurulumOrtami ortami(bool hizmet) {
    return KurulumOrtami{[hizmet] { return hizmet; }, [this] { return Sonuc<std::filesystem::path>(program); },
                         [this](const std::filesystem::path& p, const std::vector<std::string>& a) -> Sonuc<int> {
                           yonetici_cagrisi = {p.string()};
                           yonetici_cagrisi.insert(yonetici_cagrisi.end(), a.begin(), a.end());
                           return yonetici_sonucu;
                         },
                         [this](const std::optional<std::filesystem::path>& p) {
                           ++yeniden;
                           yeniden_program = p;
                         }};
  }

  // The initializers build on each other: program and indirilen need klasor, and indirilen also
  // needs yeni. Members are initialized in declaration order, so this order must stay. The folder
  // name is the same for all tests of one process, which is why TearDown deletes it.
  std::filesystem::path klasor = std::filesystem::path(::testing::TempDir()) / fmt::format("kurulum-{}", ::getpid());
  std::filesystem::path program = klasor / "kestrova";
  std::string yeni = "yeni program " + icerik_uret(70000);
  IndirilenGuncelleme indirilen{klasor / "indirilen" / "Kestrova 1794833194.exe", yeni.size(), sha_hex(yeni)};
  std::vector<std::string> yonetici_cagrisi;
  Sonuc<int> yonetici_sonucu = 0;
  int yeniden = 0;
  std::optional<std::filesystem::path> yeniden_program;

  void TearDown() override {
    std::error_code hk;
    std::filesystem::remove_all(klasor, hk);
  }
};

TEST_F(KurulumTest, DegistirilmisDosyaKurulmaz) {
  // Same length but different bytes, so only the digest can catch it; the second case is one byte
  // too long. Both are refused before the service or plain route begins, so there is no backup, no
  // administrator call and no restart.
  dosyaya_yaz(indirilen.dosya, "yeni program " + icerik_uret(70000, 9), 0700);
  EXPECT_EQ(guncellemeyi_kur(indirilen, ortami(false)).hata().mesaj, OZET_TUTMUYOR);
  dosyaya_yaz(indirilen.dosya, yeni + "x", 0700);
  EXPECT_EQ(guncellemeyi_kur(indirilen, ortami(true)).hata().mesaj, OZET_TUTMUYOR);
  EXPECT_EQ(metin_dosyasi_oku(program).deger_yoksa(""), "eski program");
  EXPECT_FALSE(std::filesystem::exists(klasor / "kestrova.eski"));
  EXPECT_TRUE(yonetici_cagrisi.empty());
  EXPECT_EQ(yeniden, 0);
}

TEST_F(KurulumTest, HizmetKuruluysaYoneticiOlarakHizmetKur) {
  ASSERT_TRUE(guncellemeyi_kur(indirilen, ortami(true)).tamam());
  // The downloaded file itself is run as administrator and told to install the service with the
  // current data folder. This process leaves the program file alone.
  EXPECT_EQ(yonetici_cagrisi,
            (std::vector<std::string>{indirilen.dosya.string(), "hizmet", "kur", "--veri", veri_klasoru().string()}));
  EXPECT_EQ(kip(indirilen.dosya), 0700u);
  EXPECT_EQ(yeniden, 1);
  EXPECT_EQ(yeniden_program, std::nullopt);  // kurulu program dosyası (artık yenisi) başlar
  EXPECT_EQ(metin_dosyasi_oku(program).deger_yoksa(""), "eski program");
  yonetici_sonucu = 3;
  EXPECT_EQ(guncellemeyi_kur(indirilen, ortami(true)).hata().mesaj, "Güncelleme kurulamadı (kod 3)");
  yonetici_sonucu = Hata("Yönetici izni verilmedi");
  EXPECT_EQ(guncellemeyi_kur(indirilen, ortami(true)).hata().mesaj, "Yönetici izni verilmedi");
  // The failed installations above did not restart anything; the count is still the one from the
  // first success.
  EXPECT_EQ(yeniden, 1);
}

TEST_F(KurulumTest, KopyaOlmazsaEskisiGeriGelir) {
  dosyaya_yaz(klasor / "kestrova.eski", "daha eski");
  // Dosya boyu sınırı yeni dosyanın yazımını keser (kök hesabında da).
  auto eski_sinyal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit eski_sinir{};
  ::getrlimit(RLIMIT_FSIZE, &eski_sinir);
  rlimit sinir = eski_sinir;
  // Only the soft limit is lowered, so it can be raised again afterwards. 4096 bytes are far fewer
  // than the 70000 and more that the new program needs.
  sinir.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &sinir), 0);
  Bos k = guncellemeyi_kur(indirilen, ortami(false));
  ::setrlimit(RLIMIT_FSIZE, &eski_sinir);
  // Limit and signal are restored before the first check, because a failing ASSERT leaves the test
  // at once and later tests would inherit both.
  std::signal(SIGXFSZ, eski_sinyal);
  ASSERT_FALSE(k.tamam());
  EXPECT_TRUE(k.hata().mesaj.starts_with("Güncelleme kurulamadı: ")) << k.hata().mesaj;
  EXPECT_EQ(metin_dosyasi_oku(program).deger_yoksa(""), "eski program");
  // The older backup is lost: the current program takes its name when it is set aside and is then
  // renamed back, so neither remains under ".eski".
  EXPECT_FALSE(std::filesystem::exists(klasor / "kestrova.eski"));
  EXPECT_TRUE(std::filesystem::exists(indirilen.dosya));
  EXPECT_EQ(yeniden, 0);
}

TEST_F(KurulumTest, TasinamazsaHicbirSeyDegismez) {
  test::GeciciKullanici k(ortam->dizin / "evler");
  if (!k.hazir()) GTEST_SKIP() << "sınama hesabı yaratılamadı";
  // İndirilen dosya o hesabın, program klasörü kökün (o hesap içinde ad değiştiremez).
  const auto kendi = k.ev() / "Kestrova 1794833194.exe";
  dosyaya_yaz(kendi, yeni, 0700);
  // The file was written by the root account. It is handed to the other account so that only the
  // program folder stands in the way.
  ASSERT_EQ(::chown(kendi.c_str(), k.uid(), k.gid()), 0);
  const IndirilenGuncelleme onun{kendi, indirilen.boyut, indirilen.sha256};
  // The outcome comes back as the lambda's return value: 1 for an unexpected success or a
  // different message, 0 for the expected refusal.
  const int kod = test::kullanici_olarak_surecte(k, [&] {
    Bos r = guncellemeyi_kur(onun, ortami(false));
    if (r.tamam() || !r.hata().mesaj.starts_with("Güncelleme kurulamadı: ")) return 1;
    return 0;
  });
  EXPECT_EQ(kod, 0);
  EXPECT_EQ(metin_dosyasi_oku(program).deger_yoksa(""), "eski program");
  EXPECT_FALSE(std::filesystem::exists(klasor / "kestrova.eski"));
}

TEST_F(GuncellemeTest, ArtiklarSilinir) {
  auto calisan = calisan_program_yolu();
  ASSERT_TRUE(calisan.tamam());
  // The leftover goes next to the running test program, because cleanup derives its path from the
  // executable that is running.
  dosyaya_yaz(eski_program_yolu(*calisan), "eski");
  ASSERT_TRUE(ozel_klasor_hazirla(gecici_klasor()).tamam());
  dosyaya_yaz(guncelleme_klasoru() / "Kestrova 5.exe", "x");
  guncelleme_artiklarini_sil();
  EXPECT_FALSE(std::filesystem::exists(eski_program_yolu(*calisan)));
  EXPECT_FALSE(std::filesystem::exists(guncelleme_klasoru()));
  guncelleme_artiklarini_sil();  // yokken de sorun yok
  // An extension is replaced, and a name without one gets ".eski" appended.
  EXPECT_EQ(eski_program_yolu("/a/Kestrova.exe"), "/a/Kestrova.eski");
  EXPECT_EQ(eski_program_yolu("/a/kestrova"), "/a/kestrova.eski");
}

TEST(YapiNumarasiSor, CiktidanOkur) {
  test::GeciciDizin d;
  struct Durum {
    const char* betik;
    std::uint64_t yapi;
  };
  // The output must be one unsigned 64-bit number; surrounding blanks and a plus sign are
  // accepted. Anything else gives 0, including two numbers, one past the maximum, or a number
  // written to the error stream. The exit code is ignored: "echo +7; exit 3" still gives 7.
  const Durum durumlar[] = {
      {"printf ' 1794833193 \\n'", 1794833193},
      {"echo +7; exit 3", 7},
      {"true", 0},
      {"echo sürüm 1794833193", 0},
      {"echo 18446744073709551615", 18446744073709551615ull},
      {"echo 18446744073709551616", 0},
      {"echo 12 34", 0},
      {"echo 1794833193 >&2", 0},
  };
  for (const auto& b : durumlar) {
    const auto yol = d / "program";
    std::filesystem::remove(yol);
    // The script stops with code 9 and prints nothing unless its first argument is "surum", so the
    // non-zero results also prove how the program was called.
    dosyaya_yaz(yol, fmt::format("#!/bin/sh\n[ \"$1\" = surum ] || exit 9\n{}\n", b.betik), 0755);
    EXPECT_EQ(yapi_numarasi_sor(yol), b.yapi) << b.betik;
  }
  EXPECT_EQ(yapi_numarasi_sor(d / "yok"), 0u);
  EXPECT_EQ(yapi_numarasi_sor(test::program_yolu()), 1794833193u);
}

TEST(ImzaAnahtari, YalnizYoksaYaratilir) {
  test::GeciciDizin d;
  const auto yol = d / "eksik" / "klasor" / "anahtar";
  auto a = guncelleme_anahtari_hazirla(yol);
  ASSERT_TRUE(a.tamam()) << a.hata().mesaj;
  // The result is the public key as 64 hex characters, while the file holds 32 raw bytes that its
  // owner alone can read.
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(kip(yol), 0600u);
  EXPECT_EQ(std::filesystem::file_size(yol), 32u);
  const auto ilk = dosya_oku(yol);
  // A second call must return the same key and leave the file as it was. A replaced key would no
  // longer match the public key that clients hold.
  EXPECT_EQ(guncelleme_anahtari_hazirla(yol).deger_yoksa(""), *a);
  EXPECT_EQ(dosya_oku(yol).deger_yoksa(Baytlar{}), *ilk);
  // Boyu yanlış dosya değişmez.
  for (std::size_t boy : {31u, 33u, 5000u}) {
    dosyaya_yaz(d / "kisa", std::string(boy, 'k'));
    EXPECT_EQ(guncelleme_anahtari_hazirla(d / "kisa").hata().mesaj, ANAHTAR_BOYU_HATASI) << boy;
    EXPECT_EQ(std::filesystem::file_size(d / "kisa"), boy);
  }
  // Okunamayan yol (üst bileşen dosya): hata, hiçbir şey yazılmaz.
  auto r = guncelleme_anahtari_hazirla(d / "kisa" / "anahtar");
  ASSERT_FALSE(r.tamam());
  EXPECT_NE(r.hata().mesaj, ANAHTAR_BOYU_HATASI);
  // Kırık bir bağlantının hedefi yaratılmaz.
  std::filesystem::create_symlink(d / "hedef", d / "bag");
  EXPECT_FALSE(guncelleme_anahtari_hazirla(d / "bag").tamam());
  EXPECT_FALSE(std::filesystem::exists(d / "hedef"));
}

TEST(ImzaAnahtari, BelgeOkunduguGibiImzalanir) {
  test::GeciciDizin d;
  auto acik = guncelleme_anahtari_hazirla(d / "anahtar");
  ASSERT_TRUE(acik.tamam());
  // The trailing newline belongs to the signed bytes. The check below runs over the same text with
  // libsodium directly, so a signer that trimmed or rewrote the document would fail.
  const std::string belge = belge_yaz(YENI_YAPI, 10, std::string(64, 'e')) + "\n";
  dosyaya_yaz(d / "surum.json", belge);
  auto imza = surum_imzala(d / "surum.json", d / "anahtar");
  ASSERT_TRUE(imza.tamam()) << imza.hata().mesaj;
  auto ib = base64_oku(*imza);
  ASSERT_TRUE(ib && ib->size() == 64);
  Bayt32 a{};
  ASSERT_EQ(sodium_hex2bin(a.data(), a.size(), acik->c_str(), acik->size(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(crypto_sign_verify_detached(ib->data(), reinterpret_cast<const std::uint8_t*>(belge.data()), belge.size(), a.data()), 0);

  // The build number is missing, so the document is refused before a useless signature can be
  // made.
  dosyaya_yaz(d / "yapisiz.json", R"({"surum":"x","boyut":1,"sha256":"a"})");
  EXPECT_EQ(surum_imzala(d / "yapisiz.json", d / "anahtar").hata().mesaj, SURUM_BILGISI_GECERSIZ);
  dosyaya_yaz(d / "bozuk.json", "{\"surum\":\"\xff\"}");
  EXPECT_FALSE(surum_imzala(d / "bozuk.json", d / "anahtar").tamam());
  dosyaya_yaz(d / "kisa", "kisa");
  EXPECT_EQ(surum_imzala(d / "surum.json", d / "kisa").hata().mesaj, ANAHTAR_BOYU_HATASI);
  EXPECT_FALSE(surum_imzala(d / "surum.json", d / "yok").tamam());
  // Signing does not create a missing key; guncelleme_anahtari_hazirla does that.
  EXPECT_FALSE(std::filesystem::exists(d / "yok"));
}

// Yapımcının komutları ve pencerenin denetimi programın kendisiyle.
TEST_F(GuncellemeTest, KomutlarUctanUca) {
  const auto anahtar = ortam->dizin / "yapimci" / "anahtar";
  auto ilk = test::program_calistir(test::program_yolu(), {"guncelleme-anahtar", anahtar.string()}, ortam->ortam());
  auto ikinci = test::program_calistir(test::program_yolu(), {"guncelleme-anahtar", anahtar.string()}, ortam->ortam());
  ASSERT_EQ(ilk.kod, 0) << ilk.hata;
  EXPECT_EQ(ilk.cikti, ikinci.cikti);
  // 64 hex characters and a newline. The second run printed the same text, so the key was created
  // once and then read back.
  ASSERT_EQ(ilk.cikti.size(), 65u);
  const std::string acik = ilk.cikti.substr(0, 64);

  const std::string belge = belge_yaz(YENI_YAPI, 1234, std::string(64, 'f')) + "\n";
  dosyaya_yaz(ortam->dizin / "surum.json", belge);
  auto imza = test::program_calistir(test::program_yolu(),
                                     {"guncelleme-imzala", (ortam->dizin / "surum.json").string(), anahtar.string()},
                                     ortam->ortam());
  ASSERT_EQ(imza.kod, 0) << imza.hata;
  ASSERT_TRUE(imza.cikti.ends_with("\n"));
  // The command's output goes in with its newline. That works because blanks around the signature
  // are tolerated.
  ortam->sunucu.zarf_yayinla(test::zarf_yaz(belge, imza.cikti));
  // Trust now names the key made above instead of the test key, so the check passes only if the
  // signing command used that key.
  test::guven_dosyasi_yaz(ortam->ortak(), ortam->sunucu.ca_yolu(), acik);
  auto denetim = test::program_calistir(test::program_yolu(), {"guncelleme-denetle"}, ortam->ortam());
  EXPECT_EQ(denetim.kod, 0) << denetim.hata;
  EXPECT_EQ(denetim.cikti, "imza geçerli · sunucuda 0.2.0 yapı 1794833194 · 1234 bayt · bu program yapı 1794833193\n");

  // boyut 0: imza metni.
  const std::string sifir = belge_yaz(YENI_YAPI, 0, std::string(64, 'f'));
  dosyaya_yaz(ortam->dizin / "sifir.json", sifir);
  imza = test::program_calistir(test::program_yolu(),
                                {"guncelleme-imzala", (ortam->dizin / "sifir.json").string(), anahtar.string()},
                                ortam->ortam());
  // Signing accepts a size of zero, while the check refuses it. The error speaks of the signature
  // although the signature is correct, because bad content shares that text.
  ASSERT_EQ(imza.kod, 0);
  ortam->sunucu.zarf_yayinla(test::zarf_yaz(sifir, imza.cikti));
  denetim = test::program_calistir(test::program_yolu(), {"guncelleme-denetle"}, ortam->ortam());
  EXPECT_EQ(denetim.kod, 1);
  EXPECT_EQ(denetim.hata, "Hata: Sürüm bilgisinin imzası geçersiz; güncelleme yapılmadı\n");
  EXPECT_EQ(denetim.cikti, "");
}

}  // namespace
}  // namespace kestrova

// Kasa kriptosu: mühür biçimi ve kanonik base64, etiket hataları, türetme denetimlerinin sırası ve
// iki Argon2id yolunun başvuru kitaplığıyla aynılığı, yeni ve saklı anahtarlar, kayıt mühürleri,
// ayrılamayan belleğin metin olarak dönmesi.
#include "kestrova/defter/kasa.hpp"

#include <argon2.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "kestrova/kayitlar/koruma.hpp"

// Bellek sınırlı alt süreçte ayırma hatası temizleyicide de durdurma değil boş işaretçi olsun.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace kestrova {
namespace {

// Fills 32 bytes with tohum + 7i modulo 256, so one seed always rebuilds the same key and two
// different seeds differ in every byte. Seed 1 gives 1, 8, 15 and ends at 218.
KasaAnahtari anahtar_yap(std::uint8_t tohum) {
  std::array<std::uint8_t, 32> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(tohum + i * 7);
  return KasaAnahtari(b);
}

// Folds success into "(tamam)", so one table of expected texts can hold passing and failing cases.
// The successful value itself is dropped, so tests that need it look at the result directly.
std::string hata_metni(const auto& s) { return s ? std::string("(tamam)") : s.hata().mesaj; }

Baytlar bayt(std::string_view s) { return Baytlar(s.begin(), s.end()); }

TEST(Muhur, BicimVeTazeNonce) {
  const KasaAnahtari k = anahtar_yap(1);
  // Lengths 0, 1 and 2 seal to 40, 41 and 42 bytes, which covers base64 with two, one and no '='
  // signs. All three give 56 characters, while 3 gives 43 bytes and therefore 60.
  for (std::size_t uzunluk : {0u, 1u, 2u, 3u, 47u, 1000u}) {
    const std::string duz(uzunluk, 'x');
    const std::string a = sifrele(k, duz);
    const std::string b = sifrele(k, duz);
    // The same key and text must seal differently on each call, which is how a reused nonce would
    // show.
    EXPECT_NE(a, b) << uzunluk;
    EXPECT_EQ(a.size(), 4 * ((uzunluk + 40 + 2) / 3)) << uzunluk;
    // The fallback is a single byte 9, which equals none of the plain texts. With an empty
    // fallback, a failed opening at length 0 would pass as success.
    EXPECT_EQ(sifre_coz(k, a).deger_yoksa(Baytlar{9}), bayt(duz));
    EXPECT_EQ(sifre_coz(k, b).deger_yoksa(Baytlar{9}), bayt(duz));
  }
  // Tam 40 bayt: boş düz metin; 39 bayt bozuk.
  const auto kap = base64_oku(sifrele(k, ""));
  ASSERT_TRUE(kap);
  ASSERT_EQ(kap->size(), 40u);
  // The length is checked before the tag: 39 bytes with the right key is reported as malformed,
  // while 40 bytes with the wrong key, just below, gets as far as the tag and its own message.
  EXPECT_EQ(hata_metni(sifre_coz(k, base64_yaz(std::span(*kap).first(39)))), "şifreli içerik bozuk");
  EXPECT_EQ(hata_metni(sifre_coz(anahtar_yap(2), base64_yaz(*kap))),
            "açılamadı (şifre yanlış ya da içerik değişmiş)");
}

TEST(Muhur, KanonikOlmayanBase64EtiketeVarmaz) {
  const KasaAnahtari k = anahtar_yap(3);
  // Dolgulu bir metin ('=' ile biten) ve '+' ya da '/' taşıyan bir metin.
  std::string dolgulu, isaretli;
  // Each call to sifrele gives new text, so the loop retries until chance supplies both samples.
  // One letter makes 41 bytes and ends in one '='; two letters make 42 bytes with no padding, so
  // only the even rounds can fill either string.
  for (int i = 0; dolgulu.empty() || isaretli.empty(); ++i) {
    std::string m = sifrele(k, std::string(static_cast<std::size_t>(1 + i % 2), 'a'));
    if (m.ends_with("=") && dolgulu.empty()) dolgulu = m;
    if (m.find_first_of("+/") != std::string::npos && m.ends_with("=") && isaretli.empty()) isaretli = m;
  }
  // The '=' stays in place, so the URL-style alphabet is the only thing wrong with this copy.
  std::string url = isaretli;
  for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // '=' önündeki karakterin veri taşımayan en düşük biti kurulur.
  const std::string_view abece = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string artik_bit = dolgulu;
  const std::size_t son = artik_bit.find('=') - 1;
  // The last group packs 2 bytes (16 bits) into 3 characters (18 bits), so canonical text leaves
  // the lowest two bits zero. Flipping the lowest one turns 'A' (0) into 'B' (1), for example; a
  // lenient decoder would drop it and return the same bytes, and the seal would still open.
  artik_bit[son] = abece[abece.find(artik_bit[son]) ^ 1];
  const std::vector<std::string> bozuklar = {
      dolgulu.substr(0, dolgulu.find('=')),         // '=' yok
      dolgulu.substr(0, 8) + "\n" + dolgulu.substr(8),
      " " + dolgulu,
      url,
      artik_bit,
      "",
      "!!!!",
  };
  // Expecting this text and not the tag failure proves that each form is refused while decoding or
  // measuring, before any decryption.
  for (const auto& b : bozuklar) EXPECT_EQ(hata_metni(sifre_coz(k, b)), "şifreli içerik bozuk") << b;
  // The untouched samples open, so the refusals above come from the edits alone.
  ASSERT_TRUE(sifre_coz(k, dolgulu));
  ASSERT_TRUE(sifre_coz(k, isaretli));
}

TEST(Muhur, HerBaytEtiketleKorunur) {
  const KasaAnahtari k = anahtar_yap(4);
  const auto kap = base64_oku(sifrele(k, "gizli kayıt"));
  ASSERT_TRUE(kap);
  // Flips one bit in one byte per round, on a new copy, so damage never adds up. The text is 12
  // bytes in UTF-8, making 52 positions; the length stays valid, so only the tag can notice the
  // change.
  for (std::size_t i = 0; i < kap->size(); ++i) {
    Baytlar b = *kap;
    b[i] ^= 0x01;
    EXPECT_EQ(hata_metni(sifre_coz(k, base64_yaz(b))), "açılamadı (şifre yanlış ya da içerik değişmiş)") << i;
  }
}

TEST(Turetme, DenetimlerinSirasi) {
  const Baytlar tuz16(16, 7), tuz7(7, 7), tuz8(8, 7);
  // The salt is held by pointer, so the three vectors above must outlive the table. Lengths 7 and
  // 8 sit on either side of the shortest accepted salt.
  struct Durum {
    Kdf kdf;
    const Baytlar* tuz;
    std::string beklenen;
  };
  // Rows with several faults show which check answers first: memory floor, time, lane count, salt
  // length, then the upper limits. Argon2 needs 8 KiB per lane, so 16 KiB for 3 lanes falls short
  // of 24. With 1 << 24 lanes the floor is 2^27 KiB, which the memory value meets, so the lane
  // limit answers. Of the upper limits, time 65 is refused and 64 passes, and 4194305 is one KiB
  // above 4 GiB.
  const std::vector<Durum> durumlar = {
      {{16, 1, 3}, &tuz16, "memory cost is too small"},
      {{7, 1, 1}, &tuz16, "memory cost is too small"},
      {{16, 0, 3}, &tuz7, "memory cost is too small"},  // maliyet, zamandan ve tuzdan önce
      {{8, 0, 0}, &tuz7, "time cost is too small"},
      {{8, 1, 0}, &tuz7, "not enough threads"},
      {{0xFFFFFFFFu, 1, 1u << 24}, &tuz16, "too many threads"},
      {{64, 1, 1}, &tuz7, "salt is too short"},
      {{4194305, 1, 1}, &tuz7, "salt is too short"},  // tuz, üst sınırdan önce
      {{4194305, 1, 1}, &tuz16, "Kasa anahtarının türetme maliyeti çok yüksek"},
      {{0xFFFFFFFFu, 3, 1}, &tuz16, "Kasa anahtarının türetme maliyeti çok yüksek"},
      {{64, 65, 1}, &tuz16, "Kasa anahtarının türetme maliyeti çok yüksek"},
      {{64, 64, 1}, &tuz8, "(tamam)"},
      {{8, 1, 1}, &tuz16, "(tamam)"},
  };
  for (const auto& d : durumlar)
    EXPECT_EQ(hata_metni(anahtar_turet("şifre", *d.tuz, d.kdf)), d.beklenen)
        << d.kdf.m << "/" << d.kdf.t << "/" << d.kdf.p << " tuz " << d.tuz->size();
}

// libsodium yolu (tek şerit, 16 baytlık tuz) da libargon2 yolu da başvuru işleviyle aynı.
TEST(Turetme, BasvuruIslevineEsit) {
  struct Durum {
    Kdf kdf;
    std::size_t tuz;
  };
  // Only the first row has both one lane and a 16-byte salt; the others break at least one of
  // these and so take the libargon2 path. The row with 40 KiB and 5 lanes sits exactly on the
  // floor of 8 KiB per lane.
  for (const Durum& d : std::vector<Durum>{{{19456, 2, 1}, 16}, {{32768, 2, 2}, 16}, {{64, 1, 1}, 8},
                                           {{64, 3, 1}, 20}, {{40, 1, 5}, 16}, {{1024, 2, 4}, 12}}) {
    Baytlar tuz(d.tuz);
    // The bytes run 1, 14, 27 and stay distinct up to 20 of them, so a salt that was cut or
    // reordered would change the result.
    for (std::size_t i = 0; i < tuz.size(); ++i) tuz[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const std::string sifre = "Şifre ğüşıöç 12";
    std::array<std::uint8_t, 32> beklenen{};
    // The C function takes time before memory, while Kdf lists memory first. Both are plain
    // integers, so a swap would compile without an error. The password length is in bytes, not
    // characters.
    ASSERT_EQ(argon2id_hash_raw(d.kdf.t, d.kdf.m, d.kdf.p, sifre.data(), sifre.size(), tuz.data(), tuz.size(),
                                beklenen.data(), beklenen.size()),
              ARGON2_OK);
    auto k = anahtar_turet(sifre, tuz, d.kdf);
    ASSERT_TRUE(k) << k.hata().mesaj;
    EXPECT_EQ(*k, KasaAnahtari(beklenen)) << d.kdf.m << "/" << d.kdf.t << "/" << d.kdf.p << " tuz " << d.tuz;
  }
}

TEST(KasaAnahtari, YeniAnahtarSifresiyleAcilir) {
  const std::string sifre = "Şifre ğüşıöç 12";
  auto y = kasa_anahtari_uret(sifre);
  ASSERT_TRUE(y) << y.hata().mesaj;
  // 16 bytes are five full groups plus one spare byte: 20 characters, then 4 more ending in "==".
  EXPECT_EQ(y->sarilmis.salt.size(), 24u);
  EXPECT_TRUE(y->sarilmis.salt.ends_with("=="));
  EXPECT_EQ(base64_oku(y->sarilmis.salt)->size(), 16u);
  // Pins the costs written for new vaults: 65536 KiB (64 MiB), 3 passes, 1 lane. A change of
  // defaults must be made here too.
  EXPECT_EQ(y->sarilmis.kdf, (Kdf{65536, 3, 1}));
  auto acilan = kasa_anahtarini_coz(sifre, y->sarilmis);
  ASSERT_TRUE(acilan) << acilan.hata().mesaj;
  EXPECT_EQ(*acilan, y->anahtar);
  // Bir harfin büyüklüğü değişince açılmaz.
  EXPECT_EQ(hata_metni(kasa_anahtarini_coz("şifre ğüşıöç 12", y->sarilmis)), "Kasa şifresi yanlış");
  // Here the dotless ı became a dotted i; the two letters are not treated as equal.
  EXPECT_EQ(hata_metni(kasa_anahtarini_coz("Şifre ğüşiöç 12", y->sarilmis)), "Kasa şifresi yanlış");
  // İki yeni anahtar birbirinden farklı (anahtar da tuz da).
  auto y2 = kasa_anahtari_uret(sifre);
  ASSERT_TRUE(y2);
  EXPECT_FALSE(y2->anahtar == y->anahtar);
  EXPECT_NE(y2->sarilmis.salt, y->sarilmis.salt);
}

TEST(KasaAnahtari, SifreUzunlugu) {
  // The limit counts characters, not bytes, and the rows sit on both sides of it with 9 and 10.
  // The spaced row is 10 characters only because its outer spaces count; trimmed, it would have 6.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"123456789", "Kasa şifresi en az 10 karakter olmalı"},
      {"ğğğğğğğğğ", "Kasa şifresi en az 10 karakter olmalı"},  // 18 bayt, 9 karakter
      {"", "Kasa şifresi en az 10 karakter olmalı"},
      {"ğğğğğğğğğğ", "(tamam)"},  // 20 bayt, 10 karakter
      {"  ab  cd  ", "(tamam)"},  // boşluklar olduğu gibi sayılır
  };
  for (const auto& [sifre, beklenen] : durumlar) EXPECT_EQ(hata_metni(kasa_anahtari_uret(sifre)), beklenen) << sifre;
  // Şifre kırpılmadan kullanılır.
  auto bosluklu = kasa_anahtari_uret("  ab  cd  ");
  ASSERT_TRUE(bosluklu);
  EXPECT_TRUE(kasa_anahtarini_coz("  ab  cd  ", bosluklu->sarilmis));
  // The trimmed password has 6 characters, yet the answer is "wrong password": the minimum length
  // applies when a vault is made, not when it is opened.
  EXPECT_EQ(hata_metni(kasa_anahtarini_coz("ab  cd", bosluklu->sarilmis)), "Kasa şifresi yanlış");
}

// Başka maliyetlerle saklanmış kasa: olduğu gibi kullanılır, açmak maliyetleri değiştirmez.
TEST(KasaAnahtari, SakliMaliyetler) {
  const KasaAnahtari kasa = anahtar_yap(9);
  // Neither set matches the costs of a new vault. Two lanes take the libargon2 path, and one lane
  // with a 16-byte salt takes the libsodium path.
  for (const Kdf kdf : {Kdf{32768, 2, 2}, Kdf{19456, 2, 1}}) {
    Baytlar tuz(16);
    randombytes_buf(tuz.data(), tuz.size());
    std::array<std::uint8_t, 32> turetilen{};
    const std::string sifre = "kasa şifresi uzun";
    // The wrapping key comes straight from the reference library, so the stored vault is built
    // without anar_turet or kasa_anahtari_uret and a mistake shared by sealing and opening cannot
    // hide.
    ASSERT_EQ(argon2id_hash_raw(kdf.t, kdf.m, kdf.p, sifre.data(), sifre.size(), tuz.data(), tuz.size(),
                                turetilen.data(), turetilen.size()),
              ARGON2_OK);
    const SarilmisAnahtar s{base64_yaz(tuz), kdf, sifrele(KasaAnahtari(turetilen), kasa.baytlar())};
    const SarilmisAnahtar once = s;
    auto acilan = kasa_anahtarini_coz(sifre, s);
    ASSERT_TRUE(acilan) << acilan.hata().mesaj;
    EXPECT_EQ(*acilan, kasa);
    EXPECT_EQ(s, once);
  }
}

TEST(KasaAnahtari, AcmaHatalari) {
  const std::string sifre = "on karakterlik";
  Baytlar tuz(16, 5);
  auto turetilen = anahtar_turet(sifre, tuz, {64, 1, 1});
  ASSERT_TRUE(turetilen);
  const KasaAnahtari kasa = anahtar_yap(11);
  const SarilmisAnahtar iyi{base64_yaz(tuz), {64, 1, 1}, sifrele(*turetilen, kasa.baytlar())};
  // Edits a copy of the valid record, so each row differs from it only in the fields its lambda
  // touches.
  auto degistir = [&](auto f) {
    SarilmisAnahtar s = iyi;
    f(s);
    return s;
  };
  struct Durum {
    std::string ad;
    SarilmisAnahtar s;
    std::string sifre;
    std::string beklenen;
  };
  // The rows follow the order of opening: decode the salt, derive, unseal, check the size.
  // Derivation errors pass through with their own text. Any failure to unseal, even "###" which is
  // not base64, reads as a wrong password. Once unsealed with the right key, contents of 31 or 33
  // bytes instead of 32 mean a corrupt vault.
  const std::vector<Durum> durumlar = {
      {"iyi", iyi, sifre, "(tamam)"},
      // Tuz okunmazsa türetmeye hiç gidilmez (maliyetler geçersiz olsa da).
      {"tuz", degistir([](SarilmisAnahtar& s) { s.salt = "tuz değil"; s.kdf = {0, 0, 0}; }), sifre, "kasa bozuk"},
      {"tuz-dolgusuz", degistir([](SarilmisAnahtar& s) { s.salt.pop_back(); }), sifre, "kasa bozuk"},
      {"kısa tuz", degistir([](SarilmisAnahtar& s) { s.salt = base64_yaz(Baytlar(7, 1)); }), sifre,
       "salt is too short"},
      {"maliyet", degistir([](SarilmisAnahtar& s) { s.kdf = {16, 1, 3}; }), sifre, "memory cost is too small"},
      {"şifre", iyi, "yanlış şifre", "Kasa şifresi yanlış"},
      {"sarılı base64 değil", degistir([](SarilmisAnahtar& s) { s.wrappedKey = "###"; }), sifre,
       "Kasa şifresi yanlış"},
      {"31 bayt", degistir([&](SarilmisAnahtar& s) { s.wrappedKey = sifrele(*turetilen, Baytlar(31, 1)); }), sifre,
       "kasa bozuk"},
      {"33 bayt", degistir([&](SarilmisAnahtar& s) { s.wrappedKey = sifrele(*turetilen, Baytlar(33, 1)); }), sifre,
       "kasa bozuk"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(hata_metni(kasa_anahtarini_coz(d.sifre, d.s)), d.beklenen) << d.ad;
}

TEST(KayitMuhru, GidisDonus) {
  const KasaAnahtari k = anahtar_yap(20);
  const KayitIcerik kayit{KayitTuru::Rdp, "Muhasebe \"1\"", "10.0.0.5", 3389, "yönetici", {"ofis", "kritik"},
                          "şifre", std::nullopt};
  // The default-constructed fallback differs from the record, so a failed opening cannot compare
  // equal. The quotes in the name and the Turkish letters also have to survive JSON escaping.
  EXPECT_EQ(json_sifre_coz<KayitIcerik>(k, json_sifrele(k, kayit)).deger_yoksa(KayitIcerik{}), kayit);
  const GrupIcerik grup{"Merkez Şube"};
  EXPECT_EQ(json_sifre_coz<GrupIcerik>(k, json_sifrele(k, grup)).deger_yoksa(GrupIcerik{}), grup);
  const Meta meta{{{"kritik", Renk::Kirmizi}, {"ofis", Renk::Mavi}}};
  EXPECT_EQ(json_sifre_coz<Meta>(k, json_sifrele(k, meta)).deger_yoksa(Meta{}), meta);
  // Düz metin, kaydın sıkışık JSON'u.
  auto duz = sifre_coz(k, json_sifrele(k, grup));
  ASSERT_TRUE(duz);
  EXPECT_EQ(std::string(duz->begin(), duz->end()), R"({"ad":"Merkez Şube"})");
}

TEST(KayitMuhru, OkumaHatasiKonumuyla) {
  const KasaAnahtari k = anahtar_yap(21);
  // Columns count from 1 and point at the character where reading stopped: in {"ad":1} the 1 is
  // the seventh. A missing field is reported at the closing brace, and empty input at column 0.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {R"({"ad":1})", "invalid type: integer `1`, expected a string at line 1 column 7"},
      {"{\n\"x\":1\n}", "missing field `ad` at line 3 column 1"},
      {R"({"ad":"a"} x)", "trailing characters at line 1 column 12"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [duz, beklenen] : durumlar)
    EXPECT_EQ(hata_metni(json_sifre_coz<GrupIcerik>(k, sifrele(k, duz))), beklenen) << duz;
  // Column 38 is the closing quote of "Pembe", since the value has to be read whole before it can
  // be refused.
  EXPECT_EQ(hata_metni(json_sifre_coz<Meta>(k, sifrele(k, R"({"etiketler":[{"ad":"a","renk":"Pembe"}]})"))),
            "unknown variant `Pembe`, expected one of `Mavi`, `Yesil`, `Sari`, `Kirmizi`, `Mor`, `Gri` at line 1 "
            "column 38");
  // Both the key and the record type are wrong here. The tag fails first, so no JSON error
  // appears.
  EXPECT_EQ(hata_metni(json_sifre_coz<KayitIcerik>(anahtar_yap(22), json_sifrele(k, GrupIcerik{"a"}))),
            "açılamadı (şifre yanlış ya da içerik değişmiş)");
}

// Sanal belleği sınırlı bir alt süreçte 4 GiB'lık türetme: program durmaz, metin döner.
TEST(Turetme, BellekAyrilamazsaMetin) {
  auto alt_surecte = [](const Kdf& kdf, std::size_t tuz_boyu) -> std::string {
    int boru[2];
    if (pipe(boru) != 0) return "boru açılamadı";
    const pid_t pid = fork();
    if (pid == 0) {
      close(boru[0]);
      // The limit is the child's present size plus 256 MiB, because a fixed figure could fall
      // below what is already mapped. 4 GiB cannot fit in that margin. The limit is set after the
      // fork, so the test process keeps its own.
      std::ifstream durum("/proc/self/status");
      std::string satir;
      unsigned long long kib = 0;
      while (std::getline(durum, satir))
        if (satir.rfind("VmSize:", 0) == 0) std::istringstream(satir.substr(7)) >> kib;
      const rlim_t sinir = (kib + 256 * 1024) * 1024;
      const rlimit r{sinir, sinir};
      setrlimit(RLIMIT_AS, &r);
      auto k = anahtar_turet("şifre", Baytlar(tuz_boyu, 1), kdf);
      const std::string m = k ? std::string("(tamam)") : k.hata().mesaj;
      (void)!write(boru[1], m.data(), m.size());
      // Leaves without running exit handlers or flushing stdio buffers copied from the parent.
      _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the pipe.
    close(boru[1]);
    std::string m;
    char b[256];
    for (ssize_t n; (n = read(boru[0], b, sizeof b)) > 0;) m.append(b, static_cast<std::size_t>(n));
    close(boru[0]);
    int durum = 0;
    waitpid(pid, &durum, 0);
    // A child killed by a signal or an abort gets its own text, so it cannot pass for a returned
    // error.
    if (!WIFEXITED(durum) || WEXITSTATUS(durum) != 0) return "alt süreç durdu";
    return m;
  };
  EXPECT_EQ(alt_surecte({TURETME_BELLEK_SINIRI_KIB, 1, 1}, 16), "Memory allocation error");  // libsodium
  EXPECT_EQ(alt_surecte({TURETME_BELLEK_SINIRI_KIB, 1, 2}, 16), "Memory allocation error");  // libargon2
}

}  // namespace
}  // namespace kestrova

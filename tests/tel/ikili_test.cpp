// Sıkı ikili kodlama: varint sınırları, zigzag, metinler, karakterler, seçenekler, listeler.
#include "cekirdek/tel/ikili.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "tests/ortak/bayt_yardimcilari.hpp"

// Bu test programında her ayırmanın boyu izlenir: kötü niyetli sayılar önceden yer ayırtmamalı.
namespace {
// Largest single request seen while izle is true, not a sum. It is never lowered by the recorder,
// so a test sets it to 0 before measuring.
std::atomic<std::size_t> en_buyuk_ayirma{0};
std::atomic<bool> izle{false};
void ayirma_kaydet(std::size_t n) {
  if (!izle.load(std::memory_order_relaxed)) return;
  std::size_t eski = en_buyuk_ayirma.load();
  // A failed exchange reloads eski, so the loop ends once n is stored or another thread has stored
  // something at least as large.
  while (n > eski && !en_buyuk_ayirma.compare_exchange_weak(eski, n)) {
  }
}
}  // namespace

// GCC, malloc ile ayrılıp free ile bırakılan bu eşleşmeyi tanımıyor; eşleşme doğrudur.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ayirma_kaydet(n);
  // malloc(0) may return null, which would look like a failed allocation; asking for one byte
  // avoids that.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kestrova {
namespace {

using test::hx;

template <class T>
Baytlar kod(const T& v) {
  return ikili_kodla(v);
}

// Returns the error kind for comparison. If decoding succeeds, the EXPECT has already failed the
// test, and GecersizVeri only stands in so that no error is read from a successful result.
template <class T>
IkiliHataTuru hata_turu(const Baytlar& b) {
  auto s = ikili_coz<T>(b);
  EXPECT_FALSE(s.tamam());
  return s.tamam() ? IkiliHataTuru::GecersizVeri : s.hata().tur;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
// caller goes on with T{}.
template <class T>
T coz(const Baytlar& b) {
  auto s = ikili_coz<T>(b);
  EXPECT_TRUE(s.tamam()) << test::hx_yaz(b);
  return s.tamam() ? *s : T{};
}

// Fields are written in the order given to the macro, without names or tags, so reordering that
// list changes the bytes.
struct OrnekKayit {
  std::uint16_t a = 0;
  std::optional<std::string> b;
  std::vector<std::int32_t> c;
  KESTROVA_IKILI_ALANLAR(a, b, c)
  bool operator==(const OrnekKayit&) const = default;
};

namespace ornek {
struct Bir {
  std::uint32_t x = 0;
  KESTROVA_IKILI_ALANLAR(x)
  bool operator==(const Bir&) const = default;
};
struct Iki {
  KESTROVA_IKILI_ALANLAR()
  bool operator==(const Iki&) const = default;
};
}  // namespace ornek
// The tag is the position in the macro's list, Bir 0 and Iki 1, and is written before the member's
// own fields. Iki has none, so it takes one byte.
struct OrnekBirlesim {
  using Bir = ornek::Bir;
  using Iki = ornek::Iki;
  KESTROVA_IKILI_BIRLESIM(OrnekBirlesim, Bir, Iki)
};

TEST(IkiliKodlama, CalisilmisOrnekler) {
  EXPECT_EQ(kod<std::uint32_t>(0), hx("00"));
  EXPECT_EQ(kod<std::uint32_t>(127), hx("7F"));
  EXPECT_EQ(kod<std::uint32_t>(128), hx("80 01"));
  // Low seven bits first: 300 = 2 * 128 + 44, so 44 with the continuation bit gives AC, then 02.
  EXPECT_EQ(kod<std::uint32_t>(300), hx("AC 02"));
  EXPECT_EQ(kod<std::uint16_t>(65535), hx("FF FF 03"));
  EXPECT_EQ(kod<std::uint32_t>(4294967295u), hx("FF FF FF FF 0F"));
  EXPECT_EQ(kod<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()),
            hx("FF FF FF FF FF FF FF FF FF 01"));
  EXPECT_EQ(kod<std::int32_t>(-1), hx("01"));
  EXPECT_EQ(kod<std::int32_t>(1), hx("02"));
  EXPECT_EQ(kod(true), hx("01"));
  EXPECT_EQ(kod(std::optional<std::string>()), hx("00"));
  EXPECT_EQ(kod(std::string("abc")), hx("03 61 62 63"));
  EXPECT_EQ(kod(std::optional<std::string>("abc")), hx("01 03 61 62 63"));
  EXPECT_EQ(kod(std::vector<std::uint32_t>{}), hx("00"));
  EXPECT_EQ(kod(char32_t(0xE9)), hx("02 C3 A9"));
  // Zigzag maps -32768 to 65535, hence the same bytes as the largest unsigned 16-bit value.
  EXPECT_EQ(kod<std::int16_t>(-32768), hx("FF FF 03"));
  EXPECT_EQ(coz<std::int16_t>(hx("FF FF 03")), -32768);
}

TEST(IkiliKodlama, Zigzag) {
  EXPECT_EQ(zigzag32(0), 0u);
  EXPECT_EQ(zigzag32(-1), 1u);
  EXPECT_EQ(zigzag32(1), 2u);
  EXPECT_EQ(zigzag32(-2), 3u);
  EXPECT_EQ(zigzag32(2), 4u);
  // The extremes use the full width: the minimum maps to 4294967295 and the maximum to 4294967294.
  for (std::int32_t v : {0, 1, -1, 12345, -12345, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_EQ(zigzag32_coz(zigzag32(v)), v);
    EXPECT_EQ(coz<std::int32_t>(kod(v)), v);
  }
  // The counter is an int because a 16-bit one could never pass 32767 and end the loop.
  for (int v = -32768; v <= 32767; ++v) {
    const auto s = static_cast<std::int16_t>(v);
    ASSERT_EQ(zigzag16_coz(zigzag16(s)), s);
  }
}

TEST(IkiliKodlama, VarintSinirlari) {
  EXPECT_EQ(coz<std::uint16_t>(hx("FF FF 03")), 65535);
  // The third byte adds 4 << 14 = 65536, one more than 16 bits can hold.
  EXPECT_EQ(hata_turu<std::uint16_t>(hx("80 80 04")), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(coz<std::uint32_t>(hx("FF FF FF FF 0F")), 4294967295u);
  // The fifth byte carries bits 28 and up, so 0F is its largest value; 10 would set bit 32.
  EXPECT_EQ(hata_turu<std::uint32_t>(hx("FF FF FF FF 10")), IkiliHataTuru::GecersizVarint);
  // A continuation bit on the fifth byte is an error at once, so the result is GecersizVarint even
  // though the input also ends here, and a sixth byte changes nothing.
  EXPECT_EQ(hata_turu<std::uint32_t>(hx("FF FF FF FF 8F")), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(hata_turu<std::uint32_t>(hx("FF FF FF FF 8F 01")), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(coz<std::uint64_t>(hx("FF FF FF FF FF FF FF FF FF 01")),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(hata_turu<std::uint64_t>(hx("FF FF FF FF FF FF FF FF FF 02")),
            IkiliHataTuru::GecersizVarint);
  // The reader accepts padded zeros up to the type's full byte count, although the writer does not
  // produce them.
  EXPECT_EQ(coz<std::uint16_t>(hx("80 00")), 0);
  EXPECT_EQ(coz<std::uint32_t>(hx("80 00")), 0u);
  EXPECT_EQ(coz<std::uint64_t>(hx("80 00")), 0u);
  EXPECT_EQ(coz<std::uint32_t>(hx("80 80 80 80 00")), 0u);
  // Still below the five-byte limit when the input ends, so this counts as cut off rather than
  // malformed.
  EXPECT_EQ(hata_turu<std::uint32_t>(hx("80 80")), IkiliHataTuru::BeklenmedikSon);
  // Yazıcı en kısa biçimi üretir.
  EXPECT_EQ(kod<std::uint64_t>(0), hx("00"));
  // Includes both sides of the one-to-two and two-to-three byte steps: 127 and 128, 16383 and
  // 16384.
  for (std::uint64_t v : {0ull, 1ull, 127ull, 128ull, 16383ull, 16384ull, 1ull << 35, ~0ull}) {
    EXPECT_EQ(coz<std::uint64_t>(kod(v)), v);
  }
}

TEST(IkiliKodlama, BosGirdiHerTurdeBeklenmedikSon) {
  const Baytlar bos;
  EXPECT_EQ(hata_turu<std::uint8_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::uint16_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::uint32_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::uint64_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::int16_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::int32_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<bool>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::optional<std::uint8_t>>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<Bayt32>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::string>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<char32_t>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<Baytlar>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::vector<std::uint32_t>>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<OrnekBirlesim>(bos), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<OrnekKayit>(bos), IkiliHataTuru::BeklenmedikSon);
}

TEST(IkiliKodlama, MetinlerVeKarakterler) {
  // The length says two bytes but one is left, so the shortage is reported and not a text error.
  EXPECT_EQ(hata_turu<std::string>(hx("02 61")), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<std::string>(hx("02 FF FE")), IkiliHataTuru::GecersizUtf8);
  EXPECT_EQ(coz<std::string>(hx("00")), "");
  EXPECT_EQ(coz<std::string>(hx("02 C5 9F")), "ş");
  // Aşırı uzun biçim, vekil, U+10FFFF üstü.
  EXPECT_EQ(hata_turu<std::string>(hx("02 C0 80")), IkiliHataTuru::GecersizUtf8);
  // These bytes would be U+D800, and the next line's would be U+110000, one past the last code
  // point.
  EXPECT_EQ(hata_turu<std::string>(hx("03 ED A0 80")), IkiliHataTuru::GecersizUtf8);
  EXPECT_EQ(hata_turu<std::string>(hx("04 F4 90 80 80")), IkiliHataTuru::GecersizUtf8);
  EXPECT_EQ(coz<std::string>(hx("04 F4 8F BF BF")), "\U0010FFFF");
  // Uzun ASCII ve karışık metin (hızlı yol).
  std::string uzun(1000, 'x');
  // Puts multi-byte characters between two ASCII runs, so the decoder must leave the fast path and
  // cope with ASCII again afterwards.
  uzun += "ğüşiöç";
  uzun += std::string(37, 'y');
  EXPECT_EQ(coz<std::string>(kod(uzun)), uzun);

  EXPECT_EQ(hata_turu<char32_t>(hx("05 61 61 61 61 61")), IkiliHataTuru::GecersizKarakter);
  // A character takes one to four bytes, so the length 5 is refused before the missing bytes are
  // noticed.
  EXPECT_EQ(hata_turu<char32_t>(hx("05")), IkiliHataTuru::GecersizKarakter);
  EXPECT_EQ(hata_turu<char32_t>(hx("00")), IkiliHataTuru::GecersizKarakter);
  // Only the first character in the announced bytes is used; the 62 is dropped.
  EXPECT_EQ(coz<char32_t>(hx("02 61 62")), U'a');
  EXPECT_EQ(hata_turu<char32_t>(hx("02 61")), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hata_turu<char32_t>(hx("02 C3 28")), IkiliHataTuru::GecersizKarakter);
  // The announced single byte is there, but it only starts a two-byte sequence, so this is a bad
  // character and not a short input.
  EXPECT_EQ(hata_turu<char32_t>(hx("01 C3")), IkiliHataTuru::GecersizKarakter);
  for (char32_t c : {U'a', U'\u00E9', U'\u015F', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    EXPECT_EQ(coz<char32_t>(kod(c)), c);
  }
  // Geçersiz kod noktası U+FFFD yazılır.
  EXPECT_EQ(kod(char32_t(0xD800)), hx("03 EF BF BD"));
}

TEST(IkiliKodlama, MantiksalVeSecenek) {
  EXPECT_EQ(coz<bool>(hx("00")), false);
  EXPECT_EQ(coz<bool>(hx("01")), true);
  EXPECT_EQ(hata_turu<bool>(hx("02")), IkiliHataTuru::GecersizBool);
  EXPECT_EQ(hata_turu<std::optional<std::uint8_t>>(hx("02 00")), IkiliHataTuru::GecersizSecenek);
  EXPECT_EQ(coz<std::optional<std::uint8_t>>(hx("01 FF")), std::optional<std::uint8_t>(255));
  EXPECT_EQ(hata_turu<std::optional<std::uint8_t>>(hx("01")), IkiliHataTuru::BeklenmedikSon);
}

TEST(IkiliKodlama, KalanlaVeFazlaBaytlar) {
  const Baytlar b = hx("03 61 62 63 09 08");
  EXPECT_EQ(coz<std::string>(b), "abc");
  // Unlike ikili_coz, which ignores what follows the value, this form hands back the unread bytes.
  auto k = ikili_coz_kalanla<std::string>(b);
  ASSERT_TRUE(k.tamam());
  EXPECT_EQ(k->deger, "abc");
  EXPECT_EQ(Baytlar(k->kalan.begin(), k->kalan.end()), hx("09 08"));
  Baytlar ekli = hx("AA");
  // Appends, so the AA already in the buffer must survive.
  ikili_kodla_ekle(std::string("abc"), ekli);
  EXPECT_EQ(ekli, hx("AA 03 61 62 63"));
}

TEST(IkiliKodlama, BirlesimVeKayit) {
  EXPECT_EQ(kod(OrnekBirlesim(OrnekBirlesim::Bir{300})), hx("00 AC 02"));
  EXPECT_EQ(kod(OrnekBirlesim(OrnekBirlesim::Iki{})), hx("01"));
  EXPECT_EQ(hata_turu<OrnekBirlesim>(hx("02")), IkiliHataTuru::GecersizVeri);
  // A well-formed 32-bit tag with no member behind it is GecersizVeri; in the next line the tag
  // itself overflows, so the varint error comes first.
  EXPECT_EQ(hata_turu<OrnekBirlesim>(hx("FF FF FF FF 0F")), IkiliHataTuru::GecersizVeri);
  EXPECT_EQ(hata_turu<OrnekBirlesim>(hx("FF FF FF FF 1F")), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(OrnekBirlesim::etiketi<OrnekBirlesim::Iki>, 1u);
  OrnekKayit k{7, "x", {-1, 2, -3}};
  // 07 is a; 01 01 78 is present, length 1, x; 03 is the count, and -1, 2, -3 become 01 04 05.
  EXPECT_EQ(kod(k), hx("07 01 01 78 03 01 04 05"));
  EXPECT_EQ(coz<OrnekKayit>(kod(k)), k);
  // Listenin bir öğesi bozuksa hatası döner.
  EXPECT_EQ(hata_turu<std::vector<bool>>(hx("03 01 02 01")), IkiliHataTuru::GecersizBool);
  EXPECT_EQ(hata_turu<std::vector<bool>>(hx("05 01 00")), IkiliHataTuru::BeklenmedikSon);
}

TEST(IkiliKodlama, HataMetinleri) {
  auto m = [](IkiliHataTuru t) { return std::string(IkiliHata{t}.metin()); };
  EXPECT_EQ(m(IkiliHataTuru::BeklenmedikSon), "Hit the end of buffer, expected more data");
  EXPECT_EQ(m(IkiliHataTuru::GecersizBool), "Found a bool that wasn't 0 or 1");
  EXPECT_EQ(m(IkiliHataTuru::GecersizKarakter), "Found an invalid unicode char");
  EXPECT_EQ(m(IkiliHataTuru::GecersizUtf8), "Tried to parse invalid utf-8");
  EXPECT_EQ(m(IkiliHataTuru::GecersizSecenek), "Found an Option discriminant that wasn't 0 or 1");
  EXPECT_EQ(m(IkiliHataTuru::GecersizVarint), "Found a varint that didn't terminate");
  EXPECT_EQ(m(IkiliHataTuru::GecersizVeri), "Deserialization error");
  EXPECT_EQ(IkiliHata{IkiliHataTuru::GecersizBool}.hata().mesaj, "Found a bool that wasn't 0 or 1");
}

TEST(IkiliKodlama, KotuNiyetliSayilarYerAyirtmaz) {
  // 2^40 bayt duyuran bir bayt dizisi, on baytlık girdide.
  Baytlar b = kod<std::uint64_t>(1ull << 40);
  // The count takes six bytes, leaving four for content that claims to be 2^40 long.
  b.resize(10, 0x41);
  // Order matters: reset, switch on, decode, switch off. The assertions come after that, since
  // their own allocations would otherwise be counted.
  en_buyuk_ayirma = 0;
  izle = true;
  auto s = ikili_coz<Baytlar>(b);
  auto l = ikili_coz<std::vector<std::uint64_t>>(b);
  auto m = ikili_coz<std::string>(b);
  auto k = ikili_coz<std::vector<Baytlar>>(b);
  izle = false;
  ASSERT_FALSE(s.tamam());
  EXPECT_EQ(s.hata().tur, IkiliHataTuru::BeklenmedikSon);
  ASSERT_FALSE(l.tamam());
  EXPECT_EQ(l.hata().tur, IkiliHataTuru::BeklenmedikSon);
  ASSERT_FALSE(m.tamam());
  EXPECT_EQ(m.hata().tur, IkiliHataTuru::BeklenmedikSon);
  ASSERT_FALSE(k.tamam());
  // One bound covers all four decodes, because the maximum is not reset between them.
  EXPECT_LT(en_buyuk_ayirma.load(), 256u);

  // Girdi sayıyı taşıyabiliyorsa bile önceden en çok 1 MiB ayrılır.
  Baytlar buyuk = kod<std::uint64_t>(3'000'000);
  // Each 05 is a complete one-byte element, so the announced count fits the remaining input and
  // the decoder has to start reading.
  buyuk.resize(buyuk.size() + 3'000'000, 0x05);
  buyuk.back() = 0x80;  // son öğe yarım kalır
  en_buyuk_ayirma = 0;
  izle = true;
  auto u = ikili_coz<std::vector<std::uint64_t>>(buyuk);
  izle = false;
  ASSERT_FALSE(u.tamam());
  EXPECT_EQ(u.hata().tur, IkiliHataTuru::BeklenmedikSon);
  // Büyüme ayırmaları (vektör ikiye katlanır) 3 milyon öğeye yetecek kadar olabilir; ilk ayırma
  // 1 MiB'dir. En büyük ayırma, okunan öğelerin iki katını geçmez.
  EXPECT_LE(en_buyuk_ayirma.load(), 2 * 3'000'000 * sizeof(std::uint64_t));

  // 200000 öğe duyurulur, girdi taşıyabilir, ikinci öğe bozuk: ilk ayırma 1 MiB'ı geçmez.
  Baytlar az = kod<std::uint64_t>(200'000);
  az.push_back(0x01);
  // The tenth byte of a 64-bit varint may be at most 01, so ten FF bytes make the second element
  // invalid.
  az.insert(az.end(), 10, 0xFF);
  az.resize(az.size() + 200'000, 0x01);
  en_buyuk_ayirma = 0;
  izle = true;
  auto a = ikili_coz<std::vector<std::uint64_t>>(az);
  izle = false;
  ASSERT_FALSE(a.tamam());
  EXPECT_EQ(a.hata().tur, IkiliHataTuru::GecersizVarint);
  // Reserving all 200000 elements would ask for 1600000 bytes, more than 1 MiB, so this fails if
  // the cap is lost.
  EXPECT_LE(en_buyuk_ayirma.load(), ON_AYIRMA_SINIRI);
}

TEST(IkiliKodlama, KesikGirdiHepBeklenmedikSon) {
  OrnekKayit k{65535, std::string(300, 'q'), {1, -100000, 7}};
  const Baytlar b = kod(k);
  // The encoding has 312 bytes, so the cuts fall inside varints, inside the text, between fields
  // and inside the list. The full length is left out because it decodes.
  for (std::size_t n = 0; n < b.size(); ++n) {
    Baytlar kesik(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(hata_turu<OrnekKayit>(kesik), IkiliHataTuru::BeklenmedikSon) << n;
  }
}

}  // namespace
}  // namespace kestrova

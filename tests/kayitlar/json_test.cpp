// JSON okuma kuralı ve iki yazım biçimi: hata metinleri ve konumları, kayıtların iki biçimi,
// koleksiyonlar, etiketli iletiler, değer ağacı kipi, yazıcıların baytları.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrova/kayitlar/json_tanim.hpp"

namespace kestrova {
namespace {

using json::alan;
using json::Varlik;

// Güncelleme bilgisi biçiminde bir kayıt: hata örneklerinin kaydı.
struct OrnekSurum {
  // The member order matters twice. The record is brace-initialised as {"1", 2, 3, "h", ""}
  // further down, and the definition lists the fields in the same order. A new member in the
  // middle would shift both.
  std::string surum;
  std::uint64_t yapi = 0;
  std::uint64_t boyut = 0;
  std::string sha256;
  // The one field here marked Varlik::Varsayilanli. An object without this key, or a four-element
  // array, still reads and leaves it "", while a missing key among the other four gives a "missing
  // field" error.
  std::string notlar;
  // The definition is a function-local static, so it is built on the first call and shared
  // afterwards. Its order is the element order of the array form and the order in which missing
  // fields are looked for.
  static const json::KayitTanimi& json_tanimi() {
    // The text "Surum" ends up in the messages as "expected struct Surum". It is independent of
    // the C++ type name, so renaming the struct leaves the expected texts alone, but changing this
    // string breaks them.
    static const json::KayitTanimi t("Surum", {alan<&OrnekSurum::surum>("surum"), alan<&OrnekSurum::yapi>("yapi"),
                                               alan<&OrnekSurum::boyut>("boyut"),
                                               alan<&OrnekSurum::sha256>("sha256"),
                                               alan<&OrnekSurum::notlar>("notlar", Varlik::Varsayilanli)});
    return t;
  }
};

// The enumerators start at 0 without gaps, which lets their values line up with the positions in
// the name array given for this type below.
enum class OrnekRenk { Mavi, Yesil, Sari, Kirmizi, Mor, Gri };
enum class Tip { Kestrova, Rdp, Ssh };

}  // namespace

// An explicit specialisation has to stand in a namespace that encloses the template, and the
// unnamed namespace does not enclose json. That is why it is closed here and opened again after
// the two name tables. The tables also have to come before the records that use the enums.
template <>
struct json::SayimAdlari<OrnekRenk> {
  // Same order as the enumerators: Mor has value 4 and its name stands at index 4. This order also
  // shows in the "expected one of" message. Adding an enumerator means raising the size and adding
  // its name at the matching place.
  static constexpr std::array<std::string_view, 6> adlar{"Mavi", "Yesil", "Sari", "Kirmizi", "Mor", "Gri"};
};
template <>
struct json::SayimAdlari<Tip> {
  static constexpr std::array<std::string_view, 3> adlar{"Kestrova", "Rdp", "Ssh"};
};

namespace {

// Her değer türünden bir alan.
struct Ornek {
  std::string ad;
  // Together with ad this is a required field. The inputs in the value tests therefore start with
  // these two, so that an error comes from the field under test and not from a missing one.
  std::uint32_t sayi = 0;
  std::uint16_t port = 0;
  std::uint64_t buyuk = 0;
  std::int64_t isaretli = 0;
  // The default is 6 and not 0 so that a test can tell a member initialiser that was kept from a
  // value that was merely zeroed. The same goes for bayrak, which starts as true.
  std::size_t sozcuk = 6;
  bool bayrak = true;
  // Marked Varlik::Secimli: a missing key and an explicit null both leave it empty. When it is
  // empty it is still written, as "secim":null, unlike yazilmaz below.
  std::optional<std::string> secim;
  OrnekRenk renk = OrnekRenk::Gri;
  std::vector<std::uint8_t> baytlar;
  std::pair<std::string, std::int64_t> cift;
  // Its definition passes true as an extra argument. While the optional is empty the key is left
  // out of the output altogether; once it holds "w" the key appears as the last one.
  std::optional<std::string> yazilmaz;
  // The twelve entries give the positions for the array form: port is the third element, sozcuk
  // the sixth, secim the eighth and renk the ninth. Reordering them changes both the written bytes
  // and the array inputs that read correctly.
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t(
        "Ornek", {alan<&Ornek::ad>("ad"),
                  alan<&Ornek::sayi>("sayi"),
                  alan<&Ornek::port>("port", Varlik::Varsayilanli),
                  alan<&Ornek::buyuk>("buyuk", Varlik::Varsayilanli),
                  alan<&Ornek::isaretli>("isaretli", Varlik::Varsayilanli),
                  alan<&Ornek::sozcuk, json::UsizeTuru>("sozcuk", Varlik::Varsayilanli),
                  alan<&Ornek::bayrak>("bayrak", Varlik::Varsayilanli),
                  alan<&Ornek::secim>("secim", Varlik::Secimli),
                  alan<&Ornek::renk>("renk", Varlik::Varsayilanli),
                  alan<&Ornek::baytlar>("baytlar", Varlik::Varsayilanli),
                  alan<&Ornek::cift>("cift", Varlik::Varsayilanli),
                  alan<&Ornek::yazilmaz>("yazilmaz", Varlik::Varsayilanli, true)});
    return t;
  }
};

// Success becomes the text "(okundu)", so an input that is wrongly accepted shows up as a plain
// text mismatch, and hata() is not called on a successful result.
std::string hata_metni(const json::Okunan<OrnekSurum>& s) { return s ? "(okundu)" : s.hata().mesaj; }

// ---- Sözdizimi: genel değer okuyucusunun iletileri ve konumları ----

struct HataDurumu {
  // A std::string and not a character pointer, since some rows build their input by concatenation
  // or by repeating a character.
  std::string girdi;
  std::string beklenen;
};

TEST(JsonSozdizimi, IletilerVeKonumlar) {
  // Cut-off input and wrong input give different messages: "tru" could still become true and is an
  // EOF error, while "trux" is refused at its fourth byte. Likewise "-" is EOF but "-a" is an
  // invalid number.
  const std::vector<HataDurumu> durumlar = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nulx", "expected ident at line 1 column 4"},
      {"@", "expected value at line 1 column 1"},
      {"[1,@]", "expected value at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\u12\"", "unexpected end of hex escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},  // UTF-8 ile kodlanmış vekil
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},      // fazla uzun kodlama
      {"[] x", "trailing characters at line 1 column 4"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"1\n\t2", "trailing characters at line 2 column 2"},
      {"{\"ğ\":1,\n\"ş\": x}", "expected value at line 2 column 7"},  // sütun bayt sayar
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& d : durumlar) {
    auto s = json_deger_oku(d.girdi);
    // ASSERT and not EXPECT, because the next statement asks for the error, which exists only if
    // the reading failed.
    ASSERT_FALSE(s) << d.girdi;
    EXPECT_EQ(s.hata().mesaj, d.beklenen) << "girdi: " << d.girdi;
  }
}

TEST(JsonSozdizimi, GecerliMetinler) {
  // The number rows sit on the edges of the integer types: 18446744073709551615 is the largest
  // unsigned 64-bit value and -9223372036854775808 the smallest signed one, and both survive digit
  // for digit. 1e-400 is too small for a double and becomes 0.0 without an error, whereas 1e400 is
  // refused.
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {" \t\r\n{\"a\" : [ 1 , -2 , 3.5 , true , false , null ] } \n\t ", "{\"a\":[1,-2,3.5,true,false,null]}"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e7\\ud83d\\ude00\"", "\"\\\"\\\\/\\b\\f\\n\\r\\tAç😀\""},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},  // 64 biti aşan tamsayı: ondalık
      {"-9223372036854775808", "-9223372036854775808"},
      {"-0", "0"},
      {"1e-400", "0.0"},
      {"{\"b\":1,\"a\":2,\"b\":3}", "{\"a\":2,\"b\":3}"},  // sonuncu kalır, anahtarlar sıralı
      {"\"\\u0000\"", "\"\\u0000\""},
      {"[[],{}]", "[[],{}]"},
  };
  for (const auto& [girdi, beklenen] : durumlar) {
    auto s = json_deger_oku(girdi);
    ASSERT_TRUE(s) << girdi << ": " << s.hata().mesaj;
    EXPECT_EQ(json_degeri_yaz(*s), beklenen) << girdi;
  }
  // 127 nested arrays are the deepest that pass. The error table above shows that the 128th
  // opening bracket is refused, so the two tests pin the limit from both sides.
  std::string derin = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(json_deger_oku(derin));
}

// The detailed reader returns message, line and column as separate fields, so the message has no
// "at line ..." ending. After two newlines the third line is "3 4]", and its unexpected 4 is the
// third byte.
TEST(JsonSozdizimi, AyrintiliHataSatirVeSutunVerir) {
  auto s = json::deger_ayrintili_oku("[1,\n2,\n3 4]");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.hata().ileti, "expected `,` or `]`");
  EXPECT_EQ(s.hata().satir, 3u);
  EXPECT_EQ(s.hata().sutun, 3u);
}

TEST(JsonSozdizimi, AtlananDegerinDerinligiSinirsiz) {
  // Kaydın tanımadığı anahtarın değeri sınırsız derinlikte atlanır; bellek düzey başına bayt.
  std::string derin = std::string(5000, '[') + std::string(5000, ']');
  // The deep value comes first and the real fields after it. Getting yapi == 2 shows that the
  // skipping stopped exactly at the end of the nested value and normal reading went on from there.
  auto s = json::oku<OrnekSurum>(R"({"x":)" + derin + R"(,"surum":"1","yapi":2,"boyut":3,"sha256":"h"})");
  ASSERT_TRUE(s) << s.hata().mesaj;
  EXPECT_EQ(s->yapi, 2u);
  // Okunan değerde sınır vardır.
  EXPECT_EQ(json_deger_oku(derin).hata().mesaj, "recursion limit exceeded at line 1 column 128");
}

// ---- Kayıtlar ----

TEST(JsonKayit, SurumIletileri) {
  // For a refused value the column is its last byte, even for a composite: in {"yapi":[1,2]} the
  // value starts at byte 9 and is reported at 13. A repeated key is reported at the end of the
  // second key, before its value. "invalid value" means an integer outside the range, "invalid
  // type" means anything that is not an integer, and 1.0 belongs to the second group although it
  // is whole.
  const std::vector<HataDurumu> durumlar = {
      {R"({"surum":"1"})", "missing field `yapi` at line 1 column 13"},
      {R"(["1.2"])", "invalid length 1, expected struct Surum with 5 elements at line 1 column 7"},
      {R"(["1",2,3,"h","n",6])", "trailing characters at line 1 column 18"},
      {R"(["1",2,3,"h","n",])", "trailing comma at line 1 column 18"},
      {R"({"surum":"1","surum":"2"})", "duplicate field `surum` at line 1 column 20"},
      {R"({"surum":1})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"("x")", "invalid type: string \"x\", expected struct Surum at line 1 column 3"},
      {R"("a\"b")", "invalid type: string \"a\\\"b\", expected struct Surum at line 1 column 6"},
      {R"(12)", "invalid type: integer `12`, expected struct Surum at line 1 column 2"},
      {R"(null)", "invalid type: null, expected struct Surum at line 1 column 4"},
      {R"({"yapi":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"yapi":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 11"},
      {R"({"yapi":1e20})", "invalid type: floating point `1e20`, expected u64 at line 1 column 12"},
      {R"({"yapi":[1,2]})", "invalid type: sequence, expected u64 at line 1 column 13"},
      {R"({"yapi":{"a":1}})", "invalid type: map, expected u64 at line 1 column 15"},
      {R"({"yapi":true})", "invalid type: boolean `true`, expected u64 at line 1 column 12"},
      {R"({"surum":"1","yapi":2,"boyut":3,"sha256":"h"} x)", "trailing characters at line 1 column 47"},
      {R"({"surum":"1","yapi":2,"boyut":3,"sha256":"h",})", "trailing comma at line 1 column 46"},
      {"{\"surum\":\"1\",\n\"yapi\":2,\n\"boyut\":\"3\"}", "invalid type: string \"3\", expected u64 at line 3 column 11"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(hata_metni(json::oku<OrnekSurum>(d.girdi)), d.beklenen) << d.girdi;
}

TEST(JsonKayit, BilinmeyenAnahtarAtlanirSiraOnemsiz) {
  // The keys come in reverse order, and the unknown key holds a nested object with a null and an
  // escape, so skipping has to get past brackets and quotes correctly before the known fields are
  // reached.
  auto s = json::oku<OrnekSurum>(
      R"({"gelecek":{"a":[1,{"b":null}],"c":"\u00e7"},"sha256":"h","boyut":3,"yapi":2,"surum":"1.2"})");
  ASSERT_TRUE(s) << s.hata().mesaj;
  EXPECT_EQ(s->surum, "1.2");
  EXPECT_EQ(s->yapi, 2u);
  EXPECT_EQ(s->boyut, 3u);
  // notlar is absent from the input, so this is the default from the member.
  EXPECT_EQ(s->notlar, "");
  // Büyük küçük harf farkı başka anahtardır: "Surum" atlanır, "surum" eksik kalır.
  EXPECT_EQ(hata_metni(json::oku<OrnekSurum>(R"({"Surum":"1","yapi":2,"boyut":3,"sha256":"h"})")),
            "missing field `surum` at line 1 column 45");
  // Atlanan değer de iyi biçimli olmalı.
  EXPECT_EQ(hata_metni(json::oku<OrnekSurum>(R"({"x":[1,}])")), "expected value at line 1 column 9");
}

// Elements are matched to fields by position. Four elements are enough for five fields because the
// last one has a default; the second input gives all five, with white space between tokens and a
// newline after the end.
TEST(JsonKayit, DiziBicimi) {
  auto s = json::oku<OrnekSurum>(R"(["1",2,3,"h"])");
  ASSERT_TRUE(s) << s.hata().mesaj;
  EXPECT_EQ(s->sha256, "h");
  EXPECT_EQ(s->notlar, "");
  auto t = json::oku<OrnekSurum>("[ \"1\" , 2 , 3 , \"h\" , \"not\" ]\n");
  ASSERT_TRUE(t) << t.hata().mesaj;
  EXPECT_EQ(t->notlar, "not");
}

TEST(JsonKayit, DegerTurleriVeAraliklar) {
  // This prefix is 19 bytes long and supplies the two required fields. A column in the rows below
  // is 19 plus the offset in the appended part: "port":65536 is 12 bytes, which gives column 31.
  const std::string on = R"({"ad":"a","sayi":1,)";
  // Integer rows step just past a limit: 65536 for u16, 4294967296 for u32, 256 for u8. An enum
  // value may be a string or an object with one key whose value is null, so
  // {"Mor":null,"Gri":null} fails at the comma, where the closing brace was required.
  const std::vector<HataDurumu> durumlar = {
      {on + R"("sayi":2})", "duplicate field `sayi` at line 1 column 25"},
      {R"({"ad":"a","sayi":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"({"ad":"a","sayi":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
      {on + R"("port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 31"},
      {on + R"("buyuk":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 29"},
      {on + R"("isaretli":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 49"},
      {on + R"("sozcuk":-3})", "invalid value: integer `-3`, expected usize at line 1 column 30"},
      {on + R"("bayrak":null})", "invalid type: null, expected a boolean at line 1 column 32"},
      {on + R"("bayrak":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 34"},
      {on + R"("bayrak":1})", "invalid type: integer `1`, expected a boolean at line 1 column 29"},
      {on + R"("secim":5})", "invalid type: integer `5`, expected a string at line 1 column 28"},
      {on + R"("renk":"Pembe"})", "unknown variant `Pembe`, expected one of `Mavi`, `Yesil`, `Sari`, `Kirmizi`, `Mor`, `Gri` at line 1 column 33"},
      {on + R"("renk":null})", "expected value at line 1 column 27"},
      {on + R"("renk":3})", "expected value at line 1 column 27"},
      {on + R"("renk":{"Mor":1}})", "invalid type: integer `1`, expected unit at line 1 column 34"},
      {on + R"("renk":{"Mor":null,"Gri":null}})", "expected value at line 1 column 38"},
      {on + R"("baytlar":[0,256]})", "invalid value: integer `256`, expected u8 at line 1 column 35"},
      {on + R"("baytlar":"ab"})", "invalid type: string \"ab\", expected a sequence at line 1 column 33"},
      {on + R"("cift":["a"]})", "invalid length 1, expected a tuple of size 2 at line 1 column 31"},
      {on + R"("cift":["a",1,2]})", "trailing characters at line 1 column 34"},
      {on + R"("cift":{}})", "invalid type: map, expected a tuple of size 2 at line 1 column 28"},
      {R"({"ad":"\uD83D\uDE00","sayi":1})", "(okundu)"},
      {R"(["a"])", "invalid length 1, expected struct Ornek with 12 elements at line 1 column 5"},
  };
  for (const auto& d : durumlar) {
    auto s = json::oku<Ornek>(d.girdi);
    // The text is chosen here again because hata_metni takes the result type of OrnekSurum, not of
    // this record.
    EXPECT_EQ(s ? "(okundu)" : s.hata().mesaj, d.beklenen) << d.girdi;
  }
}

TEST(JsonKayit, VarsayilanlarSecimliVeSayimBicimleri) {
  // 4294967295 is the largest u32, one below the value refused in the error table. The enum is
  // given in its object form, {"Mor":null}.
  auto s = json::oku<Ornek>(R"({"ad":"a","sayi":4294967295,"secim":null,"renk":{"Mor":null}})");
  ASSERT_TRUE(s) << s.hata().mesaj;
  EXPECT_EQ(s->sayi, 4294967295u);
  EXPECT_EQ(s->sozcuk, 6u);
  EXPECT_TRUE(s->bayrak);
  EXPECT_FALSE(s->secim);
  EXPECT_EQ(s->renk, OrnekRenk::Mor);
  auto t = json::oku<Ornek>(R"({"ad":"a","sayi":0,"secim":"x","renk":"Sari","baytlar":[0,17,255],"cift":["k",-5],"isaretli":-9223372036854775808})");
  ASSERT_TRUE(t) << t.hata().mesaj;
  EXPECT_EQ(t->secim, "x");
  EXPECT_EQ(t->renk, OrnekRenk::Sari);
  EXPECT_EQ(t->baytlar, (std::vector<std::uint8_t>{0, 17, 255}));
  EXPECT_EQ(t->cift, (std::pair<std::string, std::int64_t>{"k", -5}));
  EXPECT_EQ(t->isaretli, std::numeric_limits<std::int64_t>::min());
  // Dizi biçiminde seçimli alanın elemanı bulunmalıdır (varsayılanlı değilse).
  auto d = json::oku<Ornek>(R"(["a",1,2,3,4,5,false])");
  // Seven elements end at bayrak. The next field, secim, may be missing as a key in an object, but
  // in an array its position has to be filled, with null if need be.
  ASSERT_FALSE(d);
  EXPECT_EQ(d.hata().mesaj, "invalid length 7, expected struct Ornek with 12 elements at line 1 column 21");
  auto e = json::oku<Ornek>(R"(["a",1,2,3,4,5,false,null,"Rdp"])");
  ASSERT_FALSE(e);  // "Rdp" bir Renk değildir
  EXPECT_EQ(e.hata().mesaj,
            "unknown variant `Rdp`, expected one of `Mavi`, `Yesil`, `Sari`, `Kirmizi`, `Mor`, `Gri` at line 1 column 31");
  // Nine elements, with null for secim, are enough, since the three fields after renk have
  // defaults.
  auto f = json::oku<Ornek>(R"(["a",1,2,3,4,5,false,null,"Mavi"])");
  ASSERT_TRUE(f) << f.hata().mesaj;
  EXPECT_EQ(f->port, 2u);
  EXPECT_EQ(f->sozcuk, 5u);
  EXPECT_FALSE(f->bayrak);
}

TEST(JsonKayit, IkiBicimdeYazim) {
  Ornek o;
  o.ad = "a\"b\\c\t\x01ğ/";
  o.sayi = 7;
  o.isaretli = -3;
  o.baytlar = {0, 17, 255};
  o.cift = {"k", 1};
  // Fields come out in the order of the definition, not sorted. The empty secim is written as
  // null, and the empty yazilmaz does not appear.
  EXPECT_EQ(json::yaz(o),
            R"({"ad":"a\"b\\c\t\u0001ğ/","sayi":7,"port":0,"buyuk":0,"isaretli":-3,"sozcuk":6,)"
            R"("bayrak":true,"secim":null,"renk":"Gri","baytlar":[0,17,255],"cift":["k",1]})");
  o.yazilmaz = "w";
  // Emptied so that the indented output shows both list shapes: an empty list stays on one line as
  // [], while the pair is spread over several lines.
  o.baytlar.clear();
  const std::string girintili = json::girintili_yaz(o);
  EXPECT_EQ(girintili,
            "{\n  \"ad\": \"a\\\"b\\\\c\\t\\u0001ğ/\",\n  \"sayi\": 7,\n  \"port\": 0,\n  \"buyuk\": 0,\n"
            "  \"isaretli\": -3,\n  \"sozcuk\": 6,\n  \"bayrak\": true,\n  \"secim\": null,\n"
            "  \"renk\": \"Gri\",\n  \"baytlar\": [],\n  \"cift\": [\n    \"k\",\n    1\n  ],\n"
            "  \"yazilmaz\": \"w\"\n}");
  // Yazılan geri okunur.
  auto g = json::oku<Ornek>(girintili);
  // Reading the indented text back checks that escapes and white space lose nothing: ad must equal
  // the original, including its control character.
  ASSERT_TRUE(g) << g.hata().mesaj;
  EXPECT_EQ(g->ad, o.ad);
  EXPECT_EQ(g->yazilmaz, "w");
}

// Son bağlantılar biçiminde bir kayıt: girintili yazımın örneği.
struct Son {
  // The member order is used by the brace initialisation in the next test; hedef and ad are both
  // strings, so swapping them would still compile and show up only in the expected text.
  std::string hedef, ad;
  std::optional<std::uint32_t> numara;
  std::uint64_t zaman = 0;
  Tip tur = Tip::Kestrova;
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t("SonBaglanti", {alan<&Son::hedef>("hedef"), alan<&Son::ad>("ad"),
                                                      alan<&Son::numara>("numara", Varlik::Secimli),
                                                      alan<&Son::zaman>("zaman"),
                                                      alan<&Son::tur>("tur", Varlik::Varsayilanli)});
    return t;
  }
};

TEST(JsonYazim, GirintiliListeBaytBayt) {
  // numara is left empty on purpose, so the expected text also fixes that an empty optional is
  // written as null in a list element.
  std::vector<Son> l{{"1.2.3.4", "Ofis", std::nullopt, 1700000000, Tip::Rdp}};
  EXPECT_EQ(json::girintili_yaz(l),
            "[\n  {\n    \"hedef\": \"1.2.3.4\",\n    \"ad\": \"Ofis\",\n    \"numara\": null,\n"
            "    \"zaman\": 1700000000,\n    \"tur\": \"Rdp\"\n  }\n]");
  // An empty list gives the same two bytes in both forms, with no newline between the brackets.
  // bilinenleri_json_yaz follows the indented form, and its empty map is likewise just {}.
  EXPECT_EQ(json::girintili_yaz(std::vector<Son>{}), "[]");
  EXPECT_EQ(json::yaz(std::vector<Son>{}), "[]");
  EXPECT_EQ(bilinenleri_json_yaz({}), "{}");
  EXPECT_EQ(bilinenleri_json_yaz({{"123456789", "ab"}}), "{\n  \"123456789\": \"ab\"\n}");
}

TEST(JsonYazim, DizeKacisi) {
  std::string s;
  json_dize_yaz(s, "a\"b\\c\td\x01\x1f\x7f\b\f\n\r/ğ");
  EXPECT_EQ(s, "\"a\\\"b\\\\c\\td\\u0001\\u001f\x7f\\b\\f\\n\\r/ğ\"");
}

TEST(JsonYazim, OndalikEnKisaBicim) {
  // The rows mark where the form changes: 1e15 is written out in full but 1e16 uses an exponent,
  // and 0.00001 is written out while 1e-6 is not. Whole numbers written out get ".0", which keeps
  // them from being read back as integers. NaN and infinity have no JSON form and become null.
  const std::vector<std::pair<double, std::string>> durumlar = {
      {1.0, "1.0"},       {1e20, "1e20"},         {1e16, "1e16"},     {1e15, "1000000000000000.0"},
      {0.00001, "0.00001"}, {1e-6, "1e-6"},       {1.5e-7, "1.5e-7"}, {123.456, "123.456"},
      {-2.5, "-2.5"},     {0.1, "0.1"},           {0.0, "0.0"},       {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::nan(""), "null"}, {INFINITY, "null"}, {12345678.0, "12345678.0"}, {-1e-300, "-1e-300"},
  };
  for (const auto& [x, b] : durumlar) {
    std::string s;
    json_ondalik_yaz(s, x);
    EXPECT_EQ(s, b) << x;
    // The values written as null are left out here, since they cannot come back as a number. For
    // the rest the comparison is exact, not approximate: the shortest text still has to give the
    // same double.
    if (std::isfinite(x)) {
      auto d = json_deger_oku(s);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->ondalik(), x);
    }
  }
}

TEST(JsonGenel, AnahtarlarSiraliYazilir) {
  json::Deger d = json::Deger::bos_nesne();
  // The keys go in as t, m, p and are written as m, p, t. An object tree therefore does not
  // remember insertion order, unlike a record written directly.
  d.koy("t", 1u);
  d.koy("m", std::int64_t{-1});
  d.koy("p", json::Liste{json::Deger(), true, "x", 2.5});
  EXPECT_EQ(json_degeri_yaz(d), R"({"m":-1,"p":[null,true,"x",2.5],"t":1})");
  ASSERT_NE(d.bul("p"), nullptr);
  EXPECT_EQ(d.bul("q"), nullptr);
  // Setting an existing key replaces its value, even with one of another type: the integer -1
  // becomes a string, and no second "m" appears.
  d.koy("m", "yeni");
  EXPECT_EQ(json_degeri_yaz(d), R"({"m":"yeni","p":[null,true,"x",2.5],"t":1})");
  // Kayıt genel değere konunca anahtarları sıralanır.
  OrnekSurum s{"1", 2, 3, "h", ""};
  EXPECT_EQ(json_degeri_yaz(json::degere_cevir(s)), R"({"boyut":3,"notlar":"","sha256":"h","surum":"1","yapi":2})");
}

// ---- Koleksiyonlar ----

TEST(JsonKoleksiyon, KumeHaritaYol) {
  // The set drops the repeated "b" and writes its members sorted, so the output can differ from
  // the input that was read.
  auto k = metin_kumesi_oku(R"(["b","a","b"])");
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, (MetinKumesi{"a", "b"}));
  EXPECT_EQ(json_kume_yaz(*k), R"(["a","b"])");
  EXPECT_EQ(metin_kumesi_oku(R"(["a",1])").hata().mesaj,
            "invalid type: integer `1`, expected a string at line 1 column 6");

  // A repeated key in a map is accepted and the last value wins, so x ends up as "3". In a record
  // the same repetition is a "duplicate field" error.
  auto h = metin_haritasi_json_oku(R"({"x":"1","y":"2","x":"3"})");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (MetinHaritasi{{"x", "3"}, {"y", "2"}}));
  EXPECT_EQ(json_harita_yaz(*h), R"({"x":"3","y":"2"})");
  EXPECT_EQ(metin_haritasi_json_oku(R"({"x":1})").hata().mesaj,
            "invalid type: integer `1`, expected a string at line 1 column 6");
  EXPECT_EQ(metin_haritasi_json_oku(R"([])").hata().mesaj,
            "invalid type: sequence, expected a map at line 1 column 2");

  auto y = pano_dosyalari_json_oku(R"(["/tmp/a b","/ğ"])");
  ASSERT_TRUE(y);
  ASSERT_EQ(y->size(), 2u);
  EXPECT_EQ((*y)[1], std::filesystem::path("/ğ"));
  EXPECT_EQ(pano_dosyalari_json_oku(R"(["/a",5])").hata().mesaj,
            "invalid type: integer `5`, expected path string at line 1 column 7");
  EXPECT_EQ(pano_dosyalari_json_oku(R"({})").hata().mesaj,
            "invalid type: map, expected a sequence at line 1 column 2");

  // Writing paths returns a result that can fail, because a file name may hold bytes that are not
  // UTF-8 and JSON text cannot carry them.
  auto yaz = yol_listesi_json_yaz({"/tmp/a\"b", "/ğ"});
  ASSERT_TRUE(yaz);
  EXPECT_EQ(*yaz, R"(["/tmp/a\"b","/ğ"])");
  EXPECT_EQ(*yol_listesi_json_yaz({}), "[]");
  // One bad path among good ones fails the whole call; no partial list is returned.
  auto kotu = yol_listesi_json_yaz({"/a", std::filesystem::path(std::string("/b\xff"))});
  ASSERT_FALSE(kotu);
  EXPECT_EQ(kotu.hata().mesaj, "path contains invalid UTF-8 characters");
}

// ---- Etiketli iletiler ----

struct Durum {
  std::string ad;
  std::uint32_t sayi = 0;
  // The name given to the definition is also the value of the "tur" tag for this alternative, so
  // changing it changes the messages on the wire as well as the error texts.
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t("Durum", {alan<&Durum::ad>("ad"), alan<&Durum::sayi>("sayi")});
    return t;
  }
};
struct Tamam {
  static const json::KayitTanimi& json_tanimi() {
    // An empty field list: the message consists of its tag alone and is written as
    // {"tur":"Tamam"}.
    static const json::KayitTanimi t("Tamam", {});
    return t;
  }
};
struct Bilgi {
  std::string metin;
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t("Bilgi", {alan<&Bilgi::metin>("metin")});
    return t;
  }
};
using Ileti = std::variant<Durum, Tamam, Bilgi>;

// The second argument names the whole family in the error for input that is neither an object nor
// an array, such as a bare string. The list of known tags follows the order of the variant's
// alternatives.
json::Okunan<Ileti> ileti_oku(std::string_view s) { return json::etiketli_oku<Ileti>(s, "Sunucudan"); }
std::string ileti_hatasi(std::string_view s) {
  auto r = ileti_oku(s);
  return r ? "(okundu)" : r.hata().mesaj;
}

TEST(JsonEtiketli, EtiketHerYerde) {
  // The tag may come after fields of the message, so these have to be read before their type is
  // known. In the array form the tag is the first element and the fields follow by position.
  for (std::string_view s : {R"({"tur":"Durum","ad":"x","sayi":3})", R"({"ad":"x","sayi":3,"tur":"Durum"})",
                             R"({"ad":"x","tur":"Durum","sayi":3,"yeni":[1]})", R"(["Durum","x",3])"}) {
    auto r = ileti_oku(s);
    ASSERT_TRUE(r) << s << ": " << r.hata().mesaj;
    ASSERT_EQ(r->index(), 0u);
    EXPECT_EQ(std::get<Durum>(*r).ad, "x");
    EXPECT_EQ(std::get<Durum>(*r).sayi, 3u);
  }
  // An unknown key is skipped even when the alternative has no fields at all.
  auto t = ileti_oku(R"({"tur":"Tamam","hic":{"bir":"sey"}})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index(), 1u);
  EXPECT_EQ(json::etiketli_yaz(Ileti{Durum{"a", 1}}), R"({"tur":"Durum","ad":"a","sayi":1})");
  EXPECT_EQ(json::etiketli_yaz(Ileti{Tamam{}}), R"({"tur":"Tamam"})");
  EXPECT_EQ(json::etiketli_yaz(Ileti{Bilgi{"ç\n"}}), R"({"tur":"Bilgi","metin":"ç\n"})");
}

TEST(JsonEtiketli, Hatalar) {
  // In the third-from-usual order, {"sayi":-1,"tur":"Durum",...}, the error still points at column
  // 10, the end of -1, though the type became known later. In the array form the tag is not
  // counted: ["Durum","x"] has length 1 against 2 expected elements.
  const std::vector<HataDurumu> durumlar = {
      {R"({"ad":"x"})", "missing field `tur` at line 1 column 10"},
      {R"({"tur":"Yok"})", "unknown variant `Yok`, expected one of `Durum`, `Tamam`, `Bilgi` at line 1 column 12"},
      {R"({"tur":"Tamam","tur":"Tamam"})", "duplicate field `tur` at line 1 column 20"},
      {R"({"tur":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 8"},
      {R"({"tur":"Durum","ad":"x"})", "missing field `sayi` at line 1 column 24"},
      {R"({"sayi":-1,"tur":"Durum","ad":"x"})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"({"tur":"Durum","ad":"x","ad":"y","sayi":1})", "duplicate field `ad` at line 1 column 28"},
      {R"({"tur":"Durum","ad":"x","sayi":1,})", "trailing comma at line 1 column 34"},
      {R"([])", "missing field `tur` at line 1 column 2"},
      {R"(["Durum","x"])", "invalid length 1, expected struct Durum with 2 elements at line 1 column 13"},
      {R"(["Tamam",1])", "trailing characters at line 1 column 10"},
      {R"("Tamam")", "invalid type: string \"Tamam\", expected internally tagged enum Sunucudan at line 1 column 7"},
      {R"({"tur":"Tamam"}x)", "trailing characters at line 1 column 16"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(ileti_hatasi(d.girdi), d.beklenen) << d.girdi;
}

// ---- Değer ağacından okuma (konumsuz) ----

struct OrnekKdf {
  std::uint32_t m = 0, t = 0, p = 0;
  // None of the three fields is optional or defaulted, so the array form needs exactly three
  // elements.
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi d("Kdf",
                                     {alan<&OrnekKdf::m>("m"), alan<&OrnekKdf::t>("t"), alan<&OrnekKdf::p>("p")});
    return d;
  }
};
struct Grup {
  std::string id;
  std::int64_t keyVersion = 0;
  std::optional<OrnekKdf> kdf;
  // Two levels of absence: null or a missing key leaves the optional empty, while an empty array
  // would give a list with no members.
  std::optional<std::vector<std::string>> kisiler;
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi d("HamGrup", {alan<&Grup::id>("id"), alan<&Grup::keyVersion>("keyVersion"),
                                                 alan<&Grup::kdf>("kdf", Varlik::Secimli),
                                                 alan<&Grup::kisiler>("kisiler", Varlik::Secimli)});
    return d;
  }
};

// Reads in two steps, text to tree and tree to records, so syntax errors belong to the first step
// and the messages compared here come from the second. The tree is moved into the reader and is
// not used again.
std::string agac_hatasi(std::string_view metin) {
  auto d = json_deger_oku(metin);
  // EXPECT and not ASSERT: the ASSERT macros return without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(d) << metin;
  auto r = json::agactan_oku<std::vector<Grup>>(std::move(*d));
  return r ? "(okundu)" : r.hata().mesaj;
}

TEST(JsonAgac, KonumsuzIletiler) {
  // The tree keeps no positions, so the messages have no line or column. A surplus element is also
  // worded differently: a tree knows its full length and reports "invalid length 4", where the
  // text reader stops at the extra element with "trailing characters". 9223372036854775808 fits
  // the tree as an unsigned integer and is refused only when it is turned into i64.
  const std::vector<HataDurumu> durumlar = {
      {R"([{"id":"a","keyVersion":1,"kdf":[1,2]}])", "invalid length 2, expected struct Kdf with 3 elements"},
      {R"([{"id":"a","keyVersion":1,"kdf":[1,2,3,4]}])", "invalid length 4, expected fewer elements in array"},
      {R"([{"id":"a","keyVersion":1,"kdf":[1,2,3]}])", "(okundu)"},
      {R"([{"id":"a","keyVersion":1,"kdf":{"m":4294967296,"t":1,"p":1}}])", "invalid value: integer `4294967296`, expected u32"},
      {R"([{"id":"a","keyVersion":2.0}])", "invalid type: floating point `2.0`, expected i64"},
      {R"([{"id":"a","keyVersion":9223372036854775808}])", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"([{"id":"a"}])", "missing field `keyVersion`"},
      {R"([{"id":5,"keyVersion":1}])", "invalid type: integer `5`, expected a string"},
      {R"([{"id":"a","keyVersion":1,"kisiler":[1]}])", "invalid type: integer `1`, expected a string"},
      {R"([{"id":"a","keyVersion":1,"kisiler":null,"kdf":null,"yeni":{"x":[]}}])", "(okundu)"},
      {R"([["a",1]])", "invalid length 2, expected struct HamGrup with 4 elements"},
      {R"([["a",1,null,null]])", "(okundu)"},
      {R"([["a",1,null,null,5]])", "invalid length 5, expected fewer elements in array"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence"},
      {R"(["x"])", "invalid type: string \"x\", expected struct HamGrup"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(agac_hatasi(d.girdi), d.beklenen) << d.girdi;
  // A full record with both optional fields filled and a negative keyVersion, to check the values
  // themselves and not just that reading succeeds.
  auto d = json_deger_oku(R"([{"id":"a","keyVersion":-7,"kdf":{"m":65536,"t":3,"p":1},"kisiler":["k"]}])");
  auto r = json::agactan_oku<std::vector<Grup>>(std::move(*d));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].keyVersion, -7);
  EXPECT_EQ((*r)[0].kdf->m, 65536u);
  // The optional is compared directly with a list; an empty optional would compare unequal, so
  // this also checks that the field was filled.
  EXPECT_EQ((*r)[0].kisiler, (std::vector<std::string>{"k"}));
}

}  // namespace
}  // namespace kestrova

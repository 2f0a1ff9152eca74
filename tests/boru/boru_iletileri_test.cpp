/*
 * Checks the JSON line format of the messages that travel in the two directions, sunucudan and
 * istemciden. One test compares the written bytes, one sends values through writer and reader and
 * expects them back unchanged, and two tables feed raw lines to the readers. The tables lean on
 * two small helpers that reduce a read result to the index of the variant alternative, or -1 for a
 * refused line, so the order of the alternatives is checked along with the parsing. The last tests
 * cover the lookup of names and the rounding of transfer counts.
 */
#include "kestrova/boru/boru_iletileri.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// Gives each optional field a value and puts quotes, a middle dot and Turkish letters into the
// strings, so the round trip covers escaping, UTF-8 and the nested pair and tuple shapes. sinama
// keeps its default.
Durum ornek_durum() {
  Durum d;
  d.numara = 123456789;
  d.ad = "Muhasebe \"PC\"";
  d.ip = "192.0.2.7";
  d.port = 7070;
  d.guvenlik_kodu = "34A1·9907·C802";
  d.gecici = "ab12cd";
  d.kalici_var = true;
  d.internet = std::pair<bool, std::string>{true, "İnternetten bağlanılabilir"};
  d.takma = "ofis@firma";
  d.bagli = std::pair<std::string, std::uint32_t>{"Ayşe", 987654321};
  d.aktarim = std::tuple<bool, std::string, std::uint64_t, std::uint64_t>{true, "a.txt", 1048576, 5000000};
  d.ayarlar = Ayarlar{};
  return d;
}

TEST(BoruIletileri, YaziminBaytlari) {
  EXPECT_EQ(sunucudan_yaz(sunucudan::Tamam{}), R"({"tur":"Tamam"})");
  // An empty optional is written as an explicit null; the key is not left out.
  EXPECT_EQ(istemciden_yaz(istemciden::Takma{}), R"({"tur":"Takma","ad":null})");
  EXPECT_EQ(istemciden_yaz(istemciden::OnayYanit{7, true}), R"({"tur":"OnayYanit","kimlik":7,"izin":true})");
  EXPECT_EQ(sunucudan_yaz(sunucudan::Bilgi{"biçimler: a\nmetin: \x01"}),
            R"({"tur":"Bilgi","metin":"biçimler: a\nmetin: \u0001"})");
  Durum bos;
  bos.ad = "pc";
  bos.ayarlar = Ayarlar{};
  // The comparison is byte for byte, so it fixes the order of the keys and the default settings as
  // well: adding or moving a field in Durum or Ayarlar means changing this text.
  EXPECT_EQ(sunucudan_yaz(bos),
            R"({"tur":"Durum","numara":0,"ad":"pc","ip":null,"port":0,"guvenlik_kodu":"","gecici":"","kalici_var":false,)"
            R"("internet":null,"takma":null,"sinama":false,"bagli":null,"aktarim":null,"ayarlar":{"sifre_uzunlugu":6,)"
            R"("oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":false,"pano":true,"dosya":true,)"
            R"("yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})");
  // Unlike the ad of Takma, an empty windowsKullanici drops its key altogether; when it is set, it
  // comes last.
  EXPECT_EQ(istemciden_yaz(istemciden::Hesap{KisiselKimlik{"f1", "c", "j", std::nullopt}}),
            R"({"tur":"Hesap","kimlik":{"firmaId":"f1","cihaz":"c","jeton":"j"}})");
  EXPECT_EQ(istemciden_yaz(istemciden::Hesap{KisiselKimlik{"f1", "c", "j", "S-1"}}),
            R"({"tur":"Hesap","kimlik":{"firmaId":"f1","cihaz":"c","jeton":"j","windowsKullanici":"S-1"}})");
}

TEST(BoruIletileri, GidipGelir) {
  // OnayIste carries the largest 64-bit and 32-bit unsigned values. A reader that passed numbers
  // through double would lose the first one, since 2^64-1 has no exact double.
  const Sunucudan sunucudanlar[] = {ornek_durum(),
                                    sunucudan::Baglandi{"Muhasebe", 123456789},
                                    sunucudan::Bitti{},
                                    sunucudan::Hata{"Kalıcı şifre en az 8 karakter olmalı"},
                                    sunucudan::Tamam{},
                                    sunucudan::Bilgi{"x\ty"},
                                    sunucudan::OnayIste{18446744073709551615ull, "Ali", 4294967295u},
                                    sunucudan::OnayIptal{3}};
  for (const auto& i : sunucudanlar) {
    auto r = sunucudan_json_oku(sunucudan_yaz(i));
    ASSERT_TRUE(r) << sunucudan_yaz(i) << ": " << r.hata().mesaj;
    EXPECT_EQ(*r, i);
    // Messages are separated by line ends on the channel, so a raw newline in the written text
    // would split one message into two.
    EXPECT_EQ(sunucudan_yaz(i).find('\n'), std::string::npos);
  }
  Ayarlar a;
  a.onay = true;
  a.sifre_uzunlugu = 10;
  // Kalici appears with and without a password and Hesap without an identity: an empty optional
  // has to come back empty, not as an empty string or object.
  const Istemciden istemcidenler[] = {istemciden::SifreYenile{}, istemciden::Kalici{"uzun-sifre"}, istemciden::Kalici{},
                                      istemciden::Takma{"ofis@firma"}, istemciden::Kes{}, istemciden::PanoTani{},
                                      istemciden::Tepsi{}, istemciden::OnayYanit{1, false}, istemciden::Ayarlar{a},
                                      istemciden::TepsiKapat{}, istemciden::Hesap{}};
  for (const auto& i : istemcidenler) {
    auto r = istemciden_json_oku(istemciden_yaz(i));
    ASSERT_TRUE(r) << istemciden_yaz(i) << ": " << r.hata().mesaj;
    EXPECT_EQ(*r, i);
  }
}

// Okunan satırın seçeneği (sırası) ya da -1 (reddedildi).
long sunucudan_turu(std::string_view satir) {
  auto r = sunucudan_json_oku(satir);
  // index() is the position in the variant, so reordering the alternatives breaks the tables below
  // even when the reading itself still works.
  return r ? static_cast<long>(r->index()) : -1;
}
// Same reduction for the other direction, with its own numbering: 1 is Kalici, 2 Takma, 7 Ayarlar
// and 9 Hesap.
long istemciden_turu(std::string_view satir) {
  auto r = istemciden_json_oku(satir);
  return r ? static_cast<long>(r->index()) : -1;
}

struct SatirDurumu {
  const char* satir;
  long tur;  // -1: reddedilir
};

// The rows spell out the reader's rules. tur need not come first, and unknown keys are skipped
// even when repeated, but a repeated tur or numara is refused. Required fields may be neither
// missing nor null. Integers must be written as integers and fit their type, so port 70000, -1,
// 1.0 and 1e2 fail. White space may follow the message, other text may not.
TEST(BoruIletileri, SunucudanOkumaKurallari) {
  // Array form without its closing bracket: the type name and then ten values, numara through
  // sinama. The checks after the table append the rest.
  const std::string on_deger = R"(["Durum",1,"pc",null,7070,"k","g",false,null,null,false)";
  const SatirDurumu durumlar[] = {
      {R"({"kimlik":7,"tur":"OnayIptal","fazla":[1,2]})", 7},
      {R"({"tur":"Bitti","x":1})", 2},
      {R"(["Bitti"])", 2},
      {R"(["Bitti",1])", -1},
      {R"(["Baglandi","Muhasebe",123456789])", 1},
      {R"(["Baglandi","Muhasebe"])", -1},
      {R"({"tur":"tamam"})", -1},
      {R"({"tur":"Kes"})", -1},
      {R"({"tur":3})", -1},
      {R"({"tur":"Tamam","tur":"Tamam"})", -1},
      {R"({"mesaj":"x"})", -1},
      {R"({"tur":"Hata"})", -1},
      {R"({"tur":"Hata","mesaj":null})", -1},
      {R"({"tur":"Tamam"}  )" "\r", 4},
      {R"({"tur":"Tamam"} x)", -1},
      {"", -1},
      {"   ", -1},
      {R"("Tamam")", -1},
      {"null", -1},
      {"7", -1},
      {"[]", -1},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", 0},
      {R"({"tur":"Durum","numara":1,"ad":"a","guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":70000,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":-1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":1.0,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":1e2,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":1,"numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", -1},
      {R"({"tur":"Durum","x":1,"x":2,"numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})", 0},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false,"bagli":["Muhasebe",123456789]})", 0},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false,"bagli":["Muhasebe"]})", -1},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false,"bagli":{"ad":"Muhasebe"}})", -1},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":null,"sinama":false})", -1},
      {R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false,"ayarlar":{"onay":null}})", -1},
  };
  for (const auto& d : durumlar) EXPECT_EQ(sunucudan_turu(d.satir), d.tur) << d.satir;
  // Dizi biçiminde `Durum`: ilk on değer yeter, dokuzu yetmez, on üçten fazlası reddedilir.
  EXPECT_EQ(sunucudan_turu(on_deger + "]"), 0);
  // Nine values end at takma, and the tenth, sinama, is a required field.
  EXPECT_EQ(sunucudan_turu(R"(["Durum",1,"pc",null,7070,"k","g",false,null,null])"), -1);
  // The three added values are bagli, aktarim and ayarlar, all of which may be null. That makes
  // thirteen, in line with index 12 for ayarlar in durum_alani_coz.
  EXPECT_EQ(sunucudan_turu(on_deger + R"(,null,null,null])"), 0);
  EXPECT_EQ(sunucudan_turu(on_deger + R"(,null,null,null,1])"), -1);
  auto d = sunucudan_json_oku(on_deger + "]");
  ASSERT_TRUE(d);
  // Fields cut off the end of the array read as empty, just like ip, which was given as null.
  const auto& durum = std::get<Durum>(*d);
  EXPECT_FALSE(durum.ip);
  EXPECT_FALSE(durum.bagli);
  EXPECT_FALSE(durum.aktarim);
  EXPECT_FALSE(durum.ayarlar);
  // 127 düzey iç içe kabul, 128. düzey reddedilir (ileti nesnesi birinci düzeydir).
  auto ic_ice = [](int duzey) {
    // The loops add duzey - 1 arrays inside the object, so ic_ice(127) holds 126 of them. They sit
    // under the unknown key x, which shows that the depth limit also covers values that are
    // skipped.
    std::string s = R"({"tur":"Tamam","x":)";
    for (int i = 1; i < duzey; ++i) s += '[';
    for (int i = 1; i < duzey; ++i) s += ']';
    return s + "}";
  };
  EXPECT_EQ(sunucudan_turu(ic_ice(127)), 4);
  EXPECT_EQ(sunucudan_turu(ic_ice(128)), -1);
}

TEST(BoruIletileri, IstemcidenOkumaKurallari) {
  // An array must carry the value of its optional field, so ["Takma"] fails and ["Takma",null] is
  // read, whereas the object form of Kalici may leave the field out. izin takes a bool, not 1. An
  // empty settings object is enough, but an identity without jeton is not.
  const SatirDurumu durumlar[] = {
      {R"({"tur":"Kalici"})", 1},
      {R"(["Takma"])", -1},
      {R"(["Takma",null])", 2},
      {R"({"tur":"OnayYanit","kimlik":1})", -1},
      {R"({"tur":"OnayYanit","kimlik":1,"izin":1})", -1},
      {R"({"tur":"Ayarlar"})", -1},
      {R"({"tur":"Ayarlar","ayarlar":{}})", 7},
      {R"({"tur":"Ayarlar","ayarlar":[8,false]})", 7},
      {R"({"tur":"Hesap","kimlik":{"firmaId":"f","cihaz":"c"}})", -1},
      {R"({"tur":"Hesap","kimlik":["f","c","j"]})", 9},
      {R"({"tur":"Tamam"})", -1},
  };
  for (const auto& d : durumlar) EXPECT_EQ(istemciden_turu(d.satir), d.tur) << d.satir;
  auto k = istemciden_json_oku(R"({"tur":"Kalici"})");
  ASSERT_TRUE(k);
  EXPECT_FALSE(std::get<istemciden::Kalici>(*k).sifre);
  auto a = istemciden_json_oku(R"({"tur":"Ayarlar","ayarlar":[8,false]})");
  ASSERT_TRUE(a);
  // The array fills the settings in order: 8 goes to sifre_uzunlugu, false to
  // oturumdan_sonra_yenile, and pano, beyond the end, keeps its default true.
  EXPECT_EQ(std::get<istemciden::Ayarlar>(*a).ayarlar.sifre_uzunlugu, 8u);
  EXPECT_FALSE(std::get<istemciden::Ayarlar>(*a).ayarlar.oturumdan_sonra_yenile);
  EXPECT_TRUE(std::get<istemciden::Ayarlar>(*a).ayarlar.pano);
  // Kanalın okuyucusu ayar anahtarlarını dosyanınkiyle aynı tanıyıcıyla eşler: başka harfle
  // yazılmış anahtar atlanır.
  auto b = istemciden_json_oku(R"({"tur":"Ayarlar","ayarlar":{"Dosya":false,"pano ":false,"onay":true}})");
  ASSERT_TRUE(b);
  // "Dosya" and "pano " with its trailing space match no key exactly, so their false values are
  // dropped and the defaults stay; onay shows that the rest of the object is still applied.
  EXPECT_TRUE(std::get<istemciden::Ayarlar>(*b).ayarlar.dosya);
  EXPECT_TRUE(std::get<istemciden::Ayarlar>(*b).ayarlar.pano);
  EXPECT_TRUE(std::get<istemciden::Ayarlar>(*b).ayarlar.onay);
}

TEST(BoruIletileri, EtiketVeAlanSiralari) {
  // For type names the number is the position in the variant, for fields the position in the array
  // form. The match is case-sensitive, and each direction knows its own names.
  EXPECT_EQ(sunucudan_turu_coz("Durum"), 0u);
  EXPECT_EQ(sunucudan_turu_coz("OnayIptal"), 7u);
  EXPECT_EQ(sunucudan_turu_coz("durum"), std::nullopt);
  EXPECT_EQ(istemciden_turu_coz("Hesap"), 9u);
  EXPECT_EQ(istemciden_turu_coz("Durum"), std::nullopt);
  EXPECT_EQ(durum_alani_coz("numara"), 0u);
  EXPECT_EQ(durum_alani_coz("ayarlar"), 12u);
  // tur selects the message and takes no place among the fields of Durum.
  EXPECT_EQ(durum_alani_coz("tur"), std::nullopt);
}

TEST(BoruIletileri, AktarimYuvarlamasi) {
  // Rounds down to a multiple of 1048576: 3145727 is one byte short of three steps and gives two,
  // 1048575 gives zero, and an exact multiple stays as it is.
  EXPECT_EQ(aktarim_adimina_yuvarla(3145727), 2097152u);
  EXPECT_EQ(aktarim_adimina_yuvarla(1048575), 0u);
  EXPECT_EQ(aktarim_adimina_yuvarla(1048576), 1048576u);
}

}  // namespace
}  // namespace kestrova

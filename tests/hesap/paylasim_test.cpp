// Paylaşım çağrıları (sınama hesap sunucusuna gerçek HTTPS), yanıt kayıtlarının okunması, bitiş
// metni ve izin etiketi.
#include "kestrova/hesap/paylasim.hpp"

#include <gtest/gtest.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"

namespace kestrova {
namespace {

using test::BagModeli;
using test::HesapOrtami;

// GoogleTest builds a fresh fixture per test, so replies set through yollar and requests recorded
// by the server do not carry over. The calls under test take the key and the device record as
// arguments, which lets a test change the sign-in state without touching the server.
class PaylasimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can use ortam and
    // yollar without a null check.
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    yollar = std::make_unique<test::BagYollari>(ortam->sunucu);
    acik.fill(7);
  }
  template <class T>
  static std::string sonuc(const T& s) {
    // On success a fixed text stands in for the message, so a call that unexpectedly succeeds
    // shows up as a readable mismatch in EXPECT_EQ.
    return s ? std::string("(başarılı)") : s.hata().mesaj;
  }

  std::unique_ptr<HesapOrtami> ortam;
  // Built on the server inside ortam. Members are destroyed in reverse order, so keep it declared
  // after ortam.
  std::unique_ptr<test::BagYollari> yollar;
  Bayt32 acik{};
  std::optional<CihazKaydi> kayit = CihazKaydi{"firma-1", std::string("cihaz-jetonu")};
};

TEST_F(PaylasimTest, GirisYoksaHicbirSeyGonderilmez) {
  // Not signed in has three forms: no record, a record without a token, and a record whose token
  // is an empty string. They must all give the same message.
  for (const auto& k : {std::optional<CihazKaydi>{}, std::optional<CihazKaydi>(CihazKaydi{"f", std::nullopt}),
                        std::optional<CihazKaydi>(CihazKaydi{"f", std::string()})}) {
    EXPECT_EQ(sonuc(bilgisayarlarimi_al(acik, k)), "Önce Vorn hesabınızla giriş yapın");
    EXPECT_EQ(sonuc(paylas(acik, k, 1, "a@b", true, false, std::nullopt)), "Önce Vorn hesabınızla giriş yapın");
    EXPECT_EQ(sonuc(paylasim_kisilerini_al(acik, k, 1)), "Önce Vorn hesabınızla giriş yapın");
    EXPECT_EQ(sonuc(paylasimi_kaldir(acik, k, "p")), "Önce Vorn hesabınızla giriş yapın");
  }
  // The message alone would not prove that the check comes before the network; the empty request
  // list does.
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
}

TEST_F(PaylasimTest, PaylasGovdesi) {
  // White space is trimmed at both ends only, and the Unicode kinds count too: the no-break space
  // in front and U+2003 at the end go, while the two inner spaces and the capital letters stay.
  ASSERT_TRUE(paylas(acik, kayit, 123456789, " \t\u00a0Ayse.Kaya@Ornek.com  x\u2003", true, true, std::nullopt));
  ASSERT_TRUE(paylas(acik, kayit, 5, "b@c", false, false, 1440u));
  auto istekler = ortam->sunucu.istekler("POST", "/kestrova/paylasim");
  ASSERT_EQ(istekler.size(), 2u);
  // Bodies are compared as text, so the alphabetical key order and the explicit null for a missing
  // duration are part of the expectation. The first flag selects izleme or tam, the second becomes
  // sor.
  EXPECT_EQ(istekler[0].govde,
            R"({"eposta":"Ayse.Kaya@Ornek.com  x","izin":"izleme","numara":123456789,"sor":true,"sure":null})");
  EXPECT_EQ(istekler[1].govde, R"({"eposta":"b@c","izin":"tam","numara":5,"sor":false,"sure":1440})");
  EXPECT_EQ(istekler[1].baslik("X-Kestrova-Cihaz"), onaltilik_yaz(acik));
  EXPECT_EQ(istekler[1].baslik("X-Kestrova-Jeton"), "cihaz-jetonu");
  // Hata durumu sunucunun metnidir.
  ortam->sunucu.ariza_koy("POST", "/kestrova/paylasim", test::Ariza::MesajMetin);
  EXPECT_EQ(sonuc(paylas(acik, kayit, 5, "b@c", false, false, 30u)), "Sınama hatası");
}

TEST_F(PaylasimTest, BilgisayarlarimYaniti) {
  auto bos = bilgisayarlarimi_al(acik, kayit);
  ASSERT_TRUE(bos) << bos.hata().mesaj;
  EXPECT_EQ(*bos, Bilgisayarlarim{});
  yollar->degistir([](BagModeli& m) {
    m.bilgisayarlarim =
        R"({"paylasabilir":true,"kendi":[{"numara":5,"ad":"Ofis","uzak":true}],)"
        R"("paylasilanlar":[{"paylasimId":"p1","numara":6,"ad":"Ev","paylasan":"Veli","izin":"izleme","bitis":"2025-02-07T21:30:00Z"}]})";
  });
  auto b = bilgisayarlarimi_al(acik, kayit);
  ASSERT_TRUE(b) << b.hata().mesaj;
  EXPECT_TRUE(b->paylasabilir);
  // yalnizFirmaIci, paylasimSayisi and sor are absent from the reply above; absent fields read as
  // false or 0 and are not errors.
  EXPECT_FALSE(b->yalnizFirmaIci);
  ASSERT_EQ(b->kendi.size(), 1u);
  EXPECT_TRUE(b->kendi[0].uzak);
  EXPECT_EQ(b->kendi[0].paylasimSayisi, 0u);
  ASSERT_EQ(b->paylasilanlar.size(), 1u);
  EXPECT_EQ(b->paylasilanlar[0].bitis, "2025-02-07T21:30:00Z");
  EXPECT_FALSE(b->paylasilanlar[0].sor);
  yollar->degistir([](BagModeli& m) { m.bilgisayarlarim = R"({"kendi":[{"ad":"Ofis"}]})"; });
  // numara has no default. The column is where the inner object closes: in
  // {"kendi":[{"ad":"Ofis"}]} that brace is character 23.
  EXPECT_EQ(sonuc(bilgisayarlarimi_al(acik, kayit)),
            "Failed to read JSON: missing field `numara` at line 1 column 23");
}

TEST_F(PaylasimTest, KisilerYaniti) {
  yollar->degistir([](BagModeli& m) {
    // The lists are keyed by computer number: 7 is a good reply, 8 has a duration one above the
    // u32 maximum of 4294967295, and 9 lacks eposta.
    m.kisiler[7] = R"([{"id":"k1","eposta":"a@b","ad":null,"durum":"etkin","izin":"tam","sureDk":null},)"
                   R"({"id":"k2","eposta":"c@d","ad":"Cem","durum":"bekliyor","izin":"izleme","sor":true,"sureDk":60}])";
    m.kisiler[8] = R"([{"id":"k1","eposta":"a@b","durum":"etkin","izin":"tam","sureDk":4294967296}])";
    m.kisiler[9] = R"([{"id":"k1","durum":"etkin","izin":"tam"}])";
  });
  auto k = paylasim_kisilerini_al(acik, kayit, 7);
  ASSERT_TRUE(k) << k.hata().mesaj;
  ASSERT_EQ(k->size(), 2u);
  EXPECT_EQ((*k)[0].ad, std::nullopt);
  EXPECT_EQ((*k)[0].sureDk, std::nullopt);
  EXPECT_EQ((*k)[1].sureDk, 60u);
  EXPECT_TRUE((*k)[1].sor);
  EXPECT_EQ(ortam->sunucu.istekler("GET", "/kestrova/paylasim/7").size(), 1u);
  // An overflowing duration is refused, not wrapped to 0. Column 75 is the last digit of the
  // number.
  EXPECT_EQ(sonuc(paylasim_kisilerini_al(acik, kayit, 8)),
            "Failed to read JSON: invalid value: integer `4294967296`, expected u32 at line 1 column 75");
  EXPECT_EQ(sonuc(paylasim_kisilerini_al(acik, kayit, 9)),
            "Failed to read JSON: missing field `eposta` at line 1 column 41");
  // Number 10 has no entry in the model, and the caller gets an empty list, not an error.
  EXPECT_EQ(paylasim_kisilerini_al(acik, kayit, 10)->size(), 0u);
}

// Paylaşım kimliği tek bir yol parçası olarak gider: içindeki "/", "?" ya da ".." yolu değiştiremez.
TEST_F(PaylasimTest, KaldirilanKimlikKodlanir) {
  for (const char* id : {"p-1", "../uzak-bagla/5", "a b?x=1#y", "ş%"}) ASSERT_TRUE(paylasimi_kaldir(acik, kayit, id));
  // Letters, digits, "-" and "." stay as they are, other bytes become %XX. Encoding works on UTF-8
  // bytes, so "ş" gives two escapes, and a literal "%" becomes %25.
  EXPECT_EQ(yollar->model().kaldirilan_paylasimlar,
            (std::vector<std::string>{"p-1", "..%2Fuzak-bagla%2F5", "a%20b%3Fx%3D1%23y", "%C5%9F%25"}));
  // This is the path "../uzak-bagla/5" would reach if it were resolved from /kestrova/paylasim/.
  EXPECT_TRUE(ortam->sunucu.istekler("DELETE", "/kestrova/uzak-bagla/5").empty());
}

TEST(PaylasimMetinleri, BitisMetni) {
  // 8 Şubat 2025, 00:30 UTC+3 = 7 Şubat 21:30 UTC.
  const std::int64_t b = *zaman_coz("2025-02-07T21:30:00Z");
  // Days are compared in UTC+3, not UTC. Twenty minutes before the end it is already the 8th
  // there, so the time alone is enough; forty minutes before, it is still the 7th and the date is
  // added. The exact end second already counts as expired.
  struct Durum {
    std::string bitis;
    std::int64_t simdi;
    std::optional<std::string> beklenen;
  } durumlar[] = {
      {"2025-02-07T21:30:00Z", b - 20 * 60, "bitiş 00:30"},               // 8'inde 00:10
      {"2025-02-07T21:30:00Z", b - 40 * 60, "bitiş 8 Şub 00:30"},         // 7'sinde 23:50
      {"2025-02-07T21:30:00Z", b, "süresi doldu"},
      {"2025-02-07T21:30:00Z", b + 1, "süresi doldu"},
      {"2025-12-31T20:59:00Z", b, "bitiş 31 Ara 23:59"},
      {"2025-08-01T06:05:00Z", b, "bitiş 1 Ağu 09:05"},
      {"1960-03-01T00:00:00Z", -400000000, "bitiş 1 Mar 03:00"},
      {"yarın", b, std::nullopt},
      {"292277026596-12-04T15:30:07Z", b, std::nullopt},
  };
  // The 1960 row has negative seconds on both sides, so day and hour must be rounded down, not
  // towards zero. The row with the huge year is the last second a signed 64-bit count can hold,
  // leaving no room for the three-hour shift.
  for (const auto& d : durumlar) EXPECT_EQ(paylasim_bitisi_yaz(d.bitis, d.simdi), d.beklenen) << d.bitis;
  // Without a second argument the present time is used.
  EXPECT_EQ(paylasim_bitisi_yaz("2000-01-01T00:00:00Z"), "süresi doldu");
  EXPECT_EQ(paylasim_bitisi_yaz("bozuk"), std::nullopt);
}

TEST(PaylasimMetinleri, IzinEtiketi) {
  EXPECT_EQ(izin_etiketi("izleme", false), "Yalnız izleme");
  EXPECT_EQ(izin_etiketi("izleme", true), "Yalnız izleme · her bağlantıda sorulur");
  EXPECT_EQ(izin_etiketi("tam", false), "Tam denetim");
  EXPECT_EQ(izin_etiketi("tam", true), "Tam denetim · her bağlantıda sorulur");
  // The match is exact and case-sensitive; a value other than izleme gets the full-control label.
  EXPECT_EQ(izin_etiketi("IZLEME", false), "Tam denetim");
  EXPECT_EQ(izin_etiketi("", false), "Tam denetim");
}

}  // namespace
}  // namespace kestrova

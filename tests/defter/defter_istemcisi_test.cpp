// Defter istemcisinin çerçevesi, düz istekleri ve takma ad yolları, geri döngüdeki sınama hesap
// sunucusuna karşı: başlıklar, yol parçalarının kodlanması, DELETE yanıtları, kişiler, takma ad
// alma ve çözme.
#include "kestrova/defter/defter_istemcisi.hpp"

#include <gtest/gtest.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/takma_ad.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/defter_ortami.hpp"

namespace kestrova {
namespace {

using test::HttpIstegi;
using test::HttpYaniti;

using DefterIstemcisi = test::DefterSinamasi;

TEST_F(DefterIstemcisi, KayitsizCihazdaIstemciYokKayitliCihazdaKimlikBilgileri) {
  auto d = defter_ac(ortam->a.acik);
  ASSERT_TRUE(d.has_value());
  // The device id is the hexadecimal form of the value passed in, whereas jeton and firma_id come
  // from the stored device record.
  EXPECT_EQ(d->cihaz_id, onaltilik_yaz(ortam->a.acik));
  EXPECT_EQ(d->jeton, defter().jeton);
  EXPECT_EQ(d->firma_id, "firma-1");
  EXPECT_FALSE(d->ham.has_value());

  // The record is spoiled step by step: no jeton, an empty jeton, then no file. Each of them must
  // mean that no client is opened.
  ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"firma-1", std::nullopt}));
  EXPECT_FALSE(defter_ac(ortam->a.acik).has_value()) << "jetonsuz kayıt";
  ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"firma-1", ""}));
  EXPECT_FALSE(defter_ac(ortam->a.acik).has_value()) << "boş jeton";
  std::filesystem::remove(cihaz_kaydi_yolu());
  EXPECT_FALSE(defter_ac(ortam->a.acik).has_value()) << "kayıt yok";
}

TEST_F(DefterIstemcisi, HerIstekCihazBasliklariylaDeleteGovdesizVeYanitiOkunur) {
  // Seeds the server with a group and a record in it, so both deletions have a real target and the
  // emptiness checked further down is their doing.
  ortam->sunucu().degistir("firma-1", [](test::FirmaDefteri& f) {
    f.gruplar.push_back({"g-9", "muhur", 1, std::nullopt});
    f.kayitlar.push_back({"k-9", "g-9", "muhur"});
  });
  ASSERT_TRUE(kaydi_sil(defter(), "k-9"));
  ASSERT_TRUE(subeyi_sil(defter(), "g-9"));
  ASSERT_TRUE(kisileri_al(defter()));
  const auto istekler = sunucu().istekler();
  // Exactly one request per call, in call order; the indexes below rely on this.
  ASSERT_EQ(istekler.size(), 3u);
  EXPECT_EQ(istekler[0].yontem, "DELETE");
  EXPECT_EQ(istekler[0].yol, "/kestrova/defter/kayit/k-9");
  EXPECT_EQ(istekler[1].yol, "/kestrova/defter/grup/g-9");
  EXPECT_EQ(istekler[2].yol, "/kestrova/defter/kisiler");
  for (const HttpIstegi& i : istekler) {
    EXPECT_EQ(i.baslik("X-Kestrova-Cihaz"), defter().cihaz_id) << i.yol;
    EXPECT_EQ(i.baslik("X-Kestrova-Jeton"), defter().jeton) << i.yol;
    EXPECT_EQ(i.govde, "") << i.yol;
    EXPECT_FALSE(i.baslik("Content-Type").has_value()) << i.yol;
    // A request without a body may leave the length out or send 0; both are accepted.
    EXPECT_FALSE(i.baslik("Content-Length").has_value() && *i.baslik("Content-Length") != "0") << i.yol;
  }
  EXPECT_TRUE(ortam->sunucu_defteri().kayitlar.empty());
  EXPECT_TRUE(ortam->sunucu_defteri().gruplar.empty());

  // Yanlış jeton: sunucunun iletisi; istek yinelenmez.
  Defter yabanci = defter();
  // Only this copy gets the wrong jeton, so the fixture's own credentials stay valid.
  yabanci.jeton = "baska";
  sunucu().istekleri_temizle();
  auto r = kisileri_al(yabanci);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Cihaz doğrulanamadı");
  EXPECT_EQ(sunucu().istekler().size(), 1u);
}

TEST_F(DefterIstemcisi, YanitHatalari) {
  struct Durum {
    test::Ariza ariza;
    std::string hata;
  };
  // Unreadable bodies give a parse error, a JSON error gives the server's own message, and an HTML
  // error page falls back to a text built from the status code.
  const Durum durumlar[] = {
      {test::Ariza::BosGovde, "Failed to read JSON: "},  // boş DELETE yanıtı da hatadır
      {test::Ariza::JsonDegil200, "Failed to read JSON: "},
      {test::Ariza::MesajMetin, "Sınama hatası"},
      {test::Ariza::Html502, "sunucu 502 döndü"},
  };
  for (const auto& d : durumlar) {
    sunucu().ariza_koy("DELETE", "/kestrova/defter/kayit/k-1", d.ariza);
    sunucu().istekleri_temizle();
    auto r = kaydi_sil(defter(), "k-1");
    ASSERT_FALSE(r) << d.hata;
    // Only the beginning is compared, because the parser's own detail may follow the fixed part.
    EXPECT_TRUE(r.hata().mesaj.starts_with(d.hata)) << r.hata().mesaj;
    EXPECT_EQ(sunucu().istekler().size(), 1u) << "yinelenmez";
  }
}

TEST_F(DefterIstemcisi, KimliklerTekYolParcasiOlarakKodlanir) {
  struct Durum {
    std::string id, parca;
  };
  // Separators such as / ? = # are escaped so that an id cannot split the path or start a query.
  // Ids of "." and ".." are escaped too, since path normalisation would otherwise swallow them. A
  // literal % becomes %25, so "%41" comes back as "%41" and not as "A". Other characters are
  // escaped by UTF-8 byte, ş giving C5 9F.
  const Durum durumlar[] = {
      {"k-12ab", "k-12ab"},  // sıradan kimlik olduğu gibi
      {"a.b_c~d@e", "a.b_c~d@e"},
      {"a/b", "a%2Fb"},
      {"x?y=1#z", "x%3Fy%3D1%23z"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"%41", "%2541"},
      {"şube 1", "%C5%9Fube%201"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(yol_parcasi(d.id), d.parca) << d.id;
    // The record is stored under the raw id, so the deletion finds it only if the server decodes
    // the path segment back to exactly that id.
    ortam->sunucu().degistir("firma-1", [&](test::FirmaDefteri& f) { f.kayitlar.push_back({d.id, std::nullopt, "m"}); });
    sunucu().istekleri_temizle();
    ASSERT_TRUE(kaydi_sil(defter(), d.id)) << d.id;
    EXPECT_EQ(sunucu().istekler().back().yol, "/kestrova/defter/kayit/" + d.parca);
    EXPECT_TRUE(ortam->sunucu_defteri().kayitlar.empty()) << "sunucu tek kimliği çözdü: " << d.id;
  }
}

TEST_F(DefterIstemcisi, KisilerVarsayilanlarlaOkunur) {
  auto kisiler = kisileri_al(defter());
  ASSERT_TRUE(kisiler) << kisiler.hata().mesaj;
  EXPECT_EQ(*kisiler, (std::vector<DefterKisisi>{{"kisi-ayse", "Ayşe", true}, {"kisi-mehmet", "Mehmet", false}}));
  struct Durum {
    std::string govde;
    std::vector<DefterKisisi> kisiler;
  };
  // Reading is lenient: an answer that is not a list counts as empty, a field of the wrong type
  // takes its default, and an element that is not an object still yields a default person, so 7
  // keeps its place in the list.
  const Durum durumlar[] = {
      {"{}", {}},
      {R"([{"id":5}])", {{"", "", false}}},
      {R"([7,{"id":"a","name":["x"],"ben":"evet"},{"id":"b","ben":true}])", {{}, {"a", "", false}, {"b", "", true}}},
  };
  for (const auto& d : durumlar) {
    // Replaces the server's usual answer for this path. The handler refers to the current row, and
    // the request follows within the same iteration.
    sunucu().yol_ekle("GET", "/kestrova/defter/kisiler", [&](const HttpIstegi&) { return HttpYaniti::json(200, d.govde); });
    auto r = kisileri_al(defter());
    ASSERT_TRUE(r) << r.hata().mesaj;
    EXPECT_EQ(*r, d.kisiler) << d.govde;
  }
}

TEST_F(DefterIstemcisi, TakmaAdAlinirCozulurVeBirakilir) {
  auto ad = takma_ad_kaydet(defter(), "  Servis@Firma \t", 123456789);
  ASSERT_TRUE(ad) << ad.hata().mesaj;
  // The client only trims the name: the request body below still carries capitals, and the
  // lowercase form returned here comes from the server's answer.
  EXPECT_EQ(*ad, "servis@firma");
  const auto kayit = sunucu().istekler("POST", "/kestrova/ad");
  ASSERT_EQ(kayit.size(), 1u);
  EXPECT_EQ(kayit[0].govde, R"({"ad":"Servis@Firma","numara":123456789})");
  EXPECT_EQ(kayit[0].baslik("X-Kestrova-Jeton"), defter().jeton);

  // Çözme kayıtsız da çalışır ve cihaz başlığı göndermez.
  std::filesystem::remove(cihaz_kaydi_yolu());
  sunucu().istekleri_temizle();
  auto c = takma_adi_coz(" SERVİS@Firma ");  // düz Unicode küçültmesi: İ → i + U+0307
  // The dotted capital İ leaves an extra U+0307 in the name, so it does not match the registered
  // servis@firma and the lookup fails.
  EXPECT_FALSE(c);
  EXPECT_EQ(sunucu().istekler().back().yol, "/kestrova/ad/servi%CC%87s@firma");
  c = takma_adi_coz(" Servis@FIRMA ");
  ASSERT_TRUE(c) << c.hata().mesaj;
  EXPECT_EQ(c->numara, 123456789u);
  EXPECT_EQ(c->acik, ortam->a.acik);
  // Covers both lookups above, the failed one and the successful one.
  for (const HttpIstegi& i : sunucu().istekler()) {
    EXPECT_FALSE(i.baslik("X-Kestrova-Cihaz").has_value());
    EXPECT_FALSE(i.baslik("X-Kestrova-Jeton").has_value());
  }
  EXPECT_EQ(sunucu().istekler().back().yol, "/kestrova/ad/servis@firma");

  // Eğik çizgi ve soru işareti tek parçada kalır.
  sunucu().istekleri_temizle();
  EXPECT_FALSE(takma_adi_coz("a/b?c=d#e"));
  ASSERT_EQ(sunucu().istekler().size(), 1u);
  // The full target is compared here, /api prefix included, so an unescaped ? that had started a
  // query would show up.
  EXPECT_EQ(sunucu().istekler()[0].hedef, "/api/kestrova/ad/a%2Fb%3Fc%3Dd%23e");

  // Puts back the device record removed earlier in this test, before the alias is given up.
  ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"firma-1", defter().jeton}));
  ASSERT_TRUE(takma_adi_sil(defter()));
  // Asks the server's state directly, so the deletion is confirmed independently of the lookup
  // that follows.
  EXPECT_FALSE(ortam->sunucu().takma_ad("servis@firma").has_value());
  auto yok = takma_adi_coz("servis@firma");
  ASSERT_FALSE(yok);
  EXPECT_EQ(yok.hata().mesaj, "Takma ad bulunamadı");
}

TEST_F(DefterIstemcisi, TakmaAdYanitiDenetlenir) {
  const std::string hex = onaltilik_yaz(ortam->a.acik);
  // Hexadecimal digits must be accepted in either case, hence an uppercase copy of the same value.
  std::string buyuk = hex;
  for (char& c : buyuk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Durum {
    std::string govde;
    bool kabul;
  };
  // numara must be a JSON integer that fits 32 unsigned bits: 4294967295 passes, while 4294967296,
  // -1, 5.0 and "5" do not. For acik, 63 digits leave half a byte, 62 give one byte too few, and
  // 62 plus "zz" has the right length but invalid digits.
  const Durum durumlar[] = {
      {R"({"numara":123456789,"acik":")" + hex + "\"}", true},
      {R"({"numara":123456789,"acik":")" + buyuk + "\"}", true},
      {R"({"numara":4294967295,"acik":")" + hex + "\"}", true},
      {R"({"numara":4294967296,"acik":")" + hex + "\"}", false},
      {R"({"numara":-1,"acik":")" + hex + "\"}", false},
      {R"({"numara":5.0,"acik":")" + hex + "\"}", false},
      {R"({"numara":"5","acik":")" + hex + "\"}", false},
      {R"({"acik":")" + hex + "\"}", false},
      {R"({"numara":1,"acik":")" + hex.substr(0, 63) + "\"}", false},
      {R"({"numara":1,"acik":")" + hex.substr(0, 62) + "\"}", false},
      {R"({"numara":1,"acik":")" + hex.substr(0, 62) + "zz\"}", false},
      {R"({"numara":1,"acik":5})", false},
      {"[1]", false},
      {"null", false},
  };
  for (const auto& d : durumlar) {
    sunucu().yol_ekle("GET", "/kestrova/ad/x@y", [&](const HttpIstegi&) { return HttpYaniti::json(200, d.govde); });
    auto r = takma_adi_coz("x@y");
    EXPECT_EQ(r.tamam(), d.kabul) << d.govde;
    // An error can be read only from a failed result; without the !r test, a row wrongly accepted
    // would go on to ask for an error that is not there.
    if (!d.kabul && !r) {
      EXPECT_EQ(r.hata().mesaj, "beklenmeyen yanıt") << d.govde;
    }
  }
  // Yanıtta `ad` yoksa boş metin, hata değil.
  ortam->sunucu().yanit_degistir("POST", "ad", [](HttpYaniti& y) { y.govde = "{}"; });
  auto ad = takma_ad_kaydet(defter(), "servis", 123456789);
  ASSERT_TRUE(ad) << ad.hata().mesaj;
  // The name that was sent is not used as a substitute for the missing field.
  EXPECT_EQ(*ad, "");
}

}  // namespace
}  // namespace kestrova

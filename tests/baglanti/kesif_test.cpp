// Yerel ağ keşfi: sorgu ve duyuru metinleri, duyuru çözücüsü, yanıtlayıcının kararı.
#include "cekirdek/baglanti/kesif.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

TEST(Kesif, SorguMetinleri) {
  EXPECT_EQ(numara_sorgusu_yap(0), "KSTV?0");
  EXPECT_EQ(numara_sorgusu_yap(123456789), "KSTV?123456789");
  EXPECT_EQ(numara_sorgusu_yap(4294967295u), "KSTV?4294967295");
  EXPECT_EQ(takma_ad_sorgusu_yap("ofis-pc"), "KSTV?@ofis-pc");
  EXPECT_EQ(takma_ad_sorgusu_yap(""), "KSTV?@");
  EXPECT_EQ(TARAMA_SORGUSU, "KSTV?*");
  EXPECT_EQ(TARAMA_SORGUSU.size(), 6u);
}

TEST(Kesif, DuyuruMetni) {
  EXPECT_EQ(duyuru_metni_yap(123456789, 7070, "MASA"), "KSTV!123456789;7070;MASA");
  EXPECT_EQ(duyuru_metni_yap(0, 0, ""), "KSTV!0;0;");
  EXPECT_EQ(duyuru_metni_yap(4294967295u, 65535, "a;b;;c;"), "KSTV!4294967295;65535;abc");
  EXPECT_EQ(duyuru_metni_yap(1, 2, ";;;"), "KSTV!1;2;");
}

TEST(Kesif, DuyuruAdiAltmisDortKarakter) {
  // 70 karakter, her biri iki baytlık "ş": ilk 64 karakter (128 bayt) kalır.
  std::string ad;
  for (int i = 0; i < 70; ++i) ad += "ş";
  std::string beklenen = "KSTV!5;6;";
  for (int i = 0; i < 64; ++i) beklenen += "ş";
  EXPECT_EQ(duyuru_metni_yap(5, 6, ad), beklenen);

  // Noktalı virgüller sayılmaz: önce atılır, sonra kesilir. Dört baytlık karakter de tek sayılır.
  std::string karisik;
  for (int i = 0; i < 63; ++i) karisik += "a;";
  karisik += "😀b";
  std::string beklenen2 = "KSTV!5;6;" + std::string(63, 'a') + "😀";
  EXPECT_EQ(duyuru_metni_yap(5, 6, karisik), beklenen2);

  const std::string tam(64, 'x');
  EXPECT_EQ(duyuru_metni_yap(1, 1, tam), "KSTV!1;1;" + tam);
}

TEST(Kesif, DuyuruCozGecerli) {
  struct Durum {
    std::string metin;
    YerelDuyuru beklenen;
  };
  const Durum durumlar[] = {
      {"KSTV!123456789;7070;MASA", {123456789, 7070, "MASA"}},
      {"KSTV!1;2", {1, 2, ""}},                       // ikinci ';' yok: ad boş
      {"KSTV!1;2;", {1, 2, ""}},
      {"KSTV!1;2;a;b;c", {1, 2, "a;b;c"}},            // sonraki ';' ada aittir
      {"KSTV!+7;+8;x", {7, 8, "x"}},                  // öndeki '+' kabul
      {"KSTV!007;0080;x", {7, 80, "x"}},              // öndeki sıfırlar kabul
      {"KSTV!4294967295;65535;Çalışma", {4294967295u, 65535, "Çalışma"}},
      {"KSTV!0;0; boşluklu ad ", {0, 0, " boşluklu ad "}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    const auto c = duyuru_coz(d.metin);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, d.beklenen);
  }
}

TEST(Kesif, DuyuruCozBozuk) {
  const char* durumlar[] = {
      "",
      "KSTV",
      "KSTV!",
      "KSTV!1",              // ';' yok
      "KSTV!;2;a",           // boş numara
      "KSTV!1;;a",           // boş port
      "KSTV!1;",             // boş port
      "KSTV!+;2;a",          // yalnız işaret
      "KSTV!1;+;a",
      "KSTV!-;2;a",
      "KSTV!-1;2;a",         // eksi numara
      "KSTV!1;-2;a",
      "KSTV!++1;2;a",
      "KSTV! 1;2;a",         // boşluk
      "KSTV!1 ;2;a",
      "KSTV!1;2 ;a",
      "KSTV!1a;2;a",
      "KSTV!0x10;2;a",
      "KSTV!4294967296;2;a", // 32 biti aşar
      "KSTV!99999999999999999999999;2;a",
      "KSTV!1;65536;a",      // 16 biti aşar
      "KSTV!1;99999999999;a",
      "KSTV?1;2;a",          // sorgu imiyle başlar
      "KSTV?*",
      "kstv!1;2;a",
      " KSTV!1;2;a",
  };
  for (const char* m : durumlar) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(duyuru_coz(std::string_view(m)).has_value());
  }
}

TEST(Kesif, DuyuruGidisDonus) {
  const auto m = duyuru_metni_yap(987654321, 40000, "Ofis;Bilgisayarı");
  const auto c = duyuru_coz(m);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (YerelDuyuru{987654321, 40000, "OfisBilgisayarı"}));
  const std::string_view s(m);
  const std::span<const std::uint8_t> baytlar(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  EXPECT_EQ(duyuru_coz(baytlar), c);
}

TEST(Kesif, TaramaAyari) {
  EXPECT_TRUE(tarama_acik_mi(true, false));
  EXPECT_FALSE(tarama_acik_mi(false, false));
  EXPECT_FALSE(tarama_acik_mi(true, true));   // hızlı destek kipinde tarama kapalı
  EXPECT_FALSE(tarama_acik_mi(false, true));
}

TEST(KesifYaniticisi, NumaraSorgusu) {
  TakmaAdHucresi takma;
  const NumaraHucresi numara{123456789};
  const KesifYaniticisi y(numara, 7070, "MASA", takma, false);
  EXPECT_EQ(y.numara_sorgusu(), "KSTV?123456789");
  EXPECT_EQ(y.duyuru(), "KSTV!123456789;7070;MASA");
  EXPECT_EQ(y.yanit("KSTV?123456789"), std::optional<std::string_view>("KSTV!123456789;7070;MASA"));
  const char* eslesmeyen[] = {
      "KSTV?0123456789",    // öndeki sıfır
      "KSTV?+123456789",
      "KSTV? 123456789",
      "KSTV?123456789 ",
      "KSTV?123456789\n",
      "KSTV?123 456 789",   // gruplu gösterim
      "KSTV?123456788",
      "KSTV?12345678",
      "KSTV?",
      "kstv?123456789",
      "",
  };
  for (const char* m : eslesmeyen) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(y.yanit(std::string_view(m)));
  }
}

// Sinyal sunucusu hosta başka bir numara verince yanıtlayıcı yenisini yanıtlar, eskisini değil;
// duyuru da yeni numarayı taşır.
TEST(KesifYaniticisi, SonradanVerilenNumara) {
  TakmaAdHucresi takma;
  takma.yaz(std::string("ofis"));
  NumaraHucresi numara{111};
  const KesifYaniticisi y(numara, 7070, "MASA", takma, true);
  EXPECT_EQ(y.yanit("KSTV?111"), std::optional<std::string_view>("KSTV!111;7070;MASA"));
  numara.store(555000111);
  EXPECT_FALSE(y.yanit("KSTV?111"));
  EXPECT_EQ(y.yanit("KSTV?555000111"), std::optional<std::string_view>("KSTV!555000111;7070;MASA"));
  EXPECT_EQ(y.yanit("KSTV?@ofis"), std::optional<std::string_view>("KSTV!555000111;7070;MASA"));
  EXPECT_EQ(y.yanit("KSTV?*"), std::optional<std::string_view>("KSTV!555000111;7070;MASA"));
  EXPECT_EQ(y.numara_sorgusu(), "KSTV?555000111");
}

TEST(KesifYaniticisi, TakmaAdSorgusu) {
  TakmaAdHucresi takma;
  const NumaraHucresi numara{42};
  const KesifYaniticisi y(numara, 9000, "PC", takma, false);
  // Takma adı olmayan host hiçbir takma ad sorgusunu yanıtlamaz, boşunu da.
  EXPECT_FALSE(y.yanit("KSTV?@ofis"));
  EXPECT_FALSE(y.yanit("KSTV?@"));

  takma.yaz(std::string("ofis"));
  EXPECT_TRUE(y.yanit("KSTV?@ofis"));
  EXPECT_FALSE(y.yanit("KSTV?@Ofis"));     // harf büyüklüğü önemli
  EXPECT_FALSE(y.yanit("KSTV?@ofis "));
  EXPECT_FALSE(y.yanit("KSTV?@ofi"));
  EXPECT_FALSE(y.yanit("KSTV?@"));

  // Değişen takma ad bir sonraki sorgudan başlayarak eşleşir.
  takma.yaz(std::string("ev-pc"));
  EXPECT_FALSE(y.yanit("KSTV?@ofis"));
  EXPECT_EQ(y.yanit("KSTV?@ev-pc"), std::optional<std::string_view>("KSTV!42;9000;PC"));
  takma.yaz(std::nullopt);
  EXPECT_FALSE(y.yanit("KSTV?@ev-pc"));

  // Türkçe harfler bayt bayt karşılaştırılır.
  takma.yaz(std::string("çalışma"));
  EXPECT_TRUE(y.yanit("KSTV?@çalışma"));
  EXPECT_FALSE(y.yanit("KSTV?@ÇALIŞMA"));
}

TEST(KesifYaniticisi, TaramaSorgusu) {
  TakmaAdHucresi takma;
  const NumaraHucresi numara{1};
  const KesifYaniticisi kapali(numara, 2, "a", takma, false);
  const KesifYaniticisi acik(numara, 2, "a", takma, true);
  EXPECT_FALSE(kapali.yanit("KSTV?*"));
  EXPECT_TRUE(acik.yanit("KSTV?*"));
  EXPECT_FALSE(acik.yanit("KSTV?**"));    // 7 bayt: tarama sorgusu değil
  EXPECT_FALSE(acik.yanit("KSTV?*\n"));
  EXPECT_FALSE(acik.yanit("KSTV?"));
  // Tarama kapalıyken de kendi numarası yanıtlanır.
  EXPECT_TRUE(kapali.yanit("KSTV?1"));
}

TEST(KesifYaniticisi, TamponuAsanDatagram) {
  TakmaAdHucresi takma;
  const std::string uzun_ad(KESIF_TAMPONU, 'x');
  takma.yaz(uzun_ad);
  const NumaraHucresi numara{1};
  const KesifYaniticisi y(numara, 2, "a", takma, true);
  // Alma tamponundan uzun datagram yanıtsız kalır; kesilip bir sorguya benzese de.
  EXPECT_FALSE(y.yanit(takma_ad_sorgusu_yap(uzun_ad)));
  EXPECT_FALSE(y.yanit("KSTV?1", /*kesik=*/true));
  EXPECT_FALSE(y.yanit("KSTV?*", /*kesik=*/true));
  // Tampona tam sığan bir takma ad sorgusu yanıtlanır.
  const std::string sigan(KESIF_TAMPONU - TAKMA_AD_ONEKI.size(), 'y');
  takma.yaz(sigan);
  EXPECT_TRUE(y.yanit(takma_ad_sorgusu_yap(sigan)));
}

}  // namespace
}  // namespace kestrova

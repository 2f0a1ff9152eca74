/*
 * Checks which records a search query finds and which type label a record gets. In the search
 * table each row passes a query, a record built by kayit and a branch name to aramaya_uyar and
 * compares the verdict. The label test changes one record step by step, so each expectation also
 * depends on the fields set before it.
 */
#include "kestrova/sayfalar/arama_modeli.hpp"

#include <gtest/gtest.h>

namespace kestrova::ana {
namespace {

KayitIcerik kayit(std::string ad, std::string adres = "", std::vector<std::string> etiketler = {}) {
  KayitIcerik k;
  k.ad = std::move(ad);
  k.adres = std::move(adres);
  k.etiketler = std::move(etiketler);
  return k;
}

TEST(Arama, SozcuklerVeRakamlar) {
  struct Durum {
    const char* sorgu;
    KayitIcerik k;
    const char* sube;
    bool uyar;
  };
  // Numbers lose their leading zeros on both sides and must then match as a whole: "07" finds
  // "Depo 7", while "12" misses "Yazarkasa 120".
  const Durum durumlar[] = {
      {"7", kayit("Depo 007"), "Şubesiz", true},
      {"7", kayit("Depo 17"), "Şubesiz", false},
      {"07", kayit("Depo 7"), "Şubesiz", true},
      {"12", kayit("Yazarkasa 12"), "Şubesiz", true},
      {"12", kayit("PC-012"), "Şubesiz", true},
      {"12", kayit("Yazarkasa 120"), "Şubesiz", false},
      {"120", kayit("Yazarkasa 120"), "Şubesiz", true},
      {"120", kayit("Kasa", "10.0.120.5"), "Şubesiz", true},
      {"5", kayit("Kasa", "10.0.0.5"), "Şubesiz", false},  // kısa sayı yalnız addaki sayılara bakar
      {"0", kayit("Kasa 000"), "Şubesiz", true},         // iki yan da sıfırlarını atınca boş
      {"0", kayit("Kasa"), "Şubesiz", false},
      {"istanbul", kayit("İstanbul Şube"), "Şubesiz", true},
      {"ırmak", kayit("IRMAK"), "Şubesiz", true},
      {"ısık", kayit("ISIK"), "Şubesiz", true},
      {"isik", kayit("ISIK"), "Şubesiz", false},
      {"İzmir", kayit("izmir depo"), "Şubesiz", true},
      {"depo izmir", kayit("İzmir Depo"), "Şubesiz", true},
      {"depo ankara", kayit("İzmir Depo"), "Şubesiz", false},
      {"ofis", kayit("Kasa"), "Ofis", true},
      {"kasa", kayit("PC", "", {"Kasa", "Acil"}), "Şubesiz", true},
      {"1.2.3", kayit("PC", "1. 2. 3"), "Şubesiz", true},  // boşluksuz adres
      {"   ", kayit("PC"), "Şubesiz", true},
      {"", kayit("PC"), "Şubesiz", true},
      {"pc\u00a0x", kayit("PC"), "Şubesiz", false},  // bölünmeyen boşluk da ayırır: "x" yok
      {"pc\u00a0ofis", kayit("PC"), "Ofis", true},
  };
  for (const auto& d : durumlar) {
    // The streamed query and record name identify the failing row, since the rows share this one
    // assertion.
    EXPECT_EQ(aramaya_uyar(d.sorgu, d.k, d.sube), d.uyar) << d.sorgu << " / " << d.k.ad;
  }
}

TEST(Arama, TurEtiketi) {
  KayitIcerik k;
  EXPECT_EQ(tur_etiketi(k), "Kestrova");
  k.tur = KayitTuru::Rdp;
  EXPECT_EQ(tur_etiketi(k), "Uzak Masaüstü");
  // A user that is set but empty still brings the separator, unlike a user that is not set.
  k.kullanici = "";
  EXPECT_EQ(tur_etiketi(k), "Uzak Masaüstü · ");
  k.kullanici = "ayse";
  EXPECT_EQ(tur_etiketi(k), "Uzak Masaüstü · ayse");
  // The user "ayse" is still set here, yet neither it nor the port appears in the SSH label.
  k.tur = KayitTuru::Ssh;
  k.port = 2222;
  EXPECT_EQ(tur_etiketi(k), "SSH");
}

}  // namespace
}  // namespace kestrova::ana

// Hedefe ulaşmanın ağsız dalları: IP hedefleri, takma ad çözümü, anahtar denetimi, sunucusuz hata.
#include <gtest/gtest.h>

#include "cekirdek/baglanti/hedef.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/kesif_yardimcilari.hpp"

namespace kestrova {
namespace {

// Fills all bytes with b. These keys are only compared with each other, so two different b values
// are enough to stand for two different computers.
AcikAnahtar anahtar(std::uint8_t b) {
  AcikAnahtar a{};
  a.fill(b);
  return a;
}

// Records what hedefe_ulas prints and asks. The callbacks hold this, so the object must outlive
// every HedefAyari it hands out. They read sabit and takma_yaniti when called, not when ayar()
// runs.
struct Kayitci {
  std::vector<std::string> satirlar;
  std::vector<std::string> takma_adlar;
  std::vector<std::string> sabit_sorulan;
  std::optional<AcikAnahtar> sabit;
  Sonuc<TakmaAdKaydi> takma_yaniti = Hata("takma ad bilinmiyor");

  HedefAyari ayar() {
    HedefAyari a;
    // Without the local search a number ends at once in the "yerel ağda bulunamadı" error if there
    // is no server either, and no broadcast is sent.
    a.yerel_yok = true;
    a.cikti = [this](const std::string& s) { satirlar.push_back(s); };
    a.bilinen_anahtar = [this](std::string_view h) {
      sabit_sorulan.emplace_back(h);
      return sabit;
    };
    a.takma_adi_coz = [this](const std::string& t) {
      takma_adlar.push_back(t);
      return takma_yaniti;
    };
    return a;
  }
};

Sonuc<Ulasim> ulas(std::optional<std::string> sunucu, std::string hedef, HedefAyari ayar) {
  // The lambda refers to the by-value parameters, which stay alive until sonuc_calistir returns.
  return test::sonuc_calistir([&]() -> Gorev<Sonuc<Ulasim>> {
    co_return co_await hedefe_ulas(sunucu, hedef, ayar);
  });
}

TEST(Hedef, IpHedefleriAgaDokunmaz) {
  struct Durum {
    std::string hedef;
    std::string adres;
    std::uint16_t port;
  };
  // A missing port becomes 7070. An IPv6 address carries a port only in brackets, so the colons in
  // ::1 and fe80::1 are not read as port separators.
  const Durum durumlar[] = {
      {"10.0.0.5", "10.0.0.5", 7070},
      {"10.0.0.5:6000", "10.0.0.5", 6000},
      {"[::1]:6000", "::1", 6000},
      {"::1", "::1", 7070},
      {"fe80::1", "fe80::1", 7070},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.hedef);
    Kayitci k;
    k.sabit = anahtar(7);
    // A server name is given on purpose: an IP target must succeed without using it.
    auto u = ulas(std::string("sunucu.example"), d.hedef, k.ayar());
    ASSERT_TRUE(u) << u.hata().zincir();
    EXPECT_EQ(u->yol, "IP ile doğrudan");
    EXPECT_EQ(u->adres.address().to_string(), d.adres);
    EXPECT_EQ(u->adres.port(), d.port);
    EXPECT_FALSE(u->numara);
    EXPECT_FALSE(u->uc);
    EXPECT_EQ(u->beklenen, anahtar(7));  // sabitlenmiş anahtar
    EXPECT_TRUE(k.satirlar.empty());
    EXPECT_TRUE(k.takma_adlar.empty());
    ASSERT_EQ(k.sabit_sorulan.size(), 1u);
    EXPECT_EQ(k.sabit_sorulan[0], d.hedef);
  }
}

TEST(Hedef, NumaraVeTakmaAdAyrimi) {
  // Gruplu ya da tireli dokuz rakam numaradır: takma ad sunucusuna gitmez. Başka her metin takma
  // addır ve kırpılıp küçük harfle sorulur.
  struct Durum {
    std::string hedef;
    std::optional<std::string> sorulan;
    std::string hata;
  };
  // The spellings with nine digits share one grouped form in the error. Eight digits are already
  // an alias, and so is 10.0.0, which has only three parts and is no IP address.
  const Durum durumlar[] = {
      {"123456789", std::nullopt, "123 456 789 yerel ağda bulunamadı"},
      {" 123 456 789 ", std::nullopt, "123 456 789 yerel ağda bulunamadı"},
      {"123-456-789", std::nullopt, "123 456 789 yerel ağda bulunamadı"},
      {"  Destek@Firma\t", "destek@firma", "takma ad bilinmiyor"},
      {"12345678", "12345678", "takma ad bilinmiyor"},
      {"10.0.0", "10.0.0", "takma ad bilinmiyor"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.hedef);
    Kayitci k;
    auto u = ulas(std::nullopt, d.hedef, k.ayar());
    ASSERT_FALSE(u);
    EXPECT_EQ(u.hata().mesaj, d.hata);
    if (d.sorulan) {
      ASSERT_EQ(k.takma_adlar.size(), 1u);
      EXPECT_EQ(k.takma_adlar[0], *d.sorulan);
    } else {
      EXPECT_TRUE(k.takma_adlar.empty());
    }
  }
}

TEST(Hedef, TakmaAdAnahtariSabitlenmisleUyusmazsaDurur) {
  Kayitci k;
  k.sabit = anahtar(1);
  // The alias answers with key 2 while key 1 is pinned. The error quotes the name as typed,
  // "Ofis@Firma", although the lookup itself uses lower case.
  k.takma_yaniti = TakmaAdKaydi{123456789, anahtar(2)};
  auto u = ulas(std::nullopt, "Ofis@Firma", k.ayar());
  ASSERT_FALSE(u);
  EXPECT_EQ(u.hata().mesaj,
            "Ofis@Firma bilgisayarının kimliği değişti. Bilgisayar yeniden kurulduysa normaldir; emin "
            "değilseniz bağlanmayın.");

  // Aynı anahtar: numara takma addan gelir, sunucu yoksa yerel ağda bulunamadı.
  k.sabit = anahtar(2);
  // Key 2 now matches, so the flow passes the key check and goes on with the number from the alias
  // record. That number, 123456789, shows up in the next error.
  auto v = ulas(std::nullopt, "ofis@firma", k.ayar());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.hata().mesaj, "123 456 789 yerel ağda bulunamadı");
}

TEST(Hedef, TakmaAdGoreviCokerseHatasiDoner) {
  Kayitci k;
  auto a = k.ayar();
  // A resolver may throw instead of returning an error. The exception has to come back as a Hata
  // with the same message and must not escape from hedefe_ulas.
  a.takma_adi_coz = [](const std::string&) -> Sonuc<TakmaAdKaydi> { throw std::runtime_error("istek çöktü"); };
  auto u = ulas(std::nullopt, "a@b", a);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.hata().mesaj, "istek çöktü");
}

TEST(Hedef, SunucuAdresiCozulemezse) {
  Kayitci k;
  auto a = k.ayar();
  // Success with an empty list counts as unresolved, and the message names the server with the
  // default port 7070 added.
  a.ad_cozucu = [](std::string_view) -> Sonuc<std::vector<UdpAdresi>> { return std::vector<UdpAdresi>{}; };
  auto u = ulas(std::string("yok.example"), "123456789", a);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.hata().mesaj, "yok.example:7070 çözülemedi");

  // An error from the resolver itself is passed on unchanged, without the server name or port.
  a.ad_cozucu = [](std::string_view) -> Sonuc<std::vector<UdpAdresi>> { return basarisiz(Hata("ad yok")); };
  auto v = ulas(std::string("yok.example:9"), "123456789", a);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.hata().mesaj, "ad yok");
}

}  // namespace
}  // namespace kestrova

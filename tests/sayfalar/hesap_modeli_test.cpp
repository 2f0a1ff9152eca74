// Hesap penceresinin, QR kodunun, paylaşım penceresinin ve Hesap ayarlarının saf kararları.
#include "kestrova/sayfalar/hesap_modeli.hpp"

#include <gtest/gtest.h>

#include "kestrova/hesap/sosyal.hpp"
#include "kestrova/sayfalar/paylas_modeli.hpp"
#include "kestrova/sayfalar/pencere_parcalari_modeli.hpp"
#include "tests/ortak/ortam_ortak.hpp"

namespace kestrova::ana {
namespace {

namespace p = pencereler;

// Checks the decision functions behind the account and sharing dialogs by feeding them plain
// values, with no frame drawn. Most tests are tables in which each row is one input and its
// expected result, and neighbouring rows often differ in a single condition to show which one
// decides. Texts are compared in full, so a change of wording has to be made here too. Only the
// password renewal test touches process state, through environment variables.
TEST(HesapModeli, GorunumSecimiSirasi) {
  // Starts from a default Hesap and applies one change function, so each row names only the fields
  // that differ from the defaults.
  auto kayit = [](auto degistir) {
    p::Hesap h;
    degistir(h);
    return h;
  };
  // The rows fix an order of precedence: being signed in beats everything set in the dialog, a
  // waiting browser sign-in beats sign-up mode, and sign-up mode beats a two-step ticket. Within
  // sign-up, eposta_gonderildi picks the mail notice; with a ticket, kurulum_adimi picks setup
  // over code entry.
  const struct {
    p::Hesap h;
    bool girili;
    HesapGorunumu beklenen;
  } tablo[] = {
      {kayit([](p::Hesap&) {}), false, HesapGorunumu::Giris},
      {kayit([](p::Hesap& h) { h.kayit_modu = true; }), true, HesapGorunumu::Girildi},
      {kayit([](p::Hesap& h) { auto g = sosyal_giris_baslat("google"); ASSERT_TRUE(g.tamam()); h.tarayici_girisi = std::make_shared<SosyalGiris>(std::move(*g)); h.kayit_modu = true; }), false,
       HesapGorunumu::TarayiciBekliyor},
      {kayit([](p::Hesap& h) { h.kayit_modu = true; h.eposta_gonderildi = true; }), false, HesapGorunumu::EpostaKontrol},
      // Gönderildi bayrağı kayıt dalı kapalıyken görünümü değiştirmez.
      {kayit([](p::Hesap& h) { h.eposta_gonderildi = true; }), false, HesapGorunumu::Giris},
      {kayit([](p::Hesap& h) { h.kayit_modu = true; h.iki_adim_bileti = "b"; }), false, HesapGorunumu::KayitOl},
      {kayit([](p::Hesap& h) { h.iki_adim_bileti = "b"; }), false, HesapGorunumu::Kod},
      {kayit([](p::Hesap& h) { h.iki_adim_bileti = "b"; h.kurulum_adimi = true; }), false, HesapGorunumu::Kurulum},
  };
  for (const auto& d : tablo) EXPECT_EQ(hesap_gorunumu(d.h, d.girili), d.beklenen) << static_cast<int>(d.beklenen);
}

TEST(HesapModeli, FormlarinEtkinligi) {
  // Sign-in asks only for an '@' and a non-empty password; it does not judge whether the address
  // is well formed.
  EXPECT_TRUE(giris_etkin("a@b", "x"));
  EXPECT_TRUE(giris_etkin(" @ ", "x"));  // yazıldığı gibi, kırpılmadan
  EXPECT_FALSE(giris_etkin("ab", "x"));
  EXPECT_FALSE(giris_etkin("a@b", ""));

  // The name needs at least two characters after trimming, and trimming also removes the no-break
  // space U+00A0. "Ş" is two bytes but one character, so it fails, while "Ğü" passes. The address
  // needs only an '@', which is why "ali@" is accepted and "x" is not.
  const struct {
    const char* ad;
    const char* eposta;
    bool etkin;
  } kayitlar[] = {{"Al", "a@b", true},     {" A ", "a@b", false},  {"Ğü", "a@b", true},  // karakter sayılır, bayt değil
                  {"Ş", "a@b", false},     {"  Ayşe  ", "x", false}, {"\u00a0Z\u00a0", "a@b", false},
                  {"Ali", "ali@", true}};
  for (const auto& k : kayitlar) EXPECT_EQ(kayit_etkin(k.ad, k.eposta), k.etkin) << k.ad << " " << k.eposta;

  // Everything but ASCII digits is skipped, and exactly six must remain: "a1b2c3d4e5f6" leaves
  // 123456. The row with \xd9\xa1 holds five ASCII digits and one Arabic digit, so it counts five.
  const struct {
    const char* kod;
    bool etkin;
  } kodlar[] = {{"123456", true},  {"123 456", true}, {"12-34-56", true}, {"12345", false},
                {"1234567", false}, {"", false},      {"١٢٣٤٥٦", false},  // ASCII olmayan rakamlar sayılmaz
                {"12345\xd9\xa1", false}, {"a1b2c3d4e5f6", true}};
  for (const auto& k : kodlar) EXPECT_EQ(kod_etkin(k.kod), k.etkin) << k.kod;
}

TEST(HesapModeli, EpostaKontrolMetniKirpilir) {
  EXPECT_EQ(eposta_kontrol_metni("  ayse@ornek.com \t"),
            "ayse@ornek.com adresine şifre oluşturma bağlantısı gönderdik. Şifrenizi oluşturduktan sonra burada giriş "
            "yapın; ilk girişte iki aşamalı doğrulamayı kuracağız.");
}

TEST(HesapModeli, SifreYenilemeAdresiKodlanir) {
  const std::string t = "https://hesap.ornek/sifre-yenile";
  // The address is trimmed, then percent-encoded byte by byte, with '@' and the characters - _ . ~
  // left as they are; "ş" is the bytes C5 9F and becomes %C5%9F. A '%' already in the input is
  // encoded again, so "%41" becomes "%2541" and is not read as "A".
  const struct {
    const char* eposta;
    std::string adres;
  } tablo[] = {
      {"", t},
      {"ayse", t},  // '@' yoksa ek yok
      {"  ayse@ornek.com ", t + "?eposta=ayse@ornek.com"},
      {"a+b@ornek.com", t + "?eposta=a%2Bb@ornek.com"},
      {"a&x=1@ornek.com", t + "?eposta=ax%3D1@ornek.com"},  // '&' atılır
      // Sayfa adresini bozan karakterler artık ham gitmez.
      {"a#b@ornek.com", t + "?eposta=a%23b@ornek.com"},
      {"a%41@ornek.com", t + "?eposta=a%2541@ornek.com"},
      {"a b@ornek.com", t + "?eposta=a%20b@ornek.com"},
      {"ş@ö.com", t + "?eposta=%C5%9F@%C3%B6.com"},
      {"A-z_0.9~@x", t + "?eposta=A-z_0.9~@x"},
  };
  for (const auto& d : tablo) EXPECT_EQ(sifre_yenileme_adresi(t, d.eposta), d.adres) << d.eposta;

  test::OrtamDegiskeni api("KESTROVA_API", "https://hesap.ornek.test/api");
  test::OrtamDegiskeni yenileme("KESTROVA_SIFRE_YENILEME", std::nullopt);
  // Without its own variable, the base keeps the host of KESTROVA_API and has /sifre-yenile in
  // place of /api; an explicit value, set next, wins over that.
  EXPECT_EQ(sifre_yenileme_tabani(), "https://hesap.ornek.test/sifre-yenile");
  test::OrtamDegiskeni verilen("KESTROVA_SIFRE_YENILEME", "https://baska.test/yenile");
  EXPECT_EQ(sifre_yenileme_tabani(), "https://baska.test/yenile");
}

TEST(HesapModeli, AnahtarGruplari) {
  // Groups are four characters, not four bytes: "ĞÜŞİ" is eight bytes but stays whole. A short
  // last group is kept unpadded, so 30 characters end in "3P", and an exact multiple of four gets
  // no trailing space.
  const struct {
    const char* sir;
    const char* gruplar;
  } tablo[] = {{"", ""},
               {"ABC", "ABC"},
               {"ABCD", "ABCD"},
               {"JBFHX9CSUMMI2IFVJBFHX9CSUMMI2IFV", "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"},
               {"JBFHX9CSUMMI2IFVJBSWY3DPEHPK3P", "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3P"},
               {"ĞÜŞİÖÇ", "ĞÜŞİ ÖÇ"}};
  for (const auto& d : tablo) EXPECT_EQ(anahtar_gruplari(d.sir), d.gruplar) << d.sir;
}

TEST(HesapModeli, KarekodMatrisi) {
  // 8 bitlik M düzeyinde 3. sürüm en çok 42 bayt alır: 29 modül, modül 168 / 37.
  const auto k3 = karekod_yap(std::string(40, 'a'));
  ASSERT_TRUE(k3);
  // Version 2 at level M holds only 26 bytes, so 40 bytes need version 3, whose side is 17 + 4 × 3
  // = 29.
  EXPECT_EQ(k3->n, 29);
  EXPECT_EQ(k3->moduller.size(), 29u * 29u);
  // The divisor 37 is 29 + 8, which matches the QR standard's four-module quiet zone on both
  // sides.
  EXPECT_NEAR(karekod_modul_boyu(k3->n), 168.0f / 37.0f, 1e-5);
  EXPECT_NEAR(karekod_modul_boyu(k3->n), 4.54f, 0.01f);
  // Bulucu deseninin köşesi koyu, ayırıcısı açık; yalnız 0 ve 1.
  EXPECT_EQ(k3->moduller[0], 1);
  // The finder pattern covers columns 0 to 6, so index 7 in the first row is the light separator.
  EXPECT_EQ(k3->moduller[7], 0);
  EXPECT_TRUE(std::all_of(k3->moduller.begin(), k3->moduller.end(), [](std::uint8_t m) { return m <= 1; }));
  // Gerçek bir otpauth adresi; 40. sürümün M düzeyine (2331 bayt) sığmayan metin kare vermez.
  const auto k = karekod_yap("otpauth://totp/Kestrova:ayse%40ornek.com?secret=JBFHX9CSUMMI2IFV&issuer=Kestrova");
  ASSERT_TRUE(k);
  // 21 modules is the side of version 1, the smallest QR code.
  EXPECT_GE(k->n, 21);
  EXPECT_TRUE(karekod_yap(std::string(2331, 'x')));
  EXPECT_FALSE(karekod_yap(std::string(2332, 'x')));
}

TEST(HesapModeli, SaglayiciLogolari) {
  for (const auto& s : GIRIS_SAGLAYICILARI) {
    SCOPED_TRACE(std::string(s.anahtar));
    const RgbaResim r = saglayici_logosu(s.anahtar);
    ASSERT_EQ(r.genislik, 40u);
    ASSERT_EQ(r.yukseklik, 40u);
    ASSERT_EQ(r.rgba.size(), 40u * 40u * 4u);
    std::size_t dolu = 0, renkli = 0;
    for (std::size_t i = 0; i < r.rgba.size(); i += 4) {
      // Fully transparent pixels are left out of both counts, so their stored colour cannot make a
      // logo look coloured.
      if (r.rgba[i + 3] == 0) continue;
      ++dolu;
      if (r.rgba[i] != r.rgba[i + 1] || r.rgba[i + 1] != r.rgba[i + 2]) ++renkli;
    }
    // Resim boş değil, köşeler saydam.
    EXPECT_GT(dolu, 300u);
    EXPECT_LT(dolu, 1400u);
    // These two indexes are the alpha of the first and last pixels, the top left and bottom right
    // corners.
    EXPECT_EQ(r.rgba[3], 0);
    EXPECT_EQ(r.rgba[r.rgba.size() - 1], 0);
    // Google kendi renkleriyle, Apple beyaz (etiketin rengine boyanır).
    if (s.anahtar == "apple") {
      // Any pixel with unequal channels would leave a tint once the logo is multiplied by the
      // label colour.
      EXPECT_EQ(renkli, 0u);
    } else {
      EXPECT_GT(renkli, dolu / 2);
    }
  }
  // Pins the order of the provider table, not just its contents.
  EXPECT_EQ(GIRIS_SAGLAYICILARI[0].ad, "Google");
  EXPECT_EQ(GIRIS_SAGLAYICILARI[1].anahtar, "apple");
  // Each channel, alpha included, is scaled by 0.85 and rounded: 15 gives 12.75 and so 13, 36
  // gives 30.6 and so 31, and 255 gives 216.75 and so 217.
  EXPECT_EQ(koyulastir(RenkRgba{0x0F, 0x14, 0x24, 255}), (RenkRgba{13, 17, 31, 217}));
  EXPECT_EQ(koyulastir(RenkRgba{0xF1, 0xF3, 0xF9, 255}), (RenkRgba{205, 207, 212, 217}));
}

TEST(HesapModeli, HesapAyarlariSatirlari) {
  using S = HesapSatiri;
  auto g = [](bool var, bool yonetir, bool acik) {
    DefterGorunumu d;
    d.kasa_var = var;
    d.kasa_yonetebilir = yonetir;
    d.kasa_acik = acik;
    return std::optional(d);
  };
  // Signing out is offered in each case and comes last. Labels and import need an open vault, even
  // if kasa_var is false; the vault password row needs all three flags. With no view at all, or a
  // closed vault, only signing out remains.
  const struct {
    std::optional<DefterGorunumu> g;
    std::vector<S> satirlar;
  } tablo[] = {
      {std::nullopt, {S::CikisYap}},
      {g(true, true, false), {S::CikisYap}},
      {g(false, true, false), {S::CikisYap}},
      {g(true, false, true), {S::Etiketler, S::IceAktar, S::CikisYap}},
      {g(false, true, true), {S::Etiketler, S::IceAktar, S::CikisYap}},
      {g(true, true, true), {S::Etiketler, S::IceAktar, S::KasaSifresi, S::CikisYap}},
  };
  for (const auto& d : tablo) EXPECT_EQ(hesap_satirlari(d.g), d.satirlar);
  EXPECT_EQ(etiketler_aciklamasi(0), "Adres defterindeki 0 etiketin adı ve rengi.");
}

TEST(PaylasModeli, PaylasEtkinligi) {
  Bilgisayarlarim b;
  b.kendi.push_back(KendiPc{});
  b.kendi.back().numara = 111;
  EXPECT_TRUE(hesaba_bagli(b, 111));
  EXPECT_FALSE(hesaba_bagli(b, 222));
  // Without a computer list, the machine counts as not linked.
  EXPECT_FALSE(hesaba_bagli(std::nullopt, 111));

  // The address needs an '@' and at least five bytes after trimming. For kalici, absent and empty
  // differ: nullopt passes, while an empty string blocks sharing unless the computer is already
  // linked to the account.
  const struct {
    const char* eposta;
    std::optional<std::string> kalici;
    bool bagli;
    bool etkin;
  } tablo[] = {
      {"a@b.c", std::nullopt, false, true},    // 5 bayt
      {" a@b.c\t", std::nullopt, false, true},  // kırpılınca 5
      {"a@bc", std::nullopt, false, false},     // 4 bayt
      {"abcdef", std::nullopt, false, false},   // '@' yok
      {"a@b.c", "", false, false},              // şifre gerekir, boş
      {"a@b.c", "", true, true},                // bağlı: şifre gerekmez
      {"a@b.c", "kalıcı-şifre", false, true},
  };
  for (const auto& d : tablo) {
    p::Paylas pp;
    pp.eposta = d.eposta;
    pp.kalici = d.kalici;
    EXPECT_EQ(paylas_etkin(pp, d.bagli), d.etkin) << d.eposta << " " << d.kalici.value_or("(yok)") << " " << d.bagli;
  }
}

TEST(PaylasModeli, Metinler) {
  // When the owner's address is unknown, a general phrase takes its place in the sentence.
  EXPECT_EQ(paylasim_basari_metni(std::nullopt, "can@ornek.com"),
            "Onay için e-posta adresine e-posta gönderdik. Onaylayınca davet can@ornek.com adresine gider.");
  EXPECT_EQ(paylasim_basari_metni(std::string("ben@ornek.com"), "can@ornek.com"),
            "Onay için ben@ornek.com adresine e-posta gönderdik. Onaylayınca davet can@ornek.com adresine gider.");
  // The person's name replaces the address once it is set. The state "bekliyor" then changes both
  // texts, since a pending invitation is withdrawn rather than an access removed.
  Kisi k;
  k.eposta = "can@ornek.com";
  k.durum = "etkin";
  EXPECT_EQ(kaldirma_metni(k), "can@ornek.com artık bu bilgisayara bağlanamaz; kendisine e-postayla bildirildi.");
  EXPECT_EQ(kaldir_dugmesi_metni(k), "Kaldır");
  k.ad = "Can";
  EXPECT_EQ(kaldirma_metni(k), "Can artık bu bilgisayara bağlanamaz; kendisine e-postayla bildirildi.");
  k.durum = "bekliyor";
  EXPECT_EQ(kaldirma_metni(k), "Paylaşım geri alındı.");
  EXPECT_EQ(kaldir_dugmesi_metni(k), "Geri al");

  EXPECT_EQ(paylasim_aciklamasi(false, std::nullopt), "Ekran, klavye/fare, dosya ve pano.");
  // The view-only flag picks the first sentence and the time limit adds the second. The text does
  // not name the 60 itself.
  EXPECT_EQ(paylasim_aciklamasi(true, 60),
            "Ekranı görür; klavye, fare, dosya ve pano kapalı. Süre e-posta onayınızla başlar; dolunca bağlanamaz, "
            "açık bağlantısı bir dakika içinde kapanır.");
  EXPECT_EQ(sifre_kaydet_ipucu(true), "Kalıcı şifreyse adres defterine kaydedilir; bir dahaki sefere sorulmaz.");
  EXPECT_EQ(sifre_kaydet_ipucu(false), "Kalıcı şifreyse bu bilgisayara kaydedilir; bir dahaki sefere sorulmaz.");
}

// Paylaşım penceresinin kişi satırının ayrıntı satırı: e-posta (ad varsa), durum, izin, süre; bu sırayla.
TEST(PaylasModeli, KisiSatirininAyrintisi) {
  // Expected text for one person: the address appears only when there is a name, and sor adds the
  // "asked each time" part. Durations of 60 and 180 minutes read as 1 and 3 hours, while 45, not a
  // whole hour, becomes just "süreli"; with no duration the part is left out.
  struct Durum {
    std::optional<std::string> ad;
    std::string durum, izin;
    bool sor;
    std::optional<std::uint32_t> sure;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"Can", "etkin", "tam", false, std::nullopt, "can@ornek.com · Erişebiliyor · Tam denetim"},
      {std::nullopt, "bekliyor", "izleme", true, 60, "Davet bekliyor · Yalnız izleme · her bağlantıda sorulur · 1 saat"},
      {std::nullopt, "onay", "tam", false, 180, "E-posta onayınızı bekliyor · Tam denetim · 3 saat"},
      {"Ece", "etkin", "izleme", false, 45, "can@ornek.com · Erişebiliyor · Yalnız izleme · süreli"},
  };
  for (const Durum& d : durumlar) {
    Kisi k;
    k.eposta = "can@ornek.com";
    k.ad = d.ad;
    k.durum = d.durum;
    k.izin = d.izin;
    k.sor = d.sor;
    k.sureDk = d.sure;
    EXPECT_EQ(kisi_ayrinti_metni(k, 0), d.beklenen);
  }
}

}  // namespace
}  // namespace kestrova::ana

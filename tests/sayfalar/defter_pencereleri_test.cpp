// Adres defteri pencerelerinin kararları (tür, kapı, kaydedilecek içerik, şube işi, şifre kuralı,
// içe aktarma özeti, etiketler) ve başsız karelerde tıklamalar: tür kartları, düğmenin etkinliği,
// adres defteri istemcisi yokken içe aktarmanın beklememesi, silme eylemi, etiket kaldırma.
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/sayfalar/duzenleyici_parcalari.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

namespace p = pencereler;
using namespace std::chrono_literals;

// Checks the decisions behind the address book windows first as plain function calls, then through
// headless frames. The first half feeds tables of typed text and window states to the functions
// that parse, trim, name and choose jobs. The second half uses a fixture whose kur must run first:
// it builds the app on a fake set of outside operations, with or without an address book client.
// From there a dropped file or a hand-made window goes into acik_pencere, the driver presses the
// primary button, and the test inspects the window, the collected actions or the fake client's
// log.
TEST(KayitDuzenleyicisi, KapiMetni) {
  const struct {
    const char* metin;
    std::optional<std::uint16_t> kapi;
  } tablo[] = {{"22", 22},          {" +8080 ", 8080}, {"+2200", 2200},       {"65535", 65535}, {"0", 0},
               {"70000", {}},       {"-1", {}},        {"+", {}},             {"80a", {}},      {"", {}},
               {"  ", {}},          {"++80", {}},      {"8 0", {}},           {"+-80", {}},     {"\t443\n", 443}};
  // Spaces around the text are dropped and one leading plus is allowed, so " +8080 " gives 8080. A
  // second sign, an inner space, a letter or a value above 65535 such as 70000 gives no port,
  // while 0 is accepted.
  for (const auto& t : tablo) EXPECT_EQ(port_coz(t.metin), t.kapi) << '"' << t.metin << '"';
}

// A real change of kind replaces the port text with the new kind's default: 3389 for RDP, 22 for
// SSH, empty for Kestrova. Choosing the current kind again must not wipe a port the user typed,
// here 3390.
TEST(KayitDuzenleyicisi, TurDegisinceKapiMetni) {
  p::Kayit k;
  k.tur = KayitTuru::Ssh;
  k.port = "2222";
  tur_sec(k, KayitTuru::Rdp);
  EXPECT_EQ(k.port, "3389");
  k.port = "3390";
  tur_sec(k, KayitTuru::Rdp);  // aynı tür: dokunulmaz
  EXPECT_EQ(k.port, "3390");
  tur_sec(k, KayitTuru::Ssh);
  EXPECT_EQ(k.port, "22");
  tur_sec(k, KayitTuru::Kestrova);
  EXPECT_EQ(k.port, "");
  EXPECT_FALSE(k.port_var);
}

TEST(KayitDuzenleyicisi, KaydedilecekIcerik) {
  // The b_ fields are the expected results, and an empty pair of braces there means no value.
  struct Durum {
    const char* ad;
    KayitTuru tur;
    std::string port, kullanici;
    std::optional<std::string> sifre;
    std::optional<std::uint16_t> b_port;
    std::optional<std::string> b_kullanici, b_sifre;
  };
  // A port that cannot be read, such as "abc", is left out and does not block the content. A user
  // name of spaces alone counts as missing, yet " ayse " keeps its spaces. The password survives
  // only for the Kestrova kind.
  const Durum durumlar[] = {
      {"ssh kapi ve kullanici", KayitTuru::Ssh, " +2200 ", "root", "gizli", 2200, "root", {}},
      {"rdp kullanici bosluklu kalir", KayitTuru::Rdp, "3389", " ayse ", {}, 3389, " ayse ", {}},
      {"bos kullanici yok", KayitTuru::Rdp, "abc", "   ", {}, {}, {}, {}},
      // Ürün türü: kapı ve kullanıcı düşer; şifre olduğu gibi (boşluklarıyla) kalır.
      {"urun turu", KayitTuru::Kestrova, "22", "root", " s 1 ", {}, {}, " s 1 "},
      {"urun turu bos sifre yok", KayitTuru::Kestrova, "", "", "", {}, {}, {}},
  };
  for (const Durum& d : durumlar) {
    p::Kayit k;
    k.tur = d.tur;
    // The padding is the same in all rows, so trimming of name and address is checked for the
    // three kinds alike.
    k.ad = "  KDK-KASA-01 ";
    k.adres = "\t10.0.0.5  ";
    k.port = d.port;
    k.kullanici = d.kullanici;
    k.sifre = d.sifre;
    k.etiketler = {"Kritik"};
    k.notlar = "not";
    const KayitIcerik c = kaydedilecek_icerik(k);
    EXPECT_EQ(c.ad, "KDK-KASA-01") << d.ad;
    EXPECT_EQ(c.adres, "10.0.0.5") << d.ad;
    EXPECT_EQ(c.port, d.b_port) << d.ad;
    EXPECT_EQ(c.kullanici, d.b_kullanici) << d.ad;
    EXPECT_EQ(c.sifre, d.b_sifre) << d.ad;
    EXPECT_EQ(c.etiketler, std::vector<std::string>{"Kritik"}) << d.ad;
    EXPECT_EQ(c.not_, "not") << d.ad;
  }
  p::Kayit bos;
  bos.ad = " ";
  bos.adres = "x";
  // A name of spaces is refused. Once there is a name, any text such as "x" will do as address,
  // because its form is not examined here.
  EXPECT_FALSE(kayit_kaydedilebilir(bos));
  bos.ad = "a";
  EXPECT_TRUE(kayit_kaydedilebilir(bos));
  // The presence of an id alone turns the heading from adding into editing.
  bos.id = "k1";
  EXPECT_EQ(kayit_basligi(bos, "Kadıköy"), "Kaydı düzenle · Kadıköy");
  bos.id.reset();
  EXPECT_EQ(kayit_basligi(bos, "Şubesiz"), "Kayıt ekle · Şubesiz");
}

TEST(KayitDuzenleyicisi, EtiketCipleri) {
  const std::vector<Etiket> firma{{"Kritik", Renk::Kirmizi}, {"Sunucu", Renk::Gri}, {"Bakımda", Renk::Sari}};
  std::vector<std::string> kayit{"kritik", "Eski"};
  const auto c = etiket_cipleri(kayit, firma);
  // The record's own labels come first with a removal mark, then the firm's labels on offer.
  // Colour is looked up without regard to case, so "kritik" is red, but the offer compares exact
  // spelling, so "Kritik" still appears. "Eski" is unknown to the firm and gets Mavi.
  const std::vector<EtiketCipi> beklenen{{"kritik  ×", "kritik", Renk::Kirmizi, true},
                                         {"Eski  ×", "Eski", Renk::Mavi, true},
                                         {"+ Kritik", "Kritik", Renk::Kirmizi, false},
                                         {"+ Sunucu", "Sunucu", Renk::Gri, false},
                                         {"+ Bakımda", "Bakımda", Renk::Sari, false}};
  EXPECT_EQ(c, beklenen);
  // Clicking an offered chip appends its label and clicking a present one removes it: kritik, Eski
  // becomes kritik, Eski, Sunucu and then Eski, Sunucu.
  cipe_tiklandi(kayit, c[3]);
  cipe_tiklandi(kayit, c[0]);
  EXPECT_EQ(kayit, (std::vector<std::string>{"Eski", "Sunucu"}));
  std::string yeni = "  Yeni ";
  // On success the trimmed text joins the list and the input is emptied. A duplicate or blank text
  // returns false and leaves the list as it was.
  EXPECT_TRUE(yeni_etiketi_ekle(kayit, yeni));
  EXPECT_EQ(yeni, "");
  yeni = "Yeni";
  EXPECT_FALSE(yeni_etiketi_ekle(kayit, yeni));  // kayıtta zaten var
  yeni = "  ";
  EXPECT_FALSE(yeni_etiketi_ekle(kayit, yeni));
  EXPECT_EQ(kayit, (std::vector<std::string>{"Eski", "Sunucu", "Yeni"}));
}

TEST(EtiketlerPenceresi, EkleKirparAyniAdaIzinVerir) {
  p::Etiketler e;
  e.yeni_ad = "   ";
  EXPECT_FALSE(etiket_eklenebilir(e.yeni_ad));
  // Adding with a blank name does nothing, so the function is harmless even when the button's own
  // check is bypassed.
  etiket_ekle(e);
  EXPECT_TRUE(e.etiketler.empty());
  e.yeni_renk = Renk::Mor;
  for (int i = 0; i < 2; ++i) {
    // The name is set again in each round because a successful add clears it. The colour is kept,
    // so both entries come out as Mor.
    e.yeni_ad = " Kasa ";
    etiket_ekle(e);
  }
  EXPECT_EQ(e.etiketler, (std::vector<Etiket>{{"Kasa", Renk::Mor}, {"Kasa", Renk::Mor}}));
  EXPECT_EQ(e.yeni_ad, "");
  EXPECT_EQ(e.yeni_renk, Renk::Mor);
  EXPECT_EQ(renk_degeri(Renk::Mavi, false), onaltilik(0x1F4FD1));
  EXPECT_EQ(renk_degeri(Renk::Gri, true), onaltilik(0xB4BBCA));
}

// The rule is at least ten characters and two identical entries. Length is counted in characters,
// since nine ç already take 18 bytes and would pass a byte count. The comparison ignores no case
// differences, so İ and i do not match.
TEST(SifreKurali, KarakterSayilir) {
  const struct {
    std::string sifre, tekrar;
    bool uygun;
  } tablo[] = {
      {"çççççççççç", "çççççççççç", true},    // 10 karakter, 20 bayt
      {"ççççççççç", "ççççççççç", false},      // 9 karakter, 18 bayt
      {"123456789", "123456789", false},
      {"1234567890", "1234567890", true},
      {"1234567890", "1234567891", false},
      {"İİİİİİİİİİ", "iiiiiiiiii", false},   // bayt bayt
  };
  for (const auto& t : tablo) EXPECT_EQ(sifre_uygun(t.sifre, t.tekrar), t.uygun) << t.sifre;
}

// Builds a branch window that can be saved in either mode: a padded name and two equal passwords
// of 15 characters. A negative case then spoils just the field it is about.
p::Sube sube(std::optional<std::string> id, p::Sube::Kip kip, bool ozel) {
  p::Sube s;
  s.id = std::move(id);
  s.kip = kip;
  s.ozel = ozel;
  s.ad = "  Kadıköy Mağaza ";
  s.sifre = s.sifre_tekrar = "çok-gizli-şifre";
  return s;
}

TEST(SubePenceresi, TekIsVeEtkinlik) {
  using K = p::Sube::Kip;
  using T = SubeIsi::Tur;
  // The last flag is the tick. k1 and k2 are ticked and k3 is not, so a job for a private branch
  // must carry k1 and k2 only.
  const std::vector<SubeKisisiSecimi> kisiler{{"k1", "Ayşe", true, true}, {"k2", "Mehmet", false, true},
                                              {"k3", "Can", false, false}};
  struct Durum {
    const char* ad;
    p::Sube s;
    bool kisiler_gelmis;
    SubeIsi beklenen;
    const char* baslik;
  };
  // Without an id the job creates a branch, and ozel decides whether password and people go along.
  // With an id, kip decides: renaming sends the name alone, while editing people sends password
  // and people but an empty name.
  const Durum durumlar[] = {
      {"yeni", sube({}, K::YenidenAdlandir, false), true, {T::Olustur, "", "Kadıköy Mağaza", "", {}}, "Şube ekle"},
      {"yeni ozel", sube({}, K::YenidenAdlandir, true), true,
       {T::OzelOlustur, "", "Kadıköy Mağaza", "çok-gizli-şifre", {"k1", "k2"}}, "Şube ekle"},
      {"yeni ozel kisiler gelmeden", sube({}, K::YenidenAdlandir, true), false,
       {T::OzelOlustur, "", "Kadıköy Mağaza", "çok-gizli-şifre", {}}, "Şube ekle"},
      // Ad değiştirmede `ozel` kalksa da kalkmasa da yalnız ad gider.
      {"ad", sube("g1", K::YenidenAdlandir, true), true, {T::AdDegistir, "g1", "Kadıköy Mağaza", "", {}}, "Şubenin adı"},
      {"ozel duzenleme adsiz", sube("g2", K::Kisiler, true), true,
       {T::OzelGuncelle, "g2", "", "çok-gizli-şifre", {"k1", "k2"}}, "Kişiler ve şube şifresi"},
  };
  // Taken by value because the people are filled into the copy, which leaves the constant table
  // untouched.
  for (Durum d : durumlar) {
    if (d.kisiler_gelmis) {
      d.s.kisiler = kisiler;
      d.s.kisiler_yuklendi = true;
    }
    EXPECT_EQ(sube_isi(d.s), d.beklenen) << d.ad;
    EXPECT_STREQ(sube_basligi(d.s), d.baslik) << d.ad;
    EXPECT_TRUE(sube_kaydedilebilir(d.s)) << d.ad;
  }
  auto s = sube({}, K::YenidenAdlandir, false);
  s.ad = " \t ";
  EXPECT_FALSE(sube_kaydedilebilir(s));
  s = sube({}, K::YenidenAdlandir, true);
  s.sifre_tekrar = "başka-bir-şifre";
  EXPECT_FALSE(sube_kaydedilebilir(s));
  s = sube("g2", K::Kisiler, true);
  s.ad.clear();  // özel şube düzenlemesinde ad alanı yok
  EXPECT_TRUE(sube_kaydedilebilir(s));
  // The two entries match but have only four characters, so this refusal comes from the length
  // rule.
  s.sifre = s.sifre_tekrar = "kısa";
  EXPECT_FALSE(sube_kaydedilebilir(s));
}

// The content of the window picks both text and action. A record yields KaydiSil and a branch
// SubeyiSil. Only the wording tells a private branch, whose records are deleted too, from a shared
// one, whose records stay without a branch.
TEST(SilmeOnayi, MetinlerVeEylem) {
  const p::SubeSil kayit{{}, p::SilinecekKayit{"k1", "KDK"}};
  const p::SubeSil ortak{{}, p::SilinecekSube{"g1", "Ofis", false}};
  const p::SubeSil ozel{{}, p::SilinecekSube{"g2", "Müdür", true}};
  EXPECT_EQ(silme_metinleri(kayit).baslik, "“KDK” silinsin mi?");
  EXPECT_STREQ(silme_metinleri(kayit).aciklama, "Adres defterinden herkes için silinir.");
  EXPECT_EQ(silme_metinleri(ortak).baslik, "“Ofis” şubesi silinsin mi?");
  EXPECT_STREQ(silme_metinleri(ortak).aciklama, "Şubedeki kayıtlar silinmez, \"Şubesiz\" altında kalır.");
  EXPECT_STREQ(silme_metinleri(ozel).aciklama, "Özel şubedeki kayıtlar da silinir.");
  EXPECT_EQ(silme_eylemi(kayit).al<eylemler::KaydiSil>()->kayit_id, "k1");
  EXPECT_EQ(silme_eylemi(ozel).al<eylemler::SubeyiSil>()->sube_id, "g2");
}

// Makes an import row in which only the branch has to be given, as the counts depend on nothing
// else in the row.
IceAktarimSatiri satir(std::string sube, KayitTuru tur = KayitTuru::Kestrova, std::string ad = "A",
                       std::string adres = "1") {
  IceAktarimSatiri s;
  s.sube = std::move(sube);
  s.kayit.tur = tur;
  s.kayit.ad = std::move(ad);
  s.kayit.adres = std::move(adres);
  return s;
}

TEST(IceAktarma, OzetVeOnizleme) {
  // Five rows but three branches: Ofis and ofis count separately, the two Depo rows count once and
  // the blank one not at all. Two blank rows therefore give 0.
  const std::vector<IceAktarimSatiri> csv{satir("Ofis"), satir("ofis"), satir("Depo"), satir("Depo"), satir("")};
  EXPECT_EQ(csv_ozeti(csv), "5 kayıt, 3 şube bulundu.");
  EXPECT_EQ(csv_ozeti(std::vector<IceAktarimSatiri>{satir(""), satir("")}), "2 kayıt, 0 şube bulundu.");
  EXPECT_EQ(csv_onizleme_satiri(satir("Ofis", KayitTuru::Rdp, "SRV", "10.0.0.1")), "RDP · SRV · 10.0.0.1 · Ofis");
  // With no branch the last part is dropped together with its separator, so the line does not end
  // in a dangling dot.
  EXPECT_EQ(csv_onizleme_satiri(satir("", KayitTuru::Ssh, "NAS", "nas")), "SSH · NAS · nas");
  EXPECT_EQ(csv_onizleme_satiri(satir("", KayitTuru::Kestrova, "PC", "123456789")), "KS · PC · 123456789");
  // No new rows can mean two things, and the machine count separates them: 0 means that no
  // computer reported a number, 12 means that all of them are already in the book.
  EXPECT_EQ(mdm_ozeti({}, 0),
            "Varkent'de Kestrova numarası bildiren bilgisayar yok. Bilgisayarlarda Kestrova açık olmalı.");
  EXPECT_EQ(mdm_ozeti({}, 12), "12 bilgisayarın hepsi zaten adres defterinde.");
  EXPECT_EQ(mdm_ozeti(csv, 9), "9 bilgisayardan 5 yenisi, 3 şubeye eklenecek.");
  EXPECT_EQ(mdm_onizleme_satiri(satir("Varkent", KayitTuru::Kestrova, "KASA", "123456789")),
            "KASA · 123456789 · Varkent");
}

TEST(IceAktarma, DosyaSecicininCiktisi) {
  const auto a = dosya_secici_argumanlari();
  EXPECT_EQ(a.front(), "--file-selection");
  EXPECT_NE(std::find(a.begin(), a.end(), "--file-filter=CSV | *.csv *.txt"), a.end());
  // Only the line ending is cut from the chooser's output, so spaces inside a path survive. A path
  // counts only with exit code 0: with code 1 or no code at all the printed text is ignored.
  EXPECT_EQ(secilen_dosya("/ev/a b.csv\n", 0), "/ev/a b.csv");
  EXPECT_EQ(secilen_dosya("/ev/a.csv\r\n", 0), "/ev/a.csv");
  EXPECT_EQ(secilen_dosya("", 0), std::nullopt);
  EXPECT_EQ(secilen_dosya("/ev/a.csv\n", 1), std::nullopt);  // vazgeçildi
  EXPECT_EQ(secilen_dosya("/ev/a.csv\n", std::nullopt), std::nullopt);
}

// ---- Başsız karelerde pencereler (bellekteki adres defteri istemcisiyle) ----

class DefterPencereleri : public ::testing::Test {
 protected:
  // The flag is set before the app is built on the same object. With a client the first result is
  // applied here, so that a later sonucu_uygula meets the result of the test's own job. Without a
  // client there is no result to wait for.
  void kur(bool defter_var) {
    dis_ = std::make_shared<test::SahteDisIslemler>();
    dis_->defter_var = defter_var;
    u_ = test::sinama_uygulamasi(dis_);
    ASSERT_TRUE(u_);
    if (defter_var) {
      s_.emplace(*u_);
      ASSERT_TRUE(s_->sonucu_uygula());
    } else {
      s_.emplace(*u_);
    }
  }
  // Copies the log while holding the lock, so callers can count entries without keeping the fake
  // client blocked.
  std::vector<std::string> gunluk() {
    std::lock_guard k(dis_->defter->kilit);
    return dis_->defter->gunluk;
  }
  kestrova::test::VeriOrtami veri_;
  // Shared with the app, which lets a test change the fake's behaviour or read its log after the
  // app has been built.
  std::shared_ptr<test::SahteDisIslemler> dis_;
  std::unique_ptr<Uygulama> u_;
  std::optional<test::AcikPencereSurucusu> s_;
};

TEST_F(DefterPencereleri, IstemciYokkenIceAktarmaBeklemez) {
  kur(false);
  kestrova::test::GeciciDizin d;
  std::ofstream(d / "liste.pdf") << "ad,numara\nA,111222333\n";
  // The content would be a valid list, so only the extension can be the reason for refusal. The
  // next file ends in .CSV and is accepted, so case does not matter.
  birakilan_dosyalari_al(*u_, std::vector<std::filesystem::path>{d / "liste.pdf"});
  EXPECT_FALSE(u_->acik_pencere);  // başka uzantı pencere açmaz
  const auto yol = d / "liste.CSV";
  std::ofstream(yol) << "ad,şube,numara\nA,Ofis,111222333\nB,ofis,111222334\n";
  birakilan_dosyalari_al(*u_, std::vector<std::filesystem::path>{yol});
  ASSERT_TRUE(u_->acik_pencere && u_->acik_pencere->al<p::Csv>());
  s_->birincile_bas();
  ASSERT_TRUE(u_->acik_pencere);
  const auto* c = u_->acik_pencere->al<p::Csv>();
  // The error is there right after the press, without any result being applied. A window left
  // waiting here would never be released, because no job was started.
  EXPECT_FALSE(c->is.bekliyor);
  EXPECT_EQ(c->is.hata, std::string(DEFTERE_ULASILAMIYOR));
  EXPECT_EQ(c->dosya.satirlar.size(), 2u);  // satırlar kalır
}

TEST_F(DefterPencereleri, CsvTekIstekVeBasaridaKapanir) {
  kur(true);
  kestrova::test::GeciciDizin d;
  const auto yol = d / "liste.csv";
  // Five rows, among them two spellings of one branch and a row without a branch, must still reach
  // the client as a single "toplu" call.
  std::ofstream(yol) << "ad,şube,numara\nA,Ofis,111222333\nB,ofis,111222334\nC,Depo,1.2.3.4\nD,Depo,h\nE,,5.6.7.8\n";
  birakilan_dosyalari_al(*u_, std::vector<std::filesystem::path>{yol});
  s_->birincile_bas();
  ASSERT_TRUE(u_->acik_pencere);
  EXPECT_TRUE(u_->acik_pencere->al<p::Csv>()->is.bekliyor);
  ASSERT_TRUE(s_->sonucu_uygula());
  EXPECT_FALSE(u_->acik_pencere);
  const auto g = gunluk();
  EXPECT_EQ(std::count(g.begin(), g.end(), "toplu"), 1);
}

TEST_F(DefterPencereleri, SatirsizDugmeBasilmaz) {
  kur(true);
  kestrova::test::GeciciDizin d;
  const auto yol = d / "bos.csv";
  // A file with only a header still opens the window, but with no rows there is nothing to import
  // and the press must not start a job.
  std::ofstream(yol) << "ad,numara\n";
  birakilan_dosyalari_al(*u_, std::vector<std::filesystem::path>{yol});
  s_->birincile_bas();
  ASSERT_TRUE(u_->acik_pencere);
  EXPECT_FALSE(u_->acik_pencere->al<p::Csv>()->is.bekliyor);
  // Varkent: 12 makinenin hepsi defterde: düğme "0 bilgisayarı ekle" ve basılmaz.
  p::Varkent v;
  v.makine_sayisi = 12;
  u_->acik_pencere = Pencere{v};
  s_->birincile_bas();
  ASSERT_TRUE(u_->acik_pencere);
  EXPECT_FALSE(u_->acik_pencere->al<p::Varkent>()->is.bekliyor);
  const auto g = gunluk();
  EXPECT_EQ(std::count(g.begin(), g.end(), "toplu"), 0);
}

TEST_F(DefterPencereleri, HatadaSatirlarKalirYenidenBasilir) {
  kur(true);
  {
    std::lock_guard k(dis_->defter->kilit);
    // Makes the fake client fail this one operation. The set is changed under the lock that also
    // guards the log.
    dis_->defter->bozuk.insert("toplu");
  }
  p::Varkent v;
  v.satirlar = {satir("Varkent", KayitTuru::Kestrova, "KASA", "123456789")};
  v.makine_sayisi = 1;
  u_->acik_pencere = Pencere{v};
  s_->birincile_bas();
  ASSERT_TRUE(s_->sonucu_uygula());
  ASSERT_TRUE(u_->acik_pencere);
  const auto* w = u_->acik_pencere->al<p::Varkent>();
  // After a failure the window stays open with the error text, is no longer waiting and keeps its
  // row, so the user need not fetch the list again.
  EXPECT_EQ(w->is.hata, "toplu olmadı");
  EXPECT_FALSE(w->is.bekliyor);
  EXPECT_EQ(w->satirlar.size(), 1u);
}

TEST_F(DefterPencereleri, KendiniBoyutlayanPencereninIlkKaresi) {
  kur(true);
  // Pencere ev sahibi gibi: ilk karede içerik genişliği henüz yok; hiçbir öğe sıfır boyla kurulmaz.
  p::Kayit k;
  tur_sec(k, KayitTuru::Ssh);
  p::Sube s;
  s.ozel = true;
  p::Csv c;
  c.dosya.satirlar = {satir("Ofis")};
  p::Varkent v;
  v.yukleniyor = true;
  // Covers the window kinds in states that draw different parts, such as a private branch, a list
  // still loading and a label row. There is no EXPECT: getting through the frames without an ImGui
  // assertion is the test.
  const std::vector<Pencere> pencereler{Pencere{k}, Pencere{s}, Pencere{p::KasaSifresi{}}, Pencere{c}, Pencere{v},
                                        Pencere{p::Etiketler{{}, {{"A", Renk::Mavi}}, "", Renk::Gri}},
                                        Pencere{p::SubeSil{{}, p::SilinecekSube{"g1", "Ofis", true}}}};
  int sira = 0;
  for (Pencere pc : pencereler) {
    s_->arayuz().kare([&] {
      // ImGui remembers windows by name, so the running number gives each body a new window and
      // with it a true first frame.
      ImGui::Begin(("otomatik-" + std::to_string(sira++)).c_str(), nullptr,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
      bool kapansin = false;
      std::vector<Eylem> ey;
      pencere_govdesi(pc, *u_, s_->palet(), kapansin, ey);
      ImGui::End();
    });
  }
}

TEST_F(DefterPencereleri, SilEylemKoyarVeKapanir) {
  kur(true);
  u_->acik_pencere = Pencere{p::SubeSil{{}, p::SilinecekKayit{"k9", "KDK"}}};
  s_->birincile_bas();
  EXPECT_FALSE(u_->acik_pencere);
  // Confirming only queues the action with the record's id. The window itself starts no job, so it
  // can close at once.
  ASSERT_EQ(s_->eylemler.size(), 1u);
  EXPECT_EQ(s_->eylemler[0].al<eylemler::KaydiSil>()->kayit_id, "k9");
}

TEST_F(DefterPencereleri, TurKartinaTiklamaVeEtiketSilmeKaresi) {
  kur(true);
  p::Kayit k;
  k.tur = KayitTuru::Ssh;
  k.port = "2222";
  auto& a = s_->arayuz();
  const Palet pl = palet_yap(false);
  ImVec2 bas{};
  float w = 0;
  auto ciz = [&] {
    bas = ImGui::GetCursorScreenPos();
    // Repeats the selector's layout of three equal cards with two gaps of 8. With 616 available, w
    // is 200 and the centre of the second card lies 308 from the left.
    w = (ImGui::GetContentRegionAvail().x - 16) / 3;
    tur_secici(pl, k);
  };
  // This frame only measures. The click positions below are computed from bas and w, so it has to
  // run before the first click.
  a.kare(ciz);
  a.tikla(bas.x + w + 8 + w / 2, bas.y + 26, ciz);  // ikinci kart: Uzak Masaüstü
  EXPECT_EQ(k.tur, KayitTuru::Rdp);
  EXPECT_EQ(k.port, "3389");
  a.tikla(bas.x + w / 2, bas.y + 26, ciz);
  EXPECT_EQ(k.tur, KayitTuru::Kestrova);
  EXPECT_EQ(k.port, "");

  // Etiketler: iki satırın "Sil"ine aynı karede basılamaz; basılan satır karenin sonunda gider.
  p::Etiketler e;
  e.etiketler = {{"A", Renk::Mavi}, {"B", Renk::Gri}, {"C", Renk::Sari}};
  u_->acik_pencere = Pencere{e};
  ImVec2 sil_b{};
  auto govde = [&] {
    bool kapansin = false;
    std::vector<Eylem> ey;
    pencere_govdesi(*u_->acik_pencere, *u_, pl, kapansin, ey);
  };
  // "Sil" düğmesinin yeri: ikinci satırın son öğesi.
  auto olcum = [&] {
    auto& d = *u_->acik_pencere->al<p::Etiketler>();
    std::optional<std::size_t> bos;
    for (std::size_t i = 0; i < d.etiketler.size(); ++i) {
      etiket_satiri(pl, d.etiketler[i], bos, i);
      // GetItemRect describes the item drawn last, so the position must be read directly after the
      // second row and before the third is drawn.
      if (i == 1) sil_b = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                                 (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    }
  };
  a.kare(olcum);
  // Gövdede satırlar aynı yerden başlamaz; başlık ve açıklama kadar aşağıdadır. Bu yüzden
  // satırlar gövdeden bağımsız sınanır: basılan satırın sırası yuvaya yazılır.
  std::optional<std::size_t> yuva;
  auto satirlar = [&] {
    auto& d = *u_->acik_pencere->al<p::Etiketler>();
    for (std::size_t i = 0; i < d.etiketler.size(); ++i) etiket_satiri(pl, d.etiketler[i], yuva, i);
  };
  a.tikla(sil_b.x, sil_b.y, satirlar);
  // Index 1 is the second row. The row function only notes which row was pressed, so the list does
  // not change while it is being walked.
  EXPECT_EQ(yuva, 1u);
  a.kare(govde);  // gövde de dengeli çizilir

  // Kişi listesi: oturum açan kullanıcı değiştirilemez; öbürü tıklanınca işaretlenir.
  for (bool ben : {true, false}) {
    // Both flags start equal. The signed-in user starts ticked and the click must not untick them,
    // the other person starts unticked and the click must tick them, so both rounds have to end
    // ticked.
    std::vector<SubeKisisiSecimi> kisiler{{"k1", "Ayşe", ben, ben}};
    ImVec2 m{};
    auto liste = [&] {
      kisi_listesi(kisiler);
      m = ImVec2(ImGui::GetItemRectMin().x + 8, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    };
    a.kare(liste);
    a.tikla(m.x, m.y, liste);
    EXPECT_TRUE(kisiler[0].secili) << ben;
  }
}

}  // namespace
}  // namespace kestrova::ana

// Ana pencerenin pencere açmadan sınanan kuralları: açılış seçenekleri, kurulu kopyanın kararı,
// hedef türleri, görüntüleyici satırları, sonuçların ve eylemlerin durum üstündeki etkileri.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <fmt/core.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/ag_gorevleri.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace p = pencereler;

TEST(AcilisSecenekleri, PortVeDegerliSecenekler) {
  // Whatever cannot be used as a port falls back to 7070: text, a missing value, -1, or 70000,
  // which is over 65535. A leading plus is accepted, and the option name is case-sensitive, so
  // "--PORT" is not seen.
  const struct {
    std::vector<std::string> sozcukler;
    std::uint16_t port;
  } tablo[] = {{{"--port", "abc"}, 7070},  {{"--port", "70000"}, 7070}, {{"--port"}, 7070},
               {{}, 7070},                 {{"--port", "+8080"}, 8080}, {{"--arka", "--port", "65535"}, 65535},
               {{"--port", "-1"}, 7070},   {{"--PORT", "80"}, 7070}};
  for (const auto& s : tablo) EXPECT_EQ(port_secenegi(s.sozcukler), s.port) << ::testing::PrintToString(s.sozcukler);
  // As the last word, "--hedef" has no value after it and counts as not given.
  EXPECT_EQ(acilis_secenekleri_oku({"--sentetik", "--hedef"}).hedef, std::nullopt);
  // The order of the options does not matter. "--sunucu-yok" is expressed as an empty sunucu,
  // "--pano-kapali" as pano set to false.
  const auto a = acilis_secenekleri_oku({"--pano-kapali", "--hedef", "ofis@firma", "--sunucu-yok", "--arka"});
  EXPECT_EQ(a.hedef, "ofis@firma");
  EXPECT_FALSE(a.host.pano);
  EXPECT_TRUE(a.arka);
  EXPECT_EQ(a.host.sunucu, std::nullopt);
  EXPECT_EQ(acilis_secenekleri_oku({"--sunucu", "127.0.0.1:9"}).host.sunucu, "127.0.0.1:9");
}

TEST(AcilisSecenekleri, KuruluKopyaninKarari) {
  // Counts how often the installed file would have been run to learn its build, so the cases below
  // can prove that it was not run at all.
  int soru_sayisi = 0;
  // yapi and guvenli are copied into the lambdas because these are called after soru has returned.
  // The counter is captured by reference and lives as long as the test.
  auto soru = [&](std::uint64_t yapi, bool guvenli) {
    KuruluKopyaSorusu s;
    s.kurulu = "/opt/kestrova/kestrova";
    s.kendi = "/home/a/kestrova";
    s.guvenli = [guvenli](const std::filesystem::path&) { return guvenli; };
    s.yapi_sor = [&soru_sayisi, yapi](const std::filesystem::path&) {
      ++soru_sayisi;
      return yapi;
    };
    // The running copy is build 100. An installed build of 100 or more takes over, 99 is old, and
    // 0 stands for a file that gave no usable answer, which counts as old too.
    s.kendi_yapi = 100;
    return s;
  };
  EXPECT_EQ(kurulu_kopya_karari(soru(100, true)), KuruluKopya::Devret);  // eşit sürüm devralır
  EXPECT_EQ(kurulu_kopya_karari(soru(101, true)), KuruluKopya::Devret);
  EXPECT_EQ(kurulu_kopya_karari(soru(99, true)), KuruluKopya::Eski);
  EXPECT_EQ(kurulu_kopya_karari(soru(0, true)), KuruluKopya::Eski);  // çalışmayan dosya
  soru_sayisi = 0;
  // Başkasının yazabildiği bir kurulu dosya hiç çalıştırılmaz.
  EXPECT_EQ(kurulu_kopya_karari(soru(200, false)), KuruluKopya::Yok);
  // The order matters: the permission check comes before the build question, so even build 200
  // does not get the file executed.
  EXPECT_EQ(soru_sayisi, 0);
  // When both paths are the same, the answer is Kendisi without asking for a build. Otherwise a
  // program could hand over to itself again and again.
  auto kendisi = soru(200, true);
  kendisi.kendi = "/opt/kestrova/kestrova";
  EXPECT_EQ(kurulu_kopya_karari(kendisi), KuruluKopya::Kendisi);
  EXPECT_EQ(soru_sayisi, 0);
  auto yok = soru(200, true);
  yok.kurulu.reset();
  EXPECT_EQ(kurulu_kopya_karari(yok), KuruluKopya::Yok);
}

TEST(Hedefler, Turler) {
  // Nine digits make a number, with dashes or spaces between them; eight do not. An alias may hold
  // non-ASCII letters but no space on either side of the @. An address with a bad octet or a port
  // over 65535 is invalid as a whole, and in "fe80::1:2" the last part belongs to the address and
  // is not a port.
  const struct {
    const char* metin;
    HedefTuru tur;
  } tablo[] = {{"123-456-789", HedefTuru::Numara}, {"123 456 789", HedefTuru::Numara}, {"12345678", HedefTuru::Gecersiz},
               {"ofis@firma", HedefTuru::TakmaAd}, {"ofis firma", HedefTuru::Gecersiz},  {"ofis@fir ma", HedefTuru::Gecersiz},
               {"şube@firma", HedefTuru::TakmaAd}, {"10.0.0.5", HedefTuru::Ip},          {"10.0.0.5:7070", HedefTuru::Ip},
               {"::1", HedefTuru::Ip},             {"[::1]:7070", HedefTuru::Ip},         {"fe80::1:2", HedefTuru::Ip},
               {"10.0.0.256", HedefTuru::Gecersiz}, {"10.0.0.5:70000", HedefTuru::Gecersiz}, {"", HedefTuru::Gecersiz},
               {"1:2:3:4:5:6:7:8:9", HedefTuru::Gecersiz}, {"::ffff:10.0.0.1", HedefTuru::Ip}};
  for (const auto& s : tablo) EXPECT_EQ(hedef_turu(s.metin), s.tur) << s.metin;
}

TEST(Goruntuleyici, SatirlarinAnlami) {
  // Everything after the space that follows the number is the name, so it may contain spaces
  // itself.
  auto b = baglandi_satiri("@baglandi 123456789 Ofis PC");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->numara, 123456789u);
  EXPECT_EQ(b->ad, "Ofis PC");
  // The space after the number is required even when the name is empty; compare "@baglandi +5 "
  // below, which is accepted.
  EXPECT_FALSE(baglandi_satiri("@baglandi 123456789"));
  auto bos = baglandi_satiri("@baglandi +5 ");
  ASSERT_TRUE(bos);
  EXPECT_EQ(bos->numara, 5u);
  EXPECT_EQ(bos->ad, "");
  // 4294967296 is 2^32 and no longer fits 32 bits. It must be refused, not wrapped to 0;
  // 4294967295 is the largest accepted number.
  EXPECT_FALSE(baglandi_satiri("@baglandi 4294967296 x"));
  EXPECT_TRUE(baglandi_satiri("@baglandi 4294967295 x"));
  EXPECT_FALSE(baglandi_satiri("@baglandi 12a x"));
  // Both prefixes are cut off, so callers get the bare reason. A line with neither prefix gives
  // nullopt, not an empty text.
  EXPECT_EQ(hata_satiri("Hata: Şifre yanlış"), "Şifre yanlış");
  EXPECT_EQ(hata_satiri("Bağlantı bitti: kapatıldı"), "kapatıldı");
  EXPECT_EQ(hata_satiri("@yol Doğrudan"), std::nullopt);
}

TEST(Goruntuleyici, HataOkuyucusundaSonSatirKazanir) {
  int uc[2];
  ASSERT_EQ(::pipe(uc), 0);
  const std::string metin = "ilk\nHata: bir\r\nara satır\nHata: iki\n";
  // The text is far smaller than a pipe's capacity, so writing before anyone reads does not block.
  // The write end is closed next because the reader stops at end of file and would otherwise wait
  // forever.
  ASSERT_EQ(::write(uc[1], metin.data(), metin.size()), static_cast<ssize_t>(metin.size()));
  ::close(uc[1]);
  auto kilit = std::make_shared<std::mutex>();
  auto son = std::make_shared<std::optional<std::string>>();
  goruntuleyici_hatalarini_oku(uc[0], kilit, son);
  // The later error replaces "bir", and the plain line between them changes nothing.
  EXPECT_EQ(*son, "iki");
}

// İki akışın satır kuralları tek tabloda, gerçek borularla: çıktı akışında "@kalici" ve
// "@baglandi <numara> <ad>", hata akışında son "Hata: " ya da "Bağlantı bitti: " satırı; başka her
// satır yok sayılır. Sayısı çözülemeyen "@baglandi" satırı yok sayılır (0 numarayla bağlandı sayılmaz).
TEST(Goruntuleyici, IkiAkisinSatirKurallari) {
  struct Durum {
    const char* ad;
    // Picks which of the two readers gets the text, and with it how beklenen is to be read.
    bool hata_akisi;
    std::string yazilan;
    std::vector<std::string> beklenen;  // çıktı: "kalici" / "baglandi <numara> <ad>"; hata: son_hata ya da "yok"
  };
  // 73728 bytes is 72 KiB. As a multiple of the read buffer it puts the marker behind it at the
  // very start of a chunk, where a reader that forgot it was still inside a line would take
  // "@kalici" for a line of its own.
  const std::string uzun(73728, 'x');  // 64 KiB'yi aşan, okuma tamponunun katı bir satır
  const std::vector<Durum> durumlar = {
      {"bağlandı, adında boşluk", false, "@baglandi 123456789 Ofis PC\n", {"baglandi 123456789 Ofis PC"}},
      {"bağlandı, boş ad", false, "@baglandi 5 \n", {"baglandi 5 "}},
      {"bağlandı, artılı numara", false, "@baglandi +7 a\n", {"baglandi 7 a"}},
      {"bağlandı, boşluksuz numara", false, "@baglandi 123456789\n", {}},
      {"bağlandı, 32 biti aşan numara", false, "@baglandi 4294967296 x\n", {}},
      {"bağlandı, çözülemeyen numara", false, "@baglandi 12a x\n@baglandi  x\n", {}},
      {"kalıcı", false, "@kalici\n", {"kalici"}},
      {"kalıcı, satır başıyla", false, "@kalici\r\n", {"kalici"}},
      {"kalıcı, sonda boşluk", false, "@kalici \n", {}},
      {"yol ve başka satırlar", false, "@yol Doğrudan\nmerhaba\n\n", {}},
      {"satır sonsuz son satır", false, "@yol x\n@kalici", {"kalici"}},
      {"dev satırın sonu yeni satır sayılmaz", false, uzun + "@kalici\n@baglandi 9 son\n", {"baglandi 9 son"}},
      {"sıra korunur", false, "@baglandi 1 a\n@kalici\n@baglandi 2 b\n", {"baglandi 1 a", "kalici", "baglandi 2 b"}},
      {"son hata kazanır", true, "ilk\nHata: bir\r\nara satır\nHata: iki\n", {"iki"}},
      {"bağlantı bitti", true, "Bağlantı bitti: kapatıldı\n", {"kapatıldı"}},
      {"boş hata metni", true, "Hata: \n", {""}},
      {"öneksiz satırlar", true, "Hata:x\nUyarı: y\n@baglandi 1 a\n", {"yok"}},
      {"dev satırın sonu hata sayılmaz", true, uzun + "Hata: sahte\n", {"yok"}},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    int uc[2];
    // A Linux pipe normally holds 64 KiB, and nothing reads until the write is done, so the 72 KiB
    // rows would block forever. The pipe is therefore enlarged to 1 MiB first; fcntl returns the
    // size really set.
    ASSERT_EQ(::pipe(uc), 0);
    // Bütün yazılan borunun içinde dursun: okuyucu onu tampon boyunda parçalarla alır.
    ASSERT_GE(::fcntl(uc[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(d.yazilan.size()));
    ASSERT_EQ(::write(uc[1], d.yazilan.data(), d.yazilan.size()), static_cast<ssize_t>(d.yazilan.size()));
    ::close(uc[1]);
    std::vector<std::string> alinan;
    if (d.hata_akisi) {
      auto kilit = std::make_shared<std::mutex>();
      auto son = std::make_shared<std::optional<std::string>>();
      goruntuleyici_hatalarini_oku(uc[0], kilit, son);
      // "yok" tells "no error line seen" apart from an error line with empty text: "Hata: " alone
      // gives "".
      alinan.push_back(son->value_or("yok"));
    } else {
      SonucKanali kanal;
      // Runs on this thread and returns at end of file, so all results are already in the channel
      // when it is emptied below. 42 is the viewer id that each result has to carry.
      goruntuleyici_ciktisini_oku(uc[0], 42, kanal, nullptr);
      ::close(uc[0]);
      while (auto s = kanal.hemen_al()) {
        if (const auto* b = std::get_if<sonuclar::GoruntuleyiciBaglandi>(&s->deger)) {
          EXPECT_EQ(b->kimlik, 42u);
          alinan.push_back(fmt::format("baglandi {} {}", b->numara, b->ad));
        } else if (const auto* k = std::get_if<sonuclar::KaliciKullanildi>(&s->deger)) {
          EXPECT_EQ(k->kimlik, 42u);
          alinan.push_back("kalici");
        } else {
          // A result of an unexpected type is recorded too, so that it fails the comparison
          // instead of going unnoticed.
          alinan.push_back("başka");
        }
      }
    }
    EXPECT_EQ(alinan, d.beklenen);
  }
}

TEST(DurumIslevleri, NeZamanVeUzanti) {
  // Each unit starts exactly at its limit: 60 s, 3600 s, 86400 s, 172800 s. Below it the smaller
  // unit is rounded down, so 3599 s is 59 minutes and not an hour.
  EXPECT_EQ(ne_zaman_yaz(1000, 1059), "az önce");
  EXPECT_EQ(ne_zaman_yaz(1000, 1060), "1 dk önce");
  EXPECT_EQ(ne_zaman_yaz(0, 3599), "59 dk önce");
  EXPECT_EQ(ne_zaman_yaz(0, 3600), "1 sa önce");
  EXPECT_EQ(ne_zaman_yaz(0, 86399), "23 sa önce");
  EXPECT_EQ(ne_zaman_yaz(0, 86400), "dün");
  EXPECT_EQ(ne_zaman_yaz(0, 172800), "2 gün önce");
  EXPECT_EQ(ne_zaman_yaz(5000, 10), "az önce");  // gelecekteki zaman
  // The extension is what follows the last dot, in lower case. A dot at the start of the name does
  // not begin one, so ".csv" has none while ".x.txt" has "txt".
  EXPECT_EQ(dosya_uzantisi("/a/Liste.CSV"), "csv");
  EXPECT_EQ(dosya_uzantisi("/a/.csv"), std::nullopt);
  EXPECT_EQ(dosya_uzantisi("/a/.."), std::nullopt);
  EXPECT_EQ(dosya_uzantisi("/a/adsiz"), std::nullopt);
  EXPECT_EQ(dosya_uzantisi("/a/.x.txt"), "txt");
}

TEST(AgGorevleri, ParcalarVeSira) {
  // Each value equals its index, so parcalar[1].front() being 1000 shows that the order is kept
  // and nothing is lost between pieces. 2500 splits into 1000, 1000 and 500.
  std::vector<std::uint32_t> n(2500);
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint32_t>(i);
  auto parcalar = parcalara_bol(n);
  ASSERT_EQ(parcalar.size(), 3u);
  EXPECT_EQ(parcalar[0].size(), 1000u);
  EXPECT_EQ(parcalar[2].size(), 500u);
  EXPECT_EQ(parcalar[1].front(), 1000u);
  EXPECT_TRUE(parcalara_bol({}).empty());
  // Names are compared case-sensitively, so upper case comes first: "Ofis", "Ofis 2", "ofis". The
  // two equal "Ofis" entries, 2 and 4, keep their input order, which needs a stable sort.
  std::vector<YerelBilgisayar> l{{"", 0, 3, "ofis"}, {"", 0, 1, "Ofis 2"}, {"", 0, 2, "Ofis"}, {"", 0, 4, "Ofis"}};
  yerel_bilgisayarlari_sirala(l);
  EXPECT_EQ(l[0].numara, 2u);  // eşitler girdideki sırada
  EXPECT_EQ(l[1].numara, 4u);
  EXPECT_EQ(l[2].ad, "Ofis 2");
  EXPECT_EQ(l[3].ad, "ofis");
  // An entry is this computer if it matches either of the two numbers or the name, and the name is
  // compared without regard to case. With neither number known, the name alone decides.
  EXPECT_FALSE(bu_bilgisayar_degil({"", 0, 5, "x"}, "benim", 5, std::nullopt));
  EXPECT_FALSE(bu_bilgisayar_degil({"", 0, 6, "x"}, "benim", 5, 6));
  EXPECT_FALSE(bu_bilgisayar_degil({"", 0, 7, "BENIM"}, "benim", 5, 6));
  EXPECT_TRUE(bu_bilgisayar_degil({"", 0, 7, "başka"}, "benim", std::nullopt, std::nullopt));
}

TEST(HizmetIsi, ArgumanlarVeHataMetni) {
  // Veri klasörü boşluk ve tırnak içerse de tek bir argümandır.
  EXPECT_EQ(hizmet_isi_argumanlari(true, "/ev/a \"b\"/Kestrova"),
            (std::vector<std::string>{"hizmet", "kur", "--veri", "/ev/a \"b\"/Kestrova"}));
  // Removal does not pass on the data folder, although one is given.
  EXPECT_EQ(hizmet_isi_argumanlari(false, "/x"), (std::vector<std::string>{"hizmet", "kaldir"}));
  EXPECT_EQ(hizmet_isi_hata_metni(5, "/var/lib/Kestrova/hizmet"),
            "İşlem tamamlanamadı (kod 5); ayrıntı: /var/lib/Kestrova/hizmet");
}

// ---- Durumla ----

KayitIcerik icerik(KayitTuru tur, std::string ad, std::string adres) {
  // Sets just these three fields; the others keep their defaults.
  KayitIcerik k;
  k.tur = tur;
  k.ad = std::move(ad);
  k.adres = std::move(adres);
  return k;
}

class UygulamaSinamasi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is made once and passed to every application that kur() builds, so what a test sets
    // on it before calling kur() again is in force at the next start.
    dis_ = std::make_shared<test::SahteDisIslemler>();
    kur();
  }
  // Calling it again acts as a restart: the new application starts from the same data folder, so
  // what survives is what was saved to disk. The old one is replaced once the new one has been
  // built.
  void kur() {
    UygulamaCevresi c;
    c.dis = dis_;
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
  }
  // Kanala gelen bütün sonuçları (sayısı kadar) uygular.
  void sonuclari_bekle(std::size_t adet = 1) {
    // Applies exactly adet results, whatever their type, waiting up to 20 s for each. Further
    // results stay queued, so a count that is too low shifts the later steps of a test.
    for (std::size_t i = 0; i < adet; ++i) {
      std::optional<IsSonucu> s;
      ASSERT_TRUE(kestrova::test::bekle([&] { return (s = u_->sonuc_kanali->hemen_al()).has_value(); }, 20s));
      sonucu_uygula(*u_, std::move(*s));
    }
  }
  kestrova::test::VeriOrtami veri_;
  std::shared_ptr<test::SahteDisIslemler> dis_;
  std::unique_ptr<Uygulama> u_;
};

TEST_F(UygulamaSinamasi, KimlikAnahtariYoksaIsBaslamaz) {
  // Okunamayan bir kimlik dosyası (klasör): anahtar yok, defter açılmaz.
  std::filesystem::remove_all(veri_klasoru());
  // SetUp has already started an application on this folder, so it was cleared first. A folder in
  // place of the file makes reading fail even for root, which removing read permission would not.
  std::filesystem::create_directories(veri_klasoru() / "kimlik.bin");
  // A ledger is on offer, so the missing client below can be put down to the missing key alone.
  dis_->defter_var = true;
  kur();
  EXPECT_FALSE(u_->kimlik_anahtari);
  EXPECT_FALSE(u_->defter_istemcisi);
  EXPECT_FALSE(u_->defter_yukleniyor);
}

// Kayıtlı bir girişle açılışta hesabın bilgisayarları (kendi ve paylaşılanlar) yüklenir; giriş
// yoksa sorulmaz.
TEST_F(UygulamaSinamasi, KayitliGiristeBilgisayarlarAcilistaYuklenir) {
  // The application from SetUp started without a sign-in, so no query has been made.
  EXPECT_EQ(dis_->bilgisayar_sorgusu.load(), 0);
  EXPECT_FALSE(u_->bilgisayarlarim);
  // The sign-in has to be on the fake before kur(), because it is looked up during the start.
  dis_->kayit = CihazKaydi{"firma-1", std::string("jeton-1")};
  dis_->bilgisayarlar.kendi = {KendiPc{300006001, "KASA-1", true, 0, false}};
  dis_->bilgisayarlar.paylasilanlar = {PaylasilanPc{"p1", 300006009, "DEPO", "ece@ornek.com", "tam", false, std::nullopt}};
  kur();
  // Applies whatever arrives until the list is there, since other results of the start may come
  // before it.
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        while (auto s = u_->sonuc_kanali->hemen_al()) sonucu_uygula(*u_, std::move(*s));
        return u_->bilgisayarlarim.has_value();
      },
      20s));
  EXPECT_EQ(*u_->bilgisayarlarim, dis_->bilgisayarlar);
  EXPECT_EQ(dis_->bilgisayar_sorgusu.load(), 1);
}

TEST_F(UygulamaSinamasi, SonBaglantilarOnIkiVeAyniNumara) {
  // h0 to h12 are 13 entries for 12 places. New ones go to the front, so h0 drops out and h1 is
  // last.
  for (int i = 0; i < 13; ++i) {
    ASSERT_TRUE(son_baglanti_ekle(*u_, SonBaglanti{fmt::format("h{}", i), "", std::nullopt, 1, KayitTuru::Kestrova}));
  }
  EXPECT_EQ(u_->son_baglantilar.size(), 12u);
  EXPECT_EQ(u_->son_baglantilar.back().hedef, "h1");
  (void)son_baglanti_ekle(*u_, SonBaglanti{"123-456-789", "a", 123456789, 2, KayitTuru::Kestrova});
  (void)son_baglanti_ekle(*u_, SonBaglanti{"123 456 789", "b", 123456789, 3, KayitTuru::Kestrova});
  // The two targets are written differently but share a number, and the number decides. The second
  // entry replaces the first instead of standing beside it.
  EXPECT_EQ(std::count_if(u_->son_baglantilar.begin(), u_->son_baglantilar.end(),
                          [](const SonBaglanti& s) { return s.numara == 123456789u; }),
            1);
  // Dosya yeniden açılışta aynı listeyi verir.
  const auto liste = u_->son_baglantilar;
  // The new application has nothing but the file to take the list from.
  kur();
  EXPECT_EQ(u_->son_baglantilar, liste);
}

TEST_F(UygulamaSinamasi, SikKullanilanIkiKezDegisinceEskisi) {
  eylemi_isle(*u_, Eylem{eylemler::SikKullanilanDegistir{"a"}});
  eylemi_isle(*u_, Eylem{eylemler::SikKullanilanDegistir{"b"}});
  // The action is a toggle: the second "a" takes out what the first put in, and "b" is not
  // touched.
  eylemi_isle(*u_, Eylem{eylemler::SikKullanilanDegistir{"a"}});
  EXPECT_EQ(u_->sik_kullanilanlar, (std::set<std::string>{"b"}));
  kur();
  EXPECT_EQ(u_->sik_kullanilanlar, (std::set<std::string>{"b"}));
}

TEST_F(UygulamaSinamasi, HedefeBaglanmaninReddettikleri) {
  // Lets "123 456 789" be recognised as this computer: the digits are compared, not the spelling.
  u_->kendi_numarasi = 123456789;
  const struct {
    const char* hedef;
    std::optional<std::string_view> hata;
  } tablo[] = {{"12345678", HEDEF_GECERSIZ}, {"123 456 789", KENDISI}, {"ofis firma", HEDEF_GECERSIZ}};
  // The rows run on the same application, so each one also shows that a new error replaces the one
  // before it.
  for (const auto& s : tablo) {
    eylemi_isle(*u_, Eylem{eylemler::HedefeBaglan{s.hedef, ""}});
    EXPECT_EQ(u_->baglanti_hatasi, s.hata ? std::optional<std::string>(*s.hata) : std::nullopt) << s.hedef;
  }
  // Hesapsız ve kayıtlı şifresiz bir hedef şifre penceresini açar; hata temizlenir.
  eylemi_isle(*u_, Eylem{eylemler::HedefeBaglan{"987 654 321", "Ofis"}});
  EXPECT_FALSE(u_->baglanti_hatasi);
  ASSERT_TRUE(u_->acik_pencere);
  auto* s = u_->acik_pencere->al<p::SifreKaydet>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hedef, "987 654 321");
  // Both options are switched on when the window opens.
  EXPECT_TRUE(s->hatirla && s->kasaya_yaz);
  // Nothing is started yet; the connection waits for a password from the window.
  EXPECT_TRUE(u_->baglantilar.empty());
}

TEST_F(UygulamaSinamasi, DefterIsiOnceOkurOkumaBozuksaIslemYapilmaz) {
  dis_->defter_var = true;
  // Makes reading fail on the fake, so the client exists but its ledger cannot be obtained.
  dis_->defter->bozuk = {"okuma"};
  kur();
  ASSERT_TRUE(u_->defter_istemcisi);
  sonuclari_bekle();  // ilk okuma
  EXPECT_EQ(u_->defter_hatasi, "okunamadı");
  eylemi_isle(*u_, Eylem{eylemler::KaydiSil{"1"}});
  // Set by the action itself, before the job has answered, so the window can show at once that
  // work is going on.
  EXPECT_TRUE(u_->defter_yukleniyor);
  sonuclari_bekle();
  EXPECT_FALSE(u_->defter_yukleniyor);
  // Two reads and no "sil": one from the start, one from the delete job. That job has no ledger
  // yet, so it reads first and gives up when the read fails.
  EXPECT_EQ(dis_->defter->gunluk, (std::vector<std::string>{"okuma", "okuma"}));
  // Okuma düzelince: ilk iş bir kez okur, işlemi yapar ve okunan defterden görünüm kurar.
  dis_->defter->bozuk.clear();
  dis_->defter->gunluk.clear();
  dis_->defter->kayitlar = {KayitGorunumu{"1", {}, icerik(KayitTuru::Kestrova, "Ofis", "123 456 789")},
                            KayitGorunumu{"2", {}, icerik(KayitTuru::Rdp, "Sunucu", "10.0.0.5")}};
  eylemi_isle(*u_, Eylem{eylemler::KaydiSil{"2"}});
  sonuclari_bekle();
  // One read is enough for this job. The view is built from the ledger it has read and changed,
  // which is why one record is left below without a second "okuma".
  EXPECT_EQ(dis_->defter->gunluk, (std::vector<std::string>{"okuma", "sil"}));
  ASSERT_TRUE(u_->defter_gorunumu);
  EXPECT_EQ(u_->defter_gorunumu->kayitlar.size(), 1u);
  EXPECT_FALSE(u_->defter_hatasi);
  // The numbers to ask about come from the records still there: "123 456 789" becomes 123456789,
  // and the deleted Rdp record adds nothing.
  EXPECT_EQ(u_->istenen_numaralar->oku(), (std::vector<std::uint32_t>{123456789}));
  // Bundan sonraki iş: işlem, sonra yeni okuma.
  dis_->defter->gunluk.clear();
  eylemi_isle(*u_, Eylem{eylemler::KaydiSil{"9"}});
  sonuclari_bekle();
  // The client now holds a ledger, so the job acts at once and reads afterwards to pick up the new
  // state.
  EXPECT_EQ(dis_->defter->gunluk, (std::vector<std::string>{"sil", "okuma"}));
}

TEST_F(UygulamaSinamasi, DefterHatasiPencereyeYaDaDeftere) {
  dis_->defter_var = true;
  kur();
  // Takes in the result of the first read. Left in the channel, it would not be accounted for by
  // the steps below.
  sonuclari_bekle();
  // Takma ad penceresi açıkken defter hatası pencereye değil deftere gider.
  u_->acik_pencere = Pencere{p::TakmaAd{}};
  sonucu_uygula(*u_, IsSonucu{sonuclar::DefterSonucu{std::string("olmadı")}});
  EXPECT_EQ(u_->defter_hatasi, "olmadı");
  // This window was not waiting for a ledger job, so the error must not show up in it as if it
  // were its own.
  EXPECT_FALSE(u_->acik_pencere->is()->hata);
  // Bekleyen kayıt penceresi hatayı kendisi alır.
  p::Kayit k;
  // This flag decides where the error goes: a waiting window takes it and the general ledger error
  // stays empty.
  k.is.bekliyor = true;
  u_->acik_pencere = Pencere{k};
  u_->defter_hatasi.reset();
  sonucu_uygula(*u_, IsSonucu{sonuclar::DefterSonucu{std::string("kaydedilemedi")}});
  EXPECT_EQ(u_->acik_pencere->is()->hata, "kaydedilemedi");
  // Waiting ends together with the error, so the window can be used again.
  EXPECT_FALSE(u_->acik_pencere->is()->bekliyor);
  EXPECT_FALSE(u_->defter_hatasi);
  // Silme onayı görünüm gelince beklemese de kapanır.
  u_->acik_pencere = Pencere{p::SubeSil{}};
  sonucu_uygula(*u_, IsSonucu{sonuclar::DefterSonucu{DefterGorunumu{}}});
  EXPECT_FALSE(u_->acik_pencere);
}

TEST_F(UygulamaSinamasi, GoruntuleyiciBittiKurallari) {
  ASSERT_TRUE(kayitli_sifre_yaz("111 222 333", std::string("eski")));
  // Just the first row has the sixth value set, which marks a connection made with the stored
  // password. The same "Şifre yanlış" therefore leads to different outcomes for rows 1 and 2.
  u_->baglantilar = {BaslatilanBaglanti{"111 222 333", "", std::nullopt, 1, false, true, {}},
                     BaslatilanBaglanti{"444 555 666", "Ofis", std::nullopt, 2, false, false, {}},
                     BaslatilanBaglanti{"777 888 999", "", std::nullopt, 3, false, false, {}}};
  // Bilinmeyen kimlik yok sayılır.
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBitti{std::string("x"), 9}});
  EXPECT_EQ(u_->baglantilar.size(), 3u);
  // Kayıtlı şifre yanlışsa unutulur ve şifre penceresi açılır.
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBitti{std::string("Şifre yanlış"), 1}});
  EXPECT_EQ(kayitli_sifre_al("111 222 333"), std::nullopt);
  ASSERT_TRUE(u_->acik_pencere && u_->acik_pencere->al<p::SifreKaydet>());
  // The password window takes the place of the error text; the user does not get both.
  EXPECT_FALSE(u_->baglanti_hatasi);
  // Aynı hata kayıtsız ve hesapsız bağlantıda bağlantı hatasıdır (görünen adla).
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBitti{std::string("Şifre yanlış"), 2}});
  // The row's name "Ofis" stands before the reason. Without a name the target itself is shown
  // there.
  EXPECT_EQ(u_->baglanti_hatasi, "Ofis: Şifre yanlış");
  // Hatasız bitiş yalnız kaydı siler; ikinci bildirim yok sayılır.
  u_->baglanti_hatasi.reset();
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBitti{std::nullopt, 3}});
  // Row 3 is already gone, so the id finds nothing and the text "x" must not become a connection
  // error.
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBitti{std::string("x"), 3}});
  EXPECT_TRUE(u_->baglantilar.empty());
  EXPECT_FALSE(u_->baglanti_hatasi);
}

TEST_F(UygulamaSinamasi, BaglandiSonBaglantiVeKaliciSifre) {
  // This row holds the password in use, but it is not stored yet. It is saved when the viewer
  // reports that it was used as a permanent one.
  u_->baglantilar = {BaslatilanBaglanti{"ofis@firma", "", std::string("gizli"), 4, false, false, {}}};
  sonucu_uygula(*u_, IsSonucu{sonuclar::GoruntuleyiciBaglandi{"Ofis PC", 4, 222333444}});
  ASSERT_EQ(u_->son_baglantilar.size(), 1u);
  // The target is kept as it was typed, with the reported number beside it, so the alias can be
  // used again later.
  EXPECT_EQ(u_->son_baglantilar[0].hedef, "ofis@firma");
  EXPECT_EQ(u_->son_baglantilar[0].numara, 222333444u);
  // The row had no name, so it takes the one the viewer reported.
  EXPECT_EQ(u_->baglantilar[0].ad, "Ofis PC");
  sonucu_uygula(*u_, IsSonucu{sonuclar::KaliciKullanildi{4}});
  EXPECT_EQ(kayitli_sifre_al("ofis@firma"), "gizli");
  EXPECT_EQ(u_->bildirim->first, "Şifre bu bilgisayara kaydedildi");
  // İkinci kez: saklanacak şifre kalmadı, bir şey olmaz.
  u_->bildirim.reset();
  // The first report took the password out of the row, so a repeat neither saves again nor shows
  // the notice again.
  sonucu_uygula(*u_, IsSonucu{sonuclar::KaliciKullanildi{4}});
  EXPECT_FALSE(u_->bildirim);
}

TEST_F(UygulamaSinamasi, SurumVeIndirmeDurumlari) {
  using G = GuncellemeDurumu::Tur;
  Surum s;
  s.surum = "0.2.0";
  s.yapi = 1794833194;
  sonucu_uygula(*u_, IsSonucu{sonuclar::SurumKontrolu{s}});
  EXPECT_EQ(u_->guncelleme_durumu.tur, G::SurumVar);
  // A check can finish while a download is running. Its "no new version" must not replace the
  // download state, or the progress would vanish from view.
  u_->guncelleme_durumu.tur = G::Iniyor;
  sonucu_uygula(*u_, IsSonucu{sonuclar::SurumKontrolu{std::nullopt}});
  EXPECT_EQ(u_->guncelleme_durumu.tur, G::Iniyor);  // indirme bozulmaz
  sonucu_uygula(*u_, IsSonucu{sonuclar::Indirme{std::string("ağ yok")}});
  EXPECT_EQ(u_->guncelleme_durumu.tur, G::GuncellemeHatasi);
  // The failed download keeps the version it was for, so it is still known after the error.
  EXPECT_EQ(u_->guncelleme_durumu.surum, s);
  // Elle denetim sürerken ikinci denetim başlamaz.
  u_->denetim_sonucu = DenetimSonucu{DenetimSonucu::Tur::Denetleniyor, {}};
  guncellemeleri_denetle_baslat(*u_);
  // A started check would post a result to the channel; 200 ms without one is taken as proof that
  // none was started.
  EXPECT_FALSE(u_->sonuc_kanali->al(200ms));
}

TEST_F(UygulamaSinamasi, OnayVeTakmaAd) {
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayIstegi{7, "Ayşe", 1}});
  ASSERT_TRUE(u_->acik_pencere && u_->acik_pencere->al<p::BaglantiIstegi>());
  // The withdrawal carries another id, so the request on screen stays open. Just the one with id 7
  // closes it.
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayGeriAlindi{8}});
  EXPECT_TRUE(u_->acik_pencere);
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayGeriAlindi{7}});
  EXPECT_FALSE(u_->acik_pencere);
  // Takma ad penceresi kapalıyken sonuç düşer.
  sonucu_uygula(*u_, IsSonucu{sonuclar::TakmaAd{std::optional<std::string>("ofis@firma")}});
  // A late answer must not write the alias once the window has been closed.
  EXPECT_FALSE(std::filesystem::exists(takma_ad_yolu()));
  u_->acik_pencere = Pencere{p::TakmaAd{}};
  sonucu_uygula(*u_, IsSonucu{sonuclar::TakmaAd{std::optional<std::string>("ofis@firma")}});
  EXPECT_FALSE(u_->acik_pencere);
  EXPECT_EQ(u_->bildirim->first, "Takma ad: ofis@firma");
  std::ifstream f(takma_ad_yolu());
  // The inner parentheses keep the compiler from reading this line as a function declaration. The
  // local name also hides the helper icerik in this test.
  std::string icerik((std::istreambuf_iterator<char>(f)), {});
  // The file holds exactly the alias, without a line end.
  EXPECT_EQ(icerik, "ofis@firma");
}

TEST_F(UygulamaSinamasi, KareninKapatmaVeDosyaKurallari) {
  EXPECT_EQ(kapatma_karari(*u_), KapatmaKarari::Kapat);
  // Bırakılan dosyalar: büyük harfli CSV açılır, "adı nokta" yok sayılır, ikinci dosya kalır.
  const auto a = veri_klasoru() / "a.CSV";
  const auto b = veri_klasoru() / "b.txt";
  ASSERT_TRUE(dosya_atomik_yaz(a, std::string_view("ad,adres\nA,123456789\n")));
  // Two rows here against one in a.CSV, so the row count tells which file the window ended up
  // with.
  ASSERT_TRUE(dosya_atomik_yaz(b, std::string_view("ad,adres\nB,123456780\nC,123456781\n")));
  birakilan_dosyalari_al(*u_, {veri_klasoru() / ".csv"});
  EXPECT_FALSE(u_->acik_pencere);
  birakilan_dosyalari_al(*u_, {a, b});
  ASSERT_TRUE(u_->acik_pencere);
  auto* c = u_->acik_pencere->al<p::Csv>();
  ASSERT_NE(c, nullptr);
  // The files are taken in order, and the window of the second replaces that of the first: 2 rows,
  // not 1 or 3.
  EXPECT_EQ(c->dosya.satirlar.size(), 2u);
  // Ctrl+F defter yokken yalnız odak ister; Ctrl+K bağlan sayfasına.
  u_->sayfa = Sayfa{Sayfa::Tur::Ayarlar, {}};
  kisayol_f(*u_);
  // Without a ledger there is no page to search on, so the page stays and just the focus request
  // is set.
  EXPECT_EQ(u_->sayfa.tur, Sayfa::Tur::Ayarlar);
  EXPECT_EQ(u_->odak_istegi, "genel-arama");
  kisayol_k(*u_);
  EXPECT_EQ(u_->sayfa.tur, Sayfa::Tur::Baglan);
  EXPECT_EQ(u_->odak_istegi, "hedef-kutusu");
}

TEST_F(UygulamaSinamasi, SayfaAcmakSonDefterSayfasiniTutar) {
  eylemi_isle(*u_, Eylem{eylemler::SayfaAc{Sayfa::sube("s1")}});
  eylemi_isle(*u_, Eylem{eylemler::SayfaAc{Sayfa{Sayfa::Tur::Gecmis, {}}}});
  // The history page does not count as a ledger page, so "s1" stays remembered while the visible
  // page moves on.
  EXPECT_EQ(u_->son_defter_sayfasi, Sayfa::sube("s1"));
  EXPECT_EQ(u_->sayfa.tur, Sayfa::Tur::Gecmis);
  // Şube silmek istemcisi olmasa da bağlan sayfasına döner.
  eylemi_isle(*u_, Eylem{eylemler::SubeyiSil{"s1"}});
  EXPECT_EQ(u_->sayfa.tur, Sayfa::Tur::Baglan);
}

}  // namespace
}  // namespace kestrova::ana

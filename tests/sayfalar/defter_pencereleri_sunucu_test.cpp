// Adres defteri pencereleri sınama hesap sunucusuna karşı: pencereler başsız karelerde çizilip
// düğmelerine basılır, işler gerçek istemciyle (sunucu_defteri) sunucuya gider, sonuçlar pencereyi
// kapatır; yazılanlar sunucudan yeniden okunarak doğrulanır.
#include <gtest/gtest.h>

#include <fstream>

#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/defter_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova::ana {
namespace {

namespace p = pencereler;

// Runs the address book windows from button press to server and back. A test places a filled
// window in acik_pencere, the driver presses its primary button, the job's result is applied, and
// the outcome is checked in a fresh read, in the server's raw records or in the app's own view.
// The three tests set the vault password first and save their entries afterwards. The server
// environment has to exist before the app, and the app's first results must be applied before
// defter_gorunumu can be used.
class SunucudakiDefter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping or failing fatally in SetUp keeps gtest from running the test body, so the tests
    // may dereference o_, u_ and s_ without checking them.
    if (!kestrova::test::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "hesap sunucusunun güven dosyası kök ister";
    o_.emplace();
    u_ = test::sinama_uygulamasi(yerlesik_dis_islemler());
    ASSERT_TRUE(u_);
    ASSERT_TRUE(u_->defter_istemcisi) << "adres defteri istemcisi açılmadı";
    s_.emplace(*u_);
    ASSERT_TRUE(test::acilis_sonuclarini_uygula(*u_, true));  // ilk okuma ve hesabın bilgisayarları
    ASSERT_TRUE(u_->defter_gorunumu);
  }

  // Açık pencerenin birincil düğmesine basar; iş biter ve pencere kapanır.
  void kaydet_ve_kapanmasini_bekle() {
    s_->birincile_bas();
    // The press only starts the job. The window has to stay open and waiting until sonucu_uygula
    // brings the result, so a window that is already gone here is a failure.
    ASSERT_TRUE(u_->acik_pencere) << "kapandı";
    ASSERT_TRUE(u_->acik_pencere->is()->bekliyor) << u_->acik_pencere->is()->hata.value_or("hatasız");
    ASSERT_TRUE(s_->sonucu_uygula());
    if (u_->acik_pencere) FAIL() << "pencere kapanmadı: " << u_->acik_pencere->is()->hata.value_or("");
  }

  void kasayi_kur(const std::string& sifre) {
    p::KasaSifresi k;
    k.sifre = k.tekrar = sifre;
    u_->acik_pencere = Pencere{k};
    kaydet_ve_kapanmasini_bekle();
  }

  // Sunucudaki defter, ayrı bir istemciyle baştan okunmuş.
  DefterGorunumu sunucudan_oku() {
    // The refresh gets a local copy of the environment's Defter, so the app's own view plays no
    // part in what is read.
    Defter d = o_->a.defter;
    auto g = defteri_yenile(d);
    EXPECT_TRUE(g) << g.hata().mesaj;
    // A failed read gives an empty view. Later lookups then return null instead of touching an
    // error value.
    return g ? *g : DefterGorunumu{};
  }

  // Compares the name byte for byte and returns the first match, or null. The pointer leads into
  // g, so it must not outlive that view.
  const KayitGorunumu* kayit_bul(const DefterGorunumu& g, const std::string& ad) {
    for (const auto& k : g.kayitlar)
      if (k.icerik.ad == ad) return &k;
    return nullptr;
  }

  // Members are destroyed in reverse order: the driver goes before the app it was built on, and
  // the app before the server environment.
  std::optional<kestrova::test::DefterOrtami> o_;
  std::unique_ptr<Uygulama> u_;
  std::optional<test::AcikPencereSurucusu> s_;
};

TEST_F(SunucudakiDefter, KayitlarEtiketlerSilme) {
  kasayi_kur("ilk-kasa-şifresi");
  ASSERT_TRUE(u_->defter_gorunumu->kasa_acik);

  // The first fields are the text as typed and the b_ fields are what the server must hold:
  // "+2200" becomes 2200, and an empty user name becomes no value.
  const struct {
    KayitTuru tur;
    const char* ad;
    const char* adres;
    const char* port;
    const char* kullanici;
    std::optional<std::uint16_t> b_port;
    std::optional<std::string> b_kullanici;
  } kayitlar[] = {
      {KayitTuru::Ssh, " NAS-01 ", "10.0.0.9", "+2200", "", 2200, std::nullopt},
      {KayitTuru::Rdp, "SRV-01", " 10.0.0.10 ", "3389", "ayse", 3389, "ayse"},
  };
  for (const auto& k : kayitlar) {
    p::Kayit d;
    // The kind has to be chosen before the port is filled in. A change of kind overwrites the port
    // text, so a later call could turn "+2200" into the default "22".
    tur_sec(d, k.tur);
    d.ad = k.ad;
    d.adres = k.adres;
    d.port = k.port;
    d.kullanici = k.kullanici;
    d.sifre = "rdp-ssh-saklanmaz";  // ürün türünde yazılmış kalmış şifre
    d.etiketler = {"Kritik"};
    u_->acik_pencere = Pencere{d};
    kaydet_ve_kapanmasini_bekle();
  }
  const DefterGorunumu g = sunucudan_oku();
  for (const auto& k : kayitlar) {
    const KayitGorunumu* r = kayit_bul(g, std::string(unicode_bosluk_kirp(k.ad)));
    ASSERT_NE(r, nullptr) << k.ad;
    EXPECT_EQ(r->icerik.tur, k.tur);
    EXPECT_EQ(r->icerik.adres, std::string(unicode_bosluk_kirp(k.adres)));
    EXPECT_EQ(r->icerik.port, k.b_port) << k.ad;
    EXPECT_EQ(r->icerik.kullanici, k.b_kullanici) << k.ad;
    EXPECT_EQ(r->icerik.sifre, std::nullopt) << k.ad;
    EXPECT_EQ(r->icerik.etiketler, std::vector<std::string>{"Kritik"});
  }

  // Etiketler: biri kaldırılır, biri eklenir.
  p::Etiketler e;
  e.etiketler = u_->defter_gorunumu->etiketler;
  // The next line erases the first label, which is undefined on an empty list, so the test stops
  // here if there is none.
  ASSERT_FALSE(e.etiketler.empty());
  e.etiketler.erase(e.etiketler.begin());
  e.yeni_ad = " Depo ";
  e.yeni_renk = Renk::Mor;
  etiket_ekle(e);
  // Taken after etiket_ekle, so it holds the trimmed "Depo" in Mor at the end, and the order of
  // the labels is compared too.
  const std::vector<Etiket> beklenen = e.etiketler;
  u_->acik_pencere = Pencere{e};
  kaydet_ve_kapanmasini_bekle();
  EXPECT_EQ(sunucudan_oku().etiketler, beklenen);
  EXPECT_EQ(u_->defter_gorunumu->etiketler, beklenen);

  // Silme: onay "Sil" eylemi koyar, kabuk işi başlatır.
  const KayitGorunumu* nas = kayit_bul(*u_->defter_gorunumu, "NAS-01");
  ASSERT_NE(nas, nullptr);
  u_->acik_pencere = Pencere{p::SubeSil{{}, p::SilinecekKayit{nas->id, nas->icerik.ad}}};
  s_->birincile_bas();
  EXPECT_FALSE(u_->acik_pencere);
  // The confirmation window closes without waiting for a job, so the test plays the shell and runs
  // the collected actions itself. They are moved from, hence the clear that follows.
  for (auto& ey : s_->eylemler) eylemi_isle(*u_, std::move(ey));
  s_->eylemler.clear();
  ASSERT_TRUE(s_->sonucu_uygula());
  EXPECT_EQ(kayit_bul(sunucudan_oku(), "NAS-01"), nullptr);
  EXPECT_NE(kayit_bul(sunucudan_oku(), "SRV-01"), nullptr);
}

TEST_F(SunucudakiDefter, OzelSubeVeKasaSifresiDegisimi) {
  kasayi_kur("ilk-kasa-şifresi");
  // Yeni özel şube: kişiler gelir, yalnız oturum açan işaretli; ikinci kişi işaretlenir.
  p::Sube s;
  s.ozel = true;
  u_->acik_pencere = Pencere{s};
  sube_kisilerini_getir_baslat(*u_);
  ASSERT_TRUE(s_->sonucu_uygula());
  // Points into the open window, so it is fetched after the people have arrived and is not used
  // once saving has closed the window.
  auto* d = u_->acik_pencere->al<p::Sube>();
  ASSERT_TRUE(d->kisiler_yuklendi);
  ASSERT_EQ(d->kisiler.size(), 2u);
  EXPECT_TRUE(d->kisiler[0].ben && d->kisiler[0].secili);
  EXPECT_FALSE(d->kisiler[1].secili);
  d->kisiler[1].secili = true;
  d->ad = " Müdürlük ";
  d->sifre = d->sifre_tekrar = "şube-şifresi-10";
  kaydet_ve_kapanmasini_bekle();
  // Looks at the stored record itself, because the member list and the wrapped key are properties
  // of what the server keeps.
  const auto sd = o_->sunucu_defteri();
  ASSERT_EQ(sd.gruplar.size(), 1u);
  ASSERT_TRUE(sd.gruplar[0].ozel);
  EXPECT_EQ(sd.gruplar[0].ozel->kisiler, (std::vector<std::string>{"kisi-ayse", "kisi-mehmet"}));
  ASSERT_EQ(u_->defter_gorunumu->subeler.size(), 1u);
  EXPECT_EQ(u_->defter_gorunumu->subeler[0].ad, "Müdürlük");

  // Ortak bir kayıt, sonra kasa şifresi değişir: sunucudaki sarılmış anahtar yenilenir, kayıt okunur kalır.
  p::Kayit k;
  k.ad = "KASA-01";
  k.adres = "123456789";
  u_->acik_pencere = Pencere{k};
  kaydet_ve_kapanmasini_bekle();
  const auto once = o_->sunucu_defteri().kasa;
  ASSERT_TRUE(once);
  p::KasaSifresi ks;
  ks.sifre = "yeni-kasa-şifresi";
  ks.tekrar = "yeni-kasa-şifresi-";
  u_->acik_pencere = Pencere{ks};
  s_->birincile_bas();  // farklı iki yazım: düğme basılmaz
  ASSERT_TRUE(u_->acik_pencere);
  EXPECT_FALSE(u_->acik_pencere->is()->bekliyor);
  // Corrects the field in the window that is already open, which shows that a refused press leaves
  // it usable.
  u_->acik_pencere->al<p::KasaSifresi>()->tekrar = "yeni-kasa-şifresi";
  kaydet_ve_kapanmasini_bekle();
  const auto sonra = o_->sunucu_defteri().kasa;
  ASSERT_TRUE(sonra);
  EXPECT_NE(sonra->wrappedKey, once->wrappedKey);
  EXPECT_GT(sonra->surum, once->surum);
  EXPECT_NE(kayit_bul(sunucudan_oku(), "KASA-01"), nullptr);
}

TEST_F(SunucudakiDefter, CsvVeVarkentIceAktarimi) {
  kasayi_kur("ilk-kasa-şifresi");
  kestrova::test::GeciciDizin dz;
  const auto yol = dz / "bilgisayarlar.csv";
  // The summary counts spellings: Ofis, ofis and Depo make 3, and E's blank branch is not counted.
  // Saving then joins ofis to Ofis.
  std::ofstream(yol) << "ad,şube,numara,tür\nA,Ofis,111222333,\nB,ofis,10.0.0.2,RDP\nC,Depo,10.0.0.3,SSH\n"
                        "D,Depo,111222334,\nE,,111222335,\n";
  birakilan_dosyalari_al(*u_, std::vector<std::filesystem::path>{yol});
  ASSERT_TRUE(u_->acik_pencere);
  const auto* c = u_->acik_pencere->al<p::Csv>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(csv_ozeti(c->dosya.satirlar), "5 kayıt, 3 şube bulundu.");
  // Empties the request log so that the count below covers the import alone: five rows must travel
  // in one POST.
  o_->hesap.sunucu.istekleri_temizle();
  kaydet_ve_kapanmasini_bekle();
  EXPECT_EQ(o_->hesap.sunucu.istekler("POST", "/kestrova/defter/kayitlar").size(), 1u);
  const DefterGorunumu g = sunucudan_oku();
  EXPECT_EQ(g.kayitlar.size(), 5u);
  EXPECT_EQ(sube_adi(g, kayit_bul(g, "B")->sube_id), "Ofis");  // şube adları büyüklüğe bakmadan eşlenir
  EXPECT_EQ(sube_adi(g, kayit_bul(g, "E")->sube_id), "Şubesiz");

  // Cihaz yönetimi: biri defterde (A), ikisi yeni.
  o_->sunucu().degistir("firma-1", [](kestrova::test::FirmaDefteri& f) {
    // 111222333 is already in the book through the CSV. KASA-7 goes to İzmir, and KASA-8, which
    // has no lokasyon, falls under "Varkent", giving 2 new computers in 2 branches.
    f.mdm = R"([{"numara":111222333,"ad":"A"},{"numara":222333444,"ad":"KASA-7","lokasyon":"İzmir"},)"
            R"({"numara":222333445,"ad":"KASA-8"}])";
  });
  eylemi_isle(*u_, Eylem{eylemler::MdmListesiniAl{}});
  ASSERT_TRUE(u_->acik_pencere && u_->acik_pencere->al<p::Varkent>());
  EXPECT_TRUE(u_->acik_pencere->al<p::Varkent>()->yukleniyor);
  // Draws one frame while the list is still loading, so that state of the window body is exercised
  // as well.
  s_->kare();
  ASSERT_TRUE(s_->sonucu_uygula());
  const auto* v = u_->acik_pencere->al<p::Varkent>();
  ASSERT_FALSE(v->yukleniyor);
  EXPECT_EQ(mdm_ozeti(v->satirlar, v->makine_sayisi), "3 bilgisayardan 2 yenisi, 2 şubeye eklenecek.");
  kaydet_ve_kapanmasini_bekle();
  const DefterGorunumu g2 = sunucudan_oku();
  EXPECT_EQ(g2.kayitlar.size(), 7u);
  ASSERT_NE(kayit_bul(g2, "KASA-8"), nullptr);
  EXPECT_EQ(sube_adi(g2, kayit_bul(g2, "KASA-8")->sube_id), "Varkent");
}

}  // namespace
}  // namespace kestrova::ana

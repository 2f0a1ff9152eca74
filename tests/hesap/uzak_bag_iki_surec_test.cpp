// Uzak hesap bağı, biletle şifresiz bağlantı ve bağın düşmesi gerçek süreçlerle: ayrı süreçlerde iki
// `kestrova host` (kalıcı şifreli, sınama sinyal sunucusuna kayıtlı, sınama hesap sunucusuna güvenen),
// bu süreçte oturum açmış "ana pencere" yanı (`uzak_bag_baslat`, `bilet_al`) ve biletli bir
// görüntüleyici oturumu; hepsi geri döngüde.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/bilet.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BagModeli;
using test::HesapOrtami;

// Start of the line on which the host prints its number; baslat reads the number from the text
// after it.
constexpr std::string_view NUMARA_ONEKI = "  Numara : ";

// One host computer of the test. The root directory outlives the process, so host can be reset and
// started again on the same files; numara stays 0 until baslat has read it.
struct Bilgisayar {
  fs::path kok;
  std::unique_ptr<test::AyriHost> host;
  std::uint32_t numara = 0;
};

class UzakBagIkiSurec : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    yollar = std::make_unique<test::BagYollari>(ortam->sunucu);
    sinyal = std::make_unique<test::SinyalSunucusu>();
    // This variable and the next are optionals because the signalling server's address is known
    // only once it runs. They affect this process; the hosts get their settings through
    // host_ek_ortami.
    sunucu_adresi.emplace("KESTROVA_SUNUCU", sinyal->adres());
    yerel_yok.emplace("KESTROVA_YEREL_YOK", "1");
    ASSERT_TRUE(cihaz_kaydini_yaz(kayit));
  }

  std::vector<std::string> host_ek_ortami() const {
    // Used both when setting the password and when starting the host, so both runs see the same
    // account server.
    return {"KESTROVA_API=" + ortam->sunucu.taban(), "KESTROVA_PAYLASIM_ARALIGI=300"};
  }
  // Hostun kökünü ve güven dosyasını hazırlar ve kalıcı şifresini belirler (başlamadan önce).
  void sifre_belirle(const fs::path& kok, const std::string& sifre) {
    auto ortam_satirlari = test::AyriHost::ortam_kur(kok, std::nullopt, host_ek_ortami());
    test::guven_dosyasi_yaz(kok / "ortak", ortam->sunucu.ca_yolu());
    // A separate short run of the same program that must exit with 0. The trust file has to be
    // written after ortam_kur has prepared the root.
    auto r = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", sifre}, ortam_satirlari);
    ASSERT_EQ(r.kod, 0) << r.hata;
  }
  void baslat(Bilgisayar& b) {
    b.host = std::make_unique<test::AyriHost>(b.kok, std::nullopt, sinyal->adres(), host_ek_ortami());
    ASSERT_TRUE(b.host->hazir()) << b.host->gunluk();
    // An unreadable number turns into 0 and is caught by the check below, together with a missing
    // line.
    for (const auto& s : b.host->program().satirlar())
      if (s.starts_with(NUMARA_ONEKI)) b.numara = numara_coz(s.substr(NUMARA_ONEKI.size())).value_or(0);
    ASSERT_NE(b.numara, 0u) << b.host->gunluk();
    // Being ready is not enough: later steps reach the computer by its number, so it must be
    // registered with the signalling server first.
    ASSERT_TRUE(test::bekle([&] { return sinyal->kayitli_mi(b.numara); }, 60s));
  }
  // Biletle (şifresiz) bağlanan görüntüleyici; bilet bu sürecin cihaz anahtarına verilmiştir.
  std::unique_ptr<test::TestIzleyicisi> biletle_baglan(const Bilgisayar& b, const BiletZarfi& z) {
    test::IzleyiciAyari a;
    // The viewer connects straight to the host's port and passes the ticket's document and
    // signature instead of a password.
    a.kapi = b.host->kapi();
    a.bilet = std::make_pair(z.belge, z.imza);
    // The seed comes from the identity file whose public key was given to bilet_al; with another
    // identity the ticket would not belong to this viewer.
    a.tohum = kimlik_yukle(kimlik_yolu())->tohum;
    return std::make_unique<test::TestIzleyicisi>(a);
  }

  std::unique_ptr<HesapOrtami> ortam;
  std::unique_ptr<test::BagYollari> yollar;
  std::unique_ptr<test::SinyalSunucusu> sinyal;
  std::optional<test::OrtamDegiskeni> sunucu_adresi, yerel_yok;
  CihazKaydi kayit{"firma-1", std::string("izleyici-cihaz-jetonu")};
  test::GeciciDizin kok;
};

// The steps build on each other: step 2 needs the links of step 1, step 4 cuts the session opened
// in step 2, and steps 5 and 6 drop the links one by one, so their order matters.
TEST_F(UzakBagIkiSurec, BagBiletPaylasimVeDusme) {
  Bilgisayar ofis{kok / "ofis", nullptr, 0}, ev{kok / "ev", nullptr, 0};
  sifre_belirle(ofis.kok, "ofis-kalici-1");
  sifre_belirle(ev.kok, "ev-kalici-1");
  baslat(ofis);
  baslat(ev);

  // 1. Ana pencere yanı iki bilgisayarı da kalıcı şifreleriyle hesaba bağlar.
  ASSERT_TRUE(uzak_bag_baslat(kayit, ofis.numara, "ofis-kalici-1", "Ofis PC")) << ofis.host->gunluk();
  ASSERT_TRUE(uzak_bag_baslat(kayit, ev.numara, "ev-kalici-1", "Ev PC")) << ev.host->gunluk();
  // A copy of the state right after linking. Step 5 takes the old token from it, whatever happens
  // to the live model later.
  const BagModeli m = yollar->model();
  ASSERT_EQ(m.baglar.size(), 2u);
  EXPECT_TRUE(m.imza_retleri.empty());  // sunucu imzayı hostAcik ile doğruladı
  // A missing file reads as empty text, so the comparison below fails with a message instead of
  // stopping the test here.
  const std::string ofis_bagi = metin_dosyasi_oku(ofis.host->veri() / "uzak-bag.json").deger_yoksa("");
  EXPECT_TRUE(ofis_bagi.starts_with(R"({"firmaId":"firma-1","cihaz":")" + m.baglar.at(ofis.numara).host_acik +
                                    R"(","jeton":"dp1:)"))
      << ofis_bagi;
  // The link file holds a fingerprint of the permanent password in use when linking, which ties
  // the link to that password.
  EXPECT_NE(ofis_bagi.find(R"(","sahip":"Ayşe Yılmaz","parmak":")" + bag_parmak_izi("ofis-kalici-1") + "\"}"),
            std::string::npos);
  // The token the server knows must not appear in the file in plain form; the stored value starts
  // with dp1: instead.
  EXPECT_EQ(ofis_bagi.find(m.baglar.at(ofis.numara).jeton), std::string::npos);
  // The line is written by another process and may come a little after uzak_bag_baslat returns, so
  // it is polled for.
  EXPECT_TRUE(ofis.host->program().bekle(
      [&] {
        return ofis.host->program().hata().find(
                   "bu bilgisayar uzaktan Ayşe Yılmaz hesabına bağlandı (adres defterinden paylaşım)\n") !=
               std::string::npos;
      },
      10s));

  // 2. Aynı firmanın izleyicisi bilet alır ve şifresiz bağlanır; hostta paylaşanıyla görünür.
  const Bayt32 izleyici_acik = kimlik_yukle(kimlik_yolu())->acik;
  auto z = bilet_al(izleyici_acik, kayit, ofis.numara);
  ASSERT_TRUE(z);
  auto izleyici = biletle_baglan(ofis, *z);
  auto kabul = izleyici->kabulu_bekle(60s);
  ASSERT_TRUE(kabul) << (izleyici->sonuc() && *izleyici->sonuc() ? **izleyici->sonuc() : "") << ofis.host->gunluk();
  EXPECT_TRUE(kabul->hesapla);
  EXPECT_TRUE(kabul->tam_denetim);
  const std::string baglandi = fmt::format("Bağlandı: Ayşe (paylaşan: Veli) ({})", numara_bicimle(987654321));
  EXPECT_TRUE(ofis.host->program().satiri_bekle(baglandi, 20s)) << ofis.host->gunluk();

  // 3. Aynı bilet başka bir numaraya (bağlı öteki bilgisayar) geçmez.
  auto yanlis = biletle_baglan(ev, *z);
  EXPECT_FALSE(yanlis->kabulu_bekle(60s));
  // sonuc has two layers: the outer optional is filled once the session has ended, the inner one
  // holds the error text if there was one.
  ASSERT_TRUE(yanlis->sonuc());
  EXPECT_TRUE(*yanlis->sonuc());

  // 4. Sunucu paylaşımın artık geçerli olmadığını söyleyince oturum kesilir.
  yollar->degistir([](BagModeli& b) { b.gecerli_govdesi = R"({"gecerli":false})"; });
  // The viewer sends nothing to cause this; the host must learn of the changed answer and close
  // the running session.
  ASSERT_TRUE(test::bekle([&] { return izleyici->sonuc().has_value(); }, 30s));
  ASSERT_TRUE(*izleyici->sonuc());
  EXPECT_NE((*izleyici->sonuc())->find("Paylaşım kaldırıldı; bağlantı kesildi"), std::string::npos)
      << **izleyici->sonuc();
  izleyici.reset();
  yanlis.reset();

  // 5. Ofisin kalıcı şifresi değişir: sonraki başlangıçta bağ kenara alınır ve düşme sunucuya ulaşır.
  const std::string ofis_jetonu = m.baglar.at(ofis.numara).jeton;
  // The password is set while the host is stopped. The root directory is reused, so the next start
  // finds the link made under ofis-kalici-1 and a password that no longer fits it.
  ofis.host.reset();
  sifre_belirle(ofis.kok, "ofis-kalici-2");
  baslat(ofis);
  EXPECT_TRUE(test::bekle([&] { return !yollar->model().dusen_jetonlar.empty(); }, 30s));
  // Exactly one report, for this computer's token; the link of ev is untouched.
  EXPECT_EQ(yollar->model().dusen_jetonlar, std::vector<std::string>{ofis_jetonu});
  // The file is the pending notice and goes away once the report is delivered. The server sees the
  // report before the host deletes the file, hence the polling.
  EXPECT_TRUE(test::bekle([&] { return !fs::exists(ofis.host->veri() / "uzak-bag-dustu.json"); }, 30s));
  EXPECT_FALSE(fs::exists(ofis.host->veri() / "uzak-bag.json"));
  EXPECT_TRUE(ofis.host->program().bekle(
      [&] {
        return ofis.host->program().hata().find(
                   "uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı\n") != std::string::npos;
      },
      10s));

  // 6. Sunucu dururken düşen bağın bildirimi diskte bekler (sonraki başlangıç yeniden gönderir).
  ev.host.reset();
  sifre_belirle(ev.kok, "ev-kalici-2");
  // Stopped only now, between setting the password and starting the host, so the link drops as in
  // step 5 but the report cannot be delivered.
  ortam->sunucu.durdur();
  baslat(ev);
  EXPECT_TRUE(ev.host->program().bekle(
      [&] {
        return ev.host->program().hata().find("uzak bağ düştü bildirimi gönderilemedi (sonra yeniden denenecek): "
                                              "Kestrova sunucusuna ulaşılamadı\n") != std::string::npos;
      },
      30s))
      << ev.host->gunluk();
  // Unlike in step 5 the pending file must remain, since it is what a later start sends from. The
  // link file is gone all the same: dropping the link does not wait for the server.
  EXPECT_TRUE(fs::exists(ev.host->veri() / "uzak-bag-dustu.json"));
  EXPECT_FALSE(fs::exists(ev.host->veri() / "uzak-bag.json"));
}

}  // namespace
}  // namespace kestrova

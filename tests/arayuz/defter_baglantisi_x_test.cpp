// Adres defterinden bağlanma, bütün yol gerçek süreçlerle: pencerenin durumu bu süreçte (oturum
// açılmış, sınama hesap sunucusu bilet verir), görüntüleyici gerçek `kestrova baglan` alt süreci
// (Xvfb'de), host ayrı bir süreçte kalıcı şifreli, sınama sinyal sunucusuna kayıtlı ve hesaba
// bağlı değil (hesabın biletini geri çevirir).
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova::ana {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view NUMARA_ONEKI = "  Numara : ";
constexpr std::string_view KALICI_SIFRE = "kasa-kalici-7";

class DefterdenBaglanti : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kestrova::test::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ASSERT_TRUE(x_.hazir());
    x_.ortama_yaz();
    ortam_ = std::make_unique<kestrova::test::HesapOrtami>();
    yollar_ = std::make_unique<kestrova::test::BagYollari>(ortam_->sunucu);
    sinyal_ = std::make_unique<kestrova::test::SinyalSunucusu>();
    sunucu_adresi_.emplace("KESTROVA_SUNUCU", sinyal_->adres());
    yerel_yok_.emplace("KESTROVA_YEREL_YOK", "1");
    boru_.emplace("KESTROVA_BORU_KLASORU", (kok_ / "borular").string());
    fs::create_directories(kok_ / "borular");
    // Oturum açılmış bilgisayar: cihaz kaydı jetonlu.
    ASSERT_TRUE(cihaz_kaydini_yaz(CihazKaydi{"firma-1", std::string("izleyici-cihaz-jetonu")}));

    // Host: kalıcı şifre başlamadan önce belirlenir; sinyal sunucusuna kayıtlı olunca hazırdır.
    const fs::path host_koku = kok_ / "host";
    const std::vector<std::string> ek = {"KESTROVA_API=" + ortam_->sunucu.taban()};
    auto host_ortami = kestrova::test::AyriHost::ortam_kur(host_koku, std::nullopt, ek);
    kestrova::test::guven_dosyasi_yaz(host_koku / "ortak", ortam_->sunucu.ca_yolu());
    auto r = kestrova::test::program_calistir(kestrova::test::program_yolu(), {"host", "--kalici-sifre-belirle", std::string(KALICI_SIFRE)},
                                    host_ortami);
    ASSERT_EQ(r.kod, 0) << r.hata;
    host_ = std::make_unique<kestrova::test::AyriHost>(host_koku, std::nullopt, sinyal_->adres(), ek);
    ASSERT_TRUE(host_->hazir()) << host_->gunluk();
    for (const auto& s : host_->program().satirlar())
      if (s.starts_with(NUMARA_ONEKI)) numara_ = numara_coz(s.substr(NUMARA_ONEKI.size())).value_or(0);
    ASSERT_NE(numara_, 0u) << host_->gunluk();
    ASSERT_TRUE(kestrova::test::bekle([&] { return sinyal_->kayitli_mi(numara_); }, 60s));

    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    u_->cihaz_kaydi = cihaz_kaydini_oku();
    ASSERT_TRUE(u_->cihaz_kaydi && u_->cihaz_kaydi->jeton);
  }

  // Adres defterinde tek kayıt: bu hostun numarası, verilen kalıcı şifreyle (ya da şifresiz).
  void kayit_koy(std::optional<std::string> sifre) {
    KayitGorunumu k;
    k.id = "kayit-1";
    k.icerik.tur = KayitTuru::Kestrova;
    k.icerik.ad = "Muhasebe PC";
    k.icerik.adres = std::to_string(numara_);
    k.icerik.sifre = std::move(sifre);
    DefterGorunumu g;
    g.kayitlar.push_back(std::move(k));
    u_->defter_gorunumu = std::move(g);
  }

  // Görüntüleyicinin bağlandığı ya da bittiği sonuç gelene dek sonuçları uygular; bağlandıysa true.
  bool sonucu_bekle() {
    std::optional<bool> baglandi;
    EXPECT_TRUE(kestrova::test::bekle(
        [&] {
          while (auto s = u_->sonuc_kanali->hemen_al()) {
            if (std::holds_alternative<sonuclar::GoruntuleyiciBaglandi>(s->deger)) baglandi = true;
            if (std::holds_alternative<sonuclar::GoruntuleyiciBitti>(s->deger)) baglandi = false;
            sonucu_uygula(*u_, std::move(*s));
            if (baglandi) return true;
          }
          return false;
        },
        120s));
    return baglandi.value_or(false);
  }

  kestrova::test::XSunucusu x_{"1280x800x24"};
  kestrova::test::GeciciDizin kok_;
  std::unique_ptr<kestrova::test::HesapOrtami> ortam_;
  std::unique_ptr<kestrova::test::BagYollari> yollar_;
  std::unique_ptr<kestrova::test::SinyalSunucusu> sinyal_;
  std::optional<kestrova::test::OrtamDegiskeni> sunucu_adresi_, yerel_yok_, boru_;
  std::unique_ptr<kestrova::test::AyriHost> host_;
  std::uint32_t numara_ = 0;
  std::unique_ptr<Uygulama> u_;
};

// Kayıtlı kalıcı şifre oturum açılmışken de şifreyle kanıtlanır: hesabı tanımayan host bağlantıyı
// kabul eder.
TEST_F(DefterdenBaglanti, KayitliSifreHesapAcikkenDeKullanilir) {
  kayit_koy(std::string(KALICI_SIFRE));
  eylemi_isle(*u_, Eylem{eylemler::KaydaBaglan{"kayit-1"}});
  ASSERT_EQ(u_->baglantilar.size(), 1u) << u_->baglanti_hatasi.value_or("");
  EXPECT_FALSE(u_->baglantilar[0].hesapla);
  EXPECT_TRUE(sonucu_bekle()) << u_->baglanti_hatasi.value_or("") << "\n" << host_->gunluk();
  EXPECT_FALSE(u_->baglanti_hatasi) << *u_->baglanti_hatasi;
  EXPECT_TRUE(ortam_->sunucu.istekler("POST", "/kestrova/bilet").empty()) << "şifreyle bağlanırken bilet istenmez";
  auto host_bagli = [&] {
    for (const auto& s : host_->program().satirlar())
      if (s.starts_with("Bağlandı: ")) return true;
    return false;
  };
  EXPECT_TRUE(host_->program().bekle(host_bagli, 20s)) << host_->gunluk();

  // Görüntüleyicinin penceresi kapatılır; alt süreç biter.
  Display* d = XOpenDisplay(x_.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  std::optional<std::uint64_t> w;
  ASSERT_TRUE(kestrova::test::bekle([&] { return (w = kestrova::test::sinifli_pencere(d, "kestrova")).has_value(); }, 60s));
  kestrova::test::kapatma_iletisi_gonder(d, *w);
  XCloseDisplay(d);
  EXPECT_FALSE(sonucu_bekle());
  EXPECT_TRUE(u_->baglantilar.empty());
}

// Şifresiz kayıtta bağlantı hesabın biletiyle kanıtlanır (bilet istenir); hesabı tanımayan host
// onu geri çevirir ve pencere şifre penceresini açar.
TEST_F(DefterdenBaglanti, SifresizKayitHesapBiletiyleDener) {
  kayit_koy(std::nullopt);
  eylemi_isle(*u_, Eylem{eylemler::KaydaBaglan{"kayit-1"}});
  ASSERT_EQ(u_->baglantilar.size(), 1u) << u_->baglanti_hatasi.value_or("");
  EXPECT_TRUE(u_->baglantilar[0].hesapla);
  EXPECT_FALSE(sonucu_bekle());
  EXPECT_EQ(ortam_->sunucu.istekler("POST", "/kestrova/bilet").size(), 1u);
  ASSERT_TRUE(u_->acik_pencere) << u_->baglanti_hatasi.value_or("");
  const auto* s = u_->acik_pencere->al<pencereler::SifreKaydet>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hedef, std::to_string(numara_));
}

}  // namespace
}  // namespace kestrova::ana

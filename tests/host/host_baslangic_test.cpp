// Host başlangıcı bu süreçte (deneme kaynağı, sinyal sunucusu yok, sınama hesap sunucusuna güvenen)
// ve geri döngüde gerçek bir görüntüleyici oturumu: onay isteyen (`sor`) kişisel biletle gelen
// izleyici, ayarlar onay istemese de hostun onay masasına düşer ve masadaki yanıtla kabul edilir ya
// da reddedilir; onay gösteren yoksa istek hemen yanıtsız kalır.
#include "kestrova/host/host_baslangic.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include <fmt/core.h>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/kisisel.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::HesapOrtami;

constexpr std::string_view FIRMA = "firma-kisisel";
constexpr std::uint32_t IZLEYICI_NUMARASI = 987654321;  // sınama izleyicisinin numarası

class HostBaslangici : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    kisisel_onbellegi_bosalt();
    auto c = CalismaZamani::kur(2);
    ASSERT_TRUE(c);
    calisma = *c;
    HostSecenekleri s;
    s.port = 0;
    s.sentetik = true;
    s.pano = false;
    auto d = host_baslat(*calisma, s, std::nullopt, std::make_shared<HostOlayKanali>(), kes);
    ASSERT_TRUE(d) << d.hata().zincir();
    host = std::move(*d);
    kisisel_kimlik_kaydet(KisiselKimlik{std::string(FIRMA), std::string(64, 'a'), "kimlik-jetonu", std::nullopt});
  }
  void TearDown() override {
    kes->bildir();
    kisisel_onbellegi_bosalt();
  }

  // Bu izleyicinin anahtarına bu host için verilmiş, onay isteyen kişisel bilet.
  std::unique_ptr<test::TestIzleyicisi> sorulu_biletle_baglan() {
    const std::int64_t t = static_cast<std::int64_t>(std::time(nullptr));
    const std::string b = fmt::format(
        R"({{"tur":"kisisel","firmaId":"{}","firma":"F","kullanici":{{"ad":"Ayşe","eposta":"a@b"}},"bakan":"{}","hedef":{},"verildi":"{}","gecerli":"{}","sor":true}})",
        FIRMA, onaltilik_yaz(izleyici.acik()), host.numara->load(), test::sunucu_zamani(t),
        test::sunucu_zamani(t + 300));
    test::IzleyiciAyari a;
    a.kapi = host.port;
    a.bilet = std::make_pair(b, test::imzala(test::SINAMA_BILET_TOHUMU, b));
    Bayt32 tohum{};
    std::copy(izleyici.gizli().begin(), izleyici.gizli().end(), tohum.begin());
    a.tohum = tohum;
    return std::make_unique<test::TestIzleyicisi>(a);
  }

  std::unique_ptr<HesapOrtami> ortam;
  std::shared_ptr<CalismaZamani> calisma;
  std::shared_ptr<Bildirim> kes = std::make_shared<Bildirim>();
  HostDurumu host;
  AnahtarCifti izleyici = AnahtarCifti::uret();
};

TEST_F(HostBaslangici, SoruluKisiselBiletOnayMasasina) {
  // Onay gösteren (tepsi) yok: istek masada kalmaz, izleyici yanıtsız kalındığı için reddedilir.
  {
    auto v = sorulu_biletle_baglan();
    EXPECT_FALSE(v->kabulu_bekle(60s));
    ASSERT_TRUE(v->sonuc());
    ASSERT_TRUE(*v->sonuc());
    EXPECT_NE((*v->sonuc())->find(metin::KULLANICI_YANIT_VERMEDI), std::string::npos) << **v->sonuc();
  }
  // Bir tepsi var: istek biletin görünen adıyla masaya gelir; izin kabul ettirir, ret reddettirir.
  host.onaylar->gosteren_ekle();
  auto olaylar = host.onaylar->onay_olaylarina_abone_ol();
  for (const bool izin : {true, false}) {
    // Önceki izleyicinin oturumu hostta henüz bitmemiş olabilir ("başka biri bağlı"): o zaman
    // yeniden bağlanılır.
    std::unique_ptr<test::TestIzleyicisi> v;
    decltype(olaylar->al(60s)) o;
    const auto sinir = std::chrono::steady_clock::now() + 60s;
    while (!o && std::chrono::steady_clock::now() < sinir) {
      if (!v) v = sorulu_biletle_baglan();
      o = olaylar->al(200ms);
      const auto s = v->sonuc();
      if (!o && s && *s && (*s)->find("başka biri bağlı") != std::string::npos) v.reset();
    }
    ASSERT_TRUE(o) << (v && v->sonuc() && *v->sonuc() ? **v->sonuc() : std::string("izleyicinin sonucu yok"));
    EXPECT_EQ(o->ad, "Ayşe (kendi hesabınız)");
    EXPECT_EQ(o->numara, IZLEYICI_NUMARASI);
    host.onaylar->onay_yanitla(o->kimlik, izin);
    EXPECT_EQ(v->kabulu_bekle(60s).has_value(), izin) << izin;
    if (!izin) {
      ASSERT_TRUE(v->sonuc() && *v->sonuc());
      EXPECT_NE((*v->sonuc())->find(metin::KULLANICI_REDDETTI), std::string::npos) << **v->sonuc();
    }
  }
  host.onaylar->gosteren_cikar();
}

}  // namespace
}  // namespace kestrova

// Pencerenin bağlanma yolu gerçek süreçlerle: ayrı bir süreçte `kestrova host --sentetik
// --sunucu-yok`, pencerenin durumu bu süreçte, görüntüleyiciler gerçek `kestrova baglan` alt
// süreçleri (Xvfb'de).
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/arayuz/sahte_dis_islemler.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace p = pencereler;

std::optional<std::uint32_t> host_numarasi(kestrova::test::AyriHost& h) {
  // Takes the first output line holding the label and parses what follows its 9 bytes. Gives
  // nullopt if there is no such line, so the caller has to wait until the host is ready.
  for (const auto& s : h.program().satirlar()) {
    if (auto k = s.find("Numara : "); k != std::string::npos) return numara_coz(s.substr(k + 9));
  }
  return std::nullopt;
}

class BaglantiSinamasi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display has to be up and in the environment before a connection is started, because the
    // viewers are child processes and inherit the environment from this one.
    ASSERT_TRUE(x_.hazir());
    x_.ortama_yaz();
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
  }
  // Bu türden bir sonuç gelene dek uygular (öncekiler de uygulanır).
  template <class T>
  void bekle_ve_uygula() {
    // Applies results in arrival order and stops right after the first T, leaving later ones
    // queued for the next call. A failed ASSERT in here ends just this helper, so the test body
    // goes on to its own checks.
    bool geldi = false;
    ASSERT_TRUE(kestrova::test::bekle(
        [&] {
          while (auto s = u_->sonuc_kanali->hemen_al()) {
            geldi = geldi || std::holds_alternative<T>(s->deger);
            sonucu_uygula(*u_, std::move(*s));
            if (geldi) return true;
          }
          return false;
        },
        120s));
  }
  // Members are destroyed in reverse order: the application goes first, then its data and folders,
  // and the X server last.
  kestrova::test::XSunucusu x_{"1280x800x24"};
  kestrova::test::GeciciDizin kok_;
  kestrova::test::VeriOrtami veri_;
  std::unique_ptr<Uygulama> u_;
};

TEST_F(BaglantiSinamasi, YanlisVeDogruSifreVeKapanis) {
  kestrova::test::AyriHost host(kok_ / "host");
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  const auto numara = host_numarasi(host);
  ASSERT_TRUE(numara);
  // The port is part of the target, so this exact text is also the key under which the password
  // and the recent connection are looked up below.
  const std::string hedef = fmt::format("127.0.0.1:{}", host.kapi());

  // Yazılan yanlış şifre: bağlantı hatası "{hedef}: {hata}".
  sifreyle_baglan(*u_, hedef, "", "yanlis1", false);
  // The row is added as soon as the viewer is started, before the outcome is known. It is taken
  // out again when the end result is applied.
  ASSERT_EQ(u_->baglantilar.size(), 1u);
  EXPECT_EQ(u_->baglantilar[0].kimlik, 1u);
  bekle_ve_uygula<sonuclar::GoruntuleyiciBitti>();
  ASSERT_TRUE(u_->baglanti_hatasi);
  EXPECT_TRUE(u_->baglanti_hatasi->starts_with(hedef + ": ")) << *u_->baglanti_hatasi;
  EXPECT_NE(u_->baglanti_hatasi->find("Şifre yanlış"), std::string::npos) << *u_->baglanti_hatasi;
  EXPECT_TRUE(u_->baglantilar.empty());

  // Kayıtlı yanlış şifre: unutulur ve şifre penceresi açılır.
  ASSERT_TRUE(kayitli_sifre_yaz(hedef, std::string("yanlis2")));
  // No password is given here: the action finds the stored one and connects at once.
  // kayitli_sifreyle marks the row, and that mark makes a wrong password end in the password
  // window instead of an error text.
  eylemi_isle(*u_, Eylem{eylemler::HedefeBaglan{hedef, ""}});
  ASSERT_EQ(u_->baglantilar.size(), 1u);
  EXPECT_TRUE(u_->baglantilar[0].kayitli_sifreyle);
  // Ids go on counting although the list was emptied, so a late result of viewer 1 cannot hit this
  // row.
  EXPECT_EQ(u_->baglantilar[0].kimlik, 2u);
  bekle_ve_uygula<sonuclar::GoruntuleyiciBitti>();
  EXPECT_EQ(kayitli_sifre_al(hedef), std::nullopt);
  ASSERT_TRUE(u_->acik_pencere);
  auto* sp = u_->acik_pencere->al<p::SifreKaydet>();
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->hedef, hedef);
  // The rejected password is not carried over into the window.
  EXPECT_TRUE(sp->sifre.empty());

  // Doğru şifre (hatırlanarak): son bağlantılarda hostun numarasıyla bir kayıt.
  u_->acik_pencere.reset();
  sifreyle_baglan(*u_, hedef, "", host.sifre(), true);
  bekle_ve_uygula<sonuclar::GoruntuleyiciBaglandi>();
  // Read from disk, not from u_, to show that the record was really saved. It is the single entry
  // although this was the third attempt: the two failed ones left none.
  auto b = dosya_oku(veri_klasoru() / "son-baglantilar.json");
  ASSERT_TRUE(b);
  auto liste = son_baglantilar_json_oku(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  ASSERT_TRUE(liste);
  ASSERT_EQ(liste->size(), 1u);
  EXPECT_EQ((*liste)[0].hedef, hedef);
  EXPECT_EQ((*liste)[0].numara, numara);

  // Görüntüleyicinin penceresi kapatılınca bağlantı hatası kalmaz.
  u_->baglanti_hatasi.reset();
  Display* d = XOpenDisplay(x_.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  std::optional<std::uint64_t> w;
  // The viewer reports the connection without waiting for this test to see its window, so the
  // window is polled for. The lambda keeps the id it finds in w.
  ASSERT_TRUE(kestrova::test::bekle([&] { return (w = kestrova::test::sinifli_pencere(d, "kestrova")).has_value(); }, 60s));
  // Asks the window to close instead of killing the process, so the viewer ends by itself and
  // reports no error.
  kestrova::test::kapatma_iletisi_gonder(d, *w);
  bekle_ve_uygula<sonuclar::GoruntuleyiciBitti>();
  EXPECT_FALSE(u_->baglanti_hatasi) << *u_->baglanti_hatasi;
  EXPECT_TRUE(u_->baglantilar.empty());
  XCloseDisplay(d);
}

}  // namespace
}  // namespace kestrova::ana

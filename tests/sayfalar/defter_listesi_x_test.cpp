// Adres defteri sayfası örnek defterle gerçek bir pencerede (Xvfb, OpenGL): iki görünümde 1280 ×
// 800, dar pencere 900 × 700, kilitli bir şubenin sayfası ve bir arama. Resimler bakılmak üzere
// test çıktısına yazılır; resimde seçili satırın zemini ve kilitli sayfada satır olmadığı sınanır.
#include <gtest/gtest.h>

#include <functional>

#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/pencere_resmi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

struct Cekim {
  const char* ad;
  PencereBoyutu boyut;
  bool koyu;
  std::function<void(Uygulama&)> hazirla;
};

// Pencerenin bütün karesi (üst çubuk, sayfa, eylemler) örnek defterle; 20. karede resim.
std::optional<CozulmusResim> resim_cek(const Cekim& c) {
  UygulamaCevresi cevre;
  cevre.dis = yerlesik_dis_islemler();
  cevre.ag_gorevleri = false;
  cevre.program = test::program_yolu();
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(cevre));
  EXPECT_TRUE(u) << u.hata().mesaj;
  if (!u) return std::nullopt;
  ornek_durumu_kur(**u, "defter", std::nullopt);
  (*u)->secili_kayit.reset();  // ilk satır seçilir (görünür kalsın)
  c.hazirla(**u);
  const auto yol = test::test_cikti_yolu(c.ad);
  PencereSecenekleri s;
  s.baslik = "Kestrova defter";
  s.uygulama_adi = "KestrovaDefter";
  s.ic_boyut = c.boyut;
  return test::pencere_resmi(s, c.koyu, [&](kestrova::Pencere& pc) { kare_guncelle(**u, pc); }, yol);
}

std::size_t renk_sayisi(const CozulmusResim& r, RenkRgba renk) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < r.rgba.size(); i += 4) {
    if (RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]} == renk) ++n;
  }
  return n;
}

TEST(DefterListesiX, ResimlerIkiGorunumDarPencereKilitliSubeVeArama) {
  test::XSunucusu x("1600x1000x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();
  test::VeriOrtami veri;
  auto hic = [](Uygulama&) {};
  auto kilitli = [](Uygulama& u) {
    u.defter_gorunumu->subeler.insert(u.defter_gorunumu->subeler.begin(), SubeGorunumu{"gk", std::nullopt, Ozel{}, 1});
    u.sayfa = Sayfa::sube("gk");
  };
  auto arama = [](Uygulama& u) { u.arama_metni = "kasa 3"; };
  const Cekim cekimler[] = {
      {"defter_listesi_acik_1280.png", {1280, 800}, false, hic},
      {"defter_listesi_koyu_1280.png", {1280, 800}, true, hic},
      {"defter_listesi_acik_900.png", {900, 700}, false, hic},
      {"defter_listesi_koyu_900.png", {900, 700}, true, hic},
      {"defter_listesi_kilitli_sube.png", {1280, 800}, false, kilitli},
      {"defter_listesi_arama.png", {1280, 800}, true, arama},
  };
  for (const Cekim& c : cekimler) {
    SCOPED_TRACE(c.ad);
    const auto r = resim_cek(c);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->genislik, static_cast<std::uint32_t>(c.boyut.w));
    // Seçili satırın zemini (54 yüksekliğinde, yüzlerce nokta genişliğinde); kilitli şubede satır yok.
    const std::size_t secili = renk_sayisi(*r, palet_yap(c.koyu).vurgu_zemin);
    if (c.hazirla.target<decltype(kilitli)>()) {
      EXPECT_LT(secili, 54u * 100u);
    } else {
      EXPECT_GT(secili, 54u * 200u);
    }
  }
}

}  // namespace
}  // namespace kestrova::ana

// Bağlan sayfası gerçek bir pencerede (Xvfb, OpenGL), iki görünümde: sık kullanılanlar, "Yeni
// sürüm hazır" ve kurulum şeritleri; açık öneri penceresi; giden oturum satırları ve hata şeridi.
// Resimler bakılmak üzere test çıktısına yazılır; numara kartının ve şeridin renkleri sınanır.
#include <gtest/gtest.h>

#include <functional>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/pencere_surucusu.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

using kestrova::test::IslevUygulamasi;

// Renders the connect page in a real window for three prepared states in both themes, then decodes
// the saved picture and compares two pixels with the palette. A fresh application object is filled
// with fixed data, handed to the window loop for a few frames, and the PNG it leaves on disk is
// read back. Data passes between drawing and checking through that file alone, so the window must
// have closed before it is read. The window size set for the capture and the coordinates in the
// test depend on each other and must change together.
KayitGorunumu kayit(std::string id, std::string ad, std::string adres, KayitTuru tur, std::vector<std::string> etiket = {}) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.sube_id = "s1";
  k.icerik.ad = std::move(ad);
  k.icerik.adres = std::move(adres);
  k.icerik.tur = tur;
  k.icerik.etiketler = std::move(etiket);
  return k;
}

// The values index the ADLAR file name table in the test, so a new scene needs an entry there at
// the same position, and a place in the loop's list.
enum class Sahne { SikKullanilanlar, Oneriler, OturumlarVeHata };

void sahneyi_kur(Uygulama& u, Sahne s) {
  u.kendi_numarasi = 482915307;
  u.host_durumu = HostDurumu{};
  // The line above has to create the host state first, since this one writes through it.
  u.host_durumu->gecici->yaz("k7m2qx");
  DefterGorunumu g;
  g.subeler = {SubeGorunumu{"s1", "Kadıköy Mağaza", std::nullopt, 0}};
  // The branch id "s1" that kayit puts into every record matches the one branch defined above. The
  // ids k1 to k4 are what the favourites list refers to.
  g.kayitlar = {kayit("k1", "KDK-KASA-01", "300 006 001", KayitTuru::Kestrova, {"kasa", "zemin kat"}),
                kayit("k2", "KDK-POS-SUNUCU", "10.7.1.10", KayitTuru::Rdp),
                kayit("k3", "Depo Linux", "depo@10.7.1.20", KayitTuru::Ssh),
                kayit("k4", "KDK-KASA-02", "300 006 002", KayitTuru::Kestrova)};
  g.kasa_var = g.kasa_acik = true;
  u.defter_gorunumu = std::move(g);
  // Keyed by the address as a plain number: "300 006 001" becomes 300006001. This gives one record
  // online and one offline, so both states are drawn.
  u.cevrimici[300006001] = true;
  u.cevrimici[300006002] = false;
  const auto simdi = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Taken relative to the current time, 7200 seconds back, so the entry is two hours old whenever
  // the test runs.
  u.son_baglantilar = {SonBaglanti{"300 006 009", "KDK-KASA-09", 300006009, simdi - 7200, KayitTuru::Kestrova}};
  u.yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.40", 7070, 482915300, "KASA-YEDEK"}};
  u.cevre.hizmet_kurulu_mu = [] { return false; };
  if (s == Sahne::SikKullanilanlar) {
    u.sik_kullanilanlar = {"k1", "k2", "k3"};
    u.guncelleme_durumu.tur = GuncellemeDurumu::Tur::SurumVar;
    u.guncelleme_durumu.surum = Surum{};
    u.guncelleme_durumu.surum->surum = "0.2.0";
    u.guncelleme_durumu.surum->boyut = 5767168;
  } else {
    // The other two scenes share the outgoing rows and the update error below; this one adds typed
    // text and an open suggestion list on top.
    if (s == Sahne::Oneriler) {
      u.hedef_metni = "kasa";
      u.oneriler_acik = true;
      u.secili_oneri = 1;
    }
    // One row carries the other side's name and one has none, so both forms of the row are drawn.
    u.baglantilar = {BaslatilanBaglanti{"300 006 001", "", std::nullopt, 1, false, false, std::string("KDK-KASA-01")},
                     BaslatilanBaglanti{"10.7.1.33", "", std::nullopt, 2, false, false, std::nullopt}};
    u.guncelleme_durumu.tur = GuncellemeDurumu::Tur::GuncellemeHatasi;
    u.guncelleme_durumu.surum = Surum{};
    u.guncelleme_durumu.hata = "İndirilen dosyanın imzası doğrulanamadı";
  }
}

std::optional<CozulmusResim> resim_cek(Uygulama& u, const std::filesystem::path& yol, bool koyu) {
  PencereSecenekleri s;
  s.baslik = "Kestrova bağlan";
  s.uygulama_adi = "KestrovaBaglan";
  s.ic_boyut = PencereBoyutu{1180, 760};
  const Bos r = pencereyi_calistir(s, [&](kestrova::Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p, koyu ? TemaTercihi::Koyu : TemaTercihi::Acik);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>([&](kestrova::Pencere& pc) {
      // Ana pencerenin bütün karesi: üst çubuk, sayfa, açılır pencereler.
      kare_guncelle(u, pc);
      // Asks for the next frame without delay. The frame counter drives the capture and the
      // closing, and no input arrives to cause frames.
      pc.sonraki_kare(std::chrono::milliseconds(0));
      // The picture is requested at frame 20, after the layout has had frames to settle, and the
      // window closes at frame 22, two frames after the request.
      if (pc.kare_sayaci() == 20) pc.ekran_goruntusu_al(yol);
      if (pc.kare_sayaci() == 22) pc.kapat();
    }));
  });
  EXPECT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  return png_coz(*b, 4096ull * 4096);
}

using test::piksel;

TEST(BaglanSayfasi, IkiGorunumdeResim) {
  kestrova::test::XSunucusu x("1600x1000x24");
  // A machine without a working Xvfb skips the test instead of failing it.
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();
  kestrova::test::VeriOrtami veri;
  kestrova::test::OrtamDegiskeni ornek("KESTROVA_ORNEK", std::nullopt);
  for (Sahne sahne : {Sahne::SikKullanilanlar, Sahne::Oneriler, Sahne::OturumlarVeHata}) {
    for (bool koyu : {false, true}) {
      static constexpr const char* ADLAR[] = {"sik", "oneri", "oturum"};
      // Example: Oneriler in the dark theme gives baglan_sayfasi_oneri_koyu.png. The name is also
      // the trace text, so a failure tells which combination it came from.
      const std::string ad = std::string("baglan_sayfasi_") + ADLAR[static_cast<int>(sahne)] +
                             (koyu ? "_koyu.png" : "_acik.png");
      SCOPED_TRACE(ad);
      UygulamaCevresi c;
      c.dis = std::make_shared<test::SahteDisIslemler>();
      c.ag_gorevleri = false;
      auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
      ASSERT_TRUE(u) << u.hata().mesaj;
      sahneyi_kur(**u, sahne);
      const auto yol = kestrova::test::test_cikti_yolu(ad);
      // Removes the picture of an earlier run; otherwise a capture that wrote nothing could still
      // pass on the old file.
      std::filesystem::remove(yol);
      const auto r = resim_cek(**u, yol, koyu);
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->genislik, 1180u);
      const Palet p = palet_yap(koyu);
      // Numara kartı (sol alt, lacivert; sayfanın solundan 36, alttan 28) ve pencere zemini.
      EXPECT_EQ(piksel(*r, 36 + 10, 760 - 28 - 10), p[19]);
      // x = 4 lies in the 36 wide left margin, where the page's plain ground shows.
      EXPECT_EQ(piksel(*r, 4, 300), p.zemin);
    }
  }
}

}  // namespace
}  // namespace kestrova::ana

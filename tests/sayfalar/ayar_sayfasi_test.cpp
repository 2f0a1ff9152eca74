// Ayarlar sayfası: bölüm seçimi, geometri, kaydın beklenişi, ilke kilitleri, tarih ve sürüm
// metinleri (tablolar); başsız karelerde çalışma kopyasının ömrü, yerel kayıt ve başarısızlığı,
// kilitli satır ve rozeti, başlangıç anahtarının Run değeri, temanın kaydı; bu süreçteki gerçek bir
// kanal sunucusuna karşı kayıt, reddi ve hostun ilkeyi uygulaması.
#include "kestrova/sayfalar/ayar_sayfasi_modeli.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/otomatik_baslatma_platform.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/sinama_kanali.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

// Polls the condition every 10 ms until it holds or the time is up. The condition is checked
// before the deadline, so one that already holds returns true without sleeping.
bool test_bekle(const std::function<bool()>& kosul, std::chrono::milliseconds sure = 5s) {
  const auto son = SabitSaat::now() + sure;
  while (!kosul()) {
    if (SabitSaat::now() > son) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// ---- Model ----

TEST(AyarSayfasiModeli, BolumSecimi) {
  struct Durum {
    std::optional<std::uint64_t> saklanan;
    bool girisli;
    std::size_t beklenen;
  };
  // Section 5 exists only with a login; without one it falls back to 0. Section 6 stays 6 in both
  // cases, because the number names the section and not its place in the visible list. Values from
  // 7 up, including the largest 64 bit number, also fall back to 0.
  for (const Durum d : {Durum{std::nullopt, false, 0}, Durum{3, false, 3}, Durum{5, false, 0}, Durum{5, true, 5},
                        Durum{6, false, 6}, Durum{7, true, 0}, Durum{~0ull, true, 0}}) {
    EXPECT_EQ(secili_bolum(d.saklanan, d.girisli), d.beklenen);
  }
  EXPECT_EQ(gorunen_bolumler(false), (std::vector<std::size_t>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(gorunen_bolumler(true).size(), 7u);
}

TEST(AyarSayfasiModeli, Geometri) {
  // Rounds to the nearest 1/32: 10.015 × 32 = 320.48 becomes 320, which is 10.0, while 10.016 × 32
  // = 320.512 becomes 321, which is 10.03125. Negative values round by the same distance, so
  // -0.512 becomes -1.
  EXPECT_FLOAT_EQ(yuvarla_32(10.015f), 10.0f);
  EXPECT_FLOAT_EQ(yuvarla_32(10.016f), 10.03125f);
  EXPECT_FLOAT_EQ(yuvarla_32(-0.016f), -0.03125f);
  // The left edge 36.01 is rounded to 36 first, and the other positions follow from it. The
  // content starts 280 to the right and takes what is left up to 760: a width of 1039 leaves 759,
  // and a width of 200 leaves 0 rather than a negative number.
  const AyarGeometrisi g = ayar_geometrisi(36.01f, 100, 36 + 1040, 700);
  EXPECT_FLOAT_EQ(g.sol, 36);
  EXPECT_FLOAT_EQ(g.ayirac_x, 36 + 256);
  EXPECT_FLOAT_EQ(g.icerik_x, 36 + 280);
  EXPECT_FLOAT_EQ(g.icerik_genisligi, 760);  // 1040'tan itibaren tam 760
  EXPECT_FLOAT_EQ(ayar_geometrisi(0, 0, 1039, 1).icerik_genisligi, 759);
  EXPECT_FLOAT_EQ(ayar_geometrisi(0, 0, 2000, 1).icerik_genisligi, 760);
  EXPECT_FLOAT_EQ(ayar_geometrisi(0, 0, 200, 1).icerik_genisligi, 0);
}

TEST(AyarSayfasiModeli, KaydinBeklenisi) {
  const SabitSaat::time_point t0{std::chrono::seconds(1000)};
  struct Sure {
    std::chrono::nanoseconds gecen;
    bool beklenen;
  };
  // The limit is strict: exactly 1500 ms is not yet enough, one nanosecond more is. A time before
  // the start, as with -5 s, counts as not elapsed.
  for (const Sure s : {Sure{0ns, false}, Sure{1500ms, false}, Sure{1500ms + 1ns, true}, Sure{1999ms, true},
                       Sure{2s, true}, Sure{-5s, false}, Sure{1s, false}}) {
    EXPECT_EQ(bir_bucuk_saniye_gecti(t0, t0 + s.gecen), s.beklenen) << s.gecen.count();
  }
  using T = KayitBeklemesi::Tur;
  struct Durum {
    std::optional<BoruYaniti> yanit;
    std::chrono::milliseconds gecen;
    T beklenen;
  };
  const BoruYaniti metin{BoruYaniti::Tur::Metin, "Bağlanırken onay istemeyi yalnız yönetici kapatabilir"};
  const BoruYaniti tamam{BoruYaniti::Tur::Tamam, {}};
  const BoruYaniti yok{};
  // A text answer is an error at once, however late it comes, and its text is carried over. A
  // positive answer, an empty one and none at all are treated alike: wait until the limit has
  // passed, then restart. A host that confirms early therefore does not shorten the wait.
  for (const Durum& d : {Durum{metin, 0ms, T::Hata}, Durum{metin, 3000ms, T::Hata}, Durum{tamam, 100ms, T::Bekle},
                         Durum{tamam, 1600ms, T::YenidenBaslat}, Durum{yok, 1600ms, T::YenidenBaslat},
                         Durum{std::nullopt, 1600ms, T::YenidenBaslat}, Durum{std::nullopt, 10ms, T::Bekle}}) {
    const auto k = kayit_beklemesi(d.yanit, t0, t0 + d.gecen);
    EXPECT_EQ(k.tur, d.beklenen);
    if (d.beklenen == T::Hata) {
      EXPECT_EQ(k.metin, metin.metin);
    }
  }
}

TEST(AyarSayfasiModeli, IlkeKilitleri) {
  auto ilke = [](std::string firma, bool pano, bool dosya, bool onay) {
    MdmAyari m;
    m.firmaId = std::move(firma);
    m.pano = pano;
    m.dosya = dosya;
    m.onay = onay;
    return std::optional<MdmAyari>(m);
  };
  struct Durum {
    std::optional<MdmAyari> ilke;
    IlkeKilitleri beklenen;
  };
  // An empty company id means no lock, whatever the other fields say. With an id, only the
  // restricting direction locks: pano off and onay on set the first two flags, dosya off sets the
  // third, and a policy that restricts nothing sets none.
  const Durum durumlar[] = {{std::nullopt, {}},
                            {ilke("", false, false, true), {}},
                            {ilke("f", true, true, false), {}},
                            {ilke("f", false, true, true), {true, true, false}},
                            {ilke("f", true, false, false), {false, false, true}}};
  for (const auto& d : durumlar) EXPECT_EQ(ilke_kilitleri(d.ilke), d.beklenen);
}

TEST(AyarSayfasiModeli, TarihVeSurumMetinleri) {
  // Days are counted in UTC: 1704067199 is the last second of 2023 and the next one opens 2024.
  // The rows around 29.02.2000 cover a century year that is a leap year, and 86399 is still the
  // first day.
  const std::pair<std::uint64_t, const char*> tarihler[] = {
      {1704067199, "31.12.2023"}, {1704067200, "01.01.2024"}, {0, "01.01.1970"},
      {1794833193, "16.11.2026"}, {951782400, "29.02.2000"},  {951868800, "01.03.2000"},
      {4102444800, "01.01.2100"}, {86399, "01.01.1970"}};
  for (const auto& [s, m] : tarihler) EXPECT_EQ(tarih_yaz(s), m) << s;

  using G = GuncellemeDurumu::Tur;
  using D = DenetimSonucu::Tur;
  Surum yeni;
  yeni.yapi = 1704067200;
  struct Durum {
    G g;
    std::optional<DenetimSonucu> d;
    const char* metin;
    bool mesgul;
  };
  // The update state is looked at first: an available version or a running download or
  // installation decides the text even when a check result is present. Otherwise the check result
  // speaks, and a result of YeniSurumVar without an available version falls back to the general
  // text. Busy is judged separately, which is why the first row shows the ready text and is still
  // busy.
  const Durum durumlar[] = {
      {G::SurumVar, DenetimSonucu{D::Denetleniyor, {}},
       "Yeni sürüm hazır (01.01.2024): üstteki şeritten indirip kurabilirsiniz.", true},
      {G::Iniyor, std::nullopt, "Güncelleme indiriliyor…", true},
      {G::Kuruluyor, DenetimSonucu{D::Guncel, {}}, "Güncelleme indiriliyor…", true},
      {G::SurumYok, std::nullopt, "Güncel. Yeni sürüm çıkınca burada ve üstte bildirilir.", false},
      {G::GuncellemeHatasi, DenetimSonucu{D::YeniSurumVar, {}}, "Güncel. Yeni sürüm çıkınca burada ve üstte bildirilir.",
       false},
      {G::SurumYok, DenetimSonucu{D::Denetleniyor, {}}, "Yeni sürüm soruluyor…", true},
      {G::SurumYok, DenetimSonucu{D::Guncel, {}}, "Güncel: daha yeni sürüm yok.", false},
      {G::GuncellemeHatasi, DenetimSonucu{D::Hata, "imza geçersiz"}, "Denetlenemedi: imza geçersiz", false},
  };
  for (const auto& d : durumlar) {
    GuncellemeDurumu g;
    g.tur = d.g;
    g.surum = yeni;
    EXPECT_EQ(surum_durumu_metni(g, d.d), d.metin);
    EXPECT_EQ(surum_mesgul(g, d.d), d.mesgul) << d.metin;
  }
  EXPECT_EQ(surum_basligi(1794833193), "Kestrova 0.1.0 · yapı 1794833193");
  EXPECT_EQ(surum_aciklamasi(1794833193, "Güncel."), "16.11.2026 tarihli sürüm. Güncel.");
}

TEST(AyarSayfasiModeli, BaslangicSatiri) {
  // Either source alone is enough to show the switch as on; it is off only when both are missing.
  EXPECT_TRUE(otomatik_baslatma_gorunumu(true, false));
  EXPECT_TRUE(otomatik_baslatma_gorunumu(false, true));
  EXPECT_FALSE(otomatik_baslatma_gorunumu(false, false));
  const Bos hata = Hata("izin yok");
  EXPECT_EQ(baslangic_hatasi(true, hata), "Başlangıç ayarlanamadı: izin yok");
  EXPECT_EQ(baslangic_hatasi(false, hata), std::nullopt);  // kapatma hiç bildirilmez
  EXPECT_EQ(baslangic_hatasi(true, Bos{}), std::nullopt);
  EXPECT_EQ(kayitli_sifreler_metni(3),
            "Bağlanırken kaydettiğiniz 3 kalıcı şifre bu bilgisayarda (hesapla girilince adres defterine kaydedilir).");
}

// ---- Başsız kareler ----

// Son çizimde içerik sütununda bu renkteki köşelerin kapsadığı dikdörtgen.
// İçerik sütunu: sol sütunun (seçili bölümün vurgu çubuğu) sağı, başsız arayüzün kendi pencere
// kenarının (sağ alt köşe) solu.
std::optional<std::pair<ImVec2, ImVec2>> icerik_kutusu(ImDrawData* d, RenkRgba renk) {
  return kestrova::test::renk_kutusu(d, renk, 280, 1260);
}
ImVec2 orta(const std::pair<ImVec2, ImVec2>& k) { return kestrova::test::kutu_ortasi(k); }

// Draws the real page in headless frames and finds its controls by the colours they leave in the
// draw data, so tests click where something was actually drawn. The palette must therefore give
// the wanted control a colour that nothing else in the section uses.
class AyarSayfasi : public ::testing::Test {
 protected:
  void SetUp() override {
    dis_ = std::make_shared<test::SahteDisIslemler>();
    UygulamaCevresi c;
    c.dis = dis_;
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    // The callback reads hizmet_ at each call, so a test can change the flag halfway and see the
    // effect in a later frame.
    c.hizmet_kurulu_mu = [this] { return hizmet_; };
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    // Replaces the real restart with a counter; otherwise a successful save would reach beyond the
    // test.
    u_->ayar_yeniden_baslatici = [this] { ++yeniden_; };
    u_->arayuz_penceresi = &pencere_;
  }
  void kare() {
    arayuz_.kare([&] {
      // Clearing inside the frame leaves only the actions of the last drawn frame, so repeated
      // frames do not pile them up.
      eylemler_.clear();
      ayar_sayfasi_ciz(*u_, palet_, eylemler_);
    });
  }
  void tikla(ImVec2 n) {
    arayuz_.tikla(n.x, n.y, [&] {
      eylemler_.clear();
      ayar_sayfasi_ciz(*u_, palet_, eylemler_);
    });
  }
  // Sets the wanted section and draws one frame, so that the draw data searched afterwards belongs
  // to that section.
  void bolum(std::uint32_t i) {
    u_->ayar_sekmesi = i;
    kare();
  }

  // The declaration order matters: pencere_ is built from arayuz_, and u_ keeps a raw pointer to
  // pencere_, so u_ must come later in order to be destroyed first.
  kestrova::test::VeriOrtami veri_;
  kestrova::test::BasliksizArayuz arayuz_{1280, 900};
  kestrova::test::SahteArayuzPenceresi pencere_{arayuz_.gorunum()};
  Palet palet_ = palet_yap(false);
  std::shared_ptr<test::SahteDisIslemler> dis_;
  std::unique_ptr<Uygulama> u_;
  std::vector<Eylem> eylemler_;
  bool hizmet_ = false;
  int yeniden_ = 0;
};

TEST_F(AyarSayfasi, TaslakYalnizFarkliykenVeVazgecHepsiniGeriAlir) {
  bolum(3);  // "Kimlik": ayar satırı yok, vurgu dolgulu tek şey kaydetme düğmesi
  EXPECT_FALSE(u_->ayar_taslagi);
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), palet_.lacivert));
  // Bir satırın değiştirdiği gibi: uyarı çıkar, taslak kalır.
  Ayarlar a;
  a.onay = true;
  a.sifre_omru_dk = 0;
  a.yerel_ag = false;
  u_->ayar_taslagi = a;
  kare();
  EXPECT_EQ(u_->ayar_taslagi, a);
  ASSERT_TRUE(icerik_kutusu(arayuz_.cizim(), palet_.lacivert));
  // Geri değiştirmek taslağı siler.
  u_->ayar_taslagi = Ayarlar{};
  kare();
  EXPECT_FALSE(u_->ayar_taslagi);
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), palet_.lacivert));
  // "Vazgeç" dokuz alanın hepsini kayıtlıya döndürür.
  u_->ayar_taslagi = a;
  kare();
  // The lighter navy fill marks the button that discards the draft; the accent fill marks the one
  // that saves it.
  const auto vazgec = icerik_kutusu(arayuz_.cizim(), palet_.lacivert_acik);
  ASSERT_TRUE(vazgec);
  tikla(orta(*vazgec));
  EXPECT_FALSE(u_->ayar_taslagi);
  EXPECT_EQ(yeniden_, 0);
}

TEST_F(AyarSayfasi, GirissizHesapBolumuYokSaklananBesSifirOlur) {
  // Saklanan seçim (sıra + 1) "ayar_sekme" kimliğinde.
  auto saklanan = [&] {
    int s = -1;
    arayuz_.kare([&] {
      eylemler_.clear();
      ayar_sayfasi_ciz(*u_, palet_, eylemler_);
      // The id and the storage belong to the current ImGui window, so they are read inside the
      // frame, right after the page. The default 0 means nothing is stored, which stays distinct
      // from section 0, stored as 1.
      s = ImGui::GetStateStorage()->GetInt(ImGui::GetID(AYAR_SEKME), 0);
    });
    return s;
  };
  u_->ayar_sekmesi = 5;
  EXPECT_EQ(saklanan(), 1);
  // The second frame shows that the choice lasts in the storage and not only in the frame that
  // received the request.
  EXPECT_EQ(saklanan(), 1);
  // A device record counts as a login, so the same request for section 5 is now kept and stored as
  // 5 + 1 = 6.
  u_->cihaz_kaydi = CihazKaydi{"f1", std::nullopt};
  u_->ayar_sekmesi = 5;
  EXPECT_EQ(saklanan(), 6);
  EXPECT_EQ(saklanan(), 6);
}

TEST_F(AyarSayfasi, KaliciSifreSatiriHostunSifresiniGosterirDugmesiPencereAcar) {
  // Host yokken "Tanımlı değil" (noktasız); kalıcı şifreli hostta "Tanımlı" ve başarı noktası.
  bolum(0);
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), palet_.basari));
  u_->host_durumu = HostDurumu{};
  u_->host_durumu->kalici->yaz("gizli-kalici");
  kare();
  const auto nokta = icerik_kutusu(arayuz_.cizim(), palet_.basari);
  ASSERT_TRUE(nokta);
  // "Değiştir" noktanın sağında; tıklama yalnız kalıcı şifre penceresini açar.
  tikla(ImVec2(nokta->second.x + 80, orta(*nokta).y));
  // The page does not open the window itself; it emits one action and leaves the draft untouched.
  ASSERT_EQ(eylemler_.size(), 1u);
  const auto* ac = eylemler_[0].al<eylemler::PencereAc>();
  ASSERT_TRUE(ac);
  EXPECT_TRUE(ac->pencere.al<pencereler::KaliciSifre>());
  EXPECT_FALSE(u_->ayar_taslagi);
}

TEST_F(AyarSayfasi, YerelKayitDosyayiYazarVeYenidenBaslatirYazilamazsaHataSeridi) {
  bolum(3);
  Ayarlar a;
  a.dosya = false;
  a.sifre_uzunlugu = 10;
  u_->ayar_taslagi = a;
  kare();
  auto kaydet = icerik_kutusu(arayuz_.cizim(), palet_.vurgu);
  ASSERT_TRUE(kaydet);
  tikla(orta(*kaydet));
  // Without a host state the page writes the settings file itself and restarts right after the
  // click, with no waiting phase.
  EXPECT_EQ(yeniden_, 1);
  EXPECT_EQ(ayarlari_oku(), a);
  EXPECT_FALSE(u_->baglanti_hatasi);

  // Yazılamayan dosya (kök her izni aştığından: ayarlar.json'un yerinde dolu bir klasör).
  std::filesystem::remove(veri_klasoru() / "ayarlar.json");
  std::filesystem::create_directories(veri_klasoru() / "ayarlar.json" / "dolu");
  Ayarlar b;
  b.pano = false;
  u_->ayar_taslagi = b;
  kare();
  kaydet = icerik_kutusu(arayuz_.cizim(), palet_.vurgu);
  ASSERT_TRUE(kaydet);
  tikla(orta(*kaydet));
  // The counter still shows the first restart: a failed save reports the error and must not
  // restart, or the draft would be lost.
  EXPECT_EQ(yeniden_, 1);
  ASSERT_TRUE(u_->baglanti_hatasi);
  EXPECT_EQ(u_->ayar_taslagi, b);  // uyarı kalır
}

TEST_F(AyarSayfasi, IlkeDosyayiKapatincaSatirKilitliRozetliVeTaslakDegismez) {
  std::filesystem::create_directories(ortak_klasor());
  // The policy file is written after the application was set up, and the next frame already shows
  // its effect.
  ASSERT_TRUE(dosya_atomik_yaz(ortak_klasor() / "mdm.json", std::string_view(R"({"firmaId":"f1","dosya":false})")));
  bolum(1);
  // Kilitli dosya anahtarı kapalı görünür: yarı saydam kenar rengi yol; rozet uyarı %16 zeminde.
  const auto kilitli = icerik_kutusu(arayuz_.cizim(), anahtar_yolu_rengi(palet_, false, false));
  ASSERT_TRUE(kilitli);
  ASSERT_TRUE(icerik_kutusu(arayuz_.cizim(), rozet_zemini(palet_)));
  // The click lands on the locked switch; the extra frame after it gives a wrongly made draft the
  // chance to appear before the check.
  tikla(orta(*kilitli));
  kare();
  EXPECT_FALSE(u_->ayar_taslagi);  // çalışma kopyası `dosya` true kaldı
  // Kaydetme çalışma kopyasını olduğu gibi gönderir: dosyada `dosya` açık kalır, host ise
  // başlarken ilkeyi uygular (dosya aktarımı kapalı).
  Ayarlar a;
  a.onay = true;
  u_->ayar_taslagi = a;
  bolum(3);
  const auto kaydet = icerik_kutusu(arayuz_.cizim(), palet_.vurgu);
  ASSERT_TRUE(kaydet);
  tikla(orta(*kaydet));
  EXPECT_EQ(yeniden_, 1);
  EXPECT_TRUE(ayarlari_oku().dosya);
  // Merging takes the stored settings, the policy and the start options. The stored value is true,
  // the policy says false, and the policy wins.
  EXPECT_FALSE(ayarlari_birlestir(ayarlari_oku(), mdm_ayarini_oku(), HostBaslatma{}).dosya);
  // İlke yokken rozet de yok.
  std::filesystem::remove(ortak_klasor() / "mdm.json");
  bolum(1);
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), rozet_zemini(palet_)));
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), anahtar_yolu_rengi(palet_, false, false)));
}

// Linux'ta "Bilgisayar açılınca başlat" masaüstünün oturum açılınca çalıştırdığı XDG autostart
// girdisidir: anahtar onu çalışan programın tırnaklı yolu ve --arka ile yazar, kapatınca siler;
// girdi dışarıdan silinince anahtar sonraki karede kapalı görünür.
TEST_F(AyarSayfasi, BaslangicAnahtariOturumGirdisiniYazarVeSiler) {
  palet_ = palet_yap(true);  // koyu: saf beyaz yalnız topuzlarda
  bolum(2);
  const auto girdi = platform::otomatik_baslatma_girdisi_yolu();
  ASSERT_FALSE(girdi.empty());
  ASSERT_FALSE(std::filesystem::exists(girdi));
  // Kapalı anahtar: yolu kenar renginde (kartın kenarıyla aynı); topuzun beyazı yerini verir.
  const auto beyaz = icerik_kutusu(arayuz_.cizim(), onaltilik(0xFFFFFF));
  ASSERT_TRUE(beyaz);
  tikla(orta(*beyaz));
  const auto metin = metin_dosyasi_oku(girdi);
  ASSERT_TRUE(metin.tamam());
  // The link names the binary that is running, here the test program, so the entry is compared
  // with the real path and not with a fixed one. The surrounding line breaks in the search make
  // sure the Exec line matches as a whole.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_NE(metin->find("\nExec=\"" + program + "\" --arka\n"), std::string::npos) << *metin;
  EXPECT_FALSE(deger_var_mi(KayitKoku::GecerliKullanici, OTOMATIK_BASLATMA_ANAHTARI, "Kestrova"));
  EXPECT_FALSE(u_->baglanti_hatasi);
  kare();
  const auto acik = icerik_kutusu(arayuz_.cizim(), palet_.vurgu);
  ASSERT_TRUE(acik);
  tikla(orta(*acik));
  EXPECT_FALSE(std::filesystem::exists(girdi));
  EXPECT_FALSE(u_->baglanti_hatasi);
  // Dışarıdan silinen girdi: anahtar sonraki karede kapalıdır.
  kare();
  const auto yine_beyaz = icerik_kutusu(arayuz_.cizim(), onaltilik(0xFFFFFF));
  ASSERT_TRUE(yine_beyaz);
  tikla(orta(*yine_beyaz));
  ASSERT_TRUE(std::filesystem::exists(girdi));
  kare();
  ASSERT_TRUE(icerik_kutusu(arayuz_.cizim(), palet_.vurgu));
  // The file is removed behind the page's back; the switch turning off in the next frame shows
  // that its state comes from the file and not from a remembered click.
  std::filesystem::remove(girdi);
  kare();
  EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), palet_.vurgu));
  // Hizmet kuruluyken açık ve kilitli: tıklama bir şey yazmaz.
  hizmet_ = true;
  kare();
  const auto kilitli = icerik_kutusu(arayuz_.cizim(), anahtar_yolu_rengi(palet_, true, false));
  ASSERT_TRUE(kilitli);
  tikla(orta(*kilitli));
  EXPECT_FALSE(std::filesystem::exists(girdi));
}

TEST_F(AyarSayfasi, KoyuKarosuTemayiYazarVeTercihiDegistirir) {
  bolum(4);
  // Karoların sırası Sistem, Açık, Koyu; her biri 176 genişliğinde, aralarında 14.
  const auto kart = icerik_kutusu(arayuz_.cizim(), palet_.yuzey);
  ASSERT_TRUE(kart);
  // Koyu önizlemenin zemini yalnız "Sistem"in sağ yarısında ve "Koyu"da: en sağdaki kutu.
  const auto koyu = icerik_kutusu(arayuz_.cizim(), onaltilik(0x16224D));
  ASSERT_TRUE(koyu);
  // The click goes 30 below the preview, into the lower part of the tile, so it also shows that
  // the tile reacts outside its preview picture.
  tikla(ImVec2(koyu->second.x - 4, koyu->second.y + 30));
  EXPECT_EQ(arayuz_.gorunum().tercih, TemaTercihi::Koyu);
  std::ifstream f(veri_klasoru() / "tema.txt");
  std::string icerik((std::istreambuf_iterator<char>(f)), {});
  // The comparison covers the entire file, so even a trailing line break would fail it.
  EXPECT_EQ(icerik, "koyu");
}

// ---- Gerçek kanal sunucusuna karşı ----

// Kanalın bütün işçilerini tutar: tutulduğu sürece ne istek gider ne yanıt gelir (pencerenin
// bekleyişi, yanıtın ne kadar çabuk geldiğinden bağımsız görülür). Bırakılınca işçiler sürer.
class IsciTutucu {
 public:
  // Posts one blocking task per worker and returns only when all of them are held. The count must
  // match the number of worker threads: with fewer tasks a worker stays free, with more the
  // constructor waits forever. Waiting on the condition variable releases the mutex, which lets
  // the next task enter.
  IsciTutucu(asio::any_io_executor y, int isci) : isci_(isci) {
    for (int i = 0; i < isci; ++i) {
      asio::post(y, [this] {
        std::unique_lock k(m_);
        ++tutulan_;
        cv_.notify_all();
        cv_.wait(k, [this] { return birakildi_; });
        --tutulan_;
        cv_.notify_all();
      });
    }
    std::unique_lock k(m_);
    cv_.wait(k, [this] { return tutulan_ == isci_; });
  }
  ~IsciTutucu() { birak(); }
  IsciTutucu(const IsciTutucu&) = delete;
  IsciTutucu& operator=(const IsciTutucu&) = delete;
  // Waits until every task has left, since the tasks use members of this object and must not
  // outlive it. Calling it twice does no harm: the flag is already set and the count is 0, so the
  // destructor can call it again.
  void birak() {
    std::unique_lock k(m_);
    birakildi_ = true;
    cv_.notify_all();
    cv_.wait(k, [this] { return tutulan_ == 0; });
  }

 private:
  const int isci_;
  std::mutex m_;
  std::condition_variable cv_;
  int tutulan_ = 0;
  bool birakildi_ = false;
};

class KanalliAyarSayfasi : public AyarSayfasi {
 protected:
  void SetUp() override {
    // The skip returns before the base setup, so u_ stays empty; the test body is not run after a
    // skip in the setup.
    if (!kanal_.hazir()) GTEST_SKIP() << "kök ve sınama hesabı gerekir";
    AyarSayfasi::SetUp();
  }
  // Oturumun yönetici olmayan kullanıcısı olarak bağlanıp aynayı pencerenin host durumu yapar.
  void baglan() {
    std::optional<BoruBaglantisi> b;
    kestrova::test::kimlikle_calistir(kanal_.kullanici.uid(),
                            [&] { b = boruya_baglan(kanal_.calisma->yurutucu(), u_->host_olaylari); });
    ASSERT_TRUE(b);
    u_->host_durumu = std::move(b);
  }
  void kaydet_ve_bekle(const Ayarlar& a) {
    u_->ayar_taslagi = a;
    bolum(3);
    const auto kaydet = icerik_kutusu(arayuz_.cizim(), palet_.vurgu);
    ASSERT_TRUE(kaydet);
    {
      // Yanıt, bekleyişin karesinden önce gelip işlenmesin.
      IsciTutucu tut(kanal_.calisma->yurutucu(), kestrova::test::SINAMA_KANALI_ISCISI);
      // With all workers held, the click can start the save but no answer can arrive, so the
      // waiting state is certain to be seen. The holder lives only in this block; the loop below
      // needs the workers back.
      tikla(orta(*kaydet));
      ASSERT_TRUE(u_->ayar_kaydi_zamani);
      pencere_.kare_basi();
      kare();
      // Bekleyiş 200 ms'de bir yeniden çizer; çark kendisi daha sık istemez.
      EXPECT_EQ(pencere_.en_erken, std::optional(std::chrono::milliseconds(200)));
      // Yalnız çark: kaydetme ve vazgeç düğmeleri yok.
      EXPECT_FALSE(icerik_kutusu(arayuz_.cizim(), palet_.lacivert_acik));
    }
    const auto son = SabitSaat::now() + 5s;
    // The page decides the outcome while drawing, so each pass draws a frame. The loop ends when a
    // rejection clears the start time or a restart is counted; the 5 s limit leaves room for the
    // 1.5 s that a successful save waits.
    while (u_->ayar_kaydi_zamani && yeniden_ == 0 && SabitSaat::now() < son) {
      std::this_thread::sleep_for(20ms);
      kare();
    }
  }
  kestrova::test::SinamaKanali kanal_;
};

TEST_F(KanalliAyarSayfasi, DosyaKapatilipKaydedilinceHostYazarVeIkisiYenidenBaslar) {
  baglan();
  Ayarlar a;
  a.dosya = false;
  kaydet_ve_bekle(a);
  EXPECT_EQ(yeniden_, 1);
  EXPECT_FALSE(u_->baglanti_hatasi);
  EXPECT_EQ(ayarlari_oku(), a);  // hostun ayarlar.json'u (aynı veri klasörü)
  // The channel counts one exit next to the page's one restart; after a rejected save both counts
  // stay 0.
  EXPECT_EQ(kanal_.cikis.load(), 1);
}

TEST_F(KanalliAyarSayfasi, OnayiYoneticiOlmayanKapatamazDugmelerDonerYenidenBaslamaz) {
  Ayarlar onayli;
  // The stored settings must differ from the defaults sent later. If they were equal, the page
  // would drop the draft as unchanged and there would be no save button to click.
  onayli.onay = true;
  ASSERT_TRUE(ayarlari_kaydet(onayli));
  baglan();
  // Kayıtlı ayarlar kanalın son durumundan gelir.
  ASSERT_TRUE(test_bekle([&] { return u_->host_durumu->boru_ucu->son_ayarlar->oku() == onayli; }));
  kaydet_ve_bekle(Ayarlar{});
  EXPECT_EQ(yeniden_, 0);
  EXPECT_EQ(u_->baglanti_hatasi, "Bağlanırken onay istemeyi yalnız yönetici kapatabilir");
  // Clearing the start time ends the waiting state, which is what brings the buttons back in the
  // next frame.
  EXPECT_FALSE(u_->ayar_kaydi_zamani);
  EXPECT_EQ(kanal_.cikis.load(), 0);
  EXPECT_EQ(ayarlari_oku(), onayli);
  // Düğmeler döndü, uyarı kaldı.
  kare();
  EXPECT_TRUE(icerik_kutusu(arayuz_.cizim(), palet_.lacivert_acik));
  EXPECT_EQ(u_->ayar_taslagi, Ayarlar{});
}

}  // namespace
}  // namespace kestrova::ana

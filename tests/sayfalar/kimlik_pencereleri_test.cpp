// Kimlik ve erişim pencereleri: takma ad ve kalıcı şifre kuralları (tablolar), görünen adın kaydı,
// kanal yanıtının alınışı; başsız karelerde takma ad penceresinin hesapsız hatası, kalıcı şifrenin
// yerel yazımı ve kanal yolu, yönetici olarak açmanın reddi (PATH'teki sahte pkexec), hizmet
// işinin başarısız çıkış kodu.
#include "kestrova/sayfalar/kimlik_pencereleri_modeli.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace pc = pencereler;

// Reads the whole file as it stands, so a comparison also catches a trailing newline. A file that
// cannot be opened gives an empty string rather than an error, which is why the tests check for
// absence with exists instead.
std::string oku(const std::filesystem::path& yol) {
  std::ifstream f(yol);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST(KimlikPencereleriModeli, TakmaAdKurallari) {
  const std::pair<const char*, bool> kaydedilebilir[] = {
      {"a@firma", false}, {"ab@firma", true}, {"ab", true}, {"  a  ", false}, {" AB ", true},
      {"ş", true} /* iki bayt */, {"", false}, {"@ab", false}, {"\u00A0a\u00A0", false}};
  for (const auto& [m, b] : kaydedilebilir) EXPECT_EQ(takma_kaydedilebilir(m), b) << m;
  const std::pair<const char*, const char*> gonderilecek[] = {
      {" AB ", "ab"}, {"Ofis@Firma", "ofis@firma"}, {"IŞIK", "işik"}, {"ayse", "ayse"}, {"ÇAĞRI", "çağri"}};
  for (const auto& [m, g] : gonderilecek) EXPECT_EQ(takma_gonderilecek(m), g) << m;
  EXPECT_NE(takma_aciklamasi("anadolu").find("(ör. ayse@firma): ek anadolu için"), std::string::npos);
}

TEST(KimlikPencereleriModeli, KaliciSifreUzunluguKarakterle) {
  // The limit is eight characters, not bytes. Seven "ş" take 14 bytes and still fail, so a byte
  // count would break the fourth row.
  const std::pair<const char*, bool> tablo[] = {
      {"1234567", false}, {"12345678", true}, {"şşşşşşşş", true}, {"şşşşşşş", false}, {"", false}};
  for (const auto& [m, b] : tablo) EXPECT_EQ(kalici_yeterli(m), b) << m;
}

// Gözetimsiz erişimin kalıcı şifre hatırlatması yalnız hizmet kurulu değilken ve kalıcı şifre yokken;
// pencerenin var olan denetimini gösterir (pencerede "⋯" yoktur).
TEST(KimlikPencereleriModeli, GozetimsizKaliciHatirlatmasiDurumaGore) {
  EXPECT_EQ(gozetimsiz_kalici_hatirlatmasi(true, true), nullptr);
  EXPECT_EQ(gozetimsiz_kalici_hatirlatmasi(true, false), nullptr);
  EXPECT_EQ(gozetimsiz_kalici_hatirlatmasi(false, true), nullptr);
  const char* m = gozetimsiz_kalici_hatirlatmasi(false, false);
  // Must be a fatal check: building a string_view from a null pointer below would be undefined
  // behaviour.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string_view(m),
            "Ekran başında kimse yokken bağlanmak için kalıcı şifre de belirleyin (Ayarlar › Güvenlik › Kalıcı şifre).");
}

TEST(KimlikPencereleriModeli, GorunenAdKirpilirBosSilinir) {
  kestrova::test::VeriOrtami v;
  gorunen_adi_kaydet("  Muhasebe PC \n");
  EXPECT_EQ(oku(gorunen_ad_yolu()), "Muhasebe PC");
  EXPECT_EQ(gorunen_ad_bul(), "Muhasebe PC");
  // A name that is blank after trimming removes the file instead of leaving an empty one behind.
  gorunen_adi_kaydet(" \t ");
  EXPECT_FALSE(std::filesystem::exists(gorunen_ad_yolu()));
  gorunen_adi_kaydet("");  // dosya yokken de sessiz
  EXPECT_FALSE(std::filesystem::exists(gorunen_ad_yolu()));
}

TEST(KimlikPencereleriModeli, YanitAlinincaYuvaBosalir) {
  // The slot is empty at first, filled by yaz and emptied by yaniti_al, so one answer is acted on
  // once even though the window polls for it in successive frames.
  BoruUcu uc;
  EXPECT_FALSE(yaniti_al(uc));
  // An answer of kind Metin is an error to show and keeps the window open; Tamam carries no text
  // and closes it.
  uc.son_yanit->yaz(BoruYaniti{BoruYaniti::Tur::Metin, "Kalıcı şifreyi yalnız yönetici değiştirebilir"});
  const auto y = yaniti_al(uc);
  ASSERT_TRUE(y);
  EXPECT_EQ(kalici_yanit_etkisi(*y).hata, "Kalıcı şifreyi yalnız yönetici değiştirebilir");
  EXPECT_FALSE(kalici_yanit_etkisi(*y).kapansin);
  EXPECT_FALSE(yaniti_al(uc));
  uc.son_yanit->yaz(BoruYaniti{BoruYaniti::Tur::Tamam, {}});
  EXPECT_TRUE(kalici_yanit_etkisi(*yaniti_al(uc)).kapansin);
}

// ---- Başsız kareler ----

using kestrova::test::renk_kutusu;

// Drives one window function at a time against a real Uygulama with fake external operations. The
// close flag, the action list and the exit counter belong to the fixture and carry over between
// frames, so a test that needs a fresh close flag resets it itself.
class KimlikPencereleri : public ::testing::Test {
 protected:
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use u_ without
    // checking it.
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    // Only a raw pointer is handed over; pencere_ is declared before u_ and therefore outlives it.
    u_->arayuz_penceresi = &pencere_;
    u_->kimlik_cikisi = [this] { ++cikis_; };
  }
  // Pencere gövdesi bir karede; birincil düğme (vurgu dolgusu) bulunup tıklanır.
  template <class T, class F>
  void ciz(T& durum, F&& f) {
    arayuz_.kare([&] { f(*u_, palet_, durum, kapansin_, eylemler_); });
  }
  template <class T, class F>
  bool birincile_tikla(T& durum, F&& f) {
    // A frame has to be drawn first, because the button is located by its fill colour in that
    // frame's draw data. False means no fill in the exact accent colour was found, which is how
    // the tests recognise a disabled button.
    ciz(durum, f);
    const auto k = renk_kutusu(arayuz_.cizim(), palet_.vurgu);
    if (!k) return false;
    // The click goes to the middle of the box: corners (100, 40) and (180, 72) would give (140,
    // 56).
    arayuz_.tikla((k->first.x + k->second.x) / 2, (k->first.y + k->second.y) / 2,
                  [&] { f(*u_, palet_, durum, kapansin_, eylemler_); });
    return true;
  }
  // The host state is created on first use. Until a test calls this, the application has no host,
  // and the permanent password test relies on that in its first frame.
  HostDurumu& host() {
    if (!u_->host_durumu) u_->host_durumu = HostDurumu{};
    return *u_->host_durumu;
  }

  kestrova::test::VeriOrtami veri_;
  kestrova::test::BasliksizArayuz arayuz_{900, 700};
  // Built from arayuz_, so it has to stay below that member in the declaration order.
  kestrova::test::SahteArayuzPenceresi pencere_{arayuz_.gorunum()};
  Palet palet_ = palet_yap(false);
  std::unique_ptr<Uygulama> u_;
  std::vector<Eylem> eylemler_;
  bool kapansin_ = false;
  int cikis_ = 0;
};

TEST_F(KimlikPencereleri, TakmaAdHesapIstemcisiYokkenBeklemezHataSatiriYazar) {
  pc::TakmaAd t;
  t.ad = "ofis";
  ASSERT_TRUE(birincile_tikla(t, takma_ad_penceresi));
  // With no account client there is nothing to wait for: the error is set during the click itself
  // and the window stays open.
  EXPECT_FALSE(t.is.bekliyor);
  EXPECT_EQ(t.is.hata, "Takma ad için önce hesabınızla giriş yapın");
  EXPECT_FALSE(kapansin_);
  // '@'den önce tek harf: "Kaydet" devre dışı (tam vurgu renginde dolgu yok).
  pc::TakmaAd k;
  k.ad = "a@firma";
  EXPECT_FALSE(birincile_tikla(k, takma_ad_penceresi));
  k.ad = "ab@firma";
  EXPECT_TRUE(birincile_tikla(k, takma_ad_penceresi));
  EXPECT_EQ(k.is.hata, "Takma ad için önce hesabınızla giriş yapın");
}

TEST_F(KimlikPencereleri, GorunenAdKaydetKirparVeKapatir) {
  pc::GorunenAd g;
  g.ad = "  Kasa 1  ";
  ASSERT_TRUE(birincile_tikla(g, gorunen_ad_penceresi));
  EXPECT_TRUE(kapansin_);
  EXPECT_EQ(oku(gorunen_ad_yolu()), "Kasa 1");
}

TEST_F(KimlikPencereleri, KaliciSifreHostYoksaKapanirYoneticiYerelYaziliyor) {
  pc::KaliciSifre k;
  // Without a host, merely drawing the window asks for it to close; no click is needed.
  ciz(k, kalici_sifre_penceresi);
  EXPECT_TRUE(kapansin_);
  // Nothing else clears the flag, and leaving it set would make the later check for closing pass
  // by itself.
  kapansin_ = false;

  host().yonetici = true;
  k.sifre = "şifre123";
  k.tekrar = "şifre124";
  ASSERT_TRUE(birincile_tikla(k, kalici_sifre_penceresi));
  // The two fields are compared before anything is written, so a mismatch leaves no file.
  EXPECT_EQ(k.is.hata, "Şifreler aynı değil");
  EXPECT_FALSE(std::filesystem::exists(kalici_sifre_yolu()));
  k.tekrar = k.sifre;
  ASSERT_TRUE(birincile_tikla(k, kalici_sifre_penceresi));
  EXPECT_TRUE(kapansin_);
  EXPECT_EQ(kalici_sifreyi_oku(), "şifre123");
  // The new password has to reach the running host as well as the file; otherwise the two would
  // disagree until the next start.
  EXPECT_EQ(host().kalici->oku(), "şifre123");
}

TEST_F(KimlikPencereleri, KaliciSifreKanalYoluTamamlaKapanirHataylaKalir) {
  HostDurumu& h = host();
  h.yonetici = true;
  // Having a channel end switches the window from writing the file itself to sending a request and
  // waiting for the answer.
  h.boru_ucu = std::make_shared<BoruUcu>();
  pc::KaliciSifre k;
  k.sifre = k.tekrar = "12345678";
  ASSERT_TRUE(birincile_tikla(k, kalici_sifre_penceresi));
  EXPECT_TRUE(k.is.bekliyor);
  EXPECT_FALSE(kapansin_);
  EXPECT_FALSE(std::filesystem::exists(kalici_sifre_yolu()));  // yerelde yazılmaz
  // Yanıt gelene dek bekler, 200 ms sonrası için yeniden çizim ister.
  pencere_.kare_basi();
  ciz(k, kalici_sifre_penceresi);
  EXPECT_TRUE(k.is.bekliyor);
  ASSERT_TRUE(pencere_.en_erken);
  EXPECT_LE(*pencere_.en_erken, 200ms);
  h.boru_ucu->son_yanit->yaz(BoruYaniti{BoruYaniti::Tur::Metin, "Kalıcı şifreyi yalnız yönetici değiştirebilir"});
  ciz(k, kalici_sifre_penceresi);
  EXPECT_FALSE(k.is.bekliyor);
  EXPECT_EQ(k.is.hata, "Kalıcı şifreyi yalnız yönetici değiştirebilir");
  // After an error the same window state can be submitted again: the button is enabled and the
  // wait starts over.
  ASSERT_TRUE(birincile_tikla(k, kalici_sifre_penceresi));
  EXPECT_TRUE(k.is.bekliyor);
  h.boru_ucu->son_yanit->yaz(BoruYaniti{BoruYaniti::Tur::Tamam, {}});
  ciz(k, kalici_sifre_penceresi);
  EXPECT_TRUE(kapansin_);
  EXPECT_FALSE(k.is.bekliyor);
}

void betik(const std::filesystem::path& yol, const std::string& govde) {
  // The temporary stream closes at the end of this statement, so the script is fully written, and
  // no longer open for writing, by the time it is run.
  std::ofstream(yol) << "#!/bin/sh\n" << govde << "\n";
  ::chmod(yol.c_str(), 0755);
}

TEST_F(KimlikPencereleri, YoneticiOlarakAcmaReddedilinceHataSatiriSurecSurer) {
  kestrova::test::GeciciDizin yol;
  // PATH points at the temporary directory, so the search for pkexec finds the script. The script
  // still runs because its interpreter is given by absolute path and exit is a shell builtin.
  kestrova::test::OrtamDegiskeni path("PATH", yol.yol().string());
  // pkexec exits with 126 when the user dismisses the authorisation dialog, which is the refusal
  // the message below reports.
  betik(yol / "pkexec", "exit 126");
  HostDurumu& h = host();
  h.gecici->yaz("abc234");
  h.port = 7070;
  // Yönetici olmayan bir süreç gibi: yükseltme sahte pkexec'e gider.
  const auto program = kestrova::test::program_yolu();
  auto r = yonetici_olarak_ac(*u_, [&](const std::vector<std::string>& a) { return yukseltme::baslat(program, a, false); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Kullanıcı yönetici iznini vermedi");
  // Devir dosyası kalmaz.
  for (const auto& d : std::filesystem::directory_iterator(veri_klasoru())) {
    EXPECT_FALSE(devam_dosyasi_adi_mi(d.path().filename().string())) << d.path();
  }
  // Pencerede: yükseltme yok sayılmadığında yönetici değilken yalnız "Yönetici olarak aç" var.
  pc::KaliciSifre k;
  ciz(k, kalici_sifre_penceresi);
  EXPECT_FALSE(kapansin_);
  // The exit callback must not have run: the process may only give way to an elevated copy that
  // really started.
  EXPECT_EQ(cikis_, 0);
}

TEST_F(KimlikPencereleri, HizmetIsiKodDortleBitinceHataSatiriBeklemeIner) {
  pc::GozetimsizErisim g;
  g.is.bekliyor = true;
  // The window holds its own copy of g, so the outcome is read back from acik_pencere and not from
  // g.
  u_->acik_pencere = Pencere{g};
  sonucu_uygula(*u_, IsSonucu{sonuclar::YoneticiIsi{hizmet_isi_hata_metni(4, hizmet_veri_klasoru())}});
  auto* e = u_->acik_pencere->al<pc::GozetimsizErisim>();
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->is.bekliyor);
  ASSERT_TRUE(e->is.hata);
  EXPECT_EQ(*e->is.hata, "İşlem tamamlanamadı (kod 4); ayrıntı: " + hizmet_veri_klasoru().string());
  EXPECT_NE(e->is.hata->find("/Kestrova/hizmet"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::ana

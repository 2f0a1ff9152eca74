// Kasanın kilidi gerçekten açılır: geri döngüdeki sınama hesap sunucusunda başka bir bilgisayarın
// kurduğu kasa, bu bilgisayarın penceresinde (başsız karelerle) kilitli kart olarak görünür; yanlış
// şifre bildirimlere "Kasa şifresi yanlış" yazar ve alan metnini tutar; doğru şifreden sonraki
// karede sayfanın tamamı çizilir. Pencerenin işleri istemciyi gerçek adres defteri işlevleriyle
// çalıştırır.
#include <gtest/gtest.h>

#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/sayfalar/ana_sayfalar.hpp"
#include "kestrova/sayfalar/defter_modeli.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/defter_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace kt = kestrova::test;

constexpr std::string_view SIFRE = "doğru kasa şifresi";

// Pencerenin adres defteri istemcisi, hesap sunucusunun gerçek defter işlevleriyle (bu sınamanın
// kullandıkları; ötekiler hata).
class SunucuDefteri final : public DefterIstemcisi {
 public:
  // The overrides that do real work share this one d_, so kasayi_ac acts on the same book that
  // defteri_yenile and gorunum_kur read afterwards.
  explicit SunucuDefteri(Defter d) : d_(std::move(d)) {}
  bool ham_var() const override { return d_.ham.has_value(); }
  // The kestrova:: prefix is needed: inside the class the bare name finds this member, which takes
  // no argument, and the call would not compile.
  Sonuc<DefterGorunumu> defteri_yenile() override { return kestrova::defteri_yenile(d_); }
  DefterGorunumu gorunum_kur() override { return kestrova::gorunum_kur(d_); }
  Bos kasayi_ac(const std::string& s) override { return kestrova::kasayi_ac(d_, s); }
  Bos sube_kilidini_ac(const std::string& id, const std::string& s) override {
    return kestrova::sube_kilidini_ac(d_, id, s);
  }
  Bos kasa_sifresini_belirle(const std::string& s) override { return kestrova::kasa_sifresini_belirle(d_, s); }
  Sonuc<std::string> kayit_kaydet(const std::optional<std::string>&, const std::optional<std::string>&,
                                  const KayitIcerik&) override {
    return yok();
  }
  Bos kaydi_sil(const std::string&) override { return yok(); }
  Bos subeyi_sil(const std::string&) override { return yok(); }
  Sonuc<std::string> sube_kaydet(const std::optional<std::string>&, const std::string&) override { return yok(); }
  Bos ozel_sube_olustur(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return yok();
  }
  Bos subeyi_ozellestir(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return yok();
  }
  Bos etiketleri_kaydet(const std::vector<Etiket>&) override { return yok(); }
  Sonuc<std::vector<DefterKisisi>> kisileri_al() override { return yok(); }
  Sonuc<std::uint64_t> kayitlari_toplu_ekle(const std::vector<IceAktarimSatiri>&) override { return yok(); }
  Sonuc<std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>> mdm_makineleri_al() override { return yok(); }
  Bos numarayi_kaydet(const std::string&, const std::string&, const std::string&) override { return yok(); }
  Sonuc<std::string> takma_ad_kaydet(const std::string&, std::uint32_t) override { return yok(); }
  Bos takma_adi_sil() override { return yok(); }

 private:
  // Hata converts to Bos as well as to the Sonuc types, so one helper serves the differing return
  // types of the unused overrides.
  static Hata yok() { return Hata("sınamada yok"); }
  Defter d_;
};

class SunuculuDis final : public ana::test::SahteDisIslemler {
 public:
  explicit SunuculuDis(Bayt32 acik) : acik_(acik) {}
  // The caller's key is ignored; the book opens with the key given to the constructor, which SetUp
  // takes from b_. A failed open becomes a null pointer.
  std::unique_ptr<DefterIstemcisi> defter_ac(const Bayt32&) override {
    auto d = kestrova::defter_ac(acik_);
    if (!d) return nullptr;
    return std::make_unique<SunucuDefteri>(std::move(*d));
  }

 private:
  Bayt32 acik_;
};

class DefterKilidi : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT both return from here, and gtest then leaves out the test body,
  // so the body may use u_ without checking it.
  void SetUp() override {
    if (!kt::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam_ = std::make_unique<kt::DefterOrtami>();
    // Kasayı A kurar; pencere B'nindir (anahtarı B'de yok).
    ASSERT_TRUE(kestrova::defteri_yenile(ortam_->a.defter));
    ASSERT_TRUE(kestrova::kasa_sifresini_belirle(ortam_->a.defter, SIFRE));
    b_ = ortam_->bilgisayar_ekle("b");
    etkin_ = ortam_->etkin(b_);
    auto dis = std::make_shared<SunuculuDis>(b_.acik);
    dis->kayit = cihaz_kaydini_oku();
    ASSERT_TRUE(dis->kayit);
    UygulamaCevresi c;
    c.dis = dis;
    c.ag_gorevleri = false;
    c.program = kt::program_yolu();
    auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    u_->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  }
  // Defter işinin sonucunu bekler ve uygular.
  void sonucu_bekle() {
    std::optional<IsSonucu> s;
    // Each poll stores the answer of hemen_al in s, so s holds the result once the wait succeeds.
    // After 30 seconds ASSERT leaves this helper before s is dereferenced, but the calling test
    // goes on.
    ASSERT_TRUE(kt::bekle([&] { return (s = u_->sonuc_kanali->hemen_al()).has_value(); }, 30s));
    sonucu_uygula(*u_, std::move(*s));
  }
  // Bir kare: sayfa ve karenin sonunda eylemleri.
  void kare(kt::BasliksizArayuz& a, const Palet& p) {
    // Drawing collects actions in l, and eylemleri_isle runs them after the frame has ended, so
    // their effect is drawn one frame later.
    a.kare([&] {
      std::vector<Eylem> l;
      sayfa_ciz(*u_, p, l);
      for (auto& e : l) {
        if (e.al<eylemler::KasayiAc>()) ++gonderilen_;
        u_->eylemler.push_back(std::move(e));
      }
    });
    eylemleri_isle(*u_);
  }
  // Three frames, because ImGui compares the mouse between frames: the first settles the hover,
  // the second sees the press, the third sees the release.
  void tikla(kt::BasliksizArayuz& a, const Palet& p, float x, float y) {
    a.fare(x, y, false);
    kare(a, p);
    a.fare(x, y, true);
    kare(a, p);
    a.fare(x, y, false);
    kare(a, p);
  }

  // Members are destroyed from last to first, so u_ goes while etkin_ and the environment still
  // stand.
  std::unique_ptr<kt::DefterOrtami> ortam_;
  kt::SinamaBilgisayari b_;
  std::unique_ptr<kt::OrtamDegiskeni> etkin_;
  std::unique_ptr<Uygulama> u_;
  int gonderilen_ = 0;
};

TEST_F(DefterKilidi, YanlisSifreBildirimdeDogrusuTamSayfa) {
  ASSERT_TRUE(test::acilis_sonuclarini_uygula(*u_, true));  // ilk okuma ve hesabın bilgisayarları
  ASSERT_TRUE(u_->defter_gorunumu);
  EXPECT_TRUE(u_->defter_gorunumu->kasa_var);
  EXPECT_FALSE(u_->defter_gorunumu->kasa_acik);
  ASSERT_EQ(kasa_ekrani(*u_), KasaEkrani::Kilit);

  kt::BasliksizArayuz a(1200, 700);
  // Index 40 is an arbitrary slot in KeysDown; it has to match the slot set below when Enter is
  // pressed.
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 40;
  const Palet p = palet_yap(false);
  kare(a, p);
  const int kilitli_pencereler = ImGui::GetIO().MetricsRenderWindows;
  // Alan: kartın sol iç kenarının biraz sağında, başlık ve açıklamanın altında.
  const float pay = ImGui::GetStyle().WindowPadding.x;
  // The padding cancels out: a 560 wide card centred in 1200 starts at 320, and 26 + 30 more gives
  // x = 376.
  const float alan_x = pay + (1200 - 2 * pay - 560) / 2 + 26 + 30;
  // Clicks downwards in steps of 4 until an item is still active after the button is released,
  // which a text field is and a plain button is not. The focus stays in the field, so typing can
  // follow at once. Returns 0 if nothing is found, and the callers assert against that.
  auto alan_bul = [&] {
    for (float y = 120; y < 400; y += 4) {
      tikla(a, p, alan_x, y);
      if (ImGui::IsAnyItemActive()) return y;
    }
    return 0.0f;
  };
  float alan_y = alan_bul();
  ASSERT_GT(alan_y, 0);
  ImGui::GetIO().AddInputCharactersUTF8("yanlış şifre");
  kare(a, p);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[40] = true;
  kare(a, p);
  io.KeysDown[40] = false;
  EXPECT_TRUE(u_->defter_yukleniyor) << "Enter işi başlattı";
  EXPECT_EQ(gonderilen_, 1);
  sonucu_bekle();
  kare(a, p);
  EXPECT_EQ(u_->defter_hatasi, std::string(KASA_SIFRESI_YANLIS));
  EXPECT_EQ(kasa_sifresi_girisi(*u_), "yanlış şifre");
  EXPECT_EQ(kasa_ekrani(*u_), KasaEkrani::Kilit);

  // Doğru şifre ve "Aç". Bildirim satırı kartı aşağı itmiş olabilir: alan yeniden bulunur.
  alan_y = alan_bul();
  ASSERT_GT(alan_y, 0);
  tikla(a, p, 5, 5);  // odak alandan çıkar
  // Written after the focus has left, because an active ImGui text field works on its own buffer
  // and would not take over a change to the string.
  kasa_sifresi_girisi(*u_) = std::string(SIFRE);
  // The field starts at 346 and the card's inner width is 506, so the inner right edge is 852; 70
  // back and 28 forward gives x = 810. The button shares the field's row, hence alan_y.
  const float ac_x = alan_x - 30 + (560 - 2 - 52) - 70 + 8 + 20;
  tikla(a, p, ac_x, alan_y);
  EXPECT_EQ(gonderilen_, 2);
  EXPECT_TRUE(u_->defter_yukleniyor);
  sonucu_bekle();
  EXPECT_FALSE(u_->defter_hatasi);
  EXPECT_TRUE(kasa_sifresi_girisi(*u_).empty()) << "başarıdan sonra alan boş";
  ASSERT_TRUE(u_->defter_gorunumu);
  EXPECT_TRUE(u_->defter_gorunumu->kasa_acik);
  kare(a, p);
  // The window count belongs to the last rendered frame, so the frame above must come first. Child
  // windows count too, which is how the fuller page shows up against the locked card.
  EXPECT_GT(ImGui::GetIO().MetricsRenderWindows, kilitli_pencereler + 2) << "yan sütun ve liste çizildi";
}

}  // namespace
}  // namespace kestrova::ana
